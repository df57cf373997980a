// Running window procedures: direct calls, sends across threads, and the
// default procedure.
#pragma once

#include "window/WindowRecord.h"

#include <cstdint>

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

// Window_Send that gives up at `deadline` (the clock in force): true with
// the answer in *result when the procedure ran in time; false when the
// window is gone, its thread ended or the time ran out (the owner still runs
// a message queued already, and its answer is dropped).
bool Window_SendUntil(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam, CharSet caller,
                      uint64_t deadline, LRESULT* result);

// Remembers which character form `proc` speaks (from RegisterClass or
// SetWindowLongPtr), so CallWindowProc can convert text messages for it as
// Windows' procedure thunks do. Lock held.
void Proc_RememberLocked(WNDPROC proc, CharSet charSet);

// A window procedure's form that takes the object the window serves in
// place of the handle, so that it need not look the object up.
using ObjectProc = LRESULT (*)(void* object, UINT message, WPARAM wParam, LPARAM lParam);

// Binds `object` to a window for as long as its procedure is `proc`: a send
// on the window's own thread then calls `objectProc` with it in place of
// the procedure. A null object unbinds. False when the handle is not valid.
bool Window_BindObject(HWND hwnd, WNDPROC proc, ObjectProc objectProc, void* object);

LRESULT Window_DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, CharSet charSet);

}  // namespace platform::window
