// Whether text typed into a window may pass through the user's input
// method. Every window takes one unless it says otherwise; a password edit
// says so, as Windows associates a password edit with no input context, so
// its keys reach it as key presses and no input method ever sees (or shows)
// what is typed there. The presenter reads it for the caret's window.
#pragma once

#include "platform/Types.h"

namespace platform::window {

enum class InputContext { Default, None };

// Sets the window's association; false for a handle that is not a window.
bool Window_AssociateInputContext(HWND hwnd, InputContext context);

}  // namespace platform::window
