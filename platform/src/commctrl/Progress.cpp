// The progress bar: a sunken well filled in blocks (or smoothly) from the
// low end of its range to the position.
#include "commctrl/Common.h"

#include <algorithm>

namespace platform::commctrl {

namespace {

// Keeps one progress bar's state and draws it: ProgressProc creates a Progress at WM_NCCREATE,
// attaches it to the window, and frees it at WM_NCDESTROY. Messages that change the range,
// position or colours update that state and invalidate the window. Every position change goes
// through SetPos, which keeps pos between low and high. Paint then draws the background, a sunken
// edge and a fill whose length is proportional to pos within the range, either as one solid bar or
// as a run of blocks.
struct Progress {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;
    COLORREF back = CLR_DEFAULT;
};

// Clamping in long long lets PBM_DELTAPOS and PBM_STEPIT sums go past int without wrapping first;
// e.g. range 0..100, pos 95, delta 10 gives 105, stored as 100. It repaints only on a real change
// and returns the previous position.
int SetPos(HWND hwnd, Progress& p, long long pos) {
    int old = p.pos;
    p.pos = static_cast<int>(std::clamp<long long>(pos, p.low, p.high));
    if (p.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void Paint(HWND hwnd, const Progress& p, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillColor(dc, r, p.back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : p.back);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    InflateRect(&r, -1, -1);
    // An empty range, or no interior left inside the edge, leaves only the background; this also
    // keeps span nonzero for the division below.
    if (p.high <= p.low || r.right <= r.left || r.bottom <= r.top) return;
    const bool vertical = (GetWindowLongW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    const bool smooth = (GetWindowLongW(hwnd, GWL_STYLE) & PBS_SMOOTH) != 0;
    const long long span = static_cast<long long>(p.high) - p.low;
    const long long done = static_cast<long long>(p.pos) - p.low;
    const int length = vertical ? r.bottom - r.top : r.right - r.left;
    // Multiplied in long long before dividing; e.g. range 0..100, pos 30, length 200 gives
    // 30*200/100 = 60 pixels.
    const int filled = static_cast<int>(done * length / span);
    const COLORREF colour = p.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.bar;
    if (smooth) {
        RECT f = r;
        if (vertical) f.top = f.bottom - filled;
        else f.right = f.left + filled;
        FillColor(dc, f, colour);
        return;
    }
    const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
    // Each block is two thirds of the bar's thickness, at least 2 pixels, with a 2-pixel gap
    // between blocks; e.g. thickness 18 gives 12-pixel blocks every 14 pixels. A block starting
    // below filled is drawn whole, so the fill rounds up to a whole block, clipped to length at
    // the far end.
    const int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
        int end = std::min(at + block, length);
        RECT f = vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at}
                          : RECT{r.left + at, r.top, r.left + end, r.bottom};
        FillColor(dc, f, colour);
    }
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Progress* p = StateOf<Progress>(hwnd);
    if (!p && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new Progress);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, p);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so default erasing is skipped.
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *p, dc); });
    case WM_SETFONT:
    case WM_ENABLE:
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The old range is packed as 16-bit low and high words, so values outside 16 bits are
        // truncated in the result.
        LRESULT old = MAKELPARAM(p->low, p->high);
        int low = msg == PBM_SETRANGE ? static_cast<int>(LOWORD(lParam)) : static_cast<int>(wParam);
        int high = msg == PBM_SETRANGE ? static_cast<int>(HIWORD(lParam)) : static_cast<int>(lParam);
        p->low = low;
        // A high below low collapses the range to the single value low. SetPos then re-clamps pos
        // into the new range, and the extra invalidate redraws the bar even when pos is unchanged.
        p->high = std::max(low, high);
        SetPos(hwnd, *p, p->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_GETRANGE: {
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{p->low, p->high};
        // A nonzero wParam asks for the low end, zero for the high end.
        return wParam ? p->low : p->high;
    }
    case PBM_SETPOS:
        return SetPos(hwnd, *p, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return SetPos(hwnd, *p, static_cast<long long>(p->pos) + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        int old = p->step;
        p->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Stepping past the end wraps round to the start.
        long long next = static_cast<long long>(p->pos) + p->step;
        // e.g. range 0..100, pos 95, step 10: next is 105, which becomes 0 + 5 = 5. A negative
        // step is not wrapped and stops at low.
        if (next > p->high) next = p->low + (next - p->high);
        return SetPos(hwnd, *p, next);
    }
    case PBM_GETPOS:
        return p->pos;
    case PBM_SETBARCOLOR: {
        COLORREF old = p->bar;
        p->bar = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_SETBKCOLOR: {
        COLORREF old = p->back;
        p->back = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
