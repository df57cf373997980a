// The input-script player: plays a user's session on the process's own
// windows through the injection hooks, on a thread of its own.
//
// A script is one step per line; blank lines and lines starting with '#'
// are skipped. Words are separated by blanks; a word in double quotes may
// hold blanks (\" and \\ inside). A window is named by its exact title (the
// topmost visible window with it; "" names the topmost untitled one, such
// as a skinned dialog that only draws its caption) and, for a control inside
// it, a control-id path: ids separated by '/', each
// found among the descendants of the one before ('.' is the window itself).
// Points are in the target's client coordinates; without one, its centre.
// A system message box is a window like any other: its title is its
// caption, its text the control 65535 and its buttons their ids (IDOK 1,
// IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7). Headless,
// a box waits for the script while one plays; once it has ended, a box
// is answered with its default button (user/MessageBoxWindow.h).
//
//   wait "<title>" [<ms>]                 a visible window with the title
//   gone "<title>" [<ms>]                 no visible window with the title
//   click "<title>" <path> [<x> <y>]      left click (also dblclick, rclick)
//   type "<title>" <path> [<x> <y>] "<text>"   click there, then the text
//   key "<title>" <path> [<x> <y>] <key>  click there, then a key press
//   key <key>                             a key press to the focus window
//   snapshot "<title>" <name>             "<name>.png" of the window
//   snapshot screen <name>                "<name>.png" of the virtual screen
//   close "<title>"                       WM_CLOSE to the window
//   until "<title>" <path> text "<text>" [<ms>]   the control's text becomes that
//   until "<title>" <path> has "<text>" [<ms>]    its text or one of its items
//                                         comes to hold that
//   until "<title>" <path> count <n> [<ms>]       it comes to have n items
//   until "<title>" <path> gone [<ms>]    the control (or the window) is no more
//   sleep <ms>                            waits on the process's clock
//
// Items are a list view's rows (columns joined by tabs), a tree view's
// items, a combo box's items and the lines of a chat page. `until` is how a
// script waits for what a server's answer changes; it ends only when the
// state is reached or the time-out (the step's or the script's) says the
// run hung.
//
// Keys are RETURN, ESCAPE, TAB, SPACE, BACK, DELETE, UP, DOWN, LEFT, RIGHT,
// HOME, END, F1 to F12, a letter or digit, or a number (a virtual-key code).
// After each step that gives input, the player waits for the window's
// thread to handle it and go idle. A step that fails ends the script.
#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::present {

struct ScriptOptions {
    std::string snapshotDir = ".";
    // How long `wait`, `gone`, `until` and the wait for a thread to go idle last at
    // most, unless a step gives its own (milliseconds on the process's clock).
    uint32_t timeoutMs = 30000;
    // One line per step played, and the reason of a failure.
    std::function<void(const std::string&)> log;
};

struct ScriptResult {
    bool ok = false;
    int failedLine = 0;     // 1-based line of the failed step
    std::string message;    // why it failed
    int stepsPlayed = 0;
};

// Plays `script` on the calling thread, which must not be a thread whose
// windows the script drives.
// Exported for the script player's tests only; not part of the layer's interface.
PLATFORM_API ScriptResult Script_Play(const std::string& script, const ScriptOptions& options);

// With OSTREL_INPUT_SCRIPT naming a script file, plays it on a thread of its
// own (snapshots into OSTREL_SNAPSHOT_DIR, else the current directory; two
// minutes for the steps without a time of their own),
// logging each step on standard error; a failed step ends the process with
// status 1.
void Script_StartFromEnvironment();

}  // namespace platform::present
