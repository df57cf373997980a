// The login dialog at a desktop, for the suites that show it there: its
// installation laid out in a scratch folder the test runs in, and the
// desktop's X server read on a connection of the test's own.
#pragma once

#include "HallC_Src/login/DialogTestSupport.h"

#include "support/DesktopWindows.h"
#include "support/PresenterDesktop.h"
#include "support/Scratch.h"

#include "platform/classlib/Dialog.h"

#include <gtest/gtest.h>

namespace halltest {

class LoginAtDesktop : public ::testing::Test {
protected:
    explicit LoginAtDesktop(const char* scratch)
        : m_dir(scratch, testsupport::ScratchDir::Enter::Yes), m_x(testsupport::TheDesktop().display()) {}
    // The screen stays the desktop's.
    void SetUp() override { LayOutDialogInstallation(m_dir); }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }

    testsupport::ScratchDir m_dir;
    testsupport::DesktopWindows m_x;
};

}  // namespace halltest
