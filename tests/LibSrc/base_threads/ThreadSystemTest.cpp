#include "Base/ZThread.h"
#include "Base/ZThreadSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

using threadtest::Await;
using threadtest::RunToEnd;

namespace {

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// A thread body that runs until the test opens its gate, ignoring every
// exit event meanwhile (a thread that "never exits" until told).
struct GatedBody {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    static DWORD Routine(void* arg) {
        auto* self = static_cast<GatedBody*>(arg);
        self->started = true;
        while (!self->open) std::this_thread::yield();
        return 0;
    }
};

TEST(ZThreadSystem, OwnersAreNotCopyable) {
    static_assert(!std::is_copy_constructible_v<ZThreadSystem>);
    static_assert(!std::is_copy_assignable_v<ZThreadSystem>);
    static_assert(!std::is_copy_constructible_v<ZThread>);
    static_assert(!std::is_copy_assignable_v<ZThread>);
}

TEST(ZThreadSystem, InitTwiceMakesNoSecondPairOfEvents) {
    ZThreadSystem sys;
    EXPECT_EQ(sys.GetExitEvent(), nullptr);
    ASSERT_EQ(sys.Init(), 0);
    HANDLE exitEvent = sys.GetExitEvent();
    HANDLE allExited = sys.GetAllExitedEvent();
    ASSERT_NE(exitEvent, nullptr);
    ASSERT_NE(allExited, nullptr);
    EXPECT_FALSE(IsSet(exitEvent));
    EXPECT_TRUE(IsSet(allExited));
    EXPECT_EQ(sys.GetMainThreadData().dwThreadId, GetCurrentThreadId());

    EXPECT_EQ(sys.Init(), 0);
    EXPECT_EQ(sys.GetExitEvent(), exitEvent);
    EXPECT_EQ(sys.GetAllExitedEvent(), allExited);
    sys.Release();
}

// Registering the first thread resets the all-exited event; removing the
// last sets it again. Twenty threads also take the registry past its first
// block of sixteen entries.
TEST(ZThreadSystem, AllExitedFollowsTheRegisteredThreads) {
    ZThreadSystem sys;
    ASSERT_EQ(sys.Init(), 0);
    HANDLE allExited = sys.GetAllExitedEvent();

    constexpr int kThreads = 20;
    std::vector<std::unique_ptr<GatedBody>> bodies;
    std::vector<std::unique_ptr<ZThread>> threads;
    for (int i = 0; i < kThreads; ++i) {
        bodies.push_back(std::make_unique<GatedBody>());
        threads.push_back(std::make_unique<ZThread>());
        threads[i]->SetThreadSystem(&sys);
        ASSERT_EQ(threads[i]->CreateThread(0, &GatedBody::Routine, bodies[i].get(), 0), 0);
        EXPECT_TRUE(threads[i]->IAmRunning());
        EXPECT_FALSE(IsSet(allExited));
    }
    EXPECT_EQ(sys.GetThreadCount(), static_cast<uint32>(kThreads));

    for (int i = 0; i < kThreads; ++i) {
        bodies[i]->open = true;
        ASSERT_TRUE(threads[i]->WaitForExitThread());
        EXPECT_FALSE(threads[i]->IAmRunning());
        EXPECT_EQ(IsSet(allExited), i == kThreads - 1) << "after thread " << i;
    }
    EXPECT_EQ(sys.GetThreadCount(), 0u);
    sys.Release();
}

// With no thread left, Release finds the all-exited event set and returns
// without waiting: under a manual clock nobody moves, so a wait would hang
// (the watchdog would end the test).
TEST(ZThreadSystem, ReleaseWithNoThreadsReturnsAtOnce) {
    platform::ScopedManualClock clock;
    ZThreadSystem sys;
    ASSERT_EQ(sys.Init(), 0);
    RunToEnd([&] { sys.Release(); }, "Release with no threads");

    // A later Init starts with fresh events, exit not set.
    ASSERT_EQ(sys.Init(), 0);
    EXPECT_FALSE(IsSet(sys.GetExitEvent()));
    EXPECT_TRUE(IsSet(sys.GetAllExitedEvent()));
    RunToEnd([&] { sys.Release(); }, "second Release");
}

TEST(ZThreadSystem, ReleaseEndsCooperatingThreads) {
    ZThreadSystem sys;
    ASSERT_EQ(sys.Init(), 0);
    struct Worker : ZThread {
        std::atomic<bool> sawExit{false};
        int32 Run(void*) override {
            while (!ICanExit()) SuspendThread();
            sawExit = true;
            CleanUp();
            return 0;
        }
    } worker;
    worker.SetThreadSystem(&sys);
    ASSERT_EQ(worker.CreateThread(0, nullptr, nullptr, 0), 0);
    RunToEnd([&] { sys.Release(); }, "Release of a cooperating thread");
    EXPECT_EQ(sys.GetThreadCount(), 0u);
    ASSERT_TRUE(worker.WaitForExitThread());
    EXPECT_TRUE(worker.sawExit);
}

// A thread that ignores the exit event outlives Release's wait (measured on
// the manual clock) and even the ZThreadSystem object: the events and the
// registry it uses stay valid, so its later ICanExit, Sleep and clean-up
// touch nothing freed (AddressSanitizer would report it).
TEST(ZThreadSystem, ReleaseTimesOutWithoutFreeingWhatAThreadUses) {
    platform::ScopedManualClock clock;
    auto sys = std::make_unique<ZThreadSystem>();
    ASSERT_EQ(sys->Init(), 0);

    struct Stubborn : ZThread {
        std::atomic<bool> started{false};
        std::atomic<bool> open{false};
        std::atomic<int> sawExit{-1};
        std::atomic<int> sleepResult{-1};
        int32 Run(void*) override {
            started = true;
            while (!open) std::this_thread::yield();
            sawExit = ICanExit() ? 1 : 0;
            sleepResult = Sleep(5000) ? 1 : 0;
            CleanUp();
            return 0;
        }
    } stubborn;
    stubborn.SetThreadSystem(sys.get());
    ASSERT_EQ(stubborn.CreateThread(0, nullptr, nullptr, 0), 0);
    Await([&] { return stubborn.started.load(); }, "thread start");

    const uint64_t before = clock->MonotonicMs();
    RunToEnd([&] { sys->Release(); }, "Release time-out", [&] { clock->Advance(500); });
    EXPECT_GE(clock->MonotonicMs() - before, ZThreadSystem::RELEASE_WAIT_MS);
    EXPECT_NE(threadtest::ReadDebugLog().find("ZThreadSystem::Release() Wait Threads Exit Fail!"),
              std::string::npos);
    EXPECT_EQ(sys->GetThreadCount(), 1u);
    ASSERT_NE(sys->GetExitEvent(), nullptr);
    EXPECT_TRUE(IsSet(sys->GetExitEvent()));
    EXPECT_FALSE(IsSet(sys->GetAllExitedEvent()));

    sys.reset();  // the owner goes while the thread still runs
    stubborn.open = true;
    ASSERT_TRUE(stubborn.WaitForExitThread());
    EXPECT_EQ(stubborn.sawExit, 1);
    EXPECT_EQ(stubborn.sleepResult, 0);  // the system's exit event, still valid
}

TEST(ZThreadSystem, RawRegistrationAndCurrentThreadData) {
    ZThreadSystem sys;
    ASSERT_EQ(sys.Init(), 0);

    ZThreadData self;
    sys.GetCurThreadData(self);
    EXPECT_EQ(self.dwThreadId, GetCurrentThreadId());
    EXPECT_EQ(self.hExitEvent, sys.GetExitEvent());
    ASSERT_NE(self.hThread, nullptr);
    EXPECT_EQ(sys.GetThreadCount(), 0u);  // not registered
    CloseHandle(self.hThread);

    // A suspended start stays registered until it runs.
    GatedBody body;
    body.open = true;
    ZThreadData* entry = sys.CreateThread(0, &GatedBody::Routine, &body, CREATE_SUSPENDED);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(sys.GetThreadCount(), 1u);
    EXPECT_EQ(entry->hExitEvent, sys.GetExitEvent());
    EXPECT_FALSE(body.started);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), entry->hThread, GetCurrentProcess(), &thread,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(body.started);
    CloseHandle(thread);

    sys.KillThread(entry);
    EXPECT_EQ(sys.GetThreadCount(), 0u);
    EXPECT_TRUE(IsSet(sys.GetAllExitedEvent()));
    sys.KillThread(entry);  // a stray second call changes nothing
    EXPECT_EQ(sys.GetThreadCount(), 0u);
    sys.Release();
}

}  // namespace
