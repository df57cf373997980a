#include "window/Timer.h"
#include "kernel/Fail.h"

#include "window/WindowTable.h"

#include "platform/ClockWait.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <atomic>

namespace platform::window {

bool Message_Matches(HWND hwnd, UINT message, HWND filter, UINT filterMin, UINT filterMax) {
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (hwnd) return false;
    } else if (filter && hwnd != filter) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

TimerEntry* Timer_DueLocked(MessageQueue& queue, HWND filter, UINT filterMin, UINT filterMax,
                            uint64_t now) {
    TimerEntry* due = nullptr;
    for (TimerEntry& t : queue.timers) {
        if (t.dueMs > now || !Message_Matches(t.hwnd, WM_TIMER, filter, filterMin, filterMax)) continue;
        if (!due || t.dueMs < due->dueMs) due = &t;
    }
    return due;
}

uint64_t Timer_NextDueLocked(MessageQueue& queue, HWND filter, UINT filterMin, UINT filterMax) {
    uint64_t next = kNoDeadline;
    for (const TimerEntry& t : queue.timers) {
        if (Message_Matches(t.hwnd, WM_TIMER, filter, filterMin, filterMax)) next = std::min(next, t.dueMs);
    }
    return next;
}

namespace {

// The queue holding the timers of `hwnd` (the window's thread), or of the
// calling thread for thread timers. Null with the last error set.
QueueRef TimerQueue(HWND hwnd) {
    if (!hwnd) return Queue_Current();
    WindowRef window = Window_Get(hwnd);
    return window ? window->queue : nullptr;
}

TimerEntry* FindTimer(MessageQueue& queue, HWND hwnd, UINT_PTR id) {
    for (TimerEntry& t : queue.timers) {
        if (t.hwnd == hwnd && t.id == id) return &t;
    }
    return nullptr;
}

UINT_PTR NewThreadTimerId(MessageQueue& queue) {
    // Process-wide so ids read in traces name one timer; skip any in use here.
    static std::atomic<UINT_PTR> next{1};
    for (;;) {
        UINT_PTR id = next.fetch_add(1);
        if (id != 0 && !FindTimer(queue, nullptr, id)) return id;
    }
}

}  // namespace

bool Timer_HasProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    QueueRef queue = TimerQueue(hwnd);
    if (!queue || !proc) return false;
    std::lock_guard<std::mutex> lock(queue->mutex);
    TimerEntry* t = FindTimer(*queue, hwnd, id);
    return t && t->proc == proc;
}

}  // namespace platform::window

using namespace platform::window;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    uint32_t period = std::clamp<uint32_t>(elapseMs, kTimerMinimumMs, kTimerMaximumMs);
    QueueRef queue;
    // A window timer is added under the window lock, so a window retired
    // meanwhile cannot be left with a timer its purge missed.
    WindowLockGuard windowLock(Window_Lock(), std::defer_lock);
    if (hwnd) {
        windowLock.lock();
        WindowRef window = Window_FindLocked(hwnd);
        if (!window) {
            windowLock.unlock();
            return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
        }
        queue = window->queue;
    } else {
        queue = Queue_Current();
        if (!queue) return 0;
    }
    UINT_PTR result;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->alive) return Fail(ERROR_INVALID_THREAD_ID, 0);
        uint64_t due = platform::CurrentClock().MonotonicMs() + period;
        // A thread timer keeps its id only when that timer exists; otherwise
        // it gets a new one, as on Windows.
        TimerEntry* existing = (hwnd || id) ? FindTimer(*queue, hwnd, id) : nullptr;
        if (existing) {
            existing->periodMs = period;
            existing->dueMs = due;
            existing->proc = proc;
            result = id;
        } else {
            UINT_PTR timerId = hwnd ? id : NewThreadTimerId(*queue);
            queue->timers.push_back(TimerEntry{hwnd, timerId, period, due, proc});
            result = timerId;
        }
        queue->TouchLocked();
    }
    if (windowLock.owns_lock()) windowLock.unlock();
    queue->Wake();
    // A window timer's result only has to be non-zero.
    return result != 0 ? result : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    QueueRef queue = TimerQueue(hwnd);
    if (!queue) return FALSE;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        auto& timers = queue->timers;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
        if (it == timers.end()) return Fail(ERROR_INVALID_PARAMETER, FALSE);
        timers.erase(it);
        queue->TouchLocked();
    }
    queue->Wake();
    return TRUE;
}
