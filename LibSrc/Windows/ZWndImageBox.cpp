// Image boxes, animated image boxes and opening their web addresses.
#include "Windows/ZWndImageBox.h"

#include "Base/ZDebug.h"
#include "Windows/WndWidget.h"
#include "graphics/ZAni.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

// Image boxes draw one sprite, or a stretched copy of it after a resize when ZWNDIMG_STRETCH is
// set. With ZWNDIMG_KEYED they also hit-test pixel by pixel. A box with a URL or ZWNDIMG_CLICK
// shows a hand cursor while hovered. A click posts a select notice and/or opens the URL through
// ZWndOpenUrl, which accepts only http(s) addresses and passes them to an installed opener or the
// shell. Animated boxes draw a ZAni instead and delete it only when they loaded it themselves.
const ZMessageFunc ZWndImageBox::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndImageBox, OnLButtonDown),
    ZWND_MSG(WM_MOUSEMOVE, ZWndImageBox, OnMouseMove),
    ZWND_MSG(WM_ZWND_MOUSELEAVE, ZWndImageBox, OnMouseLeave),
    ZWND_MSG_END,
};

// ---- web addresses -----------------------------------------------------------------

namespace {

// Only web addresses go to the desktop's opener, as one argument (no
// shell): a local path or another scheme could start a program.
bool IsWebUrl(const char* url) {
    if (!url) return false;
    const bool http = strncasecmp(url, "http://", 7) == 0;
    const bool https = strncasecmp(url, "https://", 8) == 0;
    if (!http && !https) return false;
    if (url[http ? 7 : 8] == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

// The platform's shell opens web addresses for the whole program (one
// place decides how a browser is started).
bool DesktopOpen(const char* url) {
    // ShellExecuteA reports success with a value greater than 32.
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// Null means addresses go to DesktopOpen.
ZWndUrlOpener g_opener = nullptr;

}  // namespace

// Passing null brings back the desktop opener.
void ZWndSetUrlOpener(ZWndUrlOpener opener) { g_opener = opener; }

// The check runs before any opener, custom ones included.
bool ZWndOpenUrl(const char* url) {
    if (!IsWebUrl(url)) {
        Debug("ZWndImageBox: not a web address, not opened");
        return false;
    }
    return g_opener ? g_opener(url) : DesktopOpen(url);
}

// ---- image box -----------------------------------------------------------------------

ZWndImageBox::~ZWndImageBox() { ZWndImageBox::Release(); }

LONG ZWndImageBox::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    return wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
}

void ZWndImageBox::Release() {
    wndwidget::FreeSprite(m_pGraph, m_pScaled);
    wndwidget::FreeSprite(m_pGraph, m_pImage);
    OstrelWnd::Release();
}

// The old image is freed before loading, so it is not kept when the load fails.
LONG ZWndImageBox::LoadBitmapW(const char* file, bool key) {
    wndwidget::FreeSprite(m_pGraph, m_pImage);
    m_pImage = m_pGraph ? m_pGraph->Load(file, key ? 0x11 : 0x1) : nullptr;
    if (key) AddState(ZWNDIMG_KEYED);
    return 0;
}

// The new image is the area `r` cut from `skin`.
void ZWndImageBox::SetSprite(ZSprite* skin, RECT& r, bool key) {
    if (!skin) return;
    wndwidget::FreeSprite(m_pGraph, m_pImage);
    m_pImage = wndwidget::SubSprite(skin, r);
    if (key) AddState(ZWNDIMG_KEYED);
}

void ZWndImageBox::SetURL(const char* url) { wndwidget::CopyText(m_szURL, sizeof m_szURL, url); }

// The stretched copy, when present, gives the size that is actually drawn.
LONG ZWndImageBox::GetSprWidth() const {
    if (m_pScaled) return static_cast<LONG>(m_pScaled->GetRectWidth());
    return m_pImage ? static_cast<LONG>(m_pImage->GetRectWidth()) : 0;
}

LONG ZWndImageBox::GetSprHeight() const {
    if (m_pScaled) return static_cast<LONG>(m_pScaled->GetRectHeight());
    return m_pImage ? static_cast<LONG>(m_pImage->GetRectHeight()) : 0;
}

void ZWndImageBox::DrawWndItem(RECT*) {
    if (IsHide()) return;
    ZSprite* s = m_pScaled ? m_pScaled : m_pImage;
    if (!s) return;
    if (m_dwState & ZWNDIMG_KEYED)
        s->Draw_ck(m_rect.left, m_rect.top);
    else
        s->Draw(m_rect.left, m_rect.top);
}

// Keyed boxes only hit where HitPixel finds a drawn pixel, tested in box-local coordinates.
// Without a sprite the whole client area hits.
bool ZWndImageBox::IsIn(LONG x, LONG y) {
    if (!IsInClient(x, y)) return false;
    if (!(m_dwState & ZWNDIMG_KEYED)) return true;
    ZSprite* s = m_pScaled ? m_pScaled : m_pImage;
    if (!s) return true;
    return wndwidget::HitPixel(s, x - m_rect.left, y - m_rect.top);
}

// The stretched copy is reused while it is large enough and rebuilt otherwise. Example: a 200x100
// copy serves a 150x80 resize with its rect cut to 150x80; a 250x80 resize makes a new 250x80
// sprite. The whole source is zoomed into w×h.
void ZWndImageBox::ChangeSize(LONG w, LONG h) {
    if (w <= 0 || h <= 0) return;
    OstrelWnd::ChangeSize(w, h);
    // Stretching needs an image; without one the box stays empty.
    if (!(m_dwState & ZWNDIMG_STRETCH) || !m_pImage || !m_pImage->GetData() || !m_pGraph) return;
    if (m_pScaled && m_pScaled->GetData() &&
        (w > m_pScaled->GetData()->nWidth || h > m_pScaled->GetData()->nHeight))
        wndwidget::FreeSprite(m_pGraph, m_pScaled);
    if (!m_pScaled) m_pScaled = m_pGraph->CreateSprite(w, h, m_pGraph->GetDefaultColorMode(), 1);
    if (!m_pScaled) return;
    m_pScaled->SetRect(0, 0, w, h);
    const SPRITE_DATA* d = m_pImage->GetData();
    m_pScaled->_blt_zoom(0, 0, w, h, m_pImage, 0, 0, d->nWidth, d->nHeight);
    m_pScaled->Updata();
}

// SetClassLongPtrW changes the cursor of the whole window class, not only of this box, so leaving
// puts the arrow back.
int ZWndImageBox::OnMouseMove(DWORD, DWORD) {
    if (m_szURL[0] || (m_dwState & ZWNDIMG_CLICK)) {
        HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
        if (m_hWnd) SetClassLongPtrW(m_hWnd, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(hand));
        SetCursor(hand);
    }
    return 0;
}

int ZWndImageBox::OnMouseLeave(DWORD, DWORD) {
    if (m_szURL[0] || (m_dwState & ZWNDIMG_CLICK)) {
        HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
        if (m_hWnd) SetClassLongPtrW(m_hWnd, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(arrow));
        SetCursor(arrow);
    }
    return 0;
}

// A box can have both effects: the parent gets the select notice first, then the URL opens.
int ZWndImageBox::OnLButtonDown(DWORD, DWORD) {
    if (m_dwState & ZWNDIMG_CLICK) {
        PostTo(::GetParent(m_hWnd), WM_COMMAND, m_nID, static_cast<LPARAM>(ZWND_NOTIFY_SELECT));
        HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
        if (m_hWnd) SetClassLongPtrW(m_hWnd, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(arrow));
        SetCursor(arrow);
    }
    if (m_szURL[0]) ZWndOpenUrl(m_szURL);
    return 0;
}

// ---- animated image box ---------------------------------------------------------------

ZWndAniImageBox::~ZWndAniImageBox() { ZWndAniImageBox::Release(); }

// Only an animation this box allocated is deleted; a borrowed one is simply forgotten.
void ZWndAniImageBox::DropAni() {
    if (m_bOwnsAni) delete m_pAni;
    m_pAni = nullptr;
    m_bOwnsAni = false;
    SubState(0x1);
}

// The result is Load's result; on failure the empty ZAni stays owned and is deleted by the next
// DropAni.
LONG ZWndAniImageBox::LoadAni(const char* file) {
    DropAni();
    m_pAni = new (std::nothrow) ZAni;
    if (!m_pAni) return ZFAIL;
    m_bOwnsAni = true;
    AddState(0x1);
    return m_pAni->Load(file, m_pGraph);
}

// The box never deletes a borrowed animation, so it must outlive the box or be replaced first.
void ZWndAniImageBox::SetAni(ZAni* ani) {
    DropAni();
    m_pAni = ani;
}

LONG ZWndAniImageBox::GetSprWidth() const { return m_pAni ? static_cast<LONG>(m_pAni->GetWidth()) : 0; }
LONG ZWndAniImageBox::GetSprHeight() const { return m_pAni ? static_cast<LONG>(m_pAni->GetHeight()) : 0; }

void ZWndAniImageBox::Release() {
    DropAni();
    ZWndImageBox::Release();
}

void ZWndAniImageBox::DrawWndItem(RECT*) {
    if (IsHide() || !m_pAni) return;
    m_pAni->Draw(m_rect.left, m_rect.top);
}
