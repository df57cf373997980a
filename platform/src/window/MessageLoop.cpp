// Posting, retrieving and dispatching messages.
#include "window/MessageQueue.h"
#include "kernel/Fail.h"
#include "window/Timer.h"
#include "window/WindowProc.h"
#include "window/WindowHooks.h"
#include "window/WindowTable.h"

#include "platform/ClockWait.h"
#include "platform/Kernel.h"

namespace platform::window {

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{hwnd, message, wParam, lParam, Queue_MessageTime(), Window_User().cursorPos()};
}

BOOL Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PostQuota quota = PostQuota::Ordinary) {
    if (!hwnd) {
        QueueRef queue = Queue_Current();
        if (!queue) return Fail(ERROR_INVALID_THREAD_ID, FALSE);
        return Queue_Post(*queue, MakeMessage(nullptr, message, wParam, lParam), quota) ? TRUE : FALSE;
    }
    if (Window_Remote().isProxy(hwnd)) return Window_Remote().post(hwnd, message, wParam, lParam);
    // Posted under the window lock, so a message never lands behind the
    // purge of a window retired meanwhile.
    WindowLockGuard guard(Window_Lock());
    WindowRef window = Window_FindLocked(hwnd);
    if (!window) {
        guard.unlock();
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    return Queue_Post(*window->queue, MakeMessage(window->handle, message, wParam, lParam), quota) ? TRUE
                                                                                                     : FALSE;
}

BOOL PostToThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    // The calling thread may post to itself before it has read any message.
    QueueRef queue = threadId == GetCurrentThreadId() ? Queue_Current() : Queue_ForThread(threadId);
    if (!queue) return Fail(ERROR_INVALID_THREAD_ID, FALSE);
    return Queue_Post(*queue, MakeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
}

QueueRef QueueOfWindow(HWND hwnd) {
    WindowLockGuard guard(Window_Lock());
    WindowRef window = Window_FindLocked(hwnd);
    return window ? window->queue : nullptr;
}

bool FilterWindowValid(HWND filter) {
    if (!filter || filter == kThreadMessagesOnly) return true;
    WindowLockGuard guard(Window_Lock());
    return Window_FindLocked(filter) != nullptr;
}

// The queue ran dry: what the thread's windows drew goes to the screen.
// True when the queue changed meanwhile, so the caller looks again.
// `lock` holds the queue's mutex, and holds it again on return.
bool PresentChanged(MessageQueue& queue, std::unique_lock<std::mutex>& lock) {
    if (!Window_Presenting()) return false;
    const uint64_t before = queue.changes;
    lock.unlock();
    Window_Present().sync();
    lock.lock();
    return queue.changes != before;
}

enum class Mode { Get, Peek };

// The retrieval order: sent messages (run, never returned), posted messages
// in order, the quit flag, then due timers.
BOOL Retrieve(MSG* out, HWND filter, UINT filterMin, UINT filterMax, UINT flags, Mode mode) {
    const BOOL failed = mode == Mode::Get ? -1 : FALSE;
    if (!out) return Fail(ERROR_INVALID_PARAMETER, failed);
    QueueRef queue = Queue_Current();
    if (!queue) return Fail(ERROR_INVALID_THREAD_ID, failed);
    const bool remove = mode == Mode::Get || (flags & PM_REMOVE) != 0;
    for (;;) {
        Queue_RunSentMessages(*queue);
        // A window filter that went stale would otherwise wait forever.
        if (!FilterWindowValid(filter)) return Fail(ERROR_INVALID_WINDOW_HANDLE, failed);
        std::unique_lock<std::mutex> lock(queue->mutex);
        if (!queue->sent.empty()) continue;

        auto& posted = queue->posted;
        bool converted = false;
        for (auto it = posted.begin(); it != posted.end(); ++it) {
            const bool matches = Message_Matches(it->hwnd, it->message, filter, filterMin, filterMax);
            if (it->message == kDesktopInputMessage && (matches || it == posted.begin())) {
                // The desktop's input becomes its messages here, in its turn
                // (they go to the front of the queue), and the look starts over.
                const MSG raw = *it;
                queue->ErasePostedLocked(it);
                lock.unlock();
                Window_User().desktopInput(raw);
                converted = true;
                break;
            }
            if (!matches) continue;
            *out = *it;
            if (remove) queue->ErasePostedLocked(it);
            return (mode == Mode::Get && out->message == WM_QUIT) ? FALSE : TRUE;
        }
        if (converted) continue;
        // WM_QUIT comes after every posted message and whatever the filter,
        // so a nested loop with a narrow filter still sees it.
        if (queue->quitPosted) {
            *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
            if (remove) queue->quitPosted = false;
            return mode == Mode::Get ? FALSE : TRUE;
        }
        // Paint comes after posted messages and quit, before timers. It is
        // looked up unlocked; a change meanwhile makes the loop look again.
        {
            const uint64_t before = queue->changes;
            lock.unlock();
            if (Window_User().nextPaintMessage(filter, filterMin, filterMax, out)) return TRUE;
            lock.lock();
            if (queue->changes != before) continue;
        }
        uint64_t now = CurrentClock().MonotonicMs();
        if (TimerEntry* timer = Timer_DueLocked(*queue, filter, filterMin, filterMax, now)) {
            *out = MakeMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
            // However late the timer is, it is delivered once.
            if (remove) timer->dueMs = now + timer->periodMs;
            return TRUE;
        }
        if (PresentChanged(*queue, lock)) continue;
        if (mode == Mode::Peek) return FALSE;
        uint64_t deadline = Timer_NextDueLocked(*queue, filter, filterMin, filterMax);
        Queue_WaitLocked(*queue, lock, deadline);
    }
}

LRESULT Dispatch(const MSG* msg, CharSet charSet) {
    if (!msg) return Fail(ERROR_INVALID_PARAMETER, 0);
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure a live timer was set with is called, so a posted
        // WM_TIMER cannot make this thread jump to an arbitrary address.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (Timer_HasProc(msg->hwnd, msg->wParam, proc)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        }
        return 0;
    }
    if (!msg->hwnd) return 0;  // a thread message has no procedure
    WindowRef window = Window_Get(msg->hwnd);
    if (!window) return 0;
    if (window->queue != Queue_Current()) return Fail(ERROR_ACCESS_DENIED, 0);
    return Window_CallProc(window, msg->message, msg->wParam, msg->lParam, charSet);
}

}  // namespace

}  // namespace platform::window

using namespace platform::window;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, msg, wParam, lParam);
}
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, msg, wParam, lParam);
}
BOOL platform::PostMessageReserved(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, msg, wParam, lParam, PostQuota::Reserved);
}
BOOL platform::window::Queue_PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Post(hwnd, msg, wParam, lParam, PostQuota::Input);
}
bool platform::window::Queue_PostInputFront(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QueueRef queue = QueueOfWindow(hwnd);
    if (!queue) return false;
    if (queue.get() != Queue_CurrentIfAny()) return Queue_PostInput(hwnd, message, wParam, lParam) != FALSE;
    const MSG msg = MakeMessage(hwnd, message, wParam, lParam);
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->alive) return false;
        if (MessageQueue::IsInput(message)) ++queue->inputPosted;
        queue->posted.push_front(msg);
        queue->TouchLocked();
    }
    queue->Wake();
    return true;
}
bool platform::window::Queue_ReplaceLastPosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QueueRef queue = QueueOfWindow(hwnd);
    if (!queue) return false;
    const MSG msg = MakeMessage(hwnd, message, wParam, lParam);
    // Nothing a waiter looks for changes: the message it would find is there
    // already, only newer.
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->posted.empty()) return false;
    MSG& last = queue->posted.back();
    if (last.hwnd != hwnd || last.message != message) return false;
    if (message == kDesktopInputMessage && last.wParam != wParam) return false;
    last = msg;
    return true;
}
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostToThread(threadId, msg, wParam, lParam);
}
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostToThread(threadId, msg, wParam, lParam);
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, Mode::Get);
}
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, Mode::Get);
}
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, Mode::Peek);
}
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, Mode::Peek);
}

// Key translation belongs to the input layer.
BOOL TranslateMessage(const MSG* msg) { return Window_User().translateMessage(msg); }

LRESULT DispatchMessageA(const MSG* msg) { return Dispatch(msg, CharSet::Ansi); }
LRESULT DispatchMessageW(const MSG* msg) { return Dispatch(msg, CharSet::Wide); }

void PostQuitMessage(int exitCode) {
    QueueRef queue = Queue_Current();
    if (!queue) return;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->quitPosted = true;
        queue->quitCode = exitCode;
        queue->TouchLocked();
    }
    queue->Wake();
}

BOOL WaitMessage() {
    QueueRef queue = Queue_Current();
    if (!queue) return Fail(ERROR_INVALID_THREAD_ID, FALSE);
    for (;;) {
        // A message sent to us counts as arrived: it ran, and the caller's
        // loop gets to look at what it changed.
        if (Queue_RunSentMessages(*queue)) return TRUE;
        std::unique_lock<std::mutex> lock(queue->mutex);
        if (!queue->sent.empty()) continue;
        uint64_t now = platform::CurrentClock().MonotonicMs();
        if (!queue->posted.empty() || queue->quitPosted ||
            Timer_DueLocked(*queue, nullptr, 0, 0, now)) {
            return TRUE;
        }
        {
            const uint64_t before = queue->changes;
            lock.unlock();
            MSG paint;
            if (Window_User().nextPaintMessage(nullptr, 0, 0, &paint)) return TRUE;
            lock.lock();
            if (queue->changes != before) continue;
        }
        if (PresentChanged(*queue, lock)) continue;
        uint64_t deadline = Timer_NextDueLocked(*queue, nullptr, 0, 0);
        Queue_WaitLocked(*queue, lock, deadline);
    }
}
