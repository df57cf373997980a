/*
 * Runs a private Xvfb display with its own scratch HOME and lets a test start helper programs on
 * it and query it. The constructor starts the server and reads its display number from a pipe, and
 * each query opens its own short-lived Xlib connection to that display. Helpers get the
 * environment Environment builds and are tracked in m_children, so Stop, Ended and the destructor
 * can reap them; the destructor stops them in reverse order and then the server. WaitFor polls
 * readiness signs such as a selection owner or a root property, and AdoptThisProcess points this
 * process itself at the display until the destructor undoes it.
 */
#include "support/Desktop.h"

#include "support/Loopback.h"
#include "support/Process.h"

#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

namespace {

// Reads what `fd` gives until its writer closes it or `watchdogMs` pass.
std::string ReadAll(int fd, int watchdogMs) {
    // The deadline is fixed once before the loop, so watchdogMs bounds the whole read and not each
    // poll; a poll timeout or error, end of stream or a read error all return whatever came so
    // far.
    std::string out;
    char buffer[4096];
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

// Sends TERM, then checks every 20 ms up to 250 times (about 5 s) before KillAndReap; a pid of 0
// or less is skipped, so the cleared m_server after KillServer does no harm.
void Terminate(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // A program that ignores TERM is not waited on for long.
    for (int i = 0; i < 250; ++i) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        // Reaped, or waitpid failed for a reason other than EINTR (for example the pid is not our
        // child), so there is nothing left to wait for.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    KillAndReap(pid);
}

}  // namespace

std::string RefusingDisplay() {
    // X's TCP ports start at 6000; the system's ephemeral ones lie far above.
    const uint16_t port = RefusingLoopbackPort();
    return port > 6000 ? "127.0.0.1:" + std::to_string(port - 6000) : std::string();
}

void Desktop::Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); }

Desktop::Desktop(const char* screen) {
    char folder[] = "/tmp/ostrel-desktop-XXXXXX";
    // mkdtemp fills in the XXXXXX; on failure m_home stays empty, so the destructor removes
    // nothing.
    if (!mkdtemp(folder)) {
        ADD_FAILURE() << "no folder for the desktop's HOME";
        return;
    }
    m_home = folder;
    // mkdir results are not checked; these folders back the XDG variables that Environment sets.
    for (const char* sub : {"/config", "/cache", "/data", "/runtime"}) mkdir((m_home + sub).c_str(), 0700);

    int fds[2];
    // Plain pipe without O_CLOEXEC, so Xvfb inherits the write end whose number is passed with
    // -displayfd and writes its display number there.
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for Xvfb's display number";
        return;
    }
    // -noreset: a server resets as its last client leaves, and drops a
    // client connecting meanwhile (a window manager starting while a probe
    // of whether it is up closes).
    const std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                        "-nolisten", "tcp", "-noreset"};
    SpawnOptions options;
    options.searchPath = true;
    m_server = Spawn(argv, options);
    // The parent's copy of the write end must close, or ReadAll would never see the end of the
    // stream and would wait out its 30 s.
    close(fds[1]);
    std::string number = ReadAll(fds[0], 30000);
    close(fds[0]);
    // Xvfb ends the number with a newline: "1\n" becomes the display ":1".
    number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
    // Every early return leaves m_display empty.
    if (m_server <= 0 || number.empty()) {
        ADD_FAILURE() << "Xvfb could not be started";
        return;
    }
    m_display = ":" + number;
}

Desktop::~Desktop() {
    if (m_adopted) {
        // The process's own connection goes first, its grabs and selections with it.
        platform::EndDesktopShell();
        unsetenv("DISPLAY");
        unsetenv("OSTREL_SHELL");
    }
    // Helpers are stopped last-started first, and the X server only after all of them.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) Terminate(*it);
    Terminate(m_server);
    if (!m_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
}

void Desktop::KillServer() {
    KillAndReap(m_server);
    // Cleared so the destructor's Terminate skips a server already reaped.
    m_server = 0;
}

void Desktop::AdoptThisProcess() {
    if (!ok()) return;
    platform::EndDesktopShell();  // one chosen before, elsewhere
    setenv("DISPLAY", m_display.c_str(), 1);
    // The windows stay as the suite chose them (headless, most): only the
    // tray, hot keys and clipboard come to this desktop.
    setenv("OSTREL_SHELL", "x11", 1);
    // Tells the destructor to end the shell connection and remove both variables again.
    m_adopted = true;
}

// Returns true when another client already holds the grab. The grab is tried on the root; a key
// held elsewhere makes the server answer BadAccess. Unknown modifier names are ignored: {"ctrl",
// "alt"} gives ControlMask | Mod1Mask.
bool Desktop::KeyGrabTaken(const std::string& keysym, const std::vector<std::string>& modifiers) const {
    if (!ok()) return false;
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) return false;
    static const struct {
        const char* name;
        unsigned int mask;
    } kMasks[] = {{"alt", Mod1Mask}, {"ctrl", ControlMask}, {"shift", ShiftMask},
                  {"super", Mod4Mask}, {"caps_lock", LockMask}, {"num_lock", Mod2Mask}};
    unsigned int mask = 0;
    for (const std::string& m : modifiers)
        for (const auto& k : kMasks)
            if (m == k.name) mask |= k.mask;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
    // Static because the handler is a capture-less lambda turned into a function pointer; it is
    // reset on each call.
    static bool refused;
    refused = false;
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    XGrabKey(d, code, mask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    // XSync makes any BadAccess arrive while the recording handler is still installed.
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);  // and with it a grab it got
    return refused;
}

std::vector<std::string> Desktop::Environment(const std::vector<std::string>& extra,
                                              const std::vector<std::string>& unset) const {
    // Every path lies under the scratch HOME, so tools keep their settings and runtime files out
    // of the real user's.
    std::vector<std::string> set{"DISPLAY=" + m_display,          "HOME=" + m_home,
                                 "XDG_CONFIG_HOME=" + m_home + "/config", "XDG_CACHE_HOME=" + m_home + "/cache",
                                 "XDG_DATA_HOME=" + m_home + "/data",     "XDG_RUNTIME_DIR=" + m_home + "/runtime"};
    // An extra entry stands in place of the desktop's of the same name.
    for (const std::string& entry : extra) {
        const std::string name = entry.substr(0, entry.find('='));
        // Comparing against name plus "=" keeps "XDG_DATA" from removing "XDG_DATA_HOME"; an entry
        // without "=" is taken whole as the name.
        set.erase(std::remove_if(set.begin(), set.end(),
                                 [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; }),
                  set.end());
    }
    set.insert(set.end(), extra.begin(), extra.end());
    // WAYLAND_DISPLAY is always on the list of names to drop, ahead of the caller's, so children
    // are offered only the DISPLAY set here.
    std::vector<std::string> removed{"WAYLAND_DISPLAY"};
    removed.insert(removed.end(), unset.begin(), unset.end());
    return EnvironmentWith(set, removed);
}

pid_t Desktop::StartTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    if (!ok()) return 0;
    const std::vector<std::string> env = Environment(extraEnv);
    SpawnOptions options;
    options.searchPath = true;
    options.env = &env;
    // Input and output of the helper go to /dev/null; the parent's copy is closed once Spawn has
    // run.
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    options.stdinFd = devnull;
    options.stdoutFd = devnull;
    const pid_t pid = Spawn(argv, options);
    if (devnull >= 0) close(devnull);
    // Recorded so that Stop, Ended and the destructor can find and reap it.
    if (pid > 0) m_children.push_back(pid);
    return pid;
}

void Desktop::Stop(pid_t pid) {
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    // Only tracked pids are signalled, so a pid already reaped through Ended is never signalled
    // again.
    if (it == m_children.end()) return;
    m_children.erase(it);
    Terminate(pid);
}

bool Desktop::Ended(pid_t pid, int* status) {
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    // An untracked pid counts as ended, including one already reaped earlier.
    if (it == m_children.end()) return true;
    int raw = 0;
    const pid_t r = waitpid(pid, &raw, WNOHANG);
    // Still running, or the wait was interrupted; the pid stays tracked for a later call.
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    m_children.erase(it);
    // status receives the exit code, or -1 when the child died by a signal or waitpid failed.
    if (status) *status = r == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// Runs a tool to its end with the desktop's environment, capturing its output. watchdogMs bounds
// the read and then the wait in turn. It is not added to m_children, since it is reaped here.
Desktop::Result Desktop::Tool(const std::vector<std::string>& argv, int watchdogMs) const {
    Result result;
    if (!ok()) return result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    const std::vector<std::string> env = Environment();
    SpawnOptions options;
    options.searchPath = true;
    options.env = &env;
    options.stdoutFd = fds[1];
    const pid_t pid = Spawn(argv, options);
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        ADD_FAILURE() << argv[0] << " could not be started";
        return result;
    }
    result.out = ReadAll(fds[0], watchdogMs);
    close(fds[0]);
    result.status = WaitExit(pid, watchdogMs);
    return result;
}

bool Desktop::SnapshotScreen(const std::string& path) const {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Errors from creating the folder are ignored; they show up as the tool's nonzero status.
    return Tool({"import", "-window", "root", path}).status == 0;
}

bool Desktop::StartWindowManager() {
    if (!ok()) return false;
    const pid_t wm = StartTool({"openbox", "--sm-disable"});
    if (wm <= 0) {
        ADD_FAILURE() << "openbox could not be started";
        return false;
    }
    // A window manager that follows the desktop's conventions names its
    // check window on the root; openbox does so once it manages the screen.
    Result last;
    // xprop prints "window id" only once the property is set; last keeps the final try for the
    // failure message.
    const bool up = WaitFor([&] {
        last = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 10000);
        return last.status == 0 && last.out.find("window id") != std::string::npos;
    });
    if (!up) {
        int status = 0;
        const bool ended = Ended(wm, &status);
        ADD_FAILURE() << "openbox did not take the screen: "
                      << (ended ? "it ended with status " + std::to_string(status) : std::string("it runs"))
                      << "; xprop ended with " << last.status << " and said \"" << last.out << "\"";
        return false;
    }
    // It names the check window before it takes in the windows already on
    // the screen, listing the root's children first and reading each one's
    // state after: a window of the root's that a test maps meanwhile
    // elsewhere (a tray icon a tray of the test's own takes in) would be
    // taken in as a frame's, and a request to map one is passed over. Once
    // it frames a window it is asked to map (again, until it does), it is
    // past that.
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) {
        ADD_FAILURE() << "no connection to " << m_display;
        return false;
    }
    // A 1x1 window that no test knows, used only to see the window manager frame a fresh window.
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const bool managing = WaitFor([&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A set WM_STATE means the window manager has taken the window in; until then, each round
        // asks again to map it.
        const bool has = XGetWindowProperty(d, probe, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                                            &data) == Success &&
                         count > 0;
        if (data) XFree(data);
        if (!has) {
            XMapWindow(d, probe);
            XSync(d, False);
        }
        return has;
    });
    // The probe goes, and the wait goes on until openbox has let it go (its
    // frame is gone), before the connection closes: the X server gives the
    // closed connection's window ids to the next client, and a test's
    // window that got the probe's id would be taken for the probe, unmapped
    // and moved back to where the probe was.
    const Window root = DefaultRootWindow(d);
    Window frame = 0;
    {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A parent other than the root is the frame the window manager built; if the probe still
        // sits on the root there is no frame, and letGo holds at once.
        if (XQueryTree(d, probe, &rootOut, &parent, &children, &count) && parent != root) frame = parent;
        if (children) XFree(children);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    const auto onRoot = [&](Window w) {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (XQueryTree(d, root, &rootOut, &parent, &children, &count))
            found = std::find(children, children + count, w) != children + count;
        if (children) XFree(children);
        return found;
    };
    // Waits until the frame is no longer among the root's children.
    const bool letGo = !frame || WaitFor([&] { return !onRoot(frame); });
    XCloseDisplay(d);
    if (!managing) ADD_FAILURE() << "openbox never took in a window";
    if (!letGo) ADD_FAILURE() << "openbox kept the frame of a window that went";
    return managing && letGo;
}

bool Desktop::StartTray() {
    if (!ok()) return false;
    // Remembered so that StopTray can stop exactly this process.
    m_tray = StartTool({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "160",
                        "--heighttype", "pixel", "--height", "28", "--SetDockType", "true", "--SetPartialStrut",
                        "true"});
    if (m_tray <= 0) {
        ADD_FAILURE() << "trayer could not be started";
        return false;
    }
    // The tray is ready once something owns the system tray selection of screen 0.
    const bool up = WaitFor([&] { return SelectionOwned("_NET_SYSTEM_TRAY_S0"); });
    if (!up) ADD_FAILURE() << "trayer did not take the system tray";
    return up;
}

bool Desktop::StopTray() {
    if (!ok() || m_tray <= 0) return false;
    // Stop also drops it from m_children, so the destructor does not terminate it again.
    Stop(m_tray);
    m_tray = 0;
    const bool gone = WaitFor([&] { return !SelectionOwned("_NET_SYSTEM_TRAY_S0"); });
    if (!gone) ADD_FAILURE() << "the system tray stayed taken after trayer ended";
    return gone;
}

namespace {

// Returns the two WM_CLASS strings (instance, class), or an empty pair when the window has none;
// the strings Xlib allocated are freed here.
std::pair<std::string, std::string> ClassOf(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

}  // namespace

unsigned long Desktop::ShownTitled(const std::string& title) const {
    // Takes the first match in the order Windows lists them; 0 when no viewable managed window has
    // that title.
    for (const ShownWindow& w : Windows())
        if (w.title == title && w.viewable && !w.overrideRedirect) return w.window;
    return 0;
}

std::vector<Desktop::ShownWindow> Desktop::Windows() const {
    std::vector<ShownWindow> shown;
    if (!ok()) return shown;
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) return shown;
    // Windows may go while we look: their errors are no failure here.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom xembed = XInternAtom(d, "_XEMBED_INFO", False), netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    auto textOf = [&](Window w, Atom property, Atom* type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        *type = None;
        std::string text;
        // Reads up to 65536 longs of any type; the text is kept only when the format is 8-bit.
        if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, AnyPropertyType, type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return text;
    };
    Window panel = 0;
    // Depth first: each window is listed before its descendants, siblings in the order XQueryTree
    // gives them.
    std::function<void(Window, bool)> walk = [&](Window top, bool inPanel) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, top, &root, &parent, &children, &count)) return;
        const std::vector<Window> list(children, children + count);
        if (children) XFree(children);
        for (Window w : list) {
            ShownWindow info;
            info.window = w;
            info.name = ClassOf(d, w).first;
            // The first window with class ("panel", "trayer") becomes the panel; everything below
            // it is walked with inPanel set.
            if (!panel && info.name == "panel" && ClassOf(d, w).second == "trayer") panel = w;
            Atom type = None;
            info.title = textOf(w, netWmName, &type);
            // Only the type matters here: None means the window has no _XEMBED_INFO.
            textOf(w, xembed, &type);
            info.embedded = type != None;
            // A window counts as docked when it is embedded and lies somewhere inside the tray
            // panel.
            info.docked = inPanel && info.embedded;
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, w, &a)) {
                info.viewable = a.map_state == IsViewable;
                info.overrideRedirect = a.override_redirect;
                info.width = a.width;
                info.height = a.height;
                Window child = 0;
                // x and y are the window's origin in root coordinates.
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &child);
            }
            shown.push_back(info);
            walk(w, inPanel || w == panel);
        }
    };
    walk(DefaultRootWindow(d), false);
    // Syncing before the old handler comes back keeps any late error from the walk in the ignoring
    // handler.
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return shown;
}

bool Desktop::SelectionOwned(const std::string& name) const { return SelectionOwner(name) != None; }

unsigned long Desktop::SelectionOwner(const std::string& name) const {
    if (!ok()) return None;
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) return None;
    // None when nothing owns the selection.
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False));
    XCloseDisplay(d);
    return owner;
}

pid_t Desktop::CopyElsewhere(const std::string& bytes, const char* target) {
    if (!ok()) return 0;
    // A numbered file for each call, so an xclip still running keeps its own bytes.
    const std::string file = m_home + "/copied-" + std::to_string(++m_copies);
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    // The owner before is remembered, so an earlier owner, such as an earlier xclip, does not
    // count as the new one.
    const unsigned long before = SelectionOwner("CLIPBOARD");
    std::vector<std::string> argv{"xclip", "-quiet", "-i", "-selection", "clipboard"};
    // Without a target, xclip chooses the type it offers.
    if (target) argv.insert(argv.end(), {"-target", target});
    argv.push_back(file);
    const pid_t pid = StartTool(argv);
    if (pid <= 0) {
        ADD_FAILURE() << "xclip could not be started";
        return 0;
    }
    const bool taken = WaitFor([&] {
        const unsigned long now = SelectionOwner("CLIPBOARD");
        return now != None && now != before;
    });
    if (!taken) ADD_FAILURE() << "xclip did not take the clipboard";
    // xclip keeps serving the clipboard until stopped; the pid is returned so the test can Stop
    // it.
    return pid;
}

}  // namespace testsupport
