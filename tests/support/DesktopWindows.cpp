/*
 * Reads the test desktop's X server over a connection of its own. The constructor opens that
 * connection and registers it with a process-wide error trap, so protocol errors from windows that
 * vanish mid-query are swallowed and the failing call reads as no answer. Each query first checks
 * that the connection opened; if it did not, the query returns 0, false or an empty value.
 * WindowOf searches the window tree for the _OSTREL_HWND tag, and PointOnScreen and ItemOnScreen
 * combine it with PlaceOf and the platform's GetWindowRect to turn window-system points into X
 * screen points. The property readers share Longs, and FontCursor maps a probe window and reads it
 * back through CursorNow.
 */
#include "support/DesktopWindows.h"

#include "platform/Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <mutex>
#include <set>

namespace testsupport {

namespace {

// The windows looked at may go at any moment (the presenter destroys them
// on its own thread): an error on a connection of ours is an empty answer.
// X's handler is the process's, so errors of other connections (the
// presenter's) go on to the handler that was there before.
struct ErrorTrap {
    // Guards ours, previous and installed, because Add, Remove and Handler may run on different
    // threads.
    static inline std::mutex lock;
    // The connections of live DesktopWindows objects; an error on any of them is ignored.
    static inline std::set<Display*> ours;
    // The handler that was in place before the first Add; errors of every other connection are
    // passed on to it.
    static inline XErrorHandler previous = nullptr;
    // The handler is installed once per process and never taken back; Remove only drops a
    // connection from ours.
    static inline bool installed = false;
    // Returning 0 lets the failing Xlib call hand its error status back to its caller, which
    // treats it as an empty answer.
    static int Handler(Display* d, XErrorEvent* e) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (ours.count(d)) return 0;
        }
        // The lock is released before this call, so the previous handler never runs with it held.
        return previous ? previous(d, e) : 0;
    }
    static void Add(Display* d) {
        std::lock_guard<std::mutex> hold(lock);
        ours.insert(d);
        if (!installed) {
            // XSetErrorHandler returns the handler it replaces; keeping it lets Handler forward
            // errors from other connections.
            previous = XSetErrorHandler(Handler);
            installed = true;
        }
    }
    static void Remove(Display* d) {
        std::lock_guard<std::mutex> hold(lock);
        ours.erase(d);
    }
};

// A property's 32-bit items (as Xlib hands them: one long each), or none.
std::vector<unsigned long> Longs(Display* d, Window w, const char* property, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Asks for up to 1<<20 items of `type` from offset 0. When the property is unset or of another
    // type, no usable data comes back and the vector stays empty; AnyPropertyType accepts any
    // type.
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1 << 20, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands format-32 items over as C longs, so on a 64-bit build each item takes 8
        // bytes; the data is therefore read as unsigned long, not uint32_t.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    // Freed whenever Xlib returned data, including when the format check rejected it.
    if (data) XFree(data);
    return out;
}

}  // namespace

// When the display cannot be opened, m_display stays null: ok() reports false and every query
// gives its empty answer.
DesktopWindows::DesktopWindows(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    if (m_display) ErrorTrap::Add(m_display);
}

DesktopWindows::~DesktopWindows() {
    if (!m_display) return;
    XCloseDisplay(m_display);
    // The connection is dropped from the trap only after it is closed, so errors raised while it
    // closes are still ignored.
    ErrorTrap::Remove(m_display);
}

unsigned long DesktopWindows::WindowOf(HWND hwnd) const {
    if (!m_display) return 0;
    // The presenter's windows are the root's children, or the window
    // manager's frames' (managed windows are reparented).
    std::vector<Window> todo{DefaultRootWindow(m_display)};
    // The handle as a 64-bit number, to be matched against the tag's two 32-bit items.
    const uint64_t id = reinterpret_cast<uintptr_t>(hwnd);
    // Depth 0 lists the root's children, depth 1 their children, and depth 2 the next level down;
    // a tagged window nested deeper than that is not found.
    for (int depth = 0; depth < 3 && !todo.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : todo) {
            Window root, up, *children = nullptr;
            unsigned count = 0;
            // A window that went away after it was listed fails this query (the error is trapped)
            // and is skipped.
            if (!XQueryTree(m_display, parent, &root, &up, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i) {
                const auto tag = Longs(m_display, children[i], "_OSTREL_HWND", XA_CARDINAL);
                // The tag holds the low half first, so the tag {0x1234, 0x1} matches the handle
                // 0x100001234.
                if (tag.size() == 2 && ((uint64_t(tag[1]) << 32) | (tag[0] & 0xFFFFFFFFu)) == id) {
                    const Window found = children[i];
                    // The children list is freed here because the early return skips the free
                    // below.
                    XFree(children);
                    return found;
                }
                // Every child, tagged or not, is searched again at the next depth.
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        // next becomes the level searched in the following round.
        todo.swap(next);
    }
    return 0;
}

bool DesktopWindows::PlaceOf(unsigned long window, RECT* out) const {
    XWindowAttributes a;
    if (!m_display || !XGetWindowAttributes(m_display, window, &a)) return false;
    Window child;
    int x = 0, y = 0;
    // Translating the window's (0,0) to root coordinates gives its corner on the screen. Example:
    // a 300x200 window at root (100,50) gives {100,50,400,250}.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    *out = RECT{x, y, x + a.width, y + a.height};
    return true;
}

bool DesktopWindows::PointOnScreen(HWND top, POINT at, POINT* out) const {
    RECT shown{}, window{};
    const unsigned long x = WindowOf(top);
    // Fails while the X window is missing, unmapped or gone, or when the platform no longer knows
    // `top`. Example: X window at (100,50), window rect at (10,20), point (30,40) gives (120,70).
    if (!x || !Viewable(x) || !PlaceOf(x, &shown) || !GetWindowRect(top, &window)) return false;
    // The X window shows the whole window, its frame drawn by the window
    // system: the point stands where it stands in the window.
    *out = POINT{shown.left + at.x - window.left, shown.top + at.y - window.top};
    return true;
}

bool DesktopWindows::ItemOnScreen(HWND top, HWND item, POINT* out) const {
    RECT part{};
    // The middle is found by halving the sums, so an item spanning 10..12 horizontally is clicked
    // at x 11.
    return GetWindowRect(item, &part) &&
           PointOnScreen(top, POINT{(part.left + part.right) / 2, (part.top + part.bottom) / 2}, out);
}

bool DesktopWindows::OverrideRedirect(unsigned long window) const {
    XWindowAttributes a;
    return m_display && XGetWindowAttributes(m_display, window, &a) && a.override_redirect;
}

// IsViewable needs the window and all its ancestors mapped, so a mapped child of an unmapped frame
// gives false.
bool DesktopWindows::Viewable(unsigned long window) const {
    XWindowAttributes a;
    return m_display && XGetWindowAttributes(m_display, window, &a) && a.map_state == IsViewable;
}

std::vector<std::string> DesktopWindows::Atoms(unsigned long window, const char* property) const {
    std::vector<std::string> names;
    if (!m_display) return names;
    // Each 32-bit item is an atom number, turned back into its name; an atom the server cannot
    // name is left out.
    for (unsigned long atom : Longs(m_display, window, property, XA_ATOM)) {
        char* name = XGetAtomName(m_display, Atom(atom));
        if (name) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

bool DesktopWindows::HasAtom(unsigned long window, const char* property, const char* atom) const {
    // Names are compared exactly, case included.
    for (const std::string& name : Atoms(window, property))
        if (name == atom) return true;
    return false;
}

std::string DesktopWindows::Text(unsigned long window, const char* property) const {
    std::string text;
    if (!m_display) return text;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Reads up to 1<<16 32-bit units (256 KiB) of any type and keeps only 8-bit data. A property
    // stored in 16- or 32-bit items gives an empty string, and text past that length is cut off.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1 << 16, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

size_t DesktopWindows::Items(unsigned long window, const char* property) const {
    // A property in another format than 32-bit counts as 0 items, the same as an unset one.
    return m_display ? Longs(m_display, window, property, AnyPropertyType).size() : 0;
}

unsigned long DesktopWindows::TransientFor(unsigned long window) const {
    Window owner = 0;
    // A window without the hint, or one that is gone, gives 0.
    if (!m_display || !XGetTransientForHint(m_display, window, &owner)) return 0;
    return owner;
}

long DesktopWindows::WmState(unsigned long window) const {
    if (!m_display) return 0;
    const Atom state = XInternAtom(m_display, "WM_STATE", False);
    // The type of WM_STATE is the atom WM_STATE itself, so that type is what is asked for; the
    // first item is the state.
    const auto items = Longs(m_display, window, "WM_STATE", state);
    return items.empty() ? 0 : long(items[0]);
}

std::vector<unsigned long> DesktopWindows::Stacking() const {
    // Both lists are read from the root window; with no window manager setting them they are
    // empty.
    return m_display ? Longs(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)
                     : std::vector<unsigned long>{};
}

std::vector<unsigned long> DesktopWindows::Clients() const {
    return m_display ? Longs(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST", XA_WINDOW)
                     : std::vector<unsigned long>{};
}

unsigned long DesktopWindows::Focus() const {
    if (!m_display) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    // PointerRoot means focus follows the pointer rather than resting on a window, so it reads as
    // 0, the same as None.
    return focus == PointerRoot ? 0 : focus;
}

DesktopWindows::Cursor DesktopWindows::CursorNow() const {
    Cursor cursor;
    if (!m_display) return cursor;
    // XFixes reports the cursor the server shows right now, wherever the pointer is.
    XFixesCursorImage* image = XFixesGetCursorImage(m_display);
    if (!image) return cursor;
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.xhot = image->xhot;
    cursor.yhot = image->yhot;
    // Counted in size_t so that width times height cannot overflow int.
    const size_t count = size_t(image->width) * size_t(image->height);
    cursor.argb.resize(count);
    // XFixes gives one ARGB value per unsigned long; the cast keeps its low 32 bits.
    for (size_t i = 0; i < count; ++i) cursor.argb[i] = static_cast<uint32_t>(image->pixels[i]);
    // A single XFree releases the image; the pixels were copied out before it.
    XFree(image);
    return cursor;
}

DesktopWindows::Cursor DesktopWindows::FontCursor(unsigned shape) const {
    if (!m_display) return Cursor();
    const int screen = DefaultScreen(m_display);
    const int width = DisplayWidth(m_display, screen), height = DisplayHeight(m_display, screen);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from framing or moving the probe, so it shows in
    // the corner at once.
    attributes.override_redirect = True;
    attributes.cursor = XCreateFontCursor(m_display, shape);
    const Window probe =
        XCreateWindow(m_display, DefaultRootWindow(m_display), width - 40, height - 40, 40, 40, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
    // Raised so that no other window covers the spot where the pointer lands.
    XMapRaised(m_display, probe);
    // The server shows the cursor of the window under the pointer as the
    // pointer arrives: once the warp is done, the picture is the window's.
    XWarpPointer(m_display, None, probe, 0, 0, 0, 0, 20, 20);
    // Waits until the server has done the map and the warp before the cursor is read.
    XSync(m_display, False);
    const Cursor cursor = CursorNow();
    XDestroyWindow(m_display, probe);
    XFreeCursor(m_display, attributes.cursor);
    // The pointer stays where it was warped (screen width-20, height-20). This sync makes the
    // probe's destruction reach the server before the call returns.
    XSync(m_display, False);
    return cursor;
}

}  // namespace testsupport
