// Scroll bars of windows with WS_VSCROLL / WS_HSCROLL, and moving the
// pixels of a client area (ScrollWindow, ScrollWindowEx).
//
// A window's bars live in its non-client area, inside its frame and client
// edge: the vertical bar along the right edge, the horizontal one along the
// bottom, a face-coloured box where both meet. The style bits say which bars
// show: SetScrollInfo and SetScrollRange show a bar when its range is larger
// than its page and hide it when everything fits (SIF_DISABLENOSCROLL keeps
// it, disabled), and ShowScrollBar sets them directly; the client area
// follows at once (WM_SIZE when it changed).
//
// A press on a bar tracks the mouse in a modal loop until the button comes
// up, sending WM_VSCROLL / WM_HSCROLL to the window: SB_LINEUP/SB_LINEDOWN on
// the arrows and SB_PAGEUP/SB_PAGEDOWN on the track, repeated on the clock in
// force while the button is held over the same part (first after
// kScrollRepeatDelayMs, then every kScrollRepeatPeriodMs), SB_THUMBTRACK as
// the thumb is dragged and SB_THUMBPOSITION where it is let go; SB_ENDSCROLL
// ends every press. The bar never moves its position by itself: the window
// answers the message with SetScrollPos / SetScrollInfo.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Gdi.h"
#include "platform/Message.h"

// Window styles that show the bars.
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L

// Which bar.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// WM_VSCROLL / WM_HSCROLL codes (LOWORD of wParam).
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// SCROLLINFO::fMask.
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// EnableScrollBar.
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT

// Non-client hit codes of the bars and of the box where both meet.
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTHSCROLL 6
#define HTVSCROLL 7

// WM_SYSCOMMAND for a press on a bar (| the hit code).
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080

// ScrollWindowEx flags.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

namespace platform {
// How long a held arrow or track waits before it repeats, and the period
// of the repeats after that (milliseconds on the clock in force).
constexpr UINT kScrollRepeatDelayMs = 300;
constexpr UINT kScrollRepeatPeriodMs = 50;
}  // namespace platform

// The bar's new position.
PLATFORM_API int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// The previous position.
PLATFORM_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
PLATFORM_API int GetScrollPos(HWND hwnd, int bar);
PLATFORM_API BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
PLATFORM_API BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
PLATFORM_API BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// FALSE when the arrows already were as asked.
PLATFORM_API BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// Moves the client area's pixels (within `clip`, of `scroll` or the whole
// client area) by (dx, dy) and invalidates what the move uncovered.
PLATFORM_API BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// The same with the uncovered part given back in `updateRgn` / `updateRect`;
// it is invalidated only with SW_INVALIDATE (erased with SW_ERASE), and
// SW_SCROLLCHILDREN moves the child windows along. Answers the region's
// complexity (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
PLATFORM_API int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
                   LPRECT updateRect, UINT flags);
