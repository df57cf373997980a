// A window's own scroll bars driven by injected input (arrows, track,
// thumb, held buttons repeating on the manual clock), their range rules and
// the client area they take, and ScrollWindow(Ex) moving pixels.
#include "UiTestSupport.h"

#include "platform/classlib/Dialog.h"
#include "support/TestWindow.h"

#include <functional>

using namespace uitest;

namespace {

// A document that scrolls as a window of the system would: it answers each
// bar message by moving its position (line 1, page = the bar's page).
struct Doc {
    std::vector<Seen> seen;            // WM_VSCROLL / WM_HSCROLL / WM_SIZE
    std::vector<int> trackPosAtTrack;  // SIF_TRACKPOS while SB_THUMBTRACK arrives
    int Count(UINT message, int code) const {
        int n = 0;
        for (const Seen& s : seen) n += s.message == message && int(LOWORD(s.wParam)) == code;
        return n;
    }
    std::vector<int> Codes(UINT message) const {
        std::vector<int> out;
        for (const Seen& s : seen)
            if (s.message == message) out.push_back(LOWORD(s.wParam));
        return out;
    }
};

LRESULT DocProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<Doc*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        d->seen.push_back(Seen{msg, wParam, lParam});
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        d->seen.push_back(Seen{msg, wParam, lParam});
        const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, bar, &si);
        if (LOWORD(wParam) == SB_THUMBTRACK) d->trackPosAtTrack.push_back(si.nTrackPos);
        SetScrollPos(hwnd, bar, PosForCode(si, LOWORD(wParam)), TRUE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Window at (100, 100), 200 x 150, no frame: the vertical bar is x 284-299,
// y 100-233 on screen (with the horizontal bar below it), its arrows 16 high.
constexpr int kLeft = 100, kTop = 100, kWidth = 200, kHeight = 150;
constexpr int kBarX = kLeft + kWidth - 8;  // middle of the vertical bar

class ScrollBarTest : public UiTest {
protected:
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        testsupport::RegisterTestClass(u"ScrollDoc", DocProc);
    }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        UiTest::TearDown();
    }
    HWND MakeDoc(Doc* doc, DWORD style = WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL) {
        HWND hwnd = Make(nullptr, style, kLeft, kTop, kWidth, kHeight, nullptr, u"ScrollDoc");
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(doc));
        platform::PumpMessages();
        return hwnd;
    }
    static void SetBar(HWND hwnd, int bar, int min, int max, UINT page, int pos, UINT extra = 0) {
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
        SetScrollInfo(hwnd, bar, &si, TRUE);
    }
    static void Click(POINT p) {
        platform::InjectClick(p);
        platform::PumpMessages();
    }
};

TEST_F(ScrollBarTest, RangeAndPageDecideWhetherTheBarShowsAndTheClientAreaFollows) {
    struct Case {
        const char* what;
        int min, max;
        UINT page;
        UINT extra;
        bool shown;
    };
    const Case cases[] = {
        {"more than a page", 0, 99, 10, 0, true},
        {"exactly a page", 0, 9, 10, 0, false},
        {"fits, kept disabled", 0, 9, 10, SIF_DISABLENOSCROLL, true},
        {"no page, a range", 0, 5, 0, 0, true},
        {"no page, no range", 0, 0, 0, 0, false},
        {"maximum below minimum", 10, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        HWND hwnd = MakeDoc(&doc, WS_POPUP | WS_VISIBLE);
        SetBar(hwnd, SB_VERT, c.min, c.max, c.page, 0, c.extra);
        EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) != 0, c.shown);
        RECT client;
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, c.shown ? kWidth - 16 : kWidth);
        if (c.shown) {
            ASSERT_NE(doc.seen.empty(), true);
            EXPECT_EQ(doc.seen.back().message, UINT(WM_SIZE));
            EXPECT_EQ(LOWORD(doc.seen.back().lParam), kWidth - 16);
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(ScrollBarTest, PositionStaysWithinWhatThePageLeaves) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 10, 0);
    struct Case {
        int asked, kept;
    };
    for (const Case& c : {Case{50, 50}, Case{95, 90}, Case{-5, 0}, Case{90, 90}, Case{1000, 90}}) {
        const int old = GetScrollPos(hwnd, SB_VERT);
        EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, c.asked, TRUE), old);
        EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), c.kept) << c.asked;
    }
    // A smaller range pulls the position in; a page larger than the range is cut to it.
    SetScrollRange(hwnd, SB_VERT, 0, 49, TRUE);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 40);
    SCROLLINFO si{sizeof(si), SIF_PAGE, 0, 0, 500, 0, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &si));
    EXPECT_EQ(si.nPage, 50u);
    EXPECT_EQ(si.nPos, 0);
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(hwnd, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 49);
    // Everything fits now: the bar went away.
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL, 0);
}

TEST_F(ScrollBarTest, HitCodesNameTheBars) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 10, 0);
    SetBar(hwnd, SB_HORZ, 0, 99, 10, 0);
    struct Case {
        POINT at;
        LRESULT hit;
    };
    const Case cases[] = {
        {{kLeft + 10, kTop + 10}, HTCLIENT},
        {{kLeft + kWidth - 17, kTop + 10}, HTCLIENT},
        {{kLeft + kWidth - 16, kTop}, HTVSCROLL},
        {{kLeft + kWidth - 1, kTop + kHeight - 17}, HTVSCROLL},
        {{kLeft, kTop + kHeight - 16}, HTHSCROLL},
        {{kLeft + kWidth - 17, kTop + kHeight - 1}, HTHSCROLL},
        {{kLeft + kWidth - 8, kTop + kHeight - 8}, HTSIZE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.hit) << c.at.x << "," << c.at.y;
    }
}

TEST_F(ScrollBarTest, ClicksOnArrowsAndTrackSendTheirCodesThenEnd) {
    struct Case {
        const char* what;
        int startPos;
        POINT at;
        int code;
        int posAfter;
    };
    // Range 0-99, page 10: the track is y 116-217 on screen, the thumb 10 high.
    const Case cases[] = {
        {"down arrow", 0, {kBarX, kTop + kHeight - 16 - 5}, SB_LINEDOWN, 1},
        {"up arrow", 5, {kBarX, kTop + 5}, SB_LINEUP, 4},
        {"track below the thumb", 0, {kBarX, kTop + 100}, SB_PAGEDOWN, 10},
        {"track above the thumb", 90, {kBarX, kTop + 20}, SB_PAGEUP, 80},
        {"left arrow", 0, {kLeft + 5, kTop + kHeight - 8}, SB_LINELEFT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        HWND hwnd = MakeDoc(&doc);
        SetBar(hwnd, SB_VERT, 0, 99, 10, c.startPos);
        SetBar(hwnd, SB_HORZ, 0, 99, 10, c.startPos);
        doc.seen.clear();
        Click(c.at);
        const UINT message = c.at.y >= kTop + kHeight - 16 ? WM_HSCROLL : WM_VSCROLL;
        EXPECT_EQ(doc.Codes(message), (std::vector<int>{c.code, SB_ENDSCROLL}));
        EXPECT_EQ(GetScrollPos(hwnd, message == WM_VSCROLL ? SB_VERT : SB_HORZ), c.posAfter);
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(hwnd);
    }
}

TEST_F(ScrollBarTest, DisabledArrowsAndABarThatFitsSendNothing) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 10, 0);
    EXPECT_TRUE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_DOWN));
    EXPECT_FALSE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_DOWN));  // already so
    doc.seen.clear();
    Click(POINT{kBarX, kTop + kHeight - 16 - 5});
    EXPECT_TRUE(doc.Codes(WM_VSCROLL).empty());
    Click(POINT{kBarX, kTop + 5});  // the other arrow still works
    EXPECT_EQ(doc.Count(WM_VSCROLL, SB_LINEUP), 1);

    EnableScrollBar(hwnd, SB_VERT, ESB_ENABLE_BOTH);
    SetBar(hwnd, SB_VERT, 0, 5, 10, 0, SIF_DISABLENOSCROLL);
    ASSERT_NE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL, 0);
    doc.seen.clear();
    for (int y : {kTop + 5, kTop + 60, kTop + kHeight - 16 - 5}) Click(POINT{kBarX, y});
    EXPECT_TRUE(doc.Codes(WM_VSCROLL).empty());
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenSetsWhereItIsLetGo) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 10, 0);
    doc.seen.clear();
    // The thumb is y 116-125 on screen; take it at 120 and drag it while
    // the bar holds the mouse.
    const std::vector<POINT> path = {{kBarX, kTop + 20 + 46}, {kBarX + 3, kTop + 400}};  // half the free track, beyond the end
    size_t step = 0;
    platform::SetModalHook([&](HWND) {
        if (step < path.size()) platform::InjectMouse(platform::MouseAction::Move, path[step]);
        else if (step == path.size()) platform::InjectMouse(platform::MouseAction::LeftUp, path.back());
        ++step;
    });
    platform::InjectMouse(platform::MouseAction::LeftDown, POINT{kBarX, kTop + 20});
    platform::PumpMessages();
    const std::vector<int> codes = doc.Codes(WM_VSCROLL);
    EXPECT_EQ(codes, (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    ASSERT_EQ(doc.trackPosAtTrack.size(), 2u);
    EXPECT_EQ(doc.trackPosAtTrack[0], 45);  // 46 of 92 free pixels over 0-90
    EXPECT_EQ(doc.trackPosAtTrack[1], 90);
    // The message carries the position too.
    EXPECT_EQ(HIWORD(doc.seen[0].wParam), 45);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 90);
    // After the drag the track position is the position again.
    SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    SetScrollPos(hwnd, SB_VERT, 3, TRUE);
    GetScrollInfo(hwnd, SB_VERT, &si);
    EXPECT_EQ(si.nTrackPos, 3);
}

// A held button, driven from the modal loop's idle hook: each step moves the
// manual clock and notes how many codes have arrived by the next idle moment.
struct Hold {
    std::vector<uint64_t> steps;  // ms per step
    std::vector<int> counts;      // codes seen after each step
    size_t next = 0;
    bool released = false;
};

TEST_F(ScrollBarTest, AHeldArrowRepeatsAsTheClockAdvances) {
    platform::ScopedManualClock clock;
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 999, 10, 0);
    doc.seen.clear();
    const POINT arrow{kBarX, kTop + kHeight - 16 - 5};
    Hold hold;
    // Delay 300 ms, then every 50 ms.
    // A late repeat comes once, not once per period missed.
    hold.steps = {299, 1, 49, 1, 50, 100, 0};
    const std::vector<int> expected = {1, 2, 2, 3, 4, 5, 5};
    platform::SetModalHook([&](HWND) {
        if (hold.counts.size() < hold.next) hold.counts.push_back(doc.Count(WM_VSCROLL, SB_LINEDOWN));
        if (hold.next < hold.steps.size()) {
            clock->Advance(hold.steps[hold.next++]);
            return;
        }
        if (!hold.released) {
            hold.released = true;
            platform::InjectMouse(platform::MouseAction::LeftUp, arrow);
        }
    });
    platform::InjectMouse(platform::MouseAction::LeftDown, arrow);
    platform::PumpMessages();
    EXPECT_EQ(hold.counts, expected);
    EXPECT_EQ(doc.Codes(WM_VSCROLL).back(), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 5);
    // Released, nothing repeats any more.
    platform::SetModalHook(nullptr);
    clock->Advance(1000);
    platform::PumpMessages();
    EXPECT_EQ(doc.Count(WM_VSCROLL, SB_LINEDOWN), 5);
}

TEST_F(ScrollBarTest, AHeldTrackStopsWhenTheThumbReachesTheMouse) {
    platform::ScopedManualClock clock;
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 10, 0);
    doc.seen.clear();
    // A press 50 pixels down the track; a page moves the thumb 10 pixels.
    const POINT press{kBarX, kTop + 16 + 50};
    int idle = 0;
    platform::SetModalHook([&](HWND) {
        if (++idle < 40) {
            clock->Advance(50);
        } else if (idle == 40) {
            platform::InjectMouse(platform::MouseAction::LeftUp, press);
        }
    });
    platform::InjectMouse(platform::MouseAction::LeftDown, press);
    platform::PumpMessages();
    // The thumb's top is at 16 + 92 * pos / 90 pixels in the bar: at
    // position 40 it ends just at the press (56-65, press at 66), so a fifth
    // page carries it past the press (67-76) and the repeats stop.
    EXPECT_EQ(doc.Count(WM_VSCROLL, SB_PAGEDOWN), 5);
    EXPECT_EQ(doc.Count(WM_VSCROLL, SB_PAGEUP), 0);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 50);
}

TEST_F(ScrollBarTest, ShowScrollBarTakesItsWidthFromTheClientArea) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc, WS_POPUP | WS_VISIBLE);
    RECT client;
    ASSERT_TRUE(ShowScrollBar(hwnd, SB_BOTH, TRUE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, kWidth - 16);
    EXPECT_EQ(client.bottom, kHeight - 16);
    ASSERT_TRUE(ShowScrollBar(hwnd, SB_VERT, FALSE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight - 16);
    EXPECT_EQ(doc.Codes(WM_SIZE).size(), 2u);
    // The frame and its edge sit outside the bars.
    HWND framed = Make(nullptr, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10, 100, 80);
    GetClientRect(framed, &client);
    EXPECT_EQ(client.right, 100 - 2 - 16);
    RECT adjusted{0, 0, 50, 50};
    AdjustWindowRectEx(&adjusted, WS_POPUP | WS_BORDER | WS_VSCROLL, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, 52);  // bars are not part of the frame
}

TEST_F(ScrollBarTest, TheBarsLookClassic) {
    Doc doc;
    HWND hwnd = MakeDoc(&doc);
    SetBar(hwnd, SB_VERT, 0, 99, 25, 30);
    SetBar(hwnd, SB_HORZ, 0, 9, 20, 0, SIF_DISABLENOSCROLL);
    platform::PumpMessages();
    const std::string path = TempPath("bars.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(hwnd, path));
    if (const char* keep = std::getenv("OSTREL_KEEP_SNAPSHOTS")) {
        std::filesystem::copy_file(path, std::string(keep) + "/scrollbars.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Arrow buttons in the face colour with a dark glyph, the thumb raised
    // in the face colour, the track lighter.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(WindowPixel(hwnd, kWidth - 8, 3), face);
    EXPECT_EQ(WindowPixel(hwnd, kWidth - 8, 7), GetSysColor(COLOR_BTNTEXT));  // inside the up glyph
    // Range 0-99, page 25, position 30: the thumb's middle is face.
    const int track = kHeight - 16 - 32, thumb = track * 25 / 100;
    const int thumbTop = 16 + (track - thumb) * 30 / 75;
    EXPECT_EQ(WindowPixel(hwnd, kWidth - 8, thumbTop + thumb / 2), face);
    // The track is a checker of two colours.
    EXPECT_NE(WindowPixel(hwnd, kWidth - 8, thumbTop - 3), WindowPixel(hwnd, kWidth - 7, thumbTop - 3));
    // The box where the bars meet.
    EXPECT_EQ(WindowPixel(hwnd, kWidth - 8, kHeight - 8), face);
}

// ---- ScrollWindow(Ex) -----------------------------------------------------------

// Paints each client row y in a colour of its own, so moved rows can be told.
COLORREF RowColour(int y) { return RGB(y * 3 % 256, 255 - y * 5 % 256, (y * 7) % 256); }

struct Rows {
    int paints = 0;
    std::vector<RECT> painted;  // rcPaint of each WM_PAINT
};

LRESULT RowsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* r = reinterpret_cast<Rows*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_PAINT && r) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ++r->paints;
        r->painted.push_back(ps.rcPaint);
        RECT client;
        GetClientRect(hwnd, &client);
        for (int y = 0; y < client.bottom; ++y) {
            RECT line{0, y, client.right, y + 1};
            HBRUSH b = CreateSolidBrush(RowColour(y));
            FillRect(dc, &line, b);
            DeleteObject(b);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ScrollWindowTest : public ScrollBarTest {
protected:
    static void SetUpTestSuite() {
        ScrollBarTest::SetUpTestSuite();
        testsupport::RegisterTestClass(u"ScrollRows", RowsProc);
    }
    HWND MakeRows(Rows* rows) {
        HWND hwnd = Make(nullptr, WS_POPUP | WS_VISIBLE, 50, 50, 100, 80, nullptr, u"ScrollRows");
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(rows));
        platform::PumpMessages();
        return hwnd;
    }
    static COLORREF ClientPixel(HWND hwnd, int x, int y) {
        HDC dc = GetDC(hwnd);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(hwnd, dc);
        return c;
    }
};

TEST_F(ScrollWindowTest, MovesPixelsAndInvalidatesOnlyWhatItUncovered) {
    struct Case {
        const char* what;
        int dx, dy;
        RECT uncovered;
    };
    const Case cases[] = {
        {"up", 0, -10, {0, 70, 100, 80}},
        {"down", 0, 25, {0, 0, 100, 25}},
        {"left", -30, 0, {70, 0, 100, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        HWND hwnd = MakeRows(&rows);
        RECT update{};
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(ScrollWindowEx(hwnd, c.dx, c.dy, nullptr, nullptr, rgn, &update, SW_INVALIDATE), SIMPLEREGION);
        EXPECT_TRUE(EqualRect(&update, &c.uncovered));
        RECT box{};
        GetRgnBox(rgn, &box);
        EXPECT_TRUE(EqualRect(&box, &c.uncovered));
        DeleteObject(rgn);
        RECT pending{};
        ASSERT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
        EXPECT_TRUE(EqualRect(&pending, &c.uncovered));
        // A pixel that moved shows the row it came from.
        const int y = c.dy < 0 ? 30 : 40;
        EXPECT_EQ(ClientPixel(hwnd, 50, y), RowColour(y - c.dy));
        DestroyWindow(hwnd);
    }
}

TEST_F(ScrollWindowTest, WithoutInvalidateNothingIsLeftToPaint) {
    Rows rows;
    HWND hwnd = MakeRows(&rows);
    RECT update{};
    EXPECT_EQ(ScrollWindowEx(hwnd, 0, -10, nullptr, nullptr, nullptr, &update, 0), SIMPLEREGION);
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(hwnd, &pending, FALSE));
    // Nothing to move: no region.
    EXPECT_EQ(ScrollWindowEx(hwnd, 0, 0, nullptr, nullptr, nullptr, &update, SW_INVALIDATE), NULLREGION);
}

TEST_F(ScrollWindowTest, APendingUpdateMovesWithThePixelsAndTheRectangleLimitsTheMove) {
    Rows rows;
    HWND hwnd = MakeRows(&rows);
    RECT band{0, 40, 100, 45};
    InvalidateRect(hwnd, &band, FALSE);
    // Only rows 20-59 move, up by 10: rows 50-59 are uncovered, the band goes to 30-35.
    RECT area{0, 20, 100, 60};
    ASSERT_TRUE(ScrollWindow(hwnd, 0, -10, &area, &area));
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, rgn, FALSE);
    EXPECT_TRUE(PtInRegion(rgn, 5, 32));
    EXPECT_FALSE(PtInRegion(rgn, 5, 42));
    EXPECT_TRUE(PtInRegion(rgn, 5, 55));
    EXPECT_FALSE(PtInRegion(rgn, 5, 65));
    EXPECT_FALSE(PtInRegion(rgn, 5, 15));
    DeleteObject(rgn);
    // Outside the rectangle nothing moved.
    EXPECT_EQ(ClientPixel(hwnd, 5, 10), RowColour(10));
    EXPECT_EQ(ClientPixel(hwnd, 5, 65), RowColour(65));
    EXPECT_EQ(ClientPixel(hwnd, 5, 25), RowColour(35));
}

TEST_F(ScrollWindowTest, ChildrenMoveAlongWhenAsked) {
    Rows rows;
    HWND hwnd = MakeRows(&rows);
    Probe probe;
    HWND child = Make(&probe, WS_CHILD | WS_VISIBLE, 10, 30, 20, 10, hwnd);
    HWND other = Make(&probe, WS_CHILD | WS_VISIBLE, 60, 5, 20, 10, hwnd);
    platform::PumpMessages();
    RECT area{0, 20, 100, 80};
    ScrollWindowEx(hwnd, 0, -10, &area, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
    auto placed = [&](HWND c) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    EXPECT_EQ(placed(child).top, 20);   // inside the rectangle: moved
    EXPECT_EQ(placed(other).top, 5);    // outside: stays
    // ScrollWindow without a rectangle moves every child.
    ScrollWindow(hwnd, 5, 0, nullptr, nullptr);
    EXPECT_EQ(placed(child).left, 15);
    EXPECT_EQ(placed(other).left, 65);
}

}  // namespace
