// The presenter in force: choosing it, telling it what the windows of each
// UI thread did and what the program asks of the desktop, and the thread
// that runs a back end with input of its own.
//
// Lock order: the state mutex here, then the window system lock or the
// input state's lock (read while telling the presenter), then whatever the
// back end takes inside its operations. A back end's operations never wait
// for its own thread, and that thread takes none of these while it waits
// for a window's thread (user/Desktop.h posts; SendMessageTimeout is
// bounded), so no thread can hold another up for good.
#include "present/Present.h"
#include "present/IconPixels.h"
#include "present/ScriptPlayer.h"

#include "gdi/Surface.h"
#include "kernel/NamedRegistry.h"
#include "user/InputState.h"
#include "user/UserWindow.h"
#include "window/WindowClass.h"
#include "window/WindowTable.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/Kernel.h"
#include "platform/Presenter.h"
#include "platform/User.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::present {

namespace {

using window::WindowLockGuard;
using window::WindowRef;

using Presenters = kernel::NamedRegistry<Presenter* (*)()>;

// What the presenter was last told of a window.
struct Shown {
    void* handle = nullptr;
    DWORD threadId = 0;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    ShowState state = ShowState::Normal;
    HICON icon = nullptr;
    uint32_t regionChanges = 0;
};

struct State {
    // Serialises every call into the back end and guards the fields below.
    // Taken before the window system lock, never inside it.
    std::mutex mutex;
    Presenter* presenter = nullptr;  // null: headless
    Presenter* started = nullptr;    // the one OSTREL_PRESENTER opened
    std::unordered_map<HWND, Shown> shown;
    std::thread input;
    std::atomic<bool> pumping{false};
    // Held while the stopping thread wakes the back end's thread, which
    // takes it before it closes: the wake never reaches a closed back end.
    std::mutex waking;
    // Where text is typed: the top-level window holding the caret and the
    // caret's rectangle in that window's coordinates (null: nowhere).
    HWND textWindow = nullptr;
    RECT textCaret{};
    // Pictures of the cursors set so far, read once each (icon handles are
    // never reused).
    std::unordered_map<HCURSOR, IconPixels> cursors;
};

State& TheState() {
    static auto* s = new State;  // never destroyed: UI threads may outlive static destruction
    return *s;
}

// Tells the presenter to drop every window it shows. State mutex held.
void DropAllLocked(State& s) {
    if (s.presenter && s.presenter->destroyWindow) {
        for (auto& entry : s.shown) {
            if (entry.second.handle) s.presenter->destroyWindow(s.presenter, entry.second.handle);
        }
    }
    s.shown.clear();
}

void StopStarted() {
    State& s = TheState();
    Presenter* p;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        p = s.started;
        if (!p) return;
        if (s.presenter == p) {
            DropAllLocked(s);
            s.presenter = nullptr;
            window::Window_SetPresenting(false);
        }
    }
    // A back end with a thread of its own closes on it, after the windows
    // dropped above are gone.
    {
        std::lock_guard<std::mutex> waking(s.waking);
        s.pumping = false;
        if (p->wake) p->wake(p);
    }
    // The program ends on the presenter's own thread (an exit begun there by
    // something other than the display going, which ends the program
    // without an at-exit stop): that thread cannot wait for itself, and
    // what it holds goes with the process.
    if (s.input.joinable() && s.input.get_id() == std::this_thread::get_id()) {
        s.input.detach();
        return;
    }
    if (s.input.joinable()) s.input.join();
    if (!p->pumpInput && p->close) p->close(p);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.started = nullptr;
}

// The back end OSTREL_PRESENTER names; unset, the one a display asks for.
// Empty: headless.
std::string WantedPresenter() {
    const char* wanted = std::getenv("OSTREL_PRESENTER");
    if (wanted && *wanted) return std::strcmp(wanted, "headless") == 0 ? std::string() : std::string(wanted);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland) ? "sdl" : "";
}

// Opens `p`: on a thread of its own that then pumps its input, or here.
bool OpenPresenter(State& s, Presenter* p) {
    if (!p->pumpInput) return !p->open || p->open(p);
    std::mutex m;
    std::condition_variable opened;
    std::optional<bool> result;
    s.pumping = true;
    s.input = std::thread([p, &s, &m, &opened, &result] {
        const bool ok = !p->open || p->open(p);
        {
            // Told under the lock: the opener's condition variable lives on
            // its stack and goes as soon as it sees the result.
            std::lock_guard<std::mutex> lock(m);
            result = ok;
            opened.notify_all();
        }
        if (!ok) return;
        while (s.pumping) p->pumpInput(p, 250);
        std::lock_guard<std::mutex> waking(s.waking);
        if (p->close) p->close(p);
    });
    std::unique_lock<std::mutex> lock(m);
    opened.wait(lock, [&] { return result.has_value(); });
    if (!*result) {
        lock.unlock();
        s.pumping = false;
        s.input.join();
    }
    return *result;
}

// The displays the environment names, for a line that says which one
// could not be opened.
std::string NamedDisplays() {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        if (!named.empty()) named += " or ";
        named += "\"" + std::string(value) + "\" (" + variable + ")";
    }
    return named.empty() ? "named by neither DISPLAY nor WAYLAND_DISPLAY" : named;
}

// Chooses and starts the presenter the environment asks for. Returns why
// it could not (empty: it started, or headless was asked for).
std::string Choose() {
    const std::string wanted = WantedPresenter();
    if (wanted.empty()) return {};
    Presenter* (*make)() = Presenters::Instance().Find(wanted);
    Presenter* p = make ? make() : nullptr;
    if (!p) return "no presenter is named \"" + wanted + "\" (OSTREL_PRESENTER)";
    State& s = TheState();
    if (!OpenPresenter(s, p)) {
        const char* why = p->openError ? p->openError(p) : nullptr;
        return "cannot open the display " + NamedDisplays() + ": " +
               (why && *why ? std::string(why) : "the " + wanted + " presenter cannot start there");
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.presenter = p;
        s.started = p;
        window::Window_SetPresenting(true);
    }
    std::atexit(StopStarted);
    return {};
}

// One top-level window of the calling thread as the window system has it now.
struct Current {
    PresentedWindow info;
    std::u16string title;
    bool visible = false;
    ShowState state = ShowState::Normal;
    gdi::SurfaceRef surface;
    std::vector<RECT> dirty;
    HICON icon = nullptr;
    uint32_t regionChanges = 0;
    std::optional<std::vector<RECT>> region;  // window coordinates
};

std::vector<Current> CollectOwnWindows() {
    std::vector<Current> out;
    const DWORD thread = GetCurrentThreadId();
    WindowLockGuard guard(window::Window_Lock());
    for (HWND h : window::Window_TopLevelLocked()) {
        WindowRef w = window::Window_FindLocked(h);
        if (!w || w->threadId != thread || w->messageOnly || w->state != window::WindowState::Alive) continue;
        user::WindowUser& data = user::User_DataLocked(*w);
        Current c;
        c.info.hwnd = w->handle;
        c.info.rect = w->rect;
        c.info.style = w->style;
        c.info.exStyle = w->exStyle;
        c.info.owner = w->owner;
        c.info.kind = KindOfWindow(w->style, w->exStyle, w->owner != nullptr,
                                   w->windowClass ? w->windowClass->style : 0,
                                   w->windowClass ? w->windowClass->name.c_str() : u"");
        c.title = w->text;
        // A minimised window stays on the desktop (its task-bar entry).
        c.visible = (w->style & WS_VISIBLE) != 0;
        c.state = (w->style & WS_MINIMIZE)   ? ShowState::Minimised
                  : (w->style & WS_MAXIMIZE) ? ShowState::Maximised
                                             : ShowState::Normal;
        if (c.visible) c.surface = user::User_SurfaceLocked(w);
        c.dirty.swap(data.presentDirty);
        c.icon = data.bigIcon ? data.bigIcon : data.smallIcon;
        if (!c.icon && w->windowClass) c.icon = w->windowClass->icon;
        c.regionChanges = data.regionChanges;
        if (data.windowRegion) c.region = data.windowRegion->Rects();
        out.push_back(std::move(c));
    }
    return out;
}

void PresentLocked(Presenter* p, void* handle, const Current& c, bool whole) {
    if (!p->present || !c.surface || !c.surface->IsDirect32()) return;
    const RECT bounds{0, 0, c.surface->Width(), c.surface->Height()};
    std::vector<RECT> rects;
    if (whole) {
        rects.push_back(bounds);
    } else {
        for (const RECT& r : c.dirty) {
            RECT in = gdi::Rect_Intersect(r, bounds);
            if (!gdi::Rect_Empty(in)) rects.push_back(in);
        }
    }
    if (rects.empty()) return;
    const PresentedPixels pixels{c.surface->Row32(0), c.surface->Width(), c.surface->Height(),
                                 c.surface->RowBytes()};
    p->present(p, handle, pixels, rects.data(), static_cast<int>(rects.size()));
}

void IconLocked(Presenter* p, void* handle, HICON icon) {
    if (!p->setIcon) return;
    IconPixels pixels;
    if (icon && Present_ReadIcon(icon, &pixels)) {
        p->setIcon(p, handle, PresentedImage{pixels.argb.data(), pixels.width, pixels.height});
    } else {
        p->setIcon(p, handle, PresentedImage{});
    }
}

void ShapeLocked(Presenter* p, void* handle, const Current& c) {
    if (!p->setShape) return;
    if (c.region) {
        p->setShape(p, handle, c.region->data(), static_cast<int>(c.region->size()));
    } else {
        p->setShape(p, handle, nullptr, -1);
    }
}

// The presenter's handle of a window it shows, or null. State mutex held.
void* HandleLocked(State& s, HWND hwnd) {
    auto found = s.shown.find(hwnd);
    return found == s.shown.end() ? nullptr : found->second.handle;
}

// Forgets a window the presenter no longer shows. State mutex held.
void ForgetLocked(State& s, std::unordered_map<HWND, Shown>::iterator it) {
    Presenter* p = s.presenter;
    if (s.textWindow == it->first) {
        s.textWindow = nullptr;
        if (p && p->setTextInput) p->setTextInput(p, nullptr, RECT{});
    }
    if (it->second.handle && p && p->destroyWindow) p->destroyWindow(p, it->second.handle);
    s.shown.erase(it);
}

}  // namespace

namespace {

// Set by StartPresenterOrExit before the presenter is chosen: a failure
// then ends the program rather than run it unseen.
std::atomic<bool> g_endOnFailure{false};
// Why the presenter asked for did not start; empty when it did. Written
// once, in Present_Start's call_once.
std::string g_failure;

}  // namespace

void Present_Start() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_failure = Choose();
        if (!g_failure.empty()) {
            // The program ends with it (StartPresenterOrExit): no script
            // plays on the way out.
            if (g_endOnFailure) return;
            std::fprintf(stderr, "presenter: %s; running headless\n", g_failure.c_str());
        }
        Script_StartFromEnvironment();
    });
}

void Present_Sync() {
    if (!Present_Active()) return;
    std::vector<Current> now = CollectOwnWindows();
    const HWND active = GetActiveWindow();
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Presenter* p = s.presenter;
    if (!p) return;
    const DWORD thread = GetCurrentThreadId();
    // Windows of this thread that are gone, and of threads that ended.
    for (auto it = s.shown.begin(); it != s.shown.end();) {
        bool keep = it->second.threadId == thread
                        ? std::any_of(now.begin(), now.end(), [&](const Current& c) { return c.info.hwnd == it->first; })
                        : IsWindow(it->first) != FALSE;
        if (keep) {
            ++it;
            continue;
        }
        auto gone = it++;
        ForgetLocked(s, gone);
    }
    // Bottom first: an owner appears before the windows it owns (they stand
    // above it as its transients), and the desktop stacks them as they come.
    for (auto at = now.rbegin(); at != now.rend(); ++at) {
        Current& c = *at;
        auto found = s.shown.find(c.info.hwnd);
        if (found == s.shown.end()) {
            if (!c.visible) continue;  // made when it first shows
            Shown entry;
            entry.threadId = thread;
            entry.title = c.title;
            entry.rect = c.info.rect;
            entry.visible = true;
            entry.state = c.state;
            entry.icon = c.icon;
            entry.regionChanges = c.regionChanges;
            c.info.ownerWindow = c.info.owner ? HandleLocked(s, c.info.owner) : nullptr;
            c.info.active = c.info.hwnd == active;
            entry.handle = p->createWindow ? p->createWindow(p, c.info) : nullptr;
            s.shown.emplace(c.info.hwnd, entry);
            if (!entry.handle) continue;
            if (p->setTitle) p->setTitle(p, entry.handle, Utf16ToUtf8(c.title).c_str());
            if (c.icon) IconLocked(p, entry.handle, c.icon);
            if (c.region) ShapeLocked(p, entry.handle, c);
            if (c.state != ShowState::Normal && p->setShowState) p->setShowState(p, entry.handle, c.state);
            if (p->setVisible) p->setVisible(p, entry.handle, true);
            PresentLocked(p, entry.handle, c, true);
            // The program activated it before it could be shown.
            if (c.info.active && p->raise) p->raise(p, entry.handle, true);
            if (s.textWindow == c.info.hwnd && p->setTextInput) p->setTextInput(p, entry.handle, s.textCaret);
            continue;
        }
        Shown& was = found->second;
        if (!was.handle) continue;
        bool whole = false;
        if (was.title != c.title) {
            was.title = c.title;
            if (p->setTitle) p->setTitle(p, was.handle, Utf16ToUtf8(c.title).c_str());
        }
        if (was.icon != c.icon) {
            was.icon = c.icon;
            IconLocked(p, was.handle, c.icon);
        }
        if (was.regionChanges != c.regionChanges) {
            was.regionChanges = c.regionChanges;
            ShapeLocked(p, was.handle, c);
        }
        if (!EqualRect(&was.rect, &c.info.rect)) {
            whole = (was.rect.right - was.rect.left) != (c.info.rect.right - c.info.rect.left) ||
                    (was.rect.bottom - was.rect.top) != (c.info.rect.bottom - c.info.rect.top);
            was.rect = c.info.rect;
            if (p->setRect) p->setRect(p, was.handle, c.info.rect);
        }
        if (was.state != c.state) {
            was.state = c.state;
            whole = whole || c.state != ShowState::Minimised;
            if (p->setShowState) p->setShowState(p, was.handle, c.state);
        }
        if (was.visible != c.visible) {
            was.visible = c.visible;
            whole = whole || c.visible;
            if (p->setVisible) p->setVisible(p, was.handle, c.visible);
        }
        if (c.visible) PresentLocked(p, was.handle, c, whole);
    }
}

void Present_WindowGone(HWND hwnd) {
    if (!Present_Active()) return;
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.shown.find(hwnd);
    if (found == s.shown.end()) return;
    ForgetLocked(s, found);
}

namespace {

// Calls `call` with the presenter and its handle of `hwnd`, when it shows
// the window.
template <class Call>
void OnShown(HWND hwnd, Call call) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    void* handle = HandleLocked(s, hwnd);
    if (s.presenter && handle) call(s.presenter, handle);
}

void Present_Raised(HWND hwnd, bool activate) {
    OnShown(hwnd, [&](Presenter* p, void* handle) {
        if (p->raise) p->raise(p, handle, activate);
    });
}

void Present_Attention(HWND hwnd, bool on) {
    OnShown(hwnd, [&](Presenter* p, void* handle) {
        if (p->flash) p->flash(p, handle, on);
    });
}

void Present_Bell() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.presenter && s.presenter->beep) s.presenter->beep(s.presenter);
}

void Present_Cursor(HCURSOR cursor) {
    State& s = TheState();
    PresentedCursor shown;
    shown.key = cursor;
    shown.systemId = user::Input_SystemCursorId(cursor);
    // Read before the lock: a picture is read through the drawing calls.
    std::optional<IconPixels> read;
    if (cursor && !shown.systemId) {
        bool known;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            known = s.cursors.count(cursor) != 0;
        }
        if (!known) {
            IconPixels pixels;
            // A cursor that cannot be read shows as the arrow.
            if (!Present_ReadIcon(cursor, &pixels)) pixels = IconPixels{};
            read = std::move(pixels);
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (read) s.cursors.emplace(cursor, std::move(*read));
    if (cursor && !shown.systemId) {
        const IconPixels& pixels = s.cursors[cursor];
        if (pixels.argb.empty()) {
            shown.systemId = 32512;  // IDC_ARROW
        } else {
            shown.image = PresentedImage{pixels.argb.data(), pixels.width, pixels.height};
            shown.hotSpot = pixels.hotSpot;
        }
    }
    if (s.presenter && s.presenter->setCursor) s.presenter->setCursor(s.presenter, shown);
}

void Present_Caret(HWND owner, const RECT& rect) {
    // The caret's top-level window and where the caret is in it.
    HWND top = nullptr;
    RECT inTop{};
    if (WindowRef w = owner ? window::Window_Get(owner) : nullptr) {
        WindowLockGuard guard(window::Window_Lock());
        WindowRef root = user::User_RootLocked(w);
        // A window of no input context takes keys alone: as for no caret,
        // the desktop takes no text, and the input method gets no keys.
        if (root && !w->noInputContext) {
            const RECT client = user::User_ClientScreenLocked(*w);
            const RECT outer = user::User_ScreenRectLocked(*root);
            top = root->handle;
            inTop = RECT{client.left + rect.left - outer.left, client.top + rect.top - outer.top,
                         client.left + rect.right - outer.left, client.top + rect.bottom - outer.top};
        }
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.textWindow = top;
    s.textCaret = inTop;
    Presenter* p = s.presenter;
    if (!p || !p->setTextInput) return;
    void* handle = top ? HandleLocked(s, top) : nullptr;
    // Shown later, the window gets it as it appears.
    if (top && !handle) return;
    p->setTextInput(p, handle, inTop);
}

// The core and the user layer reach the presenter only through these;
// installed while the library loads, before any window can exist.
const bool kInstalled =
    (window::Window_InstallPresentHooks(window::PresentHooks{Present_Start, Present_Sync, Present_WindowGone,
                                                             Present_Raised, Present_Attention, Present_Bell,
                                                             Present_Cursor, Present_Caret}),
     true);

}  // namespace

}  // namespace platform::present

namespace platform {

WindowKind KindOfWindow(DWORD style, DWORD exStyle, bool owned, UINT classStyle, const char16_t* className) {
    const std::u16string name = className ? className : u"";
    const bool popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
    if (popup && ((classStyle & CS_SAVEBITS) || (exStyle & WS_EX_NOACTIVATE))) {
        if (name == TOOLTIPS_CLASSW) return WindowKind::Tooltip;
        if (name == WC_COMBOLBOXW) return WindowKind::DropDown;
        if (!(classStyle & CS_SAVEBITS)) return WindowKind::Notification;
        return WindowKind::Menu;
    }
    if (exStyle & WS_EX_TOOLWINDOW) return WindowKind::Utility;
    if (owned || (exStyle & WS_EX_DLGMODALFRAME)) return WindowKind::Dialog;
    return WindowKind::Normal;
}

const char* PresenterName() {
    present::State& s = present::TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.presenter && s.presenter->name ? s.presenter->name : "headless";
}

void UsePresenterForTest(Presenter* presenter) {
    present::State& s = present::TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    present::DropAllLocked(s);
    s.presenter = presenter;
    window::Window_SetPresenting(presenter != nullptr);
}

void RegisterPresenter(const char* name, Presenter* (*make)()) {
    present::Presenters::Instance().Add(name, make);
}

void StartPresenterOrExit() {
    present::g_endOnFailure = true;
    present::Present_Start();
    if (present::g_failure.empty()) return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, present::g_failure.c_str());
    std::exit(1);
}

int TakeHeadlessArgument(int argc, char** argv) {
    int kept = argc > 0 ? 1 : 0;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (kept < argc) argv[kept] = nullptr;
    // The programs this one starts run headless too.
    if (headless) setenv("OSTREL_PRESENTER", "headless", 1);
    return kept;
}

}  // namespace platform
