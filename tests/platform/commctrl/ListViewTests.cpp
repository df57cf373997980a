// The list view and its header driven as a user and a skinning parent would:
// the custom-draw sequence, a parent that changes the selection state while
// drawing, clicks, header clicks and divider drags, sorting with comparators
// that are no order at all, and the three views snapshotted.
#include "platform/CommCtrl.h"

#include "../input/UiTestSupport.h"
#include "ParentClass.h"
#include "platform/classlib/Dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using uitest::Probe;

// One custom-draw notification as the parent saw it: the stage, the item index from dwItemSpec and
// the sub-item.
struct DrawCall {
    DWORD stage;
    int item;
    int sub;
    bool operator==(const DrawCall& o) const { return stage == o.stage && item == o.item && sub == o.sub; }
};

// A parent that records notifications and answers custom draw through a hook.
struct Parent {
    // Every custom-draw call, in the order it arrived.
    std::vector<DrawCall> draws;
    // The code of every WM_NOTIFY the parent got, whichever child sent it.
    std::vector<UINT> codes;
    // clickItems and clickSubs are filled together, so the same index refers to the same click in
    // both.
    std::vector<int> clickItems;
    std::vector<int> clickSubs;
    std::vector<int> columnClicks;
    // Answers custom draw; when it is empty, the parent answers CDRF_DODEFAULT.
    std::function<LRESULT(NMLVCUSTOMDRAW*)> onDraw;
};

// The Parent is found through GWLP_USERDATA, so messages that arrive before MakeParent stores it,
// such as those sent while the window is created, go straight to DefWindowProcW; a stored Parent
// must outlive its window.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<Parent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NOTIFY && p) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        p->codes.push_back(hdr->code);
        if (hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            p->draws.push_back(DrawCall{cd->nmcd.dwDrawStage, static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem});
            // Custom draw is the only notification whose answer matters; every other one gets 0
            // below.
            return p->onDraw ? p->onDraw(cd) : CDRF_DODEFAULT;
        }
        if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK) {
            auto* a = reinterpret_cast<NMITEMACTIVATE*>(lParam);
            p->clickItems.push_back(a->iItem);
            p->clickSubs.push_back(a->iSubItem);
        }
        if (hdr->code == LVN_COLUMNCLICK) {
            p->columnClicks.push_back(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ListViewTest : public uitest::UiTest {
protected:
    // Registers the parent class once for the whole suite, after the base suite setup.
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        uitest::RegisterParentClass(u"ListParent", ParentProc);
    }
    // The Parent pointer is stored right after creation, and the window is added to m_windows.
    HWND MakeParent(Parent* p, int w = 420, int h = 240) {
        HWND top = CreateWindowExW(0, u"ListParent", u"List", WS_POPUP | WS_VISIBLE, 10, 10, w, h, nullptr,
                                   nullptr, nullptr, nullptr);
        SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        m_windows.push_back(top);
        return top;
    }
    // Every list is a child with id 100 at (5, 5) in its parent.
    HWND MakeList(HWND parent, DWORD style, int w = 400, int h = 200) {
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | style, 5, 5, w, h, parent,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(100)), nullptr, nullptr);
        EXPECT_NE(list, nullptr);
        return list;
    }
    // The text is copied because pszText is not const; the ASSERT requires the column to land at
    // index i, so columns must be added in order 0, 1, 2 and so on.
    static void AddColumn(HWND list, int i, const char16_t* text, int cx, int fmt = LVCFMT_LEFT) {
        std::u16string t = text;
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.pszText = t.data();
        c.cx = cx;
        c.fmt = fmt;
        ASSERT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
    }
    // Appends a row at the current count; the first cell becomes the item text and the rest become
    // sub-items set on the index the insert returned; image -1 leaves LVIF_IMAGE out of the mask.
    static int AddRow(HWND list, const std::vector<std::u16string>& cells, LPARAM data = 0, int image = -1) {
        int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        std::u16string first = cells.empty() ? u"" : cells[0];
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM | (image >= 0 ? LVIF_IMAGE : 0);
        it.iItem = n;
        it.pszText = first.data();
        it.lParam = data;
        it.iImage = image;
        int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        for (size_t s = 1; s < cells.size(); ++s) {
            std::u16string t = cells[s];
            LVITEMW sub{};
            sub.iSubItem = static_cast<int>(s);
            sub.pszText = t.data();
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
        return at;
    }
    // A click a second after the last one: never part of a double click.
    void Click(POINT screen) {
        m_clock->Advance(1000);
        platform::InjectClick(screen);
        platform::PumpMessages();
    }
    // The manual clock that Click and the drag in the scroll test advance.
    platform::ScopedManualClock m_clock;
    // Makes row i both selected and focused; other rows' states are left untouched.
    static void Select(HWND list, int i) {
        LVITEMW st{};
        st.state = LVIS_SELECTED | LVIS_FOCUSED;
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
    static POINT ScreenOf(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    static void Paint(HWND top) {
        // Invalidates the parent and all its children, erases and paints them at once, then pumps
        // whatever the paint posted.
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        platform::PumpMessages();
    }
    static void Snap(HWND top, const std::string& name) { uitest::KeepSnapshot(top, name); }
};

// Each case gives the answer to the control's prepaint and to each item prepaint, and the calls
// expected for two rows of two columns; for example, with "items and post" each row gets a pre and
// a post, then one CDDS_POSTPAINT ends the paint.
TEST_F(ListViewTest, CustomDrawSequenceFollowsTheAnswers) {
    const DWORD pre = CDDS_ITEMPREPAINT, post = CDDS_ITEMPOSTPAINT, sub = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    struct Case {
        const char* name;
        LRESULT prepaint;
        LRESULT itemAnswer;
        std::vector<DrawCall> expected;  // for two rows of two columns
    };
    const std::vector<Case> cases = {
        {"default", CDRF_DODEFAULT, 0, {{CDDS_PREPAINT, 0, 0}}},
        {"skip all", CDRF_SKIPDEFAULT, 0, {{CDDS_PREPAINT, 0, 0}}},
        {"items", CDRF_NOTIFYITEMDRAW, 0, {{CDDS_PREPAINT, 0, 0}, {pre, 0, 0}, {pre, 1, 0}}},
        {"items and post", CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT, CDRF_NOTIFYPOSTPAINT,
         {{CDDS_PREPAINT, 0, 0}, {pre, 0, 0}, {post, 0, 0}, {pre, 1, 0}, {post, 1, 0}, {CDDS_POSTPAINT, 0, 0}}},
        {"sub-items", CDRF_NOTIFYITEMDRAW, CDRF_NOTIFYSUBITEMDRAW,
         {{CDDS_PREPAINT, 0, 0}, {pre, 0, 0}, {sub, 0, 0}, {sub, 0, 1}, {pre, 1, 0}, {sub, 1, 0}, {sub, 1, 1}}},
        {"item skipped", CDRF_NOTIFYITEMDRAW, CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT,
         {{CDDS_PREPAINT, 0, 0}, {pre, 0, 0}, {post, 0, 0}, {pre, 1, 0}, {post, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        HWND top = MakeParent(&parent);
        HWND list = MakeList(top, LVS_REPORT);
        AddColumn(list, 0, u"Name", 100);
        AddColumn(list, 1, u"Score", 60);
        AddRow(list, {u"ann", u"10"});
        AddRow(list, {u"bob", u"20"});
        // Captures the case by reference; stages other than the two asked about get
        // CDRF_DODEFAULT.
        parent.onDraw = [&](NMLVCUSTOMDRAW* cd) -> LRESULT {
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return c.prepaint;
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return c.itemAnswer;
            return CDRF_DODEFAULT;
        };
        Paint(top);
        // The calls from the first paint are thrown away, and only the second paint's sequence is
        // compared.
        parent.draws.clear();
        Paint(top);
        ASSERT_EQ(parent.draws.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(parent.draws[i].stage, c.expected[i].stage) << i;
            EXPECT_EQ(parent.draws[i].item, c.expected[i].item) << i;
            EXPECT_EQ(parent.draws[i].sub, c.expected[i].sub) << i;
        }
        // The window goes before the stack Parent leaves scope at the end of the iteration.
        DestroyWindow(top);
    }
}

// The skin clears LVIS_SELECTED in item prepaint, paints its own colours and
// restores the state in postpaint: the row stays selected and shows no
// system highlight.
TEST_F(ListViewTest, SelectionClearedInPrepaintDrawsUnhighlightedAndStaysSelected) {
    Parent parent;
    HWND top = MakeParent(&parent);
    HWND list = MakeList(top, LVS_REPORT | LVS_SHOWSELALWAYS);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    AddColumn(list, 0, u"Name", 150);
    AddColumn(list, 1, u"Level", 150);
    // The rows have no text, so the probed pixel shows only the background colour.
    AddRow(list, {u"", u""});
    AddRow(list, {u"", u""});
    Select(list, 1);
    SetFocus(list);
    const COLORREF skin = RGB(10, 200, 30);
    bool restored = false;
    int cleared = -1;
    parent.onDraw = [&](NMLVCUSTOMDRAW* cd) -> LRESULT {
        // Asking for item notifications is what brings the CDDS_ITEMPREPAINT calls below.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            int i = static_cast<int>(cd->nmcd.dwItemSpec);
            // Only the selected row is handled: its LVIS_SELECTED bit is cleared (state 0 under
            // that mask), it gets the skin background, and the index is remembered so the matching
            // postpaint can restore the state.
            if (cd->nmcd.uItemState & CDIS_SELECTED) {
                LVITEMW st{};
                st.stateMask = LVIS_SELECTED;
                SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
                cd->clrTextBk = skin;
                cleared = i;
                return CDRF_NOTIFYPOSTPAINT;
            }
        }
        // Restores the state only for the row cleared in prepaint, then forgets it.
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT && static_cast<int>(cd->nmcd.dwItemSpec) == cleared) {
            LVITEMW st{};
            st.state = st.stateMask = LVIS_SELECTED;
            SendMessageW(list, LVM_SETITEMSTATE, cd->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&st));
            restored = true;
            cleared = -1;
        }
        return CDRF_DODEFAULT;
    };
    Paint(top);
    EXPECT_TRUE(restored);
    // Clearing and restoring the state while drawing asks for no new paint.
    parent.draws.clear();
    platform::PumpMessages();
    // Nothing was drawn while pumping after the paint, so changing the state during the draw left
    // no area invalid.
    EXPECT_TRUE(parent.draws.empty());
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    RECT row{};
    // For LVM_GETITEMRECT, left carries the LVIR_ code on the way in.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    // x = 220 lies in the second column (150 to 300), on the full-row background.
    POINT in = ScreenOf(list, 220, (row.top + row.bottom) / 2);
    POINT topLeft{0, 0};
    ClientToScreen(top, &topLeft);
    // WindowPixel takes coordinates relative to the top window, hence the screen point minus its
    // client origin.
    const COLORREF seen = uitest::WindowPixel(top, in.x - topLeft.x, in.y - topLeft.y);
    EXPECT_EQ(seen, skin);
    EXPECT_NE(seen, GetSysColor(COLOR_HIGHLIGHT));
    // Without the handler the same row is highlighted.
    parent.onDraw = nullptr;
    Paint(top);
    EXPECT_EQ(uitest::WindowPixel(top, in.x - topLeft.x, in.y - topLeft.y), GetSysColor(COLOR_HIGHLIGHT));
    Snap(top, "list-skinned");
}

TEST_F(ListViewTest, ClicksCarryItemAndSubItemAndCheckBoxesToggle) {
    Parent parent;
    HWND top = MakeParent(&parent);
    HWND list = MakeList(top, LVS_REPORT | LVS_SINGLESEL);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    AddColumn(list, 0, u"Name", 120);
    AddColumn(list, 1, u"Score", 80);
    // Row i carries item data 100 + i.
    for (int i = 0; i < 4; ++i) AddRow(list, {u"player" + std::u16string(1, char16_t(u'0' + i)), u"5"}, 100 + i);
    Paint(top);
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    // A click on the second cell of row 2.
    Click(ScreenOf(list, 150, (r.top + r.bottom) / 2));
    ASSERT_FALSE(parent.clickItems.empty());
    EXPECT_EQ(parent.clickItems.back(), 2);
    EXPECT_EQ(parent.clickSubs.back(), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // Below the last row: no item, the selection goes.
    Click(ScreenOf(list, 50, 190));
    EXPECT_EQ(parent.clickItems.back(), -1);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // The check box of row 1 toggles with each click; the label does not.
    RECT check{};
    check.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&check));
    // Eight pixels into the row's bounds is where the check box is drawn.
    POINT box = ScreenOf(list, check.left + 8, (check.top + check.bottom) / 2);
    auto checked = [&] { return SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK); };
    // State image 1 is unchecked and 2 is checked.
    EXPECT_EQ(checked(), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    Click(box);
    EXPECT_EQ(checked(), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    // x = 80 is on the label, which selects the row but leaves its check state alone.
    Click(ScreenOf(list, 80, (check.top + check.bottom) / 2));
    EXPECT_EQ(checked(), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    Paint(top);
    Snap(top, "list-checks");
    Click(box);
    EXPECT_EQ(checked(), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
}

TEST_F(ListViewTest, HeaderClickAndDividerDrag) {
    Parent parent;
    HWND top = MakeParent(&parent);
    HWND list = MakeList(top, LVS_REPORT);
    AddColumn(list, 0, u"Name", 100);
    AddColumn(list, 1, u"Score", 80, LVCFMT_RIGHT);
    AddColumn(list, 2, u"Room", 90, LVCFMT_CENTER);
    AddRow(list, {u"ann", u"1", u"a"});
    Paint(top);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(IsWindow(header));
    RECT item{};
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
    // Column 0 is 100 wide and column 1 is 80 wide, so header item 1 spans 100 to 180.
    EXPECT_EQ(item.left, 100);
    EXPECT_EQ(item.right, 180);
    // Hit test at the edges: inside, on a divider (belongs to the left item), beyond.
    struct Hit {
        int x;
        int item;
        UINT flags;
    };
    // x = 181 is one pixel past item 1's right edge and still counts as its divider; x = 300 is
    // past all three columns (270 in total), so it hits no item.
    for (const Hit& h : {Hit{50, 0, HHT_ONHEADER}, Hit{100, 0, HHT_ONDIVIDER}, Hit{140, 1, HHT_ONHEADER},
                         Hit{181, 1, HHT_ONDIVIDER}, Hit{300, -1, HHT_NOWHERE}}) {
        HDHITTESTINFO info{};
        info.pt = POINT{h.x, 5};
        EXPECT_EQ(SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), h.item) << h.x;
        EXPECT_EQ(info.flags, h.flags) << h.x;
    }
    Click(ScreenOf(header, 140, 5));
    // Keeps the button press below from pairing with this click as a double click.
    m_clock->Advance(1000);
    ASSERT_EQ(parent.columnClicks.size(), 1u);
    EXPECT_EQ(parent.columnClicks[0], 1);
    // Dragging the first divider 30 px right widens the first column.
    platform::InjectMouse(platform::MouseAction::LeftDown, ScreenOf(header, 100, 5));
    platform::PumpMessages();
    platform::InjectMouse(platform::MouseAction::Move, ScreenOf(header, 130, 5));
    platform::PumpMessages();
    platform::InjectMouse(platform::MouseAction::LeftUp, ScreenOf(header, 130, 5));
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 130);
    EXPECT_EQ(parent.columnClicks.size(), 1u);
    RECT cell{};
    // For LVM_GETSUBITEMRECT, top carries the sub-item index and left carries the LVIR_ code.
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell)));
    EXPECT_EQ(cell.left, 130);
    // The order array moves columns on screen.
    int order[3] = {2, 0, 1};
    ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    cell = RECT{LVIR_BOUNDS, 1, 0, 0};
    ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell)));
    EXPECT_EQ(cell.left, 90 + 130);
    // The array repeats column 0, so it is no order and is refused.
    int bad[3] = {0, 0, 1};
    EXPECT_FALSE(SendMessageW(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    Paint(top);
    Snap(top, "list-header");
}

// Comparators that are no order at all: the result is always a permutation
// of the items (AddressSanitizer watches every access).
int Inconsistent(LPARAM a, LPARAM b, LPARAM seed) {
    // Mixes both values and the seed so that x % 3 - 1 yields -1, 0 or 1 with no relation between
    // one call and the next.
    uint32_t x = static_cast<uint32_t>(a * 2654435761u) ^ static_cast<uint32_t>(b * 40503u) ^ static_cast<uint32_t>(seed);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return static_cast<int>(x % 3) - 1;
}
// Answers "less" for every pair, so a < b and b < a both hold; AlwaysGreater does the reverse.
int AlwaysLess(LPARAM, LPARAM, LPARAM) { return -1; }
int AlwaysGreater(LPARAM, LPARAM, LPARAM) { return 1; }
int ByValue(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : a > b ? 1 : 0; }
// Compares only the tens: 37 and 31 are equal, 37 is less than 40; the data stays within 0 to 100,
// so the difference fits an int.
int ByTens(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a / 10 - b / 10); }

TEST_F(ListViewTest, SortItemsStaysWholeWhateverTheComparatorSays) {
    Parent parent;
    HWND top = MakeParent(&parent);
    HWND list = MakeList(top, LVS_REPORT);
    AddColumn(list, 0, u"Id", 100);
    auto items = [&] {
        std::vector<LPARAM> out;
        int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = i;
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            out.push_back(it.lParam);
        }
        return out;
    };
    // The sizes include empty and single lists; (i * 37) % 101 gives distinct values up to 101
    // items and repeats beyond, e.g. n = 7 gives 0, 37, 74, 10, 47, 84, 20.
    for (int n : {0, 1, 2, 7, 9, 33, 257}) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        std::vector<LPARAM> data;
        for (int i = 0; i < n; ++i) data.push_back((i * 37) % 101);
        for (LPARAM d : data) AddRow(list, {std::u16string(u"x")}, d);
        for (PFNLVCOMPARE f : {Inconsistent, AlwaysLess, AlwaysGreater}) {
            for (LPARAM seed : {1, 99}) {
                // The seed is passed as wParam and reaches the comparator as its third argument.
                SendMessageW(list, LVM_SORTITEMS, static_cast<WPARAM>(seed), reinterpret_cast<LPARAM>(f));
                std::vector<LPARAM> got = items(), want = data;
                // Both sides are sorted, so the check is only that the same values came back, each
                // as often as it went in.
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want) << n;
            }
        }
        // A real order sorts, and equal keys keep their order (stable).
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        // Rows are re-added in the original order, so the stable sort below starts from the same
        // sequence as the list.
        for (LPARAM d : data) AddRow(list, {std::u16string(u"x")}, d);
        SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByTens));
        std::vector<LPARAM> want = data;
        // For n = 7 this gives 0, 10, 20, 37, 47, 74, 84, with the tens in increasing order and
        // ties kept in input order.
        std::stable_sort(want.begin(), want.end(), [](LPARAM a, LPARAM b) { return a / 10 < b / 10; });
        EXPECT_EQ(items(), want) << n;
        SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByValue));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(items(), want) << n;
    }
}

TEST_F(ListViewTest, SortCarriesTextStateAndSubItems) {
    Parent parent;
    HWND top = MakeParent(&parent);
    HWND list = MakeList(top, LVS_REPORT);
    AddColumn(list, 0, u"Name", 100);
    AddColumn(list, 1, u"Score", 60);
    AddRow(list, {u"c", u"3"}, 3);
    AddRow(list, {u"a", u"1"}, 1);
    AddRow(list, {u"b", u"2"}, 2);
    // Row 0 is "c" (data 3); after sorting it is row 2, and its selection must move with it.
    Select(list, 0);
    SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByValue));
    char16_t buf[8];
    for (int i = 0; i < 3; ++i) {
        LVITEMW it{};
        it.iSubItem = 1;
        it.pszText = buf;
        it.cchTextMax = 8;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        EXPECT_EQ(std::u16string(buf), std::u16string(1, char16_t(u'1' + i)));
    }
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

// Builds a strip of count 16x16 cells on a magenta background, each cell with a body and a head in
// one of four colours in turn; the bitmap is selected out of the DC before it is returned, so the
// caller can hand it to an image list and delete it.
HBITMAP IconStrip(int count) {
    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(screen, 16 * count, 16);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 16 * count, 16};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200), RGB(220, 160, 0)};
    for (int i = 0; i < count; ++i) {
        HBRUSH b = CreateSolidBrush(colours[i % 4]);
        RECT body{i * 16 + 3, 3, i * 16 + 13, 13};
        FillRect(dc, &body, b);
        RECT head{i * 16 + 5, 1, i * 16 + 11, 5};
        FillRect(dc, &head, b);
        DeleteObject(b);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return bm;
}

TEST_F(ListViewTest, SeventeenColumnsWithIconsAndTheOtherViews) {
    Parent parent;
    HWND top = MakeParent(&parent, 900, 260);
    HWND list = MakeList(top, LVS_REPORT | LVS_SHOWSELALWAYS, 880, 240);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
    HBITMAP strip = IconStrip(4);
    // Magenta is the mask colour, so the background becomes transparent and the 4 cells become
    // images 0 to 3.
    ASSERT_EQ(ImageList_AddMasked(images, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(images), 4);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const char16_t* names[17] = {u"Nick", u"Level", u"Score", u"Wins", u"Losses", u"Draws", u"Escapes", u"Rate",
                                 u"Table", u"Seat", u"State", u"Area", u"Age", u"Sex", u"Club", u"Net", u"Id"};
    // Column 0 is 110 wide and left-aligned; the other 16 are 46 wide and right-aligned.
    for (int c = 0; c < 17; ++c) AddColumn(list, c, names[c], c == 0 ? 110 : 46, c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT);
    const std::u16string nicks[] = {u"小明", u"alice", u"棋手王", u"bob", u"carol", u"dave", u"erin", u"frank",
                                     u"grace", u"heidi", u"ivan", u"judy"};
    for (int r = 0; r < 12; ++r) {
        std::vector<std::u16string> cells{nicks[r]};
        for (int c = 1; c < 17; ++c) {
            // Each cell shows (r * 7 + c * 13) % 100, e.g. row 1, column 2 shows 33.
            std::string s = std::to_string((r * 7 + c * 13) % 100);
            cells.emplace_back(s.begin(), s.end());
        }
        // Row r uses image r % 4 and carries r as its item data.
        AddRow(list, cells, r, r % 4);
    }
    Select(list, 2);
    Paint(top);
    Snap(top, "list-report17");
    // The view is switched by replacing only the LVS_TYPEMASK bits of the style.
    SetWindowLongW(list, GWL_STYLE, (GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
    Paint(top);
    EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0))));
    Snap(top, "list-smallicon");
    // Small-icon rows run left to right.
    RECT a{}, b{};
    a.left = b.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a.top, b.top);
    EXPECT_GT(b.left, a.left);
    SetWindowLongW(list, GWL_STYLE, (GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_LIST);
    Paint(top);
    Snap(top, "list-list");
    // List columns run top to bottom.
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a.left, b.left);
    EXPECT_GT(b.top, a.top);
    // A click in the list view hits the item drawn there.
    Click(ScreenOf(list, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
    EXPECT_EQ(parent.clickItems.back(), 1);
    DestroyWindow(top);
    ImageList_Destroy(images);
    DeleteObject(strip);
}


// ---- Scroll bars ---------------------------------------------------------------

// Screen points on a control's own bars: the vertical bar's arrows and
// track, the horizontal bar's arrows (16-pixel bars, arrows 16 long).
struct Bars {
    // Screen rectangle of the whole window, bars included.
    RECT window;
    // When both bars are present, the 16-pixel corner square moves the vertical bar's bottom arrow
    // up and the horizontal bar's right arrow left.
    bool both;
    // Five pixels above the bottom of the vertical bar's lower arrow, in the middle of the
    // 16-pixel bar.
    POINT Down() const { return POINT{window.right - 8, window.bottom - (both ? 16 : 0) - 5}; }
    POINT Up() const { return POINT{window.right - 8, window.top + 5}; }
    // Twenty pixels above the bar's bottom, just above the 16-long arrow, so the point is on the
    // track below the thumb.
    POINT TrackBottom() const { return POINT{window.right - 8, window.bottom - (both ? 16 : 0) - 20}; }
    POINT Right() const { return POINT{window.right - (both ? 16 : 0) - 5, window.bottom - 8}; }
    POINT HThumbAt(int x) const { return POINT{x, window.bottom - 8}; }
};

// Reads the style when called, so it must be called after the bars have appeared.
Bars BarsOf(HWND hwnd) {
    Bars b{};
    GetWindowRect(hwnd, &b.window);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    b.both = (style & WS_VSCROLL) && (style & WS_HSCROLL);
    return b;
}

// Asks for every field; if the call fails, the fields stay zero.
SCROLLINFO InfoOf(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    return si;
}

TEST_F(ListViewTest, ReportViewGetsBothBarsAndScrollsByThemTheWheelAndKeys) {
    Parent parent;
    HWND top = MakeParent(&parent, 420, 240);
    HWND list = MakeList(top, LVS_REPORT | LVS_SHOWSELALWAYS, 400, 200);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < 17; ++c) AddColumn(list, c, c == 0 ? u"Nick" : u"Col", 60);
    for (int r = 0; r < 100; ++r) {
        std::vector<std::u16string> cells;
        for (int c = 0; c < 17; ++c) {
            std::string s = "r" + std::to_string(r) + "c" + std::to_string(c);
            cells.emplace_back(s.begin(), s.end());
        }
        AddRow(list, cells, r);
    }
    Paint(top);
    const LONG style = GetWindowLongW(list, GWL_STYLE);
    ASSERT_NE(style & WS_VSCROLL, 0);
    ASSERT_NE(style & WS_HSCROLL, 0);
    RECT client;
    GetClientRect(list, &client);
    // The bars take 16 pixels off each side of the client area: 384 by 184.
    EXPECT_EQ(client.right, 400 - 16);
    EXPECT_EQ(client.bottom, 200 - 16);
    const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    SCROLLINFO v = InfoOf(list, SB_VERT), h = InfoOf(list, SB_HORZ);
    // One vertical unit per row (0 to 99) and a page of as many rows as fit; horizontal units are
    // pixels, 17 * 60 = 1020 wide, with a page of 384.
    EXPECT_EQ(v.nMax, 99);
    EXPECT_EQ(v.nPage, UINT(page));
    EXPECT_EQ(h.nMax, 17 * 60 - 1);
    EXPECT_EQ(h.nPage, UINT(client.right));

    auto topIndex = [&] { return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)); };
    struct Step {
        const char* what;
        std::function<void()> act;
        int top;
    };
    const Bars bars = BarsOf(list);
    // Steps are cumulative: one line down, then a page, one line up to page, three lines for one
    // wheel notch, End to the last full page (100 - page), then Home back to 0.
    const Step steps[] = {
        {"down arrow", [&] { Click(bars.Down()); }, 1},
        {"track below the thumb", [&] { Click(bars.TrackBottom()); }, 1 + page},
        {"up arrow", [&] { Click(bars.Up()); }, page},
        {"wheel down a notch", [&] {
             SetFocus(list);
             platform::InjectMouse(platform::MouseAction::Wheel, ScreenOf(list, 50, 50), -120);
             platform::PumpMessages();
         }, page + 3},
        {"End key", [&] {
             // Row 0 is selected first, so End moves focus and view from the top to the last row.
             Select(list, 0);
             testsupport::PressKey(VK_END);
             platform::PumpMessages();
         }, 100 - page},
        {"Home key", [&] {
             testsupport::PressKey(VK_HOME);
             platform::PumpMessages();
         }, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(topIndex(), s.top);
        EXPECT_EQ(GetScrollPos(list, SB_VERT), s.top);
    }
    // The right arrow moves the columns and the header ten pixels left.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    auto cellLeft = [&](int column) {
        RECT r{};
        r.top = column;
        r.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        return static_cast<int>(r.left);
    };
    const int before = cellLeft(3);
    Click(bars.Right());
    // One click on the right arrow scrolls 10 pixels.
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 10);
    EXPECT_EQ(cellLeft(3), before - 10);
    RECT hr;
    GetWindowRect(header, &hr);
    // The header moves with the columns: its left edge is 10 pixels left of the list's client
    // origin.
    EXPECT_EQ(hr.left, ScreenOf(list, 0, 0).x - 10);
    // Dragging the horizontal thumb to the far end shows the last column's edge
    // at the client's right.
    const SCROLLINFO hi = InfoOf(list, SB_HORZ);
    // The track is the bar width minus the vertical bar (16) and the two 16-pixel arrows: 400 - 16
    // - 32 = 352.
    const int track = 400 - 16 - 32;
    // The thumb keeps its share of the track, at least 8 pixels: 352 * 384 / 1020 = 132.
    const int thumb = std::max(8, int(int64_t(track) * hi.nPage / (hi.nMax + 1)));
    // The thumb's centre at position 10: left + 16 + (352 - 132) * 10 / 637 + 66 = left + 85.
    const int thumbX = bars.window.left + 16 + (track - thumb) * hi.nPos / int(hi.nMax - hi.nPage + 1) + thumb / 2;
    int step = 0;
    // The hook moves the mouse far past the end of the track on its first call and releases the
    // button on its second, ending the drag that the LeftDown starts while PumpMessages runs.
    platform::SetModalHook([&](HWND) {
        if (step == 0) platform::InjectMouse(platform::MouseAction::Move, bars.HThumbAt(thumbX + 400));
        if (step == 1) platform::InjectMouse(platform::MouseAction::LeftUp, bars.HThumbAt(thumbX + 400));
        ++step;
    });
    // Keeps the press from pairing with the last Click as a double click.
    m_clock->Advance(1000);
    platform::InjectMouse(platform::MouseAction::LeftDown, bars.HThumbAt(thumbX));
    platform::PumpMessages();
    platform::SetModalHook(nullptr);
    // The far end is the total width minus the page: 1020 - 384 = 636.
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 17 * 60 - client.right);
    RECT last{};
    // Column 16, the last, now ends exactly at the client's right edge.
    last.top = 16;
    last.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&last));
    EXPECT_EQ(last.right, client.right);
    // Scrolled down a little for the picture.
    for (int i = 0; i < 5; ++i) Click(bars.Down());
    Select(list, 7);
    Paint(top);
    Snap(top, "list-bars");
    // With the rows gone the vertical bar goes; the columns keep theirs.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // With no rows the vertical bar goes; the columns are still wider than the client, so the
    // horizontal bar stays, scrolled back to 0.
    EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 0);
}

TEST_F(ListViewTest, ListViewScrollsByColumnsAndSmallIconsByLines) {
    Parent parent;
    HWND top = MakeParent(&parent, 420, 240);
    HWND list = MakeList(top, LVS_LIST, 400, 200);
    for (int r = 0; r < 100; ++r) {
        std::string s = "item " + std::to_string(r);
        AddRow(list, {std::u16string(s.begin(), s.end())}, r);
    }
    Paint(top);
    EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
    ASSERT_NE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL, 0);
    RECT a{}, b{};
    a.left = b.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    // Rows per column in list view: the client height under the horizontal bar, 184, divided by
    // the row height.
    const int rows = (200 - 16) / (a.bottom - a.top);
    const SCROLLINFO h = InfoOf(list, SB_HORZ);
    // Horizontal units are columns: 100 items in columns of `rows`, rounded up, minus one; for
    // example, 11 rows per column would give 10 columns and nMax 9.
    EXPECT_EQ(h.nMax, (100 + rows - 1) / rows - 1);
    // A page of 3 columns, as 400 / 120 = 3.
    EXPECT_EQ(h.nPage, UINT(400 / 120));
    Click(BarsOf(list).Right());
    // One column on, the first visible item is the first item of the second column, index rows.
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), rows);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 1);
    Paint(top);
    Snap(top, "list-list-bar");

    SetWindowLongW(list, GWL_STYLE, (GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
    Paint(top);
    EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL, 0);
    ASSERT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
    // In small-icon view the units are lines: 384 / 120 = 3 items per line, so 100 items make 34
    // lines and nMax 33; one down arrow moves the top index to 3.
    const int perRow = (400 - 16) / 120;
    EXPECT_EQ(InfoOf(list, SB_VERT).nMax, (100 + perRow - 1) / perRow - 1);
    Click(BarsOf(list).Down());
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), perRow);
}

}  // namespace

namespace {

// A busy room fills thousands of rows the window does not show: those
// changes ask for no repaint, but every row a view shows still does, after
// scrolling and after the list grew too.
TEST_F(ListViewTest, AChangedRowRepaintsWhereverAViewShowsIt) {
    struct Case {
        const char* what;
        DWORD view;
        UINT scrollKey;  // moves the view on from its start
    };
    const Case cases[] = {
        {"report, paged down", LVS_REPORT, VK_NEXT},
        {"list, a column on", LVS_LIST, VK_RIGHT},
        {"small icons, a line on", LVS_SMALLICON, VK_DOWN},
    };
    constexpr int kCount = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parent parent;
        HWND top = MakeParent(&parent, 640, 480);
        HWND list = MakeList(top, c.view | LVS_SHOWSELALWAYS, 400, 200);
        AddColumn(list, 0, u"Name", 90);
        AddColumn(list, 1, u"Score", 60);
        // 3000 rows, far more than any view here shows, so most of them are off screen.
        for (int r = 0; r < kCount; ++r) {
            std::string s = "player " + std::to_string(r);
            AddRow(list, {std::u16string(s.begin(), s.end()), u"0"}, r);
        }
        Select(list, 0);
        SetFocus(list);
        // Twelve presses move each view away from its start, which the ASSERT below checks.
        for (int i = 0; i < 12; ++i) {
            testsupport::PressKey(c.scrollKey);
        }
        platform::PumpMessages();
        ASSERT_GT(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
        for (bool grown : {false, true}) {
            SCOPED_TRACE(grown ? "grown" : "as made");
            // The list grows to 620 by 460, inside the 640 by 480 parent, so more rows show.
            if (grown) SetWindowPos(list, nullptr, 0, 0, 620, 460, SWP_NOMOVE | SWP_NOZORDER);
            Paint(top);
            RECT client{};
            GetClientRect(list, &client);
            // The last item any part of which shows.
            int last = -1;
            // Finds the last item whose bounds overlap the client rectangle at all.
            for (int i = 0; i < kCount; ++i) {
                RECT r{};
                r.left = LVIR_BOUNDS;
                SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
                if (r.right > 0 && r.bottom > 0 && r.left < client.right && r.top < client.bottom) last = i;
            }
            ASSERT_GT(last, 0);
            for (int item : {last, kCount - 1}) {
                // Clears any pending update, so an update area afterwards can come only from the
                // text change.
                ValidateRect(list, nullptr);
                LVITEMW sub{};
                sub.iSubItem = 1;
                std::u16string t = u"7";
                sub.pszText = t.data();
                SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&sub));
                // Only the row that shows asks for a repaint; item 2999 stays off screen in every
                // case.
                EXPECT_EQ(GetUpdateRect(list, nullptr, FALSE) != FALSE, item == last) << item;
            }
        }
        DestroyWindow(top);
    }
}

// LVFI_PARAM searches by item data starting after row start; -1 searches from row 0.
int FindByData(HWND list, LPARAM data, int start, bool wrap = false) {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM | (wrap ? LVFI_WRAP : 0);
    find.lParam = data;
    return static_cast<int>(
        SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&find)));
}

// Sorts by value % 3; the values 0 to 6 give keys 0 to 2, so many rows tie.
int ByThrees(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a % 3 - b % 3); }

// The first row holding the item data after the start row, on through the
// first rows up to the start with LVFI_WRAP, as Windows answers.
TEST_F(ListViewTest, FindByItemDataAnswersTheFirstRowAfterTheStart) {
    Parent parent;
    HWND list = MakeList(MakeParent(&parent), LVS_REPORT);
    AddColumn(list, 0, u"Id", 100);
    // Rows 0 to 4 hold data 5, 7, 5, 9, 5.
    for (LPARAM d : {5, 7, 5, 9, 5}) AddRow(list, {u"x"}, d);
    struct Case {
        LPARAM data;
        int start;
        bool wrap;
        int row;
    };
    // Trace: the search starts after the start row, so 5 after 4 without wrap finds nothing; with
    // wrap it goes on from row 0 up to and including the start row, so 9 after 3 finds row 3; a
    // start past the end (9) wraps over all rows; a start below -1 acts as -1.
    const Case cases[] = {
        {5, -1, false, 0}, {5, 0, false, 2}, {5, 2, false, 4}, {5, 4, false, -1}, {5, 4, true, 0},
        {5, 3, true, 4},   {9, 3, false, -1}, {9, 3, true, 3},  {7, 1, true, 1},   {7, 9, true, 1},
        {7, 9, false, -1}, {8, -1, true, -1}, {5, -7, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindByData(list, c.data, c.start, c.wrap), c.row) << c.data << " after " << c.start << " wrap " << c.wrap;
    }
    // Only a search by item data finds anything, and a missing record is no search.
    LVFINDINFOW byText{};
    byText.flags = 0x0002;  // LVFI_STRING
    byText.psz = u"x";
    // Every row's text is "x", yet a search by text finds nothing.
    EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&byText)), -1);
    EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), 0), -1);
}

// A room's list changes under the finds: rows come at any place (mostly at
// the end), go, change their item data and are sorted, and every find agrees
// with a walk over the rows as they stand. Few values, so rows share them.
TEST_F(ListViewTest, FindByItemDataAgreesWithAWalkThroughInsertsDeletesAndSorts) {
    Parent parent;
    HWND list = MakeList(MakeParent(&parent), LVS_REPORT);
    AddColumn(list, 0, u"Id", 100);
    std::vector<LPARAM> rows;  // what the list should hold, in row order
    // The model of a find: the first row after start; then, with wrap, rows 0 up to start, capped
    // at the last row; a start of -1 or less leaves nothing to wrap over.
    auto walk = [&](LPARAM data, int start, bool wrap) {
        const int n = static_cast<int>(rows.size());
        for (int row = std::max(start, -1) + 1; row < n; ++row) {
            if (rows[static_cast<size_t>(row)] == data) return row;
        }
        for (int row = 0; wrap && row <= std::min(start, n - 1); ++row) {
            if (rows[static_cast<size_t>(row)] == data) return row;
        }
        return -1;
    };
    auto listed = [&] {
        std::vector<LPARAM> out;
        const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = i;
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            out.push_back(it.lParam);
        }
        return out;
    };
    std::mt19937 rng(20261214);
    // Uniform in [0, n); n must be positive, which the branches below keep, since an empty list
    // always takes the insert branch.
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 1500; ++step) {
        const int n = static_cast<int>(rows.size());
        const int op = below(100);
        std::string what;
        if (op < 45 || n == 0) {
            // Half the inserts go at the end, the rest anywhere from 0 to n.
            const int at = below(2) ? n : below(n + 1);
            // Only 7 values, so rows share them.
            const LPARAM data = below(7);
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = at;
            it.lParam = data;
            ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), at);
            rows.insert(rows.begin() + at, data);
            what = "insert at " + std::to_string(at);
        } else if (op < 75) {
            const int at = below(n);
            ASSERT_TRUE(SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(at), 0));
            rows.erase(rows.begin() + at);
            what = "delete " + std::to_string(at);
        } else if (op < 90) {
            const int at = below(n);
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = at;
            it.lParam = below(7);
            ASSERT_TRUE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
            rows[static_cast<size_t>(at)] = it.lParam;
            what = "set " + std::to_string(at);
        } else if (op < 98) {
            SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByThrees));
            // The model sorts stably, so it matches only if the list keeps tied rows in order, as
            // the sort test above checks.
            std::stable_sort(rows.begin(), rows.end(), [](LPARAM a, LPARAM b) { return a % 3 < b % 3; });
            what = "sort";
        } else {
            SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
            rows.clear();
            what = "delete all";
        }
        // Between finds, sometimes several changes in a row.
        if (below(3) == 0) continue;
        const int size = static_cast<int>(rows.size());
        for (int k = 0; k < 4; ++k) {
            const LPARAM data = below(8);  // 7 is never held
            // Starts run from -1 to size + 1, past the last row.
            const int start = below(size + 3) - 1;
            const bool wrap = below(2) != 0;
            ASSERT_EQ(FindByData(list, data, start, wrap), walk(data, start, wrap))
                << "step " << step << " after " << what << ": " << data << " after " << start << " wrap " << wrap;
        }
        // Every hundredth step the whole list is compared with the model.
        if (step % 100 == 0) {
            ASSERT_EQ(listed(), rows) << "step " << step;
        }
    }
    EXPECT_EQ(listed(), rows);
}

// A users flood on a long list: users arrive at the end and leave mostly in
// arrival order (near the top), some from the middle, a few rows change
// their user, and now and then a user is listed twice. Every find, from the
// top and from a row further down, agrees with a walk over the rows.
TEST_F(ListViewTest, FindByItemDataFollowsALongListThroughAFlood) {
    Parent parent;
    HWND list = MakeList(MakeParent(&parent), LVS_REPORT);
    AddColumn(list, 0, u"Id", 100);
    std::vector<LPARAM> rows;
    auto walk = [&](LPARAM data, int start, bool wrap) {
        const int n = static_cast<int>(rows.size());
        for (int row = std::max(start, -1) + 1; row < n; ++row) {
            if (rows[static_cast<size_t>(row)] == data) return row;
        }
        for (int row = 0; wrap && row <= std::min(start, n - 1); ++row) {
            if (rows[static_cast<size_t>(row)] == data) return row;
        }
        return -1;
    };
    auto insert = [&](int at, LPARAM data) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = at;
        it.lParam = data;
        ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), at);
        rows.insert(rows.begin() + at, data);
    };
    LPARAM next = 1000;
    // Each user gets a new value, starting at 1000.
    for (int i = 0; i < 1500; ++i) insert(i, next++);
    ASSERT_EQ(FindByData(list, 1000, -1), 0);  // the index is built from here on

    std::mt19937 rng(40);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 3000; ++step) {
        const int n = static_cast<int>(rows.size());
        const int op = below(100);
        std::string what;
        if (op < 40 || n < 2) {
            // One insert in 20 repeats a value already listed.
            const bool twice = below(20) == 0 && n > 0;  // the same user again
            const LPARAM data = twice ? rows[static_cast<size_t>(below(n))] : next++;
            // One insert in ten goes at a random place, the rest at the end.
            const int at = below(10) == 0 ? below(n + 1) : n;
            insert(at, data);
            what = "insert at " + std::to_string(at);
        } else if (op < 90) {
            // Values 40 to 79 delete one of the first three rows; 80 to 89 delete anywhere; n is
            // at least 2 here.
            const int at = op < 80 ? below(std::min(n, 3)) : below(n);
            ASSERT_TRUE(SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(at), 0));
            rows.erase(rows.begin() + at);
            what = "delete " + std::to_string(at);
        } else {
            const int at = below(n);
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = at;
            // Half the changes give a new value, half repeat one already listed.
            it.lParam = below(2) ? next++ : rows[static_cast<size_t>(below(n))];
            ASSERT_TRUE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
            rows[static_cast<size_t>(at)] = it.lParam;
            what = "set " + std::to_string(at);
        }
        const int size = static_cast<int>(rows.size());
        for (int k = 0; k < 3; ++k) {
            // Mostly users that are listed, sometimes one that left.
            const LPARAM data = k == 2 ? next - 1 - below(2000) : rows[static_cast<size_t>(below(size))];
            // The first find starts from the top; the others start anywhere from -1 to the last
            // row.
            const int start = k == 0 ? -1 : below(size + 1) - 1;
            const bool wrap = below(2) != 0;
            ASSERT_EQ(FindByData(list, data, start, wrap), walk(data, start, wrap))
                << "step " << step << " after " << what << ": " << data << " after " << start << " wrap " << wrap;
        }
    }
}

}  // namespace
