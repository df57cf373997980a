// Scroll bars: the default procedure's part of a window's own bars (where
// they are, drawing them and following a press on them), and the pieces the
// scroll bar control ("ScrollBar") shares with them: the range rules, the
// layout of arrows, track and thumb, the classic look and the tracking of a
// press with its repeats.
#pragma once

#include "user/UserWindow.h"

#include "platform/User.h"

#include <functional>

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

// ---- Shared with the scroll bar control -------------------------------------

// Applies the SCROLLINFO fields its mask names to `state` and keeps range,
// page and position consistent (the page at most the range, the position
// within what the page leaves). True when range, page, position or the
// disabled-because-it-fits mark changed.
bool User_ApplyScrollInfo(ScrollBarState& state, const SCROLLINFO& info);

// Fills the SCROLLINFO fields its mask names from `state` (SIF_TRACKPOS:
// the dragged position while the thumb is held, else the position).
void User_ReadScrollInfo(const ScrollBarState& state, SCROLLINFO& info);

// A bar's parts and where they lie, in the coordinates of its rectangle.
struct ScrollBarLayout {
    bool shown = false;
    bool vertical = false;
    RECT rect{};
    int length = 0;      // along the bar
    int arrow = 0;       // each arrow button's length
    int thumbStart = 0;  // from the bar's start; thumbLength 0: no thumb
    int thumbLength = 0;
    bool upEnabled = false, downEnabled = false;
    ScrollBarState state;
};

// Lays a bar out over `rect`. With `disabled` the whole bar is greyed: no
// thumb, both arrows etched (a disabled control).
ScrollBarLayout User_LayoutScrollBar(const RECT& rect, bool vertical, const ScrollBarState& state,
                                     bool disabled);

// Draws a bar as laid out, in the classic look.
void User_PaintScrollBar(HDC dc, const ScrollBarLayout& layout);

// What a press on a bar works on. The tracker asks for the bar as it
// stands after every message it sends, since the receiver moves it.
struct ScrollBarTracking {
    HWND hwnd = nullptr;  // takes the capture and the repeat timer
    std::function<ScrollBarLayout()> layout;
    std::function<POINT(POINT screen)> toBar;  // a screen point in the layout's coordinates
    // Records the pressed part (and the dragged position) and draws the bar.
    std::function<void(int part, bool dragging, int trackPos)> press;
    std::function<void(int code, int pos)> send;  // one WM_VSCROLL / WM_HSCROLL
};

// Follows a press at `screen` until the button comes up (or Escape, or the
// capture is lost): SB_LINEUP/SB_LINEDOWN on the arrows and SB_PAGEUP/
// SB_PAGEDOWN on the track, repeated on the clock in force while held over
// the same part; SB_THUMBTRACK while the thumb is dragged and
// SB_THUMBPOSITION where it is let go; SB_ENDSCROLL ends every press.
// A press on no part, or on a disabled arrow, sends nothing. Runs a modal loop on the caller's queue. Holding no lock.
void User_TrackScrollBarPress(const ScrollBarTracking& tracking, POINT screen);

}  // namespace platform::user
