// Dialogs from code templates, driven through the modal hook by injected
// input: clicks, dialog keys, timers on the manual clock, nested loops.
#include "platform/Clock.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::classlib::DialogItem;
using platform::classlib::DialogTemplate;

// kDialog is the plain three-button template. kBroken adds a control of an unknown class. kChecked
// adds two edit fields for data exchange.
constexpr UINT kDialog = 131, kBroken = 132, kChecked = 133;
constexpr UINT kButton = 1001, kName = 1002, kCount = 1003;

void RegisterFixtures() {
    // The static local is set up only once, so the templates are registered once however many
    // tests call this from SetUp.
    static const bool done = [] {
        DialogTemplate dialog;
        dialog.caption = u"Room settings";
        dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        // The size is in dialog units; the font test checks the client area against these 202 by
        // 87 units.
        dialog.cx = 202;
        dialog.cy = 87;
        dialog.fontFace = u"宋体";
        dialog.pointSize = 9;
        dialog.items = {
            DialogItem{u"Button", u"Apply", kButton, WS_VISIBLE | WS_TABSTOP, 10, 10, 50, 14},
            DialogItem{u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP, 90, 60, 50, 14},
            DialogItem{u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 145, 60, 50, 14},
        };
        platform::classlib::RegisterDialogTemplate(nullptr, kDialog, dialog);
        DialogTemplate broken = dialog;
        // A control class that does not exist makes creating this template fail, which DoModal
        // reports as -1.
        broken.items.push_back(DialogItem{u"NoSuchControlClass", u"", 77, WS_VISIBLE, 0, 0, 5, 5});
        platform::classlib::RegisterDialogTemplate(nullptr, kBroken, broken);
        DialogTemplate checked = dialog;
        checked.items.push_back(DialogItem{u"Edit", u"", kName, WS_VISIBLE | WS_BORDER, 10, 30, 80, 12});
        checked.items.push_back(DialogItem{u"Edit", u"", kCount, WS_VISIBLE | WS_BORDER, 100, 30, 40, 12});
        platform::classlib::RegisterDialogTemplate(nullptr, kChecked, checked);
        return true;
    }();
    (void)done;
}

using testsupport::CenterOf;
using testsupport::PressKey;

class RoomDialog : public CDialog {
public:
    explicit RoomDialog(UINT id = kDialog, CWnd* parent = nullptr) : CDialog(id, parent) {}
    std::vector<std::string> log;
    void OnApply() { log.push_back("apply"); }
    // The timer is stopped before the dialog ends with 77, a value no button gives, so the timer
    // test can tell how the dialog ended.
    void OnTimer(UINT_PTR id) {
        log.push_back("timer " + std::to_string(id));
        KillTimer(id);
        EndDialog(77);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RoomDialog, CDialog)
    ON_BN_CLICKED(kButton, OnApply)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterFixtures(); }
    void TearDown() override {
        // The hook is cleared so that a later test's dialog does not run this test's lambda, whose
        // captures are gone by then.
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }
};

TEST_F(ModalTest, AClickArrivesAsACommandAndKeysEndTheDialog) {
    // The modal hook is called again and again while the dialog runs; step counts those calls, so
    // a case can act differently on each one.
    struct Case { const char* name; std::function<void(HWND, int&)> drive; INT_PTR result; std::vector<std::string> log; };
    const Case cases[] = {
        {"click then OK", [](HWND dlg, int& step) {
             HWND apply = GetDlgItem(dlg, kButton), ok = GetDlgItem(dlg, IDOK);
             platform::InjectClick(CenterOf(step++ == 0 ? apply : ok));
         }, IDOK, {"apply"}},
        {"enter gives IDOK", [](HWND dlg, int&) { SetFocus(dlg); PressKey(VK_RETURN); }, IDOK, {}},
        {"enter on a focused button clicks it", [](HWND, int& step) { PressKey(step++ == 0 ? VK_RETURN : VK_ESCAPE); },
         IDCANCEL, {"apply"}},
        {"escape gives IDCANCEL", [](HWND, int&) { PressKey(VK_ESCAPE); }, IDCANCEL, {}},
        {"enter gives the default id", [](HWND dlg, int& step) {
             // Trace: the first call sets the default to kButton and leaves step at 1. The second
             // call makes step 2 and presses Enter, which logs apply. The third call makes step 3
             // and presses Escape, so the result is IDCANCEL.
             if (step++ == 0) SendMessageW(dlg, DM_SETDEFID, kButton, 0);
             else if (step == 2) PressKey(VK_RETURN);
             else PressKey(VK_ESCAPE);
         }, IDCANCEL, {"apply"}},
        {"closing is cancelling", [](HWND dlg, int&) { PostMessageW(dlg, WM_CLOSE, 0, 0); }, IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        RoomDialog dlg;
        int step = 0;
        platform::SetModalHook([&](HWND modal) {
            EXPECT_EQ(modal, dlg.m_hWnd);
            c.drive(modal, step);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(dlg.log, c.log) << c.name;
        // After DoModal returns, the window is gone and the object no longer holds its handle.
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.name;
    }
}

TEST_F(ModalTest, TabWalksTheTabStops) {
    RoomDialog dlg;
    std::vector<int> focused;
    platform::SetModalHook([&](HWND) {
        focused.push_back(GetDlgCtrlID(GetFocus()));
        if (focused.size() < 4)
            PressKey(VK_TAB);
        else
            dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Tab goes Apply, OK, Cancel and then wraps back to Apply; the fourth hook call ends the
    // dialog.
    EXPECT_EQ(focused, (std::vector<int>{kButton, IDOK, IDCANCEL, kButton}));
}

TEST_F(ModalTest, OtherWindowsKeepRunningAndTheOwnerIsDisabledMeanwhile) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    bool otherRan = false;
    bool ownerDisabledDuring = false;
    RoomDialog dlg(kDialog, &owner);
    platform::SetModalHook([&](HWND modal) {
        ownerDisabledDuring = !IsWindowEnabled(owner.m_hWnd);
        // On the first call the hook only posts and returns, so the text can only change if the
        // modal loop dispatches messages for other windows. IDOK is sent on a later call.
        if (!otherRan) {
            other.SetWindowText(u"");
            PostMessageW(other.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"ran"));
            otherRan = true;
            return;
        }
        SendMessageW(modal, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CString text;
    other.GetWindowText(text);
    EXPECT_EQ(text.str(), u"ran");
    EXPECT_TRUE(ownerDisabledDuring);
    // The owner is enabled again once the dialog has ended.
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    owner.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(ModalTest, EndDialogFromATimerOnTheManualClock) {
    platform::ScopedManualClock clock;
    RoomDialog dlg;
    int idle = 0;
    platform::SetModalHook([&](HWND modal) {
        // The 6000 ms timer fires only as the manual clock moves. Each later call advances it by
        // 3000 ms, so the hook must run at least three times: one call to set the timer and two to
        // advance.
        if (idle++ == 0) SetTimer(modal, 5, 6000, nullptr);
        else clock->Advance(3000);
    });
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_EQ(dlg.log, std::vector<std::string>{"timer 5"});
    EXPECT_GE(idle, 3);  // two advances of 3 s were needed
}

TEST_F(ModalTest, NestedDialogsAndQuitEndEveryLoop) {
    RoomDialog outer;
    INT_PTR innerResult = 0;
    int depth = 0;
    platform::SetModalHook([&](HWND modal) {
        // depth makes sure only the first call for the outer dialog opens the inner one. The inner
        // dialog's own hook call falls through to PostQuitMessage.
        if (modal == outer.m_hWnd && depth++ == 0) {
            RoomDialog inner(kDialog, &outer);
            innerResult = inner.DoModal();  // the quit below ends this loop first
            EXPECT_TRUE(IsWindowEnabled(outer.m_hWnd));
            return;
        }
        PostQuitMessage(4);
    });
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(innerResult, -1);
    MSG msg;
    // Both loops return -1 on WM_QUIT, and the quit is left in the queue with its exit code 4.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // posted again for the program's own loop
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(ModalTest, MissingTemplatesAndControlsAnswerMinusOne) {
    // An id with no registered template, and a template with an unknown control class, both fail
    // without leaving a window.
    RoomDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
    RoomDialog broken(kBroken);
    EXPECT_EQ(broken.DoModal(), -1);
    EXPECT_EQ(broken.m_hWnd, nullptr);
}

class NameDialog : public CDialog {
public:
    NameDialog() : CDialog(kChecked) {}
    CString name = u"guest";
    int count = 3;
    // With DDX_Text, DoModal first fills the edits from name and count, and UpdateData(TRUE) or OK
    // reads them back.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kName, name);
        DDX_Text(dx, kCount, count);
    }
};

TEST_F(ModalTest, DataExchangeFillsControlsAndReadsThemBack) {
    NameDialog dlg;
    std::vector<std::u16string> shown;
    BOOL invalidAccepted = TRUE;
    // "x12" is not a number, so UpdateData(TRUE) fails. " 12 " with spaces is read as 12 when
    // Enter in the edit gives IDOK.
    platform::SetModalHook([&](HWND modal) {
        WCHAR text[32];
        GetWindowTextW(GetDlgItem(modal, kName), text, 32);
        shown.push_back(text);
        GetWindowTextW(GetDlgItem(modal, kCount), text, 32);
        shown.push_back(text);
        SetWindowTextW(GetDlgItem(modal, kCount), u"x12");
        invalidAccepted = dlg.UpdateData(TRUE);
        SetWindowTextW(GetDlgItem(modal, kName), u"\u5927\u5385");
        SetWindowTextW(GetDlgItem(modal, kCount), u" 12 ");
        SetFocus(GetDlgItem(modal, kCount));
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"guest", u"3"}));
    EXPECT_FALSE(invalidAccepted);
    EXPECT_EQ(dlg.name.str(), u"\u5927\u5385");
    EXPECT_EQ(dlg.count, 12);
}

TEST_F(ModalTest, DialogUnitsFollowTheTemplateFont) {
    RoomDialog dlg;
    ASSERT_TRUE(dlg.Create(kDialog));
    CRect unit(0, 0, 4, 8);
    // A 4 by 8 rectangle maps to the pixels of four horizontal and eight vertical dialog units.
    dlg.MapDialogRect(unit);
    // One horizontal unit is a quarter of the average letter width, one
    // vertical unit an eighth of the font height: both positive and in the
    // proportions of a 9-point face.
    EXPECT_GT(unit.Width(), 3);
    EXPECT_LT(unit.Width(), 12);
    EXPECT_GT(unit.Height(), 9);
    EXPECT_LT(unit.Height(), 20);
    CRect client;
    dlg.GetClientRect(client);
    // The expected size multiplies before dividing: with 7 pixels per 4 units it is 202 * 7 / 4 =
    // 353, not 202 / 4 * 7 = 350.
    EXPECT_EQ(client.Width(), 202 * unit.Width() / 4);
    EXPECT_EQ(client.Height(), 87 * unit.Height() / 8);
    dlg.DestroyWindow();
}


// A modeless dialog that records how it would end, and a window above it
// whose PreTranslateMessage takes F1 as an accelerator.
class KeyedDialog : public RoomDialog {
public:
    using RoomDialog::RoomDialog;
    // Both only log, so the dialog stays open and the test can destroy it itself.
    void OnOK() override { log.push_back("ok"); }
    void OnCancel() override { log.push_back("cancel"); }
};
class AcceleratorOwner : public CWnd {
public:
    int f1 = 0;
    // Only F1 key-downs are taken; returning FALSE for everything else lets other keys reach their
    // target.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN || msg->wParam != VK_F1) return FALSE;
        ++f1;
        return TRUE;
    }
};

TEST_F(ModalTest, TheTestPumpRunsThePreTranslateChainLikeTheApplicationLoop) {
    // Outside any modal loop (a modeless dialog, or a loop that pumps with
    // PumpMessages), the dialog keys and a parent's accelerator still work.
    struct Case {
        const char* name;
        UINT key;
        std::vector<std::string> log;
        // With focus starting on Apply, Tab moves it to OK, Escape reaches OnCancel, and Enter
        // clicks Apply.
        int focusAfter;  // control id, 0: not checked
    } const cases[] = {
        {"tab moves to the next tab stop", VK_TAB, {}, IDOK},
        {"escape cancels", VK_ESCAPE, {"cancel"}, 0},
        {"enter on a button clicks it", VK_RETURN, {"apply"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedDialog dlg;
        ASSERT_TRUE(dlg.Create(kDialog));
        dlg.ShowWindow(SW_SHOW);
        ::SetFocus(GetDlgItem(dlg.m_hWnd, kButton));
        platform::PumpMessages();
        PressKey(c.key);
        platform::PumpMessages();
        EXPECT_EQ(dlg.log, c.log);
        if (c.focusAfter) {
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
        }
        dlg.DestroyWindow();
    }

    AcceleratorOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, u"Button", u"child", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 20,
                               owner.m_hWnd, nullptr));
    child.SetFocus();
    platform::PumpMessages();
    // F1 goes to the focused child button, but the parent's PreTranslateMessage takes it first;
    // 'A' is not counted.
    PressKey(VK_F1);
    PressKey('A');
    platform::PumpMessages();
    EXPECT_EQ(owner.f1, 1) << "the key went to the parent's PreTranslateMessage";
    owner.DestroyWindow();
}
}  // namespace
