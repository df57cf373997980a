// The engine's locks: a critical-section wrapper every library guards its
// tables with, an interlocked counter with spin waits, and a spin
// reader/writer lock with one exclusive "leader".
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "platform/Kernel.h"

// One operating-system critical section, recursive. Not copyable: a copy
// would share (and later delete twice) a live section.
class OSTREL_API ZCriticalSection {
public:
    ZCriticalSection() { InitializeCriticalSection(&m_cs); }
    ~ZCriticalSection() { DeleteCriticalSection(&m_cs); }
    ZCriticalSection(const ZCriticalSection&) = delete;
    ZCriticalSection& operator=(const ZCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }
    bool TryLock() { return TryEnterCriticalSection(&m_cs) != FALSE; }
    // Threads waiting for the section (not counting the holder), read from
    // the section's lock count: (~LockCount) >> 2. Any thread may ask while
    // others enter and leave, so the word is read atomically.
    int32 GetLockedThreadCount() const {
        return static_cast<int32>(~__atomic_load_n(&m_cs.LockCount, __ATOMIC_RELAXED)) >> 2;
    }

    // BasicLockable, so std::lock_guard<ZCriticalSection> works.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a ZCriticalSection for the life of the object.
class OSTREL_API ZAutoLock {
public:
    explicit ZAutoLock(ZCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~ZAutoLock() { m_cs.Unlock(); }
    ZAutoLock(const ZAutoLock&) = delete;
    ZAutoLock& operator=(const ZAutoLock&) = delete;

private:
    ZCriticalSection& m_cs;
};

// A signed 32-bit value changed only with interlocked operations. Waits spin
// with Sleep(0) between tries and never block in the kernel.
class OSTREL_API ZInterlockedVol {
public:
    explicit ZInterlockedVol(int32 v = 0) : m_vol(v) {}
    ~ZInterlockedVol();
    ZInterlockedVol(const ZInterlockedVol&) = delete;
    ZInterlockedVol& operator=(const ZInterlockedVol&) = delete;

    int32 Inc();  // returns the new value
    int32 Dec();  // returns the new value
    int32 GetVol();
    int32 SetVol(int32 v);  // returns the old value
    // Spins until the value equals `compare` and replaces it by `exchange`
    // in one compare-exchange.
    void Wait(int32 compare, int32 exchange);
    // Spins until the value equals `v`; leaves it unchanged.
    void Wait(int32 v);

private:
    volatile LONG m_vol;
};

// A spin reader/writer lock: any number of normal holders, or one leader,
// never both. State and holder count live in one word changed by
// compare-exchange, so joining the shared lock and the last holder's
// release cannot interleave with a leader's entry. A waiting leader does not
// block new normal holders (the lock favours readers, as the engine's did).
class OSTREL_API ZLock_Leader {
public:
    ZLock_Leader() = default;
    ~ZLock_Leader() = default;
    ZLock_Leader(const ZLock_Leader&) = delete;
    ZLock_Leader& operator=(const ZLock_Leader&) = delete;

    void LeaderLock();
    void LeaderUnlock();
    void NormalLock();
    void NormalUnlock();

    // 0 free, -1 held by the leader, 1 held by normal holders.
    int32 GetState() const;
    // Number of normal holders.
    int32 GetCount() const;

private:
    // -1: the leader holds it; 0: free; n > 0: n normal holders.
    volatile LONG m_word = 0;
};
