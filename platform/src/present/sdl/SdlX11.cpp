// X11 beside SDL: see SdlX11.h.
#include "present/sdl/SdlX11.h"

#include "kernel/DisplayGone.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// After the window system's headers: X's macros would clash with their names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

// Xlib's hook for turning one kind of event off the wire into an XEvent, on
// one display (Xlibint.h, which does not build as C++). A hook that answers
// False has the event dropped before it is queued.
struct _xEvent;
extern "C" Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, _xEvent*)))(Display*, XEvent*,
                                                                                            _xEvent*);

namespace platform::present::sdl {

struct X11Desktop::Data {
    Display* display = nullptr;
    Window root = 0;
    Atom windowType = 0;
    Atom userTime = 0;
    Atom wmState = 0;
    Atom netWmState = 0;
    Atom hidden = 0;
    Atom maximisedVert = 0;
    Atom maximisedHorz = 0;
    bool shape = false;
};

namespace {

// The root window's property changes as Xlib reads them off SDL's
// connection, before they are queued. Any program may change the root
// window's properties as often as it likes (1.9 million _NET_WORKAREA
// changes in 20 seconds were seen): queued, every one took memory Xlib
// keeps for good, filled SDL's queue (which then dropped the user's keys
// and clicks) and had the work area read again, a round trip that took the
// rest of the flood in meanwhile. Here a work-area change is only counted;
// the first since the presenter last read the area is queued, to wake it.
// The root window's other property changes are dropped when SDL asked for
// none of them (only the presenter selected them, for the work area).
struct RootProperties {
    Display* display = nullptr;
    Window root = 0;
    Atom workArea = 0;
    bool othersUnwanted = false;
    Bool (*convert)(Display*, XEvent*, _xEvent*) = nullptr;
    std::atomic<uint64_t> workAreaChanges{0};
    std::atomic<bool> wakeQueued{false};
};

RootProperties& TheRootProperties() {
    static auto* r = new RootProperties;  // the SDL thread may outlive static destruction
    return *r;
}

Bool OnPropertyNotify(Display* display, XEvent* event, _xEvent* wire) {
    RootProperties& r = TheRootProperties();
    if (!r.convert || !r.convert(display, event, wire)) return False;
    if (display != r.display || event->xproperty.window != r.root) return True;
    if (event->xproperty.atom == r.workArea) {
        r.workAreaChanges.fetch_add(1);
        return r.wakeQueued.exchange(true) ? False : True;
    }
    return r.othersUnwanted ? False : True;
}

// The X window SDL made for `window`, or 0.
Window XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

int LogError(Display* display, XErrorEvent* error) {
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    SDL_Log("presenter: the X server refused request %d on 0x%lx: %s", int(error->request_code), error->resourceid,
            text);
    return 0;
}

// A property's 32-bit items (one long each, as Xlib gives them), or none.
std::vector<long> Items(Display* display, Window w, Atom property, Atom type) {
    std::vector<long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const long* words = reinterpret_cast<const long*>(data);
        items.assign(words, words + count);
    }
    if (data) XFree(data);
    return items;
}

// Whether a window the X server has minimised or maximised so is in `state`.
bool StateHolds(ShowState state, bool minimised, bool maximised) {
    switch (state) {
    case ShowState::Minimised: return minimised;
    case ShowState::Maximised: return maximised && !minimised;
    case ShowState::Normal: break;
    }
    return !minimised && !maximised;
}

// The X server went away: the program ends as it does whichever of its X
// connections notices first. Xlib's own handler would end it through
// exit(), whose stops join the X threads, this one among them.
int OnConnectionBroken(Display* display) { kernel::EndProgramDisplayGone(DisplayString(display)); }

}  // namespace

void KeepXErrorsFromEndingTheProgram() {
    XSetErrorHandler(LogError);
    XSetIOErrorHandler(OnConnectionBroken);
}


X11Desktop::X11Desktop(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
X11Desktop::~X11Desktop() = default;

std::unique_ptr<X11Desktop> X11Desktop::From(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto data = std::make_unique<Data>();
    data->display = info.info.x11.display;
    data->root = DefaultRootWindow(data->display);
    data->windowType = XInternAtom(data->display, "_NET_WM_WINDOW_TYPE", False);
    data->userTime = XInternAtom(data->display, "_NET_WM_USER_TIME", False);
    data->wmState = XInternAtom(data->display, "WM_STATE", False);
    data->netWmState = XInternAtom(data->display, "_NET_WM_STATE", False);
    data->hidden = XInternAtom(data->display, "_NET_WM_STATE_HIDDEN", False);
    data->maximisedVert = XInternAtom(data->display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    data->maximisedHorz = XInternAtom(data->display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    int eventBase = 0, errorBase = 0;
    data->shape = XShapeQueryExtension(data->display, &eventBase, &errorBase) != False;
    // The desktop's panels set the work area on the root window: its
    // changes come to us with the rest of SDL's events, counted as Xlib
    // reads them (RootProperties).
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(data->display, data->root, &attributes)) {
        RootProperties& r = TheRootProperties();
        r.display = data->display;
        r.root = data->root;
        r.workArea = XInternAtom(data->display, "_NET_WORKAREA", False);
        r.othersUnwanted = (attributes.your_event_mask & PropertyChangeMask) == 0;
        r.workAreaChanges = 0;
        r.wakeQueued = false;
        const auto previous = XESetWireToEvent(data->display, PropertyNotify, OnPropertyNotify);
        if (previous != OnPropertyNotify) r.convert = previous;
        XSelectInput(data->display, data->root, attributes.your_event_mask | PropertyChangeMask);
    }
    XFlush(data->display);
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(data)));
}

void X11Desktop::Tag(SDL_Window* window, HWND hwnd) {
    const Window w = XWindowOf(window);
    if (!w) return;
    const uint64_t id = reinterpret_cast<uintptr_t>(hwnd);
    long words[2] = {long(id & 0xFFFFFFFFu), long(id >> 32)};
    XChangeProperty(m_data->display, w, XInternAtom(m_data->display, "_OSTREL_HWND", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(words), 2);
}

void X11Desktop::SetWindowType(SDL_Window* window, const char* type) {
    const Window w = XWindowOf(window);
    if (!w) return;
    Atom value = XInternAtom(m_data->display, type, False);
    XChangeProperty(m_data->display, w, m_data->windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XFlush(m_data->display);
}

void X11Desktop::ShowWithoutFocus(SDL_Window* window) {
    const Window w = XWindowOf(window);
    if (!w) return;
    long zero = 0;
    XChangeProperty(m_data->display, w, m_data->userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&zero), 1);
    XFlush(m_data->display);
}

void X11Desktop::SetShape(SDL_Window* window, const RECT* rects, int count) {
    const Window w = XWindowOf(window);
    if (!w || !m_data->shape) return;
    if (count < 0) {
        XShapeCombineMask(m_data->display, w, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> shape;
        shape.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const RECT& r = rects[i];
            if (r.right <= r.left || r.bottom <= r.top) continue;
            shape.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                       static_cast<unsigned short>(r.right - r.left),
                                       static_cast<unsigned short>(r.bottom - r.top)});
        }
        // The window system's regions are y-x banded already.
        XShapeCombineRectangles(m_data->display, w, ShapeBounding, 0, 0, shape.data(), int(shape.size()), ShapeSet,
                                YXBanded);
    }
    XFlush(m_data->display);
}

void X11Desktop::Bell() {
    XBell(m_data->display, 0);
    XFlush(m_data->display);
}

bool X11Desktop::PlaceOf(SDL_Window* window, RECT* place) const {
    const Window w = XWindowOf(window);
    if (!w) return false;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(m_data->display, w, &root, &x, &y, &width, &height, &border, &depth)) return false;
    if (!XTranslateCoordinates(m_data->display, w, m_data->root, 0, 0, &x, &y, &child)) return false;
    *place = RECT{x, y, x + int(width), y + int(height)};
    return true;
}

// Asks `done` until it holds, a second at most (a desktop that never
// answers is not waited for longer), then reads every event the X server
// has for us.
template <class Done>
void X11Desktop::Await(Done done) {
    constexpr Uint32 kWaitMs = 1000;
    const Uint32 until = SDL_GetTicks() + kWaitMs;
    while (!done() && !SDL_TICKS_PASSED(SDL_GetTicks(), until)) SDL_Delay(2);
    XSync(m_data->display, False);
}

void X11Desktop::AwaitWithdrawn(SDL_Window* window) {
    const Window w = XWindowOf(window);
    if (!w) return;
    Await([&] {
        const std::vector<long> state = Items(m_data->display, w, m_data->wmState, m_data->wmState);
        return state.empty() || state[0] == WithdrawnState;
    });
}

void X11Desktop::AwaitState(SDL_Window* window, ShowState state) {
    bool minimised = false, maximised = false;
    Await([&] { return !StateOf(window, &minimised, &maximised) || StateHolds(state, minimised, maximised); });
}

bool X11Desktop::StateOf(SDL_Window* window, bool* minimised, bool* maximised) const {
    const Window w = XWindowOf(window);
    if (!w) return false;
    const Data& a = *m_data;
    const std::vector<long> icccm = Items(a.display, w, a.wmState, a.wmState);
    const std::vector<long> net = Items(a.display, w, a.netWmState, XA_ATOM);
    auto has = [&](Atom atom) { return std::find(net.begin(), net.end(), long(atom)) != net.end(); };
    *minimised = (!icccm.empty() && icccm[0] == IconicState) || has(a.hidden);
    *maximised = has(a.maximisedVert) && has(a.maximisedHorz);
    return true;
}

void X11Desktop::MapMaximised(SDL_Window* window) {
    const Window w = XWindowOf(window);
    if (!w) return;
    Atom states[2] = {m_data->maximisedVert, m_data->maximisedHorz};
    XChangeProperty(m_data->display, w, m_data->netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 2);
}

namespace {

// The state a window asks to be mapped in (WM_HINTS), its other hints kept.
void SetInitialState(Display* display, Window w, int state) {
    XWMHints* hints = XGetWMHints(display, w);
    XWMHints fresh{};
    XWMHints* use = hints ? hints : &fresh;
    use->flags |= StateHint;
    use->initial_state = state;
    XSetWMHints(display, w, use);
    if (hints) XFree(hints);
}

}  // namespace

void X11Desktop::MapMinimised(SDL_Window* window) {
    const Window w = XWindowOf(window);
    if (!w) return;
    SetInitialState(m_data->display, w, IconicState);
    XMapWindow(m_data->display, w);
    // The window manager reads the hint as it takes the window up: once it
    // has, the hint is normal again for the next mapping (the user's
    // restore, which is to the screen).
    AwaitState(window, ShowState::Minimised);
    SetInitialState(m_data->display, w, NormalState);
    XFlush(m_data->display);
}

void X11Desktop::Withdraw(SDL_Window* window) {
    const Window w = XWindowOf(window);
    if (!w) return;
    XWithdrawWindow(m_data->display, w, DefaultScreen(m_data->display));
    XFlush(m_data->display);
}

uint64_t X11Desktop::WorkAreaChanges() const { return TheRootProperties().workAreaChanges.load(); }

void X11Desktop::WorkAreaRead() { TheRootProperties().wakeQueued = false; }

bool X11Desktop::IsFocusChange(const SDL_SysWMmsg& message) const {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const int type = message.msg.x11.event.type;
    return type == FocusIn || type == FocusOut;
}

}  // namespace platform::present::sdl
