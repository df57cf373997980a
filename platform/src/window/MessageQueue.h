// The message queue of one thread.
//
// Each thread gets a queue the first time it touches the window system. It
// holds, in order of retrieval priority: messages other threads are sending
// (always run first, whatever the filter), posted messages (bounded by
// kPostedMessageLimit, plus kReservedPostRoom for reserved posts; kept in
// order), the quit flag of PostQuitMessage, and the thread's timers, which
// produce WM_TIMER only when nothing else matches. Every change bumps
// `changes` under the mutex and notifies `changed` after unlocking, so a
// waiter rechecks; waits run through platform::WaitUntil and so follow the
// clock in force.
//
// When the thread ends its queue dies: its windows are retired without
// messages, and every send still waiting on it returns 0.
#pragma once

#include "window/WindowRecord.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::window {

// What the desktop (the presenter) hands a thread: the user's pointer and
// keys as the desktop reported them, and changes the desktop made to a
// window (activation, placement, minimising). Posted like input, it is
// turned into what it means only when it reaches the head of the queue, on
// the window's own thread (UserHooks::desktopInput): a click is hit-tested
// and a key finds the focus window then, after everything before it has
// been handled, as Windows reads its input queue. No procedure ever
// receives it.
constexpr UINT kDesktopInputMessage = 0x03F0;

// A message sent from another thread, waiting for the owner to run it. The
// reply fields are guarded by `replyTo->mutex`; the sender waits on its own
// queue so it can run messages sent to it meanwhile.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CharSet charSet = CharSet::Wide;
    std::shared_ptr<MessageQueue> replyTo;
    LRESULT result = 0;
    bool done = false;
};
using SentRef = std::shared_ptr<SentMessage>;

struct TimerEntry {
    HWND hwnd = nullptr;  // null for a thread timer
    UINT_PTR id = 0;
    uint32_t periodMs = 0;
    uint64_t dueMs = 0;   // on the clock in force
    TIMERPROC proc = nullptr;
};

class MessageQueue {
public:
    explicit MessageQueue(DWORD ownerThreadId) : threadId(ownerThreadId) {}
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Records a change a waiter may care about. Mutex held; call Wake after unlocking.
    void TouchLocked() { ++changes; }
    void Wake() { changed.notify_all(); }
    // Records a change made outside the queue that its owner's wait looks at
    // (a window to paint) and wakes it. Mutex not held.
    void Touch() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            TouchLocked();
        }
        Wake();
    }

    const DWORD threadId;
    std::mutex mutex;
    std::condition_variable_any changed;
    uint64_t changes = 0;
    bool alive = true;
    std::deque<MSG> posted;
    // How many of `posted` are the user's input (keys, characters, the
    // mouse): the reserved room is counted without them.
    size_t inputPosted = 0;
    static bool IsInput(UINT message) {
        return (message >= 0x0100 && message <= 0x0109) || (message >= 0x0200 && message <= 0x020E) ||
               message == 0x02A1 || message == 0x02A3 || message == kDesktopInputMessage;
    }
    // Removes one posted message. Mutex held.
    void ErasePostedLocked(std::deque<MSG>::iterator it) {
        if (IsInput(it->message)) --inputPosted;
        posted.erase(it);
    }
    std::deque<SentRef> sent;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<TimerEntry> timers;
    // The owner waits for messages with nothing posted, sent or to paint
    // (Queue_WaitLocked): what it was given has been handled.
    bool idle = false;
};
using QueueRef = std::shared_ptr<MessageQueue>;

// The calling thread's queue, created on first use. Null only while the
// thread is ending.
QueueRef Queue_Current();
// The calling thread's queue if it has one, without making one or taking a
// reference: only for comparing with a window's queue.
const MessageQueue* Queue_CurrentIfAny();
// The queue of a thread that has one, or null.
QueueRef Queue_ForThread(DWORD threadId);

// Which bound a post is held to: kPostedMessageLimit; that plus
// kReservedPostRoom, counted without the user's input
// (platform::PostMessageReserved); or, past the limit, kInputPostRoom of
// queued input (Queue_PostInput). Neither room takes from the other.
enum class PostQuota { Ordinary, Reserved, Input };

// Appends a posted message. False (with the last error set) when the queue
// is full for `quota` or its thread has ended.
bool Queue_Post(MessageQueue& queue, const MSG& msg, PostQuota quota = PostQuota::Ordinary);

// Posts a message of the user's input (a key, a character, the mouse) to
// `hwnd`: in order with everything posted, accepted past the limits of
// ordinary and reserved posts within kInputPostRoom. FALSE (last error set)
// when the window is gone or even that room is spent.
BOOL Queue_PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Puts a message of the user's input for `hwnd` at the head of its queue,
// before everything posted, when the window belongs to the calling thread:
// what the input means is handled before anything posted after it, and the
// head takes it however full the queue is. To a window of another thread it
// is posted at the end, as Queue_PostInput does. False when the window is
// gone, its thread has ended or (at the end) its queue is full.
bool Queue_PostInputFront(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// When the last message posted to `hwnd`'s thread is of the same kind for
// `hwnd` (the same message; for kDesktopInputMessage, whose wParam says what
// input it carries, the same wParam too), gives it `wParam` and `lParam` and
// stamps it anew, so a burst of pointer moves costs the window one message.
// False, with nothing changed, when it is not.
bool Queue_ReplaceLastPosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs every message other threads have sent to this queue's windows;
// true when it ran any.
// Call on the owning thread only, holding no lock.
bool Queue_RunSentMessages(MessageQueue& queue);

// Hands `result` back to the sender and wakes it.
void Queue_Reply(const SentRef& sent, LRESULT result);

// Drops everything queued for `hwnd` and returns the sends to it that are
// still waiting; the caller replies 0 to each.
std::vector<SentRef> Queue_PurgeWindow(MessageQueue& queue, HWND hwnd);

// The owner's wait for something to change, until `deadline` on the clock in
// force; the queue counts as idle meanwhile. `lock` holds the queue's mutex.
void Queue_WaitLocked(MessageQueue& queue, std::unique_lock<std::mutex>& lock, uint64_t deadline);

// Waits until the thread's queue is idle with nothing posted or sent, or
// until `deadline`; true when it is. Any other thread.
bool Queue_WaitUntilIdle(MessageQueue& queue, uint64_t deadline);

// The time stamp of a message: the clock in force, in milliseconds.
DWORD Queue_MessageTime();

}  // namespace platform::window
