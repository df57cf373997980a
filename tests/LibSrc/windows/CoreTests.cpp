// The toolkit's core: the message-map walk, routing down the tree,
// backgrounds, lifetimes against the message loop, and engine timers.
#include "WndTestUtil.h"

#include "Base/ZThreadSystem.h"
#include "graphics/ZSprite.h"
#include "platform/Clock.h"

#include <thread>

using namespace wndtest;

namespace {

// A window whose WM_SIZE handler answers a chosen value before the base
// map's OnSize would resize it.
class SizeHandler : public OstrelWnd {
public:
    // Returning this class's own table makes the walk start here; the ZWND_MSG_BASE entry chains
    // it on to OstrelWnd's map.
    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];
    // Counts every call and returns the chosen answer; the cases below show that -1 keeps the base
    // map's OnSize from running, while 0 or 5 lets it resize.
    int OnSizeFirst(DWORD, DWORD) {
        ++calls;
        return answer;
    }
    int answer = 0;
    int calls = 0;
};
// The test shows this WM_SIZE entry is tried before the base map's WM_SIZE handler, even though
// the base link is listed first.
const ZMessageFunc SizeHandler::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_SIZE, SizeHandler, OnSizeFirst),
    ZWND_MSG_END,
};

TEST(WndMessageMap, MinusOneStopsTheWalkZeroLetsTheBaseRun) {
    Device dev(64, 64);
    struct Case {
        int answer;
        LONG widthAfter;
    } cases[] = {{-1, 10}, {0, 30}, {5, 30}};
    for (const Case& c : cases) {
        SizeHandler w;
        ASSERT_EQ(0, w.Create("", "", WS_POPUP, 0, 0, 10, 10, static_cast<OstrelWnd*>(nullptr), 0));
        w.answer = c.answer;
        // MAKELPARAM(30, 20) packs width 30 in the low word and height 20 in the high word.
        Send(w.GetHandle(), WM_SIZE, 0, MAKELPARAM(30, 20));
        // The handler runs exactly once whatever it answers, so the answer only decides whether
        // the walk goes on.
        EXPECT_EQ(1, w.calls) << c.answer;
        EXPECT_EQ(c.widthAfter, w.GetWidth()) << c.answer;
    }
}

// Routing: a root with children a (0..40) and b (20..60) overlapping at 20..40.
struct RouteCase {
    const char* name;
    // Runs after the tree is built and before the message is sent, receiving root, a, b and inner
    // in that order.
    std::function<void(OstrelWnd&, Probe&, Probe&, Probe&)> setup;
    UINT msg;
    LONG x;
    // The probe events expected, in order; an empty list means no child saw the message.
    std::vector<std::string> expected;
};

// x = 30 lies in both a (0..40) and b (20..60). x = 10 lies only in a, x = 50 only in b, and x =
// 80 in neither. Each case changes one rule against that baseline.
TEST(WndRouting, PrecedenceTable) {
    Device dev(100, 100);
    const std::vector<RouteCase> cases = {
        {"list order", [](OstrelWnd&, Probe&, Probe&, Probe&) {}, WM_LBUTTONDOWN, 30, {"a:down"}},
        {"top over list", [](OstrelWnd& r, Probe&, Probe& b, Probe&) { r.SetTopChild(&b); }, WM_LBUTTONDOWN, 30,
         {"b:down"}},
        {"focus over list", [](OstrelWnd& r, Probe&, Probe& b, Probe&) { r.FocusChild(&b); }, WM_LBUTTONDOWN, 30,
         {"b:down"}},
        {"hidden list child never hit", [](OstrelWnd&, Probe& a, Probe&, Probe&) { a.AddState(ZWND_STATE_HIDE); },
         WM_LBUTTONDOWN, 30, {"b:down"}},
        {"hidden top child still hit",
         [](OstrelWnd& r, Probe&, Probe& b, Probe&) {
             r.SetTopChild(&b);
             b.AddState(ZWND_STATE_HIDE);
         },
         WM_LBUTTONDOWN, 30, {"b:down"}},
        {"parent widget hit by its rect",
         [](OstrelWnd&, Probe& a, Probe&, Probe& c) {
             a.AddChild(&c);
             a.answerIsIn = false;
         },
         WM_LBUTTONDOWN, 10, {"a:down"}},
        {"refusing IsIn falls through", [](OstrelWnd&, Probe& a, Probe&, Probe&) { a.answerIsIn = false; },
         WM_LBUTTONDOWN, 30, {"b:down"}},
        {"capture takes moves", [](OstrelWnd& r, Probe& a, Probe&, Probe&) { r.CatchChild(&a); }, WM_MOUSEMOVE, 50,
         {"a:move"}},
        {"capture leaves presses alone", [](OstrelWnd& r, Probe& a, Probe&, Probe&) { r.CatchChild(&a); },
         WM_LBUTTONDOWN, 50, {"b:down"}},
        {"nothing hit", [](OstrelWnd&, Probe&, Probe&, Probe&) {}, WM_LBUTTONDOWN, 80, {}},
        {"disabled parent routes nothing", [](OstrelWnd& r, Probe&, Probe&, Probe&) { r.Disable(); }, WM_LBUTTONDOWN,
         30, {}},
    };
    for (const RouteCase& c : cases) {
        std::vector<std::string> log;
        OstrelWnd root;
        // The inner probe logs under the name "c".
        Probe a(&log, "a"), b(&log, "b"), inner(&log, "c");
        ASSERT_EQ(0, root.Create("", "", WS_POPUP, 0, 0, 100, 100, static_cast<OstrelWnd*>(nullptr), 0));
        ASSERT_EQ(0, a.Create("", "", WS_CHILD, 0, 0, 40, 40, &root, 1));
        ASSERT_EQ(0, b.Create("", "", WS_CHILD, 20, 0, 40, 40, &root, 2));
        // Creating inner with &a as parent does not put it in a's child list. Only the "parent
        // widget" case adds it, through AddChild.
        ASSERT_EQ(0, inner.Create("", "", WS_CHILD, 30, 30, 5, 5, &a, 3));
        // Routing order is the order of AddChild calls, so a is ahead of b at the overlap.
        root.AddChild(&a);
        root.AddChild(&b);
        c.setup(root, a, b, inner);
        // y = 10 is inside the rows of both a and b, so only x decides the hit.
        Send(root.GetHandle(), c.msg, 0, Pt(c.x, 10));
        EXPECT_EQ(c.expected, log) << c.name;
    }
}

TEST(WndRouting, LeavingTheMouseOverChildRepeatsLeaveOnEveryMove) {
    Device dev(100, 100);
    std::vector<std::string> log;
    OstrelWnd root;
    Probe a(&log, "a");
    ASSERT_EQ(0, root.Create("", "", WS_POPUP, 0, 0, 100, 100, static_cast<OstrelWnd*>(nullptr), 0));
    ASSERT_EQ(0, a.Create("", "", WS_CHILD, 0, 0, 40, 40, &root, 1));
    root.AddChild(&a);
    // This first move lands in a and makes it the mouse-over child.
    Send(root.GetHandle(), WM_MOUSEMOVE, 0, Pt(10, 10));
    Send(root.GetHandle(), WM_MOUSEMOVE, 0, Pt(70, 10));
    // A second move outside a logs another leave rather than staying silent.
    Send(root.GetHandle(), WM_MOUSEMOVE, 0, Pt(80, 10));
    EXPECT_EQ((std::vector<std::string>{"a:move", "a:leave", "a:leave"}), log);
    // Leaving does not clear the mouse-over child; it is still a after both leaves.
    EXPECT_EQ(&a, root.GetMouseOverChild());
}

TEST(WndCore, MoveCarriesTheSubtreeAndReleaseDetaches) {
    Device dev(100, 100);
    OstrelWnd root, mid, leaf;
    root.SetRect(0, 0, 50, 50);
    mid.SetRect(10, 10, 20, 20);
    leaf.SetRect(12, 12, 4, 4);
    root.AddChild(&mid);
    mid.AddChild(&leaf);
    // Rects are absolute, so Move shifts every window in the subtree. The leaf goes from 12,12 to
    // 17,9 and mid from 10 to 15.
    root.Move(5, -3);
    EXPECT_EQ(17, leaf.GetRect()->left);
    EXPECT_EQ(9, leaf.GetRect()->top);
    EXPECT_EQ(15, mid.GetRect()->left);
    root.FocusChild(&mid);
    // Releasing mid clears root's focus pointer, removes mid from root's children, and unhooks
    // leaf from mid.
    mid.Release();
    EXPECT_EQ(nullptr, root.GetFocusChild());
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(nullptr, leaf.GetParent());
}

// Nine pieces of a 6x6 skin, each 2x2 in its own colour, composed to 10x8.
TEST(WndCore, NinePieceBackgroundPlacesEachPiece) {
    Device dev(64, 64);
    ZSprite* skin = dev.graph->CreateSprite(6, 6, OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, skin);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) SpriteRow16(skin->GetData(), y)[x] = static_cast<WORD>(1 + (y / 2) * 3 + x / 2);
    // Skin cell (col, row) -> toolkit index: 0 TL, 1 top, 2 TR, 3 right, 4 BR, 5 bottom, 6 BL, 7 left, 8 middle.
    const int cellOf[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    OstrelWnd w;
    w.SetGraph(dev.graph);
    w.SetRect(0, 0, 4, 4);
    for (int i = 0; i < 9; ++i) {
        // For index 3 (right), cellOf gives col 2, row 1, so the rect is {4, 2, 6, 4}.
        RECT r = {cellOf[i][0] * 2, cellOf[i][1] * 2, cellOf[i][0] * 2 + 2, cellOf[i][1] * 2 + 2};
        w.SetBackExSprite(skin, i, r, false);
    }
    // The back sprite starts at 4x4 so that ChangeSize has to recompose it at a larger size.
    w.CreateWndBackSpr(4, 4, 0);
    w.AddState(ZWND_STATE_BACK_NINE);
    const SPRITE_DATA* before = w.GetBackSpr()->GetData();
    w.ChangeSize(10, 8);
    EXPECT_NE(before, nullptr);
    ZSprite* back = w.GetBackSpr();
    ASSERT_EQ(10, back->GetData()->nWidth);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The corners are 2 wide, so the right column starts at 10 - 2 = 8. The same holds for
            // rows, whose bottom band starts at 8 - 2 = 6.
            const int col = x < 2 ? 0 : x >= 8 ? 2 : 1;
            const int row = y < 2 ? 0 : y >= 6 ? 2 : 1;
            // For example, (9,7) falls in col 2, row 2 and must hold 9, the bottom-right corner.
            EXPECT_EQ(1 + row * 3 + col, Pixel(back, x, y)) << x << "," << y;
        }
    // A smaller size keeps the buffer and narrows the rectangle.
    const SPRITE_DATA* grown = back->GetData();
    w.ChangeSize(6, 6);
    // Shrinking reuses the grown buffer; only the sprite's rectangle narrows.
    EXPECT_EQ(grown, w.GetBackSpr()->GetData());
    EXPECT_EQ(6, static_cast<LONG>(w.GetBackSpr()->GetRectWidth()));
    dev.graph->ReleaseZSprite(skin);
}

// Pieces of unequal sizes, each in its own colour (index + 1), composed
// to a window: the pictures pin the layout skins were drawn for. The top
// edge, middle and bottom edge end where the top-right corner begins; the
// bands start under the top-right corner, are the middle's height and step
// by the right edge's height.
TEST(WndCore, NinePieceLayoutWithUnequalPieces) {
    struct Case {
        const char* name;
        SIZE piece[9];  // 0 TL, 1 top, 2 TR, 3 right, 4 BR, 5 bottom, 6 BL, 7 left, 8 middle
        LONG w, h;
        std::vector<std::string> picture;
    } cases[] = {
        {"right side narrower than the top-right corner",
         {{2, 2}, {1, 2}, {3, 2}, {1, 2}, {1, 2}, {1, 2}, {2, 2}, {2, 2}, {1, 2}},
         8,
         6,
         {"11222333", "11222333", "88999004", "88999004", "77666005", "77666005"}},
        {"top-left corner taller than the top-right one, right edge shorter than the middle",
         {{2, 3}, {1, 2}, {2, 2}, {2, 1}, {2, 2}, {1, 2}, {2, 2}, {2, 2}, {1, 2}},
         6,
         8,
         {"112233", "112233", "889944", "889944", "889944", "889944", "776655", "776655"}},
    };
    Device dev(64, 64);
    for (const Case& c : cases) {
        // The pieces side by side on one skin.
        ZSprite* skin = dev.graph->CreateSprite(32, 4, OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, skin);
        OstrelWnd w;
        w.SetGraph(dev.graph);
        w.SetRect(0, 0, 1, 1);
        LONG x = 0;
        for (int i = 0; i < 9; ++i) {
            RECT r = {x, 0, x + c.piece[i].cx, c.piece[i].cy};
            for (LONG py = r.top; py < r.bottom; ++py)
                for (LONG px = r.left; px < r.right; ++px)
                    SpriteRow16(skin->GetData(), py)[px] = static_cast<WORD>(i + 1);
            w.SetBackExSprite(skin, i, r, false);
            x = r.right;
        }
        w.CreateWndBackSpr(1, 1, 0);
        w.AddState(ZWND_STATE_BACK_NINE);
        w.ChangeSize(c.w, c.h);
        std::vector<std::string> got;
        for (LONG y = 0; y < c.h; ++y) {
            std::string row;
            // A 0 in the picture marks a pixel that no piece was drawn on.
            for (LONG px = 0; px < c.w; ++px) row += static_cast<char>('0' + Pixel(w.GetBackSpr(), px, y));
            got.push_back(row);
        }
        EXPECT_EQ(c.picture, got) << c.name;
        dev.graph->ReleaseZSprite(skin);
    }
}

TEST(WndCore, MissingAndEmptyPiecesAreSkipped) {
    Device dev(64, 64);
    ZSprite* skin = dev.graph->CreateSprite(4, 4, OSTREL_COLOR_R5G6B5, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SpriteRow16(skin->GetData(), y)[x] = 7;
    OstrelWnd w;
    w.SetGraph(dev.graph);
    RECT empty = {1, 1, 1, 3};
    RECT mid = {0, 0, 3, 2};
    w.SetBackExSprite(skin, 1, empty, false);  // zero width: never looped on
    // Only the middle piece has area; all the other pieces are either unset or empty.
    w.SetBackExSprite(skin, 8, mid, false);
    // Tile mode draws from this second sprite, which is given the same empty rect.
    w.SetBackEx2Sprite(skin, empty, false);
    w.CreateWndBackSpr(2, 2, 0);
    w.AddState(ZWND_STATE_BACK_NINE);
    w.ChangeSize(7, 5);
    // With no corners or edges, the middle's tiling still reaches the far corner pixel (6,4).
    EXPECT_EQ(7, Pixel(w.GetBackSpr(), 6, 4));
    w.SubState(ZWND_STATE_BACK_NINE);
    w.AddState(ZWND_STATE_BACK_TILE);
    w.ChangeSize(9, 9);
    // An empty tile draws nothing, so the far pixel (8,8) keeps 0.
    EXPECT_EQ(0, Pixel(w.GetBackSpr(), 8, 8));
    dev.graph->ReleaseZSprite(skin);
}

// Destroying a host window with widgets on it leaves the loop running;
// destroying the main window with its object attached ends it.
TEST(WndLifetime, OnlyTheTopLevelWindowEndsTheLoop) {
    Device dev(64, 64);
    HWND host = MakeRecorder(nullptr);
    OstrelWnd widget;
    // The widget is a child of a plain recorder window, not of an OstrelMainWnd.
    ASSERT_EQ(0, widget.Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, host, 9));
    DestroyWindow(host);
    // Pumping delivers the destroy messages. No WM_QUIT appears, and the widget's handle is
    // cleared.
    platform::PumpMessages();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(nullptr, widget.GetHandle());

    OstrelWnd released;
    ASSERT_EQ(0, released.Create("", "", WS_POPUP, 0, 0, 5, 5, static_cast<OstrelWnd*>(nullptr), 0));
    HWND old = released.GetHandle();
    // Release destroys the popup's window and still posts no WM_QUIT.
    released.Release();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    OstrelMainWnd main;
    ASSERT_EQ(0, main.Create("", "", WS_POPUP, 0, 0, 5, 5, static_cast<OstrelWnd*>(nullptr), 0));
    PostMessageW(main.GetHandle(), WM_CLOSE, 0, 0);  // DefWindowProc destroys it
    // MessageRun returns 0 once the main window is gone and the loop has ended.
    EXPECT_EQ(0, main.MessageRun());
    EXPECT_FALSE(IsWindow(main.GetHandle()));

    // The idle loop of an active window draws between messages and ends the same way.
    OstrelMainWnd idle;
    ASSERT_EQ(0, idle.Create("", "", WS_POPUP, 0, 0, 5, 5, static_cast<OstrelWnd*>(nullptr), 0));
    idle.SetGraph(dev.graph);
    // wParam 1 is WA_ACTIVE, which sets the active flag the idle loop checks.
    Send(idle.GetHandle(), WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(idle.IsActiveFlag());
    EXPECT_TRUE(idle.IsActive());
    PostMessageW(idle.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(0, idle.MessageRunIdle());
    EXPECT_FALSE(IsWindow(idle.GetHandle()));
}

TEST(WndLifetime, DestroyChildWindowClosesEveryChild) {
    HWND host = MakeRecorder(nullptr);
    HWND a = MakeRecorder(host);
    HWND b = MakeRecorder(host);
    // Enumerating confirms exactly two children, a then b, before they are destroyed.
    EXPECT_EQ(a, FindWindowExW(host, nullptr, nullptr, nullptr));
    EXPECT_EQ(b, FindWindowExW(host, a, nullptr, nullptr));
    EXPECT_EQ(nullptr, FindWindowExW(host, b, nullptr, nullptr));
    // Only the children are destroyed; host stays a window until the explicit DestroyWindow below.
    Ostrel3::DestroyChildWindow(host);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_TRUE(IsWindow(host));
    DestroyWindow(host);
}

// The engine timer falls silent after two unhandled ticks; the window
// procedure acknowledges each one it dispatches, so ticks keep coming.
TEST(WndTimer, TicksKeepComingPastTwo) {
    // Under the manual clock, time moves only when the loop advances it, so ticks come only from
    // those steps.
    platform::ScopedManualClock clock;
    Device dev(64, 64);
    ZThreadSystem system;
    ASSERT_EQ(0, system.Init());
    std::vector<std::string> log;
    Probe p(&log, "p");
    ASSERT_EQ(0, p.Create("", "", WS_POPUP, 0, 0, 5, 5, static_cast<OstrelWnd*>(nullptr), 0));
    // Sets timer id 4 with a period of 50, which is the step the clock is advanced by below.
    _zwndTimer* t = p.SetZTimer(&system, 4, 50);
    ASSERT_NE(nullptr, t);
    for (int tick = 0; tick < 5; ++tick) {
        MSG msg;
        LONG spins = 0;
        // Each spin advances the clock one period and yields, giving the timer thread a chance to
        // post ZWM_TIMER.
        while (!PeekMessageW(&msg, nullptr, ZWM_TIMER, ZWM_TIMER, PM_REMOVE)) {
            clock->Advance(50);
            std::this_thread::yield();
            // Guards against a tick that never arrives turning into an endless loop.
            ASSERT_LT(++spins, 50000000) << "tick " << tick << " never came";
        }
        // wParam carries the timer id given to SetZTimer.
        EXPECT_EQ(4u, msg.wParam);
        DispatchMessageW(&msg);
    }
    // Five logged ticks show that delivery went on past the second one.
    EXPECT_EQ(5u, log.size());
    p.KillZTimer(t);
    // KillZTimer clears the caller's pointer.
    EXPECT_EQ(nullptr, t);
    system.Release();
}

}  // namespace
