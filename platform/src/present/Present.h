// What the window system asks of the presenter in force (platform/Presenter.h).
// The layers below call these through the hooks the message core declares
// (window/WindowHooks.h), which Present.cpp installs as the library loads.
#pragma once

#include "platform/Types.h"
#include "window/WindowHooks.h"

namespace platform::present {

// True while a back end other than headless is in force: only then does the
// window system record what it draws for it. One relaxed load.
inline bool Present_Active() { return window::Window_Presenting(); }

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

}  // namespace platform::present
