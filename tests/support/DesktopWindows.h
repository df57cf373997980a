// What the X server of a test desktop (support/Desktop.h) says of the
// windows the desktop presenter shows, read on a connection of the test's
// own as a tool of the user's desktop would: each found by the window
// system's handle the presenter puts on it (_OSTREL_HWND), its place, its
// kind and state as the window manager has them, the stacking, the input
// focus, the cursor on the screen.
#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

class DesktopWindows {
public:
    explicit DesktopWindows(const std::string& display);
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows&) = delete;
    DesktopWindows& operator=(const DesktopWindows&) = delete;

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    // The X window showing `hwnd`, or 0 while there is none.
    unsigned long WindowOf(HWND hwnd) const;

    // The window's place on the screen (its outer corner: what the user sees
    // of a window without decorations); false when it is gone.
    bool PlaceOf(unsigned long window, RECT* out) const;
    // Where a point of the window system's screen inside the top-level
    // window `top` is on the X screen, placed in the X window that shows
    // `top`; false while that window is not shown.
    bool PointOnScreen(HWND top, POINT at, POINT* out) const;
    // Where a person clicks `item` (a child of `top`) on the X screen: its middle.
    bool ItemOnScreen(HWND top, HWND item, POINT* out) const;
    bool OverrideRedirect(unsigned long window) const;
    bool Viewable(unsigned long window) const;
    // The names of the atoms a property holds (_NET_WM_WINDOW_TYPE, _NET_WM_STATE).
    std::vector<std::string> Atoms(unsigned long window, const char* property) const;
    bool HasAtom(unsigned long window, const char* property, const char* atom) const;
    // A UTF-8 text property (_NET_WM_NAME).
    std::string Text(unsigned long window, const char* property) const;
    // The number of 32-bit items a property holds (_NET_WM_ICON), 0 when unset.
    size_t Items(unsigned long window, const char* property) const;
    // WM_TRANSIENT_FOR, or 0.
    unsigned long TransientFor(unsigned long window) const;
    // WM_STATE: 1 normal, 3 iconic, 0 withdrawn or unset.
    long WmState(unsigned long window) const;
    // The windows the window manager manages, bottom first
    // (_NET_CLIENT_LIST_STACKING), and those of its task bar (_NET_CLIENT_LIST).
    std::vector<unsigned long> Stacking() const;
    std::vector<unsigned long> Clients() const;
    // The window with the keyboard (the client window, through the window
    // manager's frame), or 0.
    unsigned long Focus() const;

    // The cursor on the screen (XFixes): its picture (0xAARRGGBB,
    // premultiplied), size and hot spot.
    struct Cursor {
        std::vector<uint32_t> argb;
        int width = 0;
        int height = 0;
        int xhot = 0;
        int yhot = 0;
    };
    Cursor CursorNow() const;
    // What the X server shows for a cursor of its cursor font (`shape`, an
    // XC_ name of X11/cursorfont.h; the presenter's system cursors are
    // these): read with the pointer moved over a window of this
    // connection's own in the screen's corner, where the pointer is left.
    Cursor FontCursor(unsigned shape) const;

private:
    Display* m_display = nullptr;
};

}  // namespace testsupport
