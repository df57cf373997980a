/*
 * Exercises the emulated event objects and the wait calls: manual and auto reset, wait-any and
 * wait-all rules, bad arguments and handles, and time-outs measured on a replaceable clock. Events
 * keeps each handle a test makes and closes them all when the test ends. A 0 ms time-out only
 * polls, so most checks read the state without blocking. Long time-outs such as 60000 ms only
 * bound a hang, while the manual-clock tests move time forward with kernel_test::PumpUntil until
 * the waiting thread reports that it is done.
 */
#include "KernelTestUtil.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Owns event handles for one test.
class Events {
public:
    // Records the handle even when creation failed, so the test goes on and reports the EXPECT
    // failure.
    HANDLE Make(bool manualReset, bool initialState) {
        HANDLE h = CreateEvent(nullptr, manualReset, initialState, nullptr);
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }
    ~Events() {
        for (HANDLE h : m_handles) CloseHandle(h);
    }

private:
    std::vector<HANDLE> m_handles;
};

TEST(Event, ManualResetStaysSetUntilReset) {
    Events ev;
    HANDLE h = ev.Make(true, false);
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(SetEvent(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Event, AutoResetIsConsumedByOneWait) {
    Events ev;
    HANDLE h = ev.Make(false, true);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h);
    SetEvent(h);  // setting a set event does not count twice
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// Slot 0 starts unset and slots 1 and 2 start set. Each successful wait-any takes only the lowest
// set slot, so the results run 1, then 2, then a time-out.
TEST(Event, WaitAnyReturnsLowestIndexAndConsumesOnlyIt) {
    Events ev;
    HANDLE h[3] = {ev.Make(false, false), ev.Make(false, true), ev.Make(false, true)};
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h[0]);
    SetEvent(h[2]);
    // With slots 0 and 2 both set, the lower index wins.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Event, WaitAllNeedsEveryObjectAndConsumesNothingUntilThen) {
    Events ev;
    // h[0] is auto-reset and set, h[1] is manual-reset and unset, so the first wait-all cannot
    // succeed.
    HANDLE h[2] = {ev.Make(false, true), ev.Make(true, false)};
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The auto-reset event was not taken by the failed wait-all.
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), WAIT_OBJECT_0);
    // A successful wait-all takes the auto-reset event, while the manual-reset one stays set.
    EXPECT_EQ(WaitForSingleObject(h[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));  // consumed
    EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_OBJECT_0);                      // manual stays
}

TEST(Event, WaitAllWakesWhenTheLastObjectIsSetFromAnotherThread) {
    Events ev;
    HANDLE h[3] = {ev.Make(true, true), ev.Make(false, false), ev.Make(true, true)};
    std::atomic<DWORD> result{WAIT_FAILED};
    // The SetEvent below may run before or after this wait begins; in both orders the result must
    // be WAIT_OBJECT_0, because h[0] and h[2] are already set and only h[1] is missing.
    std::thread waiter([&] { result = WaitForMultipleObjects(3, h, TRUE, 60000); });
    SetEvent(h[1]);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(Event, BadArgumentsFail) {
    Events ev;
    HANDLE e = ev.Make(true, true);
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& h : many) h = e;
    HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t{0x7777000});
    // A handle naming nothing fails the whole wait wherever it stands, even
    // behind a signalled object that would end a wait-any.
    HANDLE bogusFirst[] = {bogus, e};
    HANDLE bogusLast[] = {e, e, bogus};
    struct Case {
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {0, many, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
        {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, many, TRUE, ERROR_INVALID_PARAMETER},  // one object twice in wait-all
        {2, bogusFirst, FALSE, ERROR_INVALID_HANDLE},
        {3, bogusLast, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Cleared first so a code left over from an earlier case cannot make this one pass.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Wait-any accepts the same object many times; all 64 at once are allowed.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);

    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Event, NamedEventsAreRefused) {
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Global\\x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Event, TimeOutIsMeasuredOnTheManualClock) {
    // Swaps in a manual clock, so the 180000 ms time-out passes only when the test advances the
    // clock, not in real time.
    platform::ScopedManualClock clock;
    Events ev;
    HANDLE h[2] = {ev.Make(true, false), ev.Make(false, false)};
    const uint64_t start = clock->MonotonicMs();
    std::atomic<bool> done{false};
    std::atomic<DWORD> result{0};
    std::atomic<uint64_t> endedAt{0};
    std::thread waiter([&] {
        result = WaitForMultipleObjects(2, h, FALSE, 180000);
        endedAt = platform::CurrentClock().MonotonicMs();
        done = true;
    });
    // Advances 1000 ms per poll of about 1 ms real time, so 180 polls reach the deadline, far
    // inside PumpUntil's bound of about 60000 polls.
    ASSERT_TRUE(kernel_test::PumpUntil(*clock, done, 1000));
    waiter.join();
    EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    // The wait ended no earlier than its full time-out on the manual clock.
    EXPECT_GE(endedAt.load(), start + 180000);
}

TEST(Event, AutoResetSetWakesExactlyOneWaiter) {
    // Four waiters, two SetEvent calls: exactly two waits succeed and the
    // other two end by time-out once the manual clock passes their deadline.
    platform::ScopedManualClock clock;
    Events ev;
    HANDLE h = ev.Make(false, false);
    std::atomic<int> woken{0}, timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            DWORD r = WaitForSingleObject(h, 5000);
            if (r == WAIT_OBJECT_0) ++woken;
            if (r == WAIT_TIMEOUT) ++timedOut;
        });
    for (int i = 1; i <= 2; ++i) {
        SetEvent(h);
        // Waits until the i-th wake lands before setting again; setting an already set event
        // counts once, so two back-to-back calls could wake only one waiter.
        ASSERT_TRUE(kernel_test::Eventually([&] { return woken.load() >= i; }));
    }
    std::atomic<bool> allDone{false};
    // The two remaining waiters time out only once the manual clock passes 5000 ms, so this thread
    // keeps advancing it until every waiter has been joined.
    std::thread pump([&] { kernel_test::PumpUntil(*clock, allDone, 1000); });
    for (auto& t : waiters) t.join();
    allDone = true;
    pump.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(timedOut.load(), 2);
}

}  // namespace
