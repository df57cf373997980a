// The scroll bar control ("ScrollBar"): its SBM_ messages and the bar
// functions with SB_CTL, presses and keys reported to the parent with the
// control's handle, repeats on the manual clock, a dragged thumb, the
// alignment styles and the classic look.
#include "platform/CommCtrl.h"
#include "platform/classlib/Dialog.h"

#include "../input/UiTestSupport.h"
#include "ParentClass.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The parent: notes each WM_HSCROLL / WM_VSCROLL and answers it as a window
// of the system would, moving the bar (line 1, page = the bar's page).
struct Parent {
    // One record per WM_HSCROLL or WM_VSCROLL the parent receives: the message, LOWORD(wParam) as
    // the code, HIWORD(wParam) as the position, and lParam as the reporting control's handle.
    struct Note {
        UINT message;
        int code;
        int pos;  // HIWORD of wParam
        HWND from;
    };
    // Kept in arrival order; tests clear it just before the press or key whose notes they check.
    std::vector<Note> notes;
    // When set, ParentProc destroys the reporting bar instead of moving it, so the control must
    // cope with losing its own window in the middle of a press.
    bool destroyOnNotice = false;

    // The codes alone, in order, so a whole sequence such as {SB_LINELEFT, SB_ENDSCROLL} can be
    // compared in one expectation.
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const Note& n : notes) out.push_back(n.code);
        return out;
    }
    // Counts the notes with the given code; the repeat test reads it from inside the modal hook
    // while the arrow is still held.
    int Count(int code) const {
        int count = 0;
        for (const Note& n : notes) count += n.code == code;
        return count;
    }
};

// Parent procedure for every "BarParent" window, including the top-level windows of the size box
// tests; only windows whose user data holds a Parent record notes.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until SetUp stores &m_seen, the pointer is null and every message, scroll messages too, goes
    // to DefWindowProcW.
    auto* p = reinterpret_cast<Parent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!p || (msg != WM_HSCROLL && msg != WM_VSCROLL)) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // For a scroll bar control lParam is the control's own handle; the press tests compare it with
    // the bar they created.
    HWND bar = reinterpret_cast<HWND>(lParam);
    p->notes.push_back(Parent::Note{msg, LOWORD(wParam), HIWORD(wParam), bar});
    // The note is pushed before the bar is destroyed, so the single code that caused it is still
    // recorded.
    if (p->destroyOnNotice) {
        DestroyWindow(bar);
        return 0;
    }
    // Reads range, page and position so PosForCode can work out the target; e.g. at position 0
    // with page 10, SB_PAGERIGHT leads to 10.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    // The parent, not the control, moves the bar; without this the tests' position checks after a
    // press would stay at the start position.
    SetScrollPos(bar, SB_CTL, uitest::PosForCode(si, LOWORD(wParam)), TRUE);
    return 0;
}

// The parent sits at the screen's origin without a frame, so its window,
// client and screen coordinates agree. The horizontal bar is 200 x 16 at
// (10, 20): arrows 16 long, a 168-pixel track. The vertical bar is 16 x 150
// at (260, 10).
constexpr RECT kHorz{10, 20, 210, 36};
// 16 wide and 150 tall; presses on it use x 268, its middle column.
constexpr RECT kVert{260, 10, 276, 160};

// Each test gets a fresh frameless popup parent at the screen origin whose scroll notes are
// collected in m_seen.
class ScrollBarControlTest : public uitest::UiTest {
protected:
    // Registers the "BarParent" class once for the whole suite, after the base suite setup.
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        uitest::RegisterParentClass(u"BarParent", ParentProc);
    }
    // The parent covers (0, 0)-(320, 200), so the screen points that tests inject fall on the bars
    // at their client coordinates.
    void SetUp() override {
        m_parent = CreateWindowExW(0, u"BarParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        // Stored right after creation, before any bar exists that could send a scroll message.
        SetWindowLongPtrW(m_parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_seen));
        m_windows.push_back(m_parent);
        SetActiveWindow(m_parent);
    }
    // The hooks set by tests capture the test body's locals by reference, so they are cleared
    // before those locals can be reached from a later pump.
    void TearDown() override {
        platform::SetModalHook(nullptr);
        UiTest::TearDown();
    }
    // Creates a visible child bar of m_parent at r, with the id passed as its control id; on
    // failure it records a test failure and returns null rather than aborting.
    HWND Bar(DWORD style, const RECT& r, int id = 1) {
        HWND bar = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, m_parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(bar, nullptr);
        return bar;
    }
    // Sets range, page and position in one SetScrollInfo call; extra adds further SIF_ flags to
    // the mask.
    static void Set(HWND bar, int min, int max, UINT page, int pos, UINT extra = 0) {
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
    }
    // Pumps after the injected press and release, so every note caused by them has arrived when
    // this returns.
    static void Click(POINT p) {
        platform::InjectClick(p);
        platform::PumpMessages();
    }
    static void Key(UINT vk) {
        testsupport::PressKey(vk);
        platform::PumpMessages();
    }
    HWND m_parent = nullptr;
    Parent m_seen;
};

// Drives the SBM_ messages directly and checks the answer, position and range after each one.
TEST_F(ScrollBarControlTest, BarMessagesKeepRangeAndPositionAsTheWindowBarsDo) {
    HWND bar = Bar(SBS_HORZ, kHorz);
    int lo = -1, hi = -1;
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    // Checked before any SBM_SETRANGE, so it shows the range a newly created control starts with.
    EXPECT_EQ(lo, 0);  // a control's range starts empty
    EXPECT_EQ(hi, 0);
    // Position 97 with page 5 over 0-99 can reach only 99 - 5 + 1 = 95, which the
    // SBM_SETSCROLLINFO step expects.
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 5, 97, 0};
    struct Step {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int pos, min, max;
    };
    // Order matters: each step starts from the state the one before it left. SBM_SETPOS and
    // SBM_SETRANGE answer the previous position when it moved and 0 when it did not (0-30 keeps
    // 20). SBM_SETSCROLLINFO answers the new position. A maximum of 2 below a minimum of 5 leaves
    // 5-5 and moves the position from 20 to 5.
    const Step steps[] = {
        {"a range", SBM_SETRANGE, 0, 100, 0, 0, 0, 100},
        {"a position answers the old one", SBM_SETPOS, 50, TRUE, 0, 50, 0, 100},
        {"past the end stops at it", SBM_SETPOS, 200, TRUE, 50, 100, 0, 100},
        {"a smaller range pulls the position in", SBM_SETRANGE, 0, 40, 100, 40, 0, 40},
        {"and redrawn", SBM_SETRANGEREDRAW, 10, 20, 40, 20, 10, 20},
        {"a range that keeps the position answers 0", SBM_SETRANGE, 0, 30, 0, 20, 0, 30},
        {"maximum below minimum", SBM_SETRANGE, 5, 2, 20, 5, 5, 5},
        {"with a page, the position stops where the page ends", SBM_SETSCROLLINFO, TRUE,
         reinterpret_cast<LPARAM>(&info), 95, 95, 0, 99},
        {"a position before the start", SBM_SETPOS, static_cast<WPARAM>(-7), FALSE, 95, 0, 0, 99},
        {"no scroll info", SBM_SETSCROLLINFO, TRUE, 0, 0, 0, 0, 99},
    };
    // SCOPED_TRACE tags any failure with the step's description.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(SendMessageW(bar, s.message, s.wParam, s.lParam), s.answer);
        EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), s.pos);
        SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        EXPECT_EQ(lo, s.min);
        EXPECT_EQ(hi, s.max);
    }
    // After the table the page of 5 is still in place, and with no thumb held the track position
    // reads 0.
    SCROLLINFO read{sizeof(read), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.nPage, 5u);
    EXPECT_EQ(read.nTrackPos, 0);
    // A null SCROLLINFO pointer answers FALSE.
    EXPECT_FALSE(SendMessageW(bar, SBM_GETSCROLLINFO, 0, 0));
    // SBM_ENABLE_ARROWS answers TRUE only when the arrow state changes.
    EXPECT_TRUE(SendMessageW(bar, SBM_ENABLE_ARROWS, ESB_DISABLE_BOTH, 0));
    EXPECT_FALSE(SendMessageW(bar, SBM_ENABLE_ARROWS, ESB_DISABLE_BOTH, 0));  // already so
    EXPECT_TRUE(SendMessageW(bar, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0));
}

// The same rules as the SBM_ messages, reached through the bar functions with SB_CTL.
TEST_F(ScrollBarControlTest, TheBarFunctionsReachTheControlWithSbCtl) {
    HWND bar = Bar(SBS_VERT, kVert);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 10, 60, 11, 70, 0};
    // Position 70 over 10-60 with page 11 is pulled in to 60 - 11 + 1 = 50, and SetScrollInfo
    // answers that new position.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 50);
    // SetScrollPos answers the previous position, 50.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 20, TRUE), 50);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
    ASSERT_TRUE(SetScrollRange(bar, SB_CTL, 0, 15, TRUE));
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 15);
    SCROLLINFO read{sizeof(read), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &read));
    EXPECT_EQ(read.nPos, 5);  // page 11 over 0-15 leaves 0-5
    // The second identical call answers FALSE, as nothing changed.
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_UP));
    EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_UP));
    // A control never hides itself for a range that fits; ShowScrollBar
    // shows or hides the control.
    Set(bar, 0, 5, 10, 0);
    // Range 0-5 fits a page of 10, yet the control stays visible.
    EXPECT_TRUE(IsWindowVisible(bar));
    ASSERT_TRUE(ShowScrollBar(bar, SB_CTL, FALSE));
    EXPECT_FALSE(IsWindowVisible(bar));
    // A window that is not a scroll bar control has no SB_CTL bar.
    EXPECT_FALSE(GetScrollInfo(m_parent, SB_CTL, &read));
}

// Each case clicks one part of a fresh bar and expects one code followed by SB_ENDSCROLL, both
// from that bar.
TEST_F(ScrollBarControlTest, PressesReachTheParentWithTheControlsHandle) {
    struct Case {
        const char* what;
        DWORD style;
        int startPos;
        POINT at;
        int code;
        int posAfter;
    };
    // Range 0-99, page 10: the thumb is 16 long, at 16 + 152 * pos / 90 along the bar.
    const Case cases[] = {
        {"left arrow", SBS_HORZ, 5, {kHorz.left + 5, 28}, SB_LINELEFT, 4},
        {"right arrow", SBS_HORZ, 0, {kHorz.right - 5, 28}, SB_LINERIGHT, 1},
        {"track right of the thumb", SBS_HORZ, 0, {kHorz.left + 100, 28}, SB_PAGERIGHT, 10},
        {"track left of the thumb", SBS_HORZ, 90, {kHorz.left + 50, 28}, SB_PAGELEFT, 80},
        {"up arrow", SBS_VERT, 5, {268, kVert.top + 5}, SB_LINEUP, 4},
        {"down arrow", SBS_VERT, 0, {268, kVert.bottom - 5}, SB_LINEDOWN, 1},
        {"track below the thumb", SBS_VERT, 0, {268, kVert.top + 100}, SB_PAGEDOWN, 10},
    };
    // A fresh bar per case, destroyed at the end, so no case sees another's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND bar = Bar(c.style, c.style == SBS_VERT ? kVert : kHorz);
        Set(bar, 0, 99, 10, c.startPos);
        m_seen.notes.clear();
        // Example: for "track left of the thumb" at position 90 the thumb starts at 16 + 152 =
        // 168, so a press 50 pixels along is left of it and pages from 90 to 80.
        Click(c.at);
        EXPECT_EQ(m_seen.Codes(), (std::vector<int>{c.code, SB_ENDSCROLL}));
        for (const Parent::Note& n : m_seen.notes) {
            EXPECT_EQ(n.message, UINT(c.style == SBS_VERT ? WM_VSCROLL : WM_HSCROLL));
            EXPECT_EQ(n.from, bar);
        }
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.posAfter);
        // The press must release capture once the button comes up.
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(bar);
    }
}

// Each case clicks a part that cannot act and expects no note at all, SB_ENDSCROLL included.
TEST_F(ScrollBarControlTest, AGreyedBarOrArrowSendsNothing) {
    struct Case {
        const char* what;
        int max;
        UINT page;
        UINT arrows;
        bool windowEnabled;
        POINT at;
    };
    const Case cases[] = {
        {"range fits the page", 5, 10, ESB_ENABLE_BOTH, true, {kHorz.right - 5, 28}},
        {"right arrow disabled", 99, 10, ESB_DISABLE_RIGHT, true, {kHorz.right - 5, 28}},
        {"both arrows disabled: the track too", 99, 10, ESB_DISABLE_BOTH, true, {kHorz.left + 100, 28}},
        {"the window disabled", 99, 10, ESB_ENABLE_BOTH, false, {kHorz.left + 5, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND bar = Bar(SBS_HORZ, kHorz);
        Set(bar, 0, c.max, c.page, 3);
        // Applied after Set, so arrow states set here follow the range and page.
        EnableScrollBar(bar, SB_CTL, c.arrows);
        EnableWindow(bar, c.windowEnabled);
        m_seen.notes.clear();
        Click(c.at);
        EXPECT_TRUE(m_seen.notes.empty());
        DestroyWindow(bar);
    }
}

// Presses the thumb, moves it twice from the modal hook, then releases.
TEST_F(ScrollBarControlTest, DraggingTheThumbTracksThenSetsWhereItIsLetGo) {
    HWND bar = Bar(SBS_HORZ, kHorz);
    Set(bar, 0, 99, 10, 0);
    m_seen.notes.clear();
    // The thumb is x 26-41 on screen; taken at 30 and moved half the free
    // track (76 of 152 pixels), then past the end.
    const POINT grab{kHorz.left + 20, 28};
    const std::vector<POINT> path = {{grab.x + 76, 28}, {grab.x + 400, 40}};
    // Counts the hook's runs: the first runs inject the moves, the next reads the track position
    // and releases, and any after that do nothing.
    size_t step = 0;
    std::vector<int> trackPos;
    platform::SetModalHook([&](HWND) {
        if (step < path.size()) {
            platform::InjectMouse(platform::MouseAction::Move, path[step]);
        } else if (step == path.size()) {
            SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(bar, SB_CTL, &si);
            trackPos.push_back(si.nTrackPos);
            platform::InjectMouse(platform::MouseAction::LeftUp, path.back());
        }
        ++step;
    });
    // Only the press is injected here; everything after it comes from the hook.
    platform::InjectMouse(platform::MouseAction::LeftDown, grab);
    platform::PumpMessages();
    // One SB_THUMBTRACK per move, SB_THUMBPOSITION on release, then SB_ENDSCROLL.
    EXPECT_EQ(m_seen.Codes(), (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    ASSERT_EQ(m_seen.notes.size(), 4u);
    // The first move covers 76 of the 152 free pixels: 76 / 152 * 90 = 45.
    EXPECT_EQ(m_seen.notes[0].pos, 45);
    // The second move goes past the track's end and stops at the last position, 99 - 10 + 1 = 90.
    EXPECT_EQ(m_seen.notes[1].pos, 90);
    EXPECT_EQ(m_seen.notes[2].pos, 90);
    EXPECT_EQ(trackPos, std::vector<int>{90});  // SIF_TRACKPOS while held
    // 90 comes from the parent answering SB_THUMBPOSITION.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 90);
}

// Holds the down arrow while the hook advances the manual clock by each step in turn, then
// releases it.
TEST_F(ScrollBarControlTest, AHeldArrowRepeatsAsTheClockAdvances) {
    platform::ScopedManualClock clock;
    HWND bar = Bar(SBS_VERT, kVert);
    Set(bar, 0, 999, 10, 0);
    m_seen.notes.clear();
    const POINT arrow{268, kVert.bottom - 5};
    // Delay 300 ms, then every 50 ms; a late repeat comes once.
    const std::vector<uint64_t> steps = {299, 1, 49, 1, 50, 100, 0};
    // Running clock after each step: 299 → 1 (only the press), 300 → 2, 349 → 2, 350 → 3, 400 → 4,
    // 500 → 5 (100 ms late, yet one repeat), 500 → 5.
    const std::vector<int> expected = {1, 2, 2, 3, 4, 5, 5};
    std::vector<int> counts;
    size_t next = 0;
    bool released = false;
    platform::SetModalHook([&](HWND) {
        // The count for a step is taken at the start of the next run of the hook, so it includes
        // what the loop did after that advance.
        if (counts.size() < next) counts.push_back(m_seen.Count(SB_LINEDOWN));
        if (next < steps.size()) {
            clock->Advance(steps[next++]);
        } else if (!released) {
            released = true;
            platform::InjectMouse(platform::MouseAction::LeftUp, arrow);
        }
    });
    platform::InjectMouse(platform::MouseAction::LeftDown, arrow);
    platform::PumpMessages();
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(m_seen.Codes().back(), SB_ENDSCROLL);
    // Five SB_LINEDOWN notes from 0, each moved one line by the parent.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
    // With the hook gone and the button up, a further 1000 ms must bring no more repeats.
    platform::SetModalHook(nullptr);
    clock->Advance(1000);
    platform::PumpMessages();
    EXPECT_EQ(m_seen.Count(SB_LINEDOWN), 5);
}

// The parent destroys the bar on its first note; the hook keeps advancing 400 ms per run, past the
// first repeat's delay.
TEST_F(ScrollBarControlTest, AParentThatDestroysTheBarEndsThePress) {
    platform::ScopedManualClock clock;
    HWND bar = Bar(SBS_VERT, kVert);
    Set(bar, 0, 99, 10, 0);
    m_seen.destroyOnNotice = true;
    platform::SetModalHook([&](HWND) { clock->Advance(400); });
    Click(POINT{268, kVert.bottom - 5});
    EXPECT_FALSE(IsWindow(bar));
    // Only the first SB_LINEDOWN arrives: neither repeats nor SB_ENDSCROLL come from a destroyed
    // bar.
    EXPECT_EQ(m_seen.Codes(), std::vector<int>{SB_LINEDOWN});
    EXPECT_EQ(GetCapture(), nullptr);
}

// A vertical bar with focus sends the code for each key and SB_ENDSCROLL when the key comes up.
TEST_F(ScrollBarControlTest, KeysSendTheirCodesThenEndWhenTheKeyComesUp) {
    HWND bar = Bar(SBS_VERT | WS_TABSTOP, kVert);
    Set(bar, 0, 99, 10, 50);
    SetFocus(bar);
    // The control asks a dialog for the arrow keys only.
    EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS));
    struct Case {
        UINT vk;
        int code;
    };
    // On this vertical bar, right and left act as down and up.
    const Case cases[] = {{VK_DOWN, SB_LINEDOWN}, {VK_RIGHT, SB_LINEDOWN}, {VK_UP, SB_LINEUP},
                          {VK_LEFT, SB_LINEUP},   {VK_NEXT, SB_PAGEDOWN},  {VK_PRIOR, SB_PAGEUP},
                          {VK_HOME, SB_TOP},      {VK_END, SB_BOTTOM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Reset to 50 before each key, so none starts at an end, where a key could have nothing to
        // do.
        Set(bar, 0, 99, 10, 50);
        m_seen.notes.clear();
        Key(c.vk);
        EXPECT_EQ(m_seen.Codes(), (std::vector<int>{c.code, SB_ENDSCROLL}));
    }
    // Nothing to scroll: nothing sent.
    Set(bar, 0, 5, 10, 0);
    m_seen.notes.clear();
    Key(VK_DOWN);
    EXPECT_TRUE(m_seen.notes.empty());
}

// Each aligned style pulls the bar to one side of the 100 x 60 rectangle with a thickness of 16;
// for example, bottom-aligned gives a top of 70 - 16 = 54.
TEST_F(ScrollBarControlTest, AlignmentStylesGiveTheStandardThickness) {
    struct Case {
        const char* what;
        DWORD style;
        RECT expected;  // parent client coordinates
    };
    // Created at (10, 10), 100 x 60.
    const Case cases[] = {
        {"horizontal, no alignment", SBS_HORZ, {10, 10, 110, 70}},
        {"horizontal at the top", SBS_HORZ | SBS_TOPALIGN, {10, 10, 110, 26}},
        {"horizontal at the bottom", SBS_HORZ | SBS_BOTTOMALIGN, {10, 54, 110, 70}},
        {"vertical at the left", SBS_VERT | SBS_LEFTALIGN, {10, 10, 26, 70}},
        {"vertical at the right", SBS_VERT | SBS_RIGHTALIGN, {94, 10, 110, 70}},
        {"size box in the bottom right corner", SBS_SIZEBOX | SBS_SIZEBOXBOTTOMRIGHTALIGN, {94, 54, 110, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND bar = Bar(c.style, RECT{10, 10, 110, 70});
        RECT r{};
        GetWindowRect(bar, &r);
        // GetWindowRect answers screen coordinates; mapping both corners into the parent's client
        // area gives the coordinates the cases list.
        MapWindowPoints(nullptr, m_parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        DestroyWindow(bar);
    }
}

// A size box in a window's bottom-right corner sizes the top-level window
// as a press on that corner of its frame would, while the window can be
// sized; otherwise a press does nothing.
TEST_F(ScrollBarControlTest, ASizeBoxDraggedSizesItsTopLevelWindow) {
    // Each case builds its own top-level window with a bottom-right-aligned box or grip, hovers
    // it, then drags it 40 right and 30 down.
    struct Case {
        const char* what;
        DWORD frame;      // the top-level window's style
        DWORD box;        // the control's style
        bool maximised;
        bool sizes;
    };
    const Case cases[] = {
        {"size grip", WS_POPUP | WS_THICKFRAME, SBS_SIZEGRIP, false, true},
        {"size box", WS_POPUP | WS_THICKFRAME, SBS_SIZEBOX, false, true},
        {"in a child of the window", WS_POPUP | WS_THICKFRAME, SBS_SIZEGRIP, false, true},
        {"window without a sizing frame", WS_POPUP | WS_BORDER, SBS_SIZEGRIP, false, false},
        {"maximised window", WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX, SBS_SIZEGRIP, true, false},
    };
    // The manual clock keeps the presses of different cases from being taken as a double click.
    platform::ScopedManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND top = CreateWindowExW(0, u"BarParent", u"", c.frame | WS_VISIBLE, 100, 100, 240, 180, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        m_windows.push_back(top);
        SetActiveWindow(top);
        HWND host = top;
        // This case hosts the box in a child covering the top window, so the box must size its
        // top-level ancestor, not its direct parent.
        if (std::string(c.what) == "in a child of the window") {
            host = CreateWindowExW(0, u"BarParent", u"", WS_CHILD | WS_VISIBLE, 0, 0, 232, 172, top, nullptr, nullptr,
                                   nullptr);
        }
        RECT client{};
        GetClientRect(host, &client);
        HWND box = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD | WS_VISIBLE | c.box | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                   0, 0, client.right, client.bottom, host, nullptr, nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        // Maximised after the box exists, so the box is already in place when the window changes
        // size.
        if (c.maximised) ShowWindow(top, SW_SHOWMAXIMIZED);
        platform::PumpMessages();
        RECT before{}, boxRect{};
        GetWindowRect(top, &before);
        GetWindowRect(box, &boxRect);
        // Pressed at the middle of the box, in screen coordinates.
        const POINT press{(boxRect.left + boxRect.right) / 2, (boxRect.top + boxRect.bottom) / 2};
        // A box that can size the window answers its hit test as the frame's bottom-right corner;
        // otherwise it answers HTCLIENT.
        EXPECT_EQ(SendMessageW(box, WM_NCHITTEST, 0, MAKELPARAM(press.x, press.y)),
                  c.sizes ? HTBOTTOMRIGHT : HTCLIENT);
        platform::InjectMouse(platform::MouseAction::Move, press);
        platform::PumpMessages();
        EXPECT_EQ(GetCursor() == LoadCursorW(nullptr, IDC_SIZENWSE), c.sizes);

        clock->Advance(10000);  // no double click with an earlier press
        const POINT to{press.x + 40, press.y + 30};
        int steps = 0;
        // The first run moves and releases; later runs return at once.
        platform::SetModalHook([&](HWND) {
            if (steps++) return;
            platform::InjectMouse(platform::MouseAction::Move, to);
            platform::InjectMouse(platform::MouseAction::LeftUp, to);
        });
        platform::InjectMouse(platform::MouseAction::LeftDown, press);
        platform::PumpMessages();
        platform::SetModalHook(nullptr);
        // When no loop ran the hook, the release was never injected; it is sent here so the button
        // is up for the next case.
        if (GetKeyState(VK_LBUTTON) & 0x8000) {
            platform::InjectMouse(platform::MouseAction::LeftUp, to);
            platform::PumpMessages();
        }
        RECT after{};
        GetWindowRect(top, &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        // Left and top stay fixed; right and bottom follow the 40 x 30 drag.
        EXPECT_EQ(after.right, before.right + (c.sizes ? 40 : 0));
        EXPECT_EQ(after.bottom, before.bottom + (c.sizes ? 30 : 0));
        // The maximised window must stay maximised.
        EXPECT_EQ(IsZoomed(top) != FALSE, c.maximised);
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(top);
    }
}

// A sizable window with a size grip in its bottom-right corner and a plain
// size box in its top-left one.
TEST_F(ScrollBarControlTest, TheSizeGripShowsItsRidges) {
    HWND top = CreateWindowExW(0, u"BarParent", u"", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 100, 100, 200, 120,
                               nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(top);
    RECT client{};
    GetClientRect(top, &client);
    HWND grip = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                0, 0, client.right, client.bottom, top, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD | WS_VISIBLE | SBS_SIZEBOX | SBS_SIZEBOXTOPLEFTALIGN,
                               0, 0, client.right, client.bottom, top, nullptr, nullptr, nullptr);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(box, nullptr);
    // Painted before the snapshot and the pixel reads.
    UpdateWindow(top);
    platform::PumpMessages();
    uitest::KeepSnapshot(top, "size-grip");
    // Ridges run across the grip's corner: light, dark, dark, then face.
    RECT g{};
    GetWindowRect(grip, &g);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&g), 2);
    const int w = g.right - g.left;
    // The grip is as wide as a vertical scroll bar, which fixes the offsets read below.
    ASSERT_EQ(w, GetSystemMetrics(SM_CXVSCROLL));
    HDC dc = GetDC(grip);
    // Along the bottom row from the right edge: x = w - 3 is a highlight, w - 4 and w - 5 are
    // shadow, and w - 6 is face again.
    const int y = w - 1;  // the bottom row
    EXPECT_EQ(GetPixel(dc, w - 3, y), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, w - 4, y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, w - 5, y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, w - 6, y), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));  // the far corner is face
    ReleaseDC(grip, dc);
    // A plain size box is face all over.
    dc = GetDC(box);
    // The same offset read from the box, for comparison with the grip.
    EXPECT_EQ(GetPixel(dc, w - 3, w - 1), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(box, dc);
}

// Builds a normal, a focused vertical, a greyed and a disabled bar plus a size box, snapshots
// them, and reads a few pixels.
TEST_F(ScrollBarControlTest, TheControlLooksLikeTheWindowBars) {
    HWND horz = Bar(SBS_HORZ, kHorz, 1);
    Set(horz, 0, 99, 25, 30);
    HWND vert = Bar(SBS_VERT | WS_TABSTOP, kVert, 2);
    // Position 9 with page 3 over 0-9 is pulled in to 7.
    Set(vert, 0, 9, 3, 9);
    SetFocus(vert);
    HWND greyed = Bar(SBS_HORZ, RECT{10, 60, 210, 76}, 3);
    // Range 0-5 fits the page of 10, so this bar is greyed.
    Set(greyed, 0, 5, 10, 0);
    HWND disabled = Bar(SBS_HORZ, RECT{10, 100, 210, 116}, 4);
    Set(disabled, 0, 99, 25, 30);
    EnableWindow(disabled, FALSE);
    HWND box = Bar(SBS_SIZEBOX, RECT{10, 140, 26, 156}, 5);
    (void)box;
    UpdateWindow(m_parent);
    platform::PumpMessages();
    uitest::KeepSnapshot(m_parent, "scrollbar-control");
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Range 0-99, page 25, position 30 over a 168-pixel track: the thumb
    // is 42 long, at 16 + 126 * 30 / 75 = 66 along the bar.
    const int thumbLeft = kHorz.left + 66, y = 28;
    // thumbLeft + 21 is the middle of the 42-pixel thumb.
    EXPECT_EQ(uitest::WindowPixel(m_parent, thumbLeft + 21, y), face);
    EXPECT_EQ(uitest::WindowPixel(m_parent, kHorz.left + 3, 24), face);  // the arrow button
    // (17, 28) lies on the left arrow's glyph.
    EXPECT_EQ(uitest::WindowPixel(m_parent, kHorz.left + 7, y), GetSysColor(COLOR_BTNTEXT));  // its glyph
    // The track is a checker of two colours either side of the thumb.
    EXPECT_NE(uitest::WindowPixel(m_parent, thumbLeft - 4, y), uitest::WindowPixel(m_parent, thumbLeft - 3, y));
    // Greyed or disabled, there is no thumb: the checker runs on where it was.
    for (int top : {60, 100}) {
        // Sampled at the middle of where the normal bar's thumb is (x 97) and at the middle row of
        // each bar, 8 below its top.
        const int at = kHorz.left + 66 + 21, row = top + 8;
        EXPECT_NE(uitest::WindowPixel(m_parent, at, row), uitest::WindowPixel(m_parent, at + 1, row)) << top;
    }
    // The size box is face.
    EXPECT_EQ(uitest::WindowPixel(m_parent, 18, 148), face);
}

}  // namespace
