// Passing the clients' events on between the lobby's windows on the window
// thread: from the room to the in-game frame, and from the frame to its
// game window (WM_GAME_CLIENTMSG).
//
// A forward is an ordinary post, so it keeps its place behind what the
// queue already holds for the window; behind a full queue it is refused,
// as the client's own ordinary posts are, and the windows after the room
// then miss what the room got. That is as it should be for the other
// users' events, which the lists and grids follow through the client's
// marks (the room hands the frame those itself), but not for an event of my
// own session (ToFrame::kMine): the client posts it with the reserved room
// as its fallback (ClientWorker::NotifyOwn) so that the room gets it
// whatever a flood did, and the game must get my seat, my ready and my
// table's game as surely. Its forward falls back on the reserved room too,
// appended behind everything posted before it, within an allowance of the
// same kind: at most kReservedForwardsPerBurst reserved forwards while the
// queue stays full, given back by a forward that goes through ordinarily,
// so that forwards can never take the room the connections' ends need.
//
// User-interface thread; the allowance is the thread's, as its queue is.
#pragma once

#include "platform/Types.h"

struct ClientEventRow;

// Reserved forwards the thread may make while its queue stays full.
constexpr int kReservedForwardsPerBurst = 32;

// Posts `message` (event, value) to `window`, the row of `event` (null for
// an event of no row) saying whether it is of my own session. False when
// the post was refused (or the window is gone).
bool PostClientEvent(HWND window, UINT message, WPARAM event, LPARAM value, const ClientEventRow* row);
