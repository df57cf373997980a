// The X11 desktop back end of the shell services: tray icons (XTray),
// global hot keys (XHotKeys) and the shared clipboard (XClipboard) on an X
// connection of their own, run by a thread of their own.
#pragma once

#include "shell/DesktopShell.h"

#include <memory>

namespace platform::shell::x11 {

// Connects to the display DISPLAY names and starts the back end's thread;
// null (one line on standard error says why) when it cannot.
std::shared_ptr<DesktopShell> X11Desktop_Open();

}  // namespace platform::shell::x11
