// The engine's interlocked counter and spin reader/writer lock.
#include "Base/ZLock.h"

ZInterlockedVol::~ZInterlockedVol() { InterlockedExchange(&m_vol, 0); }

int32 ZInterlockedVol::Inc() { return InterlockedIncrement(&m_vol); }
int32 ZInterlockedVol::Dec() { return InterlockedDecrement(&m_vol); }
int32 ZInterlockedVol::GetVol() { return InterlockedCompareExchange(&m_vol, 0, 0); }
int32 ZInterlockedVol::SetVol(int32 v) { return InterlockedExchange(&m_vol, v); }

void ZInterlockedVol::Wait(int32 compare, int32 exchange) {
    while (InterlockedCompareExchange(&m_vol, exchange, compare) != compare) Sleep(0);
}

void ZInterlockedVol::Wait(int32 v) {
    while (InterlockedCompareExchange(&m_vol, v, v) != v) Sleep(0);
}

void ZLock_Leader::LeaderLock() {
    while (InterlockedCompareExchange(&m_word, -1, 0) != 0) Sleep(0);
}

void ZLock_Leader::LeaderUnlock() { InterlockedExchange(&m_word, 0); }

void ZLock_Leader::NormalLock() {
    for (;;) {
        LONG seen = InterlockedCompareExchange(&m_word, 0, 0);
        // Join only from a value seen in this very compare-exchange: if the
        // last holder left (0) or a leader entered (-1) in between, the
        // exchange fails and we look again.
        if (seen >= 0) {
            if (InterlockedCompareExchange(&m_word, seen + 1, seen) == seen) return;
        } else {
            Sleep(0);  // the leader holds it
        }
    }
}

void ZLock_Leader::NormalUnlock() {
    for (;;) {
        LONG seen = InterlockedCompareExchange(&m_word, 0, 0);
        if (seen <= 0) return;  // not held by normal holders: a stray unlock changes nothing
        if (InterlockedCompareExchange(&m_word, seen - 1, seen) == seen) return;
    }
}

int32 ZLock_Leader::GetState() const {
    LONG w = __atomic_load_n(&m_word, __ATOMIC_SEQ_CST);
    return w < 0 ? -1 : (w > 0 ? 1 : 0);
}

int32 ZLock_Leader::GetCount() const {
    LONG w = __atomic_load_n(&m_word, __ATOMIC_SEQ_CST);
    return w > 0 ? w : 0;
}
