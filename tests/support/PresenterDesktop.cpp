/*
 * Brings up the process's desktop for a presenter suite and wraps its xdotool runs. SetUp keeps an
 * order: the X server and its helpers start, the environment names the display and the presenter,
 * the caller's hook runs, and only then is a first window made, which fixes the presenter for the
 * process.
 */
#include "support/PresenterDesktop.h"

#include "platform/CommCtrl.h"
#include "platform/Presenter.h"
#include "platform/Windows.h"
#include "support/TestWindow.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

Desktop& TheDesktop() {
    // Made before the first window, so destroyed after the presenter closes
    // at exit: an X server that went away under SDL would end the process.
    static Desktop desktop;
    return desktop;
}

void PresenterDesktop::SetUp() {
    Desktop& desktop = TheDesktop();
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    ASSERT_TRUE(desktop.StartTray());
    setenv("DISPLAY", desktop.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("OSTREL_PRESENTER", "sdl", 1);
    if (m_beforePresenter) m_beforePresenter(desktop);
    // An ASSERT inside the hook returns only from the hook, so this check is what stops SetUp
    // after a fatal failure there.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The first window chooses the presenter.
    InitCommonControls();
    // The window exists only so that the presenter is chosen now, and it is destroyed at once.
    HWND first = CreateWindowExW(0, WC_STATICW, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (first) DestroyWindow(first);
    ASSERT_STREQ(platform::PresenterName(), "sdl");
}

std::vector<std::string> PointerTo(long x, long y, std::vector<std::string> then) {
    // For (100, 50) this gives "mousemove 101 50 mousemove --sync 100 50", followed by `then`,
    // such as "click 1".
    std::vector<std::string> words{"mousemove", std::to_string(x + 1), std::to_string(y),
                                   "mousemove", "--sync",             std::to_string(x), std::to_string(y)};
    words.insert(words.end(), then.begin(), then.end());
    return words;
}

bool SnapshotScreen(const std::string& path) { return TheDesktop().SnapshotScreen(path); }

void Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Desktop::Result result = TheDesktop().Tool(argv);
    EXPECT_EQ(result.status, 0) << "xdotool " << arguments.front();
}

bool XdotoolPumping(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Desktop& desktop = TheDesktop();
    const pid_t pid = desktop.StartTool(argv);
    if (pid <= 0) {
        ADD_FAILURE() << "xdotool could not be started";
        return false;
    }
    int status = -1;
    // Pumping keeps this thread's windows answering while the tool runs. When the wait gives up,
    // the tool is stopped and `status` stays -1, so the expectation fails too.
    const bool ended = PumpUntil([&] { return desktop.Ended(pid, &status); });
    if (!ended) desktop.Stop(pid);
    EXPECT_EQ(status, 0) << "xdotool " << arguments.front();
    return ended;
}

}  // namespace testsupport
