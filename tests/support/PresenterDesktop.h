// The desktop a suite of the desktop presenter runs on: one per test
// process, since the presenter is chosen once per process, when the first
// window is made. The suite registers it as a GoogleTest environment
// (testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop)):
// before any test it starts the X server, openbox and trayer, points
// DISPLAY at them and makes the SDL presenter the process's by name
// (OSTREL_PRESENTER=sdl), so a suite never runs headless by mistake: what
// DISPLAY alone chooses is for the programs' own tests to show. The X
// server ends after the presenter has closed (at exit).
#pragma once

#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class PresenterDesktop : public ::testing::Environment {
public:
    // `beforePresenter` runs once the desktop is up, before the presenter
    // starts: what SDL reads as it starts (an input method's environment)
    // is set there.
    explicit PresenterDesktop(std::function<void(Desktop&)> beforePresenter = nullptr)
        : m_beforePresenter(std::move(beforePresenter)) {}
    void SetUp() override;

private:
    std::function<void(Desktop&)> m_beforePresenter;
};

// The process's desktop (started by PresenterDesktop).
Desktop& TheDesktop();

// The xdotool words that put the pointer at (x, y) and wait until it is
// there. xdotool's wait never ends when the pointer is there already, so
// it goes a step aside first; `then` follows (a click, a press).
std::vector<std::string> PointerTo(long x, long y, std::vector<std::string> then = {});

// The process's desktop's Desktop::SnapshotScreen.
bool SnapshotScreen(const std::string& path);

// Runs xdotool on the desktop with `arguments`; a failure is added to the
// test when it does not end well.
void Xdotool(const std::vector<std::string>& arguments);
// The same while this thread's messages run (as a person's input may need
// a window to answer on this thread, such as its hit test for a press on
// its caption); false when the watchdog ended the wait.
bool XdotoolPumping(const std::vector<std::string>& arguments);

}  // namespace testsupport
