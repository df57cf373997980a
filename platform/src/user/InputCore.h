// The cores of injected input and of activation, shared by the public
// injection hooks (TestHooks.h), the window calls and the desktop's input
// (user/Desktop.h).
#pragma once

#include "platform/TestHooks.h"
#include "platform/User.h"

#include <string>

namespace platform::user {

// Where a message made from input goes in its window's queue: behind what
// is posted (the injection hooks), or in front (input the desktop gave,
// made into messages when it reached the head of the queue: it comes next).
enum class Delivery { Posted, Front };

// InjectMouse's core. With `root` (a top-level window) the point is
// hit-tested only inside that window's tree, as a desktop names the window
// a click was made in; without, through every top-level window in order.
HWND User_Mouse(HWND root, MouseAction action, POINT screen, int wheelDelta, Delivery delivery);

// The pointer left the top-level window `top` for no window of the
// process: a tracked window inside it hears WM_MOUSELEAVE.
void User_MouseLeft(HWND top);

// A key as the keyboard gives it.
struct KeyStroke {
    UINT vk = 0;
    bool down = true;
    bool extended = false;  // one of the keys Windows marks extended (arrows beside the keypad, ...)
    // The desktop gives the character this key makes as text of its own
    // (its keyboard layout, its input method): TranslateMessage makes none.
    bool textGiven = false;
    // Toggles the key state of Caps Lock, Num Lock and Scroll Lock when
    // pressed (the injection hooks); the desktop sets their states itself.
    bool toggles = true;
};
// InjectKey's core: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP with
// Alt held (without Ctrl) and for F10, to the focus window.
HWND User_Key(const KeyStroke& key, Delivery delivery);

// InjectText's core.
HWND User_Text(const std::u16string& text, Delivery delivery);

// Who activates a window: the program (the desktop follows while it gives
// the program the keyboard, as Windows keeps a background program's
// activation to itself), the program asking to be in front
// (SetForegroundWindow: the desktop is asked whatever the program's state),
// or the desktop (it has raised and focused the window already).
enum class ActivatedBy { Program, Foreground, Desktop };

// SetActiveWindow's core. `focusTo`, when inside `hwnd`, is where the
// focus goes unless it is inside already (else `hwnd` itself).
HWND User_Activate(HWND hwnd, ActivatedBy by, HWND focusTo = nullptr);

// ShowWindow's core (for a window of this process). Shown by the desktop,
// a window is not activated (the desktop does that apart) and a maximised
// one stays where the desktop put it. Returns whether it was visible.
bool User_ShowWindow(HWND hwnd, int command, ActivatedBy by);

// lParam bit of a key message whose character the desktop gives as text
// (KeyStroke::textGiven): a bit Windows reserves, so no program reads it.
constexpr LPARAM kKeyTextGiven = LPARAM(1) << 25;

}  // namespace platform::user
