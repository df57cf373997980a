// A desktop of a test's own: an X server (Xvfb, on the first free display),
// a real window manager (openbox) and, when asked, a system tray host
// (trayer), each started with a private HOME and XDG folders so no
// configuration of the machine's user takes part. The outside tools a
// person's desktop has (xdotool, xclip, xprop) run against it with Tool().
//
// Input given through Tool("xdotool", ...) goes through the X server as a
// person's would (XTEST), so it meets the window manager's focus and
// stacking rules, not the platform's injection.
//
// Every wait here waits on state the X server reports (a window manager's
// check window, a selection owner, a tool's exit); the watchdogs only end
// a run that hangs. Everything started is ended, by its pid, when the
// object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The name of a display no X server answers (DISPLAY), as a user's
// mistyped one: X over TCP on a loopback port this process holds bound but
// never listens on (6000 + its number), so a connection is refused at once
// and no server can come up there meanwhile. Empty when no port was free.
std::string RefusingDisplay();

// The two ways the programs' tests start a program on a desktop: as a
// person does, with nothing but DISPLAY naming it (the desktop presenter),
// or with --headless among its arguments (no window there).
struct StartedAs {
    const char* what;
    bool headless;
};
inline constexpr StartedAs kStartedAs[] = {{"DISPLAY alone", false}, {"--headless", true}};

class Desktop {
public:
    // Starts the X server with a screen of `screen` ("WIDTHxHEIGHTxDEPTH").
    // ok() says whether it came up; the failure is added to the test.
    explicit Desktop(const char* screen = "1280x800x24");
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return !m_display.empty(); }
    // ":N"
    const std::string& display() const { return m_display; }
    // The private folder the desktop's programs take as HOME.
    const std::string& home() const { return m_home; }

    // Starts openbox and waits until it manages the screen
    // (_NET_SUPPORTING_WM_CHECK on the root window names its window).
    bool StartWindowManager();
    // Starts trayer and waits until it owns the screen's system tray
    // selection (_NET_SYSTEM_TRAY_S0).
    bool StartTray();
    // Ends the trayer StartTray started and waits until the selection is
    // free, as when a person's panel quits.
    bool StopTray();

    // Ends the X server at once (SIGKILL), as when it crashes: every
    // program on it sees its connection break. Nothing of the desktop can
    // be asked after.
    void KillServer();

    // Makes this process a program of the desktop, as one started on it:
    // DISPLAY names it and OSTREL_SHELL asks for the desktop's tray icon,
    // hot keys and clipboard, which come up here on first use; windows stay
    // as the suite chose them. These are ended before the X server goes.
    void AdoptThisProcess();

    // Whether another program holds the key `keysym` (an X key name: "g")
    // with the modifiers named ("alt", "ctrl", "shift", "super", and the
    // locks "caps_lock", "num_lock", as Xvfb's keyboard maps them): the
    // server refuses the same grab to a client of the test's own.
    bool KeyGrabTaken(const std::string& keysym, const std::vector<std::string>& modifiers) const;

    // The environment of a program on this desktop: this process's, with
    // DISPLAY, HOME and the XDG folders set to the desktop's, `extra`
    // (NAME=VALUE) applied over them and the names in `unset` removed.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {},
                                         const std::vector<std::string>& unset = {}) const;

    struct Result {
        int status = -1;     // exit status; -1 when it did not start or end
        std::string out;     // what it wrote on standard output
    };
    // Runs an outside tool (looked up on PATH) on this desktop and waits for
    // it (a watchdog of `watchdogMs` ends a hung one and fails the test).
    Result Tool(const std::vector<std::string>& argv, int watchdogMs = 20000) const;
    // Starts a tool that keeps running (xclip serving a selection, say); it
    // is ended with the desktop, or earlier by Stop().
    pid_t StartTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    void Stop(pid_t pid);
    // Whether a tool StartTool started has ended (it is then reaped and its
    // exit status in *status), without waiting: a test keeps its own thread
    // running meanwhile, as a tool's input may need a window of that thread
    // to answer (a press on a caption asks the window's hit test).
    bool Ended(pid_t pid, int* status);

    // Waits until `done` holds, asking again as the X server's state may
    // change; false when the watchdog ended the wait.
    template <class Done>
    bool WaitFor(Done done, int watchdogMs = 20000) const {
        for (int waited = 0; waited <= watchdogMs; waited += kPollMs) {
            if (done()) return true;
            Nap();
        }
        return done();
    }

    // A window of the screen as another program sees it.
    struct ShownWindow {
        unsigned long window = 0;
        std::string name;   // WM_CLASS's instance name: the program's
        std::string title;  // _NET_WM_NAME
        int x = 0, y = 0, width = 0, height = 0;  // on the screen
        bool viewable = false;
        bool overrideRedirect = false;  // placed by itself (tooltips, menus)
        bool embedded = false;          // an XEmbed client (_XEMBED_INFO)
        bool docked = false;            // inside the tray host's panel
    };
    // Every window of the screen, depth first.
    std::vector<ShownWindow> Windows() const;
    // The viewable window titled `title` that the window manager manages
    // (not one placed by itself), as another program finds it; 0: none.
    unsigned long ShownTitled(const std::string& title) const;

    // Whether some client owns the selection `name` on this display, and
    // which window does (0: none).
    bool SelectionOwned(const std::string& name) const;
    unsigned long SelectionOwner(const std::string& name) const;

    // Another program copies `bytes`: xclip takes the clipboard (CLIPBOARD)
    // with them, as UTF-8 text or as the form `target` names, and serves
    // them until it ends (with the desktop, or by Stop). Returns once the
    // clipboard is xclip's; 0 (a failure added) when it never was.
    pid_t CopyElsewhere(const std::string& bytes, const char* target = nullptr);

    // Saves a picture of the whole screen at `path` (its folder made if
    // missing) as a person's screenshot tool takes it (ImageMagick's
    // import), for a person to look at; false when it could not.
    bool SnapshotScreen(const std::string& path) const;

private:
    static constexpr int kPollMs = 20;
    static void Nap();

    pid_t m_server = 0;
    pid_t m_tray = 0;
    bool m_adopted = false;
    int m_copies = 0;
    std::vector<pid_t> m_children;
    std::string m_display;
    std::string m_home;
};

}  // namespace testsupport
