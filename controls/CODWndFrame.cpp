// The kit's skinned frame window.
#include "controls/CODWndFrame.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <cstring>
#include <string>

namespace COD {

namespace {

constexpr const char* kSection = "GeneralInfo";
constexpr DWORD kKey = 0xFF00FF;

std::string Utf8(const char* text) { return platform::Utf8ToGbk(text); }

// The integer flags of a skin count only when they are exactly 1.
int Flag(CODINIScript& ini, const char* key) { return ini.GetProfileIntW(kSection, key) == 1 ? 1 : 0; }

// The buffer is emptied first so a failed read leaves an empty text; the answer is true only when
// a non-empty value was copied.
bool ReadPath(CODINIScript& ini, const char* key, char (&out)[255]) {
    out[0] = 0;
    return ini.GetProfileStringW(kSection, key, out, sizeof out) > 0 && out[0];
}

}  // namespace

void DrawTitlePicture(CODThemeBitmap& title, CDC* dc, int width, bool bar, int t1, int t2) {
    if (!title.IsValidate() || !dc) return;
    const int w = title.GetBitmapW(), h = title.GetBitmapH();
    if (!bar) {
        title.Draw(dc, 0, 0);
        return;
    }
    // t1 is clamped into 0..w and t2 into t1..w, so skin values cannot point outside the picture.
    t1 = std::max(0, std::min(t1, w));
    t2 = std::max(t1, std::min(t2, w));
    const int right = w - t2;
    CRect left(0, 0, t1, h), leftSrc(0, 0, t1, h);
    if (t1 > 0) title.DrawStretch(dc, left, leftSrc);
    // The right piece keeps its width at the window's right edge and the middle stretches between
    // the ends: a 300-pixel picture, t1 50, t2 250 and an 800-pixel client give 0..50 from 0..50,
    // 750..800 from 250..300 and 50..750 from 50..250.
    CRect rightDest(width - right, 0, width, h), rightSrc(t2, 0, w, h);
    if (right > 0) title.DrawStretch(dc, rightDest, rightSrc);
    CRect middle(t1, 0, width - right, h), middleSrc(t1, 0, t2, h);
    if (middle.right > middle.left && t2 > t1) title.DrawStretch(dc, middle, middleSrc);
}

CODWndFrame::CODWndFrame(const char* skinIniPath) {
    const size_t length = skinIniPath ? std::strlen(skinIniPath) : 0;
    // A path that does not fit leaves the skin path empty, so LoadSkin answers 0 and the window is
    // made without a skin.
    if (length >= sizeof m_szIni) {
        ::OutputDebugStringA(("CODWndFrame: skin path longer than 127 bytes, frame left unskinned: " +
                              std::string(skinIniPath))
                                 .c_str());
        return;
    }
    if (length) std::memcpy(m_szIni, skinIniPath, length + 1);
}

CODWndFrame::~CODWndFrame() {
    if (m_hWnd) DestroyWindow();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
}

int CODWndFrame::Create(const char* windowName, CRect rect, CWnd* parent, UINT id, DWORD theme) {
    // The theme is kept before creation because OnCreate loads the skin with it.
    m_theme = theme;
    LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW),
                                      static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)), nullptr);
    // A null name becomes an empty title; the 8-bit name is widened for the wide CreateEx.
    const std::u16string name = platform::GbkToUtf16(windowName ? windowName : "");
    return CreateEx(0, cls, reinterpret_cast<LPCWSTR>(name.c_str()), 0x840F0000, rect, parent, id) ? 1 : 0;
}

void CODWndFrame::ExitWindow() { SendMessage(WM_CLOSE); }

CODCaptionButton* CODWndFrame::GetCaptionButton(UINT id) {
    switch (id) {
    case kIdCaptionMax: return m_bMaxExist ? &m_btnMax : nullptr;
    case kIdCaptionMin: return m_bMinExist ? &m_btnMin : nullptr;
    case kIdCaptionClose: return m_bCloseExist ? &m_btnClose : nullptr;
    default: return nullptr;
    }
}

int CODWndFrame::RecaculateCtl() {
    RECT client{};
    CWnd::GetClientRect(&client);
    const int width = client.right - client.left;
    // The title rectangle spans the full client width and the title picture's height; WM_NCHITTEST
    // treats it as the caption.
    m_rcTitle = CRect(0, 0, width, m_bmpTitle.GetBitmapH());
    // Buttons go right to left from 8 pixels short of the right edge: at width 800 with three
    // 30-pixel buttons, close sits at 762, maximise at 732, minimise at 702.
    int x = width - 8;
    if (m_bCloseExist) {
        x = width - m_btnClose.GetWidth() - 8;
        m_btnClose.SetPlace(x, 0);
    }
    if (m_bMaxExist) {
        x -= m_btnMax.GetWidth();
        m_btnMax.SetPlace(x, 0);
    }
    if (m_bMinExist) {
        x -= m_btnMin.GetWidth();
        m_btnMin.SetPlace(x, 0);
    }
    return 1;
}

int CODWndFrame::DrawTitleBar(CDC* windowDC) {
    // Only a sizable window gets the skinned border; the function answers 1 whether or not
    // anything was drawn.
    if (!(GetStyle() & WS_THICKFRAME) || !windowDC || !m_bmpFrame.IsValidate()) return 1;
    RECT window{};
    GetWindowRect(&window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    const int bw = m_bmpFrame.GetBitmapW(), bh = m_bmpFrame.GetBitmapH();
    // Each corner takes 3 by 3 pixels of the picture, so below 6 pixels either way the corners
    // would overlap.
    if (bw < 6 || bh < 6) return 1;
    auto part = [&](CRect dest, CRect src) {
        if (dest.Width() > 0 && dest.Height() > 0) m_bmpFrame.DrawStretch(windowDC, dest, src);
    };
    part(CRect(0, 0, 3, 3), CRect(0, 0, 3, 3));
    part(CRect(w - 3, 0, w, 3), CRect(bw - 3, 0, bw, 3));
    part(CRect(0, h - 3, 3, h), CRect(0, bh - 3, 3, bh));
    part(CRect(w - 3, h - 3, w, h), CRect(bw - 3, bh - 3, bw, bh));
    // The edges are stretched between the corners: on an 800 by 600 window with a 20 by 20
    // picture, the top edge 3..797 comes from 3..17.
    part(CRect(3, 0, w - 3, 3), CRect(3, 0, bw - 3, 3));
    part(CRect(3, h - 3, w - 3, h), CRect(3, bh - 3, bw - 3, bh));
    part(CRect(0, 3, 3, h - 3), CRect(0, 3, 3, bh - 3));
    part(CRect(w - 3, 3, w, h - 3), CRect(bw - 3, 3, bw, bh - 3));
    return 1;
}

void CODWndFrame::GetClientRect(LPRECT rect) const {
    CWnd::GetClientRect(rect);
    // The area answered starts below the title picture; code here that needs the full client area
    // calls CWnd::GetClientRect directly.
    rect->top += m_bmpTitle.GetBitmapH();
}

int CODWndFrame::LoadSkin() {
    // 0 (no skin, creation goes on) when no path was kept or the INI file is missing; each -1
    // below makes the creation fail.
    if (!m_szIni[0] || !m_ini.InitINIFile(m_szIni)) return 0;
    char path[255];
    // The title loads first: the caption buttons below take its colour theme.
    if (!ReadPath(m_ini, "TitlePath", path) || !m_bmpTitle.Init(path, m_theme, 0)) {
        ::OutputDebugStringA((std::string("CODWndFrame: title picture missing: ") + m_szIni).c_str());
        return -1;
    }
    m_bCloseExist = Flag(m_ini, "IsButtonCloseExist");
    m_bMaxExist = Flag(m_ini, "IsButtonMaxExist");
    m_bMinExist = Flag(m_ini, "IsButtonMinExist");
    struct Button {
        int present;
        const char* key;
        CODCaptionButton& button;
        UINT id;
        const char* tip;
    };
    const std::string close = Utf8("关闭"), max = Utf8("最大化"), min = Utf8("最小化");
    // Each Button is a copy, but its reference member still loads the frame's own button.
    for (Button b : {Button{m_bCloseExist, "ButtonClosePath", m_btnClose, kIdCaptionClose, close.c_str()},
                     Button{m_bMaxExist, "ButtonMaxPath", m_btnMax, kIdCaptionMax, max.c_str()},
                     Button{m_bMinExist, "ButtonMinPath", m_btnMin, kIdCaptionMin, min.c_str()}}) {
        if (!b.present) continue;
        if (!ReadPath(m_ini, b.key, path) ||
            !b.button.LoadButton(path, 0, 0, this, b.id, m_bmpTitle.GetColorTheme(), kKey)) {
            ::OutputDebugStringA((std::string("CODWndFrame: caption button missing: ") + b.key).c_str());
            return -1;
        }
        b.button.SetToolTipText(b.tip);
    }
    m_bTitleRect = Flag(m_ini, "IsTitleRect");
    if (m_bTitleRect) {
        // T1 and T2 are read only when IsTitleRect is 1; otherwise the kept values stay.
        m_nT1 = int(m_ini.GetProfileIntW(kSection, "T1"));
        m_nT2 = int(m_ini.GetProfileIntW(kSection, "T2"));
    }
    if (!ReadPath(m_ini, "FramePath", path) || !m_bmpFrame.Init(path, m_theme, 0)) {
        ::OutputDebugStringA((std::string("CODWndFrame: border picture missing: ") + m_szIni).c_str());
        return -1;
    }
    if (ReadPath(m_ini, "Icon", path)) {
        const std::u16string wide = platform::GbkToUtf16(path);
        // The icon is loaded at 32 by 32 from the file, set as both large and small icon and owned
        // by the frame; its position keys are read whenever the Icon key has a value, even if
        // loading failed.
        m_hIcon = static_cast<HICON>(
            ::LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
        if (m_hIcon) {
            SetIcon(m_hIcon, TRUE);
            SetIcon(m_hIcon, FALSE);
        }
        m_nIconX = int(m_ini.GetProfileIntW(kSection, "Icon_X"));
        m_nIconY = int(m_ini.GetProfileIntW(kSection, "Icon_Y"));
    }
    return 0;
}

void CODWndFrame::DrawTitle(CDC* dc) {
    RECT client{};
    CWnd::GetClientRect(&client);
    DrawTitlePicture(m_bmpTitle, dc, client.right - client.left, m_bTitleRect != 0, m_nT1, m_nT2);
}

BEGIN_MESSAGE_MAP(CODWndFrame, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

int CODWndFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    return LoadSkin();
}

void CODWndFrame::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecaculateCtl();
    // Redrawn at once with erasing, so OnEraseBkgnd repaints the title at the new width.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int maximized = IsZoomed() ? 1 : 0;
    // m_bMaximized keeps the last state, so the maximise button's picture and tip swap only on
    // entering or leaving maximised; relayout follows since the new picture may differ in width.
    if (maximized != m_bMaximized) {
        m_bMaximized = maximized;
        char path[255];
        if (m_bMaxExist && ReadPath(m_ini, maximized ? "ButtonRstPath" : "ButtonMaxPath", path) &&
            m_btnMax.ChangeBitmap(path, kKey)) {
            m_btnMax.SetToolTipText(Utf8(maximized ? "向下还原" : "最大化").c_str());
            RecaculateCtl();
        }
    }
}

BOOL CODWndFrame::OnEraseBkgnd(CDC* dc) {
    // The title bar; below it the class background until the derived
    // window paints its own.
    RECT below{};
    // This is the frame's own GetClientRect, so only the area below the title is filled before the
    // title is drawn over the top.
    GetClientRect(&below);
    if (below.bottom > below.top) ::FillRect(dc->m_hDC, &below, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    DrawTitle(dc);
    return TRUE;
}

LRESULT CODWndFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOVE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case WM_NOTIFY: {
        // Default handling of these messages can paint the non-client area, so the border is drawn
        // again afterwards.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        if (m_hWnd) {
            CWindowDC dc(this);
            DrawTitleBar(&dc);
        }
        return result;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // A maximised frame fills the work area, not the whole screen, and the frame cannot be
        // dragged smaller than 800 by 600.
        info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
        info->ptMaxPosition = POINT{work.left, work.top};
        info->ptMaxTrackSize = info->ptMaxSize;
        info->ptMinTrackSize = POINT{800, 600};
        return 0;
    }
    case WM_NCHITTEST: {
        // The screen coordinates are signed 16-bit values; the short cast keeps negative positions
        // on monitors left of or above the primary one.
        POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(&at);
        if (m_rcTitle.PtInRect(at)) return HTCAPTION;
        const LRESULT hit = CWnd::WindowProc(message, wParam, lParam);
        // A maximised frame has no sizing borders.
        if (IsZoomed() && ((hit >= HTLEFT && hit <= HTBOTTOMRIGHT) || hit == HTBORDER)) return HTNOWHERE;
        return hit;
    }
    case WM_COMMAND:
        if (lParam != 0 || HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kIdCaptionMax:
                SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE);
                return 0;
            case kIdCaptionMin:
                SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
                return 0;
            case kIdCaptionClose:
                ExitWindow();
                return 0;
            default:
                break;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    default:
        if (message == WM_RENDERTHEME) {
            m_theme = DWORD(wParam);
            m_bmpTitle.RenderTheme(m_theme);
            m_bmpFrame.RenderTheme(m_theme);
            for (CODCaptionButton* b : {&m_btnClose, &m_btnMax, &m_btnMin})
                if (b->m_hWnd) b->RenderTheme(m_theme);
            // The kit's controls inside follow (a second notice of the same theme costs nothing).
            if (m_hWnd) SendMessageToDescendants(WM_RENDERTHEME, wParam, lParam, TRUE);
            // The frame part is included so the border is redrawn in the new theme.
            if (m_hWnd && IsWindowVisible()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

}  // namespace COD
