// What the message core asks of the window layer above it: paint messages,
// the default handling of drawing and input messages, key translation, the
// cursor position for message stamps, and word of new windows. The core
// calls them through the hooks it declares (window/WindowHooks.h), which
// UserHooks.cpp installs as the library loads.
#pragma once

#include "platform/Message.h"

namespace platform::user {

// A WM_PAINT for the calling thread's most senior window with something to
// paint that the filter admits (parents before children). Call holding no lock.
bool User_NextPaintMessage(HWND filter, UINT filterMin, UINT filterMax, MSG* out);

// DefWindowProc for the messages of drawing, input and window state.
LRESULT User_DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide);

// WM_CHAR from a character key's WM_KEYDOWN, placed next in the queue.
BOOL User_TranslateMessage(const MSG* msg);

// The cursor position (screen coordinates) messages are stamped with.
POINT User_CursorPos();

// Asks the window its client area for its current rectangle (WM_NCCALCSIZE)
// and keeps the answer: after WM_NCCREATE, on each change of size and on
// SWP_FRAMECHANGED. `validRects` is the message's wParam. Holding no lock.
void User_CalcClient(HWND hwnd, bool validRects);

// A window finished creating: a visible one gets painted (and activated
// when it is a top-level window).
void User_WindowCreated(HWND hwnd);

// SetParent moved the child `hwnd` from `oldParent` (null: none), where it
// stood at `oldRect`: that part of the old parent and the whole child are
// invalidated and erased. Holding no lock.
void User_ChildReparented(HWND hwnd, HWND oldParent, const RECT& oldRect);

// DestroyWindow is about to send WM_DESTROY to `hwnd` and its descendants,
// whatever their procedures do with it: a visible child uncovers its parent,
// capture held inside the tree is released, and an active top-level window
// hands activation to its owner (or the next shown window of its thread).
// Holding no lock; on the window's thread.
void User_WindowDestroying(HWND hwnd);

// A kDesktopInputMessage (user/Desktop.h) reached the head of the calling
// thread's queue: what it means is done now. Holding no lock.
void User_DesktopInput(const MSG& msg);

}  // namespace platform::user
