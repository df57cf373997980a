// Scroll bars.
#include "Windows/ZWndScroll.h"

#include "Windows/WndWidget.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/User.h"

#include <algorithm>

// Scroll bars laid out along one axis: a first button m_nBlock long, a track with the thumb
// (m_nThumb long) placed m_nPos pixels past the first button, and a second button m_nBlock long.
// m_nMax is the thumb's travel and m_nStep the pixels per content unit set by SetArea. Clicks,
// drags and held buttons on timer 1 change m_nPos and send WM_VSCROLL or WM_HSCROLL to the parent
// window. Drawing uses plain frames until sprites are set.
const ZMessageFunc ZWndScroll::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndScroll, OnLButtonDown),
    ZWND_MSG(WM_LBUTTONUP, ZWndScroll, OnLButtonUp),
    ZWND_MSG(WM_MOUSEMOVE, ZWndScroll, OnMouseMove),
    ZWND_MSG(WM_TIMER, ZWndScroll, OnTimer),
    ZWND_MSG(WM_ZWND_MOUSELEAVE, ZWndScroll, OnLButtonUp),
    ZWND_MSG_END,
};

ZWndScroll::~ZWndScroll() { ZWndScroll::Release(); }

LONG ZWndScroll::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    return wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
}

LONG ZWndScroll::Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id) {
    return wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
}

// Sprites are freed only when this bar cut them itself; the pointers are cleared either way.
void ZWndScroll::FreeSprites() {
    if (m_dwState & ZWNDSCR_OWNS)
        for (ZSprite*& s : m_pSpr) wndwidget::FreeSprite(m_pGraph, s);
    for (ZSprite*& s : m_pSpr) s = nullptr;
    SubState(ZWNDSCR_OWNS);
}

void ZWndScroll::Release() {
    if (m_hWnd) KillTimer(m_hWnd, 1);
    FreeSprites();
    OstrelWnd::Release();
}

// Example: a vertical bar 16 wide and 200 long gets 16-pixel buttons, an 8-pixel thumb and a
// travel of 160.
void ZWndScroll::SetDefault() {
    AddState(ZWNDSCR_ARROWS | ZWNDSCR_FRAME | ZWNDSCR_FILL);
    const LONG thick = Vertical() ? GetWidth() : GetHeight();
    m_nBlock = thick;
    m_nThumb = thick / 2;
    m_nMax = Length() - 2 * thick - thick / 2;
}

// Unset sizes keep the previous travel.
void ZWndScroll::UpdateMax() {
    if (m_nBlock > 0 && m_nThumb > 0) m_nMax = Length() - 2 * m_nBlock - m_nThumb;
}

// Indexes 0 to 5 only. Setting a borrowed sprite first frees all owned ones; index 1 sets the
// thumb length and 2 or more the button length.
void ZWndScroll::SetSprite(ZSprite* sprite, int index, bool key) {
    if (!sprite || index < 0 || index > 5) return;
    if (m_dwState & ZWNDSCR_OWNS) FreeSprites();
    m_pSpr[index] = sprite;
    AddState(ZWNDSCR_SPRITES);
    if (key) AddState(ZWNDSCR_KEYED);
    const LONG size = static_cast<LONG>(Vertical() ? sprite->GetRectHeight() : sprite->GetRectWidth());
    if (index == 1) m_nThumb = size;
    if (index >= 2) m_nBlock = size;
    UpdateMax();
}

// Switching to owned sprites forgets borrowed ones without freeing them. Sizes come from `r`.
void ZWndScroll::SetSprite(ZSprite* skin, int index, RECT& r, bool key) {
    if (!skin || index < 0 || index > 5) return;
    if (!(m_dwState & ZWNDSCR_OWNS)) {
        for (ZSprite*& s : m_pSpr) s = nullptr;
        AddState(ZWNDSCR_OWNS);
    }
    wndwidget::FreeSprite(m_pGraph, m_pSpr[index]);
    m_pSpr[index] = wndwidget::SubSprite(skin, r);
    if (!m_pSpr[index]) return;
    AddState(ZWNDSCR_SPRITES);
    if (key) AddState(ZWNDSCR_KEYED);
    // Sizes along the bar: heights for a vertical bar, widths for a horizontal one.
    const LONG size = Vertical() ? r.bottom - r.top : r.right - r.left;
    if (index == 1) m_nThumb = size;
    if (index >= 2) m_nBlock = size;
    UpdateMax();
}

void ZWndScroll::SetBlockSize(DWORD block, DWORD thumb) {
    m_nBlock = static_cast<LONG>(block);
    m_nThumb = static_cast<LONG>(thumb);
    UpdateMax();
}

// Example: a travel of 160 and an area of 20 give 8 pixels per unit; an area larger than the
// travel gives 1. A growing area moves the thumb back one pixel.
void ZWndScroll::SetArea(LONG area) {
    if (area <= 0) return;
    if (area > m_nArea && m_nPos > 0) --m_nPos;
    m_nArea = area;
    m_nStep = (area > m_nMax || m_nMax <= 0) ? 1 : m_nMax / area;
}

// SendMessageW runs the parent's handler before this returns, so the parent has already scrolled
// when Send ends.
void ZWndScroll::Send(WPARAM code, LPARAM lParam) {
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (parent) SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, code, lParam);
}

namespace {
// Turns a pixel position into content units, e.g. area 20, position 80 and travel 160 give 10. The
// 64-bit product cannot overflow.
LPARAM ThumbParamOf(LONG area, LONG pos, LONG max) {
    return max > 0 ? static_cast<LPARAM>(static_cast<long long>(area) * pos / max) : 0;
}
}  // namespace

LPARAM ZWndScroll::ThumbParam() const { return ThumbParamOf(m_nArea, m_nPos, m_nMax); }

void ZWndScroll::Down() {
    if (m_nPos >= m_nMax) return;
    m_nPos = std::min(m_nPos + m_nStep, m_nMax);
    Send(SB_LINEDOWN, 1);
}

LONG ZWndScroll::Along(DWORD lParam) const {
    return Vertical() ? wndwidget::Y(lParam) - m_rect.top : wndwidget::X(lParam) - m_rect.left;
}

// Zones are tested in order. Example with length 200, buttons 16, thumb 8 and position 40: 190 is
// the second button, 10 the first, 57 to 63 the thumb (starts a drag), 180 jumps to the end, and
// 100 puts the thumb at 84.
int ZWndScroll::OnLButtonDown(DWORD, DWORD lParam) {
    UpAll();
    // Without a track there is nothing to scroll.
    if (m_nMax <= 0 || IsHide() || IsDisable()) return -1;
    const LONG L = Length();
    const LONG b = m_nBlock;
    const LONG t = m_nThumb;
    const LONG p = Along(lParam);
    if (p > L - b) {
        if (m_nPos < m_nMax) {
            m_nPos = std::min(m_nPos + m_nStep, m_nMax);
            Send(SB_LINEDOWN, 1);
        }
        AddState(ZWNDSCR_SECOND_HELD);
    } else if (p < b) {
        if (m_nPos >= 1) {
            m_nPos = std::max(m_nPos - m_nStep, LONG(0));
            Send(SB_LINEUP, 1);
        }
        AddState(ZWNDSCR_FIRST_HELD);
    } else if (p > b + m_nPos && p < b + m_nPos + t) {
        AddState(ZWNDSCR_DRAG);
    } else if (p >= L - t - b) {
        m_nPos = L - 2 * b - t;
        Send(SB_BOTTOM, 0);
    } else {
        m_nPos = p - b;
        Send(SB_THUMBPOSITION, ThumbParam());
    }
    return -1;
}

// The thumb follows the mouse, clamped between 0 and m_nMax.
int ZWndScroll::OnMouseMove(DWORD wParam, DWORD lParam) {
    if (!(wParam & MK_LBUTTON) || !(m_dwState & ZWNDSCR_DRAG) || m_nMax <= 0) return -1;
    const LONG p = Along(lParam);
    if (p < m_nBlock)
        m_nPos = 0;
    else if (p <= Length() - m_nThumb - m_nBlock)
        m_nPos = std::min(p - m_nBlock, m_nMax);
    else
        m_nPos = m_nMax;
    Send(SB_THUMBPOSITION, ThumbParam());
    return -1;
}

// Mouse leave also comes here, so leaving the bar ends a drag or a held button.
int ZWndScroll::OnLButtonUp(DWORD, DWORD) {
    UpAll();
    return -1;
}

// The codes 1 and 0 are SB_LINEDOWN and SB_LINEUP; they are sent even when the thumb is already at
// the end.
int ZWndScroll::OnTimer(DWORD wParam, DWORD) {
    if (wParam != 1) return -1;
    if (m_dwState & ZWNDSCR_SECOND_HELD) {
        if (m_nPos < m_nMax) m_nPos = std::min(m_nPos + m_nStep, m_nMax);
        Send(1, 1);
    } else if (m_dwState & ZWNDSCR_FIRST_HELD) {
        if (m_nPos >= 1) m_nPos = std::max(m_nPos - m_nStep, LONG(0));
        Send(0, 1);
    }
    return -1;
}

// Plain bars draw arrows only when vertical with buttons at least 4 pixels long, inset a quarter
// of the button. Unkeyed sprites draw sprite 0 alone as the whole bar.
void ZWndScroll::Draw(RECT*) {
    if (IsHide() || !m_pGraph) return;
    ZSprite* screen = m_pGraph->GetBackScreen();
    const LONG l = m_rect.left, t = m_rect.top, r = m_rect.right, btm = m_rect.bottom;
    const LONG b = m_nBlock;
    const bool v = Vertical();
    if (!(m_dwState & ZWNDSCR_SPRITES)) {
        if (m_dwState & ZWNDSCR_FILL) screen->Clear(RECT{l, t, r, btm}, m_dwColor[0]);
        if (m_dwState & ZWNDSCR_FRAME) {
            const DWORD c = m_dwColor[1];
            screen->Rect(l, t, r, btm, c);
            if (v) {
                screen->Line(l, t + b, r, t + b, c);
                screen->Line(l, btm - b, r, btm - b, c);
                screen->Rect(l, t + b + m_nPos, r, t + b + m_nPos + m_nThumb, c);
            } else {
                screen->Line(l + b, t, l + b, btm, c);
                screen->Line(r - b, t, r - b, btm, c);
                screen->Rect(l + b + m_nPos, t, l + b + m_nPos + m_nThumb, btm, c);
            }
        }
        if ((m_dwState & ZWNDSCR_ARROWS) && v && b >= 4) {
            const DWORD c = m_dwColor[1];
            const LONG q = b / 4;
            const LONG mid = (l + r) / 2;
            screen->Line(l + q, t + b - q, mid, t + q, c);
            screen->Line(mid, t + q, r - q, t + b - q, c);
            screen->Line(l + q, btm - b + q, mid, btm - q, c);
            screen->Line(mid, btm - q, r - q, btm - b + q, c);
        }
        return;
    }
    if (!(m_dwState & ZWNDSCR_KEYED)) {
        if (m_pSpr[0]) m_pSpr[0]->Draw(l, t);
        return;
    }
    // Sprites along the bar: first button, track repeated, second button, thumb.
    const LONG len = Length();
    if (m_pSpr[2]) m_pSpr[2]->Draw_ck(l, t);
    ZSprite* track = m_pSpr[0];
    const LONG step = track ? static_cast<LONG>(v ? track->GetRectHeight() : track->GetRectWidth()) : 0;
    if (track && step > 0) {
        const RECT tr = track->GetRect();
        // The track sprite is tiled between the buttons and the last tile is cut short, e.g.
        // length 200, buttons 16 and 50-pixel tiles give tiles at 16, 66, 116 and 166, the last
        // one 18 pixels long.
        for (LONG o = b; o < len - b; o += step) {
            const LONG n = std::min(step, len - b - o);
            if (v)
                screen->Blt_ck(l, t + o, track, tr.left, tr.top, tr.right, tr.top + n);
            else
                screen->Blt_ck(l + o, t, track, tr.left, tr.top, tr.left + n, tr.bottom);
        }
    }
    if (m_pSpr[4]) m_pSpr[4]->Draw_ck(v ? l : r - b, v ? btm - b : t);
    if (m_pSpr[1]) m_pSpr[1]->Draw_ck(v ? l : l + b + m_nPos, v ? t + b + m_nPos : t);
}
