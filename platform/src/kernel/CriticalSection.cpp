// Recursive critical sections. The lock word is LockCount itself, encoded as
// current Windows does (see Kernel.h), so the engine can read the number of
// waiting threads from it.
//
// Enter takes a free section with one compare-exchange. A thread that finds
// it held registers as a waiter in LockCount and sleeps on a semaphore
// (spinning first was measured to slow busy sections down: spinners steal
// the holder's cache line). Leave frees the section and, when waiters are
// registered, deregisters one and wakes it; the woken thread competes again rather than being handed the
// section, so a busy section does not convoy through sleeping threads.
// A registration always happens in the same compare-exchange that saw the
// section held, so a Leave after it always sees the waiter: no lost wake-up.
//
// While the process has a single thread (the C library says so, and says so
// only while no second thread was ever started), nobody else can read or
// change a section, so Enter and Leave write the same words without the
// bus-locked step. The thread that reads "single" is the only one that could
// start another, and starting a thread orders every write before it, so a
// section held across the start is seen held by the new thread, and the
// holder's Leave, now in a threaded process, takes the atomic path.
#include "platform/Kernel.h"

#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr LONG kFree = -1;
constexpr LONG kHeldBit = 1;  // set while free, cleared while held
constexpr LONG kWaiterUnit = 4;

inline LONG Waiters(LONG v) { return (~v) >> 2; }

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the futex word is the atomic itself");

struct Semaphore {
    std::atomic<int> permits{0};
    std::atomic<int> sleepers{0};

    void Post() {
        // Both sides are sequentially consistent: either this sees the
        // sleeper, or the sleeper's futex check sees the new permit.
        permits.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) > 0)
            syscall(SYS_futex, reinterpret_cast<int*>(&permits), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    void Take() {
        for (;;) {
            int v = permits.load(std::memory_order_acquire);
            while (v > 0) {
                if (permits.compare_exchange_weak(v, v - 1, std::memory_order_acquire)) return;
            }
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            // Sleeps only while the count is still 0; a Post in between makes
            // the call return at once.
            syscall(SYS_futex, reinterpret_cast<int*>(&permits), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
};

LONG Load(volatile LONG* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
bool Cas(volatile LONG* p, LONG& expected, LONG desired) {
    return __atomic_compare_exchange_n(p, &expected, desired, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

DWORD Owner(LPCRITICAL_SECTION cs) { return __atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE); }

// The calling thread's id as GetCurrentThreadId gives it, read here without a
// call through the library's symbol table (Enter and Leave ask every time).
thread_local DWORD t_tid __attribute__((tls_model("initial-exec"))) = 0;

__attribute__((noinline, cold)) DWORD FirstMe() { return t_tid = GetCurrentThreadId(); }

DWORD Me() {
    const DWORD tid = t_tid;
    return __builtin_expect(tid != 0, 1) ? tid : FirstMe();
}

bool SingleThreaded() { return __libc_single_threaded != 0; }

void TakeOwnership(LPCRITICAL_SECTION cs, DWORD me) {
    __atomic_store_n(&cs->OwningThread, me, __ATOMIC_RELEASE);
    cs->RecursionCount = 1;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    cs->Impl = new Semaphore;
    cs->LockCount = kFree;
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<Semaphore*>(cs->Impl);
    cs->Impl = nullptr;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    DWORD me = Me();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return TRUE;
    }
    LONG v = Load(&cs->LockCount);
    while (v & kHeldBit) {
        if (Cas(&cs->LockCount, v, v & ~kHeldBit)) {
            TakeOwnership(cs, me);
            return TRUE;
        }
    }
    return FALSE;
}

// A section held by another thread: wait for it (out of line, so that the
// common cases below need no saved registers).
static __attribute__((noinline)) void EnterContended(LPCRITICAL_SECTION cs, DWORD me) {
    LONG v = Load(&cs->LockCount);
    for (;;) {
        if (v & kHeldBit) {
            if (Cas(&cs->LockCount, v, v & ~kHeldBit)) break;
            continue;
        }
        if (Cas(&cs->LockCount, v, v - kWaiterUnit)) {
            // Registered while it was held: the Leave that deregisters us wakes us.
            static_cast<Semaphore*>(cs->Impl)->Take();
            v = Load(&cs->LockCount);
        }
    }
    TakeOwnership(cs, me);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    // A section this thread holds already is taken again without any atomic
    // operation (only this thread ever writes its own id there, and clears
    // it before it lets the section go).
    DWORD me = Me();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return;
    }
    // The only thread: a free section is taken with plain writes (it cannot
    // be held by anyone else, nor have waiters).
    if (SingleThreaded() && cs->LockCount == kFree) {
        cs->LockCount = kFree & ~kHeldBit;
        TakeOwnership(cs, me);
        return;
    }
    // The uncontended case: one compare-exchange of a free section without
    // waiters, nothing else atomic and no system call.
    LONG expected = kFree;
    if (__atomic_compare_exchange_n(&cs->LockCount, &expected, kFree & ~kHeldBit, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED)) {
        TakeOwnership(cs, me);
        return;
    }
    EnterContended(cs, me);
}

// Waiters are registered: wake one (out of line, as EnterContended).
static __attribute__((noinline)) void LeaveContended(LPCRITICAL_SECTION cs) {
    LONG v = Load(&cs->LockCount);
    for (;;) {
        if (Waiters(v) > 0) {
            if (Cas(&cs->LockCount, v, (v | kHeldBit) + kWaiterUnit)) {
                static_cast<Semaphore*>(cs->Impl)->Post();
                return;
            }
        } else if (Cas(&cs->LockCount, v, v | kHeldBit)) {
            return;
        }
    }
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Only the holder may leave; a stray Leave would corrupt the count.
    if (Owner(cs) != Me() || cs->RecursionCount <= 0) return;
    if (--cs->RecursionCount > 0) return;
    __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELEASE);
    // The only thread: nobody waits, the section becomes free.
    if (SingleThreaded() && cs->LockCount == (kFree & ~kHeldBit)) {
        cs->LockCount = kFree;
        return;
    }
    // The uncontended case: held without waiters becomes free in one
    // compare-exchange.
    LONG v = kFree & ~kHeldBit;
    if (__atomic_compare_exchange_n(&cs->LockCount, &v, kFree, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) return;
    LeaveContended(cs);
}
