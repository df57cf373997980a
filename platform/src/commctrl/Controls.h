// Registration of the controls whose windows speak both character forms.
#pragma once

#include "window/WindowClass.h"

#include "platform/User.h"

namespace platform::commctrl {

void RegisterEdit();

}  // namespace platform::commctrl
