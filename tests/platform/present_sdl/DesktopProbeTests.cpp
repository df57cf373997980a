// A program with all of the desktop open (DesktopProbe.cpp: the
// presenter's window, a tray icon, a hot key) on a desktop of the test's
// own, and what other programs on that desktop can do to it:
// - the X server goes away: both of the program's X connections (the
//   presenter's and the desktop shell's) see the break, either first or
//   both at once, and every time the program ends as a program whose
//   display went away, status 1 and one line saying so, never an abort (a
//   thread joining itself at exit) nor a hang (two threads joining each
//   other); its published window's socket goes with it;
// - another program floods the root window with work-area changes: the
//   program's memory stays as it was and what the person types right after
//   arrives.
#include "support/Desktop.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace desktoptest {
namespace {

const std::string kProbeName = "platform_desktop_probe";
const std::string kProbeTitle = "Desktop probe";

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Whether the child is still running (without reaping it).
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// A figure of /proc/<pid>/status in kB ("VmHWM"); -1 when it cannot be read.
long StatusKb(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

// The probe started on `desktop`, its standard error in `errPath` (a file:
// a pipe could fill while the test waits), its windows published as a
// lobby's are (to the user's other programs, by title) in the desktop's own
// runtime folder. 0 when it could not start.
pid_t StartProbe(testsupport::Desktop& desktop, const std::string& errPath,
                 const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = desktop.Environment({"OSTREL_PRESENTER=sdl"});
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const std::string& e) {
                                 return e.rfind("OSTREL_WINDOWS_LOCAL=", 0) == 0 || e.rfind("OSTREL_SHELL=", 0) == 0;
                             }),
              env.end());
    for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(e);
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) return 0;
    testsupport::SpawnOptions options;
    options.env = &env;
    options.stderrFd = err;
    const pid_t pid = testsupport::Spawn({DESKTOP_PROBE}, options);
    close(err);
    return pid;
}

// The probe's window as the desktop shows it, once it does (0: the probe
// ended first, or the watchdog did).
unsigned long ShownProbe(const testsupport::Desktop& desktop, pid_t probe) {
    unsigned long shown = 0;
    desktop.WaitFor([&] {
        if (!StillRunning(probe)) return true;
        for (const auto& w : desktop.Windows())
            if (w.viewable && w.title == kProbeTitle) shown = w.window;
        return shown != 0;
    });
    return StillRunning(probe) ? shown : 0;
}

TEST(DesktopProbe, TheXServerGoingAwayEndsTheProgramWithStatusOneWhicheverConnectionNoticesFirst) {
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::Desktop desktop;
        ASSERT_TRUE(desktop.ok());
        ASSERT_TRUE(desktop.StartWindowManager());
        ASSERT_TRUE(desktop.StartTray());
        const std::string errPath = desktop.home() + "/probe.err";
        const pid_t probe = StartProbe(desktop, errPath);
        ASSERT_GT(probe, 0);

        // Everything of the desktop open: the window shown, the icon docked,
        // the key grabbed.
        const bool open = ShownProbe(desktop, probe) != 0 && desktop.WaitFor([&] {
            if (!StillRunning(probe)) return true;
            bool docked = false;
            for (const auto& w : desktop.Windows()) docked = docked || (w.viewable && w.docked && w.name == kProbeName);
            return docked && desktop.KeyGrabTaken("g", {"alt"});
        });
        if (!open || !StillRunning(probe)) testsupport::KillAndReap(probe);
        ASSERT_TRUE(open && StillRunning(probe)) << "the probe never had the desktop open: " << FileText(errPath);
        const std::string socket = desktop.home() + "/runtime/ostrel/w" + std::to_string(probe) + ".sock";
        struct stat st {};
        EXPECT_EQ(0, stat(socket.c_str(), &st)) << "its window is published at " << socket;

        desktop.KillServer();
        const int status = testsupport::WaitExit(probe, 30000);
        const std::string said = FileText(errPath);
        EXPECT_EQ(1, status) << said;
        EXPECT_NE(std::string::npos, said.find("X connection to " + desktop.display() + " broken")) << said;
        EXPECT_EQ(std::string::npos, said.find("terminate called")) << said;
        EXPECT_NE(0, stat(socket.c_str(), &st)) << "the published window's socket is left: " << socket;
        if (HasFailure()) break;
    }
}

TEST(DesktopProbe, AFloodOfWorkAreaChangesCostsNoMemoryAndWhatIsTypedAfterItArrives) {
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    const std::string errPath = desktop.home() + "/probe.err";
    // Memory the program frees is given back at once (a sanitizer would
    // hold it a while), so its peak shows what it kept.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const pid_t probe =
        StartProbe(desktop, errPath, {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0"});
    ASSERT_GT(probe, 0);
    const unsigned long shown = ShownProbe(desktop, probe);
    if (!shown) testsupport::KillAndReap(probe);
    ASSERT_NE(0u, shown) << "the probe's window never showed: " << FileText(errPath);
    EXPECT_EQ(0, desktop.Tool({"xdotool", "windowactivate", "--sync", std::to_string(shown)}).status);

    // The flood, from a client of the test's own, all of it taken by the X
    // server before the person types: the work area the window manager set,
    // set again and again.
    Display* d = XOpenDisplay(desktop.display().c_str());
    ASSERT_NE(nullptr, d);
    const ::Window root = DefaultRootWindow(d);
    const Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
    long area[4] = {0, 0, DisplayWidth(d, 0), DisplayHeight(d, 0)};
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32 && count == 4)
            std::copy_n(reinterpret_cast<const long*>(data), 4, area);
        if (data) XFree(data);
    }
    const long peakBefore = StatusKb(probe, "VmHWM");
    constexpr int kChanges = 300000;
    for (int i = 0; i < kChanges; ++i)
        XChangeProperty(d, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area),
                        4);
    XSync(d, False);
    XCloseDisplay(d);

    EXPECT_EQ(0, desktop.Tool({"xdotool", "type", "typed"}).status);
    bool typed = false;
    const bool ended = desktop.WaitFor(
        [&] {
            for (const auto& w : desktop.Windows()) typed = typed || w.title == kProbeTitle + ": typed";
            return typed || !StillRunning(probe);
        },
        60000);
    EXPECT_TRUE(ended && typed) << "what was typed never arrived";
    // Each change kept would hold an XEvent (192 bytes) at least: 55 MiB.
    const long peakAfter = StatusKb(probe, "VmHWM");
    EXPECT_LT(peakAfter - peakBefore, 16 * 1024) << "kB more at the peak: " << peakBefore << " -> " << peakAfter;
    testsupport::KillAndReap(probe);
}

}  // namespace
}  // namespace desktoptest
