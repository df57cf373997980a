// A window's own scroll bars: their state and geometry, the classic look,
// and following a press on them with repeats on the clock in force.
#include "user/ScrollBar.h"

#include "user/InputState.h"
#include "user/UserHooks.h"

#include "platform/CommCtrl.h"
#include "platform/Kernel.h"
#include "platform/ModalLoop.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"

#include <algorithm>
#include <cstdint>

namespace platform::user {

using namespace platform::window;

namespace {

// The timer a held arrow or track repeats on (the window's own timers use
// small ids).
constexpr UINT_PTR kRepeatTimer = 0xFFF7;
// The thumb never gets shorter than this.
constexpr int kMinThumb = 8;

// The parts in order along the bar from its start; a value of this enum is what
// ScrollBarState::pressed holds, and PaintBar compares it to decide which arrow or track half to
// draw pressed.
enum Part { kNoPart = 0, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// Only SB_HORZ and SB_VERT index a window's scroll array; SB_CTL and SB_BOTH are rejected here, so
// callers handle them before indexing.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Range, page and position kept consistent: the page at most the range,
// the position within what the page leaves.
void Normalize(ScrollBarState& s) {
    // Example: min 0, max 99, page 10 gives range 100 and last 99 - 9 = 90, so a position of 95
    // becomes 90. A page of 0 leaves last at max, a page of 150 is cut to 100, and max below min
    // collapses to min.
    if (s.max < s.min) s.max = s.min;
    const int64_t range = int64_t(s.max) - s.min + 1;
    if (int64_t(s.page) > range) s.page = static_cast<UINT>(range);
    const int64_t last = int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0);
    s.pos = static_cast<int>(std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(last, s.min)));
}

// The highest position the page leaves.
int64_t LastPos(const ScrollBarState& s) {
    // Same bound Normalize uses, floored at min, so a page as long as the whole range gives min.
    return std::max<int64_t>(int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0), s.min);
}

// With no page the bar scrolls when max exceeds min; with a page it scrolls only when the range is
// longer than the page, so min 0, max 9, page 10 (range 10) is not scrollable.
bool Scrollable(const ScrollBarState& s) {
    const int64_t range = int64_t(s.max) - s.min + 1;
    return s.page == 0 ? s.max > s.min : range > int64_t(s.page);
}

using Layout = ScrollBarLayout;

// A window's own bar, in window coordinates.
Layout LayoutLocked(const WindowRecord& w, int bar) {
    // The caller holds the window lock. An empty layout (shown false) means the bar is not there:
    // wrong bar, style bit off, or an inset too narrow for it.
    if (!ValidBar(bar) || !(w.style & StyleBit(bar))) return Layout{};
    const RECT in = User_WindowInsetsLocked(w);
    const LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    const int cx = kScrollBarSize, cy = kScrollBarSize;
    // Each bar lies against the client area, in the widths the window keeps for it.
    RECT rect{};
    if (bar == SB_VERT) {
        // The window keeps no strip of full bar width on this side, so no bar is laid out even
        // though the style bit is set.
        if (in.right < cx) return Layout{};
        // The vertical bar spans the client height between the top and bottom insets and the
        // horizontal one only the client width, so the square where they meet belongs to neither
        // and is drawn by CornerLocked.
        rect = RECT{width - in.right, in.top, width - in.right + cx, height - in.bottom};
    } else {
        if (in.bottom < cy) return Layout{};
        rect = RECT{in.left, height - in.bottom, width - in.right, height - in.bottom + cy};
    }
    // State is copied, so the layout stays valid after the lock is released; a window without user
    // data lays out a default state.
    const ScrollBarState state = w.backend ? static_cast<const WindowUser&>(*w.backend).scroll[bar] : ScrollBarState{};
    // Passing false leaves enabling to the state's own disabled bits and its noScroll flag.
    return User_LayoutScrollBar(rect, bar == SB_VERT, state, false);
}

// Takes the lock itself, so the tracking callbacks can re-read the current layout at every step.
Layout LayoutOf(HWND hwnd, int bar) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return Layout{};
    WindowLockGuard guard(Window_Lock());
    return LayoutLocked(*w, bar);
}

// The box where both bars meet, window coordinates (empty when not both show).
RECT CornerLocked(const WindowRecord& w) {
    // Left and right come from the vertical bar, top and bottom from the horizontal one.
    const Layout v = LayoutLocked(w, SB_VERT), h = LayoutLocked(w, SB_HORZ);
    if (!v.shown || !h.shown) return RECT{};
    return RECT{v.rect.left, h.rect.top, v.rect.right, h.rect.bottom};
}

// Half-open: right and bottom edges are outside.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A point (window coordinates) along the bar from its start.
int Along(const Layout& l, POINT p) { return l.vertical ? p.y - l.rect.top : p.x - l.rect.left; }

// Arrow zones are tested first, so they win when the bar is shorter than two arrows. Example with
// length 100, arrow 16, thumb at 30 of length 30: 10 is kLineUp, 20 kPageUp, 50 kThumb, 70
// kPageDown, 90 kLineDown. Without a thumb the track answers kNoPart and a press there is ignored.
Part PartAt(const Layout& l, POINT p) {
    if (!l.shown || !Inside(l.rect, p)) return kNoPart;
    const int a = Along(l, p);
    if (a < l.arrow) return kLineUp;
    if (a >= l.length - l.arrow) return kLineDown;
    if (l.thumbLength == 0) return kNoPart;
    if (a < l.thumbStart) return kPageUp;
    if (a >= l.thumbStart + l.thumbLength) return kPageDown;
    return kThumb;
}

// A rectangle along the bar, from `from` to `to` (from the bar's start).
RECT Span(const Layout& l, int from, int to) {
    if (l.vertical) return RECT{l.rect.left, l.rect.top + from, l.rect.right, l.rect.top + to};
    return RECT{l.rect.left + from, l.rect.top, l.rect.left + to, l.rect.bottom};
}

// A two-colour checker brush, the classic track.
HBRUSH CheckerBrush(COLORREF a, COLORREF b) {
    // Each 32-bit pixel gets red in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the four
    // pixels make a 2x2 checker of a and b. If the bitmap or pattern brush cannot be made, a solid
    // brush of b is returned instead, and the caller deletes whichever it gets.
    auto bgr = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    const uint32_t bits[4] = {bgr(a), bgr(b), bgr(b), bgr(a)};
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, bits);
    HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
    if (bitmap) DeleteObject(bitmap);
    return brush ? brush : CreateSolidBrush(b);
}

// The arrow glyph pointing `dir` (0 up, 1 down, 2 left, 3 right), centred.
void Glyph(HDC dc, const RECT& r, int dir, COLORREF colour, int shift) {
    const int size = std::min(r.right - r.left, r.bottom - r.top);
    // Row count follows the button's smaller side: a 9-pixel side gives 2 rows, anything under 9
    // gives 1.
    const int h = std::max(1, (size - 6) / 3 + 1);  // 4 rows on a 16-pixel button
    HBRUSH brush = CreateSolidBrush(colour);
    // shift moves the whole glyph one pixel right and down, for a pressed button and for the light
    // half of the etched look.
    const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
    for (int i = 0; i < h; ++i) {
        // Row i counts from the tip; it is 2i+1 long.
        RECT line;
        if (dir <= 1) {
            // For up the tip row is highest and rows widen downward; for down the tip is lowest.
            // The h/2 and (h-1)/2 offsets centre the rows on cy for odd and even counts.
            const int y = dir == 0 ? cy - h / 2 + i : cy + (h - 1) / 2 - i;
            line = RECT{cx - i, y, cx + i + 1, y + 1};
        } else {
            const int x = dir == 2 ? cx - h / 2 + i : cx + (h - 1) / 2 - i;
            line = RECT{x, cy - i, x + 1, cy + i + 1};
        }
        FillRect(dc, &line, brush);
    }
    DeleteObject(brush);
}

void ArrowButton(HDC dc, RECT r, int dir, bool pressed, bool enabled) {
    // Empty rectangles draw nothing, so a bar shorter than its arrows does not paint outside
    // itself.
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        RECT edge = r;
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    }
    if (enabled) {
        Glyph(dc, r, dir, GetSysColor(COLOR_BTNTEXT), pressed ? 1 : 0);
    } else {
        // Etched: a light copy under a grey one.
        Glyph(dc, r, dir, GetSysColor(COLOR_BTNHIGHLIGHT), 1);
        // Drawn second and unshifted, so the grey covers all but the highlight's lower-right edge.
        Glyph(dc, r, dir, GetSysColor(COLOR_BTNSHADOW), 0);
    }
}

// Arrows are always painted; the track only when there is room between them. The half the mouse is
// paging in is drawn with the darker checker.
void PaintBar(HDC dc, const Layout& l) {
    if (!l.shown) return;
    const int pressed = l.state.pressed;
    ArrowButton(dc, Span(l, 0, l.arrow), l.vertical ? 0 : 2, pressed == kLineUp, l.upEnabled);
    ArrowButton(dc, Span(l, l.length - l.arrow, l.length), l.vertical ? 1 : 3, pressed == kLineDown, l.downEnabled);
    const int trackEnd = l.length - l.arrow;
    // Returning before the brushes are created means nothing is left undeleted on a bar too short
    // for a track.
    if (trackEnd <= l.arrow) return;
    HBRUSH track = CheckerBrush(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_SCROLLBAR));
    HBRUSH dark = CheckerBrush(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNSHADOW));
    if (l.thumbLength == 0) {
        RECT all = Span(l, l.arrow, trackEnd);
        FillRect(dc, &all, track);
    } else {
        const int thumbEnd = l.thumbStart + l.thumbLength;
        RECT before = Span(l, l.arrow, l.thumbStart), after = Span(l, thumbEnd, trackEnd);
        FillRect(dc, &before, pressed == kPageUp ? dark : track);
        FillRect(dc, &after, pressed == kPageDown ? dark : track);
        RECT thumb = Span(l, l.thumbStart, thumbEnd);
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    DeleteObject(track);
    DeleteObject(dark);
}

// Null for an invalid bar; every caller here checks the bar first and then dereferences it without
// testing.
ScrollBarState* StateLocked(WindowRecord& w, int bar) {
    if (!ValidBar(bar)) return nullptr;
    return &User_DataLocked(w).scroll[bar];
}

// Shows or hides bars by their style bits; the client area follows.
void SetBarsShown(HWND hwnd, DWORD bits, bool show) {
    // The client rectangle is measured before and after the style change, so WM_SIZE goes out only
    // when the client size really changed; an unchanged style returns at once without repaint.
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    RECT before{};
    GetClientRect(hwnd, &before);
    {
        WindowLockGuard guard(Window_Lock());
        const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
        if (style == w->style) return;
        w->style = style;
    }
    // The lock is released before the client area is recalculated and the window is sent messages.
    User_CalcClient(hwnd, true);
    RECT after{};
    GetClientRect(hwnd, &after);
    if (after.right != before.right || after.bottom != before.bottom) {
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right, after.bottom));
    }
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

bool LeftButtonDown() {
    InputState& in = Input();
    // Key state is shared with the input side, so it is read under its mutex.
    std::lock_guard<std::mutex> guard(in.lock);
    return in.keyDown[VK_LBUTTON];
}

bool MouseMessagePending() {
    MSG msg;
    // PM_NOREMOVE leaves the messages queued for the modal loop's filter to see.
    return PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEHWHEEL, PM_NOREMOVE) ||
           PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_NOREMOVE);
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// A screen point in window coordinates.
POINT ToWindow(HWND hwnd, POINT screen) {
    // Window coordinates here are relative to the window rectangle's top-left, the origin every
    // layout in this file uses.
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{screen.x - r.left, screen.y - r.top};
}

// Stored in the bar's state, which the next layout copies: pressed picks what PaintBar darkens
// and, while dragging, trackPos rather than pos places the thumb.
void SetPressed(HWND hwnd, int bar, int part, bool dragging, int trackPos) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    WindowLockGuard guard(Window_Lock());
    ScrollBarState& s = User_DataLocked(*w).scroll[bar];
    s.pressed = part;
    s.dragging = dragging;
    s.trackPos = trackPos;
}

}  // namespace

LRESULT User_ScrollHitLocked(const WindowRecord& window, POINT screen) {
    // The screen point is made window-relative first. The vertical bar is tested before the
    // horizontal one, and the corner only after both miss; 0 means neither bar nor corner.
    const RECT r = User_ScreenRectLocked(window);
    const POINT p{screen.x - r.left, screen.y - r.top};
    const Layout v = LayoutLocked(window, SB_VERT), h = LayoutLocked(window, SB_HORZ);
    if (v.shown && Inside(v.rect, p)) return HTVSCROLL;
    if (h.shown && Inside(h.rect, p)) return HTHSCROLL;
    if (Inside(CornerLocked(window), p)) return HTSIZE;
    return 0;
}

// which is SB_VERT, SB_HORZ or SB_BOTH; the corner is filled only for SB_BOTH. Layouts are taken
// under the lock and painted after it, through the window DC so the non-client area can be drawn.
void User_DrawScrollBars(HWND hwnd, int which) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    Layout v, h;
    RECT corner;
    {
        WindowLockGuard guard(Window_Lock());
        if (which == SB_VERT || which == SB_BOTH) v = LayoutLocked(*w, SB_VERT);
        if (which == SB_HORZ || which == SB_BOTH) h = LayoutLocked(*w, SB_HORZ);
        corner = which == SB_BOTH ? CornerLocked(*w) : RECT{};
    }
    if (!v.shown && !h.shown) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    PaintBar(dc, v);
    PaintBar(dc, h);
    if (corner.right > corner.left) FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    ReleaseDC(hwnd, dc);
}

void User_TrackScrollBar(HWND hwnd, int bar, POINT screen) {
    if (!ValidBar(bar)) return;
    ScrollBarTracking t;
    t.hwnd = hwnd;
    // Each callback re-reads or re-paints this window's bar, so the generic tracking below needs
    // nothing but these closures.
    t.layout = [hwnd, bar] { return LayoutOf(hwnd, bar); };
    t.toBar = [hwnd](POINT at) { return ToWindow(hwnd, at); };
    t.press = [hwnd, bar](int part, bool dragging, int trackPos) {
        SetPressed(hwnd, bar, part, dragging, trackPos);
        User_DrawScrollBars(hwnd, bar);
    };
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    t.send = [hwnd, message](int code, int pos) {
        // The position travels in the high word, cut to 16 bits; lParam stays 0 for a window's own
        // bar.
        SendMessageW(hwnd, message, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
    };
    User_TrackScrollBarPress(t, screen);
}

// Order: hit-test, mark the part pressed under capture, send the first step at once, start the
// repeat timer at the initial delay, run the modal loop until release, then clean up and send the
// closing messages.
void User_TrackScrollBarPress(const ScrollBarTracking& t, POINT screen) {
    const HWND hwnd = t.hwnd;
    const Layout start = t.layout();
    const Part part = PartAt(start, t.toBar(screen));
    if (part == kNoPart) return;
    // A press on a disabled arrow does nothing, with no capture taken.
    if ((part == kLineUp && !start.upEnabled) || (part == kLineDown && !start.downEnabled)) return;
    // The code is only used for arrow and page parts; a thumb press sends SB_THUMBTRACK and
    // SB_THUMBPOSITION instead.
    const int code = part == kLineUp ? SB_LINEUP : part == kLineDown ? SB_LINEDOWN
                   : part == kPageUp ? SB_PAGEUP : SB_PAGEDOWN;
    // Where in the thumb it was taken.
    const int grab = Along(start, t.toBar(screen)) - start.thumbStart;
    int trackPos = start.state.pos;
    bool ended = false, repeating = false;

    SetCapture(hwnd);
    t.press(part, part == kThumb, trackPos);
    if (part != kThumb) {
        t.send(code, 0);
        SetTimer(hwnd, kRepeatTimer, kScrollRepeatDelayMs, nullptr);
    }

    // The thumb follows the mouse along the bar.
    auto follow = [&](POINT at) {
        const Layout l = t.layout();
        if (!l.shown || l.thumbLength == 0) return;
        // Example: length 200, arrow 16, thumb 40 gives track 128; min 0, max 99, page 10 gives
        // span 90. A mouse 64 pixels into the track yields (64 * 90 + 64) / 128 = 45, rounded by
        // the added half track.
        const int track = l.length - 2 * l.arrow - l.thumbLength;
        const int64_t span = LastPos(l.state) - l.state.min;
        const int offset = std::clamp(Along(l, t.toBar(at)) - grab - l.arrow, 0, std::max(track, 0));
        const int64_t pos = l.state.min + (track > 0 ? (int64_t(offset) * span + track / 2) / track : 0);
        // An unchanged position sends nothing, so small mouse moves do not repeat SB_THUMBTRACK.
        if (pos == trackPos) return;
        trackPos = static_cast<int>(pos);
        t.press(kThumb, true, trackPos);
        t.send(SB_THUMBTRACK, trackPos);
    };
    // An arrow or the track shows pressed only while the mouse is on it.
    auto hover = [&](POINT at) {
        // Returns whether the mouse is over the pressed part, and shows it pressed only then.
        const bool on = PartAt(t.layout(), t.toBar(at)) == part;
        t.press(on ? part : kNoPart, false, trackPos);
        return on;
    };
    auto filter = [&](MSG& msg) {
        // The first tick comes after the initial delay; it resets the same timer to the shorter
        // repeat period, so later ticks come faster.
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kRepeatTimer) {
            if (!repeating) {
                repeating = true;
                SetTimer(hwnd, kRepeatTimer, kScrollRepeatPeriodMs, nullptr);
            }
            // The page repeats stop once the thumb reaches the mouse.
            if (hover(User_CursorPos())) t.send(code, 0);
            return true;
        }
        // Every mouse message is claimed during tracking; only moves and the left release act on
        // it.
        if (IsMouseMessage(msg.message)) {
            switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_NCMOUSEMOVE:
                if (part == kThumb) follow(msg.pt);
                else hover(msg.pt);
                break;
            case WM_LBUTTONUP:
            case WM_NCLBUTTONUP:
                // The release point is followed once more, so the last drag position counts even
                // without a move before it.
                if (part == kThumb) follow(msg.pt);
                ended = true;
                break;
            default:
                break;
            }
            return true;
        }
        // Escape ends tracking without putting the thumb back: the last trackPos is still sent.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            ended = true;
            return true;
        }
        return false;
    };
    auto done = [&] {
        // Tracking also stops when the window is gone or capture moved elsewhere. Otherwise it
        // waits until the button is up and no mouse message is still queued, so a queued release
        // reaches the filter first.
        if (ended || !IsWindow(hwnd) || GetCapture() != hwnd) return true;
        return !LeftButtonDown() && !MouseMessagePending();
    };
    platform::RunModalLoop(hwnd, done, filter);
    // A destroyed window gets no closing messages.
    if (!IsWindow(hwnd)) return;
    KillTimer(hwnd, kRepeatTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
    // The thumb's last place is still the track position while the window hears of it.
    if (part == kThumb) t.send(SB_THUMBPOSITION, trackPos);
    // The pressed look is cleared and repainted before SB_ENDSCROLL reaches the window.
    t.press(kNoPart, false, 0);
    t.send(SB_ENDSCROLL, 0);
}

bool User_ApplyScrollInfo(ScrollBarState& s, const SCROLLINFO& info) {
    // Returns whether range, page, position or noScroll changed, which SetScrollInfo uses to
    // decide on a redraw.
    const ScrollBarState before = s;
    if (info.fMask & SIF_RANGE) {
        s.min = info.nMin;
        s.max = info.nMax;
    }
    if (info.fMask & SIF_PAGE) s.page = info.nPage;
    if (info.fMask & SIF_POS) s.pos = info.nPos;
    Normalize(s);
    // A new range or page that leaves nothing to scroll keeps the bar
    // disabled when asked to.
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) s.noScroll = !Scrollable(s) && (info.fMask & SIF_DISABLENOSCROLL);
    return before.min != s.min || before.max != s.max || before.page != s.page || before.pos != s.pos ||
           before.noScroll != s.noScroll;
}

// Only fields named in fMask are written; the rest of info is left alone.
void User_ReadScrollInfo(const ScrollBarState& s, SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        info.nMin = s.min;
        info.nMax = s.max;
    }
    if (info.fMask & SIF_PAGE) info.nPage = s.page;
    if (info.fMask & SIF_POS) info.nPos = s.pos;
    // While the thumb is dragged the track position can differ from pos; otherwise both are the
    // same.
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = s.dragging ? s.trackPos : s.pos;
}

ScrollBarLayout User_LayoutScrollBar(const RECT& rect, bool vertical, const ScrollBarState& state, bool disabled) {
    Layout l;
    l.vertical = vertical;
    l.rect = rect;
    // A rectangle with no area yields a layout that is not shown.
    if (l.rect.right <= l.rect.left || l.rect.bottom <= l.rect.top) return l;
    l.shown = true;
    l.state = state;
    const ScrollBarState& s = l.state;
    l.length = l.vertical ? l.rect.bottom - l.rect.top : l.rect.right - l.rect.left;
    const int thickness = l.vertical ? l.rect.right - l.rect.left : l.rect.bottom - l.rect.top;
    // Arrows are square at the bar's thickness, but never longer than half the bar, so both fit.
    l.arrow = std::min(thickness, l.length / 2);
    const bool usable =
        !disabled && Scrollable(s) && !s.noScroll && (s.disabled & ESB_DISABLE_BOTH) != ESB_DISABLE_BOTH;
    l.upEnabled = usable && !(s.disabled & ESB_DISABLE_LTUP);
    l.downEnabled = usable && !(s.disabled & ESB_DISABLE_RTDN);
    const int track = l.length - 2 * l.arrow;
    // A disabled bar, or a track shorter than the minimum thumb, gets no thumb: thumbLength stays
    // 0.
    if (!usable || track < kMinThumb) return l;
    const int64_t range = int64_t(s.max) - s.min + 1;
    // Thumb length is the page's share of the track; example track 168, page 10, range 100 gives
    // 16. With no page the thumb is square at the bar's thickness.
    int64_t thumb = s.page ? int64_t(track) * s.page / range : thickness;
    thumb = std::max<int64_t>(thumb, kMinThumb);
    if (thumb > track) return l;
    l.thumbLength = static_cast<int>(thumb);
    const int64_t span = LastPos(s) - s.min;
    const int64_t at = std::clamp<int64_t>(s.dragging ? s.trackPos : s.pos, s.min, LastPos(s)) - s.min;
    // Example with track 168, thumb 16, span 90 and position 45: 16 + 152 * 45 / 90 = 92.
    l.thumbStart = l.arrow + static_cast<int>(span > 0 ? (track - thumb) * at / span : 0);
    return l;
}

void User_PaintScrollBar(HDC dc, const ScrollBarLayout& layout) { PaintBar(dc, layout); }

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;
namespace gdi = platform::gdi;

// For SB_CTL the handle is the bar control itself and gets the request as a message with redraw as
// wParam. The position returned is after normalisation.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (bar == SB_CTL) {
        if (!IsWindow(hwnd) || !info) return 0;
        return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    }
    WindowRef w = Window_Get(hwnd);
    if (!w) return 0;
    if (!info || !ValidBar(bar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int pos;
    bool visibilityAsked = false, show = false, shownNow, changed;
    {
        WindowLockGuard guard(Window_Lock());
        ScrollBarState& s = *StateLocked(*w, bar);
        changed = User_ApplyScrollInfo(s, *info);
        // A new range or page shows the bar when there is something to
        // scroll and hides it when everything fits.
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            visibilityAsked = true;
            // A bar kept disabled by noScroll still counts as shown.
            show = Scrollable(s) || s.noScroll;
        }
        pos = s.pos;
        shownNow = (w->style & StyleBit(bar)) != 0;
    }
    // A show or hide already repaints the frame, so the plain redraw is only for a bar whose
    // visibility stays.
    if (visibilityAsked && show != shownNow) {
        SetBarsShown(hwnd, StyleBit(bar), show);
    } else if (redraw && changed && shownNow) {
        User_DrawScrollBars(hwnd, bar);
    }
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (bar == SB_CTL) {
        if (!IsWindow(hwnd) || !info) return FALSE;
        return SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
    }
    // Controls read their bars on every change of what they show: one
    // look-up under the lock.
    WindowLockGuard guard(Window_Lock());
    WindowRecord* w = Window_PeekLocked(hwnd);
    if (!w || !info || !ValidBar(bar)) {
        // The lock is released before the error is recorded.
        guard.unlock();
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    User_ReadScrollInfo(*StateLocked(*w, bar), *info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    // Returns the position before the change; the new one is still normalised against range and
    // page.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &info)) return 0;
    const int old = info.nPos;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (!IsWindow(hwnd)) return FALSE;
    // SB_CTL passes this check and reaches the control through SetScrollInfo; TRUE is returned
    // whatever that call answers.
    if (!ValidBar(bar) && bar != SB_CTL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!minPos || !maxPos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
    *minPos = info.nMin;
    *maxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) {
        // For SB_CTL showing the bar means showing the control window.
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetBarsShown(hwnd, bits, show != FALSE);
    return TRUE;
}

// Returns TRUE only when some bar's disabled bits changed, and redraws only then.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (bar == SB_CTL) {
        if (!IsWindow(hwnd)) return FALSE;
        return SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
    }
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool changed = false;
    {
        WindowLockGuard guard(Window_Lock());
        for (int b : {SB_HORZ, SB_VERT}) {
            if (bar != SB_BOTH && int(bar) != b) continue;
            ScrollBarState& s = *StateLocked(*w, b);
            // Only the two arrow bits are kept.
            const UINT now = arrows & ESB_DISABLE_BOTH;
            changed = changed || s.disabled != now;
            s.disabled = now;
        }
    }
    if (changed) User_DrawScrollBars(hwnd, int(bar));
    return changed ? TRUE : FALSE;
}

// ---- Moving the client area's pixels --------------------------------------------

namespace {

RECT Shifted(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

// Steps: move the pixels inside the scroll area, clipped; shift pending paint with them; add holes
// left by source pixels that were not on screen; optionally move children; report the uncovered
// region. Example: client 100x100, dy -10 gives moved 0,0,100,90 and uncovered 0,90,100,100.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
                   LPRECT updateRect, UINT flags) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return ERROR;
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT area = scroll ? gdi::Rect_Intersect(*scroll, client) : client;
    const RECT limit = clip ? gdi::Rect_Intersect(*clip, client) : client;
    const RECT moved = gdi::Rect_Intersect(Shifted(area, dx, dy), limit);
    // What the move uncovered: the part of the area within the clip that
    // nothing moved into.
    gdi::Region uncovered = gdi::Region::Combine(gdi::Region(gdi::Rect_Intersect(area, limit)),
                                                 gdi::Region(moved), RGN_DIFF);
    if (!gdi::Rect_Empty(moved) && (dx || dy)) {
        HDC dc = GetDC(hwnd);
        if (dc) {
            // The clip keeps the copy inside the moved rectangle; the source lies dx, dy back from
            // it.
            IntersectClipRect(dc, moved.left, moved.top, moved.right, moved.bottom);
            BitBlt(dc, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top, dc,
                   moved.left - dx, moved.top - dy, SRCCOPY);
            ReleaseDC(hwnd, dc);
        }
    }
    {
        // What was waiting to be painted moves with the pixels, and what the
        // window could not show (covered, off its parent) is painted anew.
        WindowLockGuard guard(Window_Lock());
        WindowUser& data = User_DataLocked(*w);
        // Pending paint inside the area moves and is clipped to the limit; pending paint outside
        // the area stays where it is.
        if (!data.update.Empty() && (dx || dy)) {
            gdi::Region inside = data.update.Intersect(area);
            gdi::Region outside = gdi::Region::Combine(data.update, gdi::Region(area), RGN_DIFF);
            inside.Offset(dx, dy);
            data.update = gdi::Region::Combine(outside, inside.Intersect(limit), RGN_OR);
        }
        // The visible region is brought into the area's coordinates by subtracting the surface
        // origin.
        const POINT origin = User_SurfaceOriginLocked(w, true);
        gdi::Region visible = User_VisibleRegionLocked(w, true);
        visible.Offset(-origin.x, -origin.y);
        // A source pixel that was not on the surface leaves a hole where it lands.
        gdi::Region hidden = gdi::Region::Combine(gdi::Region(area), visible, RGN_DIFF);
        hidden.Offset(dx, dy);
        uncovered = gdi::Region::Combine(uncovered, hidden.Intersect(moved), RGN_OR);
    }
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> children;
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
        for (HWND c : children) {
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
            // With a scroll rectangle only children touching it move; without one every child
            // moves.
            if (scroll && gdi::Rect_Empty(gdi::Rect_Intersect(r, area))) continue;
            SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (updateRect) *updateRect = uncovered.Bounds();
    if (updateRgn) {
        const auto& rects = uncovered.Rects();
        // The uncovered rectangles are ORed into one region, or an empty one when there are none,
        // and copied into the caller's region.
        HRGN copy = rects.empty() ? CreateRectRgn(0, 0, 0, 0) : CreateRectRgnIndirect(&rects[0]);
        for (size_t i = 1; i < rects.size(); ++i) {
            HRGN piece = CreateRectRgnIndirect(&rects[i]);
            CombineRgn(copy, copy, piece, RGN_OR);
            DeleteObject(piece);
        }
        CombineRgn(updateRgn, copy, copy, RGN_COPY);
        DeleteObject(copy);
    }
    if ((flags & SW_INVALIDATE) && !uncovered.Empty()) {
        for (const RECT& r : uncovered.Rects()) InvalidateRect(hwnd, &r, (flags & SW_ERASE) ? TRUE : FALSE);
    }
    // ERROR is only returned for a missing window; otherwise NULLREGION or the uncovered region's
    // complexity.
    return uncovered.Empty() ? NULLREGION : uncovered.Complexity();
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Without a rectangle the whole client area moves, children included.
    const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    // TRUE unless the window does not exist.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}
