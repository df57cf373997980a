// Window data: validity, relations, GetWindowLongPtr/SetWindowLongPtr.
#include "window/InputContext.h"
#include "window/WindowProc.h"
#include "kernel/Fail.h"
#include "window/WindowTable.h"
#include "window/WindowHooks.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

using namespace platform::window;

namespace {

// Looks a window up under a held lock; on failure sets the last error
// after the caller's guard is gone (SetLastError takes no lock of ours).
// The record is used only while the guard holds the lock, so no reference
// is taken: these queries run on nearly every message a control handles.
struct Found {
    // Declared before `window` so that it is constructed first: members initialise in declaration
    // order, so the lookup below already runs under the lock. On success the lock is held until
    // the Found goes out of scope, which is each caller's return.
    WindowLockGuard guard;
    WindowRecord* window;
    explicit Found(HWND hwnd) : guard(Window_Lock()), window(Window_PeekLocked(hwnd)) {
        if (!window) {
            guard.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        }
    }
    explicit operator bool() const { return window != nullptr; }
};

// `index` is a byte offset into the extra bytes, and the whole LONG_PTR must fit. With a 16-byte
// area and an 8-byte LONG_PTR, index 8 passes (8+8=16) and index 9 fails. The sign test comes
// before the cast so that a negative index cannot wrap to a huge size_t.
bool ExtraRange(const WindowRecord& w, int index) {
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size();
}

// A missing window and a stored zero both return 0. Only the failure paths set the last error.
LONG_PTR GetLong(HWND hwnd, int index) {
    Found f(hwnd);
    if (!f) return 0;
    WindowRecord& w = *f.window;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
    case GWLP_USERDATA: return w.userData;
    case GWLP_ID: return w.id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w.style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w.exStyle);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
    // A child answers with its parent, any other window with its owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
    default:
        if (ExtraRange(w, index)) {
            LONG_PTR value;
            // Copying with memcpy reads the value at any offset, such as 3, without needing
            // LONG_PTR alignment.
            std::memcpy(&value, w.extra.data() + index, sizeof value);
            return value;
        }
        f.guard.unlock();
        return Fail(ERROR_INVALID_INDEX, 0);
    }
}

// Every case returns the previous value. `charSet` is used only by GWLP_WNDPROC.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, CharSet charSet) {
    Found f(hwnd);
    if (!f) return 0;
    WindowRecord& w = *f.window;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w.proc);
        w.proc = reinterpret_cast<WNDPROC>(value);
        // The procedure is recorded together with the char set of the A or W entry point that set
        // it.
        w.procCharSet = charSet;
        Proc_RememberLocked(w.proc, charSet);
        Window_CountChangeLocked();
        return old;
    case GWLP_USERDATA:
        old = w.userData;
        w.userData = value;
        return old;
    case GWLP_ID:
        old = w.id;
        w.id = value;
        return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w.style);
        w.style = static_cast<DWORD>(value);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w.exStyle);
        w.exStyle = static_cast<DWORD>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w.instance);
        w.instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT: {
        // For a top-level window this sets the owner. A child changes parent
        // only through a proper reparenting call, which keeps the z-order
        // lists whole, so it is refused here.
        auto newOwner = reinterpret_cast<HWND>(value);
        WindowRef ownerWindow = newOwner ? Window_FindLocked(newOwner) : nullptr;
        // A child is always refused. A non-null owner is refused if it is not in the table or is
        // the window itself. A null value passes and clears the owner.
        if (w.parent || (newOwner && (!ownerWindow || ownerWindow.get() == &w))) {
            // Chosen under the lock: once it is released the record may go.
            const DWORD error = w.parent ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE;
            f.guard.unlock();
            return Fail(error, 0);
        }
        old = reinterpret_cast<LONG_PTR>(w.owner);
        w.owner = ownerWindow ? ownerWindow->handle : nullptr;
        return old;
    }
    default:
        if (ExtraRange(w, index)) {
            // The old bytes are read out before the new ones are written over them.
            std::memcpy(&old, w.extra.data() + index, sizeof old);
            std::memcpy(w.extra.data() + index, &value, sizeof value);
            return old;
        }
        f.guard.unlock();
        return Fail(ERROR_INVALID_INDEX, 0);
    }
}

// The 32-bit forms serve only the indices that hold 32-bit values; a window
// procedure, instance or window handle does not fit a LONG here.
bool IsPointerIndex(int index) {
    return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT ||
           index == GWLP_USERDATA;
}

// The index test comes before the lookup. A pointer index therefore fails with ERROR_INVALID_INDEX
// without taking the lock, even when the handle is invalid.
LONG GetLong32(HWND hwnd, int index) {
    if (IsPointerIndex(index)) return Fail(ERROR_INVALID_INDEX, 0);
    Found f(hwnd);
    if (!f) return 0;
    WindowRecord& w = *f.window;
    switch (index) {
    case GWLP_ID: return static_cast<LONG>(w.id);
    case GWL_STYLE: return static_cast<LONG>(w.style);
    case GWL_EXSTYLE: return static_cast<LONG>(w.exStyle);
    default:
        // Only sizeof(LONG) bytes must fit here, not a LONG_PTR. With a 12-byte area, a 4-byte
        // LONG and an 8-byte LONG_PTR, index 8 is served by this form but refused by the pointer
        // form.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
            LONG value;
            std::memcpy(&value, w.extra.data() + index, sizeof value);
            return value;
        }
        f.guard.unlock();
        return Fail(ERROR_INVALID_INDEX, 0);
    }
}

LONG SetLong32(HWND hwnd, int index, LONG value) {
    if (IsPointerIndex(index)) return Fail(ERROR_INVALID_INDEX, 0);
    Found f(hwnd);
    if (!f) return 0;
    WindowRecord& w = *f.window;
    LONG old = 0;
    switch (index) {
    case GWLP_ID:
        old = static_cast<LONG>(w.id);
        w.id = value;
        return old;
    case GWL_STYLE:
        old = static_cast<LONG>(w.style);
        w.style = static_cast<DWORD>(value);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG>(w.exStyle);
        w.exStyle = static_cast<DWORD>(value);
        return old;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
            std::memcpy(&old, w.extra.data() + index, sizeof old);
            std::memcpy(w.extra.data() + index, &value, sizeof value);
            return old;
        }
        f.guard.unlock();
        return Fail(ERROR_INVALID_INDEX, 0);
    }
}

}  // namespace

// Proxy handles are never in this table, so they are answered by the remote hook before any lock
// is taken. An unknown handle returns FALSE without setting an error.
BOOL IsWindow(HWND hwnd) {
    if (Window_Remote().isProxy(hwnd)) return Window_Remote().isWindow(hwnd);
    WindowLockGuard guard(Window_Lock());
    return Window_FindLocked(hwnd) ? TRUE : FALSE;
}

// WS_CHILD is tested first, so a style with both bits gives the parent. A window with neither bit
// returns null with no error set.
HWND GetParent(HWND hwnd) {
    Found f(hwnd);
    if (!f) return nullptr;
    if (f.window->style & WS_CHILD) return f.window->parent;
    if (f.window->style & WS_POPUP) return f.window->owner;
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (Window_Remote().isProxy(hwnd)) {
        // A window of another process: its process is known, its thread is
        // not; the answer is the process id in both places (non-zero).
        DWORD pid = Window_Remote().processId(hwnd);
        if (processId) *processId = pid;
        return pid;
    }
    DWORD threadId;
    {
        // The thread id is copied out inside this block, so the lock is released before
        // `processId` is written.
        Found f(hwnd);
        if (!f) return 0;
        threadId = f.window->threadId;
    }
    if (processId) *processId = GetCurrentProcessId();
    return threadId;
}

// Walks up the parent chain from `hwnd`. It returns FALSE for an unknown handle, for `hwnd ==
// parent`, and when the chain breaks at a missing ancestor. No error is set.
BOOL IsChild(HWND parent, HWND hwnd) {
    WindowLockGuard guard(Window_Lock());
    WindowRef w = Window_FindLocked(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return TRUE;
        w = Window_FindLocked(w->parent);
    }
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT command) {
    Found f(hwnd);
    if (!f) return nullptr;
    WindowRecord& w = *f.window;
    // GW_OWNER and GW_CHILD are answered before the message-only test, so they work for
    // message-only windows too. The sibling commands return null for such windows.
    if (command == GW_OWNER) return w.owner;
    if (command == GW_CHILD) return w.children.empty() ? nullptr : w.children.front();
    if (w.messageOnly) return nullptr;
    // Top-level windows are siblings in the top-level list; a child's siblings are its parent's
    // children list.
    const std::vector<HWND>* siblings = &Window_TopLevelLocked();
    if (w.parent) {
        WindowRef parent = Window_FindLocked(w.parent);
        if (!parent) return nullptr;
        siblings = &parent->children;
    }
    if (siblings->empty()) return nullptr;
    // If the window is not in its list, `it` is end, and both GW_HWNDNEXT and GW_HWNDPREV return
    // null.
    auto it = std::find(siblings->begin(), siblings->end(), w.handle);
    switch (command) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT:
        return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    // An unknown command reaches this point only if the sibling list is non-empty. With an empty
    // list it returns null without an error.
    default:
        f.guard.unlock();
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
}

// The get forms do not depend on the char set. The set forms pass it on because GWLP_WNDPROC
// records it.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return GetLong(hwnd, index); }
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetLong(hwnd, index); }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    return SetLong(hwnd, index, value, CharSet::Ansi);
}
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    return SetLong(hwnd, index, value, CharSet::Wide);
}
LONG GetWindowLongA(HWND hwnd, int index) { return GetLong32(hwnd, index); }
LONG GetWindowLongW(HWND hwnd, int index) { return GetLong32(hwnd, index); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return SetLong32(hwnd, index, value); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return SetLong32(hwnd, index, value); }

// Only whether the context is InputContext::None is kept; any other value clears the flag.
bool platform::window::Window_AssociateInputContext(HWND hwnd, InputContext context) {
    Found f(hwnd);
    if (!f) return false;
    f.window->noInputContext = context == InputContext::None;
    return true;
}
