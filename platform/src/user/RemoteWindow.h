// Windows of the user's other processes. Each process that has a top-level
// window listens on "w<pid>.sock" in the runtime folder and answers, for
// its titled top-level windows, a look-up by title and the few requests
// another program of the system may make: WM_CLOSE and the messages the
// program registered (platform::AllowRemoteMessage), with integer
// parameters, restore, bring to front. Only peers
// of the same user (SO_PEERCRED) are served; anything else is refused and
// logged. A found window is a proxy handle here (bit 31 set, so it never
// equals a handle of this process) that SendMessage, PostMessage,
// ShowWindow, SetForegroundWindow, BringWindowToTop and IsWindow accept.
//
// The message core's calls (FindWindow, SendMessage, PostMessage, IsWindow,
// GetWindowThreadProcessId, and CreateWindow publishing the windows) reach
// these through its hooks (window/WindowHooks.h), which this file installs
// as the library loads; the user layer's own calls use them directly. The
// frames on the wire are the shell's (shell/RemoteProtocol.h).
//
// With OSTREL_WINDOWS_LOCAL=1 in the environment a process neither
// publishes its windows nor looks at others': test suites running side by
// side must not find each other's windows by title.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Message.h"

#include <string>

namespace platform::user {

// Called when a top-level window has been created: starts listening once.
void Remote_TopLevelCreated();

bool Remote_IsProxy(HWND hwnd);
// A window of another process titled `title`, or null.
HWND Remote_Find(const std::u16string& title);
// Answers 0 when refused, gone, or not answered within 10 s on the clock.
LRESULT Remote_Send(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam);
BOOL Remote_Post(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam);
BOOL Remote_Restore(HWND proxy);
BOOL Remote_BringToFront(HWND proxy);
BOOL Remote_IsWindow(HWND proxy);
// The id of the process that owns the window, as its socket's credentials
// told when it was found; 0 for no proxy.
DWORD Remote_ProcessId(HWND proxy);

// Calls now waiting for an answer (tests step the clock once one waits).
// Exported for the remote-window tests only; not part of the layer's interface.
PLATFORM_API int Remote_CallsWaiting();

}  // namespace platform::user
