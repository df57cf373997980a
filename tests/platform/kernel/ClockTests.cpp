#include "KernelTestUtil.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Clock, SystemClockIsInForceUnlessReplaced) {
    EXPECT_FALSE(platform::IsClockManual());
    EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock());
    {
        platform::ScopedManualClock clock;
        EXPECT_TRUE(platform::IsClockManual());
        EXPECT_EQ(&platform::CurrentClock(), &*clock);
    }
    EXPECT_FALSE(platform::IsClockManual());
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
