// The desktop harness itself: its window manager and tray host come up, and
// the X tools the desktop suites drive it with reach its display.
#include "support/Desktop.h"

#include <gtest/gtest.h>

namespace {

TEST(Desktop, RunsAWindowManagerATrayHostAndTheXToolsOnADisplayOfItsOwn) {
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    ASSERT_TRUE(desktop.StartTray());

    const testsupport::Desktop::Result wm = desktop.Tool({"wmctrl", "-m"});
    EXPECT_EQ(wm.status, 0);
    EXPECT_NE(wm.out.find("Openbox"), std::string::npos) << wm.out;

    // A selection served by one program is read by another, through the X server.
    const pid_t serving = desktop.StartTool({"xclip", "-selection", "clipboard", "-loops", "1", "-quiet", "-in", "/dev/null"});
    ASSERT_GT(serving, 0);
    EXPECT_TRUE(desktop.WaitFor([&] { return desktop.SelectionOwned("CLIPBOARD"); }));
    desktop.Stop(serving);
}

}  // namespace
