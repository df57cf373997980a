// Shared by the chat picker and private chat tests: a scratch copy of the
// installation's chat tables and skins as the current directory, the
// recording browser, and a window that records what is posted to it.
#pragma once

#include "HallConfig.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace facestest {

namespace fs = std::filesystem;

inline std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

inline std::string Snapshot(const std::string& name) {
    fs::create_directories(HALL_SNAPSHOT_DIR);
    return std::string(HALL_SNAPSHOT_DIR) + "/" + name;
}

inline POINT CentreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void ClickChild(HWND dialog, int id) { platform::InjectClick(CentreOf(GetDlgItem(dialog, id))); }

// A plain top-level window that records the messages posted to it.
class Recorder : public CWnd {
public:
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Posted> posted;

    bool Make() { return CreateEx(0, nullptr, u"recorder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr) != FALSE; }
    int Count(UINT message) const {
        int n = 0;
        for (const Posted& p : posted) n += p.message == message;
        return n;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER) posted.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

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
    Recorder m_owner;
};

// Runs the steps one per idle turn of the dialog's modal loop; a dialog
// still open after them is ended with -5, which no check expects.
inline void RunSteps(CDialog& dialog, std::vector<std::function<void(HWND)>> steps, INT_PTR expected) {
    size_t next = 0;
    int idle = 0;
    platform::SetModalHook([&](HWND modal) {
        if (modal != dialog.m_hWnd) return;
        if (next < steps.size()) {
            steps[next++](modal);
        } else if (++idle > 50) {
            dialog.EndDialog(-5);
        }
    });
    EXPECT_EQ(dialog.DoModal(), expected);
    EXPECT_EQ(next, steps.size());
    platform::SetModalHook(nullptr);
}

}  // namespace facestest
