// Shared by the lobby dialogs' tests: a copy of the installation folder
// with a known configuration, steps run on a dialog's modal loop, clicks
// on its controls and snapshots.
#pragma once

#include "DlgLogin.h"
#include "HallConfig.h"
#include "HallFormat.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/User.h"
#if __has_include("platform/TestHooks.h")
#include "platform/TestHooks.h"  // injected input and snapshots, where the layer keeps them apart
#endif

#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace halltest {

namespace fs = std::filesystem;


inline std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

inline const char kReslist[] =
    "[GeneralInfo]\r\nDefaultSort=3\r\nThemeColor=0\r\nWebLogin=1\r\nNormalLogin=1\r\nWebRegister=0\r\n"
    "HALLDLG_NAME=Kestova Hall\r\nurlGameClient=http://127.0.0.1/jump/GameClient.aspx?sort=%d&part=%d&x=%d&y=%d\r\n"
    "URL_REG=7\r\nURL_LOSTPASS=23\r\nURL_MEMBER=24\r\nURL_AGENT=26\r\nServerCount=2\r\n"
    "URL_VQLOGIN=vq/gamelogin.aspx?sort=%d\r\nLOGIN_VQSERVER=passport.kestova.test\r\nREG_SERVER=passport.kestova.test\r\n"
    "[Server0]\r\nServerCName=East\r\nServerEName=east\r\nServerIP=127.0.0.1\r\nServerPort=19001\r\n"
    "[Server1]\r\nServerCName=West\r\nServerEName=west\r\nServerIP=127.0.0.1\r\nServerPort=19002\r\n";

// What the web pages do to a value: each byte plus the key byte (the
// web key, doubled for the web-login page), low symbol first.
inline std::string PageEncode(const std::string& clear, bool doubledKey = true) {
    const std::string key = "Qw7#Lp2!Zr9$Tx4^Vn6&Bk1*Hs8(Jd3)Mf5~Gc0@Ry2%Uo7#Nea";
    const std::string doubled = doubledKey ? key + key : key;
    const char* table = "4K9M2Q7R1X8B5N3P";
    std::string out;
    for (size_t i = 0; i < clear.size(); ++i) {
        const int v = static_cast<unsigned char>(clear[i]) + static_cast<unsigned char>(doubled[i % doubled.size()]);
        out += table[v % 16];
        out += table[(v / 16) % 16];
    }
    return out;
}

inline void EndModal(HWND modal, int result) {
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(modal));
    ASSERT_NE(dialog, nullptr);
    dialog->EndDialog(result);
}

inline void ClickChild(HWND dialog, int id) { platform::InjectClick(testsupport::CenterOf(GetDlgItem(dialog, id))); }

// Types `text` a character at a time, as a user does: no copy of the whole
// text is made on its way (a secret the test searches memory for).
inline void TypeEach(const char16_t* text) {
    for (; *text; ++text) platform::InjectText(std::u16string(1, *text));
}

inline std::string ItemText(HWND dialog, int id) {
    CWnd* item = CWnd::FromHandle(GetDlgItem(dialog, id));
    return item ? DialogItemText(*item) : std::string();
}

inline void SetItemText(HWND dialog, int id, const std::string& text) {
    CWnd* item = CWnd::FromHandle(GetDlgItem(dialog, id));
    ASSERT_NE(item, nullptr);
    SetDialogItemText(*item, text);
}

inline std::string Snapshot(const std::string& name) {
    fs::create_directories(HALL_SNAPSHOT_DIR);
    return std::string(HALL_SNAPSHOT_DIR) + "/" + name;
}

// Runs the steps one per idle turn of the dialog's modal loop; a dialog
// still open after them is ended with -5, which no check expects.
inline void RunSteps(CDialog& dialog, std::vector<std::function<void(HWND)>> steps, INT_PTR expected) {
    size_t next = 0;
    int idle = 0;
    platform::SetModalHook([&](HWND modal) {
        if (modal != dialog.m_hWnd) return;  // a nested box answers by itself
        if (next < steps.size()) {
            steps[next++](modal);
        } else if (++idle > 50) {
            EndModal(modal, -5);
        }
    });
    EXPECT_EQ(dialog.DoModal(), expected);
    EXPECT_EQ(next, steps.size());
    platform::SetModalHook(nullptr);
}

// The dialogs' part of the installation (skins, pictures) and the known
// configuration, in `dir`, the current folder; pages go to the recording
// browser.
inline void LayOutDialogInstallation(const testsupport::ScratchDir& dir) {
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    for (const char* folder : {"common", "login", "res"})
        fs::copy(fs::path(HALL_INSTALL_DIR) / folder, folder, fs::copy_options::recursive);
    testsupport::WriteFile(dir.Path("Reslist.ini"), kReslist);
    ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
}

class HallDialogTest : public ::testing::Test {
protected:
    HallDialogTest() : m_dir("login", testsupport::ScratchDir::Enter::Yes) {}

    void SetUp() override {
        platform::SetVirtualScreen(1024, 768);
        LayOutDialogInstallation(m_dir);
    }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }

    testsupport::ScratchDir m_dir;
};

}  // namespace halltest
