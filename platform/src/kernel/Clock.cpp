// The system clock, the manual clock for tests, and the choice between them.
#include "platform/Clock.h"

#include <ctime>
#include <mutex>
#include <shared_mutex>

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

namespace {

// Readers of an installed clock hold this shared while they call into it;
// SetClock holds it exclusively to swap, so it returns only after every
// reading of the old clock has ended and a test can free that clock at once.
// The system clock is never freed: while it is in force a reading takes no
// lock, so the program itself never contends here.
std::shared_mutex& ClockSwapLock() {
    static std::shared_mutex* lock = new std::shared_mutex;  // outlives threads still reading at exit
    return *lock;
}

template <class Read>
auto ReadClockInForce(Read read) {
    if (!g_clock.load(std::memory_order_acquire)) return read(SystemClock());
    std::shared_lock<std::shared_mutex> reading(ClockSwapLock());
    Clock* c = g_clock.load(std::memory_order_acquire);
    return read(c ? *c : SystemClock());
}

// What CurrentClock hands out: every call reads the clock installed at that
// moment, under the swap lock.
class ClockInForce final : public Clock {
public:
    uint64_t MonotonicMs() override {
        return ReadClockInForce([](Clock& c) { return c.MonotonicMs(); });
    }
    int64_t UtcMs() override {
        return ReadClockInForce([](Clock& c) { return c.UtcMs(); });
    }
    int32_t LocalOffsetSeconds(int64_t utcMs) override {
        return ReadClockInForce([utcMs](Clock& c) { return c.LocalOffsetSeconds(utcMs); });
    }
};

ClockInForce& TheClockInForce() {
    static ClockInForce* clock = new ClockInForce;  // never destroyed, as the system clock
    return *clock;
}

}  // namespace

Clock& CurrentClock() { return TheClockInForce(); }

void SetClock(Clock* clock) {
    // Installing the view itself would make every reading call itself.
    if (clock == &TheClockInForce()) return;
    if (clock == &SystemClock()) clock = nullptr;
    std::unique_lock<std::shared_mutex> swapping(ClockSwapLock());
    g_clock.store(clock, std::memory_order_release);
}

bool IsClockManual() { return g_clock.load(std::memory_order_acquire) != nullptr; }

}  // namespace platform
