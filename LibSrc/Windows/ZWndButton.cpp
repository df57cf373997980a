// Skinned push buttons and their loader.
#include "Windows/ZWndButton.h"

#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Windows/WndWidget.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/User.h"

#include <cstring>
#include <new>
#include <strings.h>

// Base entries come first; the button adds mouse, leave, timer and destroy handlers.
const ZMessageFunc ZWndButton::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndButton, OnLButtonDown),
    ZWND_MSG(WM_LBUTTONUP, ZWndButton, OnLButtonUp),
    ZWND_MSG(WM_RBUTTONDOWN, ZWndButton, OnRButtonDown),
    ZWND_MSG(WM_RBUTTONUP, ZWndButton, OnRButtonUp),
    ZWND_MSG(WM_LBUTTONDBLCLK, ZWndButton, OnLButtonDblClk),
    ZWND_MSG(WM_MOUSEMOVE, ZWndButton, OnMouseMove),
    ZWND_MSG(WM_ZWND_MOUSELEAVE, ZWndButton, OnMouseLeave),
    ZWND_MSG(WM_TIMER, ZWndButton, OnTimer),
    ZWND_MSG(WM_DESTROY, ZWndButton, OnDestroy),
    ZWND_MSG_END,
};

ZWndButton::~ZWndButton() { ZWndButton::Release(); }

// The window text is set to the name because DrawWndItem reads the caption back from it.
LONG ZWndButton::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    const LONG r = wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
    if (r == 0 && name) SetWindowTextA(m_hWnd, name);
    return r;
}

LONG ZWndButton::Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id) {
    const LONG r = wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
    if (r == 0 && name) SetWindowTextA(m_hWnd, name);
    return r;
}

void ZWndButton::Release() {
    for (ZSprite*& s : m_pSpr) wndwidget::FreeSprite(m_pGraph, s);
    OstrelWnd::Release();
}

// Slots are 0 normal, 1 over, 2 disabled and 3 pushed, as ChosenSprite picks them; order[i] is the
// slot for frame i. Division drops the remainder, so a 130-wide horizontal strip gives four
// 32-wide frames and 2 unused columns.
void ZWndButton::CutFrames(ZSprite* image, bool vertical, const int order[4]) {
    const RECT& r = image->GetRect();
    const LONG fw = vertical ? r.right - r.left : (r.right - r.left) / 4;
    const LONG fh = vertical ? (r.bottom - r.top) / 4 : r.bottom - r.top;
    for (int i = 0; i < 4; ++i) {
        RECT f = vertical ? RECT{r.left, r.top + i * fh, r.left + fw, r.top + (i + 1) * fh}
                          : RECT{r.left + i * fw, r.top, r.left + (i + 1) * fw, r.top + fh};
        wndwidget::FreeSprite(m_pGraph, m_pSpr[order[i]]);
        m_pSpr[order[i]] = wndwidget::SubSprite(image, f);
    }
    AddState(ZWNDBTN_SPRITES);
}

// The key is set on the whole image before it is cut, and the vertical strip is taken in slot
// order: normal, over, disabled, pushed.
LONG ZWndButton::LoadBitmapW(const char* file, bool key, LONG kx, LONG ky) {
    ZSprite* image = m_pGraph ? m_pGraph->Load(file, key ? 0x11 : 0x1) : nullptr;
    if (!image) return ZRet(ZFAIL, "ZWndButton::LoadBitmap(%s)", file ? file : "");
    if (key) {
        AddState(ZWNDBTN_KEYED);
        image->SetColorKey(kx, ky);
    }
    static const int kOrder[4] = {0, 1, 2, 3};
    CutFrames(image, true, kOrder);
    m_pGraph->ReleaseZSprite(image);
    return 0;
}

// The strip runs horizontally, with frame 2 going to the pushed slot and frame 3 to the disabled
// one. The window is created 1x1 and its rectangle then set directly to the position and the
// normal frame's size.
LONG ZWndButton::LoadEx(ZGraph* graph, const char* file, int x, int y, DWORD id, OstrelWnd* parent, DWORD message) {
    SetGraph(graph);
    ZSprite* image = graph ? graph->Load(file, 0x11) : nullptr;
    if (!image) return ZRet(ZFAIL, "ZWndButton::LoadBitmap(%s)", file ? file : "");
    static const int kOrder[4] = {0, 1, 3, 2};
    CutFrames(image, false, kOrder);
    graph->ReleaseZSprite(image);
    AddState(ZWNDBTN_KEYED);
    const LONG r = OstrelWnd::Create(m_ClassName, "btn", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, parent, id);
    if (r != 0) return r;
    SetWindowTextA(m_hWnd, "btn");
    m_rect = RECT{x, y, x + static_cast<LONG>(m_pSpr[0] ? m_pSpr[0]->GetRectWidth() : 0),
                  y + static_cast<LONG>(m_pSpr[0] ? m_pSpr[0]->GetRectHeight() : 0)};
    AddToChild(parent);
    m_dwMessage = message;
    return 0;
}

void ZWndButton::SetSprite(ZSprite* skin, int index, RECT& r, bool key) {
    // Indexes outside 0 to 3 are ignored; `key` can only add the keyed state, never clear it.
    if (!skin || index < 0 || index > 3) return;
    wndwidget::FreeSprite(m_pGraph, m_pSpr[index]);
    m_pSpr[index] = wndwidget::SubSprite(skin, r);
    AddState(ZWNDBTN_SPRITES);
    if (key) AddState(ZWNDBTN_KEYED);
}

// The normal frame's size wins over the window rectangle whenever it is present.
LONG ZWndButton::GetWidth() const {
    return m_pSpr[0] ? static_cast<LONG>(m_pSpr[0]->GetRectWidth()) : OstrelWnd::GetWidth();
}

LONG ZWndButton::GetHeight() const {
    return m_pSpr[0] ? static_cast<LONG>(m_pSpr[0]->GetRectHeight()) : OstrelWnd::GetHeight();
}

// Disabled outranks pushed, which outranks over; the chosen slot can be null if it was never
// filled.
ZSprite* ZWndButton::ChosenSprite() const {
    if (IsDisable()) return m_pSpr[2];
    if (m_dwState & ZWNDBTN_PUSHED) return m_pSpr[3];
    if (m_dwState & ZWNDBTN_OVER) return m_pSpr[1];
    return m_pSpr[0];
}

void ZWndButton::DrawWndItem(RECT*) {
    if (IsHide()) return;
    if (m_dwState & ZWNDBTN_SPRITES) {
        if (ZSprite* s = ChosenSprite()) {
            // Unkeyed skins are drawn opaque; keyed ones use alpha drawing when the sprite has
            // alpha, else colour-key drawing.
            if (!(m_dwState & ZWNDBTN_KEYED))
                s->Draw(m_rect.left, m_rect.top);
            else if (s->GetAlpha())
                s->Draw_alpha(m_rect.left, m_rect.top);
            else
                s->Draw_ck(m_rect.left, m_rect.top);
        }
    }
    if ((m_dwState & ZWNDBTN_CAPTION) && m_hWnd && m_pFont && m_pGraph) {
        char text[32] = {};
        GetWindowTextA(m_hWnd, text, sizeof text);
        const LONG pushed = (m_dwState & ZWNDBTN_PUSHED) ? 1 : 0;
        // The caption is centred and shifted one pixel when pushed: width 80, text 40, height 24
        // and font 12 give offsets 20 and 6, or 21 and 7 when pushed. The buffer cuts the text at
        // 31 bytes.
        const LONG dx = (GetWidth() - m_pFont->GetStringWidth(text)) / 2 + pushed;
        const LONG dy = (GetHeight() - m_pFont->GetHeight()) / 2 + pushed;
        m_pGraph->GetBackScreen()->Printf(m_pFont, m_rect.left + dx, m_rect.top + dy, m_dwTextColor, "%s", text);
    }
}

bool ZWndButton::IsIn(LONG x, LONG y) {
    if (!IsInClient(x, y)) return false;
    if (!(m_dwState & ZWNDBTN_KEYED)) return true;
    // Keyed buttons count only opaque pixels of the frame currently shown.
    return wndwidget::HitPixel(ChosenSprite(), x - m_rect.left, y - m_rect.top);
}

void ZWndButton::Notify(HWND target, DWORD code) {
    // The button's id goes in wParam and the notify code in lParam.
    PostTo(target, m_dwMessage, m_nID, static_cast<LPARAM>(code));
}

int ZWndButton::OnLButtonDown(DWORD, DWORD) {
    if (IsDisable()) return -1;
    AddState(ZWNDBTN_LDOWN);
    // A press notification is sent only when the other mouse button is already down.
    if (m_dwState & ZWNDBTN_RDOWN) Notify(::GetParent(m_hWnd), ZWND_NOTIFY_PRESS);
    if (!IsHide()) AddState(ZWNDBTN_PUSHED);
    return -1;
}

int ZWndButton::OnRButtonDown(DWORD, DWORD) {
    if (IsDisable()) return -1;
    AddState(ZWNDBTN_RDOWN);
    if (m_dwState & ZWNDBTN_LDOWN) Notify(::GetParent(m_hWnd), ZWND_NOTIFY_PRESS);
    return -1;
}

int ZWndButton::OnLButtonUp(DWORD, DWORD) {
    if (IsHide() || IsDisable()) return -1;
    HWND parent = ::GetParent(m_hWnd);
    // The parent gets a click only if the left press began on this button; the grandparent is sent
    // one on each release that reaches here.
    if (m_dwState & ZWNDBTN_LDOWN) Notify(parent, ZWND_NOTIFY_CLICK);
    if (parent) {
        if (HWND grand = ::GetParent(parent)) Notify(grand, ZWND_NOTIFY_CLICK);
    }
    SubState(ZWNDBTN_PUSHED | ZWNDBTN_LDOWN);
    return -1;
}

int ZWndButton::OnRButtonUp(DWORD, DWORD) {
    if (IsHide() || IsDisable()) return -1;
    SubState(ZWNDBTN_RDOWN);
    // The right click is sent whether or not the right press was seen.
    Notify(::GetParent(m_hWnd), ZWND_NOTIFY_RCLICK);
    return -1;
}

int ZWndButton::OnLButtonDblClk(DWORD, DWORD) {
    if (IsHide() || IsDisable()) return -1;
    // Shows the pushed frame without setting LDOWN, so the following release sends the parent no
    // click.
    AddState(ZWNDBTN_PUSHED);
    return -1;
}

int ZWndButton::OnMouseMove(DWORD wParam, DWORD) {
    if (IsHide() || IsDisable()) return -1;
    AddState(ZWNDBTN_OVER);
    // Moving in with the left button held shows the pushed frame.
    if (wParam & MK_LBUTTON) AddState(ZWNDBTN_PUSHED);
    return -1;
}

int ZWndButton::OnMouseLeave(DWORD, DWORD) {
    // LDOWN and RDOWN are kept, so leaving, coming back and releasing still clicks.
    SubState(ZWNDBTN_OVER | ZWNDBTN_PUSHED);
    return -1;
}

int ZWndButton::OnTimer(DWORD, DWORD) { return 0; }

int ZWndButton::OnDestroy(DWORD, DWORD) {
    // Timer id 2 is killed here.
    if (m_hWnd) KillTimer(m_hWnd, 2);
    return 0;
}

// ---- the loader ------------------------------------------------------------------

namespace {

bool EndsWithTxt(const char* file) {
    const size_t n = file ? std::strlen(file) : 0;
    // Needs at least four characters and matches the last three case-insensitively: "a.TXT" and
    // "mytxt" both count.
    return n >= 4 && strcasecmp(file + n - 3, "txt") == 0;
}

}  // namespace

// A .txt table names each state's image and rectangle; any other file is one image of four equal
// horizontal frames. Only the left and top of `pos` are used, since the size comes from the normal
// frame.
LONG Ostrel3::LoadButton(ZWndButton& button, const char* file, ZGraph* graph, DWORD loadFlags, bool key,
                         const char* name, DWORD style, const RECT& pos, HWND parentWindow,
                         VirtualOstrelWnd& parent, DWORD id, DWORD message) {
    button.SetGraph(graph);
    if (!graph || !file) return ZRet(ZFAIL, "LoadButton() parse fail!");
    if (EndsWithTxt(file)) {
        ZExcelTable table;
        table.Load(file);
        static const char* const kRows[4] = {"normal", "push", "select", "disable"};
        // Rows normal, push, select and disable go to slots 0, 3, 1 and 2.
        static const int kSprites[4] = {0, 3, 1, 2};
        if (table.GetCol() < 6) return ZRet(ZFAIL, "LoadButton() parse fail!");
        for (int i = 0; i < 4; ++i) {
            // A missing state row is a failure; slots set from earlier rows stay set.
            const int row = table.Find_Y(0, kRows[i]);
            if (row < 0) return ZRet(ZFAIL, "LoadButton() parse fail!");
            LONG v[4];
            for (int c = 0; c < 4; ++c)
                if (!wndwidget::ParseUnsigned(table.GetData(2 + c, row), v[c]))
                    return ZRet(ZFAIL, "LoadButton() parse fail!");
            if (v[2] <= v[0] || v[3] <= v[1]) return ZRet(ZFAIL, "LoadButton() parse fail!");
            ZSprite* image = graph->Load(table.GetData(1, row), loadFlags);
            if (!image) return ZRet(ZFAIL, "ZWndButton::LoadBitmap(%s)", table.GetData(1, row));
            RECT r = {v[0], v[1], v[2], v[3]};
            button.SetSprite(image, kSprites[i], r, key);
            graph->ReleaseZSprite(image);
        }
    } else {
        ZSprite* image = graph->Load(file, loadFlags);
        if (!image) return ZRet(ZFAIL, "ZWndButton::LoadBitmap(%s)", file);
        const RECT& r = image->GetRect();
        // Division drops the remainder; each frame keeps the full image height.
        const LONG fw = (r.right - r.left) / 4;
        static const int kSprites[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            RECT f = {r.left + i * fw, r.top, r.left + (i + 1) * fw, r.bottom};
            button.SetSprite(image, kSprites[i], f, key);
        }
        graph->ReleaseZSprite(image);
    }
    const LONG r = button.Create(name, style, pos.left, pos.top, 1, 1, parentWindow, id);
    if (r != 0) return r;
    parent.AddChild(&button);
    button.SetMessage(message);
    ZSprite* normal = button.GetSprite(0);
    button.SetRect(pos.left, pos.top, normal ? static_cast<LONG>(normal->GetRectWidth()) : 0,
                   normal ? static_cast<LONG>(normal->GetRectHeight()) : 0);
    // Keying is also added here, after the rectangle has been set.
    if (key) button.AddState(ZWNDBTN_KEYED);
    return 0;
}
