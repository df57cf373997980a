// The one clock of the process. Timers, time-outs, waits and countdowns all
// read it, so a test can swap in a ManualClock and move time forward by hand:
// a 6-second retry or a 180-second wait then takes milliseconds.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <atomic>
#include <cstdint>

namespace platform {

class PLATFORM_API Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start; never goes back.
    virtual uint64_t MonotonicMs() = 0;
    // Wall-clock time in milliseconds since 1970-01-01 00:00 UTC.
    virtual int64_t UtcMs() = 0;
    // Offset of local time from UTC in seconds at the given UTC instant.
    virtual int32_t LocalOffsetSeconds(int64_t utcMs) = 0;
};

// The operating system's clocks (CLOCK_MONOTONIC, CLOCK_REALTIME, localtime_r).
PLATFORM_API Clock& SystemClock();

// A clock that only moves when told to (thread-safe). Waits and timers whose deadline is
// measured on it end when Advance reaches the deadline, never by real time.
class PLATFORM_API ManualClock final : public Clock {
public:
    explicit ManualClock(uint64_t startMonotonicMs = 1000, int64_t startUtcMs = 1767225600000,
                         int32_t localOffsetSeconds = 0);
    uint64_t MonotonicMs() override;
    int64_t UtcMs() override;
    int32_t LocalOffsetSeconds(int64_t utcMs) override;
    // Moves both readings forward and wakes every waiter whose deadline passed.
    void Advance(uint64_t ms);
    void SetUtcMs(int64_t utcMs);
    void SetLocalOffsetSeconds(int32_t seconds);

private:
    // Atomic: tests advance the clock on one thread while waiters read it.
    std::atomic<uint64_t> m_monotonic;
    std::atomic<int64_t> m_utc;
    std::atomic<int32_t> m_offset;
};

// The clock in force; the system clock unless a test installed another.
// The reference is the process's one view of whichever clock is installed at
// each reading, never the installed clock itself: threads keep it across
// waits (the downloader, the transport's linger), so it must stay valid when
// a test swaps its clock out and frees it.
PLATFORM_API Clock& CurrentClock();
// Installs `clock` (null restores the system clock) and returns once no
// thread is still reading the clock it replaced, so the caller may free that
// clock at once. The caller keeps `clock` alive until it is replaced. Blocked
// waits re-read their deadline. Must not be called from inside a clock's own
// reading.
PLATFORM_API void SetClock(Clock* clock);
// True while a clock other than the system clock is installed.
PLATFORM_API bool IsClockManual();

// Installs a ManualClock for the life of the object (tests).
class PLATFORM_API ScopedManualClock {
public:
    ScopedManualClock() { SetClock(&m_clock); }
    ~ScopedManualClock() { SetClock(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& operator*() { return m_clock; }
    ManualClock* operator->() { return &m_clock; }

private:
    ManualClock m_clock;
};

}  // namespace platform

// Win32 names over the clock in force.
PLATFORM_API DWORD timeGetTime();
PLATFORM_API DWORD GetTickCount();
PLATFORM_API ULONGLONG GetTickCount64();
PLATFORM_API void GetSystemTime(SYSTEMTIME* st);
PLATFORM_API void GetLocalTime(SYSTEMTIME* st);
// The calendar date and time of an automation date, to the nearest second
// (wMilliseconds 0), as Windows converts it: TRUE for the dates from
// 0100-01-01 to 9999-12-31, FALSE (st untouched) for any other value.
PLATFORM_API INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st);
// Blocks for `ms` milliseconds of the current clock; Sleep(0) yields.
PLATFORM_API void Sleep(DWORD ms);
