// Buttons and statics: in a class-library dialog from a code template
// (push, default push, owner-drawn, check box, label and edit) driven by
// injected input, and alone in a host window for their kinds and looks.
#include "ControlTestSupport.h"
#include "support/DibCanvas.h"

#include "platform/classlib/ClassLib.h"
#include "support/TestWindow.h"

#include <functional>
#include <map>

namespace {

using ctltest::Command;
using ctltest::Commands;
using platform::classlib::DialogItem;
using platform::classlib::DialogTemplate;
using testsupport::DibCanvas;
using testsupport::Px;

constexpr UINT kLoginDialog = 4101;
constexpr int kLabel = 300, kName = 301, kRemember = 302, kDrawn = 303, kApply = 304;

void RegisterLoginTemplate() {
    // The static local runs the lambda once per process, so SetUp may call this before every test
    // without registering the template twice.
    static const bool done = [] {
        DialogTemplate t;
        t.caption = u"Log in";
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 200;
        t.cy = 96;
        t.fontFace = u"宋体";
        t.pointSize = 9;
        t.items = {
            DialogItem{u"Static", u"User name:", kLabel, WS_VISIBLE | SS_LEFT, 8, 10, 50, 10},
            DialogItem{u"Edit", u"", kName, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 60, 8, 130, 13},
            DialogItem{u"Button", u"Remember me", kRemember, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 60, 26, 100, 12},
            DialogItem{u"Button", u"", kDrawn, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 8, 44, 40, 16},
            DialogItem{u"Button", u"Apply", kApply, WS_VISIBLE | WS_TABSTOP, 54, 74, 42, 14},
            DialogItem{u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 74, 42, 14},
            DialogItem{u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 148, 74, 42, 14},
        };
        // Registered with a null module handle; the ids in the items are the ones Item() and the
        // tests below address.
        platform::classlib::RegisterDialogTemplate(nullptr, kLoginDialog, t);
        return true;
    }();
    (void)done;
}

using testsupport::CenterOf;

// Keys pressed while a dialog idles: its own loop runs them, dialog keys included.
using testsupport::PressKey;

// Records the clicks it hears and every owner-draw state of kDrawn.
class LoginDialog : public CDialog {
public:
    LoginDialog() : CDialog(kLoginDialog) {}
    std::vector<int> clicks;
    std::vector<UINT> drawn;

    // Records button clicks other than OK and Cancel, then forwards to the base class so OK and
    // Cancel still end the dialog.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
            clicks.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
        // Only kDrawn is owner-drawn here; it is filled with the highlight colour while selected
        // and the shadow colour otherwise.
        if (id != kDrawn) return;
        drawn.push_back(item->itemState);
        CRect r(item->rcItem);
        ::FillRect(item->hDC, &r, GetSysColorBrush((item->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
    }
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // The owner-draw state after the next paint of the drawn button.
    UINT DrawnState() {
        // Cleared first so the result comes only from this paint; UpdateWindow paints at once, so
        // the parent's WM_DRAWITEM has arrived before the return. 0xFFFFFFFF means no draw
        // arrived.
        drawn.clear();
        ::InvalidateRect(Item(kDrawn), nullptr, FALSE);
        ::UpdateWindow(Item(kDrawn));
        return drawn.empty() ? 0xFFFFFFFFu : drawn.back();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LoginDialog, CDialog)
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class ButtonDialogTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterLoginTemplate(); }
    void TearDown() override {
        // Clears the hook, which refers to Run's locals, and releases the left button or Space if
        // a test left them down, so the next test does not start with input held.
        platform::SetModalHook(nullptr);
        for (UINT vk : {VK_LBUTTON, VK_SPACE}) {
            if (GetKeyState(int(vk)) & 0x8000) platform::InjectKey(vk, false);
        }
        // Frees the temporary wrapper objects made during the test.
        AfxDeleteTempMaps();
    }
    // Runs the dialog modally, calling `step` (with its count) while it idles.
    INT_PTR Run(LoginDialog& dlg, const std::function<void(LoginDialog&, int)>& step) {
        // n counts idle rounds; the hook captures it and step by reference, so it must not outlive
        // DoModal, which is why TearDown clears it.
        int n = 0;
        platform::SetModalHook([&](HWND) { step(dlg, n++); });
        return dlg.DoModal();
    }
};

TEST_F(ButtonDialogTest, ClicksSpaceAndEnterReachTheRightIds) {
    struct Case {
        const char* name;
        std::vector<std::function<void(LoginDialog&)>> steps;
        INT_PTR result;
        std::vector<int> clicks;
    };
    // Each helper builds a step that is run later, on one idle round of the dialog.
    auto click = [](int id) { return [id](LoginDialog& d) { platform::InjectClick(CenterOf(d.Item(id))); }; };
    auto key = [](UINT vk) { return [vk](LoginDialog&) { PressKey(vk); }; };
    auto focus = [](int id) { return [id](LoginDialog& d) { ::SetFocus(d.Item(id)); }; };
    const Case cases[] = {
        {"a click sends BN_CLICKED, then Enter in the edit gives the default button",
         {click(kApply), focus(kName), key(VK_RETURN)}, IDOK, {kApply}},
        {"Enter on a focused push button clicks that button", {focus(kApply), key(VK_RETURN), key(VK_ESCAPE)},
         IDCANCEL, {kApply}},
        {"Space clicks the focused button", {focus(kApply), key(VK_SPACE), focus(kDrawn), key(VK_SPACE),
                                              key(VK_ESCAPE)},
         IDCANCEL, {kApply, kDrawn}},
        {"a click on the check box", {click(kRemember), key(VK_ESCAPE)}, IDCANCEL, {kRemember}},
        {"a click on the label is nobody's", {click(kLabel), key(VK_ESCAPE)}, IDCANCEL, {}},
        {"Cancel", {click(IDCANCEL)}, IDCANCEL, {}},
    };
    // Each case gets a fresh dialog. Each idle round runs one step; once the steps run out the
    // dialog ends with -5, so a case whose input failed to close it fails on result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginDialog dlg;
        INT_PTR result = Run(dlg, [&](LoginDialog& d, int n) {
            if (n < static_cast<int>(c.steps.size())) c.steps[static_cast<size_t>(n)](d);
            else d.EndDialog(-5);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dlg.clicks, c.clicks);
    }
}

TEST_F(ButtonDialogTest, PressingCapturesAndReleasingOutsideCancels) {
    LoginDialog dlg;
    bool pushedWhileHeld = false, capturedWhileHeld = false, releasedOutside = false, stateCleared = false;
    Run(dlg, [&](LoginDialog& d, int n) {
        HWND apply = d.Item(kApply);
        RECT r;
        GetWindowRect(apply, &r);
        switch (n) {
        case 0:
            // Round 0 presses and holds; the pump lets the button take capture and show itself
            // pushed before the state is read.
            platform::InjectMouse(platform::MouseAction::LeftDown, CenterOf(apply));
            platform::PumpMessages();
            capturedWhileHeld = GetCapture() == apply;
            pushedWhileHeld = (SendMessageW(apply, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
            break;
        case 1:
            // Dragged off the button: it pops up, and letting go there is no click.
            platform::InjectMouse(platform::MouseAction::Move, POINT{r.right + 30, r.bottom + 30});
            platform::PumpMessages();
            releasedOutside = (SendMessageW(apply, BM_GETSTATE, 0, 0) & BST_PUSHED) == 0;
            platform::InjectMouse(platform::MouseAction::LeftUp, POINT{r.right + 30, r.bottom + 30});
            platform::PumpMessages();
            // Capture must be released once the button goes up, even though no click was sent.
            stateCleared = GetCapture() == nullptr;
            break;
        default:
            // Round 2 ends the dialog; the result is not checked here, only the absence of clicks.
            d.EndDialog(IDCANCEL);
        }
    });
    EXPECT_TRUE(capturedWhileHeld);
    EXPECT_TRUE(pushedWhileHeld);
    EXPECT_TRUE(releasedOutside);
    EXPECT_TRUE(stateCleared);
    EXPECT_TRUE(dlg.clicks.empty());
}

TEST_F(ButtonDialogTest, OwnerDrawGetsItsStates) {
    struct Case {
        const char* name;
        std::function<void(LoginDialog&)> make;
        UINT state;
    };
    const Case cases[] = {
        {"at rest", [](LoginDialog& d) { ::SetFocus(d.Item(kName)); }, 0},
        {"focused", [](LoginDialog& d) { ::SetFocus(d.Item(kDrawn)); }, ODS_FOCUS},
        {"held down by the mouse",
         [](LoginDialog& d) {
             platform::InjectMouse(platform::MouseAction::LeftDown, CenterOf(d.Item(kDrawn)));
             platform::PumpMessages();
         },
         ODS_SELECTED | ODS_FOCUS},
        {"disabled", [](LoginDialog& d) { ::SetFocus(d.Item(kName)); ::EnableWindow(d.Item(kDrawn), FALSE); },
         ODS_DISABLED},
        {"made the default", [](LoginDialog& d) { ::SetFocus(d.Item(kName)); d.SetDefID(kDrawn); }, ODS_DEFAULT},
    };
    // A fresh dialog per case, so one case's focus, default or disabled state cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginDialog dlg;
        UINT state = 0xFFFFFFFFu;
        Run(dlg, [&](LoginDialog& d, int n) {
            if (n == 0) {
                c.make(d);
                state = d.DrawnState();
                // The held-down case leaves the left button down; it is released here so the next
                // case does not start pressed.
                if (GetKeyState(VK_LBUTTON) & 0x8000) {
                    platform::InjectMouse(platform::MouseAction::LeftUp, CenterOf(d.Item(kDrawn)));
                    platform::PumpMessages();
                }
            } else {
                d.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(state, c.state);
    }
}

TEST_F(ButtonDialogTest, SetDefIdMovesTheDefaultFrameAndEnterFollowsIt) {
    LoginDialog dlg;
    DWORD before = 0, after = 0;
    LONG okStyle = 0, applyStyle = 0;
    INT_PTR result = Run(dlg, [&](LoginDialog& d, int n) {
        if (n == 0) {
            // The template's BS_DEFPUSHBUTTON makes OK the default at first, reported as
            // DC_HASDEFID in the high word.
            before = d.GetDefID();
            d.SetDefID(kApply);
            after = static_cast<DWORD>(::SendMessageW(d.m_hWnd, DM_GETDEFID, 0, 0));
            // The style types are read back to check SetDefID moved the default style from OK to
            // Apply.
            okStyle = GetWindowLongW(d.Item(IDOK), GWL_STYLE) & BS_TYPEMASK;
            applyStyle = GetWindowLongW(d.Item(kApply), GWL_STYLE) & BS_TYPEMASK;
            ::SetFocus(d.Item(kName));
            // Enter in the edit now goes to Apply, which is recorded as a click and leaves the
            // dialog open, so round 1 is reached and Escape gives IDCANCEL.
            PressKey(VK_RETURN);
        } else if (n == 1) {
            PressKey(VK_ESCAPE);
        } else {
            d.EndDialog(-5);
        }
    });
    EXPECT_EQ(before, static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
    EXPECT_EQ(after, static_cast<DWORD>(MAKELONG(kApply, DC_HASDEFID)));
    EXPECT_EQ(okStyle, BS_PUSHBUTTON);
    EXPECT_EQ(applyStyle, BS_DEFPUSHBUTTON);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.clicks, std::vector<int>{kApply});
}

TEST_F(ButtonDialogTest, WrappersReachTheControls) {
    LoginDialog dlg;
    Run(dlg, [&](LoginDialog& d, int n) {
        // ASSERT failures only return from this lambda; the dialog still ends on the next round.
        if (n > 0) {
            d.EndDialog(IDOK);
            return;
        }
        CButton remember;
        CEdit name;
        CStatic label;
        ASSERT_TRUE(remember.SubclassDlgItem(kRemember, &d));
        ASSERT_TRUE(name.SubclassDlgItem(kName, &d));
        ASSERT_TRUE(label.SubclassDlgItem(kLabel, &d));
        remember.SetCheck(BST_CHECKED);
        EXPECT_EQ(remember.GetCheck(), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d.m_hWnd, kRemember), static_cast<UINT>(BST_CHECKED));
        EXPECT_TRUE(d.clicks.empty());  // setting a check is no click
        EXPECT_EQ(remember.GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_AUTOCHECKBOX));
        // With a limit of 8, "player-one" (10 characters) is cut to "player-o".
        name.SetLimitText(8);
        name.ReplaceSel(u"player-one");
        CString text;
        name.GetWindowText(text);
        EXPECT_EQ(text.str(), u"player-o");
        int s = -1, e = -1;
        name.SetSel(2, 5);
        name.GetSel(s, e);
        EXPECT_EQ(s, 2);
        EXPECT_EQ(e, 5);
        label.SetWindowText(u"Account:");
        label.GetWindowText(text);
        EXPECT_EQ(text.str(), u"Account:");
        // Each wrapper is unhooked before it is destroyed at the end of the lambda, leaving the
        // dialog's controls working.
        remember.UnsubclassWindow();
        name.UnsubclassWindow();
        label.UnsubclassWindow();
    });
}

// An owner-drawn CButton that draws itself gets the parent's WM_DRAWITEM
// first; one without its own DrawItem leaves it to the dialog.
class SelfDrawn : public CButton {
public:
    int draws = 0;
    // Overriding DrawItem is what takes WM_DRAWITEM from the dialog; the body only counts calls.
    void DrawItem(LPDRAWITEMSTRUCT) override { ++draws; }
};

TEST_F(ButtonDialogTest, AButtonClassThatDrawsItselfTakesItsDrawItem) {
    LoginDialog dlg;
    int selfDraws = -1;
    size_t dialogDrawsOfPlain = 0, dialogDrawsOfSelf = 0;
    Run(dlg, [&](LoginDialog& d, int n) {
        if (n > 0) {
            d.EndDialog(IDOK);
            return;
        }
        {
            CButton plain;
            plain.SubclassDlgItem(kDrawn, &d);
            d.DrawnState();
            dialogDrawsOfPlain = d.drawn.size();
            plain.UnsubclassWindow();
        }
        SelfDrawn self;
        self.SubclassDlgItem(kDrawn, &d);
        d.DrawnState();
        dialogDrawsOfSelf = d.drawn.size();
        selfDraws = self.draws;
        self.UnsubclassWindow();
    });
    // The plain CButton passes the draw on to the dialog; the self-drawing one keeps it to itself.
    EXPECT_EQ(dialogDrawsOfPlain, 1u);
    EXPECT_EQ(dialogDrawsOfSelf, 0u);
    EXPECT_EQ(selfDraws, 1);
}

TEST_F(ButtonDialogTest, Snapshot) {
    LoginDialog dlg;
    std::string path;
    Run(dlg, [&](LoginDialog& d, int n) {
        if (n > 0) {
            d.EndDialog(IDOK);
            return;
        }
        ::SetWindowTextW(d.Item(kName), u"玩家一号");
        ::CheckDlgButton(d.m_hWnd, kRemember, BST_CHECKED);
        ::SetFocus(d.Item(kApply));
        // The file is kept only when OSTREL_SNAPSHOT_DIR is set; otherwise it goes to /tmp and is
        // removed after the run.
        const char* keep = std::getenv("OSTREL_SNAPSHOT_DIR");
        path = std::string(keep ? keep : "/tmp") + "/button-dialog.png";
        EXPECT_TRUE(platform::SnapshotWindowPng(d.m_hWnd, path));
    });
    if (!std::getenv("OSTREL_SNAPSHOT_DIR")) std::remove(path.c_str());
}

// ---- Kinds and looks, in a plain host window --------------------------------------

class ButtonTest : public ctltest::ControlTest {
protected:
    // Child controls take their id through the HMENU argument; every one is visible and parented
    // to m_host.
    HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int id, int x = 10, int y = 10, int w = 120, int h = 24) {
        HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_host,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    // Pumped so the notification reaches the host and Commands() before the test reads it.
    static void Click(HWND hwnd) {
        platform::InjectClick(CenterOf(hwnd));
        platform::PumpMessages();
    }
    // The current BM_GETCHECK value of the button.
    static LRESULT Check(HWND hwnd) { return SendMessageW(hwnd, BM_GETCHECK, 0, 0); }
};

TEST_F(ButtonTest, CheckKindsCycleAsTheirStylesSay) {
    struct Case {
        const char* name;
        DWORD style;
        std::vector<LRESULT> afterClicks;  // the check after each of three clicks
    };
    // Three clicks trace each style's cycle: the three-state box goes checked, indeterminate,
    // unchecked, while the plain check box and push button stay unchecked.
    const Case cases[] = {
        {"auto check box", BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {"auto three-state", BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {"plain check box leaves it to the parent", BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
        {"auto radio stays checked", BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
        {"push buttons have no check", BS_PUSHBUTTON, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands().clear();
        HWND b = Make(u"Button", u"Option", c.style | WS_GROUP, 40);
        std::vector<LRESULT> seen;
        for (int i = 0; i < 3; ++i) {
            m_clock->Advance(1000);  // separate clicks, not a double click
            Click(b);
            seen.push_back(Check(b));
        }
        EXPECT_EQ(seen, c.afterClicks);
        // Every kind reports each of the three clicks, even those whose check does not change.
        EXPECT_EQ(Count(BN_CLICKED), 3);
        DestroyWindow(b);
    }
}

TEST_F(ButtonTest, AutoRadiosClearTheirGroupOnly) {
    HWND a = Make(u"Button", u"Red", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10);
    HWND b = Make(u"Button", u"Green", BS_AUTORADIOBUTTON, 2, 10, 40);
    HWND c = Make(u"Button", u"Blue", BS_AUTORADIOBUTTON, 3, 10, 70);
    HWND d = Make(u"Button", u"Small", BS_AUTORADIOBUTTON | WS_GROUP, 4, 150, 10);
    // Clicking c after a clears a, because a, b and c form one group that ends where d's WS_GROUP
    // starts.
    for (HWND w : {a, d, c}) {
        m_clock->Advance(1000);
        Click(w);
    }
    EXPECT_EQ(Check(a), BST_UNCHECKED);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
    EXPECT_EQ(Check(c), BST_CHECKED);
    EXPECT_EQ(Check(d), BST_CHECKED);  // another group
    // Checks id 2 and clears ids 1 and 3, picked by id range rather than by group.
    CheckRadioButton(m_host, 1, 3, 2);
    EXPECT_EQ(Check(b), BST_CHECKED);
    EXPECT_EQ(Check(c), BST_UNCHECKED);
}

TEST_F(ButtonTest, ProgramChangesAreSilentAndBmClickIsAClick) {
    HWND b = Make(u"Button", u"Remember", BS_AUTOCHECKBOX, 7);
    // Setting the check and the pushed state from the program sends no notification.
    SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & (BST_CHECKED | BST_PUSHED), BST_CHECKED | BST_PUSHED);
    SendMessageW(b, BM_SETSTATE, FALSE, 0);
    EXPECT_TRUE(Commands().empty());
    // BM_CLICK behaves like a real click: it toggles the auto box from checked to unchecked and
    // sends one BN_CLICKED.
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].id, 7);
    EXPECT_EQ(Commands()[0].code, BN_CLICKED);
    // A disabled button hears nothing.
    EnableWindow(b, FALSE);
    SendMessageW(b, BM_CLICK, 0, 0);
    // Neither BM_CLICK nor a real click reaches a disabled button, so the count stays at one.
    Click(b);
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Check(b), BST_UNCHECKED);
    // Indeterminate is only for three-state boxes.
    SendMessageW(b, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(Check(b), BST_CHECKED);
}

TEST_F(ButtonTest, PaintsInTheSystemColours) {
    HWND push = Make(u"Button", u"OK", BS_DEFPUSHBUTTON, 1, 10, 10, 80, 26);
    HWND box = Make(u"Button", u"Remember", BS_AUTOCHECKBOX, 2, 10, 50, 120, 20);
    const uint32_t face = Px(GetSysColor(COLOR_BTNFACE));
    {
        // The canvas starts filled with 0x123456, so CountNot proves the paint covered every
        // pixel.
        DibCanvas canvas(80, 26, 0x123456);
        // WM_PAINT with an HDC in wParam paints into that DC, so the pixels can be read back.
        SendMessageW(push, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        EXPECT_EQ(canvas.rgb(0, 0), Px(GetSysColor(COLOR_WINDOWFRAME)));  // the default frame
        EXPECT_EQ(canvas.rgb(2, 2), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));  // the raised edge
        EXPECT_EQ(canvas.rgb(77, 23), Px(GetSysColor(COLOR_BTNSHADOW)));
        EXPECT_EQ(canvas.rgb(6, 4), face);
        EXPECT_EQ(canvas.CountNot(0x123456), 80 * 26);  // every pixel painted
        // The label sits in the middle.
        DibCanvas text(80, 26, 0);
        SendMessageW(push, WM_PAINT, reinterpret_cast<WPARAM>(text.dc()), 0);
        int left = 80, right = 0;
        // The leftmost and rightmost text-coloured pixels inside the edges give the label's
        // extent; their midpoint must be within 3 pixels of 40, the button's centre.
        for (int y = 4; y < 22; ++y)
            for (int x = 4; x < 76; ++x)
                if (text.rgb(x, y) == Px(GetSysColor(COLOR_BTNTEXT))) left = std::min(left, x), right = std::max(right, x);
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2, 40, 3);
    }
    {
        DibCanvas canvas(120, 20, 0x123456);
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(box, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        // The box's well is the window colour, with the tick in the text colour.
        int tick = 0;
        // Text-coloured pixels in the box area are counted as the tick; checked needs at least 15.
        for (int y = 4; y < 16; ++y)
            for (int x = 2; x < 12; ++x) tick += canvas.rgb(x, y) == Px(GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_GE(tick, 15);
        EXPECT_EQ(canvas.rgb(10, 5), Px(GetSysColor(COLOR_WINDOW)));
        SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
        // Refilled so no tick from the previous paint can be counted again.
        canvas.Fill(0x123456);
        SendMessageW(box, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        tick = 0;
        for (int y = 4; y < 16; ++y)
            for (int x = 2; x < 12; ++x) tick += canvas.rgb(x, y) == Px(GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(tick, 0);
    }
}

// ---- Statics ----------------------------------------------------------------------

TEST_F(ButtonTest, StaticTextFollowsItsAlignment) {
    const uint32_t face = Px(GetSysColor(COLOR_BTNFACE));
    std::map<DWORD, RECT> inks;
    // Each alignment is painted on its own 200-pixel canvas, and the extent returned by Ink is
    // kept per style.
    for (DWORD style : {SS_LEFT, SS_CENTER, SS_RIGHT}) {
        HWND s = Make(u"Static", u"Name", style, 9, 10, 10, 200, 20);
        DibCanvas canvas(200, 20);
        SendMessageW(s, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        inks[style] = canvas.Ink(face);
        DestroyWindow(s);
    }
    const int width = inks[SS_LEFT].right - inks[SS_LEFT].left;
    ASSERT_GT(width, 10);
    EXPECT_LE(inks[SS_LEFT].left, 2);
    // The centred text must start about half the spare width in: with a width of 30, near (200 -
    // 30) / 2 = 85.
    EXPECT_NEAR(inks[SS_CENTER].left, (200 - width) / 2, 2);
    EXPECT_GE(inks[SS_RIGHT].right, 197);
    // The same text at every alignment.
    EXPECT_EQ(inks[SS_CENTER].right - inks[SS_CENTER].left, width);
    EXPECT_EQ(inks[SS_RIGHT].right - inks[SS_RIGHT].left, width);
}

TEST_F(ButtonTest, StaticNotifiesOnlyWithSsNotifyAndShowsItsBitmap) {
    HWND quiet = Make(u"Static", u"Quiet", SS_LEFT, 11, 10, 10, 100, 20);
    HWND loud = Make(u"Static", u"Loud", SS_LEFT | SS_NOTIFY, 12, 10, 40, 100, 20);
    // Only the static with SS_NOTIFY reports a click, as STN_CLICKED with id 12.
    Click(quiet);
    Click(loud);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].id, 12);
    EXPECT_EQ(Commands()[0].code, STN_CLICKED);

    // SS_BITMAP takes the bitmap's size and shows it.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 24, 16);
    ReleaseDC(nullptr, screen);
    {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bitmap);
        RECT all{0, 0, 24, 16};
        HBRUSH green = CreateSolidBrush(RGB(0x00, 0xAA, 0x33));
        FillRect(mem, &all, green);
        DeleteObject(green);
        // The bitmap is deselected before the memory DC is deleted, so the static can use it.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    // Made 5 by 5 on purpose: the check below expects the static to take the bitmap's 24 by 16.
    HWND picture = Make(u"Static", u"", SS_BITMAP, 13, 150, 10, 5, 5);
    // Returns the previous image, of which there is none yet.
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    RECT r;
    GetClientRect(picture, &r);
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)), bitmap);
    DibCanvas shown(24, 16);
    SendMessageW(picture, WM_PAINT, reinterpret_cast<WPARAM>(shown.dc()), 0);
    // Every pixel shown must be the green fill.
    EXPECT_EQ(shown.CountNot(0x00AA33), 0);
    DestroyWindow(picture);  // before its bitmap goes
    DeleteObject(bitmap);
}

}  // namespace
