// DefWindowProc for drawing, input and window-state messages.
#include "user/ScrollBar.h"
#include "user/SizeMove.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"

#include "gdi/DeviceContext.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"
#include "window/WindowClass.h"

namespace platform::user {

using namespace platform::window;

namespace {

LRESULT HitTest(HWND hwnd, POINT screen) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return HTNOWHERE;
    WindowLockGuard guard(Window_Lock());
    const RECT r = User_ScreenRectLocked(*w);
    const RECT c = User_ClientScreenLocked(*w);
    auto in = [&](const RECT& rect) {
        return screen.x >= rect.left && screen.x < rect.right && screen.y >= rect.top && screen.y < rect.bottom;
    };
    if (!in(r)) return HTNOWHERE;
    if (in(c)) return HTCLIENT;
    if (LRESULT bar = User_ScrollHitLocked(*w, screen)) return bar;
    const RECT insets = User_Insets(w->style, w->exStyle);
    const int frame = insets.left;
    if ((w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE)) {
        // The sizing frame; its corners reach a caption's height along each edge.
        const int corner = GetSystemMetrics(SM_CYCAPTION);
        const bool left = screen.x < r.left + frame, right = screen.x >= r.right - frame;
        const bool top = screen.y < r.top + frame, bottom = screen.y >= r.bottom - frame;
        const bool nearLeft = screen.x < r.left + corner, nearRight = screen.x >= r.right - corner;
        const bool nearTop = screen.y < r.top + corner, nearBottom = screen.y >= r.bottom - corner;
        if (top || bottom) {
            if (nearLeft) return top ? HTTOPLEFT : HTBOTTOMLEFT;
            if (nearRight) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
            return top ? HTTOP : HTBOTTOM;
        }
        if (left || right) {
            if (nearTop) return left ? HTTOPLEFT : HTTOPRIGHT;
            if (nearBottom) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
            return left ? HTLEFT : HTRIGHT;
        }
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION && screen.y >= r.top + frame && screen.y < c.top) return HTCAPTION;
    return HTBORDER;
}

// WM_SETICON / WM_GETICON.
LRESULT Icon(HWND hwnd, UINT message, WPARAM which, HICON icon) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return 0;
    WindowLockGuard guard(Window_Lock());
    WindowUser& data = User_DataLocked(*w);
    if (message == WM_GETICON) {
        if (which == ICON_BIG) return reinterpret_cast<LRESULT>(data.bigIcon);
        if (which == ICON_SMALL) return reinterpret_cast<LRESULT>(data.smallIcon);
        // ICON_SMALL2: the small one, else the big one.
        return reinterpret_cast<LRESULT>(data.smallIcon ? data.smallIcon : data.bigIcon);
    }
    HICON& slot = which == ICON_BIG ? data.bigIcon : data.smallIcon;
    HICON old = slot;
    slot = icon;
    return reinterpret_cast<LRESULT>(old);
}

LPARAM PackScreenPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// The frame, caption and client edge of a window with a non-client area.
void PaintFrame(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    DWORD style, exStyle;
    RECT r, c;
    std::u16string title;
    {
        WindowLockGuard guard(Window_Lock());
        style = w->style;
        exStyle = w->exStyle;
        r = User_ScreenRectLocked(*w);
        c = User_ClientScreenLocked(*w);
        title = w->text;
    }
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT all{0, 0, r.right - r.left, r.bottom - r.top};
    const RECT client{c.left - r.left, c.top - r.top, c.right - r.left, c.bottom - r.top};
    // The frame never draws over the client area (a window may have answered
    // WM_NCCALCSIZE with a client area bigger than its style's).
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    RECT edge = all;
    if (style & (WS_THICKFRAME | WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The rest of the frame band in the face colour.
        HRGN band = CreateRectRgnIndirect(&edge);
        HRGN inner = CreateRectRgn(client.left, client.top, client.right, client.bottom);
        if (exStyle & WS_EX_CLIENTEDGE) OffsetRgn(inner, 0, 0);
        CombineRgn(band, band, inner, RGN_DIFF);
        FillRgn(dc, band, GetSysColorBrush(COLOR_BTNFACE));
        DeleteObject(band);
        DeleteObject(inner);
    } else if (style & WS_BORDER) {
        FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
        edge = RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
    }
    if ((style & WS_CAPTION) == WS_CAPTION) {
        const int top = (exStyle & WS_EX_CLIENTEDGE) ? client.top - 2 : client.top;
        RECT bar{edge.left, edge.top, edge.right, top - 1};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
        HFONT font = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        RECT text{bar.left + 4, bar.top, bar.right - 4, bar.bottom};
        DrawTextW(dc, title.c_str(), int(title.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        // The edge goes round the scroll bars too.
        const LONG bars = (style & WS_VSCROLL) ? kScrollBarSize : 0;
        const LONG barsBelow = (style & WS_HSCROLL) ? kScrollBarSize : 0;
        RECT sunk{client.left - 2, client.top - 2, client.right + bars + 2, client.bottom + barsBelow + 2};
        DrawEdge(dc, &sunk, EDGE_SUNKEN, BF_RECT);
    }
    ReleaseDC(hwnd, dc);
}

HBRUSH ClassBrush(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return nullptr;
    WindowLockGuard guard(Window_Lock());
    return w->windowClass ? w->windowClass->background : nullptr;
}

HCURSOR ClassCursor(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return nullptr;
    WindowLockGuard guard(Window_Lock());
    return w->windowClass ? w->windowClass->cursor : nullptr;
}

HWND RootOf(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return nullptr;
    WindowLockGuard guard(Window_Lock());
    WindowRef root = User_RootLocked(w);
    return root ? root->handle : nullptr;
}

// The cursor over a part of the non-client area: the arrows of the sizing
// border, else the arrow.
LPCWSTR SizingCursor(int hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

POINT UnpackPoint(LPARAM lParam) {
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

}  // namespace

LRESULT User_DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = ClassBrush(hwnd);
        if (!brush) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_NCPAINT:
        PaintFrame(hwnd);
        User_DrawScrollBars(hwnd, SB_BOTH);
        return 0;
    case WM_NCHITTEST:
        return HitTest(hwnd, UnpackPoint(lParam));
    case WM_NCCALCSIZE: {
        // The client area is the window less its style's frame and caption.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        if (!params) return 0;
        const RECT in = User_StyleInsets(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
                                    static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
        RECT& r = params->rgrc[0];
        r = RECT{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return 0;
    }
    case WM_GETMINMAXINFO:
        return 0;  // the defaults are filled in before the message is sent
    case WM_NCLBUTTONDOWN:
        // A press on the caption moves the window, one on a sizing border sizes it.
        if (wParam == HTCAPTION) {
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        } else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) {
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
        } else if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            SendMessageW(hwnd, WM_SYSCOMMAND, (wParam == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | wParam, lParam);
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // On a scroll bar the second press of a double click is a press too.
        if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            SendMessageW(hwnd, WM_SYSCOMMAND, (wParam == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | wParam, lParam);
            return 0;
        }
        // A double click on the caption maximises or restores a window that can be.
        if (wParam == HTCAPTION && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX)) {
            SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        }
        return 0;
    case WM_SETICON:
    case WM_GETICON:
        return Icon(hwnd, message, wParam, reinterpret_cast<HICON>(lParam));
    case WM_RBUTTONUP: {
        POINT p = UnpackPoint(lParam);
        ClientToScreen(hwnd, &p);
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PackScreenPoint(p));
        return 0;
    }
    case WM_NCRBUTTONUP:
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Shift+F10 asks for the context menu at the keyboard's place (-1, -1).
        if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(-1));
        }
        // Alt+F4 closes the top-level window, as its system menu would.
        if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & (LPARAM(1) << 29))) {
            if (HWND top = RootOf(hwnd)) PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_CANCELMODE:
        // Whatever the window tracked with the mouse ends.
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_CONTEXTMENU: {
        // Unanswered, it goes up to the parent.
        HWND parent = GetParent(hwnd);
        if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) SendMessageW(parent, message, wParam, lParam);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0;
    case WM_SETCURSOR: {
        // A parent may choose the cursor for its children first.
        HWND parent = GetParent(hwnd);
        if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && SendMessageW(parent, message, wParam, lParam))
            return TRUE;
        const int hit = static_cast<SHORT>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            // The cursor of the window under the pointer (wParam), so a
            // parent answering for a child gives the child's own (an edit's
            // I-beam), not the parent's.
            const HWND under = reinterpret_cast<HWND>(wParam);
            HCURSOR cursor = ClassCursor(under && IsWindow(under) ? under : hwnd);
            SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        SetCursor(LoadCursorW(nullptr, SizingCursor(hit)));
        return FALSE;
    }
    case WM_MOUSEACTIVATE:
        return 1;  // MA_ACTIVATE
    case WM_MOUSEWHEEL: {
        // Unhandled wheel turns go up to the parent.
        HWND parent = GetParent(hwnd);
        if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return SendMessageW(parent, message, wParam, lParam);
        return 0;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE: User_SizeMove(hwnd, static_cast<UINT>(wParam)); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_VSCROLL:
        case SC_HSCROLL:
            User_TrackScrollBar(hwnd, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ, UnpackPoint(lParam));
            break;
        default: break;
        }
        return 0;
    case WM_CTLCOLOREDIT:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSTATIC:
    case 0x0136:  // WM_CTLCOLORDLG
    case 0x0135:  // WM_CTLCOLORBTN
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_NCACTIVATE:
        return TRUE;
    default:
        return 0;
    }
}

}  // namespace platform::user
