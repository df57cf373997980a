// Recursive critical sections. The lock word is LockCount itself, encoded as
// current Windows does (see Kernel.h), so the engine can read the number of
// waiting threads from it. A waiter that finds the section held registers in
// LockCount and sleeps on a semaphore; Leave hands the section straight to
// one registered waiter (the held bit never clears in between), so nobody
// can slip in ahead of a woken waiter and every wake-up is used.
#include "platform/Kernel.h"

#include <condition_variable>
#include <mutex>

namespace {

constexpr LONG kFree = -1;
constexpr LONG kHeldBit = 1;  // set while free, cleared while held
constexpr LONG kWaiterUnit = 4;

struct Semaphore {
    std::mutex mutex;
    std::condition_variable cv;
    unsigned permits = 0;

    void Post() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++permits;
        }
        cv.notify_one();
    }
    void Take() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return permits > 0; });
        --permits;
    }
};

LONG Load(volatile LONG* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
bool Cas(volatile LONG* p, LONG& expected, LONG desired) {
    return __atomic_compare_exchange_n(p, &expected, desired, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

DWORD Owner(LPCRITICAL_SECTION cs) { return __atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE); }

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
    DWORD me = GetCurrentThreadId();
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

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    DWORD me = GetCurrentThreadId();
    if (Owner(cs) == me) {
        ++cs->RecursionCount;
        return;
    }
    LONG v = Load(&cs->LockCount);
    for (;;) {
        if (v & kHeldBit) {
            if (Cas(&cs->LockCount, v, v & ~kHeldBit)) break;
        } else if (Cas(&cs->LockCount, v, v - kWaiterUnit)) {
            // Registered as a waiter: the holder's Leave hands the section over.
            static_cast<Semaphore*>(cs->Impl)->Take();
            break;
        }
    }
    TakeOwnership(cs, me);
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Only the holder may leave; a stray Leave would corrupt the count.
    if (Owner(cs) != GetCurrentThreadId() || cs->RecursionCount <= 0) return;
    if (--cs->RecursionCount > 0) return;
    __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELEASE);
    LONG v = Load(&cs->LockCount);
    for (;;) {
        if (((~v) >> 2) > 0) {
            // Pass the section to one waiter: it stays held.
            if (Cas(&cs->LockCount, v, v + kWaiterUnit)) {
                static_cast<Semaphore*>(cs->Impl)->Post();
                return;
            }
        } else if (Cas(&cs->LockCount, v, v | kHeldBit)) {
            return;
        }
    }
}
