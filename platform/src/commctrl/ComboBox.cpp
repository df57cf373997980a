// The combo box: a field showing the chosen item (or an Edit child for
// typed text) with an arrow button, and its drop list, a pop-up window of
// the "ComboLBox" class that holds the mouse while it is open.
#include "commctrl/Common.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace platform::commctrl {

namespace {

// Implements a combo box and its pop-up drop list as two window procedures that share one Combo
// state, attached to the box at WM_NCCREATE and freed at WM_NCDESTROY. The list reaches that state
// through the box handle kept in its first extra window slot; the slot is set at WM_CREATE and
// cleared at WM_DESTROY, so list messages without a live box get default handling. Keys reach
// HandleKey from the box or from its subclassed Edit child. OpenList captures the mouse to the
// list, so every click, even one outside the list, arrives at ComboListProc. Choices go through
// Choose, and opening and closing go through OpenList and CloseList, which report to the parent
// with CBN_ codes in WM_COMMAND.
constexpr int kEditId = 1001;

// One entry of the list: its text and the value stored by CB_SETITEMDATA, which is 0 until set.
struct ComboItem {
    std::u16string text;
    LPARAM data = 0;
};

// Per-box state, shared by the box procedure, the list procedure and the Edit subclass.
struct Combo {
    HWND hwnd = nullptr;
    HWND edit = nullptr;  // CBS_DROPDOWN only
    HWND list = nullptr;  // the drop list, while the box lives
    std::vector<ComboItem> items;
    // Index of the chosen item, or -1 for none; Insert and CB_DELETESTRING shift it so it keeps
    // naming the same item.
    int cur = -1;
    int hot = -1;        // the highlighted row of the open list
    int top = 0;         // the first row the open list shows
    bool dropped = false;
    bool focused = false;
    bool ignoreNextUp = false;  // the button-up of the click that opened the list
    HFONT font = nullptr;
    // Row and field height: text height plus 2, from WM_CREATE or WM_SETFONT, or set by
    // CB_SETITEMHEIGHT. ClosedHeight and all row layout derive from it.
    int itemHeight = 0;
    int dropHeight = 0;  // the height the box was created with: room for the list
    // Upper limit on the rows the open list shows; CB_SETMINVISIBLE accepts only positive values.
    int minVisible = 30;
    // 0 means the list is as wide as the box; the list uses whichever of the two is larger.
    int droppedWidth = 0;
    // While set, the EN_CHANGE and EN_UPDATE the edit sends are not passed on to the parent as
    // CBN_EDITCHANGE or CBN_EDITUPDATE.
    bool editSync = false;  // the box itself is changing the edit's text
    // While set, WM_CAPTURECHANGED leaves the list open, because the bar's tracking takes the
    // mouse for a time.
    bool trackingBar = false;  // the open list's scroll bar holds the mouse

    // Read on every call, so a style changed after creation takes effect at once.
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
    // The low two style bits hold the kind: CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST.
    DWORD Kind() const { return Style() & 3; }
    // Only these two kinds get an Edit child; every other kind paints the chosen item itself.
    bool HasEdit() const { return Kind() == CBS_DROPDOWN || Kind() == CBS_SIMPLE; }
    int Count() const { return static_cast<int>(items.size()); }
};

// ComboBoxProc and EditSubclass treat a null result as a window with no box state.
Combo* ComboOf(HWND hwnd) { return StateOf<Combo>(hwnd); }

// Lowers each pair of code units with towlower, then compares them. When one string is a prefix of
// the other, the shorter one sorts first: "abc" against "ABD" gives -1, and "ab" against "ABC"
// gives -1.
int CompareFolded(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(static_cast<wint_t>(a[i]));
        const wint_t y = std::towlower(static_cast<wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithFolded(const std::u16string& text, const std::u16string& prefix) {
    // An empty prefix matches every item.
    return text.size() >= prefix.size() && CompareFolded(text.substr(0, prefix.size()), prefix) == 0;
}

// Puts the control id in the low word and the code in the high word. The send is synchronous, so
// the parent may destroy the box before it returns.
void NotifyParent(const Combo& c, int code) {
    HWND parent = GetParent(c.hwnd);
    if (!parent) return;
    const int id = static_cast<int>(GetWindowLongPtrW(c.hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, static_cast<WORD>(code)), reinterpret_cast<LPARAM>(c.hwnd));
}

int MeasureItemHeight(HFONT font) {
    platform::WindowDc dc(nullptr);
    platform::SelectedObject selected(dc.get(), FontOr(font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    // With a text height of 13 the result is 15; a very small font still gives at least 8.
    return std::max(8, static_cast<int>(tm.tmHeight) + 2);
}

// The closed box: the field's height plus its sunken edge.
int ClosedHeight(const Combo& c) { return c.itemHeight + 6; }

RECT ArrowRect(const Combo& c) {
    RECT r;
    GetClientRect(c.hwnd, &r);
    InflateRect(&r, -2, -2);
    // The arrow takes the right SM_CXVSCROLL pixels inside the 2-pixel edge. For a 100-pixel
    // client and a metric of 17, it spans 81..98. Its left edge never goes past the inset left
    // edge in a narrow box.
    r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    return r;
}

RECT FieldRect(const Combo& c) {
    RECT r;
    GetClientRect(c.hwnd, &r);
    InflateRect(&r, -2, -2);
    // The field is everything left of the arrow, inside the same edge.
    r.right = ArrowRect(c).left;
    return r;
}

void PlaceEdit(const Combo& c) {
    if (!c.edit) return;
    RECT f = FieldRect(c);
    // The edit sits 1 pixel inside the field, and its size is clamped to 0 so a tiny box never
    // gives a negative width or height.
    MoveWindow(c.edit, f.left + 1, f.top + 1, std::max(0, static_cast<int>(f.right - f.left - 1)), std::max(0, static_cast<int>(f.bottom - f.top - 1)),
               TRUE);
}

void SetEditText(Combo& c, const std::u16string& text) {
    if (!c.edit) return;
    // Raised around the change, so the EN_CHANGE and EN_UPDATE it causes reach WM_COMMAND while
    // editSync holds and are not reported.
    c.editSync = true;
    SetWindowTextW(c.edit, text.c_str());
    // Selects the whole new text, so typing replaces it.
    SendMessageW(c.edit, EM_SETSEL, 0, -1);
    c.editSync = false;
}

int VisibleRows(const Combo& c) {
    // Limited first by the item count and minVisible.
    int rows = std::min(c.Count(), c.minVisible);
    if (c.dropHeight > ClosedHeight(c) && !(c.Style() & CBS_NOINTEGRALHEIGHT))
        rows = std::min(rows, std::max(1, (c.dropHeight - ClosedHeight(c) - 2) / c.itemHeight));
    // Always at least 1, even with no items, so the list and the paging keys have a non-zero page.
    return std::max(rows, 1);
}

// The open list's bar over its rows.
void SyncListBar(Combo& c) {
    // Runs before each list paint and after each scroll, so the bar follows top.
    if (c.list) SyncScrollBar(c.list, SB_VERT, c.Count() - 1, VisibleRows(c), c.top);
}

void EnsureRowShown(Combo& c, int row) {
    const int rows = VisibleRows(c);
    // A negative row, meaning nothing hot, leaves top as it is, without the clamp below.
    if (row < 0) return;
    if (row < c.top) c.top = row;
    if (row >= c.top + rows) c.top = row - rows + 1;
    // Scrolls as little as needed, then keeps the last page full. With 10 rows and 25 items,
    // showing row 22 from top 0 gives top 13, which is within the maximum of 15.
    c.top = std::clamp(c.top, 0, std::max(0, c.Count() - rows));
}

// Changes the chosen item; `user` tells the parent (CBN_SELCHANGE).
void Choose(Combo& c, int index, bool user) {
    // Any index out of range clears the choice instead of failing.
    if (index < -1 || index >= c.Count()) index = -1;
    const bool changed = index != c.cur;
    c.cur = index;
    // Choosing -1 leaves the edit text as it is; CB_SETCURSEL clears it separately.
    if (c.HasEdit() && index >= 0) SetEditText(c, c.items[static_cast<size_t>(index)].text);
    InvalidateRect(c.hwnd, nullptr, FALSE);
    // Programmatic choices (user false) and re-choosing the same item send no CBN_SELCHANGE.
    if (changed && user) NotifyParent(c, CBN_SELCHANGE);
}

void CloseList(Combo& c, bool pick) {
    if (!c.dropped) return;
    // Cleared before capture is released, so the WM_CAPTURECHANGED that ReleaseCapture sends finds
    // the list closed and does not re-enter CloseList.
    c.dropped = false;
    c.ignoreNextUp = false;
    if (c.list) {
        if (GetCapture() == c.list) ReleaseCapture();
        ShowWindow(c.list, SW_HIDE);
    }
    InvalidateRect(c.hwnd, nullptr, FALSE);
    // Picking with no hot row (-1) counts as a cancel. Otherwise the order is CBN_SELENDOK, then
    // CBN_SELCHANGE from Choose when the item changed, then CBN_CLOSEUP.
    if (pick && c.hot >= 0) {
        NotifyParent(c, CBN_SELENDOK);
        Choose(c, c.hot, true);
    } else {
        NotifyParent(c, CBN_SELENDCANCEL);
    }
    NotifyParent(c, CBN_CLOSEUP);
}

void OpenList(Combo& c) {
    if (c.dropped || !c.list || !IsWindowEnabled(c.hwnd)) return;
    // CBN_DROPDOWN goes first, so a parent that fills the list then is counted in the rows below.
    NotifyParent(c, CBN_DROPDOWN);
    // The parent may have destroyed the box while handling the notification.
    if (!IsWindow(c.hwnd)) return;
    // Focus moves to the edit, or to the box, so keys keep reaching HandleKey while the list is
    // open.
    if (GetFocus() != c.hwnd && GetFocus() != c.edit) SetFocus(c.edit ? c.edit : c.hwnd);
    // The list opens with the chosen item highlighted and scrolled into view from the top.
    c.hot = c.cur;
    c.top = 0;
    EnsureRowShown(c, c.hot);
    RECT box;
    GetWindowRect(c.hwnd, &box);
    // Screen coordinates from GetWindowRect place the pop-up directly. A 120-pixel box with
    // droppedWidth 0 gives 120; 11 rows of 15 pixels plus 2 for the border give a height of 167.
    const int width = std::max(c.droppedWidth, static_cast<int>(box.right - box.left));
    const int height = VisibleRows(c) * c.itemHeight + 2;
    int y = box.bottom;
    // Open upwards when the list would pass the bottom of the screen.
    if (y + height > GetSystemMetrics(SM_CYSCREEN) && box.top - height >= 0) y = box.top - height;
    // SWP_NOACTIVATE here and SW_SHOWNA below keep activation and focus with the box's window.
    SetWindowPos(c.list, HWND_TOPMOST, box.left, y, width, height, SWP_NOACTIVATE);
    SyncListBar(c);
    ShowWindow(c.list, SW_SHOWNA);
    c.dropped = true;
    InvalidateRect(c.list, nullptr, FALSE);
    InvalidateRect(c.hwnd, nullptr, FALSE);
    // Capture comes last, so from now on clicks anywhere go to ComboListProc, which closes the
    // list for clicks outside it.
    SetCapture(c.list);
}

void DrawArrow(HDC dc, const RECT& r, bool pushed, bool enabled) {
    RECT b = r;
    FillColor(dc, b, GetSysColor(COLOR_BTNFACE));
    // A pushed (open) button gets a flat shadow frame instead of a raised edge, and its triangle
    // shifts 1 pixel right and down.
    if (pushed) {
        FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        DrawEdge(dc, &b, EDGE_RAISED, BF_RECT);
    }
    // A small black triangle pointing down.
    const int cx = (r.left + r.right) / 2 + (pushed ? 1 : 0);
    const int cy = (r.top + r.bottom) / 2 - 1 + (pushed ? 1 : 0);
    const COLORREF colour = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int row = 0; row < 4; ++row) {
        // The rows are 7, 5, 3 and 1 pixels wide, centred on cx.
        for (int x = cx - 3 + row; x <= cx + 3 - row; ++x) SetPixelV(dc, x, cy - 1 + row, colour);
    }
}

void PaintBox(Combo& c, HDC dc) {
    RECT client;
    GetClientRect(c.hwnd, &client);
    const bool enabled = IsWindowEnabled(c.hwnd) != FALSE;
    // Covers the whole client, including any height below the closed field, before the sunken edge
    // is drawn over the closed height.
    FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
    RECT frame = client;
    frame.bottom = std::min(frame.bottom, static_cast<LONG>(ClosedHeight(c)));
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    RECT field = FieldRect(c);
    HBRUSH brush = nullptr;
    // The parent may supply the field's brush through WM_CTLCOLOREDIT; a null answer falls back to
    // the window or face colour.
    if (HWND parent = GetParent(c.hwnd))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(c.hwnd)));
    FillRect(dc, &field, brush ? brush : GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    DrawArrow(dc, ArrowRect(c), c.dropped, enabled);
    // With an edit, only the frame, field background and arrow are painted here.
    if (c.edit) return;  // the edit draws the field's text
    RECT text = field;
    InflateRect(&text, -1, -1);
    // Highlighted only while focused, closed and enabled; the focus rectangle below does not
    // depend on enabled.
    const bool highlight = c.focused && !c.dropped && enabled;
    if (highlight) FillColor(dc, text, GetSysColor(COLOR_HIGHLIGHT));
    if (c.cur >= 0) {
        const std::u16string& s = c.items[static_cast<size_t>(c.cur)].text;
        platform::SelectedObject font(dc, FontOr(c.font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT t = text;
        t.left += 2;
        DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (c.focused && !c.dropped) DrawFocusRect(dc, &text);
}

void PaintList(Combo& c, HWND list, HDC dc) {
    RECT client;
    GetClientRect(list, &client);
    FillColor(dc, client, GetSysColor(COLOR_WINDOW));
    platform::SelectedObject font(dc, FontOr(c.font));
    SetBkMode(dc, TRANSPARENT);
    const int rows = VisibleRows(c);
    // At most VisibleRows rows from top; fewer when the list ends earlier.
    for (int i = 0; i < rows && c.top + i < c.Count(); ++i) {
        const int index = c.top + i;
        // Row i spans itemHeight pixels from the client top; with a height of 15, row 2 covers y
        // 30 to 45.
        RECT row{client.left, client.top + i * c.itemHeight, client.right, client.top + (i + 1) * c.itemHeight};
        const bool hot = index == c.hot;
        if (hot) FillColor(dc, row, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const std::u16string& s = c.items[static_cast<size_t>(index)].text;
        RECT t = row;
        t.left += 2;
        DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// The list row under a point of the list's client area, or -1.
int RowAt(const Combo& c, HWND list, POINT p) {
    RECT client;
    GetClientRect(list, &client);
    if (!PtInRect(&client, p)) return -1;
    // y 37 with a height of 15 gives row 2, which is item top+2. Points in the empty space past
    // the last item give -1.
    const int row = p.y / std::max(1, c.itemHeight);
    const int index = c.top + row;
    return row >= 0 && row < VisibleRows(c) && index < c.Count() ? index : -1;
}

void SetHot(Combo& c, int index) {
    // Re-setting the same row does nothing, so mouse moves within a row do not repaint.
    if (index == c.hot) return;
    c.hot = index;
    EnsureRowShown(c, index);
    // Only the list repaints; the field still shows cur until the list closes with a pick.
    if (c.list) InvalidateRect(c.list, nullptr, FALSE);
}

// Keys the box and its edit share. Returns true when taken.
bool HandleKey(Combo& c, WPARAM key) {
    // F4 or Alt with Up or Down opens a closed list or closes an open one, and closing this way
    // picks the hot row.
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (c.dropped) CloseList(c, true);
        else OpenList(c);
        return true;
    }
    // While the list is open, movement keys change only the hot row. Escape cancels, Enter picks,
    // and any other key is left to the caller.
    if (c.dropped) {
        switch (key) {
        case VK_ESCAPE: CloseList(c, false); return true;
        case VK_RETURN: CloseList(c, true); return true;
        // With no hot row (-1), Up gives 0, the first item.
        case VK_UP: SetHot(c, std::max(0, c.hot - 1)); return true;
        // With no items, Down gives -1, so nothing becomes hot.
        case VK_DOWN: SetHot(c, std::min(c.Count() - 1, c.hot + 1)); return true;
        // A page moves one row less than the page size, so the previous edge row stays in view.
        case VK_PRIOR: SetHot(c, std::max(0, c.hot - VisibleRows(c) + 1)); return true;
        case VK_NEXT: SetHot(c, std::min(c.Count() - 1, c.hot + VisibleRows(c) - 1)); return true;
        case VK_HOME: SetHot(c, c.Count() ? 0 : -1); return true;
        case VK_END: SetHot(c, c.Count() - 1); return true;
        default: return false;
        }
    }
    // With the list closed and no items there is nothing to choose, so the key is left to the
    // caller.
    if (!c.Count()) return false;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        // With an edit, Left, Right, Home and End stay with the edit for the caret; Up and Down
        // still change the choice.
        if (c.edit && key == VK_LEFT) return false;
        // From no choice (-1), Up gives max(0, -2) = 0 and Down gives 0 too, so either key chooses
        // the first item.
        Choose(c, std::max(0, c.cur - 1), true);
        return true;
    case VK_DOWN:
    case VK_RIGHT:
        if (c.edit && key == VK_RIGHT) return false;
        Choose(c, std::min(c.Count() - 1, c.cur + 1), true);
        return true;
    case VK_HOME:
        if (c.edit) return false;
        Choose(c, 0, true);
        return true;
    case VK_END:
        if (c.edit) return false;
        Choose(c, c.Count() - 1, true);
        return true;
    default:
        return false;
    }
}

int Find(const Combo& c, int after, const std::u16string& text, bool exact) {
    const int n = c.Count();
    if (!n) return CB_ERR;
    // An out-of-range start searches from item 0.
    const int start = after < -1 || after >= n ? -1 : after;
    // Each item is tried once, wrapping past the end: with 5 items and after = 3, the order is 4,
    // 0, 1, 2, 3. When nothing matches, or the list is empty, the result is CB_ERR.
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        const std::u16string& s = c.items[static_cast<size_t>(i)].text;
        if (exact ? CompareFolded(s, text) == 0 : StartsWithFolded(s, text)) return i;
    }
    return CB_ERR;
}

int Insert(Combo& c, int at, LPCWSTR text, bool sorted) {
    ComboItem item{TextIn(text), 0};
    int index;
    if (sorted) {
        // upper_bound puts a new item after existing items that compare equal once folded, so
        // equal texts keep their insertion order. Inserting "banana" into "apple", "Cherry" gives
        // index 1.
        auto pos = std::upper_bound(c.items.begin(), c.items.end(), item, [](const ComboItem& a, const ComboItem& b) {
            return CompareFolded(a.text, b.text) < 0;
        });
        index = static_cast<int>(pos - c.items.begin());
    } else {
        // -1, or any position past the end, appends.
        index = at < 0 || at > c.Count() ? c.Count() : at;
    }
    c.items.insert(c.items.begin() + index, std::move(item));
    // A chosen item at or after the insertion point moves up one, so cur keeps naming the same
    // item.
    if (c.cur >= index) ++c.cur;
    if (c.dropped && c.list) InvalidateRect(c.list, nullptr, FALSE);
    return index;
}

LRESULT EditSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The Edit's own procedure, kept while the box subclasses it.
WNDPROC g_editProc = nullptr;

// A parent without box state leaves the edit to its own procedure. Return and Escape with the list
// closed go to the edit and dialog; every other key is offered to HandleKey first.
LRESULT EditSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND box = GetParent(hwnd);
    Combo* c = box ? ComboOf(box) : nullptr;
    if (c) {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
            if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && !c->dropped) {
                // Left to the dialog.
            } else if (HandleKey(*c, wParam)) {
                return 0;
            }
        }
        if (msg == WM_GETDLGCODE) {
            LRESULT code = CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
            // While the list is open, asking for every key makes the dialog manager deliver Enter
            // and Escape here, so they close the list.
            return c->dropped ? code | DLGC_WANTALLKEYS : code;
        }
    }
    return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The box handle stored in slot 0 at the box's WM_CREATE; it is 0 once the box starts being
    // destroyed.
    HWND box = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, 0));
    Combo* c = box && IsWindow(box) ? ComboOf(box) : nullptr;
    if (!c) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        SyncListBar(*c);
        return PaintMessage(hwnd, wParam, [&](HDC dc) { PaintList(*c, hwnd, dc); });
    case WM_MOUSEACTIVATE:
        return 3;  // MA_NOACTIVATE: the box keeps the focus and the keys
    case WM_MOUSEMOVE: {
        // Hovering over a row makes it hot; outside the rows the last hot row stays.
        const int row = RowAt(*c, hwnd, POINT{XOf(lParam), YOf(lParam)});
        if (row >= 0) SetHot(*c, row);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        RECT client;
        GetClientRect(hwnd, &client);
        POINT p{XOf(lParam), YOf(lParam)};
        c->ignoreNextUp = false;
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        // The hit test uses screen coordinates because the list's scroll bar is in the non-client
        // area.
        if (msg == WM_LBUTTONDOWN &&
            SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTVSCROLL) {
            // The list's own bar: it follows the mouse, then the list takes
            // the mouse back and stays open.
            c->trackingBar = true;
            // Default handling of this message tracks the bar until the button is released;
            // trackingBar keeps the capture changes during that from closing the list.
            SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
            c->trackingBar = false;
            // The list may be gone or closed by the time tracking returns; if not, it takes the
            // mouse back.
            if (IsWindow(hwnd) && c->dropped && GetCapture() != hwnd) SetCapture(hwnd);
            return 0;
        }
        // With capture, p may lie anywhere on screen. A press inside the client does nothing until
        // the button-up.
        if (!PtInRect(&client, p)) {
            // A click outside closes the list; on the box itself it is
            // only that (the box does not reopen it).
            CloseList(*c, false);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{XOf(lParam), YOf(lParam)};
        // A release over a row picks that row whether or not ignoreNextUp is set; the flag is
        // cleared either way.
        const int row = RowAt(*c, hwnd, p);
        if (row >= 0) {
            SetHot(*c, row);
            CloseList(*c, true);
        } else if (!c->ignoreNextUp) {
            // Released outside after pressing in the list: nothing yet.
        }
        c->ignoreNextUp = false;
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Each 120-unit notch scrolls 3 rows, with positive deltas moving toward the top. 240
        // scrolls 6 rows, and 60 rounds to 0. The hot row does not change.
        const int delta = static_cast<short>(HIWORD(wParam));
        const int rows = VisibleRows(*c);
        c->top = std::clamp(c->top - delta / 120 * 3, 0, std::max(0, c->Count() - rows));
        SyncListBar(*c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_VSCROLL: {
        int pos = 0;
        // When ScrollRequest declines the request, top stays as it is.
        if (!ScrollRequest(hwnd, SB_VERT, LOWORD(wParam), 1, &pos)) return 0;
        c->top = std::clamp(pos, 0, std::max(0, c->Count() - VisibleRows(*c)));
        SyncListBar(*c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the list goes.
        if (c->dropped && !c->trackingBar && reinterpret_cast<HWND>(lParam) != hwnd) CloseList(*c, false);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Combo* c = ComboOf(hwnd);
    // Messages before WM_NCCREATE, or after the state is freed, get default handling.
    if (!c && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        // The state is attached here, the first message, so every later message finds it.
        c = new Combo;
        c->hwnd = hwnd;
        AttachState(hwnd, c);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Measured with no font (nullptr) until WM_SETFONT arrives.
        c->itemHeight = MeasureItemHeight(nullptr);
        // Records the creation height before the box shrinks to ClosedHeight below; VisibleRows
        // uses it as the room for the list.
        c->dropHeight = cs ? cs->cy : 0;
        if (c->HasEdit()) {
            // The edit's notifications are recognised in WM_COMMAND by its handle, not by kEditId.
            c->edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
            // Returning -1 makes window creation fail.
            if (!c->edit) return -1;
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
            // The procedure found on the first subclassed edit is kept and used for all boxes.
            if (!g_editProc) g_editProc = old;
        }
        // Created with the box as owner, hidden until OpenList sizes and shows it.
        c->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WC_COMBOLBOXW, u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, hwnd,
                                  nullptr, nullptr, nullptr);
        if (!c->list) return -1;
        SetWindowLongPtrW(c->list, 0, reinterpret_cast<LONG_PTR>(hwnd));
        RECT r;
        GetWindowRect(hwnd, &r);
        // Shrinks the box to the field's height; the list, not the box, later covers the room
        // below.
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, ClosedHeight(*c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PlaceEdit(*c);
        return 0;
    }
    case WM_DESTROY:
        if (c->list) {
            if (GetCapture() == c->list) ReleaseCapture();
            // Cleared before destruction, so messages the list gets while being destroyed find no
            // box and get default handling.
            SetWindowLongPtrW(c->list, 0, 0);
            DestroyWindow(c->list);
            c->list = nullptr;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message, so the state is freed here and later messages fall
        // through at the top.
        FreeState(hwnd, c);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        PlaceEdit(*c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { PaintBox(*c, dc); });
    case WM_SETFONT: {
        c->font = reinterpret_cast<HFONT>(wParam);
        // A new font remeasures the height, is passed on to the edit, and resizes the closed box
        // to fit.
        c->itemHeight = MeasureItemHeight(c->font);
        if (c->edit) SendMessageW(c->edit, WM_SETFONT, wParam, lParam);
        RECT r;
        GetWindowRect(hwnd, &r);
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, ClosedHeight(*c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PlaceEdit(*c);
        // The low word of lParam asks for a redraw.
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c->font);
    case WM_ENABLE:
        // Disabling closes an open list without picking.
        if (!wParam) CloseList(*c, false);
        if (c->edit) EnableWindow(c->edit, wParam ? TRUE : FALSE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // Arrows and characters always come here; while the list is open, Enter and Escape do too,
        // instead of going to the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
        // With an edit, focus moves on to it. The focused flag and CBN_SETFOCUS then come from its
        // EN_SETFOCUS in WM_COMMAND.
        if (c->edit) {
            SetFocus(c->edit);
            return 0;
        }
        c->focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(*c, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Passing focus to the box's own edit is not a real loss.
        if (c->edit && reinterpret_cast<HWND>(wParam) == c->edit) return 0;
        c->focused = false;
        CloseList(*c, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(*c, CBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{XOf(lParam), YOf(lParam)};
        RECT arrow = ArrowRect(*c);
        // With an edit, only the arrow opens the list; the edit covers the field.
        if (c->edit && !PtInRect(&arrow, p)) return 0;
        if (c->dropped) {
            CloseList(*c, false);
            return 0;
        }
        if (!c->edit) SetFocus(hwnd);
        OpenList(*c);
        // Set after opening, because the button-up of this click reaches the list, which now holds
        // the mouse.
        c->ignoreNextUp = true;
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (HandleKey(*c, wParam)) return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        // Only without an edit and with items; with an edit, characters go to the edit.
        if (!c->edit && wParam >= 0x20 && c->Count()) {
            // A letter picks the next item starting with it.
            const std::u16string prefix(1, static_cast<char16_t>(wParam));
            // The search starts after the current row and wraps. With "Ant", "Bee", "Bat" and cur
            // 1, typing 'b' chooses 2, and typing it again chooses 1.
            const int found = Find(*c, c->dropped ? c->hot : c->cur, prefix, false);
            if (found >= 0) {
                if (c->dropped) SetHot(*c, found);
                else Choose(*c, found, true);
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == c->edit && c->edit) {
            const UINT code = HIWORD(wParam);
            // Changes the box made itself through SetEditText are not reported.
            if (code == EN_CHANGE && !c->editSync) NotifyParent(*c, CBN_EDITCHANGE);
            else if (code == EN_UPDATE && !c->editSync) NotifyParent(*c, CBN_EDITUPDATE);
            else if (code == EN_SETFOCUS) {
                c->focused = true;
                NotifyParent(*c, CBN_SETFOCUS);
            } else if (code == EN_KILLFOCUS) {
                c->focused = false;
                CloseList(*c, false);
                NotifyParent(*c, CBN_KILLFOCUS);
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETTEXTLENGTH:
        if (c->edit) return GetWindowTextLengthW(c->edit);
        // Without an edit, the text is the chosen item's, or empty when nothing is chosen.
        return c->cur >= 0 ? static_cast<LRESULT>(c->items[static_cast<size_t>(c->cur)].text.size()) : 0;
    case WM_GETTEXT: {
        if (c->edit) return GetWindowTextW(c->edit, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        const std::u16string text = c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].text : std::u16string();
        CopyOut(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        // The count is the text length, limited by the buffer less its terminator: "Hello" into a
        // buffer of 4 reports 3.
        return wParam ? static_cast<LRESULT>(std::min<size_t>(text.size(), wParam - 1)) : 0;
    }
    case WM_SETTEXT: {
        const std::u16string text = TextIn(reinterpret_cast<LPCWSTR>(lParam));
        if (c->edit) {
            SetEditText(*c, text);
            return TRUE;
        }
        // Without an edit, only an exact case-folded match is chosen, with no notification;
        // otherwise the choice stays and CB_ERR is returned.
        const int found = Find(*c, -1, text, true);
        if (found < 0) return CB_ERR;
        Choose(*c, found, false);
        return TRUE;
    }
    case CB_ADDSTRING:
        // Only CBS_SORT sorts; CB_INSERTSTRING below never does.
        return Insert(*c, -1, reinterpret_cast<LPCWSTR>(lParam), (c->Style() & CBS_SORT) != 0);
    case CB_INSERTSTRING:
        return Insert(*c, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
    case CB_DELETESTRING: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= c->Count()) return CB_ERR;
        c->items.erase(c->items.begin() + i);
        // Deleting the chosen item clears the choice; later items shift down one.
        if (c->cur == i) c->cur = -1;
        else if (c->cur > i) --c->cur;
        // Keeps the hot row inside the shorter list, becoming -1 when it empties.
        if (c->hot >= c->Count()) c->hot = c->Count() - 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (c->list) InvalidateRect(c->list, nullptr, FALSE);
        // Returns the count of items left.
        return c->Count();
    }
    case CB_RESETCONTENT:
        c->items.clear();
        c->cur = c->hot = -1;
        c->top = 0;
        // Empties the edit without a CBN_EDITCHANGE, because SetEditText sets editSync.
        if (c->edit) SetEditText(*c, u"");
        InvalidateRect(hwnd, nullptr, FALSE);
        if (c->list) InvalidateRect(c->list, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return c->Count();
    case CB_GETCURSEL:
        return c->cur;
    case CB_SETCURSEL: {
        const int i = static_cast<int>(wParam);
        // Sends no notification. An index past the end clears the choice but keeps the edit text;
        // only a negative index empties it.
        Choose(*c, i, false);
        if (i < 0 && c->edit) SetEditText(*c, u"");
        return i >= 0 && i < c->Count() ? i : CB_ERR;
    }
    case CB_GETLBTEXTLEN: {
        const int i = static_cast<int>(wParam);
        return i >= 0 && i < c->Count() ? static_cast<LRESULT>(c->items[static_cast<size_t>(i)].text.size()) : CB_ERR;
    }
    case CB_GETLBTEXT: {
        // The caller's buffer holds CB_GETLBTEXTLEN + 1 units, as on Windows.
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= c->Count() || !lParam) return CB_ERR;
        const std::u16string& s = c->items[static_cast<size_t>(i)].text;
        CopyOut(s, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(s.size()) + 1);
        return static_cast<LRESULT>(s.size());
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        // wParam is the index to search after; -1 searches the whole list from item 0.
        return Find(*c, static_cast<int>(wParam), TextIn(reinterpret_cast<LPCWSTR>(lParam)), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        // Matches by prefix, chooses without notification, and returns the index or CB_ERR.
        const int found = Find(*c, static_cast<int>(wParam), TextIn(reinterpret_cast<LPCWSTR>(lParam)), false);
        if (found >= 0) Choose(*c, found, false);
        return found;
    }
    case CB_GETITEMDATA: {
        const int i = static_cast<int>(wParam);
        return i >= 0 && i < c->Count() ? c->items[static_cast<size_t>(i)].data : CB_ERR;
    }
    case CB_SETITEMDATA: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= c->Count()) return CB_ERR;
        c->items[static_cast<size_t>(i)].data = lParam;
        return TRUE;
    }
    case CB_SHOWDROPDOWN:
        // Closing this way never picks the hot row.
        if (wParam) OpenList(*c);
        else CloseList(*c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return CB_ERR;
        GetWindowRect(hwnd, r);
        r->right = r->left + std::max(c->droppedWidth, static_cast<int>(r->right - r->left));
        // Screen rectangle of the closed box plus the list below it: a closed height of 21 with 11
        // rows of 15 reaches 21 + 165 + 2 = 188 below the top.
        r->bottom = r->top + ClosedHeight(*c) + VisibleRows(*c) * c->itemHeight + 2;
        return TRUE;
    }
    case CB_SETITEMHEIGHT:
        // Heights must be 1..255.
        if (static_cast<int>(lParam) <= 0 || lParam > 255) return CB_ERR;
        // Both branches store the one itemHeight, so the field and the rows share it; only -1 also
        // resizes the box to the new closed height.
        if (static_cast<int>(wParam) == -1) {
            RECT r;
            GetWindowRect(hwnd, &r);
            c->itemHeight = static_cast<int>(lParam);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, ClosedHeight(*c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            PlaceEdit(*c);
        } else {
            c->itemHeight = static_cast<int>(lParam);
        }
        return CB_OKAY;
    case CB_GETITEMHEIGHT:
        return c->itemHeight;
    case CB_GETTOPINDEX:
        return c->top;
    case CB_SETTOPINDEX: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= c->Count()) return CB_ERR;
        // Keeps the last page full: with 25 items and 10 rows, asking for 20 gives 15.
        c->top = std::clamp(i, 0, std::max(0, c->Count() - VisibleRows(*c)));
        return CB_OKAY;
    }
    case CB_SETMINVISIBLE:
        // Zero or negative values are refused and leave the limit as it is.
        if (static_cast<int>(wParam) <= 0) return FALSE;
        c->minVisible = static_cast<int>(wParam);
        return TRUE;
    case CB_GETMINVISIBLE:
        return c->minVisible;
    case CB_SETDROPPEDWIDTH:
        // A negative width is stored as 0, meaning as wide as the box.
        c->droppedWidth = std::max(0, static_cast<int>(wParam));
        return c->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(hwnd, &r);
        // Reports the width the list opens with, not just the stored value.
        return std::max(c->droppedWidth, static_cast<int>(r.right - r.left));
    }
    case CB_LIMITTEXT:
        if (!c->edit) return FALSE;
        SendMessageW(c->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!c->edit) return CB_ERR;
        // wParam and lParam are passed through as EM_GETSEL's output pointers.
        return SendMessageW(c->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!c->edit) return CB_ERR;
        // The start is in the low word and the end in the high word. The casts to short let -1
        // survive, so MAKELPARAM(0, -1) selects all of the text.
        SendMessageW(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                     static_cast<short>(HIWORD(lParam)));
        return TRUE;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
