// What the window system asks of the presenter in force (platform/Presenter.h).
#pragma once

#include "platform/Types.h"

#include <atomic>

namespace platform::user {
class WindowUser;
}

namespace platform::present {

extern std::atomic<bool> g_presenterActive;

// True while a back end other than headless is in force: only then does the
// window system record what it draws for it. One relaxed load.
inline bool Present_Active() { return g_presenterActive.load(std::memory_order_relaxed); }

// Chooses the presenter (OSTREL_PRESENTER) and starts the input-script player
// (OSTREL_INPUT_SCRIPT), once per process; the window system calls it as
// each window is made. Any thread, holding no lock.
void Present_Start();

// The calling thread's message queue ran dry: tells the presenter what
// changed in this thread's top-level windows and shows what they drew.
// Holding no lock.
void Present_Sync();

// A top-level window is being destroyed: the presenter drops it now.
// Holding no lock.
void Present_WindowGone(HWND hwnd);

// A DC may draw on `rect` (surface coordinates) of a top-level window's
// surface: it is shown at the next Present_Sync. Window system lock held.
void Present_NoteDirtyLocked(user::WindowUser& root, const RECT& rect);

}  // namespace platform::present
