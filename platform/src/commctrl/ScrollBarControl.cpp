// The scroll bar control ("ScrollBar"): a bar that is a window of its own.
// Its range rules, look and the tracking of a press (with repeats on the
// clock in force) are those of a window's own bars; what differs is where
// the state lives, that the whole client area is the bar, and that the
// messages go to the parent with the control's handle in lParam.
#include "commctrl/Common.h"
#include "user/ScrollBar.h"

#include <algorithm>

namespace platform::commctrl {

namespace {

using platform::user::ScrollBarLayout;
using platform::user::ScrollBarState;

struct ScrollBarControl {
    ScrollBarControl() { state.max = 0; }  // a control's range starts empty
    ScrollBarState state;
    HFONT font = nullptr;
    bool focused = false;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
bool IsVertical(HWND hwnd) { return (StyleOf(hwnd) & SBS_VERT) != 0; }
bool IsSizeBox(HWND hwnd) { return (StyleOf(hwnd) & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0; }

ScrollBarLayout LayoutOf(HWND hwnd, const ScrollBarControl& sb) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return platform::user::User_LayoutScrollBar(client, IsVertical(hwnd), sb.state, !IsWindowEnabled(hwnd));
}

// A size box is face; a size grip shows three ridges across its
// bottom-right corner, each a light line and two dark ones.
void PaintSizeBox(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (!(StyleOf(hwnd) & SBS_SIZEGRIP)) return;
    platform::UniqueGdiObject<HPEN> light(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    platform::UniqueGdiObject<HPEN> dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    platform::SelectedObject selected(dc, light.get());
    const int right = client.right - 1, bottom = client.bottom - 1;
    const int size = std::min(client.right, client.bottom);
    for (int ridge = 2; ridge + 2 < size; ridge += 4) {
        for (int line = 0; line < 3; ++line) {
            const int k = ridge + line;
            SelectObject(dc, line == 0 ? light.get() : dark.get());
            MoveToEx(dc, right - k, bottom, nullptr);
            LineTo(dc, right + 1, bottom - k - 1);
        }
    }
}

void Paint(HWND hwnd, const ScrollBarControl& sb, HDC dc) {
    if (IsSizeBox(hwnd)) {
        PaintSizeBox(hwnd, dc);
        return;
    }
    const ScrollBarLayout layout = LayoutOf(hwnd, sb);
    platform::user::User_PaintScrollBar(dc, layout);
    if (sb.focused && layout.thumbLength > 0) {
        // Focus shows inside the thumb.
        const int from = layout.thumbStart, to = layout.thumbStart + layout.thumbLength;
        RECT thumb = layout.vertical ? RECT{layout.rect.left, from, layout.rect.right, to}
                                     : RECT{from, layout.rect.top, to, layout.rect.bottom};
        InflateRect(&thumb, -3, -3);
        if (thumb.right > thumb.left && thumb.bottom > thumb.top) DrawFocusRect(dc, &thumb);
    }
}

// A change shows with the next paint: while a press is held, the tracking
// loop dispatches it between repeats. (Drawing at once would paint before a
// parent's pending paint, which then covers the bar.)
void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void NotifyParent(HWND hwnd, int code, int pos) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessageW(parent, IsVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(hwnd));
}

// The alignment styles: the standard thickness against one side of the
// rectangle the control was created with (a size box: its corner).
void Align(HWND hwnd, const CREATESTRUCTW& cs) {
    const DWORD style = cs.style;
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    const bool first = (style & SBS_TOPALIGN) != 0, last = (style & SBS_BOTTOMALIGN) != 0;
    if (!first && !last) return;
    RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
        r = first ? RECT{r.left, r.top, r.left + cx, r.top + cy} : RECT{r.right - cx, r.bottom - cy, r.right, r.bottom};
    } else if (style & SBS_VERT) {
        r = first ? RECT{r.left, r.top, r.left + cx, r.bottom} : RECT{r.right - cx, r.top, r.right, r.bottom};
    } else {
        r = first ? RECT{r.left, r.top, r.right, r.top + cy} : RECT{r.left, r.bottom - cy, r.right, r.bottom};
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A press on the bar: the shared tracking, with the state found again at
// every step (the parent may destroy the control while it hears of it).
void Track(HWND hwnd, LPARAM lParam) {
    platform::user::ScrollBarTracking t;
    t.hwnd = hwnd;
    t.layout = [hwnd] {
        const ScrollBarControl* sb = StateOf<ScrollBarControl>(hwnd);
        return sb ? LayoutOf(hwnd, *sb) : ScrollBarLayout{};
    };
    t.toBar = [hwnd](POINT at) {
        ScreenToClient(hwnd, &at);
        return at;
    };
    t.press = [hwnd](int part, bool dragging, int trackPos) {
        ScrollBarControl* sb = StateOf<ScrollBarControl>(hwnd);
        if (!sb) return;
        sb->state.pressed = part;
        sb->state.dragging = dragging;
        sb->state.trackPos = trackPos;
        Redraw(hwnd);
    };
    t.send = [hwnd](int code, int pos) { NotifyParent(hwnd, code, pos); };
    POINT screen{XOf(lParam), YOf(lParam)};
    ClientToScreen(hwnd, &screen);
    platform::user::User_TrackScrollBarPress(t, screen);
}

// The top-level window a size box sizes, while that window can be sized
// (a sizing frame, not maximised); null otherwise.
HWND SizedWindow(HWND hwnd) {
    if (!IsSizeBox(hwnd)) return nullptr;
    HWND top = hwnd;
    while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) {
        HWND parent = GetParent(top);
        if (!parent) return nullptr;
        top = parent;
    }
    if (top == hwnd || IsZoomed(top) || !(GetWindowLongW(top, GWL_STYLE) & WS_THICKFRAME)) return nullptr;
    return top;
}

// The code a key asks for, or -1; whether it moves towards the start.
int KeyCode(WPARAM vk, bool* towardsStart) {
    switch (vk) {
    case VK_UP:
    case VK_LEFT: *towardsStart = true; return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT: *towardsStart = false; return SB_LINEDOWN;
    case VK_PRIOR: *towardsStart = true; return SB_PAGEUP;
    case VK_NEXT: *towardsStart = false; return SB_PAGEDOWN;
    case VK_HOME: *towardsStart = true; return SB_TOP;
    case VK_END: *towardsStart = false; return SB_BOTTOM;
    default: return -1;
    }
}

// Keys scroll only what the arrows may: a greyed bar or arrow sends nothing.
bool KeyAllowed(HWND hwnd, const ScrollBarControl& sb, bool towardsStart) {
    const ScrollBarLayout l = LayoutOf(hwnd, sb);
    return towardsStart ? l.upEnabled : l.downEnabled;
}

LRESULT SetInfo(HWND hwnd, ScrollBarControl& sb, const SCROLLINFO& info, bool redraw) {
    if (platform::user::User_ApplyScrollInfo(sb.state, info) && redraw) Redraw(hwnd);
    return sb.state.pos;
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ScrollBarControl* sb = StateOf<ScrollBarControl>(hwnd);
    if (!sb && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new ScrollBarControl);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CREATE:
        if (lParam) Align(hwnd, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    case WM_NCDESTROY:
        FreeState(hwnd, sb);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *sb, dc); });
    case WM_SIZE:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        sb->focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        sb->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(sb->font);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_NCHITTEST:
        // A size box is the bottom-right corner of the window it sizes.
        return SizedWindow(hwnd) ? HTBOTTOMRIGHT : HTCLIENT;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTBOTTOMRIGHT && SizedWindow(hwnd)) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
            return TRUE;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        // Pressed, it sizes that window as a press on its corner would.
        if (wParam == HTBOTTOMRIGHT) {
            if (HWND top = SizedWindow(hwnd)) {
                SendMessageW(top, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lParam);
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (StyleOf(hwnd) & WS_TABSTOP) SetFocus(hwnd);
        if (!IsSizeBox(hwnd)) Track(hwnd, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        bool towardsStart = false;
        const int code = KeyCode(wParam, &towardsStart);
        if (code < 0 || IsSizeBox(hwnd) || !KeyAllowed(hwnd, *sb, towardsStart)) {
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        // As a press: the code while the key is down, SB_ENDSCROLL when it comes up.
        NotifyParent(hwnd, msg == WM_KEYDOWN ? code : SB_ENDSCROLL, 0);
        return 0;
    }
    case SBM_SETPOS: {
        const int old = sb->state.pos;
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        SetInfo(hwnd, *sb, info, lParam != 0);
        return old;
    }
    case SBM_GETPOS:
        return sb->state.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        const int old = sb->state.pos;
        SCROLLINFO info{sizeof(info), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        const int now = static_cast<int>(SetInfo(hwnd, *sb, info, msg == SBM_SETRANGEREDRAW));
        return now != old ? old : 0;
    }
    case SBM_GETRANGE:
        if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = sb->state.min;
        if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = sb->state.max;
        return 0;
    case SBM_ENABLE_ARROWS: {
        const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        if (arrows == sb->state.disabled) return FALSE;
        sb->state.disabled = arrows;
        Redraw(hwnd);
        return TRUE;
    }
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        return info ? SetInfo(hwnd, *sb, *info, wParam != 0) : sb->state.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info) return FALSE;
        platform::user::User_ReadScrollInfo(sb->state, *info);
        return TRUE;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
