// Registration of the standard control classes (one function per family).
#pragma once

#include "window/WindowClass.h"

#include "platform/User.h"

namespace platform::commctrl {

// Registers every control class once; safe to call again.
void RegisterControls();

void RegisterEdit();

}  // namespace platform::commctrl
