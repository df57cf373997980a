#include "desktopshell/x11/XConnection.h"

#include "kernel/DisplayGone.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>

// Xlib's hook for the errors of one display (Xlibint.h, which does not
// build as C++): the back end's errors are taken there, so they never reach
// the process-wide handler, which ends the process, and no handler of
// another connection is touched.
extern "C" Bool (*XESetWireToError(Display*, int, Bool (*)(Display*, XErrorEvent*, xError*)))(Display*, XErrorEvent*,
                                                                                              xError*);

namespace platform::desktopshell::x11 {

namespace {

// The connection of this thread: the error hook has only the display.
thread_local Connection* t_connection = nullptr;

constexpr size_t kErrorsKept = 64;

// The X server went away, or closed the connection: the program ends as
// it does whichever of its X connections notices first. Xlib's own handler
// would end it through exit(), whose stop of this back end joins the very
// thread that noticed.
int OnConnectionBroken(Display* display) { kernel::EndProgramDisplayGone(DisplayString(display)); }

}  // namespace

struct ErrorHook {
    static Bool On(Display* display, XErrorEvent* error, xError*) {
        Connection* c = t_connection;
        if (c && c->display == display) {
            if (c->m_errors.size() >= kErrorsKept) c->m_errors.erase(c->m_errors.begin());
            c->m_errors.push_back(Connection::Error{error->serial, error->error_code});
        }
        return False;  // handled: not passed on to the process's handler
    }
};

bool Connection::Open(std::string* why) {
    XSetIOErrorHandler(OnConnectionBroken);
    display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        *why = std::string("the display \"") + (name ? name : "") + "\" cannot be opened";
        return false;
    }
    for (int code = 1; code < 256; ++code) XESetWireToError(display, code, ErrorHook::On);
    screen = DefaultScreen(display);
    root = RootWindow(display, screen);
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);

    const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    Atoms& a = atoms;
    const struct {
        const char* name;
        Atom* atom;
    } table[] = {
        {"CLIPBOARD", &a.clipboard},
        {"TARGETS", &a.targets},
        {"TIMESTAMP", &a.timestamp},
        {"MULTIPLE", &a.multiple},
        {"ATOM_PAIR", &a.atomPair},
        {"INCR", &a.incr},
        {"UTF8_STRING", &a.utf8String},
        {"TEXT", &a.text},
        {"text/plain;charset=utf-8", &a.textPlainUtf8},
        {"_OSTREL_SELECTION", &a.selectionProperty},
        {"_OSTREL_TIME", &a.timeProperty},
        {tray.c_str(), &a.traySelection},
        {"_NET_SYSTEM_TRAY_OPCODE", &a.trayOpcode},
        {"_NET_SYSTEM_TRAY_VISUAL", &a.trayVisual},
        {"MANAGER", &a.manager},
        {"_XEMBED_INFO", &a.xembedInfo},
        {"_NET_WM_NAME", &a.netWmName},
        {"_NET_WM_WINDOW_TYPE", &a.netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", &a.netWmWindowTypeTooltip},
    };
    constexpr int kCount = int(sizeof table / sizeof table[0]);
    static_assert(sizeof(Atoms) == kCount * sizeof(Atom), "every atom has its name");
    // One round trip for them all.
    char* names[kCount];
    Atom got[kCount];
    for (int i = 0; i < kCount; ++i) names[i] = const_cast<char*>(table[i].name);
    XInternAtoms(display, names, kCount, False, got);
    for (int i = 0; i < kCount; ++i) *table[i].atom = got[i];

    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    helper = XCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                             &attrs);
    return true;
}

void Connection::BindToThisThread() { t_connection = this; }

void Connection::Close() {
    if (!display) return;
    if (helper) XDestroyWindow(display, helper);
    helper = 0;
    XCloseDisplay(display);
    display = nullptr;
    if (t_connection == this) t_connection = nullptr;
}

unsigned long Connection::Serial() { return XNextRequest(display); }

bool Connection::FailedSince(unsigned long serial, int* code) {
    XSync(display, False);
    for (const Error& e : m_errors) {
        if (e.serial >= serial) {
            if (code) *code = e.code;
            return true;
        }
    }
    return false;
}

Time Connection::ServerTime() {
    XChangeProperty(display, helper, atoms.timeProperty, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    struct Match {
        Window window;
        Atom atom;
    } match{helper, atoms.timeProperty};
    XEvent ev;
    // The server answers at once; the events read meanwhile stay queued.
    XIfEvent(
        display, &ev,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
            const auto* m = reinterpret_cast<const Match*>(arg);
            return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
        },
        reinterpret_cast<XPointer>(&match));
    return ev.xproperty.time;
}

size_t Connection::MaxPropertyBytes() {
    // A request is at most XMaxRequestSize four-byte units (without the
    // big-requests extension's larger ones, which not every server
    // grants); the change-property request's own fields take 24 bytes.
    const long units = XMaxRequestSize(display);
    return units > 64 ? size_t(units) * 4 - 24 : 4096;
}

}  // namespace platform::desktopshell::x11
