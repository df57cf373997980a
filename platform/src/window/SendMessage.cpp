// SendMessage: direct calls on the owning thread, queued sends across threads.
#include "shell/RemoteWindow.h"
#include "window/MessageQueue.h"
#include "window/WindowProc.h"
#include "window/WindowTable.h"
#include "window/WindowText.h"

#include "platform/ClockWait.h"
#include "platform/Kernel.h"

namespace platform::window {

LRESULT Window_Send(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam,
                    CharSet caller) {
    QueueRef own = Queue_Current();
    if (window->queue == own) return Window_CallProc(window, message, wParam, lParam, caller);
    if (!own) return 0;  // this thread is ending and can no longer wait for a reply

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
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        std::lock_guard<std::mutex> lock(target.mutex);
        if (!target.alive) return 0;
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
        WaitUntil(own->changed, lock, kNoDeadline,
                  [&] { return sent->done || !own->sent.empty(); });
    }
    return sent->result;
}

}  // namespace platform::window

using namespace platform::window;

namespace {

LRESULT SendMessageImpl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, CharSet caller) {
    if (platform::shell::Remote_IsProxy(hwnd)) return platform::shell::Remote_Send(hwnd, message, wParam, lParam);
    // The common case, a window of the calling thread, is a direct call:
    // one look-up under the lock finds the window, its thread and its
    // procedure, as Window_Send would read them one after the other.
    WindowRef window;
    WNDPROC proc = nullptr;
    CharSet procCharSet = caller;
    bool own = false;
    {
        WindowLockGuard guard(Window_Lock());
        window = Window_FindLocked(hwnd);
        if (window) {
            const MessageQueue* current = Queue_CurrentIfAny();
            own = current && window->queue.get() == current;
            proc = window->proc;
            procCharSet = window->procCharSet;
        }
    }
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!own) return Window_Send(window, message, wParam, lParam, caller);
    if (!proc) return 0;
    // `window` is held for the whole call, so a procedure that destroys its
    // own window still runs against a live record.
    if (procCharSet != caller && Text_IsTextMessage(message)) {
        return Text_CallConverted(proc, procCharSet, hwnd, message, wParam, lParam);
    }
    return proc(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageImpl(hwnd, msg, wParam, lParam, CharSet::Ansi);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageImpl(hwnd, msg, wParam, lParam, CharSet::Wide);
}
