// The default procedure's moving and sizing with the mouse, and the sizing
// limits a window gives through WM_GETMINMAXINFO.
#pragma once

#include "platform/User.h"
#include "platform/WindowRecords.h"

namespace platform::user {

// The limits of a window: defaults (the work area, or a child's parent
// client area) as the window amends them in WM_GETMINMAXINFO.
MINMAXINFO User_MinMaxInfo(HWND hwnd);

// Where a maximised window goes (screen coordinates for a top-level window,
// parent client coordinates for a child).
RECT User_MaximizedRect(HWND hwnd);

// SC_MOVE / SC_SIZE (+ hit code): follows the mouse until the left button
// is released (Esc puts the window back, Enter keeps it where it is). Runs
// a modal loop on the caller's queue, so the modal hook reaches it.
void User_SizeMove(HWND hwnd, UINT command);

}  // namespace platform::user
