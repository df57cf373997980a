// The kit's message box: its answers to keys, clicks and the countdown on
// the manual clock, the text it shows, and its layout.
#include "controls/CODBBMsg.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using COD::CODBBMsg;

// Every test starts on a 1024x768 virtual screen. Teardown removes the modal hook, so no later box
// runs a lambda whose captured locals are gone, and frees MFC's temporary handle maps.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetVirtualScreen(1024, 768); }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }
};

// Only a window with a permanent MFC object that is a CDialog can be ended this way; any other
// handle fails the test at the assertion.
void EndModal(HWND modal, int result) {
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(modal));
    ASSERT_NE(dialog, nullptr);
    dialog->EndDialog(result);
}

using testsupport::PressKey;

// The click is injected at the centre of the child control with the given ID, so it takes the same
// path as a user's click.
void ClickChild(HWND dialog, int id) { platform::InjectClick(testsupport::CenterOf(GetDlgItem(dialog, id))); }

// The skin is read from the install folder. Under the manual clock the countdown moves only when
// the hook advances time.
TEST_F(MessageBoxTest, Answers) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    platform::ScopedManualClock clock;
    // Nobody: no test's hook and no script, headless, so nobody can answer.
    enum class Drive { Enter, Escape, ClickOk, ClickCancel, Wait, Nobody };
    struct Case {
        const char* name;
        COD::_BBMSG_BTN buttons;
        COD::_BBMSG_DEFAULT_BTN def;
        int seconds;
        Drive drive;
        int answer;
    };
    using namespace COD;
    // OK answers 1 and Cancel answers 2. Escape answers 2 even on a one-button notice, and a
    // notice given a Cancel default still answers 1 when its countdown ends or nobody can answer.
    const Case cases[] = {
        {"notice, Enter", BBMSG_BTN_OK, BBMSG_DEFAULT_OK, 0, Drive::Enter, 1},
        {"notice, Esc", BBMSG_BTN_OK, BBMSG_DEFAULT_OK, 0, Drive::Escape, 2},
        {"notice, click", BBMSG_BTN_OK, BBMSG_DEFAULT_OK, 0, Drive::ClickOk, 1},
        {"notice counting down", BBMSG_BTN_OK, BBMSG_DEFAULT_OK, 3, Drive::Wait, 1},
        {"notice ignores a Cancel default", BBMSG_BTN_OK, BBMSG_DEFAULT_CANCEL, 2, Drive::Wait, 1},
        {"question, Enter on Cancel", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_CANCEL, 0, Drive::Enter, 2},
        {"question, Enter on OK", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_OK, 0, Drive::Enter, 1},
        {"question counting down to Cancel", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_CANCEL, 2, Drive::Wait, 2},
        {"question counting down to OK", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_OK, 2, Drive::Wait, 1},
        {"question, click OK", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_CANCEL, 0, Drive::ClickOk, 1},
        {"question, click Cancel", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_OK, 0, Drive::ClickCancel, 2},
        {"notice nobody answers", BBMSG_BTN_OK, BBMSG_DEFAULT_CANCEL, 0, Drive::Nobody, 1},
        {"question nobody answers, Cancel default", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_CANCEL, 3, Drive::Nobody, 2},
        {"question nobody answers, OK default", BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_OK, 0, Drive::Nobody, 1},
    };
    for (const Case& c : cases) {
        // With no hook, the watchdog fails the case if the box enters a modal wait instead of
        // answering at once.
        if (c.drive == Drive::Nobody) {
            // Not shown: said on standard error with the default's answer.
            platform::SetModalHook(nullptr);
            const testsupport::ModalWatchdog watchdog;
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(COD::BBMessage("Are you sure?", "Question", 0, c.seconds, c.buttons, c.def), c.answer) << c.name;
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(watchdog.fired()) << c.name << ": the box waited for an answer";
            EXPECT_NE(said.find("MessageBox [Question] Are you sure? -> " + std::to_string(c.answer)),
                      std::string::npos)
                << c.name << ": " << said;
            continue;
        }
        int idle = 0;
        // The hook runs on each idle pass of the box's modal loop and performs one action per
        // pass; idle counts the passes.
        platform::SetModalHook([&](HWND modal) {
            ++idle;
            switch (c.drive) {
            case Drive::Enter: PressKey(VK_RETURN); break;
            case Drive::Escape: PressKey(VK_ESCAPE); break;
            case Drive::ClickOk: ClickChild(modal, COD::kIdMessageOk); break;
            case Drive::ClickCancel: ClickChild(modal, COD::kIdMessageCancel); break;
            // Each Wait pass advances one second, so a countdown of N seconds must end after
            // exactly N passes, as checked below.
            case Drive::Wait: clock->Advance(1000); break;
            case Drive::Nobody: break;
            }
            // After 20 passes the box is forced closed with -5, an answer no case expects, so a
            // box that ignores its input fails the case instead of hanging.
            if (idle > 20) EndModal(modal, -5);  // never reached when the box works
        });
        EXPECT_EQ(COD::BBMessage("Are you sure?", "Question", RGB(200, 60, 60), c.seconds, c.buttons, c.def), c.answer)
            << c.name;
        if (c.drive == Drive::Wait) {
            EXPECT_EQ(idle, c.seconds) << c.name;
        }
    }
}

// FormatText appends two spaces and the seconds left. Under the manual clock the box shows 3, then
// 2, then 1, one value per 1000 ms advance, and it closes with 1 by itself after the third
// advance.
TEST_F(MessageBoxTest, TheCountdownShowsTheSecondsLeftAndNoneWithoutIt) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    platform::ScopedManualClock clock;
    CODBBMsg counting("Closing soon", "Notice", 3, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK, 0, nullptr);
    std::vector<std::string> shown;
    const std::string snapshot = std::filesystem::absolute(std::string(KIT_INSTALL_DIR) + "/../kit_message_box_counting.png").string();
    platform::SetModalHook([&](HWND modal) {
        shown.push_back(counting.FormatText());
        // The window is captured only on the first pass, into a PNG beside the install folder.
        if (shown.size() == 1) platform::SnapshotWindowPng(modal, snapshot);
        clock->Advance(1000);
    });
    EXPECT_EQ(counting.DoModal(), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Closing soon  3", "Closing soon  2", "Closing soon  1"}));

    CODBBMsg still("No number", "Notice", 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK, 0, nullptr);
    int idle = 0;
    platform::SetModalHook([&](HWND modal) {
        EXPECT_EQ(still.FormatText(), "No number");
        // A full minute passes on every pass, yet only EndModal on the third pass closes the box,
        // with 7.
        clock->Advance(60000);
        if (++idle == 3) EndModal(modal, 7);
    });
    // Time passing does not end a box without a countdown.
    EXPECT_EQ(still.DoModal(), 7);
}

// A 3000-byte text must come back whole, followed by the countdown suffix "  9".
TEST_F(MessageBoxTest, ALongTextIsShownWhole) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    platform::ScopedManualClock clock;
    const std::string text(3000, 'x');
    CODBBMsg box(text.c_str(), "Long", 9, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK, 0, nullptr);
    platform::SetModalHook([&](HWND modal) {
        EXPECT_TRUE(box.FormatText() == text + "  9");
        EndModal(modal, 1);
    });
    EXPECT_EQ(box.DoModal(), 1);
}

// Lines are the line-feed count plus one, so an empty text has one line and a trailing feed adds
// one. Longest is the widest line in bytes, where each line after the first counts its leading
// feed: "ab\ncde" splits into 2 and 4, and "a\n\nb" into 1, 1 and 2.
TEST_F(MessageBoxTest, TextExtent) {
    struct Case {
        const char* text;
        int lines;
        int longest;
    };
    const Case cases[] = {
        {"", 1, 0},
        {"abc", 1, 3},
        {"ab\ncde", 2, 4},    // the second line counts its line feed
        {"abcd\nx", 2, 4},
        {"a\n\nb", 3, 2},
        {"abc\n", 2, 3},
    };
    for (const Case& c : cases) {
        const CODBBMsg::TextExtent e = CODBBMsg::MeasureText(c.text);
        EXPECT_EQ(e.lines, c.lines) << c.text;
        EXPECT_EQ(e.longest, c.longest) << c.text;
    }
}

TEST_F(MessageBoxTest, LayoutFollowsTheText) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    CODBBMsg box("first line\nsecond", "Layout", 0, COD::BBMSG_BTN_OKCANCEL, COD::BBMSG_DEFAULT_CANCEL, 0, nullptr);
    platform::SetModalHook([&](HWND modal) {
        // info.bmp is 32 wide: text at (72, 50), 10 bytes x 6 by 2 lines x 12.
        EXPECT_EQ(box.GetTextRect(), CRect(72, 50, 132, 74));
        RECT w{};
        GetWindowRect(modal, &w);
        // From the 60 by 24 text rectangle and the 32-pixel icon the window must be 60 + 32 + 70 =
        // 162 wide and 24 + 100 = 124 tall.
        EXPECT_EQ(w.right - w.left, 60 + 32 + 70);
        EXPECT_EQ(w.bottom - w.top, 24 + 100);
        RECT ok{}, cancel{};
        GetWindowRect(GetDlgItem(modal, COD::kIdMessageOk), &ok);
        GetWindowRect(GetDlgItem(modal, COD::kIdMessageCancel), &cancel);
        // The buttons sit 10 pixels either side of the window's horizontal centre, with OK's
        // bottom 10 pixels above the window's bottom.
        const int centre = (w.right - w.left) / 2 + w.left;
        EXPECT_EQ(ok.right, centre - 10);
        EXPECT_EQ(cancel.left, centre + 10);
        EXPECT_EQ(ok.bottom, w.bottom - 10);
        // With BBMSG_DEFAULT_CANCEL, Cancel is the selected button and OK is not.
        EXPECT_TRUE(box.GetCancelButton().GetSelected());
        EXPECT_FALSE(box.GetOkButton().GetSelected());
        EndModal(modal, 1);
    });
    EXPECT_EQ(box.DoModal(), 1);
}

// The current folder is an empty scratch folder, so the skin files cannot be found: BBMessage
// answers -1 and never enters the modal loop, so the hook does not run.
TEST_F(MessageBoxTest, WithoutItsSkinTheBoxIsNotShown) {
    testsupport::ScratchDir empty("kitbox", testsupport::ScratchDir::Enter::Yes);
    bool ran = false;
    platform::SetModalHook([&](HWND) { ran = true; });
    EXPECT_EQ(COD::BBMessage("text", "caption", 0, 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK), -1);
    EXPECT_FALSE(ran);
}

}  // namespace
