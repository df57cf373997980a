// The system clock, the manual clock for tests, and the choice between them.
#include "platform/Clock.h"

#include <ctime>

namespace platform {

namespace {

class OsClock final : public Clock {
public:
    uint64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
    int64_t UtcMs() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    int32_t LocalOffsetSeconds(int64_t utcMs) override {
        // Floor division, so instants before 1970 land in the right second.
        int64_t secs = utcMs / 1000 - (utcMs % 1000 < 0 ? 1 : 0);
        time_t t = static_cast<time_t>(secs);
        tm local{};
        if (!localtime_r(&t, &local)) return 0;
        return static_cast<int32_t>(local.tm_gmtoff);
    }
};

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& SystemClock() {
    // Never destroyed: threads still running at exit may read the clock.
    static OsClock* clock = new OsClock;
    return *clock;
}

ManualClock::ManualClock(uint64_t startMonotonicMs, int64_t startUtcMs, int32_t localOffsetSeconds)
    : m_monotonic(startMonotonicMs), m_utc(startUtcMs), m_offset(localOffsetSeconds) {}

uint64_t ManualClock::MonotonicMs() { return m_monotonic.load(); }
int64_t ManualClock::UtcMs() { return m_utc.load(); }
int32_t ManualClock::LocalOffsetSeconds(int64_t) { return m_offset.load(); }

void ManualClock::Advance(uint64_t ms) {
    m_utc.fetch_add(static_cast<int64_t>(ms));
    // Waiters poll the clock in force every few milliseconds (ClockWait.h),
    // so moving the reading is all it takes to end their waits.
    m_monotonic.fetch_add(ms);
}

void ManualClock::SetUtcMs(int64_t utcMs) { m_utc.store(utcMs); }
void ManualClock::SetLocalOffsetSeconds(int32_t seconds) { m_offset.store(seconds); }

Clock& CurrentClock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetClock(Clock* clock) {
    if (clock == &SystemClock()) clock = nullptr;
    g_clock.store(clock, std::memory_order_release);
}

bool IsClockManual() { return g_clock.load(std::memory_order_acquire) != nullptr; }

}  // namespace platform
