#include "kernel/HandleTable.h"
#include "platform/GenericNames.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

TEST(Handle, StaleAndUnknownHandlesFailWithoutTouchingOthers) {
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(a));
    HANDLE b = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(a, b);
    const HANDLE bad[] = {a, nullptr, reinterpret_cast<HANDLE>(uintptr_t{0x12345678}), INVALID_HANDLE_VALUE == a ? b : a};
    for (HANDLE h : bad) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetEvent(h));
    }
    // b is untouched by the failed closes.
    EXPECT_TRUE(SetEvent(b));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(b));
}

// A thread that polls the same handles over and over (without the wait lock
// while they are not signalled) sees every close, by this thread or another,
// and every set or reset in between.
TEST(Handle, RepeatedPollsFollowClosesAndSignals) {
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));
    }
    ASSERT_TRUE(SetEvent(a));
    ASSERT_TRUE(SetEvent(b));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));  // manual reset: stays set
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));  // auto reset: taken by the first poll
    ASSERT_TRUE(ResetEvent(a));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));

    // Closed by another thread while this one keeps polling it.
    std::thread([a] { CloseHandle(a); }).join();
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(a, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));  // the other still resolves
    // A duplicate outlives the closed original.
    HANDLE c = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), b, GetCurrentProcess(), &c, 0, FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(CloseHandle(b));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(b, 0));
    ASSERT_TRUE(SetEvent(c));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(c, 0));
    EXPECT_TRUE(CloseHandle(c));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(c, 0));
}

TEST(Handle, ValuesAreNotReused) {
    std::set<HANDLE> seen;
    for (int i = 0; i < 1000; ++i) {
        HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(seen.insert(h).second);
        CloseHandle(h);
    }
}

TEST(Handle, PseudoHandlesCloseAsANoOp) {
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
}

TEST(Handle, DuplicateNeedsThisProcessAndATarget) {
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE out = nullptr;
    EXPECT_FALSE(DuplicateHandle(e, e, GetCurrentProcess(), &out, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), nullptr, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // DUPLICATE_CLOSE_SOURCE: the new handle names the event, the old is gone.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &out, 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_TRUE(SetEvent(out));
    EXPECT_EQ(WaitForSingleObject(out, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(out));
}

// Another family's object, registered the way files and sockets do.
struct Probe final : platform::kernel::KernelObject {
    Probe(int* closed, int* destroyed) : closed(closed), destroyed(destroyed) {}
    ~Probe() override { ++*destroyed; }
    void OnLastHandleClosed() override { ++*closed; }
    int* closed;
    int* destroyed;
};

TEST(Handle, ForeignObjectsCloseWhenTheLastHandleCloses) {
    int closed = 0, destroyed = 0;
    HANDLE h = platform::kernel::RegisterHandle(std::make_shared<Probe>(&closed, &destroyed));
    ASSERT_NE(h, nullptr);
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, 0));
    EXPECT_NE(platform::kernel::ResolveHandleAs<Probe>(dup), nullptr);
    EXPECT_EQ(platform::kernel::ResolveHandleAs<Probe>(GetCurrentThread()), nullptr);
    // Not waitable: a wait fails rather than blocking forever.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closed, 0);
    {
        auto inUse = platform::kernel::ResolveHandle(dup);
        EXPECT_TRUE(CloseHandle(dup));
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(destroyed, 0);  // an operation still holds it
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(CloseHandle(dup));
    EXPECT_EQ(closed, 1);
}

}  // namespace
