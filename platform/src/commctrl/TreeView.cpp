// The tree view: items with children, buttons and lines, expand and
// collapse by button, double click or keys, selection with TVN_SELCHANGED,
// and custom draw per visible row (the state is read after item prepaint).
// Item handles are numbers looked up in a table, so a stale handle fails
// cleanly instead of touching freed memory.
#include "commctrl/Common.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::commctrl {

namespace {

// One tree item. Its id is also its public HTREEITEM value. Every node but the sentinel root is
// owned by Tree::nodes, and `parent` and `children` are plain pointers into that table.
struct Node {
    // Non-zero for every real item. The sentinel root keeps 0 and is not in the table.
    uintptr_t id = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::u16string text;
    // TVIS_ bits. TVIS_SELECTED is kept in step with Tree::selected by Select, TVM_SETITEMW and
    // Delete.
    UINT state = 0;
    // Image list indexes. -1 draws no image, and a `selectedImage` of -1 falls back to `image`
    // when the item is selected.
    int image = -1;
    int selectedImage = -1;
    int childrenFlag = 0;  // TVIF_CHILDREN: 1 shows a button without children
    LPARAM param = 0;
};

// State of one tree. `root` is a sentinel whose children are the top-level items; TVI_ROOT and a
// null parent both reach it.
struct Tree {
    Node root;
    // Owns every real node. Erasing an id frees the node, and its handle then fails in Find.
    std::unordered_map<uintptr_t, std::unique_ptr<Node>> nodes;
    // Ids only grow, so the handle of a deleted item is never reused for a new one.
    uintptr_t nextId = 1;
    HFONT font = nullptr;
    // Bold copy of the current font. EnsureBold makes it on paint, and it is deleted when the font
    // changes or the window is destroyed.
    HFONT bold = nullptr;
    HIMAGELIST images = nullptr;
    int indent = 19;
    int itemHeight = 0;  // 0: from the font
    int top = 0;         // first visible row
    Node* selected = nullptr;
    // CLR_DEFAULT means the system colours are looked up at paint time.
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    // Set while painting: a custom-draw handler that changes an item's state
    // must not schedule another paint (each paint would schedule the next).
    bool painting = false;
    // Set while SyncBar runs. Changing the scroll bar can resize the client and send messages
    // through TreeViewProc, and each of them would otherwise start SyncBar again.
    bool syncingBar = false;
};

// A null node gives a null handle, and so does the root, whose id is 0.
HTREEITEM HandleOf(const Node* n) {
    return n ? reinterpret_cast<HTREEITEM>(n->id) : nullptr;
}

// TVI_ROOT maps to the sentinel. Any other value is looked up in the table, so a deleted or
// invented handle returns null rather than a dangling pointer.
Node* Find(Tree& t, HTREEITEM h) {
    if (!h) return nullptr;
    if (h == TVI_ROOT) return &t.root;
    auto it = t.nodes.find(reinterpret_cast<uintptr_t>(h));
    return it == t.nodes.end() ? nullptr : it->second.get();
}

// A TVIF_CHILDREN value above 0 shows a button before any child is inserted. Real children count
// either way.
bool HasChildren(const Node* n) { return !n->children.empty() || n->childrenFlag > 0; }

// Counts the steps up to the sentinel, starting from -1, so top-level items are level 0 and the
// sentinel itself is -1.
int Level(const Node* n) {
    int level = -1;
    for (const Node* p = n; p->parent; p = p->parent) ++level;
    return level;
}

// The rows on screen, in order: every item whose ancestors are all expanded.
void Rows(Node* n, std::vector<Node*>& out) {
    // Depth first, each item before its children, in sibling order; the children of a collapsed
    // item are skipped with all their descendants.
    for (Node* c : n->children) {
        out.push_back(c);
        if (c->state & TVIS_EXPANDED) Rows(c, out);
    }
}

// Rebuilt on every call. Row indexes everywhere in this file are positions in this list, with no
// caching.
std::vector<Node*> Rows(Tree& t) {
    std::vector<Node*> out;
    Rows(&t.root, out);
    return out;
}

// An explicit height wins. Otherwise the height is the larger of font height plus 3 and icon
// height plus 2: a 13-pixel font with 16-pixel icons gives 18.
int RowHeight(HWND hwnd, Tree& t) {
    if (t.itemHeight > 0) return t.itemHeight;
    TEXTMETRICW tm{};
    {
        platform::WindowDc dc(hwnd);
        platform::SelectedObject font(dc.get(), FontOr(t.font));
        GetTextMetricsW(dc.get(), &tm);
    }
    int cy = 0;
    if (t.images) ImageList_GetIconSize(t.images, nullptr, &cy);
    return std::max(static_cast<int>(tm.tmHeight) + 3, cy + 2);
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Left edge of an item's button column.
int IndentOf(HWND hwnd, const Tree& t, const Node* n) {
    // TVS_LINESATROOT gives top-level items a button column too, which moves everything one indent
    // right. With indent 19, a level-1 item starts at 19, or at 38 with the style.
    int level = Level(n);
    if (StyleOf(hwnd) & TVS_LINESATROOT) ++level;
    return level * t.indent;
}

struct RowParts {
    RECT row{};
    RECT button{};
    RECT icon{};
    RECT label{};
};

// Lays out one row: the button column one indent left of the item's x, then the icon if there is
// an image list, then a label as wide as the text plus 4. `measure` is any DC usable for text
// width. Rows above `top` get negative y.
RowParts PartsOf(HWND hwnd, Tree& t, Node* n, int rowIndex, HDC measure) {
    RowParts p;
    RECT client;
    GetClientRect(hwnd, &client);
    int h = RowHeight(hwnd, t);
    int y = (rowIndex - t.top) * h;
    p.row = RECT{0, y, client.right, y + h};
    int x = IndentOf(hwnd, t, n);
    // For a top-level item without TVS_LINESATROOT, this column starts at minus one indent,
    // outside the client.
    p.button = RECT{x - t.indent, y, x, y + h};
    int cx = 0;
    if (t.images) ImageList_GetIconSize(t.images, &cx, nullptr);
    p.icon = RECT{x, y, x + cx, y + h};
    // A 3-pixel gap separates icon and label; with no image list there is no gap.
    x += cx ? cx + 3 : 0;
    // Bold items are measured in the bold font, falling back to the normal font until EnsureBold
    // has made one.
    HFONT font = (n->state & TVIS_BOLD) && t.bold ? t.bold : FontOr(t.font);
    SIZE size{};
    {
        platform::SelectedObject selected(measure, font);
        GetTextExtentPoint32W(measure, n->text.c_str(), static_cast<int>(n->text.size()), &size);
    }
    p.label = RECT{x, y, x + size.cx + 4, y + h};
    return p;
}

// Made once per font, from the LOGFONT of the font in use with only the weight changed.
void EnsureBold(Tree& t) {
    if (t.bold) return;
    LOGFONTW lf{};
    GetObjectW(FontOr(t.font), sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    t.bold = CreateFontIndirectW(&lf);
}

void Paint(HWND hwnd, Tree& t, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const COLORREF back = t.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : t.bk;
    FillColor(dc, client, back);
    EnsureBold(t);
    platform::SelectedObject font(dc, FontOr(t.font));
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The parent's answer to the prepaint stage steers the rest. CDRF_SKIPDEFAULT stops here,
    // CDRF_NOTIFYITEMDRAW asks for a stage per row, and CDRF_NOTIFYPOSTPAINT asks for a final
    // stage.
    LRESULT pre = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    if (pre & CDRF_SKIPDEFAULT) return;
    const bool focused = GetFocus() == hwnd;
    const bool showSel = focused || (StyleOf(hwnd) & TVS_SHOWSELALWAYS);
    std::vector<Node*> rows = Rows(t);
    platform::UniqueGdiObject<HPEN> dotted(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    // Starts at `top`, so rows scrolled off the top are never laid out. The first row whose top
    // reaches the client bottom ends the loop.
    for (int i = t.top; i < static_cast<int>(rows.size()); ++i) {
        Node* n = rows[static_cast<size_t>(i)];
        RowParts p = PartsOf(hwnd, t, n, i, dc);
        if (p.row.top >= client.bottom) break;
        // The id is kept because the item prepaint handler may delete the item; the node is looked
        // up again by id afterwards.
        const uintptr_t id = n->id;
        cd.nmcd.rc = p.row;
        cd.nmcd.dwItemSpec = id;
        cd.nmcd.uItemState = (n->state & TVIS_SELECTED) ? CDIS_SELECTED : 0;
        cd.nmcd.lItemlParam = n->param;
        cd.clrText = t.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : t.text;
        cd.clrTextBk = back;
        cd.iLevel = Level(n);
        LRESULT answer = CDRF_DODEFAULT;
        if (pre & CDRF_NOTIFYITEMDRAW) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            answer = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            n = Find(t, reinterpret_cast<HTREEITEM>(id));
            if (!n) break;  // the handler deleted it
        }
        if (!(answer & CDRF_SKIPDEFAULT)) {
            // Lines and button.
            const int midY = (p.row.top + p.row.bottom) / 2;
            const int midX = (p.button.left + p.button.right) / 2;
            // Lines are drawn for top-level items only with TVS_LINESATROOT. For the last sibling
            // the vertical stops at mid-row, forming an L; otherwise it runs the full row. The
            // stub reaches to 2 pixels short of the icon column.
            if ((StyleOf(hwnd) & TVS_HASLINES) && (n->parent != &t.root || (StyleOf(hwnd) & TVS_LINESATROOT))) {
                platform::SelectedObject pen(dc, dotted.get());
                MoveToEx(dc, midX, p.row.top, nullptr);
                bool last = n->parent->children.back() == n;
                LineTo(dc, midX, last ? midY : p.row.bottom);
                MoveToEx(dc, midX, midY, nullptr);
                LineTo(dc, p.button.right - 2, midY);
                // Ancestors' continuing lines.
                int x = midX;
                // Each ancestor one indent further left that still has a later sibling gets a
                // vertical through this row, so its line carries on down to that sibling.
                for (Node* a = n->parent; a && a->parent; a = a->parent) {
                    x -= t.indent;
                    if (a->parent->children.back() != a &&
                        (a->parent != &t.root || (StyleOf(hwnd) & TVS_LINESATROOT))) {
                        MoveToEx(dc, x, p.row.top, nullptr);
                        LineTo(dc, x, p.row.bottom);
                    }
                }
            }
            if ((StyleOf(hwnd) & TVS_HASBUTTONS) && HasChildren(n) &&
                (n->parent != &t.root || (StyleOf(hwnd) & TVS_LINESATROOT))) {
                // A 9 by 9 box centred in the button column. The minus is always drawn, and a
                // vertical stroke turns it into a plus while the item is collapsed.
                RECT b{midX - 4, midY - 4, midX + 5, midY + 5};
                FillColor(dc, b, GetSysColor(COLOR_WINDOW));
                FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
                platform::UniqueGdiObject<HPEN> sign(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
                platform::SelectedObject pen(dc, sign.get());
                MoveToEx(dc, midX - 2, midY, nullptr);
                LineTo(dc, midX + 3, midY);
                if (!(n->state & TVIS_EXPANDED)) {
                    MoveToEx(dc, midX, midY - 2, nullptr);
                    LineTo(dc, midX, midY + 3);
                }
            }
            if (t.images) {
                int image = (n->state & TVIS_SELECTED) && n->selectedImage >= 0 ? n->selectedImage : n->image;
                int cy = 0;
                ImageList_GetIconSize(t.images, nullptr, &cy);
                // The icon is centred vertically in the row.
                if (image >= 0) ImageList_Draw(t.images, image, dc, p.icon.left, (p.row.top + p.row.bottom - cy) / 2, ILD_TRANSPARENT);
            }
            // The highlight shows only with focus, unless TVS_SHOWSELALWAYS is set. A
            // drop-highlighted item is lit the same way as a selected one.
            const bool lit = showSel && (n->state & (TVIS_SELECTED | TVIS_DROPHILITED));
            const COLORREF fore = lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : cd.clrText;
            RECT label = p.label;
            // TVS_FULLROWSELECT stretches the highlight and the focus rectangle to the client's
            // right edge.
            if (StyleOf(hwnd) & TVS_FULLROWSELECT) label.right = client.right;
            if (lit) FillColor(dc, label, GetSysColor(COLOR_HIGHLIGHT));
            else if (cd.clrTextBk != back) FillColor(dc, label, cd.clrTextBk);
            // With CDRF_NEWFONT the font the handler selected into the DC stays.
            if (!(answer & CDRF_NEWFONT)) {
                SelectObject(dc, (n->state & TVIS_BOLD) ? t.bold : FontOr(t.font));
            }
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, fore);
            RECT text = p.label;
            text.left += 2;
            // The text rectangle reaches the client edge, so the 4-pixel slack in the measured
            // label never cuts text off.
            text.right = std::max<int>(text.right, client.right);
            DrawTextW(dc, n->text.c_str(), static_cast<int>(n->text.size()), &text,
                      DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (focused && (n->state & TVIS_SELECTED)) DrawFocusRect(dc, &label);
        }
        if (answer & CDRF_NOTIFYPOSTPAINT) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
        }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.rc = client;
        cd.nmcd.dwItemSpec = 0;
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

// Fills the TVITEMW sent in notifications with handle, state and lParam, but no text. A null node
// gives an all-zero item.
TVITEMW Describe(const Node* n) {
    TVITEMW item{};
    if (!n) return item;
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = HandleOf(n);
    item.state = n->state;
    item.lParam = n->param;
    return item;
}

int VisibleCount(HWND hwnd, Tree& t) {
    RECT client;
    GetClientRect(hwnd, &client);
    // Counts whole rows only: a 100-pixel client with 18-pixel rows holds 5.
    return std::max(0, static_cast<int>(client.bottom / RowHeight(hwnd, t)));
}

// Expands every ancestor, but not the item itself, without expansion notifications. Then it
// scrolls the fewest rows needed: an item above the view becomes the top row, and one below
// becomes the last. With top 0 and 5 rows shown, row 7 sets top to 3.
void EnsureVisible(HWND hwnd, Tree& t, Node* n) {
    for (Node* p = n->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED;
    std::vector<Node*> rows = Rows(t);
    auto at = static_cast<int>(std::find(rows.begin(), rows.end(), n) - rows.begin());
    int shown = std::max(1, VisibleCount(hwnd, t));
    if (at < t.top) t.top = at;
    else if (at >= t.top + shown) t.top = at - shown + 1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void ClampTop(HWND hwnd, Tree& t) {
    int count = static_cast<int>(Rows(t).size());
    // Keeps `top` between 0 and the row count minus the visible count, so the last screen stays
    // full when there are enough rows. With 20 rows and 5 visible, top ranges from 0 to 15.
    t.top = std::clamp(t.top, 0, std::max(0, count - std::max(1, VisibleCount(hwnd, t))));
}

// The vertical bar over the shown rows (expanded branches count). Showing
// it narrows the client area, which changes no row count, so one pass does.
void SyncBar(HWND hwnd, Tree& t) {
    if (t.syncingBar) return;
    t.syncingBar = true;
    const int rows = static_cast<int>(Rows(t).size());
    if (!(StyleOf(hwnd) & TVS_NOSCROLL)) {
        ClampTop(hwnd, t);
        // The range runs over every row with a page of one screen; 20 rows with 5 visible give a
        // maximum of 19 and a page of 5. SyncScrollBar hides the bar once the page covers the
        // range.
        SyncScrollBar(hwnd, SB_VERT, rows - 1, std::max(1, VisibleCount(hwnd, t)), t.top);
    }
    t.syncingBar = false;
}

// Reselecting the current item succeeds without notifying. Otherwise TVN_SELCHANGING can veto by
// returning non-zero; if it doesn't, the selected bit moves, the new item is scrolled into view,
// and TVN_SELCHANGED reports the old and new items. A null `n` clears the selection.
bool Select(HWND hwnd, Tree& t, Node* n, UINT action) {
    if (n == t.selected) return true;
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemOld = Describe(t.selected);
    nm.itemNew = Describe(n);
    if (Notify(hwnd, &nm.hdr, TVN_SELCHANGINGW)) return false;
    Node* old = t.selected;
    if (old) old->state &= ~static_cast<UINT>(TVIS_SELECTED);
    t.selected = n;
    if (n) {
        n->state |= TVIS_SELECTED;
        EnsureVisible(hwnd, t, n);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // The structure is rebuilt, because the first handler may have written into it. `itemOld` now
    // describes the old item after its selected bit was cleared.
    nm = NMTREEVIEWW{};
    nm.action = action;
    nm.itemOld = Describe(old);
    nm.itemNew = Describe(n);
    Notify(hwnd, &nm.hdr, TVN_SELCHANGEDW);
    return true;
}

// Asking for the state an item already has notifies nothing and returns whether it has children.
// With `notify` false, as for TVM_EXPAND, both notifications are skipped.
bool Expand(HWND hwnd, Tree& t, Node* n, UINT code, bool notify) {
    if (!n || n == &t.root) return false;
    // TVE_TOGGLE resolves against the current state. Any other code that is not TVE_EXPAND
    // collapses.
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !(n->state & TVIS_EXPANDED));
    if (expand == ((n->state & TVIS_EXPANDED) != 0)) return !n->children.empty();
    NMTREEVIEWW nm{};
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew = Describe(n);
    if (notify && Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDINGW)) return false;
    // The TVN_ITEMEXPANDING handler may delete the item, so it is found again by id.
    const uintptr_t id = n->id;
    n = Find(t, reinterpret_cast<HTREEITEM>(id));
    if (!n) return false;
    if (expand) n->state |= TVIS_EXPANDED;
    else n->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    // A collapsed branch gives the selection to its root.
    if (!expand && t.selected) {
        // The walk starts at the selected item's parent, so collapsing the selected item itself
        // keeps the selection. Only a selection hidden inside the branch moves, and that move goes
        // through Select with its notifications.
        for (Node* p = t.selected->parent; p; p = p->parent) {
            if (p == n) {
                Select(hwnd, t, n, TVC_UNKNOWN);
                break;
            }
        }
    }
    // Collapsing shortens the row list, which can leave `top` past its new limit.
    ClampTop(hwnd, t);
    InvalidateRect(hwnd, nullptr, TRUE);
    nm.itemNew = Describe(n);
    if (notify) Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDEDW);
    return true;
}

// Removes a subtree, children first. The child list is copied because each recursive call erases
// itself from it. Deleting the root empties the tree but keeps the sentinel. A deleted selection
// is cleared without TVN_SELCHANGED.
void Delete(Tree& t, Node* n) {
    for (Node* c : std::vector<Node*>(n->children)) Delete(t, c);
    n->children.clear();
    if (t.selected == n) t.selected = nullptr;
    if (n == &t.root) return;
    auto& siblings = n->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), n));
    // Erasing from the table frees `n`, so nothing may touch it after this line.
    t.nodes.erase(n->id);
}

// Sorts a client point into above, below, past the last row, or a part of a row. The parts are
// tested from the right, so the label wins where it meets the icon. `hItem` is set whenever a row
// is hit.
Node* HitTest(HWND hwnd, Tree& t, TVHITTESTINFO* info) {
    info->hItem = nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    if (info->pt.y < 0) { info->flags = TVHT_ABOVE; return nullptr; }
    if (info->pt.y >= client.bottom) { info->flags = TVHT_BELOW; return nullptr; }
    int h = RowHeight(hwnd, t);
    // With 18-pixel rows and top 3, y = 40 falls in row 3 + 2 = 5.
    int index = t.top + info->pt.y / h;
    std::vector<Node*> rows = Rows(t);
    if (index >= static_cast<int>(rows.size())) { info->flags = TVHT_NOWHERE; return nullptr; }
    Node* n = rows[static_cast<size_t>(index)];
    HDC dc = GetDC(hwnd);
    RowParts p = PartsOf(hwnd, t, n, index, dc);
    ReleaseDC(hwnd, dc);
    info->hItem = HandleOf(n);
    int x = info->pt.x;
    // Everything right of the label's end counts as right of the item, including the area full-row
    // select adds.
    if (x >= p.label.right) info->flags = TVHT_ONITEMRIGHT;
    else if (x >= p.label.left) info->flags = TVHT_ONITEMLABEL;
    else if (x >= p.icon.left && p.icon.right > p.icon.left) info->flags = TVHT_ONITEMICON;
    else if (x >= p.button.left && HasChildren(n) && (StyleOf(hwnd) & TVS_HASBUTTONS)) info->flags = TVHT_ONITEMBUTTON;
    else info->flags = TVHT_ONITEMINDENT;
    return n;
}

// Navigation over the rows of expanded branches. With nothing selected, `at` equals the count, and
// Up or Down selects the first row. A page is one less than a screenful.
void Key(HWND hwnd, Tree& t, UINT vk) {
    std::vector<Node*> rows = Rows(t);
    if (rows.empty()) return;
    auto at = static_cast<int>(std::find(rows.begin(), rows.end(), t.selected) - rows.begin());
    const int count = static_cast<int>(rows.size());
    Node* n = at < count ? rows[static_cast<size_t>(at)] : nullptr;
    int page = std::max(1, VisibleCount(hwnd, t) - 1);
    int next = at;
    switch (vk) {
    case VK_UP: next = n ? at - 1 : 0; break;
    case VK_DOWN: next = n ? at + 1 : 0; break;
    case VK_PRIOR: next = at - page; break;
    case VK_NEXT: next = at + page; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_ADD: case VK_RIGHT:
        // Right or plus on a collapsed parent expands it. Right on an item that has children moves
        // to the next row, which is the first child once the item is expanded.
        if (n && HasChildren(n) && !(n->state & TVIS_EXPANDED)) { Expand(hwnd, t, n, TVE_EXPAND, true); return; }
        if (n && vk == VK_RIGHT && !n->children.empty()) next = at + 1;
        break;
    case VK_SUBTRACT: case VK_LEFT:
        // Left or minus collapses an expanded item. Left on a collapsed item below the top level
        // selects its parent.
        if (n && (n->state & TVIS_EXPANDED)) { Expand(hwnd, t, n, TVE_COLLAPSE, true); return; }
        if (n && vk == VK_LEFT && n->parent != &t.root) { Select(hwnd, t, n->parent, TVC_BYKEYBOARD); return; }
        return;
    case VK_RETURN: {
        NMHDR hdr{};
        Notify(hwnd, &hdr, NM_RETURN);
        return;
    }
    default: return;
    }
    // The clamp keeps the move inside the list: with 20 rows and a page of 4, Page Down from row 3
    // goes to row 7 and from row 18 to row 19.
    next = std::clamp(next, 0, count - 1);
    Select(hwnd, t, rows[static_cast<size_t>(next)], TVC_BYKEYBOARD);
}

}  // namespace

namespace {

// Messages that never change the rows, their height or the client area.
bool KeepsBar(UINT msg) {
    switch (msg) {
    case WM_NCCREATE:
    case WM_NCDESTROY:
    case WM_DESTROY:
    case WM_NCCALCSIZE:
    case WM_NCHITTEST:
    case WM_NCPAINT:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_GETDLGCODE:
    case WM_GETFONT:
    case WM_TIMER:
        return true;
    default:
        return false;
    }
}

LRESULT TreeViewMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

// Every message not listed in KeepsBar is followed by SyncBar, so inserts, deletes, expansion,
// scrolling and resizing all update the bar without each handler doing it. The state is fetched
// after the handler has run.
LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = TreeViewMessage(hwnd, msg, wParam, lParam);
    if (KeepsBar(msg)) return result;
    if (Tree* t = StateOf<Tree>(hwnd)) SyncBar(hwnd, *t);
    return result;
}

namespace {

LRESULT TreeViewMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Tree* t = StateOf<Tree>(hwnd);
    if (!t && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new Tree);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        // The bold font belongs to the tree, so it is deleted before the state is freed.
        if (t->bold) DeleteObject(t->bold);
        FreeState(hwnd, t);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wParam);
        // The bold font is derived from the old font, so it is dropped here and made again from
        // the new font on the next paint.
        if (t->bold) DeleteObject(t->bold);
        t->bold = nullptr;
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t->font);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // The flag is saved and restored, so a nested WM_PAINT leaves it set until the outer paint
        // ends.
        const bool nested = t->painting;
        t->painting = true;
        PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *t, dc); });
        t->painting = nested;
        return 0;
    }
    case WM_SIZE:
        ClampTop(hwnd, *t);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        TVHITTESTINFO info{};
        info.pt = POINT{XOf(lParam), YOf(lParam)};
        Node* n = HitTest(hwnd, *t, &info);
        // A click on a button toggles the item and sends no NM_CLICK.
        if (msg == WM_LBUTTONDOWN && n && info.flags == TVHT_ONITEMBUTTON) {
            Expand(hwnd, *t, n, TVE_TOGGLE, true);
            return 0;
        }
        // A left click selects on the label or icon, or to the right of the label with
        // TVS_FULLROWSELECT. Clicks in the indent or past the last row, and right clicks, select
        // nothing.
        if (msg == WM_LBUTTONDOWN && n && (info.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) &&
            ((info.flags & TVHT_ONITEM) || (StyleOf(hwnd) & TVS_FULLROWSELECT))) {
            Select(hwnd, *t, n, TVC_BYMOUSE);
        }
        NMHDR hdr{};
        Notify(hwnd, &hdr, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_RCLICK);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        TVHITTESTINFO info{};
        info.pt = POINT{XOf(lParam), YOf(lParam)};
        Node* n = HitTest(hwnd, *t, &info);
        if (n && info.flags == TVHT_ONITEMBUTTON) {
            Expand(hwnd, *t, n, TVE_TOGGLE, true);
            return 0;
        }
        // The NM_DBLCLK handler may delete the item, so only its id is kept.
        const uintptr_t id = n ? n->id : 0;
        NMHDR hdr{};
        // A non-zero answer keeps the item as it is.
        if (Notify(hwnd, &hdr, NM_DBLCLK) == 0 && id && (info.flags & TVHT_ONITEM)) {
            // Find returns null for an item deleted meanwhile, and Expand then does nothing.
            Expand(hwnd, *t, Find(*t, reinterpret_cast<HTREEITEM>(id)), TVE_TOGGLE, true);
        }
        return 0;
    }
    case WM_KEYDOWN:
        Key(hwnd, *t, static_cast<UINT>(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // Each 40 units of delta scroll one row, so a standard notch of 120 moves 3 rows. A
        // positive delta scrolls up.
        int delta = static_cast<short>(HIWORD(wParam));
        t->top -= delta / 40;
        ClampTop(hwnd, *t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_VSCROLL: {
        int pos = 0;
        // Only the tree's own bar is handled; a bar control in lParam is ignored. ScrollRequest
        // turns the code into a target top row, with a line of 1 and a page of one screen.
        if (lParam || !ScrollRequest(hwnd, SB_VERT, LOWORD(wParam), 1, &pos)) return 0;
        if (pos == t->top) return 0;
        t->top = pos;
        ClampTop(hwnd, *t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case TVM_INSERTITEMW: {
        auto* in = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        if (!in) return 0;
        // A null parent means top level. A handle that isn't found fails the insert with 0.
        Node* parent = in->hParent ? Find(*t, in->hParent) : &t->root;
        if (!parent) return 0;
        auto node = std::make_unique<Node>();
        Node* n = node.get();
        n->id = t->nextId++;
        n->parent = parent;
        const TVITEMW& item = in->item;
        if (item.mask & TVIF_TEXT) n->text = TextIn(item.pszText);
        if (item.mask & TVIF_IMAGE) n->image = item.iImage;
        if (item.mask & TVIF_SELECTEDIMAGE) n->selectedImage = item.iSelectedImage;
        if (item.mask & TVIF_PARAM) n->param = item.lParam;
        if (item.mask & TVIF_CHILDREN) n->childrenFlag = item.cChildren;
        // Only the bits named in `stateMask` are taken, and the selected bit is dropped, because
        // selection is kept through `selected`.
        if (item.mask & TVIF_STATE) n->state = item.state & item.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
        auto& siblings = parent->children;
        auto at = siblings.end();
        // TVI_FIRST inserts at the front. TVI_SORT inserts before the first sibling whose text
        // compares greater, by code unit, so equal texts keep their insertion order. A sibling's
        // handle inserts after that sibling. TVI_LAST, null, or a handle that is not a sibling
        // appends.
        if (in->hInsertAfter == TVI_FIRST) {
            at = siblings.begin();
        } else if (in->hInsertAfter == TVI_SORT) {
            at = std::find_if(siblings.begin(), siblings.end(), [&](Node* s) { return s->text > n->text; });
        } else if (in->hInsertAfter != TVI_LAST && in->hInsertAfter) {
            Node* after = Find(*t, in->hInsertAfter);
            auto found = std::find(siblings.begin(), siblings.end(), after);
            if (found != siblings.end()) at = found + 1;
        }
        siblings.insert(at, n);
        // The table owns the node from here on.
        t->nodes.emplace(n->id, std::move(node));
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(HandleOf(n));
    }
    case TVM_DELETEITEM: {
        Node* n = Find(*t, reinterpret_cast<HTREEITEM>(lParam));
        // A null handle deletes every item; a handle that isn't found fails.
        if (!n && lParam) return FALSE;
        Delete(*t, n ? n : &t->root);
        ClampTop(hwnd, *t);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_EXPAND:
        // Only the low two bits of the action count, and no expansion notifications are sent.
        return Expand(hwnd, *t, Find(*t, reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam) & 3, false);
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        HTREEITEM h;
        // The item handle comes in the first bytes of the RECT buffer, which then receives the
        // label rectangle if wParam is non-zero, else the whole row. An item inside a collapsed
        // branch fails.
        std::memcpy(&h, r, sizeof(h));
        Node* n = Find(*t, h);
        if (!n || n == &t->root) return FALSE;
        std::vector<Node*> rows = Rows(*t);
        auto at = std::find(rows.begin(), rows.end(), n);
        if (at == rows.end()) return FALSE;
        HDC dc = GetDC(hwnd);
        RowParts p = PartsOf(hwnd, *t, n, static_cast<int>(at - rows.begin()), dc);
        ReleaseDC(hwnd, dc);
        *r = wParam ? p.label : p.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        // Counts every item, not the sentinel.
        return static_cast<LRESULT>(t->nodes.size());
    case TVM_GETINDENT:
        return t->indent;
    case TVM_SETINDENT:
        // Indents below 8 pixels are raised to 8.
        t->indent = std::max(8, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TVM_SETIMAGELIST: {
        HIMAGELIST old = t->images;
        // Only the normal list is stored. Any other kind replaces nothing, but the current normal
        // list is still returned.
        if (wParam == TVSIL_NORMAL) t->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_NORMAL ? t->images : nullptr);
    case TVM_GETNEXTITEM: {
        Node* n = Find(*t, reinterpret_cast<HTREEITEM>(lParam));
        switch (wParam) {
        // Queries that need no item in lParam are answered first.
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(HandleOf(t->root.children.empty() ? nullptr : t->root.children.front()));
        case TVGN_CARET: return reinterpret_cast<LRESULT>(HandleOf(t->selected));
        case TVGN_DROPHILITE:
            // Returns the first drop-highlighted item found in table order; TVM_SELECTITEM keeps
            // at most one such item.
            for (auto& kv : t->nodes) {
                if (kv.second->state & TVIS_DROPHILITED) return reinterpret_cast<LRESULT>(HandleOf(kv.second.get()));
            }
            return 0;
        case TVGN_FIRSTVISIBLE: {
            std::vector<Node*> rows = Rows(*t);
            return t->top < static_cast<int>(rows.size()) ? reinterpret_cast<LRESULT>(HandleOf(rows[static_cast<size_t>(t->top)])) : 0;
        }
        case TVGN_LASTVISIBLE: {
            std::vector<Node*> rows = Rows(*t);
            // Returns the last of all rows in expanded branches, wherever the view is scrolled.
            return rows.empty() ? 0 : reinterpret_cast<LRESULT>(HandleOf(rows.back()));
        }
        default: break;
        }
        // The remaining relations need a real item.
        if (!n || n == &t->root) return 0;
        auto& siblings = n->parent->children;
        auto pos = std::find(siblings.begin(), siblings.end(), n);
        switch (wParam) {
        case TVGN_NEXT: return pos + 1 < siblings.end() ? reinterpret_cast<LRESULT>(HandleOf(*(pos + 1))) : 0;
        case TVGN_PREVIOUS: return pos != siblings.begin() ? reinterpret_cast<LRESULT>(HandleOf(*(pos - 1))) : 0;
        case TVGN_PARENT: return n->parent == &t->root ? 0 : reinterpret_cast<LRESULT>(HandleOf(n->parent));
        case TVGN_CHILD: return n->children.empty() ? 0 : reinterpret_cast<LRESULT>(HandleOf(n->children.front()));
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            // Visible here means inside expanded branches, not necessarily on screen.
            std::vector<Node*> rows = Rows(*t);
            auto at = std::find(rows.begin(), rows.end(), n);
            if (at == rows.end()) return 0;
            if (wParam == TVGN_NEXTVISIBLE) return at + 1 < rows.end() ? reinterpret_cast<LRESULT>(HandleOf(*(at + 1))) : 0;
            return at != rows.begin() ? reinterpret_cast<LRESULT>(HandleOf(*(at - 1))) : 0;
        }
        default: return 0;
        }
    }
    case TVM_SELECTITEM: {
        Node* n = lParam ? Find(*t, reinterpret_cast<HTREEITEM>(lParam)) : nullptr;
        if (lParam && !n) return FALSE;
        // The drop highlight moves to `n`, or is cleared by a null handle; the selection is
        // untouched.
        if (wParam == TVGN_DROPHILITE) {
            for (auto& kv : t->nodes) kv.second->state &= ~static_cast<UINT>(TVIS_DROPHILITED);
            if (n) n->state |= TVIS_DROPHILITED;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        // Brings `n` to the top row as far as ClampTop allows; near the end of the list it may sit
        // lower.
        if (wParam == TVGN_FIRSTVISIBLE && n) {
            EnsureVisible(hwnd, *t, n);
            std::vector<Node*> rows = Rows(*t);
            t->top = static_cast<int>(std::find(rows.begin(), rows.end(), n) - rows.begin());
            ClampTop(hwnd, *t);
            return TRUE;
        }
        // Any other flag is treated as the caret: it goes through Select, and a null handle clears
        // the selection.
        return Select(hwnd, *t, n, TVC_UNKNOWN);
    }
    case TVM_GETVISIBLECOUNT:
        return VisibleCount(hwnd, *t);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        return reinterpret_cast<LRESULT>(HandleOf(HitTest(hwnd, *t, info)));
    }
    case TVM_ENSUREVISIBLE: {
        Node* n = Find(*t, reinterpret_cast<HTREEITEM>(lParam));
        if (!n || n == &t->root) return FALSE;
        EnsureVisible(hwnd, *t, n);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        int old = RowHeight(hwnd, *t);
        // The height comes as a signed 16-bit value in the low word; zero or negative returns to
        // the font-based height. The height in effect before is returned.
        t->itemHeight = static_cast<int>(static_cast<short>(LOWORD(wParam)));
        if (t->itemHeight < 0) t->itemHeight = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return RowHeight(hwnd, *t);
    case TVM_SETBKCOLOR: {
        COLORREF old = t->bk;
        t->bk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Returns the previous colour, or -1 if it was the default.
        return static_cast<LRESULT>(old == CLR_DEFAULT ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_SETTEXTCOLOR: {
        COLORREF old = t->text;
        t->text = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old == CLR_DEFAULT ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETITEMSTATE: {
        Node* n = Find(*t, reinterpret_cast<HTREEITEM>(wParam));
        // Only the bits named by the mask in lParam are reported.
        return n && n != &t->root ? static_cast<LRESULT>(n->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW: {
        auto* item = reinterpret_cast<TVITEMW*>(lParam);
        Node* n = item ? Find(*t, item->hItem) : nullptr;
        if (!n || n == &t->root) return FALSE;
        if (item->mask & TVIF_TEXT) CopyOut(n->text, item->pszText, item->cchTextMax);
        if (item->mask & TVIF_IMAGE) item->iImage = n->image;
        if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selectedImage;
        if (item->mask & TVIF_PARAM) item->lParam = n->param;
        if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
        // `cChildren` is reported as 0 or 1, whatever count was stored.
        if (item->mask & TVIF_CHILDREN) item->cChildren = HasChildren(n) ? 1 : 0;
        return TRUE;
    }
    case TVM_SETITEMW: {
        auto* item = reinterpret_cast<const TVITEMW*>(lParam);
        Node* n = item ? Find(*t, item->hItem) : nullptr;
        if (!n || n == &t->root) return FALSE;
        if (item->mask & TVIF_TEXT) n->text = TextIn(item->pszText);
        if (item->mask & TVIF_IMAGE) n->image = item->iImage;
        if (item->mask & TVIF_SELECTEDIMAGE) n->selectedImage = item->iSelectedImage;
        if (item->mask & TVIF_PARAM) n->param = item->lParam;
        if (item->mask & TVIF_CHILDREN) n->childrenFlag = item->cChildren;
        if (item->mask & TVIF_STATE) {
            // Selection goes through the selection path; other bits directly.
            UINT mask = item->stateMask & ~static_cast<UINT>(TVIS_SELECTED);
            n->state = (n->state & ~mask) | (item->state & mask);
            // Setting the selected bit moves the selection from the previous item without
            // TVN_SELCHANG notifications or scrolling. Clearing it on the selected item leaves
            // nothing selected.
            if (item->stateMask & TVIS_SELECTED) {
                if (item->state & TVIS_SELECTED) {
                    if (t->selected != n) {
                        if (t->selected) t->selected->state &= ~static_cast<UINT>(TVIS_SELECTED);
                        t->selected = n;
                    }
                    n->state |= TVIS_SELECTED;
                } else {
                    n->state &= ~static_cast<UINT>(TVIS_SELECTED);
                    if (t->selected == n) t->selected = nullptr;
                }
            }
            // Changed expanded bits can change the row count, which can leave `top` out of range.
            ClampTop(hwnd, *t);
        }
        if (!t->painting) InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

}  // namespace platform::commctrl
