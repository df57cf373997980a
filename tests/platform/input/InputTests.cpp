// Injected input: routing by hit testing, capture, double clicks on the
// manual clock, focus, keys and text, tracking and the wheel, the cursor.
#include "UiTestSupport.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/TestHooks.h"
#include "support/TestWindow.h"
#include "user/DoubleClick.h"

#include <cstdint>

using namespace uitest;

namespace {

// Fixture for the tests that need a window tree: Build makes it, and each window has its own
// Probe, whose record of messages the tests read with Count and Last.
class Input : public UiTest {
protected:
    // A 200x200 pop-up at (100,100) with children A, B (holding G) and a
    // disabled C.
    void Build() {
        // The pop-up has no border, so its client origin is its screen corner (100,100): A covers
        // screen (110,110)-(160,160), B (200,110)-(280,190), G inside B (220,130)-(240,150), and C
        // (110,200)-(160,250).
        p = Make(&parent, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
        a = Make(&pa, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p);
        b = Make(&pb, WS_CHILD | WS_VISIBLE, 100, 10, 80, 80, p);
        g = Make(&pg, WS_CHILD | WS_VISIBLE, 20, 20, 20, 20, b);
        c = Make(&pc, WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 100, 50, 50, p);
        platform::PumpMessages();
        // Clearing after the pump drops the creation and showing messages, so each test counts
        // only what its own input causes.
        for (Probe* probe : {&parent, &pa, &pb, &pg, &pc}) probe->seen.clear();
    }
    // One Probe per window of Build, in the order parent, A, B, G, C; the handles stay null until
    // Build runs.
    Probe parent, pa, pb, pg, pc;
    HWND p = nullptr, a = nullptr, b = nullptr, g = nullptr, c = nullptr;
};

TEST_F(Input, ClicksLandOnTheDeepestEnabledVisibleWindow) {
    Build();
    struct Case {
        POINT screen;
        HWND* expect;
        Probe* probe;
        POINT client;
    };
    // Worked cases: (225,135) is (25,25) in B and so (5,5) in G, the deepest window; (115,205)
    // lies in disabled C, so the pop-up takes it at client (15,105); (290,290) is in no child,
    // giving (190,190).
    const Case cases[] = {
        {{115, 115}, &a, &pa, {5, 5}},      {{205, 115}, &b, &pb, {5, 5}},
        {{225, 135}, &g, &pg, {5, 5}},      {{115, 205}, &p, &parent, {15, 105}},  // disabled C passes it on
        {{290, 290}, &p, &parent, {190, 190}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.screen.x << "," << cs.screen.y);
        cs.probe->seen.clear();
        // InjectClick is expected to return the window that received the press, which must match
        // the window whose probe is checked.
        EXPECT_EQ(platform::InjectClick(cs.screen), *cs.expect);
        platform::PumpMessages();
        const Seen* down = cs.probe->Last(WM_LBUTTONDOWN);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(static_cast<SHORT>(LOWORD(down->lParam)), cs.client.x);
        EXPECT_EQ(static_cast<SHORT>(HIWORD(down->lParam)), cs.client.y);
        // The button is still down when WM_LBUTTONDOWN is made, so its key-state flags include
        // MK_LBUTTON.
        EXPECT_EQ(down->wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
        EXPECT_EQ(cs.probe->Count(WM_LBUTTONUP), 1);
    }
    EXPECT_EQ(pc.Count(WM_LBUTTONDOWN), 0);
    // (50,50) is outside the pop-up, so no window of this process takes the click and the result
    // is null.
    EXPECT_EQ(platform::InjectClick(POINT{50, 50}), nullptr);  // on the desktop
    // A hidden child is not hit.
    ShowWindow(a, SW_HIDE);
    // With A hidden, the same point falls through to the pop-up itself.
    EXPECT_EQ(platform::InjectClick(POINT{115, 115}), p);
    platform::PumpMessages();
}

TEST_F(Input, MouseMovesCoalesceWhileWaiting) {
    Build();
    // Five moves to x = 111..115 are queued before any pump; A is expected to see one
    // WM_MOUSEMOVE, at client x 115 - 110 = 5.
    for (int i = 0; i < 5; ++i) platform::InjectMouse(platform::MouseAction::Move, POINT{111 + i, 111});
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_MOUSEMOVE), 1);
    ASSERT_NE(pa.Last(WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(LOWORD(pa.Last(WM_MOUSEMOVE)->lParam), 5);  // the latest position
    // A click in between keeps the moves around it apart.
    pa.seen.clear();
    platform::InjectMouse(platform::MouseAction::Move, POINT{112, 112});
    // The click's press and release sit between the two moves, so they cannot merge; the test
    // expects exactly two move messages.
    platform::InjectClick(POINT{112, 112});
    platform::InjectMouse(platform::MouseAction::Move, POINT{113, 113});
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_MOUSEMOVE), 2);
}

TEST_F(Input, CaptureTakesEveryMouseMessage) {
    Build();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    // (205,115) is over B, yet with capture set the move goes to A.
    EXPECT_EQ(platform::InjectMouse(platform::MouseAction::Move, POINT{205, 115}), a);
    EXPECT_EQ(platform::InjectMouse(platform::MouseAction::Move, POINT{50, 60}), a);  // even off the window
    platform::PumpMessages();
    const Seen* move = pa.Last(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    // Coordinates stay relative to A's client origin (110,110), so (50,60) becomes (-60,-50); the
    // SHORT cast keeps the sign that the unsigned LOWORD and HIWORD drop.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(move->lParam)), 50 - 110);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(move->lParam)), 60 - 110);
    EXPECT_EQ(pb.Count(WM_MOUSEMOVE), 0);
    ReleaseCapture();
    // Releasing capture tells the window that loses it with exactly one WM_CAPTURECHANGED.
    EXPECT_EQ(pa.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(platform::InjectMouse(platform::MouseAction::Move, POINT{205, 115}), b);
}

// The rule the window system's double clicks, the presenter's caption and
// the tray icon share: the same button, within the double-click time of the
// first press and within the double-click rectangle centred on it.
TEST(DoubleClickRule, SameButtonSoonAndWithinTheRectangle) {
    using platform::user::PointerPress;
    // The limits come from the system settings, so the cases hold on any machine: dx and dy are
    // half the double-click rectangle.
    const uint64_t ms = GetDoubleClickTime();
    const LONG dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Worked bounds: with the first press at time 5000, a second at 5000 + ms still pairs and 5000
    // + ms + 1 does not, so the time limit is inclusive; a time before 5000 never pairs.
    const PointerPress first{1, POINT{100, 200}, 5000};
    const struct {
        const char* name;
        PointerPress first, second;
        bool doubleClick;
    } cases[] = {
        {"same place at once", first, {1, {100, 200}, 5000}, true},
        {"at the end of the time", first, {1, {100, 200}, 5000 + ms}, true},
        {"past it", first, {1, {100, 200}, 5000 + ms + 1}, false},
        {"earlier on the clock", first, {1, {100, 200}, 4999}, false},
        {"at a corner of the rectangle", first, {1, {100 + dx, 200 - dy}, 5100}, true},
        {"at the opposite corner", first, {1, {100 - dx, 200 + dy}, 5100}, true},
        {"past its left", first, {1, {100 - dx - 1, 200}, 5100}, false},
        {"past its right", first, {1, {100 + dx + 1, 200}, 5100}, false},
        {"past its top", first, {1, {100, 200 - dy - 1}, 5100}, false},
        {"past its bottom", first, {1, {100, 200 + dy + 1}, 5100}, false},
        {"another button", first, {3, {100, 200}, 5100}, false},
        {"no press before", PointerPress{}, {1, {0, 0}, 0}, false},
        {"from one end of the coordinates to the other", {1, {INT32_MAX, INT32_MIN}, 5000},
         {1, {INT32_MIN, INT32_MAX}, 5100}, false},
    };
    // The last case puts the two points at opposite ends of the 32-bit range, where their
    // difference overflows an int; it is expected not to pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::user::User_IsDoubleClick(c.first, c.second), c.doubleClick);
    }
}

TEST_F(Input, DoubleClicksFollowTheClockAndTheClass) {
    // The manual clock makes each gap exactly gapMs, whatever the machine's speed.
    platform::ScopedManualClock clock;
    Build();
    // A window of class UiProbeSingle at client (10,160), screen (110,260)-(140,290); the "no
    // CS_DBLCLKS" case says this class lacks that style.
    HWND single = Make(&pc, WS_CHILD | WS_VISIBLE, 10, 160, 30, 30, p, u"UiProbeSingle");
    struct Case {
        const char* name;
        uint64_t gapMs;
        POINT second;
        HWND target;
        Probe* probe;
        bool doubleClick;
    };
    const Case cases[] = {
        {"quick", 100, {116, 116}, a, &pa, true},
        {"slow", 600, {115, 115}, a, &pa, false},
        {"far", 50, {140, 140}, a, &pa, false},
        {"no CS_DBLCLKS", 50, {115, 265}, single, &pc, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.probe->seen.clear();
        // A 10-second step is longer than any gap here, so the last click of the previous case
        // cannot pair with this one.
        clock->Advance(10000);  // forget earlier clicks
        POINT first = cs.target == single ? POINT{115, 265} : POINT{115, 115};
        platform::InjectClick(first);
        clock->Advance(cs.gapMs);
        platform::InjectClick(cs.second);
        platform::PumpMessages();
        EXPECT_EQ(cs.probe->Count(WM_LBUTTONDBLCLK), cs.doubleClick ? 1 : 0);
        // A double click replaces the second press's WM_LBUTTONDOWN, so one down is expected with
        // it and two without it.
        EXPECT_EQ(cs.probe->Count(WM_LBUTTONDOWN), cs.doubleClick ? 1 : 2);
    }
    // A third quick click starts a new pair.
    pa.seen.clear();
    clock->Advance(10000);
    // Three clicks 100 ms apart: the second pairs with the first, and the third starts a new pair,
    // giving one double click and two downs.
    for (int i = 0; i < 3; ++i) {
        platform::InjectClick(POINT{115, 115});
        clock->Advance(100);
    }
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(pa.Count(WM_LBUTTONDOWN), 2);

    // On a caption every class gets its non-client double clicks, each
    // button its own message (no maximise box: a double click leaves it in place).
    Probe framed;
    // The same single-click class, but with a caption; without a maximise box a caption double
    // click leaves the window where it is.
    HWND w = Make(&framed, (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX) | WS_VISIBLE, 400, 100, 200, 100, nullptr,
                  u"UiProbeSingle");
    // Ten pixels below the window's top edge at (400,100), inside its caption.
    const POINT caption{500, 110};
    const struct {
        platform::MouseAction down, up;
        UINT dbl;
    } buttons[] = {{platform::MouseAction::LeftDown, platform::MouseAction::LeftUp, WM_NCLBUTTONDBLCLK},
                   {platform::MouseAction::RightDown, platform::MouseAction::RightUp, WM_NCRBUTTONDBLCLK},
                   {platform::MouseAction::MiddleDown, platform::MouseAction::MiddleUp, WM_NCMBUTTONDBLCLK}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(testing::Message() << "message " << std::hex << button.dbl);
        framed.seen.clear();
        clock->Advance(10000);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(platform::InjectMouse(button.down, caption), w);
            platform::InjectMouse(button.up, caption);
            clock->Advance(100);
        }
        platform::PumpMessages();
        ASSERT_EQ(framed.Count(button.dbl), 1);
        // Non-client button messages carry the hit-test code in wParam, here the caption.
        EXPECT_EQ(framed.Last(button.dbl)->wParam, WPARAM(HTCAPTION));
    }
}

TEST_F(Input, FocusKeysAndText) {
    Build();
    EXPECT_EQ(SetFocus(a), p);  // showing the pop-up gave it the focus
    // Moving the focus from A to B tells A, through WM_KILLFOCUS, which window gains it, and tells
    // B, through WM_SETFOCUS, which window lost it.
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    ASSERT_NE(pa.Last(WM_KILLFOCUS), nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(pa.Last(WM_KILLFOCUS)->wParam), b);
    ASSERT_NE(pb.Last(WM_SETFOCUS), nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(pb.Last(WM_SETFOCUS)->wParam), a);

    pb.seen.clear();
    // Virtual key 'Q' is the letter key; unshifted it yields 'q' and with Shift held 'Q', and
    // Return yields '\r'.
    platform::InjectKey('Q', true);
    platform::InjectKey('Q', false);
    platform::InjectKey(VK_SHIFT, true);
    platform::InjectKey('Q', true);
    platform::InjectKey('Q', false);
    platform::InjectKey(VK_SHIFT, false);
    platform::InjectKey(VK_RETURN, true);
    platform::PumpMessages();
    std::vector<WPARAM> chars;
    std::vector<UINT> order;
    for (const Seen& s : pb.seen) {
        if (s.message == WM_CHAR) chars.push_back(s.wParam);
        if (s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_CHAR) order.push_back(s.message);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{'q', 'Q', '\r'}));
    ASSERT_GE(order.size(), 3u);
    // The first Q shows the order: WM_CHAR made from the key-down is delivered before that key's
    // WM_KEYUP.
    EXPECT_EQ(order[0], UINT(WM_KEYDOWN));
    EXPECT_EQ(order[1], UINT(WM_CHAR));
    EXPECT_EQ(order[2], UINT(WM_KEYUP));
    // Return's release comes after the checks, so it is not among the recorded messages; it only
    // frees the key.
    platform::InjectKey(VK_RETURN, false);

    pb.seen.clear();
    // Injected text is delivered as characters without keys; a wide window gets each UTF-16 unit
    // as one WM_CHAR.
    platform::InjectText(u"中a");
    platform::PumpMessages();
    chars.clear();
    for (const Seen& s : pb.seen)
        if (s.message == WM_CHAR) chars.push_back(s.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{0x4E2D, 'a'}));
}

TEST_F(Input, ClosingAnOwnedWindowHandsActivationBackToItsOwner) {
    Probe owner, dialog, field;
    dialog.ownDestroy = true;  // its procedure keeps WM_DESTROY to itself
    HWND o = Make(&owner, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND d = Make(&dialog, WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, o);
    HWND f = Make(&field, WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, d);
    SetFocus(f);
    ASSERT_EQ(GetActiveWindow(), d);
    // The capture is held by the dialog's child, which goes with the dialog, so destroying the
    // dialog must also end the capture.
    SetCapture(f);
    DestroyWindow(d);
    platform::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), o);
    EXPECT_EQ(GetFocus(), o);
    EXPECT_EQ(GetCapture(), nullptr);
    // Keys reach the owner again.
    owner.seen.clear();
    // InjectKey is expected to return the window with the focus, now the owner.
    EXPECT_EQ(platform::InjectKey('A', true), o);
    platform::InjectKey('A', false);
    platform::PumpMessages();
    EXPECT_EQ(owner.Count(WM_KEYDOWN), 1);
}

// A global record, because AnsiProc is a plain procedure with no per-window state.
std::vector<WPARAM> g_ansiChars;
LRESULT AnsiProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR) g_ansiChars.push_back(wParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Input, EightBitWindowsGetCodePage936Bytes) {
    testsupport::RegisterTestClass("UiAnsi", AnsiProc);
    // Created through the 8-bit functions, so this window's procedure receives characters as code
    // page bytes.
    HWND w = CreateWindowExA(0, "UiAnsi", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(w);
    SetFocus(w);
    g_ansiChars.clear();
    platform::InjectText(u"中a");
    platform::PumpMessages();
    // The wide character arrives as two byte messages, lead byte first, then the single byte for
    // 'a'.
    EXPECT_EQ(g_ansiChars, (std::vector<WPARAM>{0xD6, 0xD0, 'a'}));
}

TEST_F(Input, TrackingReportsLeaveAndHover) {
    platform::ScopedManualClock clock;
    Build();
    platform::InjectMouse(platform::MouseAction::Move, POINT{115, 115});
    // The cursor is already over A; the hover time is 100 ms, so advancing the clock by 150 ms
    // passes it once.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, a, 100};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    clock->Advance(150);
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_MOUSEHOVER), 1);
    // (205,115) is over B, so the pointer leaves A and A gets WM_MOUSELEAVE.
    platform::InjectMouse(platform::MouseAction::Move, POINT{205, 115});
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_MOUSELEAVE), 1);
    // Asked while the cursor is elsewhere, leave comes at once.
    TRACKMOUSEEVENT late{sizeof late, TME_LEAVE, a, 0};
    TrackMouseEvent(&late);
    platform::PumpMessages();
    EXPECT_EQ(pa.Count(WM_MOUSELEAVE), 2);
    POINT pos;
    // The cursor stays where the last injected move put it.
    GetCursorPos(&pos);
    EXPECT_EQ(pos.x, 205);
}

TEST_F(Input, WheelGoesToTheFocusAndUpToTheParent) {
    Build();
    SetFocus(g);
    // The point is over A, but the wheel goes to the focused G; -WHEEL_DELTA is one notch, carried
    // in the high word of wParam.
    platform::InjectMouse(platform::MouseAction::Wheel, POINT{115, 115}, -WHEEL_DELTA);
    platform::PumpMessages();
    ASSERT_NE(pg.Last(WM_MOUSEWHEEL), nullptr);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(pg.Last(WM_MOUSEWHEEL)->wParam)), -WHEEL_DELTA);
    EXPECT_EQ(pb.Count(WM_MOUSEWHEEL), 1);  // DefWindowProc passed it up
    // Each default procedure on the way passes it on once, so the pop-up also sees it once.
    EXPECT_EQ(parent.Count(WM_MOUSEWHEEL), 1);
}

// A window that picks the cursor for its children itself: the wait cursor,
// answered TRUE so that none of them sets another.
LRESULT ChoosingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The pointer over a window shows that window's class cursor when every
// window on the way up leaves the choice to the default procedure: the
// parents' default answer names the window under the pointer, not their
// own class. A parent that answers for its children keeps its choice.
TEST_F(Input, ThePointerShowsTheClassCursorOfTheWindowUnderIt) {
    InitCommonControls();
    ASSERT_TRUE(testsupport::RegisterTestClass(u"UiChoosesCursor", ChoosingProc));
    Probe top, middle;
    // Layout in screen coordinates: edit (110,110)-(230,134); holder (110,200)-(240,290) with
    // nested at (115,205)-(225,229); chooser (250,200)-(390,290) with chosen at
    // (255,205)-(365,229).
    p = Make(&top, WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    // The chooser is given no Probe.
    HWND chooser = Make(nullptr, WS_CHILD | WS_VISIBLE, 150, 100, 140, 90, p, u"UiChoosesCursor");
    HWND holder = Make(&middle, WS_CHILD | WS_VISIBLE, 10, 100, 130, 90, p);
    HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24, p, nullptr, nullptr, nullptr);
    HWND nested = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 5, 5, 110, 24, holder, nullptr, nullptr, nullptr);
    HWND chosen = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, 5, 5, 110, 24, chooser, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit && nested && chosen);
    platform::PumpMessages();
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR ibeam = LoadCursorW(nullptr, IDC_IBEAM);
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    struct Case {
        const char* over;
        POINT screen;
        HCURSOR expected;
    };
    const Case cases[] = {
        {"an edit on the pop-up", {120, 120}, ibeam},
        {"the pop-up (no class cursor)", {300, 140}, arrow},
        {"an edit in a child of the pop-up", {120, 210}, ibeam},
        {"the child that holds it", {200, 280}, arrow},
        {"an edit in a child that chooses", {260, 210}, wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        // Clearing the cursor first means each result comes from this move, not from the case
        // before.
        SetCursor(nullptr);
        platform::InjectMouse(platform::MouseAction::Move, c.screen);
        // No pump runs between the move and this check, so the cursor is expected to be chosen
        // during the injected move itself.
        EXPECT_EQ(platform::CurrentCursor(), c.expected);
    }
}

}  // namespace
