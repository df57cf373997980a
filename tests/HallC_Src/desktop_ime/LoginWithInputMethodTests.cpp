// The lobby's login dialog on a person's desktop whose input method is on:
// a real Fcitx with pinyin active (scripts/input-method.sh), the dialog shown
// by the SDL presenter under openbox and typed at through the X server. The
// password is typed past the input method, as on Windows, where a password
// edit has no input context.
#include "HallC_Src/desktop/LoginDesktopFixture.h"
#include "HallC_Src/login/DialogTestSupport.h"

#include "support/DesktopWindows.h"
#include "support/InputMethod.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"

#include "platform/CommCtrl.h"
#include "platform/classlib/Dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace halltest;
using testsupport::Person;
using testsupport::RunUntilDone;
using testsupport::TheDesktop;

// The input method starts with the desktop, before SDL, which finds it as
// it starts.
const auto* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop(testsupport::StartProcessInputMethod));

class LoginWithInputMethod : public LoginAtDesktop {
protected:
    LoginWithInputMethod() : LoginAtDesktop("desktop_ime_login") {}
};

// Pinyin composes what is typed into the account's box, while the letters
// typed into the password edit reach it as typed, Shift and Caps Lock
// giving their capitals: the input method never gets them.
TEST_F(LoginWithInputMethod, ThePasswordIsTypedPastTheInputMethod) {
    DlgLogin login(nullptr, 0);
    Person person;
    RunUntilDone(
        login,
        {
            [&](HWND d) {
                const unsigned long x = m_x.WindowOf(d);
                return x && m_x.Viewable(x);
            },
            [&](HWND d) {
                const POINT at = testsupport::CenterOf(
                    FindWindowExW(GetDlgItem(d, kIdLoginAccount), nullptr, WC_EDITW, nullptr));
                return person.ClicksAt(at);
            },
            [&](HWND d) {
                return person.Does({"type", "--delay", "30", "nihao"},
                                   [&] { return ItemText(d, kIdLoginAccount).empty(); });
            },
            [&](HWND d) {
                return person.Does({"key", "space"}, [&] { return ItemText(d, kIdLoginAccount) == Gbk("你好"); });
            },
            [&](HWND d) {
                return person.ClicksInto(d, kIdLoginPassword, [&] { return GetFocus() == GetDlgItem(d, kIdLoginPassword); });
            },
            [&](HWND d) {
                return person.Does({"type", "--delay", "30", "ni3Hao"},
                                   [&] { return ItemText(d, kIdLoginPassword) == "ni3Hao"; });
            },
            [&](HWND d) {
                return person.Does({"key", "Caps_Lock", "type", "--delay", "30", "ma"},
                                   [&] { return ItemText(d, kIdLoginPassword) == "ni3HaoMA"; });
            },
            [&](HWND) {
                EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot("desktop-login-input-method.png")));
                return person.Does({"key", "Caps_Lock"});
            },
            [&](HWND d) { return person.LastClickInto(d, kIdLoginExit); },
        },
        IDCANCEL);
    person.Finish();
}

}  // namespace
