// The pixels of an icon or cursor, with their transparency, as a desktop
// shows them: a window's icon on the task bar, a cursor on the screen.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace platform::present {

struct IconPixels {
    std::vector<uint32_t> argb;  // 0xAARRGGBB, not premultiplied, top row first
    int width = 0;
    int height = 0;
    POINT hotSpot{};  // a cursor's
};

// Reads an icon object (LoadImage, LoadCursorFromFile, CreateIconIndirect)
// into `out`: a colour icon with an alpha channel keeps it; one without
// takes its transparency from the mask; a monochrome one is black, white
// and transparent (the screen-inverting parts black, as a desktop cannot
// invert). False for handles that are no icon object (system cursors).
bool Present_ReadIcon(HICON icon, IconPixels* out);

}  // namespace platform::present
