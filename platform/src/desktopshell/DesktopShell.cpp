// Choosing the desktop back end of the shell services and ending it.
#include "desktopshell/DesktopShell.h"

#include "kernel/NamedRegistry.h"
#include "shell/ShellLog.h"
#include "user/SharedClipboard.h"

#include "platform/Shell.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform::desktopshell {

namespace {

// The back end of an X display; the only desktop the layer knows.
constexpr const char* kDesktopBackEnd = "x11";

// Filled while the library loads, read when the back end is chosen.
using Shells = kernel::NamedRegistry<std::shared_ptr<DesktopShell> (*)()>;

std::shared_ptr<DesktopShell> Open(const char* name) {
    std::shared_ptr<DesktopShell> (*open)() = Shells::Instance().Find(name);
    if (!open) {
        shell::Log(std::string("desktop: no back end named \"") + name +
                   "\"; the tray icon, hot keys and clipboard stay in the program");
        return nullptr;
    }
    return open();
}

struct State {
    std::mutex mutex;
    bool chosen = false;
    std::shared_ptr<DesktopShell> desktop;  // null: headless
    bool endAtExit = false;
};

State& TheState() {
    static auto* s = new State;  // never destroyed: UI threads may outlive static destruction
    return *s;
}

void End(bool chooseAgain) {
    std::shared_ptr<DesktopShell> ending;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        ending.swap(s.desktop);
        s.chosen = !chooseAgain;
    }
    ending.reset();  // outside the lock: its thread is joined here
}

// A call made while the process ends (a window going late) finds no
// desktop rather than opening a new connection.
void EndAtExit() { End(false); }

// An X display, and neither OSTREL_SHELL nor (where that is unset)
// OSTREL_PRESENTER saying "headless". OSTREL_SHELL lets a process keep its
// windows headless and still use the desktop's tray, hot keys and
// clipboard (the desktop suites of these services do).
bool DesktopWanted() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const char* shell = std::getenv("OSTREL_SHELL");
    if (shell && *shell) return std::strcmp(shell, "headless") != 0;
    const char* presenter = std::getenv("OSTREL_PRESENTER");
    return !presenter || std::strcmp(presenter, "headless") != 0;
}

}  // namespace

std::shared_ptr<DesktopShell> Desktop() {
    State& s = TheState();
    std::shared_ptr<DesktopShell> started;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.chosen) return s.desktop;
        s.chosen = true;
        if (!DesktopWanted()) return nullptr;
        s.desktop = Open(kDesktopBackEnd);
        if (!s.desktop) return nullptr;
        // The connection's thread ends before the process does, so the X
        // server sees our grabs and selections go in order.
        if (!s.endAtExit) std::atexit(EndAtExit);
        s.endAtExit = true;
        started = s.desktop;
    }
    Tray_ShowAll(*started);
    HotKey_GrabAll(*started);
    return started;
}

void EndDesktop() { End(true); }

void RegisterDesktopShell(const char* name, std::shared_ptr<DesktopShell> (*open)()) {
    Shells::Instance().Add(name, open);
}

namespace {

std::shared_ptr<user::SharedClipboard> DesktopClipboard() { return Desktop(); }

// Installed while the library loads, before any thread can open the
// clipboard.
const bool kClipboardShared = (user::User_InstallSharedClipboard(DesktopClipboard), true);

}  // namespace

}  // namespace platform::desktopshell

namespace platform {

const char* DesktopShellName() {
    const auto desktop = desktopshell::Desktop();
    return desktop ? desktop->Name() : "headless";
}

void EndDesktopShell() { desktopshell::EndDesktop(); }

}  // namespace platform
