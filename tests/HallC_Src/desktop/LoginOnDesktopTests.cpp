// The lobby's login dialog on a person's desktop: shown by the SDL
// presenter under openbox, clicked into and typed at through the X server
// (xdotool), as a person logs in.
#include "HallC_Src/login/DialogTestSupport.h"

#include "support/DesktopWindows.h"
#include "support/PresenterDesktop.h"

#include "platform/classlib/Dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace halltest;
using testsupport::TheDesktop;

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop);

// Steps run on the dialog's modal loop, each called on every idle turn
// until it says it is done, so the loop keeps running meanwhile (the
// desktop's input reaches the dialog through it). The watchdog ends a hung
// run with -5, which no check expects.
void RunUntilDone(CDialog& dialog, std::vector<std::function<bool(HWND)>> steps, INT_PTR expected) {
    size_t next = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    platform::SetModalHook([&](HWND modal) {
        if (modal != dialog.m_hWnd) return;
        if (next < steps.size() && steps[next](modal)) ++next;
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "step " << next << " never finished";
            EndModal(modal, -5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(dialog.DoModal(), expected);
    EXPECT_EQ(next, steps.size());
    platform::SetModalHook(nullptr);
}

// A person's input through the X server, given while the loop runs: the
// step is done when xdotool has ended and `then` holds.
struct Person {
    pid_t running = 0;
    bool Does(const std::vector<std::string>& words, const std::function<bool()>& then = [] { return true; }) {
        if (!running) {
            std::vector<std::string> argv{"xdotool"};
            argv.insert(argv.end(), words.begin(), words.end());
            running = TheDesktop().StartTool(argv);
            EXPECT_GT(running, 0);
            return false;
        }
        int status = -1;
        if (running > 0 && !TheDesktop().Ended(running, &status)) return false;
        if (!then()) return false;
        running = 0;
        return true;
    }
    bool ClicksInto(HWND dialog, int id, const std::function<bool()>& then) {
        const POINT p = testsupport::CenterOf(GetDlgItem(dialog, id));
        return Does(testsupport::PointerTo(p.x, p.y, {"click", "1"}), then);
    }
    // The last input, which ends the dialog: the step is done once it is
    // given; Finish waits for the tool after the dialog's loop.
    bool LastClickInto(HWND dialog, int id) {
        const POINT p = testsupport::CenterOf(GetDlgItem(dialog, id));
        std::vector<std::string> argv{"xdotool"};
        const auto words = testsupport::PointerTo(p.x, p.y, {"click", "1"});
        argv.insert(argv.end(), words.begin(), words.end());
        running = TheDesktop().StartTool(argv);
        EXPECT_GT(running, 0);
        return true;
    }
    void Finish() {
        int status = -1;
        EXPECT_TRUE(testsupport::PumpUntil([&] { return running <= 0 || TheDesktop().Ended(running, &status); }));
        running = 0;
    }
};

class LoginOnDesktop : public ::testing::Test {
protected:
    LoginOnDesktop() : m_dir("desktop_login", testsupport::ScratchDir::Enter::Yes), m_x(TheDesktop().display()) {}
    // The screen stays the desktop's.
    void SetUp() override { LayOutDialogInstallation(m_dir); }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }

    testsupport::ScratchDir m_dir;
    testsupport::DesktopWindows m_x;
};

TEST_F(LoginOnDesktop, TheLoginDialogTakesWhatIsTypedThroughTheXServer) {
    DlgLogin login(nullptr, 0);
    Person person;
    auto focusIn = [](HWND dialog, int id) {
        HWND focus = GetFocus();
        HWND item = GetDlgItem(dialog, id);
        return focus && (focus == item || IsChild(item, focus));
    };
    RunUntilDone(
        login,
        {
            [&](HWND d) {
                const unsigned long x = m_x.WindowOf(d);
                if (!x || !m_x.Viewable(x)) return false;
                EXPECT_FALSE(m_x.OverrideRedirect(x)) << "the window manager's to focus";
                return true;
            },
            [&](HWND d) { return person.ClicksInto(d, kIdLoginAccount, [&] { return focusIn(d, kIdLoginAccount); }); },
            [&](HWND d) {
                return person.Does({"type", "--delay", "20", "alice"},
                                   [&] { return ItemText(d, kIdLoginAccount) == "alice"; });
            },
            [&](HWND d) { return person.ClicksInto(d, kIdLoginPassword, [&] { return focusIn(d, kIdLoginPassword); }); },
            [&](HWND d) {
                return person.Does({"type", "--delay", "20", "s3cret"},
                                   [&] { return ItemText(d, kIdLoginPassword) == "s3cret"; });
            },
            [&](HWND d) {
                fs::create_directories(HALL_SNAPSHOT_DIR);
                const auto shot = TheDesktop().Tool({"import", "-window", "root", Snapshot("desktop-login.png")});
                EXPECT_EQ(shot.status, 0);
                EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("desktop-login-window.png")));
                return true;
            },
            [&](HWND d) { return person.LastClickInto(d, kIdLoginOk); },
        },
        IDOK);
    person.Finish();
    _LOGIN_ACCOUNT_INFO record;
    ASSERT_EQ(login.GetAccount(record), 1);
    EXPECT_STREQ(record.account, "alice");
    EXPECT_STREQ(record.password, "s3cret");
}

}  // namespace
