// The tree view driven by injected input: expanding by button and by double
// click (unless the parent answers NM_DBLCLK), hit tests at row edges,
// selection notifications, visible-item walking and stale handles.
#include "platform/CommCtrl.h"

#include "../input/UiTestSupport.h"
#include "ParentClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Record of what the tree tells its parent: every WM_NOTIFY code in arrival order, plus the new
// item and action of each TVN_SELCHANGEDW. dblclkAnswer is returned for NM_DBLCLK, and the tests
// use it to decide whether the tree's own double-click toggle runs.
struct TreeParent {
    std::vector<UINT> codes;
    std::vector<HTREEITEM> selChangedNew;
    std::vector<UINT> selChangedAction;
    LRESULT dblclkAnswer = 0;
};

// Finds the record through GWLP_USERDATA. Until SetUp stores it, p is null and notifications go to
// DefWindowProcW. Every notification but NM_DBLCLK is answered with 0.
LRESULT TreeParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<TreeParent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NOTIFY && p) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        p->codes.push_back(hdr->code);
        if (hdr->code == TVN_SELCHANGEDW) {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
            p->selChangedNew.push_back(nm->itemNew.hItem);
            p->selChangedAction.push_back(nm->action);
        }
        if (hdr->code == NM_DBLCLK) return p->dblclkAnswer;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TreeViewTest : public uitest::UiTest {
protected:
    // Registers the parent class once for the whole suite, after the base class has done its own
    // suite setup.
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        uitest::RegisterParentClass(u"TreeParent", TreeParentProc);
    }
    // The user data is set only after m_top exists, so messages sent while creating it are not
    // recorded. The tree is created afterwards, so all of its notifications reach m_parent.
    void SetUp() override {
        m_top = CreateWindowExW(0, u"TreeParent", u"", WS_POPUP | WS_VISIBLE, 20, 20, 260, 220, nullptr, nullptr,
                                nullptr, nullptr);
        SetWindowLongPtrW(m_top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_parent));
        m_windows.push_back(m_top);
        m_tree = CreateWindowExW(0, WC_TREEVIEWW, u"",
                                 WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                     TVS_SHOWSELALWAYS,
                                 5, 5, 250, 210, m_top, nullptr, nullptr, nullptr);
        ASSERT_NE(m_tree, nullptr);
    }
    // The text is copied into a local buffer because pszText is a non-const pointer. state also
    // serves as stateMask, so only the given bits are set. Each item is inserted as the last child
    // of parent.
    HTREEITEM Add(HTREEITEM parent, const std::u16string& text, UINT state = 0) {
        std::u16string t = text;
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_STATE;
        ins.item.pszText = t.data();
        ins.item.state = state;
        ins.item.stateMask = state;
        return reinterpret_cast<HTREEITEM>(SendMessageW(m_tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // TVM_GETITEMRECT reads the item handle from the first bytes of the same RECT it then fills.
    // textOnly true gives the label rectangle and false gives the whole row. A failed call is
    // reported as a test failure, and the returned RECT then still holds the handle bytes.
    RECT Rect(HTREEITEM item, bool textOnly) {
        RECT r{};
        std::memcpy(&r, &item, sizeof(item));
        EXPECT_TRUE(SendMessageW(m_tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // Injected input takes screen points, so tree-client coordinates are converted here.
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_tree, &p);
        return p;
    }
    // Advancing the manual clock 1000 ms first keeps this click from pairing with an earlier one
    // as a double click. DoubleClick advances once and then injects two clicks at the same time
    // and point.
    void Click(POINT p) {
        m_clock->Advance(1000);
        platform::InjectClick(p);
        platform::PumpMessages();
    }
    void DoubleClick(POINT p) {
        m_clock->Advance(1000);
        platform::InjectClick(p);
        platform::InjectClick(p);
        platform::PumpMessages();
    }
    bool IsExpanded(HTREEITEM item) {
        return SendMessageW(m_tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) != 0;
    }
    // A null from suits codes that need no start item, such as TVGN_ROOT, TVGN_FIRSTVISIBLE,
    // TVGN_CARET and TVGN_DROPHILITE.
    HTREEITEM Next(UINT code, HTREEITEM from = nullptr) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(m_tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
    }
    // With a manual clock, click timing depends only on Advance calls, so double clicks do not
    // depend on real time.
    platform::ScopedManualClock m_clock;
    TreeParent m_parent;
    HWND m_top = nullptr;
    HWND m_tree = nullptr;
};

TEST_F(TreeViewTest, ButtonAndDoubleClickExpandAndSelectionIsTold) {
    HTREEITEM games = Add(TVI_ROOT, u"棋牌游戏", TVIS_BOLD);
    HTREEITEM chess = Add(games, u"Chess");
    Add(chess, u"Room 1");
    Add(chess, u"Room 2");
    HTREEITEM cards = Add(games, u"Cards");
    Add(cards, u"Room A");
    HTREEITEM other = Add(TVI_ROOT, u"Other");
    // Two roots plus Chess, Room 1, Room 2, Cards and Room A make 7.
    EXPECT_EQ(SendMessageW(m_tree, TVM_GETCOUNT, 0, 0), 7);
    platform::PumpMessages();
    // Collapsed: only the roots are visible.
    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), games);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, games), other);
    // The button of "games" expands it.
    RECT row = Rect(games, false);
    RECT label = Rect(games, true);
    // 19 / 2 is 9 in integer arithmetic, so the point is 12 pixels left of the label's left edge,
    // at the middle of the row.
    Click(Screen(label.left - 19 / 2 - 1 - 2, (row.top + row.bottom) / 2));
    EXPECT_TRUE(IsExpanded(games));
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, games), chess);
    EXPECT_TRUE(m_parent.selChangedNew.empty());  // the button does not select
    // A click on the label selects and tells the parent.
    RECT chessLabel = Rect(chess, true);
    // A point 3 pixels inside the label's left edge, used for every click on chess below.
    Click(Screen(chessLabel.left + 3, (chessLabel.top + chessLabel.bottom) / 2));
    ASSERT_EQ(m_parent.selChangedNew.size(), 1u);
    EXPECT_EQ(m_parent.selChangedNew[0], chess);
    EXPECT_EQ(m_parent.selChangedAction[0], static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(Next(TVGN_CARET), chess);
    // A double click toggles it...
    DoubleClick(Screen(chessLabel.left + 3, (chessLabel.top + chessLabel.bottom) / 2));
    EXPECT_TRUE(IsExpanded(chess));
    // ...unless the parent's NM_DBLCLK answer is non-zero.
    m_parent.dblclkAnswer = 1;
    DoubleClick(Screen(chessLabel.left + 3, (chessLabel.top + chessLabel.bottom) / 2));
    // The parent answered 1, so chess stays expanded.
    EXPECT_TRUE(IsExpanded(chess));
    m_parent.dblclkAnswer = 0;
    // With the answer back at 0, the double click collapses chess again.
    DoubleClick(Screen(chessLabel.left + 3, (chessLabel.top + chessLabel.bottom) / 2));
    EXPECT_FALSE(IsExpanded(chess));
    // Both are expanded so that Down from chess lands on its first child, Room 1.
    SendMessageW(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(chess));
    SendMessageW(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(cards));
    // Keys: Down moves the selection by one visible row.
    SetFocus(m_tree);
    testsupport::PressKey(VK_DOWN);
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(m_tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(Next(TVGN_CHILD, chess)), TVIS_SELECTED),
              TVIS_SELECTED);
    EXPECT_EQ(m_parent.selChangedAction.back(), static_cast<UINT>(TVC_BYKEYBOARD));
    // The drop highlight is set apart from the caret, so chess's child stays selected.
    SendMessageW(m_tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(Next(TVGN_DROPHILITE), other);
    // Forces a synchronous repaint of the parent and tree before the snapshot is kept.
    RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    platform::PumpMessages();
    uitest::KeepSnapshot(m_top, "tree");
}

TEST_F(TreeViewTest, HitTestAtRowEdgesAndStaleHandles) {
    HTREEITEM a = Add(TVI_ROOT, u"alpha");
    HTREEITEM b = Add(TVI_ROOT, u"beta");
    HTREEITEM c = Add(b, u"child");
    RECT ra = Rect(a, true), rb = Rect(b, true);
    struct Case {
        int x, y;
        HTREEITEM item;
        UINT flags;
    };
    // a and b are adjacent collapsed roots, so their label tops differ by exactly one item height.
    const int h = static_cast<int>(SendMessageW(m_tree, TVM_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(rb.top - ra.top, h);
    // Points are in tree-client coordinates, as TVM_HITTEST takes them. The same offset left of
    // the label hits b's button but a's indent, because only b has a child. c stays hidden under
    // collapsed b, so the row below b is empty.
    const std::vector<Case> cases = {
        {ra.left + 2, ra.top, a, TVHT_ONITEMLABEL},          // first pixel row of a
        {ra.left + 2, ra.bottom - 1, a, TVHT_ONITEMLABEL},   // last pixel row of a
        {ra.left + 2, ra.bottom, b, TVHT_ONITEMLABEL},       // first of b
        {ra.right + 10, ra.top + 1, a, TVHT_ONITEMRIGHT},    // right of the text
        {rb.left - 9, rb.top + h / 2, b, TVHT_ONITEMBUTTON}, // b has a child
        {ra.left - 9, ra.top + h / 2, a, TVHT_ONITEMINDENT}, // a has none
        {ra.left + 2, rb.bottom + 1, nullptr, TVHT_NOWHERE}, // below the last row
    };
    for (const Case& k : cases) {
        TVHITTESTINFO info{};
        info.pt = POINT{k.x, k.y};
        HTREEITEM got = reinterpret_cast<HTREEITEM>(SendMessageW(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(got, k.item) << k.x << "," << k.y;
        EXPECT_EQ(info.flags, k.flags) << k.x << "," << k.y;
    }
    // Deleting b deletes its child; their handles then fail cleanly.
    EXPECT_TRUE(SendMessageW(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(SendMessageW(m_tree, TVM_GETCOUNT, 0, 0), 1);
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = c;
    // The stale child handle is refused rather than read.
    EXPECT_FALSE(SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b)));
    // a is now the only root, so it has no next sibling.
    EXPECT_EQ(Next(TVGN_NEXT, a), nullptr);
}


TEST_F(TreeViewTest, ALongTreeGetsAVerticalBarThatFollowsExpansion) {
    HTREEITEM first = Add(TVI_ROOT, u"Room 0");
    std::vector<HTREEITEM> rooms{first};
    // Rooms 1 to 7 join Room 0, making eight roots.
    for (int i = 1; i < 8; ++i) rooms.push_back(Add(TVI_ROOT, u"Room " + std::u16string(1, char16_t(u'0' + i))));
    // Thirty children of Room 0. i % 26 wraps the letters after Z, so names repeat.
    for (int i = 0; i < 30; ++i) Add(first, u"Table " + std::u16string(1, char16_t(u'A' + i % 26)));
    platform::PumpMessages();
    // Eight rows fit: no bar yet.
    EXPECT_EQ(GetWindowLongW(m_tree, GWL_STYLE) & WS_VSCROLL, 0);
    SendMessageW(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
    platform::PumpMessages();
    ASSERT_NE(GetWindowLongW(m_tree, GWL_STYLE) & WS_VSCROLL, 0);
    const int page = static_cast<int>(SendMessageW(m_tree, TVM_GETVISIBLECOUNT, 0, 0));
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(m_tree, SB_VERT, &si);
    // 8 roots plus 30 children give 38 visible rows, so the range is 0 to 37.
    EXPECT_EQ(si.nMax, 37);
    EXPECT_EQ(si.nPage, UINT(page));
    RECT w;
    GetWindowRect(m_tree, &w);
    // Counts visible rows from the first root down to the current first visible row, which gives
    // the scroll position in rows.
    auto firstVisibleIndex = [&] {
        int n = 0;
        for (HTREEITEM i = Next(TVGN_ROOT); i && i != Next(TVGN_FIRSTVISIBLE); i = Next(TVGN_NEXTVISIBLE, i)) ++n;
        return n;
    };
    // Screen points near the bottom right corner of the tree window, where the test expects the
    // bar's down arrow.
    Click(POINT{w.right - 8, w.bottom - 5});  // down arrow
    EXPECT_EQ(firstVisibleIndex(), 1);
    Click(POINT{w.right - 8, w.bottom - 25});  // the track below the thumb
    EXPECT_EQ(firstVisibleIndex(), 1 + page);
    EXPECT_EQ(GetScrollPos(m_tree, SB_VERT), 1 + page);
    // The wheel moves the bar too.
    SetFocus(m_tree);
    platform::InjectMouse(platform::MouseAction::Wheel, Screen(30, 30), 120);
    platform::PumpMessages();
    // One wheel notch of 120 moves back three rows: 1 + page - 3 = page - 2.
    EXPECT_EQ(firstVisibleIndex(), page - 2);
    EXPECT_EQ(GetScrollPos(m_tree, SB_VERT), page - 2);
    SendMessageW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(rooms[2]));
    RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    platform::PumpMessages();
    uitest::KeepSnapshot(m_top, "tree-bar");
    // Collapsed again everything fits and the bar goes.
    SendMessageW(m_tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(first));
    platform::PumpMessages();
    EXPECT_EQ(GetWindowLongW(m_tree, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), first);
}

}  // namespace
