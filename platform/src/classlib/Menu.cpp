// Menu handles, templates by id, and the self-drawn pop-up menu window of
// TrackPopupMenu.
#include "platform/classlib/Menu.h"

#include "platform/Gdi.h"
#include "platform/Handles.h"
#include "platform/User.h"
#include "platform/classlib/App.h"
#include "platform/classlib/Dialog.h"
#include "platform/classlib/Wnd.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
// Defined only when the headers lack it; LoadMenuW reports it for an unregistered id.
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace {

// flags keeps only the state and type bits MakeItem allows. popup is set only for MF_POPUP items,
// and id only for the others.
struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::u16string text;
    HMENU popup = nullptr;
};

// Held by shared_ptr, so a caller's lookup stays valid even if the handle is erased from the store
// meanwhile.
struct MenuData {
    std::vector<Item> items;
};

// Handles are numbers, never addresses: a stale handle finds nothing.
struct MenuStore {
    // Guards menus, next, templates and answers.
    std::mutex mutex;
    std::unordered_map<HMENU, std::shared_ptr<MenuData>> menus;
    // Each new handle is next after adding 4, so the first is 0x4D004. Handles are never reused,
    // so a destroyed handle stays unknown.
    uintptr_t next = 0x4D000;
    std::map<std::pair<HINSTANCE, UINT>, std::vector<platform::classlib::MenuItem>> templates;
    // Queued ids that TrackPopupMenu returns instead of showing a window, one per call.
    std::deque<UINT> answers;
};

MenuStore& Store() {
    static MenuStore* store = new MenuStore;
    return *store;
}

HMENU NewMenu() {
    MenuStore& s = Store();
    std::lock_guard<std::mutex> lock(s.mutex);
    HMENU h = reinterpret_cast<HMENU>(s.next += 4);
    s.menus[h] = std::make_shared<MenuData>();
    return h;
}

std::shared_ptr<MenuData> Find(HMENU menu) {
    MenuStore& s = Store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.menus.find(menu);
    return it == s.menus.end() ? nullptr : it->second;
}

// The menu and index an item reference names: by position, or by command
// id anywhere in the menu and its pop-ups.
bool Locate(HMENU menu, UINT item, UINT flags, std::shared_ptr<MenuData>& owner, size_t& index, int depth = 0) {
    // The depth cap stops a menu that contains itself, directly or indirectly, from recursing
    // forever.
    auto data = Find(menu);
    if (!data || depth > 16) return false;
    // A position refers only to this menu's own items and never descends into pop-ups.
    if (flags & MF_BYPOSITION) {
        if (item >= data->items.size()) return false;
        owner = data;
        index = item;
        return true;
    }
    for (size_t i = 0; i < data->items.size(); ++i) {
        const Item& it = data->items[i];
        // Pop-ups and separators never match an id. The search is depth first: an item's pop-up is
        // searched before the items that follow it.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            owner = data;
            index = i;
            return true;
        }
        if (it.popup && Locate(it.popup, item, flags, owner, index, depth + 1)) return true;
    }
    return false;
}

Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    Item item;
    // Other bits, such as MF_BYPOSITION, are dropped.
    item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_OWNERDRAW);
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    // Separators never keep text.
    if (text && !(flags & MF_SEPARATOR)) item.text = text;
    return item;
}

// Each handle is erased under the lock, and the recursion happens after the lock is released
// because it takes the lock again. A pop-up shared by two menus goes with either one.
void DestroyTree(HMENU menu, int depth = 0) {
    if (depth > 16) return;
    std::shared_ptr<MenuData> data;
    {
        MenuStore& s = Store();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.menus.find(menu);
        if (it == s.menus.end()) return;
        data = it->second;
        s.menus.erase(it);
    }
    for (const Item& item : data->items)
        if (item.popup) DestroyTree(item.popup, depth + 1);
}

HMENU BuildFromTemplate(const std::vector<platform::classlib::MenuItem>& items, bool popup, int depth = 0) {
    HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& item : items) {
        // Past 16 levels, an item's pop-up template is ignored and the item is added as a plain
        // command.
        if (!item.popup.empty() && depth < 16) {
            HMENU sub = BuildFromTemplate(item.popup, true, depth + 1);
            AppendMenuW(menu, item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
        } else if (item.flags & MF_SEPARATOR) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, item.flags, item.id, item.text.c_str());
        }
    }
    return menu;
}

}  // namespace

// ---- Menu handles -------------------------------------------------------------------

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }
BOOL IsMenu(HMENU menu) { return Find(menu) ? TRUE : FALSE; }

// Destroys the menu together with all its pop-ups.
BOOL DestroyMenu(HMENU menu) {
    if (!Find(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    auto data = Find(menu);
    if (!data) return FALSE;
    data->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    // When the reference is not found, the item is appended instead. Otherwise it goes before the
    // found item, in whichever menu holds that item.
    if (!Locate(menu, position, flags, owner, index)) return AppendMenuW(menu, flags, idOrPopup, text);
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, position, flags, owner, index)) return FALSE;
    Item& item = owner->items[index];
    HMENU oldPopup = item.popup;
    // The whole item is replaced. Its old pop-up is destroyed unless the new item reuses it.
    item = MakeItem(flags, idOrPopup, text);
    if (oldPopup && oldPopup != item.popup) DestroyTree(oldPopup);
    return TRUE;
}

// DeleteMenu destroys a removed item's pop-up; RemoveMenu leaves it alive for the caller.
static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroyPopup) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, position, flags, owner, index)) return FALSE;
    HMENU popup = owner->items[index].popup;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (popup && destroyPopup) DestroyTree(popup);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
    auto data = Find(menu);
    return data ? static_cast<int>(data->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto data = Find(menu);
    if (!data || position < 0 || static_cast<size_t>(position) >= data->items.size()) return static_cast<UINT>(-1);
    const Item& item = data->items[static_cast<size_t>(position)];
    // Pop-up items report -1, as do bad positions.
    return item.popup ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto data = Find(menu);
    if (!data || position < 0 || static_cast<size_t>(position) >= data->items.size()) return nullptr;
    return data->items[static_cast<size_t>(position)].popup;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, item, flags, owner, index)) return static_cast<UINT>(-1);
    return owner->items[index].flags;
}

// With no buffer, returns the length without its terminator. Otherwise copies at most size-1
// units, terminates, and returns the count copied.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, item, flags, owner, index)) return 0;
    const std::u16string& text = owner->items[index].text;
    if (!buffer || size <= 0) return static_cast<int>(text.size());
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// `enable` serves both as the lookup flags (MF_BYPOSITION) and as the new state. Only the grayed
// and disabled bits change, so MF_ENABLED clears both. The old pair is returned.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, item, enable, owner, index)) return static_cast<UINT>(-1);
    UINT old = owner->items[index].flags & (MF_GRAYED | MF_DISABLED);
    owner->items[index].flags = (owner->items[index].flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::shared_ptr<MenuData> owner;
    size_t index = 0;
    if (!Locate(menu, item, check, owner, index)) return static_cast<DWORD>(-1);
    // Only MF_CHECKED changes; the previous check bit is returned, or -1 when the item is not
    // found.
    DWORD old = owner->items[index].flags & MF_CHECKED;
    owner->items[index].flags = (owner->items[index].flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

namespace platform::classlib {
void RegisterMenu(HINSTANCE module, UINT id, std::vector<MenuItem> items) {
    MenuStore& s = Store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A later registration for the same module and id replaces the earlier one.
    s.templates[{module, id}] = std::move(items);
}
}  // namespace platform::classlib

HMENU LoadMenuW(HINSTANCE module, UINT id) {
    std::vector<platform::classlib::MenuItem> items;
    {
        MenuStore& s = Store();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.templates.find({module, id});
        // A template registered for a null module serves every module that has none of its own.
        if (it == s.templates.end() && module) it = s.templates.find({nullptr, id});
        if (it == s.templates.end()) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        // The template is copied under the lock and built after release. BuildFromTemplate calls
        // CreateMenu, which takes the same non-recursive mutex.
        items = it->second;
    }
    return BuildFromTemplate(items, false);
}

// ---- The menu window ------------------------------------------------------------------

namespace {

// Layout sizes in pixels for the menu window.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kGutter = 22;   // check mark column
constexpr int kArrowColumn = 20;
constexpr int kBorder = 2;

// One open menu window. items is copied when the level opens, so menu edits during tracking do not
// show. rects runs parallel to items.
struct Level {
    HMENU menu = nullptr;
    HWND wnd = nullptr;
    int selected = -1;
    std::vector<Item> items;
    std::vector<RECT> rects;  // client coordinates
};

// State for one TrackPopupMenu call. levels[0] is the menu that was asked for, and each later
// level is the cascade of the one before it. A picked value of 0 means nothing was chosen.
struct Tracker {
    std::vector<Level> levels;
    platform::UniqueGdiObject<HFONT> font;
    HWND owner = nullptr;
    bool ended = false;
    UINT picked = 0;
};

// Trackers running on this thread; a nested call pushes another. This lets window procedures find
// their level from the HWND.
thread_local std::vector<Tracker*> t_trackers;

Level* LevelOf(HWND wnd) {
    for (Tracker* t : t_trackers)
        for (Level& l : t->levels)
            if (l.wnd == wnd) return &l;
    return nullptr;
}

Tracker* TrackerOf(HWND wnd) {
    for (Tracker* t : t_trackers)
        for (Level& l : t->levels)
            if (l.wnd == wnd) return t;
    return nullptr;
}

// Disabled items can still be highlighted; Pick refuses them.
bool Selectable(const Item& item) { return !(item.flags & MF_SEPARATOR); }
bool Enabled(const Item& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// Splits "Text\tShortcut" for the two columns.
void SplitText(const std::u16string& text, std::u16string& left, std::u16string& right) {
    size_t tab = text.find(u'\t');
    left = text.substr(0, tab);
    right = tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

void DrawArrow(HDC dc, int x, int yMid, COLORREF color) {
    platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, color));
    platform::SelectedObject selected(dc, pen.get());
    for (int i = 0; i < 4; ++i) {
        MoveToEx(dc, x + i, yMid - 3 + i, nullptr);
        LineTo(dc, x + i, yMid + 4 - i);
    }
}

void DrawCheck(HDC dc, int x, int yMid, COLORREF color) {
    platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 2, color));
    platform::SelectedObject selected(dc, pen.get());
    MoveToEx(dc, x, yMid, nullptr);
    LineTo(dc, x + 3, yMid + 3);
    LineTo(dc, x + 9, yMid - 4);
}

void PaintLevel(HWND wnd, HDC dc) {
    Level* level = LevelOf(wnd);
    Tracker* tracker = TrackerOf(wnd);
    if (!level || !tracker) return;
    RECT client;
    GetClientRect(wnd, &client);
    // The whole client area is filled here, which is why WM_ERASEBKGND is answered without
    // erasing.
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    platform::SelectedObject font(dc, tracker->font.get());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < level->items.size(); ++i) {
        const Item& item = level->items[i];
        RECT r = level->rects[i];
        if (item.flags & MF_SEPARATOR) {
            // A thin band at the middle of the separator carries the etched line.
            RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        bool selected = static_cast<int>(i) == level->selected;
        if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF color = !Enabled(item) ? GetSysColor(COLOR_GRAYTEXT)
                                        : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        SetTextColor(dc, color);
        std::u16string left, right;
        SplitText(item.text, left, right);
        // The gutter leaves room for the check mark and the right column for the arrow. The
        // shortcut is right-aligned in the same rectangle.
        RECT text{r.left + kGutter, r.top, r.right - kArrowColumn, r.bottom};
        DrawTextW(dc, left.c_str(), static_cast<int>(left.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (!right.empty())
            DrawTextW(dc, right.c_str(), static_cast<int>(right.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        int mid = (r.top + r.bottom) / 2;
        if (item.flags & MF_CHECKED) DrawCheck(dc, r.left + 6, mid, color);
        if (item.popup) DrawArrow(dc, r.right - 12, mid, color);
    }
}

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintLevel(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return 3;  // MA_NOACTIVATE: the owner keeps the focus and the keys
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LPCWSTR MenuClass() {
    // The class is registered once per process, on the first call.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = MenuWindowProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = u"PlatformPopupMenu";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"PlatformPopupMenu";
}

// Destroys levels from index depth onward, deepest first. CloseFrom(t, 0) closes all of them.
void CloseFrom(Tracker& t, size_t depth) {
    while (t.levels.size() > depth) {
        if (t.levels.back().wnd) DestroyWindow(t.levels.back().wnd);
        t.levels.pop_back();
    }
}

// Opens `menu` with its top-left corner at `at` (screen), kept on screen.
bool OpenLevel(Tracker& t, HMENU menu, POINT at, UINT align, const RECT* avoid) {
    auto data = Find(menu);
    if (!data) return false;
    Level level;
    level.menu = menu;
    level.items = data->items;
    int width = 0, y = kBorder;
    {
        platform::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        platform::SelectedObject font(dc.get(), t.font.get());
        // Each item is measured with the tracker's font. A shortcut adds its own width plus a
        // 24-pixel gap.
        for (const Item& item : level.items) {
            std::u16string left, right;
            SplitText(item.text, left, right);
            SIZE a{0, 0}, b{0, 0};
            GetTextExtentPoint32W(dc.get(), left.c_str(), static_cast<int>(left.size()), &a);
            if (!right.empty()) GetTextExtentPoint32W(dc.get(), right.c_str(), static_cast<int>(right.size()), &b);
            width = std::max<int>(width, a.cx + (right.empty() ? 0 : b.cx + 24));
            int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
            level.rects.push_back(RECT{kBorder, y, 0, y + h});
            y += h;
        }
    }
    // For example, a widest label of 60 with a 40-wide shortcut gives a width of 124, so cx =
    // max(124+22+20, 100) + 4 = 170.
    int cx = std::max(width + kGutter + kArrowColumn, 100) + 2 * kBorder;
    int cy = y + kBorder;
    for (RECT& r : level.rects) r.right = cx - kBorder;

    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int x = at.x, top = at.y;
    // Alignment flags move the corner relative to the point; left and top alignment leave it where
    // it is.
    if (align & TPM_RIGHTALIGN) x -= cx;
    else if (align & TPM_CENTERALIGN) x -= cx / 2;
    if (align & TPM_BOTTOMALIGN) top -= cy;
    else if (align & TPM_VCENTERALIGN) top -= cy / 2;
    // A menu that does not fit opens on the other side of the point, as
    // Windows opens it: the point stays outside the menu, so the release of
    // the button that opened it (a right click on the tray icon in the
    // screen's corner) picks nothing.
    if (x + cx > screenW) x = avoid ? avoid->left - cx : std::min(at.x, screenW) - cx;
    // A cascade that runs off the bottom is pinned to the screen bottom. A top-level menu opens
    // above the point.
    if (top + cy > screenH) top = avoid ? screenH - cy : std::min<int>(at.y, screenH) - cy;
    // Clamping to 0 last means the left and top edges win when the menu is larger than the screen.
    x = std::max(x, 0);
    top = std::max(top, 0);

    // WS_EX_NOACTIVATE, together with SW_SHOWNOACTIVATE below, keeps the owner active while the
    // menu shows.
    level.wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, MenuClass(), u"", WS_POPUP, x, top,
                                cx, cy, t.owner, nullptr, nullptr, nullptr);
    if (!level.wnd) return false;
    // The level is recorded before showing, so the paint forced by UpdateWindow finds it.
    t.levels.push_back(std::move(level));
    ShowWindow(t.levels.back().wnd, SW_SHOWNOACTIVATE);
    UpdateWindow(t.levels.back().wnd);
    return true;
}

void Select(Level& level, int index) {
    // Repaints only on a change; an index of -1 clears the highlight.
    if (level.selected == index) return;
    level.selected = index;
    InvalidateRect(level.wnd, nullptr, FALSE);
}

// Opens the pop-up of the selected item of level `depth` beside it.
void OpenCascade(Tracker& t, size_t depth) {
    // Deeper levels close first, even when the selected item has no pop-up.
    CloseFrom(t, depth + 1);
    Level& level = t.levels[depth];
    if (level.selected < 0) return;
    const Item& item = level.items[static_cast<size_t>(level.selected)];
    if (!item.popup || !Enabled(item)) return;
    RECT r = level.rects[static_cast<size_t>(level.selected)];
    RECT screen;
    GetWindowRect(level.wnd, &screen);
    // The sub-menu overlaps the parent by 3 pixels, and its first item lines up with the selected
    // item.
    POINT at{screen.right - 3, screen.top + r.top - kBorder};
    OpenLevel(t, item.popup, at, TPM_LEFTALIGN, &screen);
}

void Pick(Tracker& t, const Item& item) {
    // Only enabled command items end tracking.
    if (!Enabled(item) || item.popup || (item.flags & MF_SEPARATOR)) return;
    t.picked = item.id;
    t.ended = true;
}

// Moves with wrap-around and skips separators. From -1, it starts at the first item going down or
// the last going up. It returns -1 when the level is empty or holds only separators. For example,
// with three items and a separator at 1, stepping down from 0 gives 2.
int StepSelection(const Level& level, int from, int step) {
    int n = static_cast<int>(level.items.size());
    if (n == 0) return -1;
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(level.items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

bool IsMouse(UINT m) {
    return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN ||
           m == WM_RBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
}

// Returns true to swallow the message and false to let it be dispatched.
bool Filter(Tracker& t, MSG& msg) {
    // The program lost the keyboard to another (a click into another
    // program's window) or asked for modes to end: the menu closes unpicked.
    if (msg.message == WM_CANCELMODE) {
        t.ended = true;
        return false;
    }
    if (IsMouse(msg.message)) {
        // The coordinates are read as signed 16-bit so that negative client coordinates survive,
        // then converted to screen coordinates.
        POINT p{static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
        if (msg.hwnd) ClientToScreen(msg.hwnd, &p);
        // The deepest level under the point takes it.
        for (size_t d = t.levels.size(); d-- > 0;) {
            Level& level = t.levels[d];
            RECT w;
            GetWindowRect(level.wnd, &w);
            if (p.x < w.left || p.x >= w.right || p.y < w.top || p.y >= w.bottom) continue;
            POINT c{p.x - w.left, p.y - w.top};
            int hit = -1;
            for (size_t i = 0; i < level.rects.size(); ++i) {
                const RECT& r = level.rects[i];
                if (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom && Selectable(level.items[i]))
                    hit = static_cast<int>(i);
            }
            // A point on a separator or border is swallowed without changing anything.
            if (hit < 0) return true;
            // Moving over the selected item does nothing, but any click reselects it.
            if (level.selected != hit || msg.message != WM_MOUSEMOVE) {
                Select(level, hit);
                const Item& item = level.items[static_cast<size_t>(hit)];
                if (item.popup) {
                    // The cascade opens only if it is not already open for that pop-up, so
                    // hovering keeps an open sub-menu.
                    if (t.levels.size() <= d + 1 || t.levels[d + 1].menu != item.popup) OpenCascade(t, d);
                } else {
                    CloseFrom(t, d + 1);
                }
            }
            // A release picks the item, so a press, drag and release chooses an item. A release on
            // a pop-up item is refused by Pick.
            if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP)
                Pick(t, level.items[static_cast<size_t>(hit)]);
            return true;
        }
        // A press outside every level dismisses the menu.
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) t.ended = true;
        // Other mouse messages outside every level are swallowed.
        return true;
    }
    if (msg.message == WM_KEYDOWN) {
        if (t.levels.empty()) return true;
        // Keys act on the deepest open level.
        size_t depth = t.levels.size() - 1;
        Level& level = t.levels[depth];
        switch (msg.wParam) {
        case VK_DOWN: Select(level, StepSelection(level, level.selected, 1)); break;
        case VK_UP: Select(level, StepSelection(level, level.selected, -1)); break;
        case VK_RIGHT:
            if (level.selected >= 0 && level.items[static_cast<size_t>(level.selected)].popup) {
                OpenCascade(t, depth);
                // Opening by key selects the first selectable item of the new level.
                if (t.levels.size() > depth + 1) Select(t.levels.back(), StepSelection(t.levels.back(), -1, 1));
            }
            break;
        case VK_LEFT:
            // Left closes only cascades; the top level stays open.
            if (depth > 0) CloseFrom(t, depth);
            break;
        case VK_RETURN:
            if (level.selected >= 0) {
                const Item& item = level.items[static_cast<size_t>(level.selected)];
                if (item.popup) {
                    OpenCascade(t, depth);
                    if (t.levels.size() > depth + 1) Select(t.levels.back(), StepSelection(t.levels.back(), -1, 1));
                } else {
                    Pick(t, item);
                }
            }
            break;
        case VK_ESCAPE:
            // Escape closes the deepest level. Tracking ends only when the top level has closed.
            CloseFrom(t, depth);
            if (t.levels.empty()) t.ended = true;
            break;
        default:
            break;
        }
        return true;
    }
    // Key-up and character messages are swallowed; everything else passes.
    return msg.message == WM_KEYUP || msg.message == WM_CHAR;
}

}  // namespace

namespace platform {

// Replaces the queue. Each later TrackPopupMenu takes one id without showing anything.
void SetTrackPopupMenuAnswers(const std::vector<UINT>& answers) {
    MenuStore& s = Store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answers.assign(answers.begin(), answers.end());
}

// Lists only the calling thread's open menu windows.
std::vector<HWND> OpenMenuWindows() {
    std::vector<HWND> out;
    for (Tracker* t : t_trackers)
        for (const Level& l : t->levels) out.push_back(l.wnd);
    return out;
}

}  // namespace platform

// The reserved int and the rectangle are ignored. A null or dead owner fails before anything
// opens.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!Find(menu) || !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With TPM_RETURNCMD, the id itself is returned (0 for none). Otherwise a pick is posted as
    // WM_COMMAND unless TPM_NONOTIFY is set, and TRUE or FALSE tells whether anything was picked.
    auto finish = [&](UINT id) -> BOOL {
        if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
        if (id && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return id ? TRUE : FALSE;
    };
    {
        MenuStore& s = Store();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.answers.empty()) {
            UINT id = s.answers.front();
            s.answers.pop_front();
            // The store lock is released before finish posts anything.
            lock.unlock();
            return finish(id);
        }
    }
    Tracker tracker;
    tracker.owner = owner;
    tracker.font.reset(CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体"));
    // Registered before OpenLevel, so the first paint of the top window can find this tracker.
    t_trackers.push_back(&tracker);
    if (OpenLevel(tracker, menu, POINT{x, y}, flags, nullptr)) {
        // The loop runs until an item is picked, tracking is cancelled, or every level has closed.
        // Each message is offered to Filter first.
        platform::RunModalLoop(
            tracker.levels.front().wnd, [&tracker] { return tracker.ended || tracker.levels.empty(); },
            [&tracker](MSG& msg) { return Filter(tracker, msg); });
    }
    // Always runs, even if the top level failed to open, in which case picked stays 0.
    CloseFrom(tracker, 0);
    t_trackers.erase(std::find(t_trackers.begin(), t_trackers.end(), &tracker));
    return finish(tracker.picked);
}

// ---- CMenu ----------------------------------------------------------------------------

namespace {
// CMenu wrappers that FromHandle made on this thread, keyed by handle.
thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>> t_tempMenus;
}

void AfxDeleteTempMenuMap() {
    // Each wrapper is detached before it is freed, so it holds no handle when its destructor runs.
    for (auto& [h, m] : t_tempMenus) m->Detach();
    t_tempMenus.clear();
}

// Returns the same wrapper for a handle on this thread until AfxDeleteTempMenuMap; a null handle
// gives null.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    auto& slot = t_tempMenus[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
        slot->m_temporary = true;
    }
    return slot.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // Attach refuses a null handle and refuses to replace a held one.
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

// If no template is registered, LoadMenuW returns null and Attach fails.
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuW(AfxGetResourceHandle(), id)); }

BOOL CMenu::DestroyMenu() {
    // Temporary wrappers refuse, so a FromHandle wrapper never destroys a menu held elsewhere.
    if (!m_hMenu || m_temporary) return FALSE;
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // The text is read in two passes: first its length, then into a buffer one unit longer. An
    // item that is not found gives length 0 and an empty string.
    int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    WCHAR* buffer = text.GetBufferSetLength(length + 1);
    int copied = ::GetMenuStringW(m_hMenu, item, buffer, length + 1, flags);
    text.ReleaseBuffer(copied);
    return copied;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
    // A null owner becomes a null window, which TrackPopupMenu rejects.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}
