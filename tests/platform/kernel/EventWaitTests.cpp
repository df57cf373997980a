#include "KernelTestUtil.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Owns event handles for one test.
class Events {
public:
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

TEST(Event, WaitAnyReturnsLowestIndexAndConsumesOnlyIt) {
    Events ev;
    HANDLE h[3] = {ev.Make(false, false), ev.Make(false, true), ev.Make(false, true)};
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h[0]);
    SetEvent(h[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Event, WaitAllNeedsEveryObjectAndConsumesNothingUntilThen) {
    Events ev;
    HANDLE h[2] = {ev.Make(false, true), ev.Make(true, false)};
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The auto-reset event was not taken by the failed wait-all.
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));  // consumed
    EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_OBJECT_0);                      // manual stays
}

TEST(Event, WaitAllWakesWhenTheLastObjectIsSetFromAnotherThread) {
    Events ev;
    HANDLE h[3] = {ev.Make(true, true), ev.Make(false, false), ev.Make(true, true)};
    std::atomic<DWORD> result{WAIT_FAILED};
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
    // A wait on one event alone sleeps on the event's own word, a wait on
    // several goes through the shared wait lock: both end by the clock in
    // force, never before their deadline.
    struct Case {
        const char* name;
        DWORD count;
        bool manualReset;
    } cases[] = {
        {"manual-reset event alone", 1, true},
        {"auto-reset event alone", 1, false},
        {"two events", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedManualClock clock;
        Events ev;
        HANDLE h[2] = {ev.Make(c.manualReset, false), ev.Make(false, false)};
        const uint64_t start = clock->MonotonicMs();
        std::atomic<bool> done{false};
        std::atomic<DWORD> result{0};
        std::atomic<uint64_t> endedAt{0};
        std::thread waiter([&] {
            result = WaitForMultipleObjects(c.count, h, FALSE, 180000);
            endedAt = platform::CurrentClock().MonotonicMs();
            done = true;
        });
        ASSERT_TRUE(kernel_test::PumpUntil(*clock, done, 1000));
        waiter.join();
        EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_GE(endedAt.load(), start + 180000);
    }
}

TEST(Event, ATakeByALoneWaitIsSeenByAWaitForAll) {
    // The wait for all blocks on the manual-reset event while the auto-reset
    // one is set; a wait on the auto-reset event alone takes it meanwhile.
    // The wait for all must then wait for the next set, and take only that.
    Events ev;
    HANDLE h[2] = {ev.Make(false, true), ev.Make(true, false)};
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread all([&] { result = WaitForMultipleObjects(2, h, TRUE, INFINITE); });
    EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_OBJECT_0);
    SetEvent(h[1]);
    SetEvent(h[0]);
    all.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));  // taken once, by the wait for all
    EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_OBJECT_0);
}

TEST(Event, EverySetOfAnAutoResetEventIsTakenExactlyOnce) {
    // Waits on the event alone (its own word) and waits for all and for any
    // of several objects (the shared lock) compete for every set. Each set
    // must end exactly one wait, however the threads interleave: a wait for
    // all that finds the event taken between its look and its take gives
    // back what it took and waits on.
    Events ev;
    HANDLE event = ev.Make(false, false);
    HANDLE open = ev.Make(true, true);
    HANDLE never = ev.Make(false, false);
    HANDLE all[2] = {open, event};
    HANDLE any[2] = {never, event};
    const int kSets = 2000;
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> ended{0};
    auto run = [&](DWORD count, const HANDLE* handles, BOOL waitAll) {
        return [&taken, &stop, &ended, count, handles, waitAll] {
            for (;;) {
                DWORD r = WaitForMultipleObjects(count, handles, waitAll, INFINITE);
                if (stop.load()) {
                    ++ended;
                    return;
                }
                if (r == WAIT_OBJECT_0 + count - 1 || (waitAll && r == WAIT_OBJECT_0)) ++taken;
            }
        };
    };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back(run(1, &event, FALSE));
        waiters.emplace_back(run(2, all, TRUE));
        waiters.emplace_back(run(2, any, FALSE));
    }
    for (int i = 1; i <= kSets; ++i) {
        SetEvent(event);
        if (!kernel_test::Eventually([&] { return taken.load() >= i; })) {
            ADD_FAILURE() << "set " << i << " ended no wait";
            break;
        }
        if (taken.load() != i) {
            ADD_FAILURE() << "set " << i << " ended more than one wait";
            break;
        }
    }
    stop = true;
    // Sets until every waiter has seen the stop (one set ends one wait).
    bool allEnded = kernel_test::Eventually([&] {
        SetEvent(event);
        SetEvent(never);
        return ended.load() == waiters.size();
    });
    if (!allEnded) {
        std::fprintf(stderr, "waiters of an event never ended\n");
        std::abort();  // they use this frame: neither join nor leave them
    }
    for (auto& t : waiters) t.join();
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
        ASSERT_TRUE(kernel_test::Eventually([&] { return woken.load() >= i; }));
    }
    std::atomic<bool> allDone{false};
    std::thread pump([&] { kernel_test::PumpUntil(*clock, allDone, 1000); });
    for (auto& t : waiters) t.join();
    allDone = true;
    pump.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(timedOut.load(), 2);
}

}  // namespace
