// What the window layer keeps per window, and the geometry every part of it
// shares: non-client insets, screen rectangles, visibility and the visible
// region a window may draw on.
//
// All of it is read and written under the window system lock
// (window::Window_Lock). Helpers named ...Locked expect it held.
#pragma once

#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "window/WindowTable.h"

#include <cstdint>
#include <optional>

namespace platform::user {

using window::WindowRecord;
using window::WindowRef;

// The thickness of a window's scroll bars (SM_CXVSCROLL, SM_CYHSCROLL),
// readable under the window system lock.
constexpr int kScrollBarSize = 16;

// One of a window's own scroll bars (SB_HORZ, SB_VERT).
struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    UINT disabled = 0;       // ESB_DISABLE_* arrows
    bool noScroll = false;   // shown disabled because the range fits (SIF_DISABLENOSCROLL)
    // While the mouse holds it: the pressed part and, dragging the thumb,
    // the dragged position.
    int pressed = 0;
    bool dragging = false;
    int trackPos = 0;
};

class WindowUser final : public window::WindowPrivate {
public:
    gdi::Region update;       // client coordinates
    bool erase = false;       // WM_ERASEBKGND owed with the next BeginPaint
    bool internalPaint = false;
    bool frameDirty = true;   // the non-client area needs WM_NCPAINT
    gdi::SurfaceRef surface;  // top-level windows: the pixels of the whole tree
    std::optional<gdi::Region> windowRegion;  // SetWindowRgn, window coordinates
    uint32_t regionChanges = 0;               // counts SetWindowRgn calls, for the presenter
    RECT restoreRect{};       // before maximising or minimising
    bool hasRestoreRect = false;
    // Minimised while maximised: restoring it maximises it again, and its
    // restore rectangle stays the one from before it was maximised.
    bool restoreToMaximised = false;
    // The non-client widths the window answered to WM_NCCALCSIZE, when they
    // differ from those of its style.
    std::optional<RECT> ncInsets;
    HICON bigIcon = nullptr;    // WM_SETICON
    HICON smallIcon = nullptr;
    ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
    // Top-level windows, while a presenter other than headless is in force:
    // surface rectangles drawn since the presenter last looked.
    std::vector<RECT> presentDirty;
};

// The layer's data of a window, created on first use. Lock held.
WindowUser& User_DataLocked(WindowRecord& window);

// Width of the frame, edge and caption on each side for a style.
RECT User_Insets(DWORD style, DWORD exStyle);

// User_Insets plus the scroll bars the style shows (WS_VSCROLL, WS_HSCROLL):
// the non-client widths DefWindowProc answers.
RECT User_StyleInsets(DWORD style, DWORD exStyle);

// The non-client widths of a window: its WM_NCCALCSIZE answer, else its
// style's. Lock held.
RECT User_WindowInsetsLocked(const WindowRecord& window);

// The window rectangle in screen coordinates. Lock held.
RECT User_ScreenRectLocked(const WindowRecord& window);
// The client rectangle within `outer`, the whole window's rectangle in any
// coordinates: the non-client widths taken off each side, never less than
// empty. Lock held.
RECT User_ClientWithinLocked(const WindowRecord& window, const RECT& outer);
// The client rectangle in screen coordinates. Lock held.
RECT User_ClientScreenLocked(const WindowRecord& window);
// The top-level window a window belongs to. Lock held.
WindowRef User_RootLocked(const WindowRef& window);
// Visible itself and all its ancestors (a minimised top-level window is not). Lock held.
bool User_ShownLocked(const WindowRecord& window);
// Number of ancestors. Lock held.
int User_DepthLocked(const WindowRecord& window);
// True when `window` is `ancestor` or below it. Lock held.
bool User_IsWithinLocked(const WindowRecord& window, HWND ancestor);

// Where the window (its client area, or all of it) shows on its top-level
// window's surface, in surface coordinates. Lock held.
gdi::Region User_VisibleRegionLocked(const WindowRef& window, bool clientOnly);
// The client origin (or window origin) in surface coordinates. Lock held.
POINT User_SurfaceOriginLocked(const WindowRef& window, bool clientOnly);

// The top-level window's surface, made or resized to its window rectangle
// (keeping what it showed). Lock held.
gdi::SurfaceRef User_SurfaceLocked(const WindowRef& root);

// A DC may draw on `rect` (surface coordinates) of a top-level window's
// surface: it is kept in `presentDirty` for the presenter's next look.
// Only while window::Window_Presenting(). Lock held.
void User_NoteDrawnLocked(WindowUser& root, const RECT& rect);

// Screen point in a window's client coordinates. Lock held.
POINT User_ScreenToClientLocked(const WindowRecord& window, POINT screen);

// The deepest visible window under a screen point. With `forInput`,
// disabled children pass the point to their parent and a disabled
// top-level window takes nothing (null). Lock held.
WindowRef User_HitTestLocked(POINT screen, bool forInput);
// The same inside one top-level window's tree only (null when the point is
// outside its shape): what a desktop that names the window of a click
// means. Lock held.
WindowRef User_HitTestWithinLocked(const WindowRef& root, POINT screen, bool forInput);

// The work area of the virtual screen.
RECT User_WorkArea();

}  // namespace platform::user
