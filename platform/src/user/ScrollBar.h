// The default procedure's part of a window's own scroll bars: where they
// are, drawing them and following a press on them.
#pragma once

#include "user/UserWindow.h"

#include "platform/User.h"

namespace platform::user {

// HTVSCROLL, HTHSCROLL or HTSIZE (the box where both bars meet) for a
// screen point on a bar of the window; 0 elsewhere. Lock held.
LRESULT User_ScrollHitLocked(const WindowRecord& window, POINT screen);

// Draws the window's bars (SB_HORZ, SB_VERT or SB_BOTH) and the box where
// they meet. Holding no lock.
void User_DrawScrollBars(HWND hwnd, int which);

// SC_VSCROLL / SC_HSCROLL: follows a press on a bar at `screen` until the
// button comes up, sending WM_VSCROLL / WM_HSCROLL. Runs a modal loop on
// the caller's queue. Holding no lock.
void User_TrackScrollBar(HWND hwnd, int bar, POINT screen);

}  // namespace platform::user
