#include "Base/ZTimer.h"

#include "Base/ZDebug.h"
#include "platform/Clock.h"
#include "platform/Message.h"

#include <new>

ZTimer::~ZTimer() {
    // Run reads this object's period: join before it goes.
    StopAndJoin();
}

int32 ZTimer::SetTimer(DWORD periodMs, ZThreadRoutine routine, void* arg) {
    // The running loop reads the period until its CleanUp: a second start
    // is refused before it could change the period under it.
    if (IAmRunning()) return ZRet(ZFAIL, "ZTimer::SetTimer CreateThread fail!");
    m_period = periodMs;
    int32 code = CreateThread(0, routine, arg, 0);
    if (code != ZOK) return ZRet(code, "ZTimer::SetTimer CreateThread fail!");
    return ZOK;
}

int32 ZTimer::Run(void* arg) {
    ZThreadRoutine routine = GetRoutine();
    for (;;) {
        DWORD start = timeGetTime();
        if (routine) routine(arg);
        DWORD elapsed = timeGetTime() - start;
        // A routine slower than the period is called again at once.
        if (elapsed < m_period && !Sleep(m_period - elapsed)) break;
        if (ICanExit()) break;
    }
    CleanUp();
    return 0;
}

// ---- Window timers ---------------------------------------------------------

_zwndTimer* _zwndtimer_set(ZThreadSystem* system, HWND window, DWORD id, DWORD periodMs) {
    auto* record = new (std::nothrow) _zwndTimer{window, id, nullptr, 0};
    if (!record) return nullptr;
    record->pTimer = new (std::nothrow) ZTimer();
    if (!record->pTimer) {
        ZRet(ZFAIL, "ZTimer::SetTimer CreateThread fail!");
        return record;
    }
    record->pTimer->SetThreadSystem(system);
    if (record->pTimer->SetTimer(periodMs, _zwndtimer_func, record) != ZOK)
        ZRet(ZFAIL, "ZTimer::SetTimer CreateThread fail!");
    return record;
}

DWORD _zwndtimer_func(void* arg) {
    auto* record = static_cast<_zwndTimer*>(arg);
    if (!record) return 0;
    // Count the tick before posting it, so an acknowledge can never arrive
    // before the count it lowers.
    if (InterlockedIncrement(&record->nTicks) > ZWNDTIMER_MAX_PENDING) {
        InterlockedDecrement(&record->nTicks);
        return 0;
    }
    if (!PostMessageA(record->hWnd, ZWM_TIMER, record->dwID, 0)) {
        // Not delivered (the window is gone): nothing to acknowledge.
        InterlockedDecrement(&record->nTicks);
    }
    return 0;
}

void _zwndtimer_ack(_zwndTimer* record) {
    if (!record) return;
    LONG seen = record->nTicks;
    while (seen > 0) {
        LONG before = InterlockedCompareExchange(&record->nTicks, seen - 1, seen);
        if (before == seen) return;
        seen = before;
    }
}

void _zwndtimer_kill(_zwndTimer*& record) {
    if (!record) return;
    _zwndTimer* doomed = record;
    record = nullptr;
    if (doomed->pTimer && !doomed->pTimer->WaitForExitThread()) {
        // The timer thread still runs and uses both: keep them.
        Debug("_zwndtimer_kill: timer %u did not end, keeping it",
              static_cast<unsigned>(doomed->dwID));
        return;
    }
    delete doomed->pTimer;
    delete doomed;
}
