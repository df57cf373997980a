// A login-like dialog from a code template, filled in by injected input as
// a user would: labels, a name edit, a password edit, a server combo box, a
// check box and the default button; snapshotted while open.
#include "ControlTestSupport.h"

#include "platform/classlib/ClassLib.h"
#include "support/TestWindow.h"

namespace {

using platform::classlib::DialogItem;
using platform::classlib::DialogTemplate;

// Template ID shared by the registration and by the LoginDialog constructor, so RegisterLogin must
// run before DoModal can find the layout.
constexpr UINT kLogin = 4201;
constexpr int kUserLabel = 10, kUser = 11, kPassLabel = 12, kPass = 13, kServerLabel = 14, kServer = 15,
              kRemember = 16, kAddressLabel = 17, kAddress = 18;

void RegisterLogin() {
    // A function-local static initialised by a lambda, so the template is built and registered
    // once per process, however many tests call RegisterLogin.
    static const bool done = [] {
        DialogTemplate t;
        t.caption = u"登录游戏大厅";
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 220;
        t.cy = 134;
        t.fontFace = u"宋体";
        t.pointSize = 9;
        t.items = {
            DialogItem{u"Static", u"用户名:", kUserLabel, WS_VISIBLE | SS_RIGHT, 6, 10, 44, 10},
            DialogItem{u"Edit", u"", kUser, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 54, 8, 156, 13},
            DialogItem{u"Static", u"密码:", kPassLabel, WS_VISIBLE | SS_RIGHT, 6, 28, 44, 10},
            DialogItem{u"Edit", u"", kPass, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 54, 26,
                       156, 13},
            DialogItem{u"Static", u"服务器:", kServerLabel, WS_VISIBLE | SS_RIGHT, 6, 46, 44, 10},
            DialogItem{u"ComboBox", u"", kServer, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 54, 44, 156, 80},
            DialogItem{u"Static", u"代理地址:", kAddressLabel, WS_VISIBLE | SS_RIGHT, 6, 64, 44, 10},
            DialogItem{u"SysIPAddress32", u"", kAddress, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 54, 62, 100, 13},
            DialogItem{u"Button", u"记住密码", kRemember, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 54, 82, 80, 12},
            DialogItem{u"Button", u"登录", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 108, 112, 50, 15},
            DialogItem{u"Button", u"取消", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 164, 112, 50, 15},
        };
        platform::classlib::RegisterDialogTemplate(nullptr, kLogin, t);
        return true;
    }();
    (void)done;
}

class LoginDialog : public CDialog {
public:
    LoginDialog() : CDialog(kLogin) {}
    CEdit user, pass;
    CComboBox server;
    CIPAddressCtrl address;
    CButton remember;
    // What OnOK read.
    CString userName, password, serverName;
    // The -1 starting values, and 0 for proxy, show that OnOK never ran, because OnOK overwrites
    // each of them.
    DWORD proxy = 0;
    int proxyFields = -1;
    int checked = -1;
    int serverChanges = 0;

    // Binds each wrapper member to the dialog's child window with the matching ID, so calls such
    // as server.AddString act on the real controls.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, kUser, user);
        DDX_Control(dx, kPass, pass);
        DDX_Control(dx, kServer, server);
        DDX_Control(dx, kAddress, address);
        DDX_Control(dx, kRemember, remember);
    }
    BOOL OnInitDialog() override {
        // The base call must come first because it runs DoDataExchange; before that, server and
        // user are not bound to any window.
        CDialog::OnInitDialog();
        for (const char16_t* s : {u"电信一区", u"网通二区", u"教育网", u"Asia Pacific"}) server.AddString(s);
        // Selecting from code does not raise CBN_SELCHANGE, so serverChanges stays 0 until the
        // user's click, which is why the test expects exactly 1.
        server.SetCurSel(0);
        user.SetLimitText(16);
        return TRUE;
    }
    void OnServerChange() { ++serverChanges; }
    void OnOK() override {
        user.GetWindowText(userName);
        pass.GetWindowText(password);
        // With CBS_SORT the index from GetCurSel counts rows in sorted order, not in the order
        // they were added.
        server.GetLBText(server.GetCurSel(), serverName);
        // GetAddress returns how many of the four fields are non-blank and packs the numbers into
        // proxy.
        proxyFields = address.GetAddress(proxy);
        checked = remember.GetCheck();
        CDialog::OnOK();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LoginDialog, CDialog)
    ON_CBN_SELCHANGE(kServer, OnServerChange)
END_MESSAGE_MAP()

using testsupport::CenterOf;

TEST(LoginSample, AUserFillsItInAndLogsIn) {
    RegisterLogin();
    platform::ScopedManualClock clock;
    LoginDialog dlg;
    int step = 0;
    bool passwordHidden = false;
    // Each hook call runs the next step and advances step, so one user action happens per call.
    auto key = [](UINT vk) { testsupport::PressKey(vk); };
    platform::SetModalHook([&](HWND modal) {
        clock->Advance(1000);  // every click stands alone
        HWND combo = ::GetDlgItem(modal, kServer);
        switch (step++) {
        case 0: platform::InjectText(u"棋手小王"); break;  // the name edit has the focus first
        case 1: key(VK_TAB); break;
        case 2: platform::InjectText(u"secret1"); break;
        case 3: {
            // The password edit shows stars but answers the text to its program.
            passwordHidden = dlg.pass.GetPasswordChar() != 0;
            platform::InjectClick(CenterOf(combo));
            break;
        }
        case 4: {
            // The list is open below the box: the third row (sorted: Asia Pacific, 教育网, 电信一区, 网通二区).
            RECT r;
            GetWindowRect(combo, &r);
            const int h = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
            EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
            // Rows start one pixel below the box; with h = 16, y = bottom + 1 + 48 + 8, the middle
            // of row index 3, which is 网通二区 in sorted order.
            platform::InjectClick(POINT{r.left + 20, r.bottom + 1 + 3 * h + h / 2});
            break;
        }
        case 5: {
            // A click in the first field puts the caret there.
            RECT r;
            GetWindowRect(::GetDlgItem(modal, kAddress), &r);
            // Eight pixels in from the left edge falls inside the leftmost of the four fields.
            platform::InjectClick(POINT{r.left + 8, (r.top + r.bottom) / 2});
            break;
        }
        // Typing a dot in the address control moves the caret to the next field, so this one
        // string fills all four.
        case 6: platform::InjectText(u"10.1.2.3"); break;
        case 7: platform::InjectClick(CenterOf(::GetDlgItem(modal, kRemember))); break;
        case 8: {
            ::SetFocus(::GetDlgItem(modal, kUser));
            // Pumping lets the focus change reach the window before the snapshot captures it.
            platform::PumpMessages();
            // The picture is saved only when this variable names a folder; otherwise the step goes
            // straight to Enter.
            const char* keep = std::getenv("OSTREL_SNAPSHOT_DIR");
            if (keep) {
                EXPECT_TRUE(platform::SnapshotWindowPng(modal, std::string(keep) + "/login-sample.png"));
            }
            // The focused edit does not consume Enter, so the dialog routes it to the
            // BS_DEFPUSHBUTTON item, IDOK, which calls OnOK.
            key(VK_RETURN);  // the default button
            break;
        }
        // Any extra call ends the dialog with -5, so a failed Enter makes the IDOK check fail
        // instead of hanging.
        default: dlg.EndDialog(-5);
        }
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Clearing the hook keeps this test's steps out of later modal loops.
    platform::SetModalHook(nullptr);
    EXPECT_TRUE(passwordHidden);
    EXPECT_EQ(dlg.userName.str(), u"棋手小王");
    EXPECT_EQ(dlg.password.str(), u"secret1");
    EXPECT_EQ(dlg.serverName.str(), u"网通二区");
    EXPECT_EQ(dlg.serverChanges, 1);
    EXPECT_EQ(dlg.proxyFields, 4);
    // MAKEIPADDRESS puts the first field in the highest byte, matching how GetAddress packs the
    // fields.
    EXPECT_EQ(dlg.proxy, static_cast<DWORD>(MAKEIPADDRESS(10, 1, 2, 3)));
    EXPECT_EQ(dlg.checked, BST_CHECKED);
    AfxDeleteTempMaps();
}

}  // namespace
