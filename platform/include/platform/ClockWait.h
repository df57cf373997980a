// Timed waits on the clock in force. Every blocking primitive of the layer
// (events, thread joins, message queues, timers) waits through these, so a
// ManualClock controls all time-outs at once.
#pragma once

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr uint64_t kNoDeadline = UINT64_MAX;

// The monotonic deadline `ms` from now; INFINITE gives kNoDeadline.
inline uint64_t DeadlineAfter(uint32_t ms) {
    if (ms == 0xFFFFFFFFu) return kNoDeadline;
    return CurrentClock().MonotonicMs() + ms;
}

// How long one sleep of a wait for `deadline` may last when the clock in
// force reads `now` (before the deadline): a few real milliseconds under a
// ManualClock, so that Advance ends the wait promptly; at most half a second
// otherwise, so that a manual clock installed meanwhile is seen.
inline uint64_t WaitSliceMs(uint64_t deadline, uint64_t now) {
    if (IsClockManual()) return 2;
    return std::min<uint64_t>(deadline - now, 500);
}

// Waits on `cv` until `pred()` holds or the clock in force reaches
// `deadline`; returns pred(). Under a ManualClock the wait re-reads the clock
// every few real milliseconds, so Advance ends it promptly; real time alone
// never makes it time out. `cv` must be notified whenever pred may change.
template <class Lock, class Pred>
bool WaitUntil(std::condition_variable_any& cv, Lock& lock, uint64_t deadline, Pred pred) {
    using namespace std::chrono;
    while (!pred()) {
        uint64_t now = CurrentClock().MonotonicMs();
        if (now >= deadline) return pred();
        cv.wait_for(lock, milliseconds(WaitSliceMs(deadline, now)));
    }
    return true;
}

}  // namespace platform
