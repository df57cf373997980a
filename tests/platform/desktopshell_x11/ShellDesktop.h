// A desktop of the case's own (Xvfb with openbox, and a tray host when the
// case starts one) with the platform's desktop back end of the tray, hot
// keys and clipboard on it, and what the cases look at it with: an X
// connection of the test's own, which to the server is one more program.
#pragma once

#include "support/Desktop.h"

#include "platform/Windows.h"

// Before Xlib, whose macros (None, Bool) would otherwise rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

class ShellDesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    using Shown = testsupport::Desktop::ShownWindow;
    // Our program's tray icon windows, docked or not.
    std::vector<Shown> OurIcons();
    // Our one icon docked in the tray, if there is exactly one.
    std::optional<Shown> DockedIcon();
    // The shown window that places itself (a tooltip) titled `title`.
    std::optional<Shown> ShownPopup(const std::string& title);
    // A window's pixels as 0x00RRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> Pixels(Window window, int* width, int* height);
    // What the screen shows at a point, as 0x00RRGGBB.
    uint32_t ScreenPixel(int x, int y);
    // The owner of the selection `name`, or 0.
    Window SelectionOwner(const char* name);

    // Runs the test thread's messages until `done`, asking the X server too;
    // false when the watchdog ran out.
    bool PumpUntil(const std::function<bool()>& done);
    // A picture of the whole X screen, written for a look.
    void SaveScreen(const std::string& name);

    testsupport::Desktop m_desktop{"1024x768x24"};
    Display* m_x = nullptr;
};

// A 32 x 32 icon in four quadrants: transparent at the top left, red at the
// top right, green at the bottom left, blue at the bottom right, so its
// scale, place and orientation show wherever it is drawn.
HICON QuadrantIcon();

}  // namespace shelltest
