// The presenter in force: choosing it, telling it what the windows of each
// UI thread did, and the thread that feeds its input back.
#include "present/Present.h"
#include "present/ScriptPlayer.h"

#include "gdi/Surface.h"
#include "user/UserWindow.h"
#include "window/WindowTable.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Presenter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::present {

namespace {

using window::WindowLockGuard;
using window::WindowRef;

struct Registered {
    std::string name;
    Presenter* (*make)();
};

std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Registered>& Registry() {
    static auto* r = new std::vector<Registered>;
    return *r;
}

// What the presenter was last told of a window.
struct Shown {
    void* handle = nullptr;
    DWORD threadId = 0;
    std::u16string title;
    RECT rect{};
    bool visible = false;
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
    }
    s.pumping = false;
    if (p->wake) p->wake(p);
    if (s.input.joinable()) s.input.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.presenter == p) {
        DropAllLocked(s);
        s.presenter = nullptr;
        window::Window_SetPresenting(false);
    }
    if (p->close) p->close(p);
    s.started = nullptr;
}

void Choose() {
    const char* wanted = std::getenv("OSTREL_PRESENTER");
    if (!wanted || !*wanted || std::strcmp(wanted, "headless") == 0) return;
    Presenter* (*make)() = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (const Registered& r : Registry()) {
            if (r.name == wanted) make = r.make;
        }
    }
    Presenter* p = make ? make() : nullptr;
    if (!p) {
        std::fprintf(stderr, "presenter: no presenter named \"%s\"; running headless\n", wanted);
        return;
    }
    if (p->open && !p->open(p)) {
        std::fprintf(stderr, "presenter: %s cannot start; running headless\n", wanted);
        return;
    }
    State& s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.presenter = p;
        s.started = p;
        window::Window_SetPresenting(true);
    }
    if (p->pumpInput) {
        s.pumping = true;
        s.input = std::thread([p, &s] {
            while (s.pumping) p->pumpInput(p, 250);
        });
    }
    std::atexit(StopStarted);
}

// One top-level window of the calling thread as the window system has it now.
struct Current {
    PresentedWindow info;
    std::u16string title;
    bool visible = false;
    gdi::SurfaceRef surface;
    std::vector<RECT> dirty;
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
        c.info = PresentedWindow{w->handle, w->rect, w->style, w->exStyle, w->owner};
        c.title = w->text;
        c.visible = user::User_ShownLocked(*w);
        if (c.visible) c.surface = user::User_SurfaceLocked(w);
        c.dirty.swap(data.presentDirty);
        out.push_back(std::move(c));
    }
    return out;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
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

}  // namespace

void Present_Start() {
    static std::once_flag once;
    std::call_once(once, [] {
        Choose();
        Script_StartFromEnvironment();
    });
}

void Present_Sync() {
    if (!Present_Active()) return;
    std::vector<Current> now = CollectOwnWindows();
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
        if (it->second.handle && p->destroyWindow) p->destroyWindow(p, it->second.handle);
        it = s.shown.erase(it);
    }
    for (const Current& c : now) {
        auto found = s.shown.find(c.info.hwnd);
        if (found == s.shown.end()) {
            if (!c.visible) continue;  // made when it first shows
            Shown entry;
            entry.threadId = thread;
            entry.title = c.title;
            entry.rect = c.info.rect;
            entry.visible = true;
            entry.handle = p->createWindow ? p->createWindow(p, c.info) : nullptr;
            s.shown.emplace(c.info.hwnd, entry);
            if (!entry.handle) continue;
            if (p->setTitle) p->setTitle(p, entry.handle, Utf16ToUtf8(c.title).c_str());
            if (p->setVisible) p->setVisible(p, entry.handle, true);
            PresentLocked(p, entry.handle, c, true);
            continue;
        }
        Shown& was = found->second;
        if (!was.handle) continue;
        bool whole = false;
        if (was.title != c.title) {
            was.title = c.title;
            if (p->setTitle) p->setTitle(p, was.handle, Utf16ToUtf8(c.title).c_str());
        }
        if (!SameRect(was.rect, c.info.rect)) {
            whole = (was.rect.right - was.rect.left) != (c.info.rect.right - c.info.rect.left) ||
                    (was.rect.bottom - was.rect.top) != (c.info.rect.bottom - c.info.rect.top);
            was.rect = c.info.rect;
            if (p->setRect) p->setRect(p, was.handle, c.info.rect);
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
    if (found->second.handle && s.presenter && s.presenter->destroyWindow) {
        s.presenter->destroyWindow(s.presenter, found->second.handle);
    }
    s.shown.erase(found);
}

namespace {

// The core and the user layer reach the presenter only through these;
// installed while the library loads, before any window can exist.
const bool kInstalled =
    (window::Window_InstallPresentHooks(window::PresentHooks{Present_Start, Present_Sync, Present_WindowGone}), true);

}  // namespace

}  // namespace platform::present

namespace platform {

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
    if (!name || !make) return;
    std::lock_guard<std::mutex> lock(present::RegistryMutex());
    present::Registry().push_back(present::Registered{name, make});
}

}  // namespace platform
