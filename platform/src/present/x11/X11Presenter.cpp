// The X11 presenter: one X window per visible top-level window, the dirty
// parts of its surface put on it, and X input fed back through the
// injection hooks. libX11 is bound at run time, so nothing links it: without
// the library or a display the layer runs headless.
//
// The pixels go through shared memory (libXext's MIT-SHM, bound at run time
// too) when the display offers it and can attach our segments, which a
// display on another machine cannot; otherwise through XPutImage.
#if __has_include(<X11/Xlib.h>)

#include "platform/Presenter.h"
#include "platform/TestHooks.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if __has_include(<X11/extensions/XShm.h>)
#include <X11/extensions/XShm.h>
#else
// The segment record of libXext's shared-memory images, as its header has it.
using ShmSeg = unsigned long;
struct XShmSegmentInfo {
    ShmSeg shmseg;
    int shmid;
    char* shmaddr;
    Bool readOnly;
};
#endif

#include <dlfcn.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::present::x11 {
namespace {

// Looks `name` up in a library into `fn`; false when it is missing.
template <class Fn>
bool BindSymbol(void* library, Fn& fn, const char* name) {
    void* p = dlsym(library, name);
    fn = reinterpret_cast<Fn>(p);
    return p != nullptr;
}

// The libX11 calls used, looked up by name.
struct Lib {
    void* handle = nullptr;
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    int (*DefaultScreen_)(Display*);
    int (*DisplayWidth_)(Display*, int);
    int (*DisplayHeight_)(Display*, int);
    Window (*RootWindow_)(Display*, int);
    Visual* (*DefaultVisual_)(Display*, int);
    int (*DefaultDepth_)(Display*, int);
    Window (*CreateWin_)(Display*, Window, int, int, unsigned, unsigned, unsigned, int, unsigned, Visual*,
                           unsigned long, XSetWindowAttributes*);
    int (*DestroyWindow)(Display*, Window);
    int (*MapRaised)(Display*, Window);
    int (*UnmapWindow)(Display*, Window);
    int (*MoveResizeWindow)(Display*, Window, int, int, unsigned, unsigned);
    int (*StoreName)(Display*, Window, const char*);
    int (*ChangeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    Atom (*InternAtom)(Display*, const char*, Bool);
    Status (*SetWMProtocols)(Display*, Window, Atom*, int);
    GC (*CreateGC)(Display*, Drawable, unsigned long, XGCValues*);
    int (*FreeGC)(Display*, GC);
    XImage* (*CreateImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int);
    int (*PutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    int (*Flush)(Display*);
    int (*Pending)(Display*);
    int (*NextEvent)(Display*, XEvent*);
    int (*ConnectionNumber_)(Display*);
    XIM (*OpenIM)(Display*, void*, char*, char*);
    int (*CloseIM)(XIM);
    XIC (*CreateIC)(XIM, ...);
    void (*DestroyIC)(XIC);
    Bool (*FilterEvent)(XEvent*, Window);
    int (*Utf8LookupString)(XIC, XKeyPressedEvent*, char*, int, KeySym*, Status*);
    int (*LookupString)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*);
    XIOErrorHandler (*SetIOErrorHandler)(XIOErrorHandler);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);
    int (*Sync)(Display*, Bool);
    int (*EventsQueued)(Display*, int);
    unsigned long (*NextRequest_)(Display*);
    unsigned long (*LastKnownRequestProcessed_)(Display*);

    // libXext's shared-memory images; null when the library is missing.
    void* ext = nullptr;
    Bool (*ShmQueryExtension)(Display*);
    XImage* (*ShmCreateImage)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned, unsigned);
    Bool (*ShmAttach)(Display*, XShmSegmentInfo*);
    Bool (*ShmDetach)(Display*, XShmSegmentInfo*);
    Bool (*ShmPutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);

    bool Load() {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        bool ok = true;
        auto bind = [&](auto& fn, const char* name) { ok = BindSymbol(handle, fn, name) && ok; };
        bind(OpenDisplay, "XOpenDisplay");
        bind(CloseDisplay, "XCloseDisplay");
        bind(DefaultScreen_, "XDefaultScreen");
        bind(DisplayWidth_, "XDisplayWidth");
        bind(DisplayHeight_, "XDisplayHeight");
        bind(RootWindow_, "XRootWindow");
        bind(DefaultVisual_, "XDefaultVisual");
        bind(DefaultDepth_, "XDefaultDepth");
        bind(CreateWin_, "XCreateWindow");
        bind(DestroyWindow, "XDestroyWindow");
        bind(MapRaised, "XMapRaised");
        bind(UnmapWindow, "XUnmapWindow");
        bind(MoveResizeWindow, "XMoveResizeWindow");
        bind(StoreName, "XStoreName");
        bind(ChangeProperty, "XChangeProperty");
        bind(InternAtom, "XInternAtom");
        bind(SetWMProtocols, "XSetWMProtocols");
        bind(CreateGC, "XCreateGC");
        bind(FreeGC, "XFreeGC");
        bind(CreateImage, "XCreateImage");
        bind(PutImage, "XPutImage");
        bind(Flush, "XFlush");
        bind(Pending, "XPending");
        bind(NextEvent, "XNextEvent");
        bind(ConnectionNumber_, "XConnectionNumber");
        bind(OpenIM, "XOpenIM");
        bind(CloseIM, "XCloseIM");
        bind(CreateIC, "XCreateIC");
        bind(DestroyIC, "XDestroyIC");
        bind(FilterEvent, "XFilterEvent");
        bind(Utf8LookupString, "Xutf8LookupString");
        bind(LookupString, "XLookupString");
        bind(SetIOErrorHandler, "XSetIOErrorHandler");
        bind(SetErrorHandler, "XSetErrorHandler");
        bind(Sync, "XSync");
        bind(EventsQueued, "XEventsQueued");
        bind(NextRequest_, "XNextRequest");
        bind(LastKnownRequestProcessed_, "XLastKnownRequestProcessed");
        if (!ok) {
            dlclose(handle);
            handle = nullptr;
            return false;
        }
        LoadExt();
        return true;
    }

    void LoadExt() {
        ext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!ext) return;
        bool ok = true;
        auto bind = [&](auto& fn, const char* name) { ok = BindSymbol(ext, fn, name) && ok; };
        bind(ShmQueryExtension, "XShmQueryExtension");
        bind(ShmCreateImage, "XShmCreateImage");
        bind(ShmAttach, "XShmAttach");
        bind(ShmDetach, "XShmDetach");
        bind(ShmPutImage, "XShmPutImage");
        if (!ok) {
            dlclose(ext);
            ext = nullptr;
        }
    }
};

// A copy of a window's pixels the X server can be asked to show: a
// shared-memory segment it reads itself, or plain memory put through the
// connection.
struct Pixels {
    uint32_t* words = nullptr;    // the window's size, rows packed
    std::vector<uint32_t> plain;  // the words without shared memory
    XImage* image = nullptr;      // over `words`
    XShmSegmentInfo shm{};        // shmaddr set while the words are shared
    // The request of the newest put from shared words: until the server is
    // past it they are not written.
    unsigned long putSerial = 0;
};

// One shown window: its X window and a copy of its pixels, so an exposed
// part can be put again without asking the window system. Shared copies
// come in two: the server reads one while the next frame is written into
// the other, so drawing never waits for the server to catch up.
struct XWin {
    HWND hwnd = nullptr;
    Window window = 0;
    XIC ic = nullptr;
    RECT rect{};
    Pixels copies[2];
    int latest = 0;            // the copy holding the whole window as last shown
    std::vector<RECT> behind;  // what the other copy lacks of it
    bool Shared() const { return copies[0].shm.shmaddr != nullptr; }
};

struct X11 {
    Lib lib;
    std::mutex mutex;  // every X call and the fields below
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XIM im = nullptr;
    Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, hwndAtom = 0;
    bool shm = false;  // the display takes shared-memory images
    std::vector<std::unique_ptr<XWin>> windows;
    int wakePipe[2] = {-1, -1};
};

// The display went away (its server ended): the windows can no longer be
// shown or used, so the program ends at once, from whichever thread saw it.
int DisplayLost(Display*) {
    static const char line[] = "x11: the display connection was lost\n";
    (void)!write(2, line, sizeof line - 1);
    _exit(1);
}

X11* Of(Presenter* self) { return static_cast<X11*>(self->data); }

// Errors the X server answers while a segment is being attached: the
// display cannot share our memory. Other displays' errors (the program may
// have connections of its own) go to the handler that was there before.
struct AttachTrap {
    static inline Display* display = nullptr;
    static inline bool failed = false;
    static inline XErrorHandler previous = nullptr;
    static int Handler(Display* d, XErrorEvent* e) {
        if (d == display) {
            failed = true;
            return 0;
        }
        return previous ? previous(d, e) : 0;
    }
};

void FreeCopy(X11& x, Pixels& c) {
    if (c.image) {
        c.image->data = nullptr;  // the words are ours
        XDestroyImage(c.image);
        c.image = nullptr;
    }
    if (c.shm.shmaddr) {
        // The server lets go of the segment after every earlier put; our
        // mapping can go at once.
        x.lib.ShmDetach(x.display, &c.shm);
        shmdt(c.shm.shmaddr);
    }
    c.shm = XShmSegmentInfo{};
    c.words = nullptr;
    c.plain.clear();
    c.plain.shrink_to_fit();
    c.putSerial = 0;
}

void FreeImage(X11& x, XWin& w) {
    for (Pixels& c : w.copies) FreeCopy(x, c);
    w.latest = 0;
    w.behind.clear();
}

// Reads the server's answers to everything sent. Events read on the way
// wait in the queue, and the input thread may be asleep on the connection,
// which no longer has them: it is woken. X mutex held.
void SyncAndWake(X11& x) {
    x.lib.Sync(x.display, False);
    if (x.lib.EventsQueued(x.display, QueuedAlready) > 0 && x.wakePipe[1] >= 0) (void)!write(x.wakePipe[1], "w", 1);
}

// A shared copy of `width` x `height` words; false when the display cannot
// attach it (then it is not asked again). X mutex held.
bool ShareCopy(X11& x, Pixels& c, int width, int height) {
    // The image keeps a pointer to the segment record: the copy's own.
    XShmSegmentInfo& info = c.shm;
    info = XShmSegmentInfo{};
    XImage* image = x.lib.ShmCreateImage(x.display, x.visual, unsigned(x.depth), ZPixmap, nullptr, &info,
                                         unsigned(width), unsigned(height));
    if (!image) return false;
    bool ok = image->bytes_per_line == width * 4 && image->bits_per_pixel == 32;
    info.shmid = ok ? shmget(IPC_PRIVATE, size_t(width) * size_t(height) * 4, IPC_CREAT | 0600) : -1;
    if (info.shmid >= 0) {
        void* at = shmat(info.shmid, nullptr, 0);
        info.shmaddr = at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(at);
        if (info.shmaddr) {
            info.readOnly = True;
            AttachTrap::display = x.display;
            AttachTrap::failed = false;
            AttachTrap::previous = x.lib.SetErrorHandler(AttachTrap::Handler);
            const bool sent = x.lib.ShmAttach(x.display, &info);
            SyncAndWake(x);
            x.lib.SetErrorHandler(AttachTrap::previous);
            AttachTrap::display = nullptr;
            ok = sent && !AttachTrap::failed;
        } else {
            ok = false;
        }
        // Gone once both sides have let go, even if this process dies.
        shmctl(info.shmid, IPC_RMID, nullptr);
    } else {
        ok = false;
    }
    if (!ok) {
        if (info.shmaddr) shmdt(info.shmaddr);
        info = XShmSegmentInfo{};
        image->data = nullptr;
        XDestroyImage(image);
        x.shm = false;
        return false;
    }
    image->data = info.shmaddr;
    c.image = image;
    c.words = reinterpret_cast<uint32_t*>(info.shmaddr);
    std::memset(c.words, 0, size_t(width) * size_t(height) * 4);
    return true;
}

// Sizes the pixel copies to the window rectangle. X mutex held.
void Reshape(X11& x, XWin& w) {
    FreeImage(x, w);
    const int width = std::max<int>(1, w.rect.right - w.rect.left);
    const int height = std::max<int>(1, w.rect.bottom - w.rect.top);
    if (x.shm && ShareCopy(x, w.copies[0], width, height)) {
        if (ShareCopy(x, w.copies[1], width, height)) return;
        FreeCopy(x, w.copies[0]);
    }
    Pixels& c = w.copies[0];
    c.plain.assign(size_t(width) * size_t(height), 0);
    c.words = c.plain.data();
    c.image = x.lib.CreateImage(x.display, x.visual, unsigned(x.depth), ZPixmap, 0, reinterpret_cast<char*>(c.words),
                                unsigned(width), unsigned(height), 32, width * 4);
}

// Waits until the server has read the shared words of every earlier put
// from `c`, so they can be written: what it has answered already is read
// without waiting, and only when that is not enough is there a round trip.
// X mutex held.
void Settle(X11& x, Pixels& c) {
    if (!c.shm.shmaddr || x.lib.LastKnownRequestProcessed_(x.display) >= c.putSerial) return;
    if (x.lib.EventsQueued(x.display, QueuedAfterReading) > 0 && x.wakePipe[1] >= 0)
        (void)!write(x.wakePipe[1], "w", 1);
    if (x.lib.LastKnownRequestProcessed_(x.display) < c.putSerial) SyncAndWake(x);
}

XWin* Find(X11& x, Window window) {
    for (auto& w : x.windows)
        if (w->window == window) return w.get();
    return nullptr;
}

// Puts a part of a pixel copy; `last` of a batch asks the server to say
// when it has read shared words (the event moves the connection's count of
// processed requests past the put, so the next write need not wait).
void Put(X11& x, XWin& w, Pixels& c, int left, int top, int width, int height, bool last = true) {
    if (!c.image || width <= 0 || height <= 0) return;
    if (c.shm.shmaddr) {
        c.putSerial = x.lib.NextRequest_(x.display);
        x.lib.ShmPutImage(x.display, w.window, x.gc, c.image, left, top, left, top, unsigned(width), unsigned(height),
                          last ? True : False);
        return;
    }
    x.lib.PutImage(x.display, w.window, x.gc, c.image, left, top, left, top, unsigned(width), unsigned(height));
}

bool Open(Presenter* self) {
    X11& x = *Of(self);
    if (!x.lib.Load()) return false;
    x.lib.SetIOErrorHandler(DisplayLost);
    x.display = x.lib.OpenDisplay(nullptr);
    if (!x.display) return false;
    x.screen = x.lib.DefaultScreen_(x.display);
    x.visual = x.lib.DefaultVisual_(x.display, x.screen);
    x.depth = x.lib.DefaultDepth_(x.display, x.screen);
    // The surfaces are 0x00RRGGBB words: a true-colour visual of that layout.
    if ((x.depth != 24 && x.depth != 32) || x.visual->red_mask != 0xFF0000 || x.visual->green_mask != 0xFF00 ||
        x.visual->blue_mask != 0xFF || pipe(x.wakePipe) != 0) {
        x.lib.CloseDisplay(x.display);
        x.display = nullptr;
        return false;
    }
    x.gc = x.lib.CreateGC(x.display, x.lib.RootWindow_(x.display, x.screen), 0, nullptr);
    x.wmProtocols = x.lib.InternAtom(x.display, "WM_PROTOCOLS", False);
    x.wmDelete = x.lib.InternAtom(x.display, "WM_DELETE_WINDOW", False);
    x.netWmName = x.lib.InternAtom(x.display, "_NET_WM_NAME", False);
    x.utf8String = x.lib.InternAtom(x.display, "UTF8_STRING", False);
    x.hwndAtom = x.lib.InternAtom(x.display, "_OSTREL_HWND", False);
    x.im = x.lib.OpenIM(x.display, nullptr, nullptr, nullptr);
    x.shm = x.lib.ext && x.lib.ShmQueryExtension(x.display);
    SetVirtualScreen(x.lib.DisplayWidth_(x.display, x.screen), x.lib.DisplayHeight_(x.display, x.screen));
    return true;
}

void Close(Presenter* self) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    for (auto& w : x.windows) {
        FreeImage(x, *w);
        if (w->ic) x.lib.DestroyIC(w->ic);
        x.lib.DestroyWindow(x.display, w->window);
    }
    x.windows.clear();
    if (x.im) x.lib.CloseIM(x.im);
    if (x.gc) x.lib.FreeGC(x.display, x.gc);
    if (x.display) x.lib.CloseDisplay(x.display);
    x.display = nullptr;
    for (int& fd : x.wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void* CreateWin(Presenter* self, const PresentedWindow& info) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto w = std::make_unique<XWin>();
    w->hwnd = info.hwnd;
    w->rect = info.rect;
    // Pop-ups without a caption (menus, tips, the information pop-up) place
    // themselves: no window manager frames or moves them.
    const bool popup = (info.style & WS_POPUP) && (info.style & WS_CAPTION) != WS_CAPTION;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = popup ? True : False;
    attrs.background_pixmap = None;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    const int width = std::max<int>(1, info.rect.right - info.rect.left);
    const int height = std::max<int>(1, info.rect.bottom - info.rect.top);
    w->window = x.lib.CreateWin_(x.display, x.lib.RootWindow_(x.display, x.screen), info.rect.left, info.rect.top,
                                   unsigned(width), unsigned(height), 0, x.depth, InputOutput, x.visual,
                                   CWOverrideRedirect | CWBackPixmap | CWEventMask, &attrs);
    x.lib.SetWMProtocols(x.display, w->window, &x.wmDelete, 1);
    const uint64_t id = reinterpret_cast<uintptr_t>(info.hwnd);
    const long words[2] = {long(id & 0xFFFFFFFFu), long(id >> 32)};
    x.lib.ChangeProperty(x.display, w->window, x.hwndAtom, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(words), 2);
    if (x.im)
        w->ic = x.lib.CreateIC(x.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w->window,
                               XNFocusWindow, w->window, nullptr);
    Reshape(x, *w);
    XWin* raw = w.get();
    x.windows.push_back(std::move(w));
    x.lib.Flush(x.display);
    return raw;
}

void DestroyWin(Presenter* self, void* handle) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto it = std::find_if(x.windows.begin(), x.windows.end(), [&](auto& w) { return w.get() == handle; });
    if (it == x.windows.end()) return;
    FreeImage(x, **it);
    if ((*it)->ic) x.lib.DestroyIC((*it)->ic);
    x.lib.DestroyWindow(x.display, (*it)->window);
    x.windows.erase(it);
    x.lib.Flush(x.display);
}

void SetTitle(Presenter* self, void* handle, const char* title) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto* w = static_cast<XWin*>(handle);
    x.lib.ChangeProperty(x.display, w->window, x.netWmName, x.utf8String, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    x.lib.StoreName(x.display, w->window, title);
    x.lib.Flush(x.display);
}

void SetRect(Presenter* self, void* handle, const RECT& rect) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto* w = static_cast<XWin*>(handle);
    const bool resized = (rect.right - rect.left) != (w->rect.right - w->rect.left) ||
                         (rect.bottom - rect.top) != (w->rect.bottom - w->rect.top);
    w->rect = rect;
    if (resized) Reshape(x, *w);
    x.lib.MoveResizeWindow(x.display, w->window, rect.left, rect.top, unsigned(std::max<int>(1, rect.right - rect.left)),
                           unsigned(std::max<int>(1, rect.bottom - rect.top)));
    x.lib.Flush(x.display);
}

void SetVisible(Presenter* self, void* handle, bool visible) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto* w = static_cast<XWin*>(handle);
    if (visible)
        x.lib.MapRaised(x.display, w->window);
    else
        x.lib.UnmapWindow(x.display, w->window);
    x.lib.Flush(x.display);
}

void PresentRects(Presenter* self, void* handle, const PresentedPixels& from, const RECT* rects, int count) {
    X11& x = *Of(self);
    std::lock_guard<std::mutex> lock(x.mutex);
    auto* w = static_cast<XWin*>(handle);
    const int width = w->rect.right - w->rect.left;
    const int height = w->rect.bottom - w->rect.top;
    if (from.width != width || from.height != height || !w->copies[0].image) return;  // a resize is on its way
    std::vector<RECT> puts;
    puts.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        const RECT in{std::max<LONG>(0, r.left), std::max<LONG>(0, r.top), std::min<LONG>(width, r.right),
                      std::min<LONG>(height, r.bottom)};
        if (in.left < in.right && in.top < in.bottom) puts.push_back(in);
    }
    if (puts.empty()) return;
    // Shared: the frame goes into the copy the server is not reading, which
    // first catches up with what the other one got last time.
    const int into = w->Shared() ? 1 - w->latest : 0;
    Pixels& c = w->copies[into];
    Settle(x, c);
    auto copy = [&](const RECT& r) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(from.pixels) +
                                                                 size_t(y) * from.rowBytes);
            std::memcpy(&c.words[size_t(y) * size_t(width) + size_t(r.left)], src + r.left,
                        size_t(r.right - r.left) * sizeof(uint32_t));
        }
    };
    for (const RECT& r : puts) copy(r);
    if (w->Shared()) {
        for (const RECT& r : w->behind) copy(r);
        w->behind = puts;
        w->latest = into;
    }
    for (size_t i = 0; i < puts.size(); ++i) {
        const RECT& r = puts[i];
        Put(x, *w, c, r.left, r.top, r.right - r.left, r.bottom - r.top, i + 1 == puts.size());
    }
    x.lib.Flush(x.display);
}

// X key symbols the window system knows by a virtual key.
UINT VirtualKeyOf(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return UINT('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return UINT(sym);
    if (sym >= XK_0 && sym <= XK_9) return UINT(sym);
    if (sym >= XK_F1 && sym <= XK_F12) return UINT(VK_F1 + (sym - XK_F1));
    static const struct {
        KeySym sym;
        UINT vk;
    } table[] = {
        {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB},         {XK_ISO_Left_Tab, VK_TAB}, {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE},   {XK_space, VK_SPACE},      {XK_Delete, VK_DELETE},
        {XK_Insert, VK_INSERT},  {XK_Home, VK_HOME},       {XK_End, VK_END},          {XK_Page_Up, VK_PRIOR},
        {XK_Page_Down, VK_NEXT}, {XK_Left, VK_LEFT},       {XK_Right, VK_RIGHT},      {XK_Up, VK_UP},
        {XK_Down, VK_DOWN},      {XK_Shift_L, VK_SHIFT},   {XK_Shift_R, VK_SHIFT},    {XK_Control_L, VK_CONTROL},
        {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},   {XK_Alt_R, VK_MENU},
    };
    for (const auto& entry : table)
        if (entry.sym == sym) return entry.vk;
    return 0;
}

// What one X event asks of the window system, done once the X lock is let go.
struct Input {
    enum Kind { Mouse, Key, Text, Close, Move } kind;
    HWND hwnd = nullptr;
    MouseAction action = MouseAction::Move;
    POINT point{};
    int wheel = 0;
    UINT vk = 0;
    bool down = false;
    std::u16string text;
    RECT rect{};
};

// Turns one event into input. X mutex held.
void Translate(X11& x, XEvent& ev, std::vector<Input>& out) {
    XWin* w = Find(x, ev.xany.window);
    if (!w) return;
    Input in{};
    in.hwnd = w->hwnd;
    switch (ev.type) {
    case Expose:
        Put(x, *w, w->copies[w->latest], ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
        return;
    case ButtonPress:
    case ButtonRelease: {
        const bool down = ev.type == ButtonPress;
        in.kind = Input::Mouse;
        in.point = POINT{w->rect.left + ev.xbutton.x, w->rect.top + ev.xbutton.y};
        switch (ev.xbutton.button) {
        case Button1: in.action = down ? MouseAction::LeftDown : MouseAction::LeftUp; break;
        case Button2: in.action = down ? MouseAction::MiddleDown : MouseAction::MiddleUp; break;
        case Button3: in.action = down ? MouseAction::RightDown : MouseAction::RightUp; break;
        case Button4:
        case Button5:
            if (!down) return;
            in.action = MouseAction::Wheel;
            in.wheel = ev.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
            break;
        default: return;
        }
        out.push_back(in);
        return;
    }
    case MotionNotify:
        in.kind = Input::Mouse;
        in.point = POINT{w->rect.left + ev.xmotion.x, w->rect.top + ev.xmotion.y};
        out.push_back(in);
        return;
    case KeyPress:
    case KeyRelease: {
        char buffer[64];
        KeySym sym = NoSymbol;
        int length = 0;
        if (ev.type == KeyPress && w->ic) {
            Status status = 0;
            length = x.lib.Utf8LookupString(w->ic, &ev.xkey, buffer, sizeof buffer - 1, &sym, &status);
            if (status != XLookupChars && status != XLookupBoth) length = 0;
            if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
            if (sym == NoSymbol) x.lib.LookupString(&ev.xkey, nullptr, 0, &sym, nullptr);
        } else {
            x.lib.LookupString(&ev.xkey, nullptr, 0, &sym, nullptr);
        }
        in.vk = VirtualKeyOf(sym);
        if (in.vk) {
            // The key message; the window system's translation makes its character.
            in.kind = Input::Key;
            in.down = ev.type == KeyPress;
            out.push_back(in);
        } else if (length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20) {
            in.kind = Input::Text;
            in.text = Utf8ToUtf16(std::string(buffer, size_t(length)));
            out.push_back(in);
        }
        return;
    }
    case ClientMessage:
        if (ev.xclient.message_type == x.wmProtocols && Atom(ev.xclient.data.l[0]) == x.wmDelete) {
            in.kind = Input::Close;
            out.push_back(in);
        }
        return;
    case ConfigureNotify: {
        // Only a window manager's move or resize: ours match what we know.
        RECT r{ev.xconfigure.x, ev.xconfigure.y, ev.xconfigure.x + ev.xconfigure.width,
               ev.xconfigure.y + ev.xconfigure.height};
        if (!ev.xconfigure.send_event && (r.right - r.left == w->rect.right - w->rect.left) &&
            (r.bottom - r.top == w->rect.bottom - w->rect.top))
            return;  // a real event of a framed window tells its place in the frame
        if (std::memcmp(&r, &w->rect, sizeof r) == 0) return;
        if (!ev.xconfigure.send_event) r = RECT{w->rect.left, w->rect.top, r.right - r.left + w->rect.left,
                                               r.bottom - r.top + w->rect.top};
        in.kind = Input::Move;
        in.rect = r;
        w->rect = r;
        Reshape(x, *w);
        out.push_back(in);
        return;
    }
    default: return;
    }
}

void Deliver(const Input& in) {
    switch (in.kind) {
    case Input::Mouse: InjectMouse(in.action, in.point, in.wheel); break;
    case Input::Key: InjectKey(in.vk, in.down); break;
    case Input::Text: InjectText(in.text); break;
    case Input::Close: PostMessageW(in.hwnd, WM_CLOSE, 0, 0); break;
    case Input::Move:
        MoveWindow(in.hwnd, in.rect.left, in.rect.top, in.rect.right - in.rect.left, in.rect.bottom - in.rect.top,
                   TRUE);
        break;
    }
}

void PumpInput(Presenter* self, int timeoutMs) {
    X11& x = *Of(self);
    std::vector<Input> inputs;
    {
        std::unique_lock<std::mutex> lock(x.mutex);
        if (!x.display) return;
        if (!x.lib.Pending(x.display)) {
            pollfd fds[2] = {{x.lib.ConnectionNumber_(x.display), POLLIN, 0}, {x.wakePipe[0], POLLIN, 0}};
            lock.unlock();
            poll(fds, 2, timeoutMs);
            if (fds[1].revents & POLLIN) {
                char drain[16];
                (void)!read(x.wakePipe[0], drain, sizeof drain);
            }
            lock.lock();
            if (!x.display) return;
        }
        while (x.lib.Pending(x.display)) {
            XEvent ev;
            x.lib.NextEvent(x.display, &ev);
            if (x.lib.FilterEvent(&ev, None)) continue;  // the input method's
            Translate(x, ev, inputs);
        }
        x.lib.Flush(x.display);
    }
    for (const Input& in : inputs) Deliver(in);
}

void Wake(Presenter* self) {
    X11& x = *Of(self);
    if (x.wakePipe[1] >= 0) (void)!write(x.wakePipe[1], "w", 1);
}

Presenter* Make() {
    static X11 state;
    static Presenter presenter;
    presenter.name = "x11";
    presenter.data = &state;
    presenter.open = Open;
    presenter.close = Close;
    presenter.createWindow = CreateWin;
    presenter.destroyWindow = DestroyWin;
    presenter.setTitle = SetTitle;
    presenter.setRect = SetRect;
    presenter.setVisible = SetVisible;
    presenter.present = PresentRects;
    presenter.pumpInput = PumpInput;
    presenter.wake = Wake;
    return &presenter;
}

const bool registered = (RegisterPresenter("x11", Make), true);

}  // namespace
}  // namespace platform::present::x11

#endif  // X11 headers
