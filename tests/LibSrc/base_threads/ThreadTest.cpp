#include "Base/ZThread.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using threadtest::Await;
using threadtest::RunToEnd;

namespace {

class ZThreadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_sys.Init(), 0); }
    void TearDown() override { m_sys.Release(); }
    ZThreadSystem m_sys;
};

// A thread that waits for an exit event, recording what it saw.
struct Waiter : ZThread {
    std::atomic<bool> started{false};
    std::atomic<bool> couldExitAtStart{true};
    std::atomic<bool> finished{false};
    int32 Run(void*) override {
        couldExitAtStart = ICanExit();
        started = true;
        while (!ICanExit()) SuspendThread();
        finished = true;
        CleanUp();
        return 0;
    }
};

TEST_F(ZThreadTest, WaitForExitThreadOnANeverStartedThreadReturnsAtOnce) {
    platform::ScopedManualClock clock;  // a real wait could only end by Advance
    ZThread never;
    never.SetThreadSystem(&m_sys);
    bool result = false;
    RunToEnd([&] { result = never.WaitForExitThread(); }, "WaitForExitThread");
    EXPECT_TRUE(result);
    EXPECT_FALSE(never.IAmRunning());
    EXPECT_EQ(never.GetHandle(), nullptr);
}

// Sleep reports an event at once when an exit event is already set, and a
// timeout only after the full time on the clock.
TEST_F(ZThreadTest, SleepEndsAtOnceWhenAnExitEventIsSet) {
    platform::ScopedManualClock clock;
    struct Case {
        const char* name;
        bool systemExit;
        bool ownExit;
    };
    const Case cases[] = {{"system exit", true, false}, {"own exit", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZThread t;
        t.SetThreadSystem(&m_sys);
        ResetEvent(m_sys.GetExitEvent());
        if (c.systemExit) SetEvent(m_sys.GetExitEvent());
        if (c.ownExit) t.ExitThread();
        bool timedOut = true;
        RunToEnd([&] { timedOut = t.Sleep(1000000); }, "Sleep with exit set");
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(t.ICanExit());
    }
    ResetEvent(m_sys.GetExitEvent());
}

// The wake event is reset on entry: a WakeUp that came before Sleep does not
// shorten it, while one that comes during Sleep ends it.
TEST_F(ZThreadTest, OnlyAWakeUpDuringSleepEndsIt) {
    platform::ScopedManualClock clock;
    ZThread t;
    t.SetThreadSystem(&m_sys);

    t.WakeUp();
    const uint64_t start = clock->MonotonicMs();
    bool timedOut = false;
    RunToEnd([&] { timedOut = t.Sleep(1000); }, "Sleep after an earlier WakeUp",
             [&] { clock->Advance(100); });
    EXPECT_TRUE(timedOut);
    EXPECT_GE(clock->MonotonicMs() - start, 1000u);

    std::atomic<bool> sleeping{false};
    timedOut = true;
    RunToEnd(
        [&] {
            sleeping = true;
            timedOut = t.Sleep(1000000);
        },
        "Sleep ended by WakeUp", [&] {
            if (sleeping) t.WakeUp();
        });
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(t.ICanExit());  // a wake-up is no exit
}

TEST_F(ZThreadTest, ICanExitOnARunningThread) {
    struct Case {
        const char* name;
        bool bySystem;
    };
    for (const Case& c : {Case{"own exit event", false}, Case{"system exit event", true}}) {
        SCOPED_TRACE(c.name);
        Waiter w;
        w.SetThreadSystem(&m_sys);
        ASSERT_EQ(w.CreateThread(0, nullptr, nullptr, 0), 0);
        Await([&] { return w.started.load(); }, "thread start");
        EXPECT_FALSE(w.couldExitAtStart);
        EXPECT_FALSE(w.ICanExit());
        if (c.bySystem) {
            SetEvent(m_sys.GetExitEvent());
        } else {
            w.ExitThread();
        }
        Await([&] { return w.finished.load(); }, "thread end");
        EXPECT_TRUE(w.WaitForExitThread());
        ResetEvent(m_sys.GetExitEvent());
    }
}

// A finished object starts again, with its exit event cleared, and a
// running one refuses a second start.
TEST_F(ZThreadTest, RestartAfterTheThreadFinished) {
    static std::atomic<int> runs{0};
    runs = 0;
    auto routine = [](void*) -> DWORD {
        ++runs;
        return 0;
    };
    Waiter w;
    w.SetThreadSystem(&m_sys);
    ASSERT_EQ(w.CreateThread(0, nullptr, nullptr, 0), 0);
    Await([&] { return w.started.load(); }, "first start");
    EXPECT_NE(w.CreateThread(0, nullptr, nullptr, 0), 0);  // still running
    ASSERT_TRUE(w.WaitForExitThread());
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);

    w.started = false;
    w.finished = false;
    ASSERT_EQ(w.CreateThread(0, nullptr, nullptr, 0), 0);
    Await([&] { return w.started.load(); }, "second start");
    EXPECT_FALSE(w.couldExitAtStart);  // the first run's exit request is gone
    EXPECT_EQ(m_sys.GetThreadCount(), 1u);
    ASSERT_TRUE(w.WaitForExitThread());
    EXPECT_TRUE(w.finished);

    // The default body runs the routine, then cleans up; a third start of a
    // plain ZThread needs no join by the caller in between.
    ZThread plain;
    plain.SetThreadSystem(&m_sys);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(plain.CreateThread(0, routine, nullptr, 0), 0);
        Await([&] { return !plain.IAmRunning(); }, "routine end");
        EXPECT_EQ(runs, i);
    }
    ASSERT_TRUE(plain.WaitForExitThread());
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);
}

// The destructor tells the thread to end and joins it: the body has
// finished before the object is gone.
TEST_F(ZThreadTest, DestructorJoins) {
    std::atomic<bool> finished{false};
    struct Watched : Waiter {
        std::atomic<bool>* done = nullptr;
        int32 Run(void* arg) override {
            while (!ICanExit()) SuspendThread();
            *done = true;
            CleanUp();
            return 0;
        }
        ~Watched() override { StopAndJoin(); }
    };
    auto t = std::make_unique<Watched>();
    t->done = &finished;
    t->SetThreadSystem(&m_sys);
    ASSERT_EQ(t->CreateThread(0, nullptr, nullptr, 0), 0);
    t.reset();
    EXPECT_TRUE(finished);
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);

    // A body that forgets CleanUp is unregistered by the destructor.
    static std::atomic<bool> ran{false};
    ran = false;  // a repeated run must wait for its own body
    struct Forgetful : ZThread {
        int32 Run(void*) override {
            ran = true;
            return 0;
        }
    };
    auto f = std::make_unique<Forgetful>();
    f->SetThreadSystem(&m_sys);
    ASSERT_EQ(f->CreateThread(0, nullptr, nullptr, 0), 0);
    Await([] { return ran.load(); }, "forgetful body");
    EXPECT_TRUE(f->IAmRunning());
    f.reset();
    EXPECT_EQ(m_sys.GetThreadCount(), 0u);
    EXPECT_EQ(WaitForSingleObject(m_sys.GetAllExitedEvent(), 0), WAIT_OBJECT_0);
}

// When a thread does not end within the limit (on the manual clock),
// WaitForExitThread says so; the owner keeps the object, and a later wait
// joins it.
TEST_F(ZThreadTest, WaitForExitThreadTimesOut) {
    platform::ScopedManualClock clock;
    struct Stubborn : ZThread {
        std::atomic<bool> open{false};
        int32 Run(void*) override {
            while (!open) std::this_thread::yield();
            CleanUp();
            return 0;
        }
    } t;
    t.SetThreadSystem(&m_sys);
    ASSERT_EQ(t.CreateThread(0, nullptr, nullptr, 0), 0);
    bool ended = true;
    const uint64_t start = clock->MonotonicMs();
    RunToEnd([&] { ended = t.WaitForExitThread(); }, "WaitForExitThread time-out",
             [&] { clock->Advance(10000); });
    EXPECT_FALSE(ended);
    EXPECT_GE(clock->MonotonicMs() - start, ZThread::EXIT_WAIT_MS);
    EXPECT_TRUE(t.IAmRunning());
    EXPECT_NE(threadtest::ReadDebugLog().find("ZThread::WaitForExitThread() WaitForSingleObject Fail!"),
              std::string::npos);
    t.open = true;
    RunToEnd([&] { ended = t.WaitForExitThread(); }, "WaitForExitThread");
    EXPECT_TRUE(ended);
}

TEST_F(ZThreadTest, StartFailuresAreReported) {
    ZThread orphan;  // no thread system
    EXPECT_EQ(orphan.CreateThread(0, nullptr, nullptr, 0), ZFAIL);
    EXPECT_FALSE(orphan.IAmRunning());
    EXPECT_EQ(_zthreadfunc(nullptr), static_cast<DWORD>(ZFAIL));
    EXPECT_NE(threadtest::ReadDebugLog().find("_zthreadfunc return fail"), std::string::npos);
}

// A thread started suspended runs only when resumed, and its data pointer
// travels with the object.
TEST_F(ZThreadTest, SuspendedStartAndUserData) {
    Waiter w;
    w.SetThreadSystem(&m_sys);
    int payload = 7;
    w.SetData(&payload);
    ASSERT_EQ(w.CreateThread(0, nullptr, nullptr, CREATE_SUSPENDED), 0);
    EXPECT_TRUE(w.IAmRunning());
    EXPECT_EQ(m_sys.GetThreadCount(), 1u);
    EXPECT_FALSE(w.started);
    ::ResumeThread(w.GetHandle());
    Await([&] { return w.started.load(); }, "resumed start");
    EXPECT_EQ(w.GetData(), &payload);
    EXPECT_TRUE(w.WaitForExitThread());
}

}  // namespace
