// Running window procedures: direct calls, sends across threads, and the
// default procedure.
#pragma once

#include "window/WindowRecord.h"

namespace platform::window {

// Calls the window's procedure on the calling thread. A text message from a
// caller speaking the other character form is converted both ways. The
// record stays alive for the whole call even if the procedure destroys it.
LRESULT Window_CallProc(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam,
                        CharSet caller);

// SendMessage's core. On the owning thread the procedure runs directly.
// Otherwise the message is queued to the owner and the caller waits, running
// messages sent to its own thread meanwhile (two threads may send to each
// other); if the window is retired or its thread ends first, the result is 0.
LRESULT Window_Send(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam,
                    CharSet caller);

// Remembers which character form `proc` speaks (from RegisterClass or
// SetWindowLongPtr), so CallWindowProc can convert text messages for it as
// Windows' procedure thunks do. Lock held.
void Proc_RememberLocked(WNDPROC proc, CharSet charSet);

LRESULT Window_DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, CharSet charSet);

}  // namespace platform::window
