/*
 * Checks window and thread timers against a manual clock. Each test sets timers, moves the clock
 * forward by exact milliseconds, and reads which WM_TIMER messages are then queued. Timing rules
 * follow from those counts: a timer falls due at its period, a late timer is delivered once, and
 * setting or killing a timer restarts or cancels it, pending message included.
 */
#include "WindowTestSupport.h"

#include "platform/Clock.h"

#include <atomic>
#include <thread>

using namespace wintest;

namespace {

// Each test gets one window, made after the base SetUp has registered the classes and drained the
// queue, and destroyed before the base TearDown drains it again.
class WindowTimers : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        h = MakeWindow(&handler);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        DestroyWindow(h);
        WindowTest::TearDown();
    }
    // The WM_TIMER ids waiting now, taken in order.
    std::vector<WPARAM> DueTimers() {
        std::vector<WPARAM> ids;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.push_back(msg.wParam);
        return ids;
    }

    // The timers here fall due only as the tests advance this clock, so each expected WM_TIMER
    // follows from exact millisecond counts.
    platform::ScopedManualClock clock;
    Handler handler;
    HWND h = nullptr;
};

using Ids = std::vector<WPARAM>;

TEST_F(WindowTimers, FireOnlyWhenTheClockReachesThePeriod) {
    ASSERT_NE(SetTimer(h, 1, 6000, nullptr), 0u);
    EXPECT_EQ(DueTimers(), Ids{});
    // At 5999 ms, one short of the period, nothing is due; the next millisecond makes timer 1 due.
    clock->Advance(5999);
    EXPECT_EQ(DueTimers(), Ids{});
    clock->Advance(1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, h);
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(DueTimers(), Ids{});
    clock->Advance(6000);
    EXPECT_EQ(DueTimers(), Ids{1});
}

TEST_F(WindowTimers, ALateTimerIsDeliveredOnce) {
    SetTimer(h, 1, 100, nullptr);
    // Fifty periods pass without a drain, yet only one WM_TIMER for id 1 is queued.
    clock->Advance(100 * 50);
    EXPECT_EQ(DueTimers(), Ids{1});
    // The next period counts from the delivery.
    clock->Advance(99);
    EXPECT_EQ(DueTimers(), Ids{});
    clock->Advance(1);
    EXPECT_EQ(DueTimers(), Ids{1});
}

TEST_F(WindowTimers, KillTimerStopsADueTimer) {
    SetTimer(h, 1, 100, nullptr);
    SetTimer(h, 2, 100, nullptr);
    clock->Advance(100);
    // Killing timer 1 after it fell due also removes its pending WM_TIMER, and a second kill of
    // the same id reports FALSE.
    EXPECT_TRUE(KillTimer(h, 1));
    EXPECT_EQ(DueTimers(), Ids{2});
    EXPECT_FALSE(KillTimer(h, 1));
    clock->Advance(1000);
    EXPECT_EQ(DueTimers(), Ids{2});
}

TEST_F(WindowTimers, SettingAgainRestartsThePeriod) {
    SetTimer(h, 1, 100, nullptr);
    clock->Advance(90);
    // Setting id 1 again at 90 ms counts the period from there, so it falls due at 190, not at
    // 100.
    SetTimer(h, 1, 100, nullptr);
    clock->Advance(90);
    EXPECT_EQ(DueTimers(), Ids{});
    clock->Advance(10);
    EXPECT_EQ(DueTimers(), Ids{1});
}

TEST_F(WindowTimers, PostedMessagesComeBeforeTimers) {
    SetTimer(h, 1, 100, nullptr);
    // The timer is due before the post, yet the posted message is retrieved first.
    clock->Advance(100);
    PostMessageW(h, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
}

TEST_F(WindowTimers, DestroyingTheWindowEndsItsTimers) {
    Handler other;
    HWND w = MakeWindow(&other);
    SetTimer(w, 5, 100, nullptr);
    DestroyWindow(w);
    clock->Advance(1000);
    EXPECT_EQ(DueTimers(), Ids{});
}

// TIMERPROC callbacks carry no context, so calls are recorded in a global that each use clears
// first.
std::vector<std::pair<HWND, UINT_PTR>> g_procCalls;
void RecordTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    if (msg == WM_TIMER) g_procCalls.emplace_back(hwnd, id);
}

TEST_F(WindowTimers, DispatchCallsTheTimerProcOfALiveTimerOnly) {
    g_procCalls.clear();
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 100, RecordTimer);
    ASSERT_NE(threadTimer, 0u);
    SetTimer(h, 3, 100, RecordTimer);
    clock->Advance(100);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<std::pair<HWND, UINT_PTR>> expected{{nullptr, threadTimer}, {h, 3}};
    // Both lists are sorted because the test does not fix which of the two timers is dispatched
    // first.
    std::sort(g_procCalls.begin(), g_procCalls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(g_procCalls, expected);

    // A forged WM_TIMER naming the procedure of a timer that does not exist calls nothing.
    g_procCalls.clear();
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    // Id 99 never existed on h and the thread timer is killed, so the lParam naming RecordTimer
    // must not make DispatchMessage call it.
    PostMessageW(h, WM_TIMER, 99, reinterpret_cast<LPARAM>(RecordTimer));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&msg);
    EXPECT_TRUE(g_procCalls.empty());
    KillTimer(h, 3);
}

TEST_F(WindowTimers, ThreadTimersGetFreshIds) {
    UINT_PTR a = SetTimer(nullptr, 0, 100, nullptr);
    UINT_PTR b = SetTimer(nullptr, 12345, 100, nullptr);  // unknown id: a new one is made
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, a);
    // Resetting a to 200 ms leaves only b due at 100 ms.
    EXPECT_EQ(SetTimer(nullptr, a, 200, nullptr), a);  // an existing id is kept
    clock->Advance(100);
    EXPECT_EQ(DueTimers(), Ids{b});
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
}

TEST_F(WindowTimers, AThreadBlockedInGetMessageWakesWhenTheClockAdvances) {
    std::promise<void> armed;
    std::promise<std::pair<UINT, WPARAM>> got;
    std::thread loop([&] {
        Handler own;
        HWND w = MakeWindow(&own);
        SetTimer(w, 8, 6000, nullptr);
        // Signalled only after SetTimer, so the clock is never advanced before the timer exists.
        armed.set_value();
        MSG msg;
        GetMessageW(&msg, nullptr, 0, 0);
        got.set_value({msg.message, msg.wParam});
        DestroyWindow(w);
    });
    armed.get_future().wait();
    clock->Advance(6000);
    auto gotFuture = got.get_future();
    bool woke = Ready(gotFuture);
    // If the wait timed out, a large advance makes the timer due so the loop thread leaves
    // GetMessage and join returns.
    if (!woke) clock->Advance(1000000);  // let the loop end either way
    loop.join();
    ASSERT_TRUE(woke);
    EXPECT_EQ(gotFuture.get(), (std::pair<UINT, WPARAM>{WM_TIMER, 8}));
}

}  // namespace
