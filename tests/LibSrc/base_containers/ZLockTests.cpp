/*
 * Exercises ZCriticalSection, ZInterlockedVol and ZLock_Leader, checking the counts and states
 * each one reports, partly from several threads. No call reports the moment a thread starts to
 * block, so waiting threads are observed by polling with Eventually. Each test joins every thread
 * before its final checks, so no worker outlives the objects it captures by reference.
 */
#include "Base/ZLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible<ZCriticalSection>::value, "a live section is never copied");
static_assert(!std::is_copy_assignable<ZCriticalSection>::value, "a live section is never copied");
static_assert(!std::is_copy_constructible<ZLock_Leader>::value, "");
static_assert(!std::is_copy_constructible<ZInterlockedVol>::value, "");

template <class Pred>
bool Eventually(Pred pred) {
    // Polls once a millisecond for up to 60000 tries, then gives the predicate one last look, so a
    // slow machine only delays the verdict.
    for (int i = 0; i < 60000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

TEST(ZCriticalSection, CountsWaitingThreads) {
    ZCriticalSection cs;
    EXPECT_EQ(cs.GetLockedThreadCount(), 0);
    cs.Lock();
    cs.Lock();  // recursive
    // The owner holding the section twice does not count as a waiting thread.
    EXPECT_EQ(cs.GetLockedThreadCount(), 0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // std::lock_guard calls lowercase lock() and unlock(), so the class provides those
            // alongside Lock and Unlock.
            std::lock_guard<ZCriticalSection> hold(cs);
        });
    EXPECT_TRUE(Eventually([&] { return cs.GetLockedThreadCount() == 3; }));
    cs.Unlock();
    // One Unlock of a twice-taken lock still leaves it held, so all three threads stay waiting.
    EXPECT_EQ(cs.GetLockedThreadCount(), 3);  // still held once
    cs.Unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(cs.GetLockedThreadCount(), 0);
    // Once every waiter has taken and released the section, it is free for TryLock.
    EXPECT_TRUE(cs.TryLock());
    cs.Unlock();
}

TEST(ZInterlockedVol, ValuesAndSpinWaits) {
    ZInterlockedVol v(5);
    EXPECT_EQ(v.Inc(), 6);
    EXPECT_EQ(v.Dec(), 5);
    // SetVol returns the value it replaced.
    EXPECT_EQ(v.SetVol(1), 5);
    EXPECT_EQ(v.GetVol(), 1);

    // Hand-off: the worker waits for 1 and swaps in 2; we wait for 2.
    v.SetVol(0);
    // The worker spins until the value is 1 and then stores 2, so the main thread's Wait(2) can
    // only return after that swap.
    std::thread worker([&] { v.Wait(1, 2); });
    v.SetVol(1);
    v.Wait(2);
    worker.join();
    EXPECT_EQ(v.GetVol(), 2);
}

TEST(ZLockLeader, StatesAndCounts) {
    ZLock_Leader lock;
    EXPECT_EQ(lock.GetState(), 0);
    lock.NormalLock();
    lock.NormalLock();
    // Normal locks share the lock: two of them give state 1 and a count of 2.
    EXPECT_EQ(lock.GetState(), 1);
    EXPECT_EQ(lock.GetCount(), 2);
    lock.NormalUnlock();
    EXPECT_EQ(lock.GetState(), 1);
    lock.NormalUnlock();
    EXPECT_EQ(lock.GetState(), 0);
    lock.NormalUnlock();  // stray: stays free
    EXPECT_EQ(lock.GetState(), 0);
    lock.LeaderLock();
    // A held leader lock reports state -1, kept apart from the positive shared state.
    EXPECT_EQ(lock.GetState(), -1);
    lock.NormalUnlock();  // stray: does not release the leader
    EXPECT_EQ(lock.GetState(), -1);
    lock.LeaderUnlock();
    EXPECT_EQ(lock.GetState(), 0);
}

TEST(ZLockLeader, LeaderIsNeverConcurrentWithAReader) {
    // Bounded by iteration counts: readers finish their rounds, so the
    // leader gets its turns even if readers keep the lock busy meanwhile.
    constexpr int kReaders = 4, kReaderRounds = 20000, kLeaderRounds = 2000;
    ZLock_Leader lock;
    std::atomic<int> readersInside{0};
    std::atomic<bool> leaderInside{false};
    std::atomic<int> violations{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kReaderRounds; ++i) {
                lock.NormalLock();
                ++readersInside;
                // A reader that sees leaderInside while it holds its own lock means the leader got
                // in alongside it.
                if (leaderInside.load()) ++violations;
                --readersInside;
                lock.NormalUnlock();
                if (i % 64 == 0) std::this_thread::yield();
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kLeaderRounds; ++i) {
            lock.LeaderLock();
            leaderInside = true;
            // Any reader counted inside while the leader holds the lock is the same violation seen
            // from the other side.
            if (readersInside.load() != 0) ++violations;
            leaderInside = false;
            lock.LeaderUnlock();
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(violations.load(), 0);
    // After all rounds have been released, the lock must be back to free.
    EXPECT_EQ(lock.GetState(), 0);
}

}  // namespace
