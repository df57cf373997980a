#include "KernelTestUtil.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The clock in force reads the system clock: its readings are not before the
// system clock's just taken (the manual clocks below start in 2026 and at 0).
void ExpectSystemClockInForce() {
    EXPECT_FALSE(platform::IsClockManual());
    const int64_t utc = platform::SystemClock().UtcMs();
    const uint64_t monotonic = platform::SystemClock().MonotonicMs();
    EXPECT_GE(platform::CurrentClock().UtcMs(), utc);
    EXPECT_GE(platform::CurrentClock().MonotonicMs(), monotonic);
}

TEST(Clock, SystemClockIsInForceUnlessReplaced) {
    ExpectSystemClockInForce();
    {
        platform::ScopedManualClock clock;
        clock->SetUtcMs(0);
        clock->SetLocalOffsetSeconds(3600);
        EXPECT_TRUE(platform::IsClockManual());
        EXPECT_EQ(platform::CurrentClock().MonotonicMs(), clock->MonotonicMs());
        EXPECT_EQ(platform::CurrentClock().UtcMs(), 0);
        EXPECT_EQ(platform::CurrentClock().LocalOffsetSeconds(0), 3600);
    }
    ExpectSystemClockInForce();
}

// A thread that keeps the clock in force across a wait (the downloader, the
// transport's linger) still reads a live clock after a test freed the manual
// clock that was installed when it took it.
TEST(Clock, TheClockInForceOutlivesAFreedManualClock) {
    platform::Clock* held = nullptr;
    {
        auto clock = std::make_unique<platform::ScopedManualClock>();
        (*clock)->SetUtcMs(0);
        held = &platform::CurrentClock();
        EXPECT_EQ(held->UtcMs(), 0);
    }
    const int64_t utc = platform::SystemClock().UtcMs();
    EXPECT_GE(held->UtcMs(), utc);
}

// A clock whose reading stops inside until released, and notes whether the
// swap that replaces it had already returned by the time the reading ends.
class GatedClock final : public platform::Clock {
public:
    explicit GatedClock(const std::atomic<bool>& swapped) : m_swapped(swapped) {}
    uint64_t MonotonicMs() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_released; });
        m_swapDoneInside = m_swapped.load();
        return 7;
    }
    int64_t UtcMs() override { return 0; }
    int32_t LocalOffsetSeconds(int64_t) override { return 0; }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    bool SwapDoneInside() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_swapDoneInside;
    }

private:
    const std::atomic<bool>& m_swapped;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_entered = false;
    bool m_released = false;
    bool m_swapDoneInside = false;
};

// Swapping the clock out returns only once no thread is still inside the
// old one, so the caller may free it at once.
TEST(Clock, SwappingTheClockWaitsForAReadingInsideTheOldClock) {
    std::atomic<bool> swapped{false};
    auto gate = std::make_unique<GatedClock>(swapped);
    platform::SetClock(gate.get());
    uint64_t read = 0;
    std::thread reader([&] { read = GetTickCount64(); });
    gate->WaitEntered();
    std::atomic<bool> swapping{false};
    std::thread swapper([&] {
        swapping = true;
        platform::SetClock(nullptr);
        swapped = true;
    });
    while (!swapping.load()) std::this_thread::yield();
    gate->Release();
    reader.join();
    swapper.join();
    EXPECT_EQ(read, 7u);
    EXPECT_FALSE(gate->SwapDoneInside());
    gate.reset();
    ExpectSystemClockInForce();
}

TEST(Clock, TickCountsFollowTheManualClock) {
    platform::ScopedManualClock clock;
    uint64_t start = GetTickCount64();
    EXPECT_EQ(start, clock->MonotonicMs());
    clock->Advance(6000);
    EXPECT_EQ(GetTickCount64(), start + 6000);
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(start + 6000));
    EXPECT_EQ(timeGetTime(), static_cast<DWORD>(start + 6000));
}

struct DateCase {
    int64_t utcMs;
    int32_t offsetSeconds;
    SYSTEMTIME utc;
    SYSTEMTIME local;
};

bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

TEST(Clock, SystemAndLocalTimeFromTheManualClock) {
    // {year, month, dayOfWeek (Sunday 0), day, hour, minute, second, ms}
    const DateCase cases[] = {
        {1767225600000, 8 * 3600, {2026, 1, 4, 1, 0, 0, 0, 0}, {2026, 1, 4, 1, 8, 0, 0, 0}},
        {1767225600000, -3600, {2026, 1, 4, 1, 0, 0, 0, 0}, {2025, 12, 3, 31, 23, 0, 0, 0}},
        {1709210096789, 0, {2024, 2, 4, 29, 12, 34, 56, 789}, {2024, 2, 4, 29, 12, 34, 56, 789}},
        {951782400000, 19800, {2000, 2, 2, 29, 0, 0, 0, 0}, {2000, 2, 2, 29, 5, 30, 0, 0}},
        {-1, 0, {1969, 12, 3, 31, 23, 59, 59, 999}, {1969, 12, 3, 31, 23, 59, 59, 999}},
    };
    platform::ScopedManualClock clock;
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.utcMs);
        clock->SetUtcMs(c.utcMs);
        clock->SetLocalOffsetSeconds(c.offsetSeconds);
        SYSTEMTIME st{};
        GetSystemTime(&st);
        EXPECT_TRUE(Same(st, c.utc)) << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour;
        GetLocalTime(&st);
        EXPECT_TRUE(Same(st, c.local)) << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour;
    }
}

// The calendar of automation dates, which the lobby reads a prop's end date
// through: the days around the epoch (1899-12-30) and the leap days of the
// Gregorian rules, the ends of the range, the fraction as the time of day
// (for a date before the epoch too), rounding to the second, and refusals.
TEST(Clock, AutomationDatesBecomeCalendarDates) {
    struct Case {
        DATE date;
        bool converts;
        SYSTEMTIME expected;  // {year, month, dayOfWeek (Sunday 0), day, hour, minute, second, ms}
    };
    const Case cases[] = {
        {0.0, true, {1899, 12, 6, 30, 0, 0, 0, 0}},
        {1.0, true, {1899, 12, 0, 31, 0, 0, 0, 0}},
        {2.0, true, {1900, 1, 1, 1, 0, 0, 0, 0}},
        {60.0, true, {1900, 2, 3, 28, 0, 0, 0, 0}},  // 1900 is no leap year
        {61.0, true, {1900, 3, 4, 1, 0, 0, 0, 0}},
        {25569.0, true, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {36585.0, true, {2000, 2, 2, 29, 0, 0, 0, 0}},  // 2000 is one
        {45635.75, true, {2024, 12, 1, 9, 18, 0, 0, 0}},
        {45635.5 + 1.0 / 86400 * 0.4, true, {2024, 12, 1, 9, 12, 0, 0, 0}},
        {45635.5 + 1.0 / 86400 * 0.6, true, {2024, 12, 1, 9, 12, 0, 1, 0}},
        {45635.99999999, true, {2024, 12, 2, 10, 0, 0, 0, 0}},  // the last half second: the next day
        {-1.25, true, {1899, 12, 5, 29, 6, 0, 0, 0}},
        {-0.5, true, {1899, 12, 6, 30, 12, 0, 0, 0}},
        {-657434.0, true, {100, 1, 5, 1, 0, 0, 0, 0}},
        {2958465.0, true, {9999, 12, 5, 31, 0, 0, 0, 0}},
        {2958465.99999, true, {9999, 12, 5, 31, 23, 59, 59, 0}},
        {-657435.0, false, {}},
        {2958466.0, false, {}},
        {2958465.999999999, false, {}},  // rounds past the last day
        {std::nan(""), false, {}},
        {HUGE_VAL, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{77, 77, 77, 77, 77, 77, 77, 77};
        const SYSTEMTIME before = st;
        ASSERT_EQ(VariantTimeToSystemTime(c.date, &st), c.converts ? TRUE : FALSE);
        const SYSTEMTIME& want = c.converts ? c.expected : before;
        EXPECT_TRUE(Same(st, want)) << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
                                    << st.wMinute << ":" << st.wSecond << " day " << st.wDayOfWeek;
    }
    EXPECT_EQ(VariantTimeToSystemTime(0.0, nullptr), FALSE);
}

TEST(Clock, SystemTimeOfTheRealClockIsPlausible) {
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wDayOfWeek, 6);
}

TEST(Clock, SleepUnderManualClockEndsOnlyByAdvance) {
    platform::ScopedManualClock clock;
    const uint64_t start = clock->MonotonicMs();
    std::atomic<bool> done{false};
    std::atomic<uint64_t> wokeAt{0};
    std::thread sleeper([&] {
        Sleep(60000);
        wokeAt = platform::CurrentClock().MonotonicMs();
        done = true;
    });
    ASSERT_TRUE(kernel_test::PumpUntil(*clock, done, 500));
    sleeper.join();
    EXPECT_GE(wokeAt.load(), start + 60000);
}

TEST(Clock, SleepZeroReturnsWithoutTimePassing) {
    platform::ScopedManualClock clock;
    uint64_t before = clock->MonotonicMs();
    Sleep(0);
    EXPECT_EQ(clock->MonotonicMs(), before);
}

}  // namespace
