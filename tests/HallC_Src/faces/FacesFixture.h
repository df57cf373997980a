// Shared by the chat picker and private chat tests: a scratch copy of the
// installation's chat tables and skins as the current directory, the
// recording browser, and a window that records what is posted to it.
// Modal steps, clicks and snapshots come from the lobby dialogs' support.
#pragma once

#include "../login/DialogTestSupport.h"
#include "HallConfig.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace facestest {

namespace fs = std::filesystem;

using halltest::ClickChild;
using halltest::Gbk;
using halltest::RunSteps;
using halltest::Snapshot;

class FacesTest : public ::testing::Test {
protected:
    FacesTest() : m_dir("faces", testsupport::ScratchDir::Enter::Yes) {}

    void SetUp() override {
        platform::SetVirtualScreen(1024, 768);
        platform::SetBrowserBackend(platform::BrowserBackend::Recording);
        for (const char* folder : {"common", "chat", "res"})
            fs::copy(fs::path(HALL_INSTALL_DIR) / folder, folder, fs::copy_options::recursive);
        // The build keeps the "hall" skin folder as "Hall", beside the program.
        fs::copy(fs::path(HALL_INSTALL_DIR) / "Hall", "hall", fs::copy_options::recursive);
        testsupport::WriteFile(m_dir.Path("Reslist.ini"),
                               "[GeneralInfo]\r\nDefaultSort=3\r\nThemeColor=0\r\nHALLDLG_NAME=Kestova Hall\r\n");
        ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
        ASSERT_TRUE(m_owner.Make());
    }
    void TearDown() override {
        if (m_owner.GetSafeHwnd()) m_owner.DestroyWindow();
        platform::PumpMessages();
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }

    testsupport::ScratchDir m_dir;
    // A plain top-level window that records the messages posted to it.
    testsupport::MessageRecorder m_owner;
};

}  // namespace facestest
