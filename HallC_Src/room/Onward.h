// What a handler of the clients' events (ClientEventTable.h) answers: whether
// the event goes on from the room to the in-game frame, or from the frame to
// its game window. The event's row says whether it ever does; the answer
// stops it this time.
#pragma once

#include <cstdint>

enum class Onward : uint8_t {
    kGoesOn,  // the next window gets it too, as the row allows
    kStops,   // it ends here: its record is missing, or this window keeps it
};
