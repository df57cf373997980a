// Parking threads on a 32-bit word of the process (Linux futex). Objects
// with a wait state of their own (events) sleep and wake their waiters on
// it without any lock; the word's atomics order everything else.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace platform::kernel {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit atomic");

// No time limit: an untimed sleep arms no timer, which a virtual machine
// pays for on every wait.
constexpr uint64_t kFutexForever = UINT64_MAX;

// Sleeps while `word` holds `expected`, for at most `ms` milliseconds (or
// until woken: kFutexForever). Ends early on a wake, a signal, or when the
// word did not hold `expected` to begin with; the caller looks at the word
// again in every case.
inline void FutexWait(const std::atomic<uint32_t>& word, uint32_t expected, uint64_t ms) {
    timespec limit{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            ms == kFutexForever ? nullptr : &limit, nullptr, 0);
}

// Wakes every thread sleeping on `word`.
inline void FutexWakeAll(const std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace platform::kernel
