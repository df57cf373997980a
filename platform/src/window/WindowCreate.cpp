// Creating and destroying windows.
#include "window/MessageQueue.h"
#include "kernel/Fail.h"
#include "window/WindowClass.h"
#include "window/WindowHooks.h"
#include "window/WindowProc.h"
#include "window/WindowTable.h"

#include "platform/Kernel.h"

#include <algorithm>

namespace platform::window {

namespace {

// Size of a top-level window created with CW_USEDEFAULT.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

WindowState StateOf(const WindowRef& window) {
    WindowLockGuard guard(Window_Lock());
    return window->state;
}

RECT InitialRect(int x, int y, int width, int height, bool child) {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    return Window_PinnedRect(x, y, width, height);
}

template <class Char, class CreateStruct>
HWND Create(DWORD exStyle, const Char* className, const Char* windowName, DWORD style, int x, int y,
            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param,
            CharSet charSet) {
    QueueRef queue = Queue_Current();
    if (!queue) return Fail(ERROR_INVALID_THREAD_ID, nullptr);
    auto window = std::make_shared<WindowRecord>();
    {
        WindowLockGuard guard(Window_Lock());
        DWORD error = ERROR_SUCCESS;
        ClassRef cls = Class_FindLocked(className, charSet);
        const bool child = (style & WS_CHILD) != 0 && parent != HWND_MESSAGE;
        if (!cls) {
            error = ERROR_CANNOT_FIND_WND_CLASS;
        } else if (parent == HWND_MESSAGE) {
            window->messageOnly = true;
        } else if (parent) {
            WindowRef p = Window_FindLocked(parent);
            if (!p || p->state != WindowState::Alive) {
                error = ERROR_INVALID_WINDOW_HANDLE;
            } else if (child) {
                window->parent = p->handle;
            } else {
                // A top-level window is owned by the root of the window named.
                while (p->parent) {
                    WindowRef up = Window_FindLocked(p->parent);
                    if (!up) break;
                    p = up;
                }
                window->owner = p->handle;
            }
        } else if (child) {
            error = ERROR_TLW_WITH_WSCHILD;
        }
        if (error != ERROR_SUCCESS) {
            guard.unlock();
            return Fail(error, nullptr);
        }
        window->threadId = queue->threadId;
        window->queue = queue;
        window->windowClass = cls;
        window->proc = cls->proc;
        window->procCharSet = cls->procCharSet;
        if (cls->ansiProc && charSet == CharSet::Ansi) {
            window->proc = cls->ansiProc;
            window->procCharSet = CharSet::Ansi;
        }
        window->style = style;
        window->exStyle = exStyle;
        window->rect = InitialRect(x, y, width, height, child);
        window->id = reinterpret_cast<LONG_PTR>(menu);
        window->instance = instance;
        window->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
        if (!Window_InsertLocked(window)) {
            guard.unlock();
            return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
    }
    HWND hwnd = window->handle;
    const RECT rect = window->rect;
    CreateStruct cs{param,
                    instance,
                    menu,
                    parent,
                    static_cast<int>(rect.bottom - rect.top),
                    static_cast<int>(rect.right - rect.left),
                    static_cast<int>(rect.top),
                    static_cast<int>(rect.left),
                    static_cast<LONG>(style),
                    windowName,
                    className,
                    exStyle};
    auto lParam = reinterpret_cast<LPARAM>(&cs);

    if (!Window_CallProc(window, WM_NCCREATE, 0, lParam, charSet)) {
        // Refused before WM_CREATE: only the non-client teardown runs.
        if (StateOf(window) == WindowState::Alive) {
            Window_CallProc(window, WM_NCDESTROY, 0, 0, charSet);
            WindowLockGuard guard(Window_Lock());
            Window_RetireLocked(window);
        }
        return nullptr;
    }
    if (StateOf(window) != WindowState::Alive) return nullptr;
    Window_User().calcClient(hwnd, false);
    if (StateOf(window) != WindowState::Alive) return nullptr;
    if (Window_CallProc(window, WM_CREATE, 0, lParam, charSet) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (StateOf(window) != WindowState::Alive) return nullptr;
    // No WM_WINDOWPOSCHANGED handling yet, so the first size and position
    // arrive as DefWindowProc would report them.
    Window_CallProc(window, WM_SIZE, 0,
                    MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top), charSet);
    Window_CallProc(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top), charSet);
    if (StateOf(window) != WindowState::Alive) return nullptr;
    Window_User().windowCreated(hwnd);
    // Top-level windows can be found by title from the user's other processes.
    if (!(style & WS_CHILD) && parent != HWND_MESSAGE) Window_Remote().topLevelCreated();
    return StateOf(window) == WindowState::Alive ? hwnd : nullptr;
}

// Whether DestroyWindow still has `window` to destroy: alive, or Destroying
// only because an ancestor's destruction has yet to reach it.
bool NotYetDestroyingLocked(const WindowRecord& window) {
    return window.state != WindowState::Retired && !window.destroyBegun;
}

// Marks `window` and its descendants Destroying, parents before children:
// the descendants that an outer DestroyWindow marked but has not reached yet
// come too, since this destruction gets to them first.
void CollectForDestroyLocked(const WindowRef& window, std::vector<WindowRef>* out) {
    window->state = WindowState::Destroying;
    out->push_back(window);
    for (HWND childHandle : window->children) {
        WindowRef child = Window_FindLocked(childHandle);
        if (child && NotYetDestroyingLocked(*child)) CollectForDestroyLocked(child, out);
    }
}

// Sends a descendant of `root` its WM_DESTROY, unless it went meanwhile or
// a DestroyWindow nested in an earlier window's WM_DESTROY took it over.
void SendDestroy(const WindowRef& window, const WindowRef& root) {
    {
        WindowLockGuard guard(Window_Lock());
        if (window->state != WindowState::Destroying) return;
        if (window != root && window->destroyBegun) return;
        window->destroyBegun = true;
    }
    Window_Send(window, WM_DESTROY, 0, 0, CharSet::Wide);
}

}  // namespace

}  // namespace platform::window

using namespace platform::window;

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    return Create<char, CREATESTRUCTA>(exStyle, className, windowName, style, x, y, width, height,
                                       parent, menu, instance, param, CharSet::Ansi);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    return Create<WCHAR, CREATESTRUCTW>(exStyle, className, windowName, style, x, y, width, height,
                                        parent, menu, instance, param, CharSet::Wide);
}

// A DestroyWindow nested in another, as Windows does it. On a window whose
// own destruction has begun (the window itself from its WM_DESTROY, or an
// ancestor being destroyed) it returns TRUE and destroys nothing twice. On
// a descendant of a window being destroyed that the destruction has not
// reached yet (no WM_DESTROY so far) it destroys that window whole at once,
// as it would a live one: a window that destroys its children in its own
// WM_DESTROY (the in-game frame its game window and right frame, the room
// its panes, a chat panel its page, a combo box its list, the lobby frame
// the room through the module's release) gets their last messages through
// their objects before it goes on, and can delete those objects after, as
// it was written to. Waiting for the outer destruction would leave such an
// object deleted under a live window, whose WM_DESTROY and WM_NCDESTROY
// would then never reach the code that frees what it holds.
BOOL DestroyWindow(HWND hwnd) {
    WindowRef window = Window_Get(hwnd);
    if (!window) return FALSE;
    if (window->queue != Queue_Current()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // Windows this one owns go first, each destroyed whole. Owned windows of
    // other threads just lose their owner when this one retires.
    std::vector<HWND> owned;
    {
        WindowLockGuard guard(Window_Lock());
        if (!NotYetDestroyingLocked(*window)) return TRUE;  // already on its way out
        Window_ForEachLocked([&](const WindowRef& w) {
            if (w->owner == window->handle && w->queue == window->queue &&
                w->state == WindowState::Alive) {
                owned.push_back(w->handle);
            }
        });
    }
    for (HWND o : owned) DestroyWindow(o);

    std::vector<WindowRef> doomed;
    {
        WindowLockGuard guard(Window_Lock());
        if (!NotYetDestroyingLocked(*window)) return TRUE;
        CollectForDestroyLocked(window, &doomed);
        window->destroyBegun = true;
    }
    Window_User().windowDestroying(hwnd);
    // WM_DESTROY parent first, then children; WM_NCDESTROY children first.
    // Each window is retired right after its WM_NCDESTROY.
    for (const WindowRef& w : doomed) SendDestroy(w, window);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        const WindowRef& w = *it;
        if (StateOf(w) != WindowState::Destroying) continue;
        Window_Send(w, WM_NCDESTROY, 0, 0, CharSet::Wide);
        WindowLockGuard guard(Window_Lock());
        Window_RetireLocked(w);
    }
    return TRUE;
}
