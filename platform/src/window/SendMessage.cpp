// SendMessage: direct calls on the owning thread, queued sends across threads.
#include "window/MessageQueue.h"
#include "kernel/Fail.h"
#include "window/WindowProc.h"
#include "window/WindowTable.h"
#include "window/WindowText.h"
#include "window/WindowHooks.h"

#include "platform/ClockWait.h"
#include "platform/Kernel.h"

namespace platform::window {

bool Window_SendUntil(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam, CharSet caller,
                      uint64_t deadline, LRESULT* result) {
    *result = 0;
    QueueRef own = Queue_Current();
    if (window->queue == own) {
        *result = Window_CallProc(window, message, wParam, lParam, caller);
        return true;
    }
    if (!own) return false;  // this thread is ending and can no longer wait for a reply

    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window->handle;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->charSet = caller;
    sent->replyTo = own;

    MessageQueue& target = *window->queue;
    {
        // Checked under the window lock too, so a window retired meanwhile
        // cannot miss this send when it purges its queue.
        WindowLockGuard guard(Window_Lock());
        if (window->state == WindowState::Retired) {
            guard.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        std::lock_guard<std::mutex> lock(target.mutex);
        if (!target.alive) return false;
        target.sent.push_back(sent);
        target.TouchLocked();
    }
    target.Wake();

    // Wait on our own queue, so a message the target (or anyone) sends to
    // us while we wait runs here instead of deadlocking both threads.
    std::unique_lock<std::mutex> lock(own->mutex);
    while (!sent->done) {
        if (!own->sent.empty()) {
            lock.unlock();
            Queue_RunSentMessages(*own);
            lock.lock();
            continue;
        }
        if (!WaitUntil(own->changed, lock, deadline, [&] { return sent->done || !own->sent.empty(); }) &&
            !sent->done) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
    *result = sent->result;
    return true;
}

LRESULT Window_Send(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam,
                    CharSet caller) {
    LRESULT result = 0;
    Window_SendUntil(window, message, wParam, lParam, caller, kNoDeadline, &result);
    return result;
}

bool Window_BindObject(HWND hwnd, WNDPROC proc, ObjectProc objectProc, void* object) {
    WindowLockGuard guard(Window_Lock());
    WindowRecord* window = Window_PeekLocked(hwnd);
    if (!window) return false;
    window->object = object;
    window->objectFor = object ? proc : nullptr;
    window->objectProc = object ? objectProc : nullptr;
    Window_CountChangeLocked();  // what sends found for the window no longer holds
    return true;
}

}  // namespace platform::window

using namespace platform::window;

namespace {

// The window of this thread whose procedure SendMessage called last, as the
// look-up found it. Kept while no window has been retired and no procedure
// replaced since (g_windowChanges), so a run of sends to one window (a list
// being filled) finds it again without the lock. A stale handle has been
// retired, so it is always looked up and fails.
struct DirectCall {
    HWND hwnd = nullptr;
    WNDPROC proc = nullptr;
    ObjectProc objectProc = nullptr;  // called with `object` instead of `proc` when bound
    void* object = nullptr;
    CharSet charSet = CharSet::Wide;
    uint64_t changes = 0;
};

// Initial-exec: the library is loaded with the program, and every send
// reads this, so it is reached without a call to look the thread's block up.
__attribute__((tls_model("initial-exec"))) thread_local DirectCall t_direct;

LRESULT SendMessageImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, CharSet caller) {
    DirectCall& last = t_direct;
    DirectCall direct;
    // The window found last is one of this process (it came out of the
    // window table), so a proxy for another process's window never matches.
    if (hwnd && hwnd == last.hwnd && last.changes == g_windowChanges.load(std::memory_order_acquire)) {
        direct = last;
    } else {
        if (Window_Remote().isProxy(hwnd)) return Window_Remote().send(hwnd, message, wParam, lParam);
        // One look-up under the lock finds the window, its thread and its
        // procedure, as Window_Send would read them one after the other.
        // Only a send to another thread keeps a reference on the record: a
        // direct call needs nothing of it, and a procedure that destroys its
        // own window finds its handle failing like any other caller.
        WindowRef other;
        {
            WindowLockGuard guard(Window_Lock());
            WindowRecord* window = Window_PeekLocked(hwnd);
            if (!window) {
                guard.unlock();
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            const MessageQueue* current = Queue_CurrentIfAny();
            if (current && window->queue.get() == current) {
                const bool bound = window->object && window->objectFor == window->proc;
                direct = DirectCall{hwnd,
                                    window->proc,
                                    bound ? window->objectProc : nullptr,
                                    bound ? window->object : nullptr,
                                    window->procCharSet,
                                    g_windowChanges.load(std::memory_order_relaxed)};
            } else {
                other = Window_FindLocked(hwnd);
            }
        }
        if (other) return Window_Send(other, message, wParam, lParam, caller);
        last = direct;
    }
    if (!direct.proc) return 0;
    if (direct.charSet != caller && Text_IsTextMessage(message)) {
        return Text_CallConverted(direct.proc, direct.charSet, hwnd, message, wParam, lParam);
    }
    if (direct.object) return direct.objectProc(direct.object, message, wParam, lParam);
    return direct.proc(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageImpl(hwnd, msg, wParam, lParam, CharSet::Ansi);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageImpl(hwnd, msg, wParam, lParam, CharSet::Wide);
}

namespace {

LRESULT SendTimeoutImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                        DWORD_PTR* result, CharSet caller) {
    if (result) *result = 0;
    WindowRef window = Window_Get(hwnd);
    if (!window) return 0;
    LRESULT answer = 0;
    if (!Window_SendUntil(window, message, wParam, lParam, caller, platform::DeadlineAfter(timeoutMs), &answer))
        return 0;
    if (result) *result = static_cast<DWORD_PTR>(answer);
    return 1;
}

}  // namespace

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    return SendTimeoutImpl(hwnd, msg, wParam, lParam, timeoutMs, result, CharSet::Ansi);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    return SendTimeoutImpl(hwnd, msg, wParam, lParam, timeoutMs, result, CharSet::Wide);
}
