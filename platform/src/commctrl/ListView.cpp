// The list view: report view under a header child, list view (columns of
// labels, top to bottom) and small-icon view (rows of labels, left to right).
// Painting follows the custom-draw protocol: the parent may change colours
// and fonts per row and per cell, skip drawing, or change an item's state in
// item prepaint (the state is read again after that answer).
#include "commctrl/Common.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#ifndef WM_STYLECHANGED
// Supplies the message number when the included headers lack it, since MovesBars and the
// paint-time style check depend on it.
#define WM_STYLECHANGED 0x007D
#endif

namespace platform::commctrl {

namespace {

// Every list and small-icon cell has this width, so CellsPerRow is the client width over 120, e.g.
// 500 px gives 4 cells, never fewer than 1.
constexpr int kListCellWidth = 120;  // list and small-icon views
// Side of the check box square, which also sets the minimum row height of kCheckSize + 3 = 16 in
// Measure.
constexpr int kCheckSize = 13;

// One row. Its text is indexed by sub-item and may be shorter than the column count; TextOf reads
// missing entries as empty.
struct Item {
    std::vector<std::u16string> text;  // by sub-item
    UINT state = 0;
    // -1 means no icon, and DrawCell draws an image only for indexes of 0 and up.
    int image = -1;
    LPARAM param = 0;
    int indent = 0;
};

// The rows in display order. A deque, so that a row removed near either end
// (a room's users leave in the order they came) moves the few rows on its
// near side, not every row below it.
using Rows = std::deque<Item>;

// A column's width and alignment, and the sub-item whose text it shows.
struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 60;
    // Index into Item::text. LVM_INSERTCOLUMNW sets it to the column's insert position unless
    // LVCF_SUBITEM names one.
    int subItem = 0;
};

// Rows by item data, so that the lobby finds a user's row without walking
// the room. Built at the first find by item data, so a list never searched
// pays nothing; kept from then on; a sort or the deletion of every row drops
// it for the next find to build again.
//
// Each row has a node in a tree kept in row order, where every node knows
// how many nodes hang below it: a node's row is counted on the way up to the
// root, so a row added or removed above others costs a few steps down the
// tree instead of renumbering every row below it (in a users flood the
// departures are near the top of a long list). Each value keeps its nodes in
// row order; adding or removing a row never changes that order.
class ParamIndex {
public:
    // Returns to the unbuilt state. Inserted, Erasing and Changed then do nothing, and the next
    // Find rebuilds from the rows as they stand.
    void Drop() {
        m_built = false;
        m_byParam.clear();
        m_nodes.clear();
        m_free.clear();
        m_root = kNone;
    }

    // `param`'s row is now `at`.
    void Inserted(int at, LPARAM param) {
        // Must run once per inserted row with its final index. InsertNode places a new node at
        // that position, so RowOf(node) equals `at` when Add files it.
        if (!m_built) return;
        Add(param, InsertNode(at));
    }

    // The row `at` holding `param` is about to go.
    void Erasing(int at, LPARAM param, int count) {
        // Must run before the row leaves the deque, with `count` the row count before removal.
        // Remove needs the node still in the tree to find its row, so it precedes EraseNode.
        if (!m_built || at < 0 || at >= count) return;
        Remove(param, NodeAt(at));
        EraseNode(at);
    }

    void Changed(int row, LPARAM from, LPARAM to) {
        // The row keeps its node and position; only the value list it is filed under changes, and
        // Add files it in row order.
        if (!m_built || from == to) return;
        const int node = NodeAt(row);
        Remove(from, node);
        Add(to, node);
    }

    // The first row after `start` (-1: all) holding `param`; with `wrap` the
    // search goes on from the first row up to `start`. -1 when none does.
    int Find(const Rows& items, LPARAM param, int start, bool wrap) {
        // Example: nodes for param at rows 2, 5 and 9. A start of 5 returns 9. A start of 9 finds
        // nothing after it, so with wrap it returns 2, and without wrap -1. A start of -1 returns
        // 2.
        if (!m_built) Build(items);
        auto it = m_byParam.find(param);
        if (it == m_byParam.end() || it->second.empty()) return -1;
        const std::vector<int>& nodes = it->second;
        // FirstAfter needs each value's nodes sorted by row, which Build, Add and Remove keep.
        auto after = FirstAfter(nodes, start);
        if (after != nodes.end()) return RowOf(*after);
        const int first = RowOf(nodes.front());
        if (wrap && first <= start) return first;
        return -1;
    }

private:
    static constexpr int kNone = -1;

    // A node of a tree ordered by row position and heap-ordered by priority. size lets a row's
    // index be counted from subtree sizes rather than stored.
    struct Node {
        int left = kNone;
        int right = kNone;
        int parent = kNone;
        int size = 1;           // nodes in this subtree
        uint32_t priority = 0;  // above its children's: keeps the tree shallow
    };

    // Each new node is merged at the right end, so node i ends up as row i, and the random
    // priorities keep the tree's depth low.
    void Build(const Rows& items) {
        Drop();
        m_nodes.reserve(items.size());
        m_byParam.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const int node = NewNode();
            m_root = Merge(m_root, node);
            // The root's parent is cleared because RowOf climbs until it meets kNone.
            m_nodes[static_cast<size_t>(m_root)].parent = kNone;
            // Appending in row order keeps each value's list sorted without searching.
            m_byParam[items[i].param].push_back(node);  // rows come in order
        }
        m_built = true;
    }

    Node& At(int node) { return m_nodes[static_cast<size_t>(node)]; }
    int SizeOf(int node) const { return node == kNone ? 0 : m_nodes[static_cast<size_t>(node)].size; }

    // Priorities come from a fixed shift-xor sequence, so two lists with the same history get
    // trees of the same shape. Freed indexes are reused first, so m_nodes grows only to the most
    // rows held at once since the last Drop.
    int NewNode() {
        // A fixed sequence: the tree's shape never depends on anything but
        // the list's own history.
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        Node fresh;
        fresh.priority = m_seed;
        // A reused node is overwritten whole, clearing links left from its old place.
        if (!m_free.empty()) {
            const int node = m_free.back();
            m_free.pop_back();
            At(node) = fresh;
            return node;
        }
        m_nodes.push_back(fresh);
        return static_cast<int>(m_nodes.size() - 1);
    }

    // Recomputes the size from the children and points them back at this node. It must run bottom
    // up after any change to a node's links, which Split and Merge do on their way back out.
    void Pull(int node) {
        Node& n = At(node);
        n.size = 1 + SizeOf(n.left) + SizeOf(n.right);
        if (n.left != kNone) At(n.left).parent = node;
        if (n.right != kNone) At(n.right).parent = node;
    }

    // The first `count` rows of `node`'s subtree into `low`, the rest into
    // `high`.
    void Split(int node, int count, int& low, int& high) {
        // Example: splitting a five-row tree at 2 leaves rows 0..1 in low and rows 2..4 in high.
        // When the left subtree holds fewer than `count` rows, the node and its left side go low
        // and the right side is split for the remainder, count - leftSize - 1.
        if (node == kNone) {
            low = high = kNone;
            return;
        }
        const int leftSize = SizeOf(At(node).left);
        if (leftSize < count) {
            int lowRight = kNone;
            Split(At(node).right, count - leftSize - 1, lowRight, high);
            At(node).right = lowRight;
            low = node;
        } else {
            int highLeft = kNone;
            Split(At(node).left, count, low, highLeft);
            At(node).left = highLeft;
            high = node;
        }
        Pull(node);
        At(node).parent = kNone;  // a root until a caller hangs it under another
    }

    // Every row of `low` before every row of `high`.
    int Merge(int low, int high) {
        // The higher priority becomes the parent and the other side is merged into its inner
        // child, so heap order holds and every row of `low` stays before every row of `high`.
        if (low == kNone) return high;
        if (high == kNone) return low;
        if (At(low).priority > At(high).priority) {
            const int right = Merge(At(low).right, high);
            At(low).right = right;
            Pull(low);
            return low;
        }
        const int left = Merge(low, At(high).left);
        At(high).left = left;
        Pull(high);
        return high;
    }

    // Splitting at `row` leaves rows 0..row-1 in low. The new node goes between the two halves, so
    // it becomes row `row` and every later row moves down one without being touched.
    int InsertNode(int row) {
        const int node = NewNode();
        int low = kNone, high = kNone;
        Split(m_root, row, low, high);
        // The new node needs no Pull of its own: NewNode starts it with size 1 and no children.
        m_root = Merge(Merge(low, node), high);
        At(m_root).parent = kNone;
        return node;
    }

    // Example: erasing row 3 of 6 splits off rows 0..2, then takes one node for row 3 and keeps
    // rows 4..5. The two outer parts merge back together.
    void EraseNode(int row) {
        int low = kNone, rest = kNone, gone = kNone, high = kNone;
        Split(m_root, row, low, rest);
        // A second split at 1 isolates exactly the one node at `row`; it is kNone when `row` is
        // past the end.
        Split(rest, 1, gone, high);
        m_root = Merge(low, high);
        if (m_root != kNone) At(m_root).parent = kNone;
        // The removed node goes back to the free list for NewNode to reuse.
        if (gone != kNone) m_free.push_back(gone);
    }

    // Descends by subtree sizes. Example: at a root whose left subtree holds 4 nodes, row 6 goes
    // right and looks for row 6 - 5 = 1 there. A row past the end gives kNone.
    int NodeAt(int row) const {
        int node = m_root;
        while (node != kNone) {
            const Node& n = m_nodes[static_cast<size_t>(node)];
            const int leftSize = SizeOf(n.left);
            if (row < leftSize) {
                node = n.left;
            } else if (row == leftSize) {
                return node;
            } else {
                row -= leftSize + 1;
                node = n.right;
            }
        }
        return kNone;
    }

    // Starts from the node's left subtree size, then climbs toward the root. Each step up from a
    // right child adds the parent's left size plus the parent itself. Example: own left size 1,
    // under a root whose left subtree holds 3 nodes, gives row 1 + 3 + 1 = 5.
    int RowOf(int node) const {
        int row = SizeOf(m_nodes[static_cast<size_t>(node)].left);
        for (int parent = m_nodes[static_cast<size_t>(node)].parent; parent != kNone;
             node = parent, parent = m_nodes[static_cast<size_t>(node)].parent) {
            const Node& p = m_nodes[static_cast<size_t>(parent)];
            if (p.right == node) row += SizeOf(p.left) + 1;
        }
        return row;
    }

    // The first of `nodes` (in row order) whose row is after `row`.
    std::vector<int>::const_iterator FirstAfter(const std::vector<int>& nodes, int row) const {
        // Binary search over row order, with each probe computing RowOf. Passing row - 1 finds the
        // first node at or after `row`.
        return std::upper_bound(nodes.begin(), nodes.end(), row, [this](int r, int node) { return r < RowOf(node); });
    }

    // Inserts at the first position whose row is not before this node's row, keeping the list in
    // row order.
    void Add(LPARAM param, int node) {
        if (node == kNone) return;
        std::vector<int>& nodes = m_byParam[param];
        const int row = RowOf(node);
        // Works because rows are distinct; a node already filed would be filed a second time.
        nodes.insert(FirstAfter(nodes, row - 1), node);
    }

    // Finds the node by its row in the sorted list and erases it only when the entry found is this
    // node. An emptied list is dropped so the map holds only values in use.
    void Remove(LPARAM param, int node) {
        if (node == kNone) return;
        auto it = m_byParam.find(param);
        if (it == m_byParam.end()) return;
        std::vector<int>& nodes = it->second;
        auto at = FirstAfter(nodes, RowOf(node) - 1);
        // Compares node ids, since a different node could sit at the search position.
        if (at != nodes.end() && *at == node) nodes.erase(at);
        if (nodes.empty()) m_byParam.erase(it);
    }

    bool m_built = false;
    std::vector<Node> m_nodes;  // by node; freed ones are taken again first
    std::vector<int> m_free;
    int m_root = kNone;
    // State of the priority sequence, which NewNode advances on each call.
    uint32_t m_seed = 0x9E3779B9u;
    std::unordered_map<LPARAM, std::vector<int>> m_byParam;  // nodes in row order per value
};

// barsStyle's value before any paint has recorded a style, so that the first recording resets
// nothing.
constexpr DWORD kNoBarsYet = 0xFFFFFFFF;

// Per-window state, attached at WM_NCCREATE and freed at WM_NCDESTROY. items and byParam must
// change together: every insert, delete, parameter change and sort goes through ParamIndex or
// drops it.
struct ListView {
    Rows items;
    std::vector<Column> columns;
    // Kept as a permutation of 0..columns-1, so ColumnLeft and the grid lines walk columns left to
    // right as shown.
    std::vector<int> order;  // display position -> column
    ParamIndex byParam;
    HWND header = nullptr;
    HFONT font = nullptr;
    HIMAGELIST small = nullptr;
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateImages = nullptr;
    DWORD exStyle = 0;
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    COLORREF textBk = CLR_DEFAULT;
    // Report and list views count items here, and ScrollTo keeps the list value a multiple of the
    // rows per column. Small-icon view counts lines, which LVM_GETTOPINDEX multiplies back into an
    // item index.
    int top = 0;  // first visible row (report) or first visible slot
    int left = 0;  // report view: pixels scrolled to the right
    int rowHeight = 16;
    int headerHeight = 0;
    // The row a shift-click range starts from; -1 when none. Row inserts and deletes shift it or
    // clear it.
    int anchor = -1;
    // Set while painting: state changes made by custom-draw handlers (the
    // skin clears and restores LVIS_SELECTED) must not ask for another paint,
    // or each paint would schedule the next one forever.
    bool painting = false;
    // The scroll bars follow the rows, columns and client area; a change
    // marks them, and the message that made it brings them up to date.
    bool barsDirty = true;
    // Guards SyncBars: giving a bar can resize the client area and so re-enter the window
    // procedure.
    bool syncingBars = false;
    // Type and LVS_NOSCROLL bits only. The WM_PAINT check in ListViewProc compares the current
    // style against it.
    DWORD barsStyle = kNoBarsYet;  // the view and LVS_NOSCROLL the bars were last set for
    // The client size as last read (sizing, scrolling, painting and the bars
    // all read it), so that a change to a row far below the window costs no
    // call at all.
    mutable bool seenValid = false;
    mutable int seenCx = 0;
    mutable int seenCy = 0;
    // LastItemAnyViewShows's answer and the client size, first row and row
    // height it was worked out from: every filled cell asks it.
    mutable int lastShown = -1;
    // Key of the cached answer: client width, client height, top, row height, in that order.
    mutable int lastShownFor[4] = {-1, -1, -1, -1};
    // What this list last gave each of its bars (SB_HORZ, SB_VERT).
    struct BarValues {
        bool set = false;
        int max = 0;
        int page = 0;
        int pos = 0;
    };
    // Index 0 is SB_HORZ, index 1 SB_VERT, as GiveBar maps them.
    BarValues barsGiven[2];
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
// ItemBounds, ApplyBars and EnsureVisible lay out any view that is neither report nor list as
// small-icon lines.
DWORD ViewOf(HWND hwnd) { return StyleOf(hwnd) & LVS_TYPEMASK; }
bool IsReport(HWND hwnd) { return ViewOf(hwnd) == LVS_REPORT; }

// Records the size in the cache on each read, so the const state is written through its mutable
// fields.
RECT ReadClient(HWND hwnd, const ListView& lv) {
    RECT client{};
    GetClientRect(hwnd, &client);
    lv.seenValid = true;
    lv.seenCx = client.right;
    lv.seenCy = client.bottom;
    return client;
}

// Both CLR_DEFAULT and CLR_NONE fall back to the system colour `sys`.
COLORREF Or(COLORREF c, int sys) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c; }

// Row height is the largest of font height + 3, small-icon height + 1 and check box + 3. For
// example, a 13 px font with 16 px icons gives max(16, 17, 16) = 17.
void Measure(HWND hwnd, ListView& lv) {
    TEXTMETRICW tm{};
    {
        platform::WindowDc dc(hwnd);
        platform::SelectedObject font(dc.get(), FontOr(lv.font));
        GetTextMetricsW(dc.get(), &tm);
    }
    int icon = 0, cy = 0;
    if (lv.small) ImageList_GetIconSize(lv.small, &icon, &cy);
    // Depends on the font and the small image list, so WM_SETFONT and LVM_SETIMAGELIST both call
    // Measure again.
    lv.rowHeight = std::max({static_cast<int>(tm.tmHeight) + 3, cy + 1, kCheckSize + 3});
}

// headerHeight drops to 0 first, so a hidden or missing header leaves no gap above the rows.
void LayoutHeader(HWND hwnd, ListView& lv) {
    const RECT client = ReadClient(hwnd, lv);
    bool show = IsReport(hwnd) && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER);
    lv.headerHeight = 0;
    if (!lv.header) return;
    if (show) {
        RECT r = client;
        HDLAYOUT layout{&r, nullptr};
        SendMessageW(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
        // HDM_LAYOUT moves r.top down by the height the header wants, and that difference is the
        // height.
        lv.headerHeight = r.top - client.top;
    }
    // The header sits at x = -left so its items scroll with the columns, and it is left + client
    // width wide so its right end stays at the client edge; it is at least 1 px wide.
    SetWindowPos(lv.header, nullptr, -lv.left, 0, std::max<int>(client.right + lv.left, 1), lv.headerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(lv.header, show ? SW_SHOWNA : SW_HIDE);
}

// Sums widths in display order up to `column`. A column missing from order gets the total width.
int ColumnLeft(const ListView& lv, int column) {
    int x = 0;
    for (int c : lv.order) {
        if (c == column) return x;
        x += lv.columns[static_cast<size_t>(c)].cx;
    }
    return x;
}

// All columns' widths, whatever their order: the report's content width for scrolling and
// ItemBounds.
int TotalWidth(const ListView& lv) {
    int w = 0;
    for (const Column& c : lv.columns) w += c.cx;
    return w;
}

// Rows one below the other under the header in a client area of this size
// (report lines, list column height, small-icon lines shown).
int RowsPerColumn(const RECT& client, const ListView& lv) {
    // Example: client bottom 200, header 20, row height 18 gives 180 / 18 = 10 rows. A partly
    // shown row does not count, and the result is never below 1.
    return std::max(1, static_cast<int>((client.bottom - lv.headerHeight) / lv.rowHeight));
}

// Going through ReadClient also refreshes the size cache.
int RowsPerColumn(HWND hwnd, const ListView& lv) { return RowsPerColumn(ReadClient(hwnd, lv), lv); }

// Cells side by side across a client area of this size (list columns shown,
// small-icon cells a line).
int CellsPerRow(const RECT& client) { return std::max(1, static_cast<int>(client.right / kListCellWidth)); }

// Reads the client area directly and does not update the size cache.
int CellsPerRow(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return CellsPerRow(client);
}

// The whole item in client coordinates (report: the full row).
RECT ItemBounds(HWND hwnd, const ListView& lv, int i) {
    // Report rows stack under the header from `top`, so rows above it get negative y. List view
    // fills columns top to bottom, small-icon view fills lines left to right, both counted from
    // `top`.
    switch (ViewOf(hwnd)) {
    case LVS_REPORT: {
        int y = lv.headerHeight + (i - lv.top) * lv.rowHeight;
        return RECT{-lv.left, y, std::max(TotalWidth(lv), 0) - lv.left, y + lv.rowHeight};
    }
    case LVS_LIST: {
        int rows = RowsPerColumn(hwnd, lv);
        int slot = i - lv.top;
        // Floor division keeps items before `top` in columns to the left. Example: 10 rows, top
        // 20, item 5 gives slot -15, column -1 - 14 / 10 = -2, row -15 + 20 = 5.
        int col = slot >= 0 ? slot / rows : -1 - (-slot - 1) / rows;
        int row = slot - col * rows;
        return RECT{col * kListCellWidth, row * lv.rowHeight, (col + 1) * kListCellWidth,
                    (row + 1) * lv.rowHeight};
    }
    default: {
        int per = CellsPerRow(hwnd);
        // In small-icon view `top` is a line, so the first item shown is top * per.
        int slot = i - lv.top * per;
        int row = slot >= 0 ? slot / per : -1 - (-slot - 1) / per;
        int col = slot - row * per;
        return RECT{col * kListCellWidth, row * lv.rowHeight, (col + 1) * kListCellWidth,
                    (row + 1) * lv.rowHeight};
    }
    }
}

RECT CellRect(HWND hwnd, const ListView& lv, int i, int column) {
    RECT r = ItemBounds(hwnd, lv, i);
    // Outside report view, or for a column out of range, a cell is the whole item. Otherwise x
    // comes from the column's display position less the horizontal scroll.
    if (!IsReport(hwnd) || column < 0 || column >= static_cast<int>(lv.columns.size())) return r;
    r.left = ColumnLeft(lv, column) - lv.left;
    r.right = r.left + lv.columns[static_cast<size_t>(column)].cx;
    return r;
}

// Parts of the first cell: check box, icon, label.
struct FirstCell {
    RECT check{};
    RECT icon{};
    RECT label{};
};

// Lays out left to right from 2 px in. Example with check boxes and 16 px icons: check at +2..+15,
// icon at +18..+34, label from +36. Without a small image list the icon has zero width and adds no
// gap.
FirstCell SplitFirst(HWND hwnd, const ListView& lv, int i) {
    FirstCell f;
    RECT r = IsReport(hwnd) && !lv.columns.empty() ? CellRect(hwnd, lv, i, 0) : ItemBounds(hwnd, lv, i);
    int x = r.left + 2;
    if (lv.exStyle & LVS_EX_CHECKBOXES) {
        int y = (r.top + r.bottom - kCheckSize) / 2;
        f.check = RECT{x, y, x + kCheckSize, y + kCheckSize};
        // The box is centred vertically in the cell and followed by a 3 px gap.
        x += kCheckSize + 3;
    }
    int cx = 0, cy = 0;
    if (lv.small) ImageList_GetIconSize(lv.small, &cx, &cy);
    f.icon = RECT{x, r.top, x + cx, r.bottom};
    // The 2 px gap after the icon applies only when there is an icon width.
    x += cx ? cx + 2 : 0;
    f.label = RECT{x, r.top, r.right, r.bottom};
    return f;
}

// The shared static empty string keeps the returned reference valid for any missing sub-item.
const std::u16string& TextOf(const Item& item, int sub) {
    static const std::u16string empty;
    return sub >= 0 && sub < static_cast<int>(item.text.size()) ? item.text[static_cast<size_t>(sub)] : empty;
}

// Only report view applies it; DrawCell left-aligns in other views.
UINT AlignOf(int fmt) {
    switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// Window-coloured box with a text-coloured frame. When checked, two 2 px strokes draw the mark.
void DrawCheck(HDC dc, const RECT& box, bool checked) {
    RECT r = box;
    FillColor(dc, r, GetSysColor(COLOR_WINDOW));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT));
    if (!checked) return;
    platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT)));
    // Declared after the pen, so it is destroyed before the pen is.
    platform::SelectedObject selected(dc, pen.get());
    MoveToEx(dc, r.left + 3, r.top + 6, nullptr);
    LineTo(dc, r.left + 5, r.top + 9);
    LineTo(dc, r.right - 3, r.top + 3);
}

// True when the rectangle overlaps the client area at all, partly shown items included.
bool Visible(HWND hwnd, const RECT& r) {
    RECT client;
    GetClientRect(hwnd, &client);
    return r.bottom > 0 && r.top < client.bottom && r.right > 0 && r.left < client.right;
}

struct RowColours {
    COLORREF text;
    COLORREF back;
};

// Draws one cell in the colours given, with the selection colours over the row's or only the
// label's part. Outside report view only column 0 is drawn.
void DrawCell(HWND hwnd, ListView& lv, HDC dc, int i, int column, const RowColours& c, bool highlight,
              bool fullRow) {
    const Item& item = lv.items[static_cast<size_t>(i)];
    RECT cell = CellRect(hwnd, lv, i, column);
    int sub = column < static_cast<int>(lv.columns.size()) ? lv.columns[static_cast<size_t>(column)].subItem : 0;
    int fmt = column < static_cast<int>(lv.columns.size()) ? lv.columns[static_cast<size_t>(column)].fmt : 0;
    // Without full-row select, only the first column lights up.
    bool lit = highlight && (fullRow || column == 0);
    COLORREF back = lit ? GetSysColor(COLOR_HIGHLIGHT) : c.back;
    COLORREF fore = lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : c.text;
    RECT text = cell;
    if (column == 0) {
        FirstCell f = SplitFirst(hwnd, lv, i);
        FillColor(dc, cell, c.back);
        if (lv.exStyle & LVS_EX_CHECKBOXES) {
            DrawCheck(dc, f.check, (item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2));
        }
        if (lv.small && item.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(lv.small, &cx, &cy);
            ImageList_Draw(lv.small, item.image, dc, f.icon.left, (f.icon.top + f.icon.bottom - cy) / 2,
                           ILD_TRANSPARENT);
        }
        text = f.label;
        // The check and icon area keeps the row background. With full-row select the light runs
        // from the label to the cell's end; otherwise it covers the label only.
        RECT back_ = fullRow ? RECT{text.left, cell.top, cell.right, cell.bottom} : text;
        if (!fullRow && lit) {
            // Only the label lights up: as wide as its text.
            SIZE size{};
            const std::u16string& s = TextOf(item, sub);
            GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
            back_.right = std::min(back_.right, back_.left + size.cx + 6);
        }
        FillColor(dc, back_, back);
    } else {
        FillColor(dc, cell, back);
    }
    // Text is inset 3 px on each side and ellipsized when too wide.
    InflateRect(&text, -3, 0);
    SetTextColor(dc, fore);
    SetBkMode(dc, TRANSPARENT);
    const std::u16string& s = TextOf(item, sub);
    UINT align = IsReport(hwnd) ? AlignOf(fmt) : DT_LEFT;
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Stamps the stage and returns what Notify gives back, which Paint treats as the parent's
// custom-draw answer.
LRESULT NotifyDraw(HWND hwnd, NMLVCUSTOMDRAW& cd, DWORD stage) {
    cd.nmcd.dwDrawStage = stage;
    return Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
}

// Fills the background, then asks the parent at CDDS_PREPAINT and draws nothing more on
// CDRF_SKIPDEFAULT. Each shown row gets item prepaint, optional per-cell prepaint and postpaint,
// and a focus rectangle. Grid lines come last, then CDDS_POSTPAINT. A view changed by style alone
// re-lays the header first.
void Paint(HWND hwnd, ListView& lv, HDC dc) {
    // The view may have changed through the style alone.
    if (lv.header && (IsWindowVisible(lv.header) != 0) != (IsReport(hwnd) && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER))) {
        LayoutHeader(hwnd, lv);
    }
    const RECT client = ReadClient(hwnd, lv);
    FillColor(dc, client, Or(lv.bk, COLOR_WINDOW));
    HFONT base = FontOr(lv.font);
    platform::SelectedObject font(dc, base);

    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    // cd is reused for every row and cell, so each stage resets the fields it reports.
    LRESULT pre = NotifyDraw(hwnd, cd, CDDS_PREPAINT);
    if (pre & CDRF_SKIPDEFAULT) return;
    const bool focused = GetFocus() == hwnd;
    const bool showSel = focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    const bool report = IsReport(hwnd);
    const bool fullRow = report && (lv.exStyle & LVS_EX_FULLROWSELECT);
    RECT rowClip{0, lv.headerHeight, client.right, client.bottom};
    // Starting one before `top` covers an item partly in view. Report stops at the first row below
    // the client area; other views test every later item with Visible.
    for (int i = std::max(0, lv.top - 1); i < static_cast<int>(lv.items.size()); ++i) {
        RECT bounds = ItemBounds(hwnd, lv, i);
        // The row order puts every later report row below this one.
        if (report && bounds.top >= client.bottom) break;
        if (!Visible(hwnd, bounds) || (report && bounds.bottom <= lv.headerHeight)) continue;
        if (!report) bounds.right = std::min(bounds.right, client.right);
        Item& item = lv.items[static_cast<size_t>(i)];
        SelectObject(dc, base);
        cd.nmcd.rc = bounds;
        cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
        cd.nmcd.uItemState = ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                             ((item.state & LVIS_FOCUSED) && focused ? CDIS_FOCUS : 0);
        cd.nmcd.lItemlParam = item.param;
        cd.clrText = Or(lv.text, COLOR_WINDOWTEXT);
        cd.clrTextBk = Or(lv.textBk, COLOR_WINDOW);
        // An explicit list background with no text background makes cells use the list background.
        if (lv.bk != CLR_DEFAULT && lv.textBk == CLR_DEFAULT) cd.clrTextBk = lv.bk;
        cd.iSubItem = 0;
        LRESULT itemAnswer = CDRF_DODEFAULT;
        // The handler may change cd's colours, select a font into dc, change item state or delete
        // rows, so each of these is read back afterwards.
        if (pre & CDRF_NOTIFYITEMDRAW) itemAnswer = NotifyDraw(hwnd, cd, CDDS_ITEMPREPAINT);
        // Deleted rows end the loop, since `item` and later indexes may no longer exist.
        if (i >= static_cast<int>(lv.items.size())) break;  // the handler deleted rows
        if (!(itemAnswer & CDRF_SKIPDEFAULT)) {
            // CDRF_NEWFONT means the handler selected a font into dc, so that font is taken for
            // the row.
            HFONT rowFont = (itemAnswer & CDRF_NEWFONT)
                                ? static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT))
                                : base;
            // The state as the handler left it decides the highlight.
            const bool highlight = showSel && (lv.items[static_cast<size_t>(i)].state & LVIS_SELECTED);
            RowColours row{Or(cd.clrText, COLOR_WINDOWTEXT), Or(cd.clrTextBk, COLOR_WINDOW)};
            const int columns = report ? static_cast<int>(lv.columns.size()) : 1;
            // Report draws columns in display order; other views draw column 0 once. Columns at or
            // past the column count are skipped.
            std::vector<int> order = report ? lv.order : std::vector<int>{0};
            if (order.empty()) order.push_back(0);
            for (int column : order) {
                // With no columns, column 0 still draws, using sub-item 0.
                if (column >= std::max(columns, 1)) continue;
                RowColours colours = row;
                SelectObject(dc, rowFont);
                // Per-cell answers apply in report view only. Each cell starts from the row's
                // colours, and the handler may change them or skip the cell.
                if ((itemAnswer & CDRF_NOTIFYSUBITEMDRAW) && report) {
                    cd.nmcd.rc = CellRect(hwnd, lv, i, column);
                    cd.iSubItem = column;
                    cd.clrText = row.text;
                    cd.clrTextBk = row.back;
                    LRESULT sub = NotifyDraw(hwnd, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
                    if (i >= static_cast<int>(lv.items.size())) break;
                    // A skipped cell is left as the background fill painted it.
                    if (sub & CDRF_SKIPDEFAULT) continue;
                    colours = RowColours{Or(cd.clrText, COLOR_WINDOWTEXT), Or(cd.clrTextBk, COLOR_WINDOW)};
                    if (sub & CDRF_NEWFONT) {
                        // keep what the handler selected for this cell
                    } else {
                        SelectObject(dc, rowFont);
                    }
                    // Keeps cell drawing below the header; the clip narrows dc for the rest of
                    // this paint.
                    IntersectClipRect(dc, rowClip.left, rowClip.top, rowClip.right, rowClip.bottom);
                    DrawCell(hwnd, lv, dc, i, column, colours, highlight, fullRow);
                    if (sub & CDRF_NOTIFYPOSTPAINT) NotifyDraw(hwnd, cd, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM);
                    continue;
                }
                DrawCell(hwnd, lv, dc, i, column, colours, highlight, fullRow);
            }
            if (i >= static_cast<int>(lv.items.size())) break;
            if ((lv.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) && focused) {
                // The focus rectangle wraps the whole row with full-row select or outside report;
                // otherwise it wraps the label to the first column's right edge.
                RECT fr = fullRow || !report ? bounds : SplitFirst(hwnd, lv, i).label;
                if (!fullRow && report && !lv.columns.empty()) fr.right = CellRect(hwnd, lv, i, 0).right;
                DrawFocusRect(dc, &fr);
            }
        }
        if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
            cd.nmcd.rc = bounds;
            cd.iSubItem = 0;
            NotifyDraw(hwnd, cd, CDDS_ITEMPOSTPAINT);
        }
    }
    // Vertical lines fall at each column's right edge in display order, and horizontal lines at
    // each row's bottom, running the full content width.
    if (report && (lv.exStyle & LVS_EX_GRIDLINES)) {
        platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)));
        platform::SelectedObject selected(dc, pen.get());
        int x = 0;
        for (int c : lv.order) {
            x += lv.columns[static_cast<size_t>(c)].cx;
            MoveToEx(dc, x - 1, lv.headerHeight, nullptr);
            LineTo(dc, x - 1, client.bottom);
        }
        // Horizontal lines continue to the client bottom whether or not rows are there.
        for (int y = lv.headerHeight + lv.rowHeight - 1; y < client.bottom; y += lv.rowHeight) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, x, y);
        }
    }
    // Post-paint reports the whole client area with the item fields zeroed.
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.rc = client;
        cd.nmcd.dwItemSpec = 0;
        cd.nmcd.uItemState = 0;
        cd.nmcd.lItemlParam = 0;
        NotifyDraw(hwnd, cd, CDDS_POSTPAINT);
    }
}

// A point in the header area gives LVHT_ABOVE. Otherwise the first item whose bounds hold the
// point wins, and in report view iSubItem is the last column whose cell holds it. With no item,
// LVHT_BELOW is given past the client bottom, LVHT_NOWHERE elsewhere.
int HitTest(HWND hwnd, const ListView& lv, LVHITTESTINFO* info) {
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = LVHT_NOWHERE;
    const RECT client = ReadClient(hwnd, lv);
    // Header height is 0 outside report, and the view check keeps other views from ever reporting
    // above.
    if (info->pt.y < lv.headerHeight && IsReport(hwnd)) {
        info->flags = LVHT_ABOVE;
        return -1;
    }
    for (int i = std::max(0, lv.top - 1); i < static_cast<int>(lv.items.size()); ++i) {
        RECT b = ItemBounds(hwnd, lv, i);
        if (IsReport(hwnd) && b.top >= client.bottom) break;
        if (!PtInRect(&b, info->pt)) continue;
        FirstCell f = SplitFirst(hwnd, lv, i);
        info->iItem = i;
        if (IsReport(hwnd)) {
            for (int c = 0; c < static_cast<int>(lv.columns.size()); ++c) {
                RECT cell = CellRect(hwnd, lv, i, c);
                if (PtInRect(&cell, info->pt)) info->iSubItem = c;
            }
        }
        // Order of tests: check box, icon, then the first column's margin left of the label (also
        // LVHT_ONITEMSTATEICON), and otherwise the label.
        if ((lv.exStyle & LVS_EX_CHECKBOXES) && PtInRect(&f.check, info->pt)) {
            info->flags = LVHT_ONITEMSTATEICON;
        } else if (PtInRect(&f.icon, info->pt)) {
            info->flags = LVHT_ONITEMICON;
        } else if (info->iSubItem == 0 && info->pt.x < f.label.left) {
            info->flags = LVHT_ONITEMSTATEICON;
        } else {
            info->flags = LVHT_ONITEMLABEL;
        }
        return i;
    }
    // Points left of, right of or between items in view give LVHT_NOWHERE.
    if (info->pt.y >= client.bottom) info->flags = LVHT_BELOW;
    return -1;
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Sets an item's state bits and tells the parent what changed.
void SetState(HWND hwnd, ListView& lv, int i, UINT state, UINT mask) {
    // The new state takes `mask` bits from `state` and the rest from the old state. Example: old
    // SELECTED|FOCUSED, mask SELECTED, state 0 gives FOCUSED. An unchanged state returns with no
    // notification.
    Item& item = lv.items[static_cast<size_t>(i)];
    UINT old = item.state;
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    item.state = now;
    // Gaining focus silently clears LVIS_FOCUSED on every other row; only this row's change is
    // reported.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        for (size_t j = 0; j < lv.items.size(); ++j) {
            if (static_cast<int>(j) != i) lv.items[j].state &= ~static_cast<UINT>(LVIS_FOCUSED);
        }
    }
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.param;
    // The repaint comes first, then LVN_ITEMCHANGED reports old and new state with the row's
    // parameter.
    if (!lv.painting) Invalidate(hwnd);
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

// Each row losing selection gets its own LVN_ITEMCHANGED. With i of -1 every selection clears and
// nothing gains focus.
void SelectOnly(HWND hwnd, ListView& lv, int i) {
    for (int j = 0; j < static_cast<int>(lv.items.size()); ++j) {
        if (j != i && (lv.items[static_cast<size_t>(j)].state & LVIS_SELECTED)) SetState(hwnd, lv, j, 0, LVIS_SELECTED);
    }
    // The chosen row is selected and focused together, which also takes focus from any other row.
    if (i >= 0 && i < static_cast<int>(lv.items.size())) {
        SetState(hwnd, lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

// Report counts whole rows; list and small-icon views count rows times cells across. Example: 10
// rows and 4 cells gives 40.
int VisibleRows(HWND hwnd, const ListView& lv) {
    const RECT client = ReadClient(hwnd, lv);
    const int rows = RowsPerColumn(client, lv);
    return IsReport(hwnd) ? rows : rows * CellsPerRow(client);
}

// Clamps `top` to what the view can scroll to, and marks the bars and repaints only when it moves.
void ScrollTo(HWND hwnd, ListView& lv, int top) {
    int count = static_cast<int>(lv.items.size());
    int maxTop = 0;
    // Report stops when the last row meets the bottom: 50 rows with 10 shown gives a maxTop of 40.
    if (IsReport(hwnd)) maxTop = std::max(0, count - VisibleRows(hwnd, lv));
    else if (ViewOf(hwnd) == LVS_LIST) {
        int rows = RowsPerColumn(hwnd, lv);
        int cols = (count + rows - 1) / rows;
        int shown = std::max(1, VisibleRows(hwnd, lv) / rows);
        maxTop = std::max(0, cols - shown) * rows;
        // List view scrolls by whole columns. Example: 25 items, 10 rows and 2 columns shown gives
        // 3 columns and a maxTop of 10. A request of 17 rounds down to 10.
        top = top / rows * rows;
    } else {
        int per = CellsPerRow(hwnd);
        int lines = (count + per - 1) / per;
        // Small-icon view counts lines, so maxTop is in lines too.
        maxTop = std::max(0, lines - RowsPerColumn(hwnd, lv));
    }
    top = std::clamp(top, 0, maxTop);
    if (top != lv.top) {
        lv.top = top;
        lv.barsDirty = true;
        Invalidate(hwnd);
    }
}

// Report view: the columns scrolled `left` pixels to the right.
void ScrollLeftTo(HWND hwnd, ListView& lv, int left) {
    const RECT client = ReadClient(hwnd, lv);
    // Report columns scroll at most until their right end meets the client edge; other views force
    // 0.
    left = IsReport(hwnd) ? std::clamp(left, 0, std::max(0, TotalWidth(lv) - static_cast<int>(client.right))) : 0;
    if (left == lv.left) return;
    lv.left = left;
    lv.barsDirty = true;
    LayoutHeader(hwnd, lv);
    Invalidate(hwnd);
}

// The list's bars are its own: nothing else sets them, so a bar this list
// gave values to holds them still, and need not be read back and compared
// (a size or style change, which moves the bars from outside, forgets them).
// A row added below changes the vertical bar's range only.
void GiveBar(HWND hwnd, ListView& lv, int bar, int max, int page, int pos) {
    // Negative range or page values, e.g. the -1 maximum of an empty list, become 0.
    max = std::max(max, 0);
    page = std::max(page, 0);
    ListView::BarValues& given = lv.barsGiven[bar == SB_VERT ? 1 : 0];
    // The first give goes through SyncScrollBar, and later ones call SetScrollInfo only when a
    // value differs. A list with a hidden window stores values without redrawing.
    if (!given.set) {
        SyncScrollBar(hwnd, bar, max, page, pos);
    } else if (given.max != max || given.page != page || given.pos != pos) {
        // Shows or hides the bar as SyncScrollBar would; a hidden list
        // draws it when it shows.
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, UINT(page), pos, 0};
        SetScrollInfo(hwnd, bar, &si, IsWindowVisible(hwnd));
    }
    // Recorded after either path, so the next identical call does nothing.
    given = ListView::BarValues{true, max, page, pos};
}

void ForgetBars(ListView& lv) {
    for (ListView::BarValues& given : lv.barsGiven) given.set = false;
}

// The bars as the view stands: report rows and column widths, list
// columns, small-icon lines. LVS_NOSCROLL shows none.
void ApplyBars(HWND hwnd, ListView& lv) {
    // Runs after every inserted row: the style and the client area are read
    // once here rather than by each helper.
    const int count = static_cast<int>(lv.items.size());
    // Under LVS_NOSCROLL everything stays 0, and both bars get an empty range.
    const DWORD style = StyleOf(hwnd);
    const RECT client = ReadClient(hwnd, lv);
    const int rows = RowsPerColumn(client, lv);
    int vMax = 0, vPage = 0, vPos = 0, hMax = 0, hPage = 0, hPos = 0;
    if (!(style & LVS_NOSCROLL)) {
        switch (style & LVS_TYPEMASK) {
        case LVS_REPORT:
            // Report: the vertical bar counts rows (50 rows with 10 shown gives max 49, page 10),
            // and the horizontal bar counts pixels of column width against the client width.
            vMax = count - 1;
            vPage = rows;
            vPos = lv.top;
            hMax = TotalWidth(lv) - 1;
            hPage = client.right;
            hPos = lv.left;
            break;
        case LVS_LIST:
            // List: only the horizontal bar, counting columns; `top` divided by rows gives the
            // column in view.
            hMax = (count + rows - 1) / rows - 1;
            hPage = CellsPerRow(client);
            hPos = lv.top / rows;
            break;
        default: {
            const int per = CellsPerRow(client);
            // Small-icon: only the vertical bar, counting lines of CellsPerRow items.
            vMax = (count + per - 1) / per - 1;
            vPage = rows;
            vPos = lv.top;
            break;
        }
        }
    }
    // Vertical first: its appearance narrows the client width the horizontal values were read
    // against, which marks the bars again for the next pass.
    GiveBar(hwnd, lv, SB_VERT, vMax, vPage, vPos);
    GiveBar(hwnd, lv, SB_HORZ, hMax, hPage, hPos);
}

void SyncBars(HWND hwnd, ListView& lv) {
    // Re-entry during a pass returns at once. A WM_SIZE it causes only sets barsDirty, which the
    // running loop picks up.
    if (lv.syncingBars || !lv.barsDirty) return;
    lv.syncingBars = true;
    // Showing one bar narrows the client area, which may call for the other.
    for (int pass = 0; pass < 4 && lv.barsDirty; ++pass) {
        // Four passes at most cover one bar appearing, then the other in answer to the narrowed
        // client area.
        lv.barsDirty = false;
        ApplyBars(hwnd, lv);
    }
    lv.syncingBars = false;
}

// WM_VSCROLL / WM_HSCROLL from the list's own bars.
void OnScroll(HWND hwnd, ListView& lv, int bar, int code) {
    // Report columns scroll by pixels, ten a line.
    int pos = 0;
    // When ScrollRequest gives no position nothing scrolls. Otherwise the position is in the bar's
    // units: rows or pixels in report, columns in list, lines in small-icon view.
    if (!ScrollRequest(hwnd, bar, code, IsReport(hwnd) && bar == SB_HORZ ? 10 : 1, &pos)) return;
    switch (ViewOf(hwnd)) {
    case LVS_REPORT:
        if (bar == SB_VERT) ScrollTo(hwnd, lv, pos);
        else ScrollLeftTo(hwnd, lv, pos);
        break;
    case LVS_LIST:
        // A list column number becomes its first item: column 2 with 10 rows gives top 20.
        if (bar == SB_HORZ) ScrollTo(hwnd, lv, std::max(pos, 0) * RowsPerColumn(hwnd, lv));
        break;
    default:
        if (bar == SB_VERT) ScrollTo(hwnd, lv, pos);
        break;
    }
}

// Scrolls just far enough to show item i; out-of-range indexes are ignored.
void EnsureVisible(HWND hwnd, ListView& lv, int i) {
    if (i < 0 || i >= static_cast<int>(lv.items.size())) return;
    switch (ViewOf(hwnd)) {
    case LVS_REPORT: {
        int rows = VisibleRows(hwnd, lv);
        if (i < lv.top) ScrollTo(hwnd, lv, i);
        else if (i >= lv.top + rows) ScrollTo(hwnd, lv, i - rows + 1);
        break;
    }
    case LVS_LIST: {
        int rows = RowsPerColumn(hwnd, lv);
        int shown = VisibleRows(hwnd, lv);
        // Past the last column shown, the target makes item i's column the last shown column.
        // Example: 10 rows, 20 shown, top 0, item 25 gives ScrollTo(15), which rounds down to 10
        // and so shows items 10..29.
        if (i < lv.top) ScrollTo(hwnd, lv, i);
        else if (i >= lv.top + shown) ScrollTo(hwnd, lv, i - shown + rows);
        break;
    }
    default: {
        int per = CellsPerRow(hwnd);
        int line = i / per;
        int lines = RowsPerColumn(hwnd, lv);
        if (line < lv.top) ScrollTo(hwnd, lv, line);
        else if (line >= lv.top + lines) ScrollTo(hwnd, lv, line - lines + 1);
    }
    }
}

// A stable, bottom-up merge sort over item positions. Every access stays in
// range whatever the comparator answers (it may be no order at all): each
// merge step takes exactly one element from one of the two runs.
void SortItems(ListView& lv, PFNLVCOMPARE compare, LPARAM data) {
    // Sorts indexes rather than rows, and moves the rows once at the end. Fewer than two rows, or
    // no comparison function, leaves the order as it is.
    const size_t n = lv.items.size();
    if (n < 2 || !compare) return;
    std::vector<size_t> a(n), b(n);
    for (size_t i = 0; i < n; ++i) a[i] = i;
    // The comparison sees only parameters, copied once so that each comparison reads a plain
    // array.
    std::vector<LPARAM> params(n);
    for (size_t i = 0; i < n; ++i) params[i] = lv.items[i].param;
    // Short runs by insertion, bounded by the run's start.
    constexpr size_t kRun = 8;
    // Each group of 8 is sorted by insertion first. A row moves back only past strictly greater
    // ones, which keeps equal rows in order.
    for (size_t start = 0; start < n; start += kRun) {
        size_t end = std::min(n, start + kRun);
        for (size_t i = start + 1; i < end; ++i) {
            size_t v = a[i];
            size_t j = i;
            // compare(x, y, data) above 0 means x goes after y.
            while (j > start && compare(params[a[j - 1]], params[v], data) > 0) {
                a[j] = a[j - 1];
                --j;
            }
            a[j] = v;
        }
    }
    // Each pass merges neighbouring runs of `width` from a into b, then swaps the two. A tail with
    // no partner run is copied across unchanged.
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(n, lo + width);
            size_t hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            // Runs already in order, with the left run's last not after the right run's first, are
            // copied whole without comparing each pair.
            if (mid < hi && compare(params[a[mid - 1]], params[a[mid]], data) <= 0) {
                std::copy(a.begin() + static_cast<ptrdiff_t>(lo), a.begin() + static_cast<ptrdiff_t>(hi),
                          b.begin() + static_cast<ptrdiff_t>(lo));
                continue;
            }
            while (i < mid && j < hi) {
                // The right element goes first only when strictly less, so equal rows keep their
                // order.
                if (compare(params[a[j]], params[a[i]], data) < 0) b[k++] = a[j++];
                else b[k++] = a[i++];
            }
            while (i < mid) b[k++] = a[i++];
            while (j < hi) b[k++] = a[j++];
        }
        // After the swap, a holds the runs of twice the width for the next pass.
        a.swap(b);
    }
    Rows sorted;
    // Rows move into a new deque in sorted order, carrying all of their fields. The caller must
    // then drop byParam, whose rows no longer match.
    for (size_t i : a) sorted.push_back(std::move(lv.items[i]));
    lv.items.swap(sorted);
}

// Fills only what out->mask asks for, text into the caller's buffer of cchTextMax.
void GetItemRecord(const ListView& lv, int i, LVITEMW* out) {
    const Item& item = lv.items[static_cast<size_t>(i)];
    if (out->mask & LVIF_TEXT) CopyOut(TextOf(item, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_IMAGE) out->iImage = item.image;
    if (out->mask & LVIF_PARAM) out->lParam = item.param;
    // Only the bits in stateMask come back.
    if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
    if (out->mask & LVIF_INDENT) out->iIndent = item.indent;
}

// Negative sub-items are ignored, and a null text stores an empty string. The text vector grows as
// needed, with room reserved for at least the column count.
void SetText(Item& item, int sub, LPCWSTR text, size_t columns) {
    if (sub < 0) return;
    if (!text) text = u"";
    const size_t at = static_cast<size_t>(sub);
    // Example: a row with 1 text and sub 3 grows to 4 entries, with entries 1 and 2 empty.
    if (at >= item.text.size()) {
        if (item.text.capacity() <= at) item.text.reserve(std::max(columns, at + 1));
        // A row is filled column after column: the next one is made in
        // place at the end.
        if (at == item.text.size()) {
            item.text.emplace_back(text);
            return;
        }
        // A gap before `at` is filled with empty strings.
        item.text.resize(at + 1);
    }
    item.text[at].assign(text);
}

// Hit-tests, takes focus, applies the selection rules for the click, then sends `code` to the
// parent. The notification goes out even off any item, with iItem -1 and lParam 0.
void Click(HWND hwnd, ListView& lv, UINT code, WPARAM keys, LPARAM lParam) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{XOf(lParam), YOf(lParam)};
    HitTest(hwnd, lv, &hit);
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (code != NM_DBLCLK) {
        if (hit.iItem >= 0) {
            bool multi = !(StyleOf(hwnd) & LVS_SINGLESEL);
            // Only a left click on the check box or the first column's margin flips the state
            // image between unchecked (1) and checked (2).
            if (code == NM_CLICK && (lv.exStyle & LVS_EX_CHECKBOXES) && hit.flags == LVHT_ONITEMSTATEICON) {
                UINT state = lv.items[static_cast<size_t>(hit.iItem)].state & LVIS_STATEIMAGEMASK;
                UINT next = state == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2);
                SetState(hwnd, lv, hit.iItem, next, LVIS_STATEIMAGEMASK);
            }
            // Ctrl+click flips this row's selection, focuses it and makes it the anchor.
            if (multi && (keys & MK_CONTROL) && code == NM_CLICK) {
                UINT sel = lv.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED;
                SetState(hwnd, lv, hit.iItem, (sel ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                lv.anchor = hit.iItem;
            } else if (multi && (keys & MK_SHIFT) && code == NM_CLICK && lv.anchor >= 0) {
                // Shift+click selects anchor..hit in either direction and clears every other row.
                // Example: anchor 2 and a click on 5 select rows 2..5, focus 5, and keep the
                // anchor at 2.
                int lo = std::min(lv.anchor, hit.iItem), hi = std::max(lv.anchor, hit.iItem);
                for (int j = 0; j < static_cast<int>(lv.items.size()); ++j) {
                    SetState(hwnd, lv, j, j >= lo && j <= hi ? LVIS_SELECTED : 0, LVIS_SELECTED);
                }
                SetState(hwnd, lv, hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
            } else if (!(code == NM_RCLICK && (lv.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED))) {
                // Any other click selects only the hit row, except that a right click on an
                // already selected row keeps the selection for a context menu.
                SelectOnly(hwnd, lv, hit.iItem);
                lv.anchor = hit.iItem;
            }
        } else if (code == NM_CLICK && !(keys & (MK_CONTROL | MK_SHIFT))) {
            // A plain left click on empty space clears the selection; Ctrl or Shift keep it.
            SelectOnly(hwnd, lv, -1);
        }
    }
    // A double click changes no state and only notifies.
    NMITEMACTIVATE nm{};
    nm.iItem = hit.iItem;
    nm.iSubItem = hit.iSubItem;
    nm.ptAction = hit.pt;
    nm.lParam = hit.iItem >= 0 ? lv.items[static_cast<size_t>(hit.iItem)].param : 0;
    nm.uKeyFlags = static_cast<UINT>(keys);
    Notify(hwnd, &nm.hdr, code);
}

// Moves the focus by key and selects only the new row, which becomes the anchor and is scrolled
// into view. An empty list ignores keys.
void Key(HWND hwnd, ListView& lv, UINT vk) {
    int count = static_cast<int>(lv.items.size());
    if (count == 0) return;
    int focus = -1;
    // Takes the last row that has LVIS_FOCUSED, or -1 when none has it.
    for (int i = 0; i < count; ++i) {
        if (lv.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
    }
    // A page is one less than what is shown, so one row stays in view: 10 shown pages by 9.
    int page = std::max(1, VisibleRows(hwnd, lv) - 1);
    int step = 1;
    // Up and down step a whole line in small-icon view; left and right step by a whole column in
    // list view.
    if (ViewOf(hwnd) == LVS_SMALLICON) step = CellsPerRow(hwnd);
    int next = focus;
    switch (vk) {
    case VK_UP: next = focus < 0 ? 0 : focus - step; break;
    case VK_DOWN: next = focus < 0 ? 0 : focus + step; break;
    case VK_LEFT:
        // Report view has no sideways move, so left and right reselect the focused row.
        next = ViewOf(hwnd) == LVS_LIST ? focus - RowsPerColumn(hwnd, lv) : ViewOf(hwnd) == LVS_SMALLICON ? focus - 1 : focus;
        break;
    case VK_RIGHT:
        next = ViewOf(hwnd) == LVS_LIST ? focus + RowsPerColumn(hwnd, lv) : ViewOf(hwnd) == LVS_SMALLICON ? focus + 1 : focus;
        break;
    case VK_PRIOR: next = focus - page; break;
    case VK_NEXT: next = focus + page; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_SPACE:
        // Space flips the focused row's check box and moves nothing.
        if (focus >= 0 && (lv.exStyle & LVS_EX_CHECKBOXES)) {
            UINT state = lv.items[static_cast<size_t>(focus)].state & LVIS_STATEIMAGEMASK;
            SetState(hwnd, lv, focus,
                     state == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2),
                     LVIS_STATEIMAGEMASK);
        }
        return;
    case VK_RETURN: {
        NMHDR hdr{};
        // Return only notifies NM_RETURN, with no item.
        Notify(hwnd, &hdr, NM_RETURN);
        return;
    }
    default: return;
    }
    // Moves are clamped into the list: with no focus, VK_NEXT and 10 shown go from -1 to 8, and
    // VK_UP goes to 0.
    next = std::clamp(next, 0, count - 1);
    SelectOnly(hwnd, lv, next);
    lv.anchor = next;
    EnsureVisible(hwnd, lv, next);
}

// Past this item no view shows anything, from the client size last read:
// whatever the view, the first item shown is at most `top` lines of the
// widest small-icon line in, and a screen holds at most a cell per row
// height and label width (plus the partly shown ones). -1: unknown yet.
int LastItemAnyViewShows(const ListView& lv) {
    // Unknown until some call has read the client size, and while the row height is not positive.
    if (!lv.seenValid || lv.rowHeight <= 0) return -1;
    const int key[4] = {lv.seenCx, lv.seenCy, lv.top, lv.rowHeight};
    // Repeats the cached answer while width, height, top and row height are unchanged.
    if (std::equal(key, key + 4, lv.lastShownFor)) return lv.lastShown;
    const int64_t perLine = CellsPerRow(RECT{0, 0, lv.seenCx, lv.seenCy});
    // Example: 500 x 200 client, 20 px rows, top 3 gives 4 per line, (10 + 2) * (4 + 2) = 72
    // cells, and a last item of 12 + 72 = 84.
    const int64_t cells = (lv.seenCy / lv.rowHeight + 2) * (perLine + 2);
    // Worked out in 64 bits and capped at INT32_MAX so a large top cannot overflow.
    lv.lastShown = static_cast<int>(std::min<int64_t>(int64_t(lv.top) * perLine + cells, INT32_MAX));
    std::copy(key, key + 4, lv.lastShownFor);
    return lv.lastShown;
}

// Changes to rows past the visible ones need no repaint (a busy room fills
// thousands of rows below the window). The first test needs no call into the
// window system, so filling those rows stays cheap.
void InvalidateRow(HWND hwnd, const ListView& lv, int i) {
    // The cached bound decides most rows far below the view without calling into the window
    // system.
    const int last = LastItemAnyViewShows(lv);
    if (last >= 0 && i > last) return;
    // Report only: rows past the last shown row skip the repaint. A row at or above top still
    // repaints, since inserting there shifts every visible row.
    if (i > lv.top && IsReport(hwnd) && i > lv.top + RowsPerColumn(hwnd, lv)) return;
    Invalidate(hwnd);
}

// Sends the whole display order to the header, whose item indexes match the column indexes.
void SyncHeaderOrder(ListView& lv) {
    if (!lv.header || lv.order.empty()) return;
    SendMessageW(lv.header, HDM_SETORDERARRAY, lv.order.size(), reinterpret_cast<LPARAM>(lv.order.data()));
}

}  // namespace

namespace {

// Messages after which the bars may need to follow (beside the scrolling
// that marks them itself).
bool MovesBars(UINT msg) {
    // These change rows, columns, row height, style, client size or image sizes, all of which feed
    // the bars' range or page.
    switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_SETFONT:
    case WM_STYLECHANGED:
    // Header notifications can change column widths and so the horizontal range.
    case WM_NOTIFY:
    case LVM_INSERTITEMW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNW:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SETIMAGELIST:
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
        return true;
    default:
        return false;
    }
}

// Declared ahead so that ListViewProc can wrap it with the bar upkeep.
LRESULT ListViewMessage(HWND hwnd, ListView* lv, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

namespace {

// The list last given a message on this thread. A busy room's list takes
// seventeen messages a row, and reading the state from the window's extra
// bytes takes the window table's lock each time; a list view's procedure
// runs on its own thread only, and the entry is dropped where the state is
// freed, so it never names freed state.
struct LastList {
    // The window the cached state belongs to; null when nothing is cached.
    HWND hwnd = nullptr;
    ListView* lv = nullptr;
};
// One entry per thread, so a list is found only on the thread that last gave it a message.
thread_local LastList t_last;

ListView* ListOf(HWND hwnd) {
    // A hit returns the cached state without StateOf; a miss caches whatever state StateOf finds.
    if (hwnd && hwnd == t_last.hwnd) return t_last.lv;
    ListView* lv = StateOf<ListView>(hwnd);
    if (lv) t_last = LastList{hwnd, lv};
    return lv;
}

}  // namespace

// Wraps ListViewMessage with the view-change check before painting and the scroll-bar upkeep after
// every message.
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListView* lv = ListOf(hwnd);
    if (msg == WM_PAINT) {
        // A view changed through the style alone shows at the next paint,
        // from its start: positions of one view mean nothing in another.
        if (lv) {
            // The type and LVS_NOSCROLL bits are compared with those the bars were last set for.
            const DWORD style = StyleOf(hwnd) & (LVS_TYPEMASK | LVS_NOSCROLL);
            if (style != lv->barsStyle) {
                // A change of view puts the list back at its start and re-lays the header; the
                // first recording, or a change of LVS_NOSCROLL alone, keeps the position.
                if ((style & LVS_TYPEMASK) != (lv->barsStyle & LVS_TYPEMASK) && lv->barsStyle != kNoBarsYet) {
                    lv->top = 0;
                    lv->left = 0;
                    LayoutHeader(hwnd, *lv);
                }
                lv->barsStyle = style;
                lv->barsDirty = true;
                ForgetBars(*lv);
            }
        }
    }
    const LRESULT result = ListViewMessage(hwnd, lv, msg, wParam, lParam);
    // The state is freed by now, so the cache entry is cleared and the bars are left alone.
    if (msg == WM_NCDESTROY) {
        if (t_last.hwnd == hwnd) t_last = LastList{};
        return result;
    }
    // WM_NCCREATE had no state on entry, so it is looked up again now that it is attached.
    if (msg == WM_NCCREATE) lv = ListOf(hwnd);
    if (!lv) return result;
    if (MovesBars(msg)) lv->barsDirty = true;
    // Runs after each message and returns at once unless something marked the bars.
    SyncBars(hwnd, *lv);
    return result;
}

namespace {

// Handles one message for one list. It runs on `lv`, which is null only for messages before
// WM_NCCREATE has attached state.
LRESULT ListViewMessage(HWND hwnd, ListView* lv, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!lv && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    const int count = lv ? static_cast<int>(lv->items.size()) : 0;
    // Converting through intptr_t makes a wParam of -1 read as -1. valid means the index names an
    // existing row.
    const int index = static_cast<int>(static_cast<intptr_t>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new ListView);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CREATE: {
        // The header starts hidden at 1 x 1; LayoutHeader sizes it and shows it only in report
        // view without LVS_NOCOLUMNHEADER.
        lv->header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | HDS_BUTTONS, 0, 0, 1, 1, hwnd, nullptr,
                                     nullptr, nullptr);
        Measure(hwnd, *lv);
        LayoutHeader(hwnd, *lv);
        return 0;
    }
    case WM_NCDESTROY:
        FreeState(hwnd, lv);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        // A new size moves the bars from outside, so their recorded values are forgotten. The
        // header is re-laid and both scroll positions are reclamped to the new size.
        ForgetBars(*lv);
        LayoutHeader(hwnd, *lv);
        ScrollTo(hwnd, *lv, lv->top);
        ScrollLeftTo(hwnd, *lv, lv->left);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The list's own bars (a bar control of its own would name itself).
        if (lParam) return 0;
        // A non-zero lParam names a separate scroll bar control, and those messages are ignored.
        OnScroll(hwnd, *lv, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_STYLECHANGED:
        ForgetBars(*lv);
        LayoutHeader(hwnd, *lv);
        Invalidate(hwnd);
        return 0;
    case WM_SETFONT:
        lv->font = reinterpret_cast<HFONT>(wParam);
        if (lv->header) SendMessageW(lv->header, WM_SETFONT, wParam, lParam);
        Measure(hwnd, *lv);
        LayoutHeader(hwnd, *lv);
        if (lParam) Invalidate(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(lv->font);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // Saves and restores the flag, so a nested WM_PAINT leaves it set for the outer paint.
        const bool nested = lv->painting;
        lv->painting = true;
        PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *lv, dc); });
        lv->painting = nested;
        return 0;
    }
    case WM_LBUTTONDOWN:
        Click(hwnd, *lv, NM_CLICK, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        Click(hwnd, *lv, NM_DBLCLK, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        Click(hwnd, *lv, NM_RCLICK, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *lv, static_cast<UINT>(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // Example: a wheel delta of +120 gives -3 lines, scrolling up. List view multiplies by
        // rows per column, and ScrollTo rounds the result to a column.
        int delta = static_cast<short>(HIWORD(wParam));
        int lines = -delta / 40;
        if (ViewOf(hwnd) == LVS_LIST) lines *= RowsPerColumn(hwnd, *lv);
        ScrollTo(hwnd, *lv, lv->top + lines);
        return 0;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || hdr->hwndFrom != lv->header || !lv->header) return 0;
        auto* nm = reinterpret_cast<NMHEADERW*>(lParam);
        // Width changes from the header, during or after a drag, are copied into the matching
        // column and repainted.
        if (hdr->code == HDN_ITEMCHANGEDW || hdr->code == HDN_ENDTRACKW || hdr->code == HDN_TRACKW) {
            if (nm->iItem >= 0 && nm->iItem < static_cast<int>(lv->columns.size()) && nm->pitem &&
                (nm->pitem->mask & HDI_WIDTH)) {
                lv->columns[static_cast<size_t>(nm->iItem)].cx = nm->pitem->cxy;
                Invalidate(hwnd);
            }
            return 0;
        }
        // Header item indexes equal column indexes, so iSubItem is the clicked column and iItem is
        // -1.
        if (hdr->code == HDN_ITEMCLICKW) {
            // HDN_ITEMCLICK came to the list (a subclass sees it first);
            // the parent hears the column click.
            NMLISTVIEW click{};
            click.iItem = -1;
            click.iSubItem = nm->iItem;
            Notify(hwnd, &click.hdr, LVN_COLUMNCLICK);
            return 0;
        }
        return 0;
    }
    case LVM_GETITEMCOUNT:
        return count;
    case LVM_SETBKCOLOR:
        lv->bk = static_cast<COLORREF>(lParam);
        Invalidate(hwnd);
        return TRUE;
    case LVM_GETBKCOLOR:
        return Or(lv->bk, COLOR_WINDOW);
    case LVM_SETTEXTCOLOR:
        lv->text = static_cast<COLORREF>(lParam);
        Invalidate(hwnd);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return Or(lv->text, COLOR_WINDOWTEXT);
    case LVM_SETTEXTBKCOLOR:
        lv->textBk = static_cast<COLORREF>(lParam);
        Invalidate(hwnd);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        // Unlike the other colour getters, this returns the stored value, CLR_DEFAULT included.
        return lv->textBk;
    case LVM_SETIMAGELIST: {
        // LVSIL_SMALL and LVSIL_STATE pick their own slots, and any other value picks the normal
        // list. The old list is returned, and Measure runs because small-icon height sets the row
        // height.
        HIMAGELIST* slot = wParam == LVSIL_SMALL ? &lv->small : wParam == LVSIL_STATE ? &lv->stateImages : &lv->normal;
        HIMAGELIST old = *slot;
        *slot = reinterpret_cast<HIMAGELIST>(lParam);
        Measure(hwnd, *lv);
        Invalidate(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL ? lv->small : wParam == LVSIL_STATE ? lv->stateImages : lv->normal);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->exStyle;
        // A zero wParam means every bit: with old 0, wParam 0 and lParam LVS_EX_CHECKBOXES, only
        // check boxes end up set. The previous style is returned.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFU;
        lv->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Turning check boxes on gives every row without a state image the unchecked image, index
        // 1.
        if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
            for (Item& item : lv->items) {
                if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
            }
        }
        Invalidate(hwnd);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return lv->exStyle;
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(lv->header);
    case LVM_INSERTCOLUMNW: {
        auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!in) return -1;
        // The position is clamped to 0..count, so a large index appends.
        int at = std::clamp(index, 0, static_cast<int>(lv->columns.size()));
        Column c;
        if (in->mask & LVCF_FMT) c.fmt = in->fmt;
        if (in->mask & LVCF_WIDTH) c.cx = std::max(0, in->cx);
        c.subItem = (in->mask & LVCF_SUBITEM) ? in->iSubItem : at;
        lv->columns.insert(lv->columns.begin() + at, c);
        // Display entries at or past `at` shift up, then the new column takes display position
        // `at`. Example: order [1, 0] with an insert at 1 becomes [2, 0], then [2, 1, 0].
        for (int& o : lv->order) o += o >= at;
        lv->order.insert(lv->order.begin() + std::min<ptrdiff_t>(at, static_cast<ptrdiff_t>(lv->order.size())), at);
        HDITEMW h{};
        h.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT | HDI_ORDER;
        h.cxy = c.cx;
        h.fmt = HDF_STRING | (c.fmt & LVCFMT_JUSTIFYMASK);
        std::u16string text = (in->mask & LVCF_TEXT) ? TextIn(in->pszText) : std::u16string();
        // The header reads the text from this local copy while SendMessageW runs.
        h.pszText = text.data();
        h.iOrder = at;
        if (lv->header) SendMessageW(lv->header, HDM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&h));
        SyncHeaderOrder(*lv);
        Invalidate(hwnd);
        return at;
    }
    case LVM_DELETECOLUMN: {
        if (index < 0 || index >= static_cast<int>(lv->columns.size())) return FALSE;
        lv->columns.erase(lv->columns.begin() + index);
        // The column leaves the display order and later entries shift down. Row texts and other
        // columns' subItem values stay as they are.
        lv->order.erase(std::find(lv->order.begin(), lv->order.end(), index));
        for (int& o : lv->order) o -= o > index;
        if (lv->header) SendMessageW(lv->header, HDM_DELETEITEM, wParam, 0);
        Invalidate(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
        auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
        if (!col || index < 0 || index >= static_cast<int>(lv->columns.size())) return FALSE;
        Column& c = lv->columns[static_cast<size_t>(index)];
        HDITEMW h{};
        if (msg == LVM_GETCOLUMNW) {
            if (col->mask & LVCF_FMT) col->fmt = c.fmt;
            if (col->mask & LVCF_WIDTH) col->cx = c.cx;
            if (col->mask & LVCF_SUBITEM) col->iSubItem = c.subItem;
            if (col->mask & LVCF_ORDER) {
                // The display position is the column's index within order.
                col->iOrder = static_cast<int>(std::find(lv->order.begin(), lv->order.end(), index) - lv->order.begin());
            }
            if ((col->mask & LVCF_TEXT) && lv->header) {
                h.mask = HDI_TEXT;
                h.pszText = col->pszText;
                h.cchTextMax = col->cchTextMax;
                SendMessageW(lv->header, HDM_GETITEMW, wParam, reinterpret_cast<LPARAM>(&h));
            }
            return TRUE;
        }
        // Only the parts named by col->mask go to the header; the stored text lives in the header
        // only.
        if (col->mask & LVCF_FMT) { c.fmt = col->fmt; h.mask |= HDI_FORMAT; h.fmt = HDF_STRING | (c.fmt & LVCFMT_JUSTIFYMASK); }
        if (col->mask & LVCF_WIDTH) { c.cx = std::max(0, col->cx); h.mask |= HDI_WIDTH; h.cxy = c.cx; }
        if (col->mask & LVCF_SUBITEM) c.subItem = col->iSubItem;
        if (col->mask & LVCF_TEXT) { h.mask |= HDI_TEXT; h.pszText = col->pszText; }
        if (lv->header) SendMessageW(lv->header, HDM_SETITEMW, wParam, reinterpret_cast<LPARAM>(&h));
        Invalidate(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        // Outside report view every column reports the fixed cell width.
        if (!IsReport(hwnd)) return kListCellWidth;
        return index >= 0 && index < static_cast<int>(lv->columns.size()) ? lv->columns[static_cast<size_t>(index)].cx : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (index < 0 || index >= static_cast<int>(lv->columns.size())) return FALSE;
        // A negative width, e.g. LVSCW_AUTOSIZE, measures this column's text in every row and adds
        // 12 px; an empty list gives 0.
        int w = static_cast<short>(LOWORD(lParam));
        if (w < 0) {
            // Fit the widest text (or the rest of the client for the last column).
            platform::WindowDc dc(hwnd);
            platform::SelectedObject font(dc.get(), FontOr(lv->font));
            w = 0;
            for (const Item& item : lv->items) {
                SIZE s{};
                const std::u16string& t = TextOf(item, lv->columns[static_cast<size_t>(index)].subItem);
                GetTextExtentPoint32W(dc.get(), t.c_str(), static_cast<int>(t.size()), &s);
                // Widths of 0 and up are stored as given.
                w = std::max(w, static_cast<int>(s.cx) + 12);
            }
        }
        lv->columns[static_cast<size_t>(index)].cx = w;
        HDITEMW h{};
        h.mask = HDI_WIDTH;
        h.cxy = w;
        if (lv->header) SendMessageW(lv->header, HDM_SETITEMW, wParam, reinterpret_cast<LPARAM>(&h));
        Invalidate(hwnd);
        return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY: {
        auto* in = reinterpret_cast<const int*>(lParam);
        size_t n = lv->columns.size();
        // The array must be a permutation of 0..n-1: [2, 0, 1] sorts to [0, 1, 2] and is taken,
        // while [0, 0, 2] is refused.
        if (!in || wParam != n) return FALSE;
        std::vector<int> order(in, in + n), sorted(order);
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < n; ++i) {
            if (sorted[i] != static_cast<int>(i)) return FALSE;
        }
        lv->order = order;
        SyncHeaderOrder(*lv);
        Invalidate(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!out || wParam != lv->columns.size()) return FALSE;
        std::copy(lv->order.begin(), lv->order.end(), out);
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        // New rows take their main text only; sub-item texts come through LVM_SETITEMTEXTW or
        // LVM_SETITEMW.
        if (!in || in->iSubItem != 0) return -1;
        // Negative indexes insert at the top and indexes past the end append.
        int at = std::clamp(in->iItem, 0, count);
        Item item;
        item.text.reserve(std::max<size_t>(lv->columns.size(), 1));
        if (in->mask & LVIF_TEXT) item.text.push_back(TextIn(in->pszText));
        if (in->mask & LVIF_IMAGE) item.image = in->iImage;
        if (in->mask & LVIF_PARAM) item.param = in->lParam;
        if (in->mask & LVIF_STATE) item.state = in->state & in->stateMask;
        if (in->mask & LVIF_INDENT) item.indent = in->iIndent;
        if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) {
            item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
        const LPARAM param = item.param;
        lv->items.insert(lv->items.begin() + at, std::move(item));
        // The index learns of the row after the deque holds it; while the index is unbuilt this
        // does nothing.
        lv->byParam.Inserted(at, param);
        // The anchor follows its row down when the insert lands at or above it.
        if (lv->anchor >= at) ++lv->anchor;
        InvalidateRow(hwnd, *lv, at);
        return at;
    }
    case LVM_DELETEITEM:
        if (!valid) return FALSE;
        // The index is told while the row still exists, with the row count before removal.
        lv->byParam.Erasing(index, lv->items[static_cast<size_t>(index)].param, count);
        lv->items.erase(lv->items.begin() + index);
        if (lv->anchor == index) lv->anchor = -1;
        else if (lv->anchor > index) --lv->anchor;
        // Reclamps top, since fewer rows may lower how far the view can scroll.
        ScrollTo(hwnd, *lv, lv->top);
        Invalidate(hwnd);
        return TRUE;
    case LVM_DELETEALLITEMS:
        lv->items.clear();
        lv->byParam.Drop();
        lv->anchor = -1;
        // Scroll positions reset, and the header is re-laid at its unscrolled place.
        lv->top = 0;
        lv->left = 0;
        LayoutHeader(hwnd, *lv);
        Invalidate(hwnd);
        return TRUE;
    case LVM_GETITEMW: {
        auto* out = reinterpret_cast<LVITEMW*>(lParam);
        if (!out || out->iItem < 0 || out->iItem >= count) return FALSE;
        GetItemRecord(*lv, out->iItem, out);
        return TRUE;
    }
    case LVM_SETITEMW: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in || in->iItem < 0 || in->iItem >= count || in->iSubItem < 0) return FALSE;
        Item& item = lv->items[static_cast<size_t>(in->iItem)];
        // Text may go to any sub-item, growing the row's text as needed.
        if (in->mask & LVIF_TEXT) SetText(item, in->iSubItem, in->pszText, lv->columns.size());
        // Icon, parameter, indent and state apply only when iSubItem is 0.
        if (in->iSubItem == 0) {
            if (in->mask & LVIF_IMAGE) item.image = in->iImage;
            if (in->mask & LVIF_PARAM) {
                lv->byParam.Changed(in->iItem, item.param, in->lParam);
                item.param = in->lParam;
            }
            if (in->mask & LVIF_INDENT) item.indent = in->iIndent;
            if (in->mask & LVIF_STATE) SetState(hwnd, *lv, in->iItem, in->state, in->stateMask);
        }
        // No repaint is asked for while painting, so a custom-draw handler calling this does not
        // schedule another paint.
        if (!lv->painting) Invalidate(hwnd);
        return TRUE;
    }
    case LVM_SETITEMTEXTW: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        // The row comes from wParam, not from in->iItem.
        if (!in || !valid || in->iSubItem < 0) return FALSE;
        SetText(lv->items[static_cast<size_t>(index)], in->iSubItem, in->pszText, lv->columns.size());
        InvalidateRow(hwnd, *lv, index);
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* out = reinterpret_cast<LVITEMW*>(lParam);
        if (!out || !valid) return 0;
        const std::u16string& t = TextOf(lv->items[static_cast<size_t>(index)], out->iSubItem);
        CopyOut(t, out->pszText, out->cchTextMax);
        // Returns the characters copied, the text length capped at the buffer less one.
        return out->cchTextMax > 0 ? std::min<LRESULT>(static_cast<LRESULT>(t.size()), out->cchTextMax - 1) : 0;
    }
    case LVM_SETITEMSTATE: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in) return FALSE;
        // An index of -1 applies the state to every row, one notification per row that changes.
        if (index == -1) {
            for (int i = 0; i < count; ++i) SetState(hwnd, *lv, i, in->state, in->stateMask);
            return TRUE;
        }
        if (!valid) return FALSE;
        SetState(hwnd, *lv, index, in->state, in->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        return valid ? static_cast<LRESULT>(lv->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: {
        UINT flags = LOWORD(lParam);
        // Searches forward from the row after `index`, or from 0 when index is negative.
        // LVNI_SELECTED and LVNI_FOCUSED narrow the match, and with neither the next row matches.
        for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
            UINT s = lv->items[static_cast<size_t>(i)].state;
            if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }
    case LVM_FINDITEMW: {
        auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
        // Only searches by item data are answered; any other LVFI flag set alone returns -1.
        if (!find || !(find->flags & LVFI_PARAM)) return -1;
        return lv->byParam.Find(lv->items, find->lParam, std::max(index, -1), (find->flags & LVFI_WRAP) != 0);
    }
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(lv->items.begin(), lv->items.end(),
                             [](const Item& item) { return (item.state & LVIS_SELECTED) != 0; });
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !valid) return FALSE;
        FirstCell f = SplitFirst(hwnd, *lv, index);
        // On input r->left names the part wanted. LVIR_ICON and LVIR_LABEL use the first-cell
        // layout, and anything else gets the whole item.
        switch (r->left) {
        case LVIR_ICON: *r = f.icon; break;
        case LVIR_LABEL:
            *r = f.label;
            // In report view the label runs to the first column's right edge.
            if (IsReport(hwnd) && !lv->columns.empty()) r->right = CellRect(hwnd, *lv, index, 0).right;
            break;
        default: *r = ItemBounds(hwnd, *lv, index);
        }
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !valid) return FALSE;
        // On input r->top names the sub-item and r->left the part. Sub-item 0 gives the whole item
        // for LVIR_BOUNDS, or the icon or label otherwise.
        int sub = r->top;
        if (sub < 0 || (sub > 0 && sub >= static_cast<int>(lv->columns.size()))) return FALSE;
        int kind = r->left;
        if (sub == 0 && kind != LVIR_BOUNDS) {
            FirstCell f = SplitFirst(hwnd, *lv, index);
            *r = kind == LVIR_ICON ? f.icon : f.label;
            return TRUE;
        }
        *r = sub == 0 ? ItemBounds(hwnd, *lv, index) : CellRect(hwnd, *lv, index, sub);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        return info ? HitTest(hwnd, *lv, info) : -1;
    }
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, *lv, index);
        return valid;
    case LVM_GETTOPINDEX:
        // Small-icon view stores a line in top, so the first item shown is that line times the
        // cells per line.
        return ViewOf(hwnd) == LVS_SMALLICON ? lv->top * CellsPerRow(hwnd) : lv->top;
    case LVM_GETCOUNTPERPAGE:
        return VisibleRows(hwnd, *lv);
    case LVM_REDRAWITEMS:
        Invalidate(hwnd);
        return TRUE;
    case LVM_SORTITEMS:
        // The comparison function arrives in lParam and its data in wParam.
        SortItems(*lv, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam));
        lv->byParam.Drop();
        // The anchor moves to the focused row after sorting; with no focused row it keeps its old
        // index.
        for (size_t i = 0; i < lv->items.size(); ++i) {
            if (lv->items[i].state & LVIS_FOCUSED) lv->anchor = static_cast<int>(i);
        }
        Invalidate(hwnd);
        return TRUE;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

}  // namespace platform::commctrl
