// What a desktop presenter hands the window system: the user's pointer and
// keys as the desktop reported them, and the changes the desktop made to
// the windows (activation, placement, minimising, maximising).
//
// Every call here may come from any thread (the presenter's own) and never
// waits for a window's thread: it posts to the window's thread a
// window::kDesktopInputMessage, which that thread turns into what it means
// when the message reaches the head of its queue (User_DesktopInput). So a
// click is hit-tested, and the keys after it find the focus window, only
// once everything before them has been handled, as Windows reads its input
// queue; and a move the desktop made reaches the window as WM_MOVE on its
// own thread.
//
// Nothing here tells the desktop again what it did itself: the window's
// new state matches the desktop's, and the presenter has nothing to change.
#pragma once

#include "platform/Presenter.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <cstdint>
#include <string_view>

namespace platform::user {

// The pointer at `screen` in the top-level window `top` (moved, a button,
// the wheel): hit-tested inside that window's tree only. A move replaces a
// move of the same window still waiting.
bool Desktop_PostMouse(HWND top, MouseAction action, POINT screen, int wheelDelta);
// The pointer left `top` for no window of the process.
bool Desktop_PostMouseLeft(HWND top);

// The state of the lock keys as the desktop has it with a key.
struct LockKeys {
    bool capsLock = false;
    bool numLock = false;
};
// A key pressed or released while `via` (a top-level window of the thread
// that takes the keyboard) had the desktop's keyboard: it goes to the focus
// window. `textGiven`: the desktop gives the key's character as text of its
// own (Desktop_PostText), so TranslateMessage makes none.
bool Desktop_PostKey(HWND via, UINT vk, bool down, bool extended, bool textGiven, LockKeys locks);
// The lock keys as the desktop has them now (the keyboard came back from
// another program, where they may have changed).
bool Desktop_PostLocks(HWND via, LockKeys locks);
// Text the desktop made of the keys (its keyboard layout) or that the
// user's input method committed: WM_CHAR to the focus window, UTF-16 to a
// wide window and code page 936 bytes to an 8-bit one.
bool Desktop_PostText(HWND via, std::u16string_view text);

// How many activations the program has asked of the desktop so far (the
// presenter's raise with `activate`). A presenter reads it as it carries
// one out and passes what it read with its word of the desktop's focus:
// word given before the desktop heard the program's latest request is
// stale (the program's choice is on its way), and is dropped.
uint64_t Desktop_ActivationsAsked();

// The desktop gave `top` the keyboard (a click, Alt+Tab, a task bar): it is
// activated, and stacked above the process's other windows. A disabled
// window (its modal dialog is up) passes activation to its enabled owned
// window, which the desktop is asked to bring forward. `seen`: what
// Desktop_ActivationsAsked answered as the presenter carried out the
// program's latest request.
bool Desktop_PostActivated(HWND top, uint64_t seen);
// The desktop gave the keyboard to another program: the active window is
// deactivated, the focus window loses the focus (given back with the next
// activation), the windows hear WM_ACTIVATEAPP, and menus and drop-downs
// close (WM_CANCELMODE). `via` is a top-level window of the active thread.
bool Desktop_PostDeactivated(HWND via, uint64_t seen);

// The desktop placed `top` at `rect` (screen coordinates): moved by the
// user, maximised, fitted to a changed work area.
bool Desktop_PostPlaced(HWND top, const RECT& rect);

// The desktop minimised, restored or maximised `top` (a task bar, a
// window-manager key). Restoring repaints it; activation comes apart.
bool Desktop_PostShown(HWND top, ShowState how);

}  // namespace platform::user
