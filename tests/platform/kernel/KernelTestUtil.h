// Small helpers for the kernel tests: bounded real-time polling for things
// that must happen promptly, and a clock pump that advances a ManualClock
// until a condition holds.
#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kernel_test {

// Polls `pred` for at most about a minute of real time (a liveness bound,
// not a timing assertion); returns pred().
template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 60000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Advances `clock` by `step` ms at a time until `done` is set (bounded).
inline bool PumpUntil(platform::ManualClock& clock, const std::atomic<bool>& done, uint64_t step) {
    return Eventually([&] {
        if (done.load()) return true;
        clock.Advance(step);
        return false;
    });
}

}  // namespace kernel_test
