// Engine timers and the window timers built on them.
//
// A ZTimer is an engine thread that calls a routine once per period until
// its exit event, the thread system's exit event or its wake event fires
// (so WakeUp ends a timer). A routine slower than the period is called again
// at once. Periods are measured on the platform clock.
//
// A window timer posts WM_USER+13 (wParam = timer id, lParam 0) to a window
// at each tick while fewer than two ticks are unhandled. The window that
// handles WM_USER+13 calls _zwndtimer_ack for each one, which lets the next
// ticks through; without it the timer falls silent after two ticks.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZThread.h"
#include "Base/ZType.h"
#include "platform/Types.h"

class OSTREL_API ZTimer : public ZThread {
public:
    ZTimer() = default;
    ~ZTimer() override;

    // Stores the period and starts the thread (stack 0, flags 0) calling
    // `routine(arg)` each period. Returns 0, or the failure code after
    // logging "ZTimer::SetTimer CreateThread fail!" (also while the timer
    // still runs; its period then stays).
    int32 SetTimer(DWORD periodMs, ZThreadRoutine routine, void* arg);
    DWORD GetPeriod() const { return m_period; }

    int32 Run(void* arg) override;

private:
    DWORD m_period = 0;
};

// The tick message of window timers.
constexpr UINT ZWM_TIMER = 0x0400 + 13;  // WM_USER+13

// At most this many ticks are posted and not yet acknowledged.
constexpr LONG ZWNDTIMER_MAX_PENDING = 2;

struct _zwndTimer {
    HWND hWnd;
    DWORD dwID;
    ZTimer* pTimer;
    volatile LONG nTicks;  // posted, not yet acknowledged (interlocked)
};

// Makes a record for `window` and starts its timer on `system` with the
// period. When the start fails it logs "ZTimer::SetTimer CreateThread fail!"
// and still returns the record (which then never ticks); null only when the
// record cannot be allocated.
OSTREL_API _zwndTimer* _zwndtimer_set(ZThreadSystem* system, HWND window, DWORD id, DWORD periodMs);

// The timer routine (argument: the record): posts one tick unless
// ZWNDTIMER_MAX_PENDING are unhandled. Returns 0.
OSTREL_API DWORD _zwndtimer_func(void* record);

// The window calls this once for each WM_USER+13 it handles. The count never
// goes below 0, so a stray acknowledge is harmless.
OSTREL_API void _zwndtimer_ack(_zwndTimer* record);

// Ends the record's timer, waits for its thread, deletes the timer and the
// record and nulls `record`. When the thread does not end in time, timer and
// record are kept (leaked, logged) because the thread still uses them.
OSTREL_API void _zwndtimer_kill(_zwndTimer*& record);
