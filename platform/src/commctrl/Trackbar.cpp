// The slider: a channel with a thumb, moved by dragging, clicks in the
// channel (a page at a time), arrows, Page Up/Down, Home and End; the parent
// hears WM_HSCROLL (or WM_VSCROLL for TBS_VERT) with the control in lParam.
#include "commctrl/Common.h"

#include <algorithm>

namespace platform::commctrl {

namespace {

constexpr int kThumbLength = 11;  // along the channel
constexpr int kMargin = 8;        // channel ends inset from the control

// Slider state. Every setter and every move keeps low <= pos <= high, and the defaults start at 0
// within 0 to 100.
struct Trackbar {
    int low = 0;
    int high = 100;
    int pos = 0;
    // `page` is the step for channel clicks and Page Up/Down, and `line` is the step for the arrow
    // keys.
    int page = 20;
    int line = 1;
    bool dragging = false;
    // Distance along the channel from the thumb's centre to the point where it was grabbed. It
    // keeps the same thumb pixel under the cursor while dragging, instead of the centre jumping to
    // the cursor.
    int dragOffset = 0;
};

bool Vertical(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & TBS_VERT) != 0; }

// The channel is a 4-pixel groove inset by kMargin at both ends; its far end never comes before
// its near end. With ticks it sits at most 10 pixels from the top or left; with TBS_NOTICKS it is
// centred. A 200 by 30 horizontal control with ticks gets {8, 10, 192, 14}.
RECT Channel(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    const bool noTicks = (GetWindowLongW(hwnd, GWL_STYLE) & TBS_NOTICKS) != 0;
    if (Vertical(hwnd)) {
        int x = noTicks ? (c.right - 4) / 2 : std::min<int>(c.right / 2, 10);
        return RECT{x, c.top + kMargin, x + 4, std::max<int>(c.top + kMargin, c.bottom - kMargin)};
    }
    int y = noTicks ? (c.bottom - 4) / 2 : std::min<int>(c.bottom / 2, 10);
    return RECT{c.left + kMargin, y, std::max<int>(c.left + kMargin, c.right - kMargin), y + 4};
}

// Offset of a position along the channel.
int Along(HWND hwnd, const Trackbar& t, int pos) {
    RECT ch = Channel(hwnd);
    int length = Vertical(hwnd) ? ch.bottom - ch.top : ch.right - ch.left;
    if (t.high <= t.low) return 0;
    // Maps a position linearly onto the channel, with 64-bit arithmetic so wide ranges do not
    // overflow. With a range of 0 to 100 on a 184-pixel channel, position 50 sits at offset 92. An
    // empty range puts every position at 0.
    return static_cast<int>((static_cast<long long>(pos) - t.low) * length / (static_cast<long long>(t.high) - t.low));
}

RECT Thumb(HWND hwnd, const Trackbar& t) {
    RECT ch = Channel(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    int at = Along(hwnd, t, t.pos);
    const bool noTicks = (GetWindowLongW(hwnd, GWL_STYLE) & TBS_NOTICKS) != 0;
    if (Vertical(hwnd)) {
        // The thumb is centred on the position's offset. Offset 92 on a channel starting at 8
        // gives a horizontal thumb from 95 to 106.
        int y = ch.top + at - kThumbLength / 2;
        // With ticks the thumb is 20 across. Without ticks it is capped at the control's
        // thickness.
        int w = noTicks ? std::min<int>(c.right, 20) : 20;
        int x = (ch.left + ch.right) / 2 - w / 2;
        return RECT{std::max(0, x), y, std::max(0, x) + w, y + kThumbLength};
    }
    int x = ch.left + at - kThumbLength / 2;
    int h = noTicks ? std::min<int>(c.bottom, 20) : 20;
    int y = (ch.top + ch.bottom) / 2 - h / 2;
    return RECT{x, std::max(0, y), x + kThumbLength, std::max(0, y) + h};
}

int PosAt(HWND hwnd, const Trackbar& t, int offset) {
    RECT ch = Channel(hwnd);
    int length = Vertical(hwnd) ? ch.bottom - ch.top : ch.right - ch.left;
    // A zero-length channel maps every offset to `low`.
    if (length <= 0) return t.low;
    long long span = static_cast<long long>(t.high) - t.low;
    // Inverse of Along, rounded to nearest by adding half the length before dividing: offset 93 on
    // a 184-pixel channel over 0 to 100 gives (9300 + 92) / 184 = 51. The clamp pins drags past
    // either end at `low` or `high`.
    long long v = t.low + (static_cast<long long>(offset) * span + length / 2) / length;
    return static_cast<int>(std::clamp<long long>(v, t.low, t.high));
}

void Tell(HWND hwnd, const Trackbar& t, int code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    // Thumb codes carry the position in the high word of wParam, which holds 16 bits. Every other
    // code is sent bare.
    WPARAM w = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? MAKEWPARAM(code, t.pos) : code;
    SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, w, reinterpret_cast<LPARAM>(hwnd));
}

// Clamps the target and repaints only if the position changed, but notifies either way; pressing
// Home at the low end still sends TB_TOP.
void Move(HWND hwnd, Trackbar& t, long long pos, int code) {
    int next = static_cast<int>(std::clamp<long long>(pos, t.low, t.high));
    if (next != t.pos) {
        t.pos = next;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    Tell(hwnd, t, code);
}

void Paint(HWND hwnd, const Trackbar& t, HDC dc) {
    RECT c;
    GetClientRect(hwnd, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    RECT ch = Channel(hwnd);
    DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
    // Ticks mark only the two ends of the range. Each is a 4-pixel line drawn beyond the thumb:
    // below it when horizontal, right of it when vertical.
    if (!(GetWindowLongW(hwnd, GWL_STYLE) & TBS_NOTICKS) && t.high > t.low) {
        platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
        platform::SelectedObject selected(dc, pen.get());
        RECT th = Thumb(hwnd, t);
        for (int v : {t.low, t.high}) {
            int at = Along(hwnd, t, v);
            if (Vertical(hwnd)) {
                MoveToEx(dc, th.right + 2, ch.top + at, nullptr);
                LineTo(dc, th.right + 6, ch.top + at);
            } else {
                MoveToEx(dc, ch.left + at, th.bottom + 2, nullptr);
                LineTo(dc, ch.left + at, th.bottom + 6);
            }
        }
    }
    // The thumb is drawn last so it covers the channel.
    RECT th = Thumb(hwnd, t);
    FillRect(dc, &th, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &th, EDGE_RAISED, BF_RECT);
    // The focus rectangle outlines the whole client.
    if (GetFocus() == hwnd) {
        RECT f = c;
        DrawFocusRect(dc, &f);
    }
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Trackbar* t = StateOf<Trackbar>(hwnd);
    if (!t && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new Trackbar);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, t);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *t, dc); });
    case WM_SETFONT:
        // A font is accepted and ignored, since nothing is drawn as text.
        return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Asking for the arrow keys keeps a dialog from using them to move focus away from the
        // slider.
        return DLGC_WANTARROWS;
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->low;
    case TBM_GETRANGEMAX: return t->high;
    case TBM_SETPOS:
        // A programmatic move is clamped into the range, notifies nobody, and repaints only if
        // wParam asks.
        t->pos = std::clamp(static_cast<int>(lParam), t->low, std::max(t->low, t->high));
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETRANGE:
        // Both limits come packed as signed 16-bit words, low in the low word. A maximum below the
        // minimum is raised to it: low word 5 and high word 3 give a range of 5 to 5.
        t->low = static_cast<short>(LOWORD(lParam));
        t->high = std::max(t->low, static_cast<int>(static_cast<short>(HIWORD(lParam))));
        t->pos = std::clamp(t->pos, t->low, t->high);
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMIN:
        // Raising the minimum above the maximum drags the maximum up with it, and the position is
        // clamped into the new range.
        t->low = static_cast<int>(lParam);
        t->high = std::max(t->low, t->high);
        t->pos = std::clamp(t->pos, t->low, t->high);
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMAX:
        t->high = std::max(t->low, static_cast<int>(lParam));
        t->pos = std::clamp(t->pos, t->low, t->high);
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETPAGESIZE: {
        int old = t->page;
        t->page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
        int old = t->line;
        t->line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_GETTHUMBRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = Thumb(hwnd, *t);
        return 0;
    case TBM_GETCHANNELRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = Channel(hwnd);
        return 0;
    case WM_LBUTTONDOWN: {
        // A click takes focus, so the keys work after it.
        SetFocus(hwnd);
        POINT pt{XOf(lParam), YOf(lParam)};
        RECT th = Thumb(hwnd, *t);
        // A press on the thumb starts a drag under mouse capture, so moves outside the control
        // still arrive. Nothing is sent until the mouse moves.
        if (PtInRect(&th, pt)) {
            t->dragging = true;
            t->dragOffset = Vertical(hwnd) ? pt.y - (th.top + th.bottom) / 2 : pt.x - (th.left + th.right) / 2;
            SetCapture(hwnd);
            return 0;
        }
        // A press elsewhere moves one page toward the side it is on: before the thumb sends
        // TB_PAGEUP and after it TB_PAGEDOWN, each followed by TB_ENDTRACK.
        bool before = Vertical(hwnd) ? pt.y < th.top : pt.x < th.left;
        Move(hwnd, *t, static_cast<long long>(t->pos) + (before ? -t->page : t->page), before ? TB_PAGEUP : TB_PAGEDOWN);
        Tell(hwnd, *t, TB_ENDTRACK);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->dragging) {
            RECT ch = Channel(hwnd);
            // Cursor minus grab offset is where the thumb's centre belongs. It is turned into an
            // offset from the channel start for PosAt.
            int offset = Vertical(hwnd) ? YOf(lParam) - t->dragOffset - ch.top : XOf(lParam) - t->dragOffset - ch.left;
            Move(hwnd, *t, PosAt(hwnd, *t, offset), TB_THUMBTRACK);
        }
        return 0;
    case WM_LBUTTONUP:
        if (t->dragging) {
            t->dragging = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            // Releasing ends the drag with TB_THUMBPOSITION carrying the final position, then
            // TB_ENDTRACK.
            Tell(hwnd, *t, TB_THUMBPOSITION);
            Tell(hwnd, *t, TB_ENDTRACK);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture some other way ends the drag without either closing notification.
        t->dragging = false;
        return 0;
    case WM_KEYDOWN: {
        long long p = t->pos;
        switch (wParam) {
        // Left and Up both decrease the position, and Right and Down increase it, whatever the
        // orientation.
        case VK_LEFT: case VK_UP: Move(hwnd, *t, p - t->line, TB_LINEUP); break;
        case VK_RIGHT: case VK_DOWN: Move(hwnd, *t, p + t->line, TB_LINEDOWN); break;
        case VK_PRIOR: Move(hwnd, *t, p - t->page, TB_PAGEUP); break;
        case VK_NEXT: Move(hwnd, *t, p + t->page, TB_PAGEDOWN); break;
        case VK_HOME: Move(hwnd, *t, t->low, TB_TOP); break;
        case VK_END: Move(hwnd, *t, t->high, TB_BOTTOM); break;
        // Unhandled keys return before TB_ENDTRACK, so only keys that moved the slider send it.
        default: return 0;
        }
        Tell(hwnd, *t, TB_ENDTRACK);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
