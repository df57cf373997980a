// The login dialog driven as a user drives it: typed and clicked input on
// its own modal loop, pages of the web-login pane finishing on given
// addresses (recording browser), and the account files it reads and
// writes in a copy of the installation folder.
#include "DialogTestSupport.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/User.h"

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace halltest;

// Stands in for the login dialog's outward effects: message boxes, opened addresses and the
// registration dialog are recorded or answered from fields, so each test can check them after the
// modal loop ends.
class RecordingLogin : public DlgLogin {
public:
    using DlgLogin::DlgLogin;
    std::vector<std::string> messages;
    std::vector<std::string> opened;
    std::string registerAccount, registerPassword;
    // Until a test sets it, registration answers Cancel, as a user closing that dialog would.
    int registerAnswer = IDCANCEL;

protected:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void OpenAddress(const std::string& url) override { opened.push_back(url); }
    // Fills the caller's account and password from the preset fields and returns the preset
    // answer, so a test chooses which account a "new" registration yields.
    int RunRegister(std::string& account, std::string& password) override {
        account = registerAccount;
        password = registerPassword;
        return registerAnswer;
    }
};

class DlgLoginTest : public HallDialogTest {};

// The first run types, ticks remember and confirms; the second run checks that the same account
// and password come back, then unticks remember.
TEST_F(DlgLoginTest, TypedLoginIsHandedOverAndRemembered) {
    RecordingLogin login(nullptr, 0);
    RunSteps(login,
             {
                 [](HWND) { platform::InjectText(u"alice"); },
                 [](HWND d) { ClickChild(d, kIdLoginPassword); },
                 [](HWND) { platform::InjectText(u"s3cret"); },
                 [](HWND d) { ClickChild(d, kIdLoginRemember); },
                 [&](HWND d) {
                     EXPECT_NE(login.GetKeyboard(), nullptr);
                     EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_login.png")));
                     ClickChild(d, kIdLoginOk);
                 },
             },
             IDOK);
    EXPECT_TRUE(login.messages.empty());
    _LOGIN_ACCOUNT_INFO record;
    // GetAccount returns 1 once the dialog has an account, and copies it into the record.
    ASSERT_EQ(login.GetAccount(record), 1);
    EXPECT_STREQ(record.account, "alice");
    EXPECT_STREQ(record.password, "s3cret");
    EXPECT_EQ(record.server, 0u);
    EXPECT_EQ(record.useProxy, 0u);
    // A remembered login writes both the shared last-choices file and a per-account file under
    // user/<account>.
    EXPECT_TRUE(testsupport::FileExists(m_dir.Path("lastinfo.dat")));
    EXPECT_TRUE(testsupport::FileExists(m_dir.Path("user/alice/user.dat")));

    // The next start offers the remembered account and password.
    RecordingLogin again(nullptr, 0);
    RunSteps(again,
             {[](HWND d) {
                 EXPECT_EQ(ItemText(d, kIdLoginAccount), "alice");
                 EXPECT_EQ(ItemText(d, kIdLoginPassword), "s3cret");
                 ClickChild(d, kIdLoginRemember);  // no longer remembered
             },
              [](HWND d) { ClickChild(d, kIdLoginOk); }},
             IDOK);
    // Unticking remember removes only the per-account file; the account's folder stays.
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("user/alice/user.dat")));
    EXPECT_TRUE(fs::is_directory(m_dir.Path("user/alice")));
}

// Each refusal shows one message and leaves the dialog open: OK with no account, then OK with no
// password, then OK with a seven-digit token. An eight-digit token is never confirmed, because the
// last step is Exit.
TEST_F(DlgLoginTest, RefusalsKeepTheDialogOpen) {
    RecordingLogin login(nullptr, 0);
    RunSteps(login,
             {
                 [](HWND d) { ClickChild(d, kIdLoginOk); },
                 [](HWND d) { SetItemText(d, kIdLoginAccount, "bob"); },
                 [](HWND d) { ClickChild(d, kIdLoginOk); },
                 [](HWND d) { SetItemText(d, kIdLoginPassword, "pw"); },
                 [](HWND d) { SetItemText(d, kIdLoginToken, "1234567"); },
                 [](HWND d) { ClickChild(d, kIdLoginOk); },
                 [](HWND d) { SetItemText(d, kIdLoginToken, "12345678"); },
                 [](HWND d) { ClickChild(d, kIdLoginExit); },
             },
             IDCANCEL);
    // One message per refused OK, in the order the fields are checked: account, password, token.
    EXPECT_EQ(login.messages,
              (std::vector<std::string>{Gbk("姓名不能为空"), Gbk("密码不能为空"), Gbk("您的密保号格式无效")}));
    // Nothing is written to disk when no login is confirmed.
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("lastinfo.dat")));
    _LOGIN_ACCOUNT_INFO untouched;
    // A marker value, so the check below shows that GetAccount overwrote it.
    std::strcpy(untouched.account, "x");
    // Account and password passed before the token was refused.
    EXPECT_EQ(login.GetAccount(untouched), 1);
    EXPECT_STREQ(untouched.account, "bob");
}

// The first run fills the proxy pane, picks a server and confirms; the second run, with a fresh
// dialog, checks what it restores from disk.
TEST_F(DlgLoginTest, ProxyFieldsAndTheLastChoicesComeBack) {
    RecordingLogin login(nullptr, 0);
    RunSteps(login,
             {
                 [](HWND d) { ClickChild(d, kIdLoginProxy); },
                 [&](HWND d) {
                     EXPECT_TRUE(login.IsProxyShown());
                     RECT r{};
                     GetWindowRect(d, &r);
                     // Showing the proxy pane makes the dialog 340 by 402 pixels.
                     EXPECT_EQ(r.bottom - r.top, 402);
                     EXPECT_EQ(r.right - r.left, 340);
                     auto* type = static_cast<CComboBox*>(CWnd::FromHandle(GetDlgItem(d, kIdLoginProxyType)));
                     type->SetCurSel(3);
                     auto* ip = static_cast<CIPAddressCtrl*>(CWnd::FromHandle(GetDlgItem(d, kIdLoginProxyIp)));
                     ip->SetAddress(127, 0, 0, 1);
                     SetItemText(d, kIdLoginProxyPort, "1080");
                     SetItemText(d, kIdLoginProxyUser, "puser");
                     SetItemText(d, kIdLoginProxyPass, "ppass");
                     auto* server = static_cast<CComboBox*>(CWnd::FromHandle(GetDlgItem(d, kIdLoginServer)));
                     // Three entries are expected here, although the configuration declares two
                     // servers.
                     EXPECT_EQ(server->GetCount(), 3);
                     server->SetCurSel(2);
                     SetItemText(d, kIdLoginAccount, "carol");
                     SetItemText(d, kIdLoginPassword, "pw");
                 },
                 [](HWND d) { EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_login_proxy.png"))); },
                 [](HWND d) { ClickChild(d, kIdLoginOk); },
             },
             IDOK);
    const _LOGIN_ACCOUNT_INFO& record = login.GetRecord();
    EXPECT_EQ(record.server, 2u);
    EXPECT_EQ(record.useProxy, 1u);
    EXPECT_EQ(record.socksType, 2u);
    EXPECT_EQ(record.proxyIp, 0x7F000001u);
    EXPECT_EQ(record.proxyPort, 1080u);
    EXPECT_STREQ(record.GetProxyUser(), "puser");
    EXPECT_STREQ(record.GetProxyPassword(), "ppass");

    RecordingLogin again(nullptr, 0);
    RunSteps(again,
             {[](HWND d) {
                 auto* server = static_cast<CComboBox*>(CWnd::FromHandle(GetDlgItem(d, kIdLoginServer)));
                 EXPECT_EQ(server->GetCurSel(), 2);
                 auto* type = static_cast<CComboBox*>(CWnd::FromHandle(GetDlgItem(d, kIdLoginProxyType)));
                 EXPECT_EQ(type->GetCurSel(), 3);
                 EXPECT_EQ(ItemText(d, kIdLoginProxyPort), "1080");
                 EXPECT_EQ(ItemText(d, kIdLoginProxyUser), "puser");
                 // Not remembered: no password offered.
                 EXPECT_EQ(ItemText(d, kIdLoginPassword), "");
                 EndModal(d, IDCANCEL);
             }},
             IDCANCEL);
}

// The web pane's completed pages are fed in one by one. Only a gamelogin page on the configured
// login host, with a well-formed value, logs in.
TEST_F(DlgLoginTest, WebLoginTakesOnlyTheConfiguredHostsClosingAddress) {
    // The encoded part carries "1$x$webpw". The percent-encoded tail decodes %41 to 'A' and %42 to
    // 'B', so the account becomes "ABc" and the password "webpw".
    const std::string good = "http://passport.kestova.test/vq/gamelogin.aspx?v=" + PageEncode("1$x$webpw") + "$%41%42c";
    RecordingLogin login(nullptr, 0);
    platform::RecordingBrowser* browser = nullptr;
    RunSteps(login,
             {
                 [&](HWND d) {
                     // The pane's browser is the recording one (set by the fixture), so the test
                     // can read its navigations and fire completions by hand.
                     browser = platform::RecordingBrowserOf(login.GetWebLoginPane().GetSafeHwnd());
                     ASSERT_NE(browser, nullptr);
                     ASSERT_FALSE(browser->Navigations().empty());
                     // The first navigation is the login server plus URL_VQLOGIN, with DefaultSort
                     // 3 filled in.
                     EXPECT_EQ(platform::Utf16ToUtf8(browser->Navigations()[0]),
                               "http://passport.kestova.test/vq/gamelogin.aspx?sort=3");
                     ClickChild(d, kIdLoginTabWeb);
                 },
                 [&](HWND d) {
                     EXPECT_EQ(login.GetTab(), 1);
                     EXPECT_TRUE(login.GetWebLoginPane().IsVisible());
                     EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIdLoginPassword)));
                     EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_login_web.png")));
                     // Another host's page cannot log in, even with a well-formed value.
                     browser->FireDocumentComplete(platform::Utf8ToUtf16(
                         "http://ads.example.test/vq/gamelogin.aspx?v=" + PageEncode("1$x$webpw") + "$evil"));
                     browser->FireDocumentComplete(u"http://passport.kestova.test/vq/index.aspx");
                 },
                 [&](HWND) {
                     // Neither the other host's page nor a non-login page on the right host
                     // produced a message; both are ignored silently.
                     EXPECT_TRUE(login.messages.empty());
                     // The page's own closing address with an empty password.
                     browser->FireDocumentComplete(platform::Utf8ToUtf16(
                         "http://passport.kestova.test/vq/gamelogin.aspx?v=" + PageEncode("1$x$") + "$abc"));
                 },
                 [&](HWND) {
                     // A well-formed closing address with an empty password is refused, with one
                     // message, and the dialog stays open.
                     EXPECT_EQ(login.messages, std::vector<std::string>{Gbk("很抱歉,页面登录失败！")});
                     browser->FireDocumentComplete(platform::Utf8ToUtf16(good));
                 },
             },
             IDOK);
    _LOGIN_ACCOUNT_INFO record;
    ASSERT_EQ(login.GetAccount(record), 1);
    EXPECT_STREQ(record.account, "ABc");
    // The web path hands the account over without saving it.
    EXPECT_STREQ(record.password, "webpw");
    // Nothing is stored on this path.
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("lastinfo.dat")));
}

// Clear deletes a folder only when the account edit names one of the listed accounts. The
// path-like names ".." and "user/.." match none, so they delete nothing.
TEST_F(DlgLoginTest, ClearRecordsDeletesOnlyAListedAccount) {
    testsupport::WriteFile(m_dir.Path("user/alice/user.dat"), std::string("\x03\0\0\0\x9E\x9D\0\x06\0\0\0alice\0", 17));
    testsupport::WriteFile(m_dir.Path("user/bob/gamelist.dat"), std::string(4, '\0'));
    testsupport::WriteFile(m_dir.Path("keep.txt"), "installation file");
    RecordingLogin login(nullptr, 0);
    RunSteps(login,
             {
                 [&](HWND d) {
                     // Listed accounts come from the folders under user/, whichever files they
                     // hold.
                     EXPECT_EQ(login.GetListedAccounts(), (std::vector<std::string>{"alice", "bob"}));
                     SetItemText(d, kIdLoginAccount, "..");
                 },
                 [](HWND d) { ClickChild(d, kIdLoginClear); },
                 [](HWND d) { SetItemText(d, kIdLoginAccount, "user/.."); },
                 [](HWND d) { ClickChild(d, kIdLoginClear); },
                 [&](HWND d) {
                     EXPECT_TRUE(testsupport::FileExists(m_dir.Path("keep.txt")));
                     EXPECT_EQ(login.GetListedAccounts().size(), 2u);
                     SetItemText(d, kIdLoginAccount, "alice");
                 },
                 [](HWND d) { ClickChild(d, kIdLoginClear); },
                 [&](HWND d) {
                     // Clearing also empties the account edit and drops the account from the list.
                     EXPECT_EQ(ItemText(d, kIdLoginAccount), "");
                     EXPECT_EQ(login.GetListedAccounts(), std::vector<std::string>{"bob"});
                     EndModal(d, IDCANCEL);
                 },
             },
             IDCANCEL);
    // The whole account folder goes, while the sibling account and installation files stay.
    EXPECT_FALSE(fs::exists(m_dir.Path("user/alice")));
    EXPECT_TRUE(fs::exists(m_dir.Path("user/bob/gamelist.dat")));
    EXPECT_TRUE(testsupport::FileExists(m_dir.Path("keep.txt")));
}

TEST_F(DlgLoginTest, HandedOverAccountIsOfferedOnce) {
    // "bob" remembered with password "pw"; the hand-over names him.
    testsupport::WriteFile(m_dir.Path("user/bob/user.dat"), std::string("\x03\0\0\0\x8F\x88\0\x04\0\0\0bob\0", 15));
    // The hand-over file names the account that the next dialog starts with.
    testsupport::WriteFile(m_dir.Path("lastuser.dat"), std::string("\x03\0\0\0bob", 7));
    RecordingLogin login(nullptr, 0);
    RunSteps(login,
             {[](HWND d) {
                 EXPECT_EQ(ItemText(d, kIdLoginAccount), "bob");
                 EXPECT_EQ(ItemText(d, kIdLoginPassword), "pw");
                 EndModal(d, IDCANCEL);
             }},
             IDCANCEL);
    // The hand-over file is deleted once read, so a later start no longer picks that account.
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("lastuser.dat")));
}

TEST_F(DlgLoginTest, OnScreenKeyboardTypesIntoThePassword) {
    RecordingLogin login(nullptr, 0);
    // Clicks the centre of a keyboard key by index, on a grid of 15 keys per row and 19 pixels per
    // key. For index 16, that is column 1, row 1: left + 19 + 9 and top + 19 + 9.
    auto cell = [&](int index) {
        RECT r{};
        GetWindowRect(login.GetKeyboard()->m_hWnd, &r);
        platform::InjectClick(POINT{r.left + (index % 15) * 19 + 9, r.top + (index / 15) * 19 + 9});
    };
    RunSteps(login,
             {
                 [](HWND d) { ClickChild(d, kIdLoginPassword); },
                 [&](HWND) {
                     ASSERT_NE(login.GetKeyboard(), nullptr);
                     EXPECT_TRUE(login.GetKeyboard()->IsWindowVisible());
                     EXPECT_TRUE(platform::SnapshotWindowPng(login.GetKeyboard()->m_hWnd, Snapshot("hall_keyboard.png")));
                     cell(16);  // '1'
                 },
                 [&](HWND) { cell(55); },  // '"'
                 [&](HWND) { cell(13); },  // deletes the quote
                 [&](HWND) { cell(28); },  // nothing
                 [&](HWND) { cell(30); },  // 'u'
                 [&](HWND d) {
                     EXPECT_EQ(ItemText(d, kIdLoginPassword), "1u");
                     // Key 44 submits the login from the keyboard, so the usual empty-account
                     // refusal appears.
                     cell(44);             // logs in: no account yet
                 },
                 [&](HWND d) {
                     // A login attempt from the keyboard hides the keyboard, even when the login
                     // is refused.
                     EXPECT_FALSE(login.GetKeyboard()->IsWindowVisible());
                     EXPECT_EQ(login.messages, std::vector<std::string>{Gbk("姓名不能为空")});
                     EndModal(d, IDCANCEL);
                 },
             },
             IDCANCEL);
}

// The Member click opens the member page through the recording override. The Register click then
// runs the preset registration, whose OK logs in with the new account and ends the dialog with
// IDOK.
TEST_F(DlgLoginTest, RegistrationLogsInWithTheNewAccount) {
    RecordingLogin login(nullptr, 0);
    login.registerAnswer = IDOK;
    login.registerAccount = "newbie";
    login.registerPassword = "fresh";
    RunSteps(login,
             {[](HWND d) { ClickChild(d, kIdLoginMember); }, [](HWND d) { ClickChild(d, kIdLoginRegister); }}, IDOK);
    EXPECT_STREQ(login.GetRecord().account, "newbie");
    EXPECT_STREQ(login.GetRecord().password, "fresh");
    ASSERT_EQ(login.opened.size(), 1u);
    // The URL comes from urlGameClient with sort = DefaultSort 3, part = URL_MEMBER 24, and x and
    // y of 0.
    EXPECT_EQ(login.opened[0], "http://127.0.0.1/jump/GameClient.aspx?sort=3&part=24&x=0&y=0");
}

TEST_F(DlgLoginTest, LoginFailureBoxAnswers) {
    const std::string text = Gbk("您的帐号需要校验密宝，请先校验后再登录。");
    // Button 101 should end the box with IDOK and 102 with IDCANCEL; the snapshot is taken only on
    // the first pass.
    for (int button : {101, 102}) {
        DlgLoginFail box(nullptr, text.c_str(), 0);
        RunSteps(box,
                 {[&](HWND d) {
                     RECT r{};
                     GetWindowRect(d, &r);
                     // The failure box has a fixed size of 347 by 140 pixels.
                     EXPECT_EQ(r.right - r.left, 347);
                     EXPECT_EQ(r.bottom - r.top, 140);
                     if (button == 101) {
                         EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_login_fail.png")));
                     }
                     ClickChild(d, button);
                 }},
                 button == 101 ? IDOK : IDCANCEL);
    }
}

}  // namespace
