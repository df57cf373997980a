/*
 * Keeps one message queue per thread. Queue_Current creates it on first use and registers it by
 * thread id so that other threads can reach it through Queue_ForThread. A thread-local guard ends
 * the queue with its thread: it retires the thread's windows, marks the queue dead, drops posts
 * and timers, replies 0 to waiting sends and unregisters the queue. Every change is made under the
 * queue mutex, bumps `changes` through TouchLocked and wakes waiters after unlocking. Sent
 * messages run on the owner's thread, and their results go back under the sender's mutex.
 * Queue_WaitLocked flags the owner idle so that Queue_WaitUntilIdle can see the thread settle.
 */
#include "window/MessageQueue.h"
#include "kernel/Fail.h"

#include "window/WindowProc.h"
#include "window/WindowTable.h"

#include "platform/Clock.h"
#include "platform/ClockWait.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace platform::window {

namespace {

// Maps thread ids to their queues; `lock` guards the map only, not the queues themselves.
struct QueueRegistry {
    std::mutex lock;
    std::unordered_map<DWORD, QueueRef> byThread;
};

// Never destroyed: threads ending during process exit still reach it.
QueueRegistry& Registry() {
    static QueueRegistry* registry = new QueueRegistry;
    return *registry;
}

// Declared ahead because the guard's destructor below calls it.
void TearDown(const QueueRef& queue);

// The calling thread's queue. The pointer is trivially destructible so it
// stays readable while the thread's other thread-locals are destroyed; the
// guard object's destructor ends the queue with the thread.
MessageQueue* const kQueueEnded = reinterpret_cast<MessageQueue*>(uintptr_t{1});
// Null until the thread first asks for a queue, kQueueEnded once it is ending, and otherwise the
// queue that t_guard holds.
thread_local MessageQueue* t_queue = nullptr;

struct ThreadQueueGuard {
    QueueRef queue;
    ~ThreadQueueGuard() {
        // Marked ended before the teardown, so a Queue_Current call during or after it returns
        // null instead of making a new queue.
        t_queue = kQueueEnded;
        if (queue) TearDown(queue);
    }
};
thread_local ThreadQueueGuard t_guard;

void TearDown(const QueueRef& queue) {
    // Windows of an ended thread cannot run their procedures any more: they
    // are retired without messages, and their handles stop resolving.
    {
        WindowLockGuard guard(Window_Lock());
        std::vector<WindowRef> owned;
        // The windows are collected first and retired afterwards, so the table is not changed
        // while it is being walked.
        Window_ForEachLocked([&](const WindowRef& w) {
            if (w->queue == queue) owned.push_back(w);
        });
        for (const WindowRef& w : owned) Window_RetireLocked(w);
    }
    std::deque<SentRef> waiting;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->alive = false;
        // Waiting sends are swapped out under the mutex and replied to only after it is released,
        // because Queue_Reply locks the sender's queue mutex.
        waiting.swap(queue->sent);
        queue->posted.clear();
        queue->inputPosted = 0;
        queue->timers.clear();
        queue->TouchLocked();
    }
    queue->Wake();
    for (const SentRef& sent : waiting) Queue_Reply(sent, 0);
    std::lock_guard<std::mutex> lock(Registry().lock);
    auto it = Registry().byThread.find(queue->threadId);
    // The entry is erased only if it still is this queue, so a later entry registered under the
    // same thread id is left alone.
    if (it != Registry().byThread.end() && it->second == queue) Registry().byThread.erase(it);
}

}  // namespace

// Null both before a queue exists and while the thread is ending.
const MessageQueue* Queue_CurrentIfAny() { return t_queue == kQueueEnded ? nullptr : t_queue; }

QueueRef Queue_Current() {
    if (t_queue == kQueueEnded) return nullptr;
    // A non-null, non-ended t_queue means t_guard.queue already holds the queue.
    if (t_queue) return t_guard.queue;
    auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    {
        std::lock_guard<std::mutex> lock(Registry().lock);
        // Overwrites any earlier entry for the same thread id.
        Registry().byThread[queue->threadId] = queue;
    }
    t_guard.queue = queue;
    t_queue = queue.get();
    return queue;
}

QueueRef Queue_ForThread(DWORD threadId) {
    std::lock_guard<std::mutex> lock(Registry().lock);
    auto it = Registry().byThread.find(threadId);
    return it == Registry().byThread.end() ? nullptr : it->second;
}

bool Queue_Post(MessageQueue& queue, const MSG& msg, PostQuota quota) {
    const bool reserved = quota == PostQuota::Reserved;
    const size_t bound = reserved ? kPostedMessageLimit + kReservedPostRoom : kPostedMessageLimit;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (!queue.alive) return Fail(ERROR_INVALID_THREAD_ID, false);
        const size_t all = queue.posted.size();
        // Ordinary posts need the total under the limit. Reserved posts count only non-input
        // messages against limit plus reserved room: with 10 posted, 4 of them input, they compare
        // 6. Input passes when either the total is under the limit or fewer than kInputPostRoom
        // inputs are queued.
        const bool room = quota == PostQuota::Input      ? all < bound || queue.inputPosted < kInputPostRoom
                          : quota == PostQuota::Reserved ? all - queue.inputPosted < bound
                                                         : all < bound;
        if (room) {
            // The input count is kept in step here and in ErasePostedLocked, and it is recounted
            // in Queue_PurgeWindow.
            if (MessageQueue::IsInput(msg.message)) ++queue.inputPosted;
            queue.posted.push_back(msg);
            queue.TouchLocked();
            accepted = true;
        }
    }
    if (accepted) {
        queue.Wake();
        return true;
    }
    if (reserved) {
        // Reserved posts are few by contract: running out of their room is
        // a caller's fault or a window that stopped draining, so it is
        // logged as well as returned.
        const std::string line = "PostMessageReserved: the queue of thread " + std::to_string(queue.threadId) +
                                 " already holds " + std::to_string(bound) + " posted messages; message " +
                                 std::to_string(msg.message) + " (wParam " + std::to_string(msg.wParam) +
                                 ") is refused";
        OutputDebugStringA(line.c_str());
    }
    // Every refusal for lack of room ends here; a dead queue already returned with
    // ERROR_INVALID_THREAD_ID.
    return Fail(ERROR_NOT_ENOUGH_QUOTA, false);
}

bool Queue_RunSentMessages(MessageQueue& queue) {
    bool ran = false;
    for (;;) {
        SentRef sent;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            // One send is taken at a time under the mutex, so sends that arrive while a procedure
            // runs are drained too.
            if (queue.sent.empty()) return ran;
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        LRESULT result = 0;
        WindowRef window;
        {
            WindowLockGuard guard(Window_Lock());
            window = Window_FindLocked(sent->hwnd);
        }
        // A window that is gone or owned by another queue gets no call, but the sender is still
        // replied to with 0 so it stops waiting.
        if (window && window->queue.get() == &queue) {
            result = Window_CallProc(window, sent->message, sent->wParam, sent->lParam, sent->charSet);
        }
        Queue_Reply(sent, result);
        ran = true;
    }
}

void Queue_Reply(const SentRef& sent, LRESULT result) {
    MessageQueue& sender = *sent->replyTo;
    {
        std::lock_guard<std::mutex> lock(sender.mutex);
        // Only the first reply counts; a later one, from a teardown or purge, leaves the stored
        // result alone.
        if (sent->done) return;
        sent->result = result;
        sent->done = true;
        sender.TouchLocked();
    }
    sender.Wake();
}

std::vector<SentRef> Queue_PurgeWindow(MessageQueue& queue, HWND hwnd) {
    std::vector<SentRef> orphans;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        auto& posted = queue.posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        // Recounted from what remains rather than decremented per removal.
        queue.inputPosted = size_t(std::count_if(posted.begin(), posted.end(),
                                                 [](const MSG& m) { return MessageQueue::IsInput(m.message); }));
        auto& timers = queue.timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [hwnd](const TimerEntry& t) { return t.hwnd == hwnd; }),
                     timers.end());
        auto& sent = queue.sent;
        for (auto it = sent.begin(); it != sent.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(*it);
                it = sent.erase(it);
            } else {
                ++it;
            }
        }
        queue.TouchLocked();
    }
    queue.Wake();
    return orphans;
}

void Queue_WaitLocked(MessageQueue& queue, std::unique_lock<std::mutex>& lock, uint64_t deadline) {
    // Waits until `changes` moves past the value seen here or the deadline passes; notifying first
    // lets Queue_WaitUntilIdle callers recheck now that `idle` is set.
    const uint64_t seen = queue.changes;
    queue.idle = true;
    queue.changed.notify_all();  // whoever waits for this thread to settle
    platform::WaitUntil(queue.changed, lock, deadline, [&] { return queue.changes != seen; });
    queue.idle = false;
}

bool Queue_WaitUntilIdle(MessageQueue& queue, uint64_t deadline) {
    std::unique_lock<std::mutex> lock(queue.mutex);
    return platform::WaitUntil(queue.changed, lock, deadline, [&] {
        // A dead queue also ends the wait, so a caller does not sit until the deadline on a thread
        // that has ended.
        return !queue.alive || (queue.idle && queue.posted.empty() && queue.sent.empty());
    });
}

// Truncated to 32 bits, so the stamp wraps after about 49.7 days of milliseconds.
DWORD Queue_MessageTime() { return static_cast<DWORD>(CurrentClock().MonotonicMs()); }

}  // namespace platform::window
