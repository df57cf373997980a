#include "Base/ZTimer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using threadtest::Await;
using threadtest::RunToEnd;
using threadtest::TickWindow;

namespace {

class ZTimerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_sys.Init(), 0); }
    void TearDown() override { m_sys.Release(); }
    platform::ScopedManualClock m_clock;  // time moves only when a test says so
    ZThreadSystem m_sys;
};

struct Counter {
    std::atomic<int> calls{0};
    platform::ManualClock* clock = nullptr;
    uint64_t advanceEachCall = 0;
    static DWORD Routine(void* arg) {
        auto* self = static_cast<Counter*>(arg);
        if (self->advanceEachCall) self->clock->Advance(self->advanceEachCall);
        ++self->calls;
        return 0;
    }
};

// The routine runs once at start, then once per period of the clock.
TEST_F(ZTimerTest, CallsTheRoutineOncePerPeriod) {
    Counter counter;
    ZTimer timer;
    timer.SetThreadSystem(&m_sys);
    ASSERT_EQ(timer.SetTimer(100, &Counter::Routine, &counter), 0);
    EXPECT_EQ(timer.GetPeriod(), 100u);
    // A second start while it runs is refused and leaves the running
    // timer's period alone.
    EXPECT_NE(timer.SetTimer(5, &Counter::Routine, &counter), 0);
    EXPECT_EQ(timer.GetPeriod(), 100u);
    for (int i = 1; i <= 4; ++i) {
        // The clock creeps a millisecond per look until the call is in: a
        // whole period moved at once could fall between the timer thread's
        // reading of the clock and the start of its wait, which then waits a
        // period past it.
        Await([&] { return counter.calls.load() >= i; }, "timer call", [&] { m_clock->Advance(1); });
        EXPECT_EQ(counter.calls, i);
    }
    EXPECT_TRUE(timer.WaitForExitThread());
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);
}

// A routine slower than the period (it moves the clock past the period
// itself) is called again at once: nobody else moves the clock here, so a
// Sleep between the calls would never end.
TEST_F(ZTimerTest, SlowRoutineRunsBackToBack) {
    Counter counter;
    counter.clock = &*m_clock;
    counter.advanceEachCall = 150;
    ZTimer timer;
    timer.SetThreadSystem(&m_sys);
    ASSERT_EQ(timer.SetTimer(100, &Counter::Routine, &counter), 0);
    Await([&] { return counter.calls.load() >= 5; }, "five back-to-back calls");
    EXPECT_TRUE(timer.WaitForExitThread());
}

// A WakeUp ends a timer, as do its own and the system's exit events.
TEST_F(ZTimerTest, WakeUpOrExitEndsTheTimer) {
    enum class Stop { WakeUp, ExitThread, SystemExit };
    for (Stop stop : {Stop::WakeUp, Stop::ExitThread, Stop::SystemExit}) {
        SCOPED_TRACE(static_cast<int>(stop));
        Counter counter;
        ZTimer timer;
        timer.SetThreadSystem(&m_sys);
        ASSERT_EQ(timer.SetTimer(1000, &Counter::Routine, &counter), 0);
        Await([&] { return counter.calls.load() >= 1; }, "first call");
        switch (stop) {
            case Stop::WakeUp:
                // Repeat until the timer is asleep and sees it.
                Await([&] { return !timer.IAmRunning(); }, "timer end", [&] { timer.WakeUp(); });
                break;
            case Stop::ExitThread: timer.ExitThread(); break;
            case Stop::SystemExit: SetEvent(m_sys.GetExitEvent()); break;
        }
        Await([&] { return !timer.IAmRunning(); }, "timer end");
        EXPECT_TRUE(timer.WaitForExitThread());
        EXPECT_EQ(counter.calls, 1);
        ResetEvent(m_sys.GetExitEvent());
    }
}

// At most two unacknowledged ticks are posted; each acknowledge lets one
// more through, and the count never goes below zero.
TEST_F(ZTimerTest, WindowTimerPostsTwoTicksUntilAcknowledged) {
    TickWindow window;
    _zwndTimer record{window.Handle(), 7, nullptr, 0};

    struct Step {
        const char* action;  // "tick" or "ack"
        int repeat;
        LONG pending;        // count after the step
        size_t delivered;    // ticks the window has handled after pumping
    };
    const Step steps[] = {
        {"tick", 5, 2, 2},  // two posts, three dropped
        {"ack", 1, 1, 2},
        {"tick", 3, 2, 3},  // one more gets through
        {"ack", 5, 0, 3},   // never below zero
        {"tick", 1, 1, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.action << " x" << s.repeat);
        for (int i = 0; i < s.repeat; ++i) {
            if (std::string(s.action) == "tick") {
                EXPECT_EQ(_zwndtimer_func(&record), 0u);
            } else {
                _zwndtimer_ack(&record);
            }
        }
        window.Pump();
        EXPECT_EQ(record.nTicks, s.pending);
        EXPECT_EQ(window.Ticks().size(), s.delivered);
    }
    for (WPARAM id : window.Ticks()) EXPECT_EQ(id, 7u);

    // A tick for a window that is gone is not counted.
    _zwndtimer_ack(&record);
    window.Destroy();
    _zwndtimer_func(&record);
    EXPECT_EQ(record.nTicks, 0);
}

// End to end: the timer thread posts to the window each period; the window
// acknowledges, so the ticks keep coming; kill joins and frees.
TEST_F(ZTimerTest, WindowTimerKeepsTickingWhenAcknowledged) {
    TickWindow window;
    _zwndTimer* timer = _zwndtimer_set(&m_sys, window.Handle(), 42, 50);
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(timer->pTimer, nullptr);
    EXPECT_EQ(timer->dwID, 42u);
    window.AckTo(timer);
    for (size_t n = 1; n <= 6; ++n) {
        // The clock creeps a millisecond per look until the tick is in (see
        // CallsTheRoutineOncePerPeriod).
        Await([&] { return window.Ticks().size() >= n; }, "window tick", [&] {
            window.Pump();
            m_clock->Advance(1);
        });
        EXPECT_EQ(timer->nTicks, 0);
    }
    for (WPARAM id : window.Ticks()) EXPECT_EQ(id, 42u);
    window.AckTo(nullptr);  // the record goes with the kill
    _zwndtimer_kill(timer);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);
    _zwndtimer_kill(timer);  // null: nothing to do
}

TEST_F(ZTimerTest, WindowTimerWithoutAThreadSystemStillGivesARecord) {
    TickWindow window;
    _zwndTimer* timer = _zwndtimer_set(nullptr, window.Handle(), 1, 50);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->pTimer->IAmRunning());
    EXPECT_NE(threadtest::ReadDebugLog().find("ZTimer::SetTimer CreateThread fail!"),
              std::string::npos);
    RunToEnd([&] { _zwndtimer_kill(timer); }, "kill of a timer that never ran");
    EXPECT_EQ(timer, nullptr);
}

}  // namespace
