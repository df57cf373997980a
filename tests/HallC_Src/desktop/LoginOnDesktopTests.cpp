// The lobby's login dialog on a person's desktop: shown by the SDL
// presenter under openbox, clicked into and typed at through the X server
// (xdotool), as a person logs in. The suite names the presenter
// (OSTREL_PRESENTER=sdl, support/PresenterDesktop.h); the choice a program
// makes by DISPLAY alone, and --headless, are tested with the programs
// themselves (HallProgramOnDesktop, LuntheProgram, SkellanDriverOnDesktop).
#include "HallC_Src/desktop/LoginDesktopFixture.h"
#include "HallC_Src/login/DialogTestSupport.h"

#include "support/DesktopWindows.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"

#include "platform/CommCtrl.h"
#include "platform/classlib/Dialog.h"

#include <X11/cursorfont.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halltest;
using testsupport::Person;
using testsupport::RunUntilDone;
using testsupport::TheDesktop;

class LoginOnDesktop : public LoginAtDesktop {
protected:
    LoginOnDesktop() : LoginAtDesktop("desktop_login") {}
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
                EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot("desktop-login.png")));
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

// Over the login dialog's edits (the account's box and the password) the
// person sees the I-beam, as over any edit: the dialog leaves the choice to
// the window under the pointer.
TEST_F(LoginOnDesktop, ThePointerIsAnIBeamOverTheEdits) {
    const testsupport::DesktopWindows::Cursor ibeam = m_x.FontCursor(XC_xterm);
    ASSERT_GT(ibeam.width, 0);
    DlgLogin login(nullptr, 0);
    Person person;
    const auto pointsInto = [&](HWND edit) {
        const POINT at = testsupport::CenterOf(edit);
        return person.Does(testsupport::PointerTo(at.x, at.y), [&] {
            return GetCursor() == LoadCursorW(nullptr, IDC_IBEAM) && m_x.CursorNow().argb == ibeam.argb;
        });
    };
    RunUntilDone(
        login,
        {
            [&](HWND d) {
                const unsigned long x = m_x.WindowOf(d);
                return x && m_x.Viewable(x);
            },
            [&](HWND d) { return pointsInto(FindWindowExW(GetDlgItem(d, kIdLoginAccount), nullptr, WC_EDITW, nullptr)); },
            [&](HWND d) { return pointsInto(GetDlgItem(d, kIdLoginPassword)); },
            [&](HWND d) { return person.LastClickInto(d, kIdLoginExit); },
        },
        IDCANCEL);
    person.Finish();
}

}  // namespace
