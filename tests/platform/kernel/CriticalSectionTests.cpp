#include "KernelTestUtil.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <sys/single_threaded.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

class CriticalSectionTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeCriticalSection(&cs); }
    void TearDown() override { DeleteCriticalSection(&cs); }
    // Read atomically: other threads change the word meanwhile.
    LONG Waiting() const { return (~__atomic_load_n(&cs.LockCount, __ATOMIC_RELAXED)) >> 2; }
    CRITICAL_SECTION cs;
};

TEST_F(CriticalSectionTest, RecursionIsCountedAndLockCountEncodesHeld) {
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.OwningThread, 0u);
    for (int i = 1; i <= 3; ++i) {
        EnterCriticalSection(&cs);
        EXPECT_EQ(cs.RecursionCount, i);
        EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
        EXPECT_EQ(cs.LockCount, -2);
        EXPECT_EQ(Waiting(), 0);
    }
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(cs.RecursionCount, 4);
    for (int i = 0; i < 4; ++i) LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.RecursionCount, 0);
    EXPECT_EQ(cs.OwningThread, 0u);
}

TEST_F(CriticalSectionTest, OtherThreadsWaitAndAreCountedInLockCount) {
    EnterCriticalSection(&cs);
    BOOL tried = TRUE;
    std::thread([&] { tried = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(tried);

    std::atomic<int> inside{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            EnterCriticalSection(&cs);
            ++inside;
            LeaveCriticalSection(&cs);
        });
    ASSERT_TRUE(kernel_test::Eventually([&] { return Waiting() == 2; }));
    EXPECT_EQ(inside.load(), 0);
    LeaveCriticalSection(&cs);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(inside.load(), 2);
    EXPECT_EQ(cs.LockCount, -1);
}

TEST_F(CriticalSectionTest, ExcludesUnderContention) {
    long counter = 0;  // plain: only the section protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 6 * 20000);
    EXPECT_EQ(cs.LockCount, -1);
}

TEST_F(CriticalSectionTest, LeaveByANonOwnerIsIgnored) {
    EnterCriticalSection(&cs);
    std::thread([&] { LeaveCriticalSection(&cs); }).join();
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    EXPECT_EQ(cs.LockCount, -2);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
}

// A process that has one thread takes and frees sections without the atomic
// step. Run in a freshly started copy of this program (the suite's own
// process has threads by now): a section taken while the process has one
// thread, and still held when a second starts, keeps the newcomer out until
// it is left, and then lets it in; recursion and the lock count read as
// usual throughout.
void HoldAcrossTheFirstThread() {
    if (!__libc_single_threaded) std::_Exit(2);  // the copy already had threads: nothing tested
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    if (cs.LockCount != -2 || cs.RecursionCount != 2 || cs.OwningThread != GetCurrentThreadId()) std::_Exit(3);
    LeaveCriticalSection(&cs);
    std::atomic<int> stage{0};
    std::thread other([&] {
        stage = TryEnterCriticalSection(&cs) ? 9 : 1;
        EnterCriticalSection(&cs);  // waits for the Leave below
        stage = 2;
        LeaveCriticalSection(&cs);
    });
    while (stage.load() == 0) std::this_thread::yield();
    if (stage.load() != 1) std::_Exit(4);
    // The newcomer registers as a waiter on the section the lone thread took.
    while ((~__atomic_load_n(&cs.LockCount, __ATOMIC_RELAXED)) >> 2 != 1) std::this_thread::yield();
    if (stage.load() != 1) std::_Exit(5);
    LeaveCriticalSection(&cs);
    other.join();
    if (stage.load() != 2 || cs.LockCount != -1 || cs.OwningThread != 0) std::_Exit(6);
    DeleteCriticalSection(&cs);
    std::_Exit(0);
}

TEST(CriticalSectionAlone, ASectionHeldWhenTheFirstThreadStartsStillExcludesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a fork of this one
    EXPECT_EXIT(HoldAcrossTheFirstThread(), ::testing::ExitedWithCode(0), "");
}

TEST(Interlocked, ReturnValuesAreThoseOfWindows) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    int a = 0, b = 0;
    PVOID volatile p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
    EXPECT_EQ(p, &a);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
    volatile LONG v = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) InterlockedIncrement(&v);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(v, 200000);
}

}  // namespace
