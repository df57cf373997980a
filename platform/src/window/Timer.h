// Window and thread timers. A timer lives in the queue of the thread that
// owns its window (or that set it, for a thread timer) and yields WM_TIMER
// only when that queue has nothing else to retrieve. It is due once its
// period has passed on the clock in force; taking its WM_TIMER schedules the
// next one a full period later, so a late timer is delivered once.
#pragma once

#include "window/MessageQueue.h"

namespace platform::window {

// The shortest and longest periods SetTimer accepts; others are clamped.
constexpr uint32_t kTimerMinimumMs = 10;
constexpr uint32_t kTimerMaximumMs = 0x7FFFFFFF;

// Whether a retrieval filter (window, message range) admits a message.
// `filter` may be null (any), a window, or (HWND)-1 (thread messages only).
bool Message_Matches(HWND hwnd, UINT message, HWND filter, UINT filterMin, UINT filterMax);

// The earliest due timer the filter admits, or null. Queue mutex held.
TimerEntry* Timer_DueLocked(MessageQueue& queue, HWND filter, UINT filterMin, UINT filterMax,
                            uint64_t now);
// When the next timer the filter admits falls due (kNoDeadline if none). Queue mutex held.
uint64_t Timer_NextDueLocked(MessageQueue& queue, HWND filter, UINT filterMin, UINT filterMax);

// True when the timer (hwnd, id) exists and was set with `proc`: only then
// may DispatchMessage call the procedure a WM_TIMER names.
bool Timer_HasProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

}  // namespace platform::window
