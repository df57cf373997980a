/*
 * Tests the emulated thread calls: creation, suspended start, exit codes, handle lifetime, stack
 * size and thread ids. Routine runs on each created thread with a Shared record. It stores its
 * kernel id, waits for the go event when one is given, reads its own stack size through pthread,
 * sets ran and returns 42. Holding a thread on go lets a test see it as still running
 * (STILL_ACTIVE, handle not signalled) before releasing it. The 60000 ms waits only bound a hang.
 */
#include "KernelTestUtil.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Written by the created thread and read by the test only after the thread handle is signalled, or
// through atomics.
struct Shared {
    std::atomic<DWORD> seenId{0};
    std::atomic<bool> ran{false};
    HANDLE go = nullptr;  // the routine waits for it when set
    size_t stackSize = 0;
};

DWORD Routine(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    s->seenId = GetCurrentThreadId();
    // Stays blocked until the test sets go, so the test can observe the running state first.
    if (s->go) WaitForSingleObject(s->go, 60000);
    pthread_attr_t attr;
    // Reads the real stack size of the running thread; the field stays 0 if pthread cannot report
    // it.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &s->stackSize);
        pthread_attr_destroy(&attr);
    }
    s->ran = true;
    return 42;
}

TEST(Thread, HandleIsSignalledAtTheEndWithTheExitCode) {
    Shared s;
    s.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, Routine, &s, 0, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(GetThreadId(t), tid);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    // The thread is blocked on go, so it has no exit code yet.
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    SetEvent(s.go);
    EXPECT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(s.seenId.load(), tid);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(t));
    CloseHandle(s.go);
}

TEST(Thread, SuspendedThreadStartsOnResume) {
    Shared s;
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, Routine, &s, CREATE_SUSPENDED, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);  // the id is known before the thread runs
    EXPECT_EQ(GetThreadId(t), tid);
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(s.ran.load());
    // Returns the previous suspend count: 1 for a thread created suspended, and 0 below once it is
    // no longer suspended.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(s.ran.load());
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Thread, ClosingTheHandleOfARunningThreadDoesNotStopIt) {
    Shared s;
    s.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, Routine, &s, 0, nullptr);
    ASSERT_NE(t, nullptr);
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &dup, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(dup, t);
    // Closing one of two handles leaves the thread object alive through the duplicate.
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(s.go);
    // The duplicate still names the thread, which runs to its end.
    EXPECT_EQ(WaitForSingleObject(dup, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(s.ran.load());
    EXPECT_TRUE(CloseHandle(dup));
    // A second close of the same handle value fails.
    EXPECT_FALSE(CloseHandle(dup));
    CloseHandle(s.go);
}

TEST(Thread, ThreadMayEndWithNoHandleLeft) {
    Shared s;
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    s.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE pair[2] = {s.go, done};
    // The thread only sees the go and done handles through pair, which stays alive because the
    // test waits for done before returning.
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* h = static_cast<HANDLE*>(p);
        WaitForSingleObject(h[0], 60000);
        SetEvent(h[1]);
        return 0;
    }, pair, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The only handle is closed before the thread is released, so it runs to its end with no
    // handle naming it.
    CloseHandle(t);
    SetEvent(s.go);
    EXPECT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
    CloseHandle(done);
    CloseHandle(s.go);
}

TEST(Thread, StackSizeIsHonoured) {
    Shared s;
    HANDLE t = CreateThread(nullptr, 4 * 1024 * 1024, Routine, &s, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
    // Only a lower bound is checked, so a larger stack also passes.
    EXPECT_GE(s.stackSize, 4u * 1024 * 1024);
    CloseHandle(t);
}

TEST(Thread, IdsAreTheKernelIds) {
    // Ids match the Linux kernel's thread and process ids.
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
}

TEST(Thread, DuplicatedPseudoHandleOfAForeignThreadIsWaitable) {
    HANDLE real = nullptr;
    DWORD id = 0;
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ready{false};
    std::thread worker([&] {
        id = GetCurrentThreadId();
        // Turns this thread's pseudo-handle into a real handle, which still names the worker when
        // used from the main thread.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        // Stored after real and id, so once the main thread sees ready it also sees both values.
        ready = true;
        WaitForSingleObject(release, 60000);
    });
    ASSERT_TRUE(kernel_test::Eventually([&] { return ready.load(); }));
    ASSERT_NE(real, nullptr);
    EXPECT_NE(real, GetCurrentThread());
    EXPECT_EQ(GetThreadId(real), id);
    // The worker is blocked on release, so its handle is not yet signalled.
    EXPECT_EQ(WaitForSingleObject(real, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(real, 60000), WAIT_OBJECT_0);
    worker.join();
    EXPECT_TRUE(CloseHandle(real));
    CloseHandle(release);
}

TEST(Thread, BadArgumentsFail) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(ev, &code));  // an event is not a thread
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The failure value is (DWORD)-1, and GetThreadId gives 0 for a handle that is not a thread.
    EXPECT_EQ(ResumeThread(ev), static_cast<DWORD>(-1));
    EXPECT_EQ(GetThreadId(ev), 0u);
    CloseHandle(ev);
}

}  // namespace
