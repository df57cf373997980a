// The web control's download dialog on a person's desktop: shown by the
// SDL presenter under openbox, it downloads from a peer on loopback while
// the person closes it and answers its quit question on the X screen.
#include "webcontrol/common/DownloadDialogFixture.h"

#include "DlgMain.h"

#include "support/DesktopWindows.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"
#include "platform/classlib/Dialog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace skellantest;
using testsupport::ModalSteps;
using testsupport::Person;
using testsupport::TheDesktop;

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop);

std::string Snapshot(const std::string& name) {
    fs::create_directories(SNAPSHOT_DIR);
    return std::string(SNAPSHOT_DIR) + "/" + name;
}

std::string WindowText(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return platform::Utf16ToUtf8(text);
}

class DownloadOnDesktop : public DownloadDialogFixture {
protected:
    // Clicks `item` of the shown window `top` where the X screen shows it,
    // this thread's messages running meanwhile.
    void ClickOnScreen(HWND top, HWND item) {
        POINT at{};
        ASSERT_TRUE(PumpUntil([&] { return m_x.ItemOnScreen(top, item, &at); })) << "not on the screen";
        ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(at.x, at.y, {"click", "1"})));
    }
    // The steps of the quit question in its box: it is on the screen with
    // the keyboard, a window the window manager manages for the dialog,
    // which waits disabled behind it; then the person clicks the button
    // `answer`.
    std::vector<ModalSteps::Step> AnswerTheQuestion(skellan::CDlgMain& dlg, int answer, const char* snapshot) {
        return {
            [this, &dlg, snapshot](HWND box) {
                const unsigned long shown = m_x.WindowOf(box);
                if (!shown || !m_x.Viewable(shown) || m_x.Focus() != shown) return false;
                EXPECT_FALSE(m_x.OverrideRedirect(shown)) << "the window manager's to manage";
                EXPECT_EQ(m_x.TransientFor(shown), m_x.WindowOf(dlg.Hwnd())) << "the dialog's box";
                EXPECT_FALSE(IsWindowEnabled(dlg.Hwnd()));
                EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), "安装尚未完成，您是否确认需要退出？");
                if (snapshot) {
                    EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot(snapshot)));
                    EXPECT_TRUE(platform::SnapshotWindowPng(box, Snapshot(std::string("box-") + snapshot)));
                }
                return true;
            },
            [this, answer](HWND box) {
                POINT at{};
                const HWND button = GetDlgItem(box, answer);
                return button && m_x.ItemOnScreen(box, button, &at) && m_person.LastClickAt(at);
            },
        };
    }
    static bool IsTheQuestion(HWND modal) { return testsupport::IsMessageBox(modal, u"游戏大厅下载"); }

    testsupport::DesktopWindows m_x{TheDesktop().display()};
    Person m_person;
};

// While the installer comes, the person closes the dialog through the
// window manager (Alt+F4) and answers 取消 (Cancel): the transfer goes on
// where it was and the installer arrives whole and runs. Closing once
// more, with the dialog's own 取消, and answering 确定 (OK) ends it.
TEST_F(DownloadOnDesktop, CancelToTheQuitQuestionKeepsTheDownloadAndOkEndsTheDialog) {
    // The installer tells that it runs, then waits until the test lets it
    // end; its tail makes it larger than the part sent before the question.
    const std::string gate = m_marks.Path("gate");
    ASSERT_EQ(0, mkfifo(gate.c_str(), 0600));
    const std::string script = "#!/bin/sh\necho ran > '" + m_marks.Path("setup.bin") + "'\nread line < '" + gate +
                               "'\nexit 0\n#" + std::string(64 * 1024, 'k') + "\n";
    WriteFile(m_www.Path("setup.bin"), script);
    luntest::Sign(m_key, m_www.Path("setup.bin"), m_www.Path("setup.bin.sig"));
    const std::string signature = ReadFile(m_www.Path("setup.bin.sig"));
    const size_t part = 4096;
    ScriptedPeer peer({{"/setup.bin", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(script.size()) +
                                          "\r\n\r\n" + script.substr(0, part)},
                       {"/setup.bin.sig", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(signature.size()) +
                                              "\r\n\r\n" + signature}},
                      {{"/setup.bin", script.substr(part)}});
    SetBase("http://127.0.0.1:" + std::to_string(peer.Port()) + "/");
    skellan::CDlgMain dlg(m_program.Path());
    dlg.SetServerList("http://x/setup.bin,A;http://y/setup.bin,B");
    ASSERT_TRUE(dlg.Create());

    // The person starts the download with the dialog's 确定.
    ClickOnScreen(dlg.Hwnd(), dlg.Control(201));
    const std::string partial = dlg.DownloadFolder() + "/setup.bin.upg";
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(partial) && fs::file_size(partial) == part; }));
    ASSERT_TRUE(PumpUntil([&] { return m_x.Focus() == m_x.WindowOf(dlg.Hwnd()); })) << "the dialog has the keyboard";

    {
        ModalSteps steps(IsTheQuestion, AnswerTheQuestion(dlg, IDCANCEL, "skellan-quit-question.png"));
        ASSERT_TRUE(testsupport::XdotoolPumping({"key", "alt+F4"}));
        ASSERT_TRUE(PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
        EXPECT_TRUE(steps.Done());
    }
    m_person.Finish();
    ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::MessageBoxLog()[0].answer, IDCANCEL);
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(dlg.Busy());
    EXPECT_TRUE(IsWindowEnabled(dlg.Hwnd()));

    // The rest comes on the same transfer; the installer is whole, checked and run.
    peer.Release();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(m_marks.Path("setup.bin")); })) << "the installer never ran";
    EXPECT_EQ(ReadFile(dlg.DownloadFolder() + "/setup-hall"), script);
    EXPECT_EQ(peer.Requests("/setup.bin"), 1);
    EXPECT_EQ(dlg.Status(), u"游戏大厅下载完成...");

    {
        ModalSteps steps(IsTheQuestion, AnswerTheQuestion(dlg, IDOK, nullptr));
        ClickOnScreen(dlg.Hwnd(), dlg.Control(202));
        ASSERT_TRUE(PumpUntil([&] { return platform::MessageBoxLog().size() == 2; }));
        EXPECT_TRUE(steps.Done());
    }
    m_person.Finish();
    EXPECT_EQ(platform::MessageBoxLog()[1].answer, IDOK);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_FALSE(fs::exists(dlg.DownloadFolder()));
    // The installer, no longer waited for, ends.
    std::ofstream(gate) << "go\n";
}

}  // namespace
