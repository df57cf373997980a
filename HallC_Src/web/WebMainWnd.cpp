/*
 * Creates a framed browser pane. OnCreate loads the frame bitmap, makes the browser and opens the
 * configured index page. OnSize keeps the browser inside a 3-pixel border, OnEraseBkgnd paints
 * that border from the bitmap, and a theme message retints the bitmap and repaints. Any failure in
 * OnCreate returns -1, which fails the whole window's creation.
 */
#include "WebMainWnd.h"

#include "HallConfig.h"

#include "Base/ZDebug.h"
#include "platform/CodePage.h"

IMPLEMENT_DYNCREATE(WebMainWnd, CWnd)

BEGIN_MESSAGE_MAP(WebMainWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_RENDERTHEME, OnRenderTheme)
END_MESSAGE_MAP()

namespace {
constexpr int kFrame = 3;
constexpr DWORD kKey = 0xFF00FF;
}  // namespace

int WebMainWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!m_frame.Init("winmain\\webframe.bmp", GetHallConfig()->dwThemeColor, kKey)) {
        OutputLog("WebMainWnd: load file <winmain\\webframe.bmp> failed!");
        return -1;
    }
    // The browser starts with an empty rectangle because OnSize places it.
    if (!m_browser.Create(nullptr, u"WebMain", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kBrowserId))
        return -1;
    // Going through Navigate records the index page in m_lastUrl, so a later request for the same
    // address is skipped.
    Navigate(GetHallConfig()->GetIndexUrl().c_str());
    return 0;
}

int WebMainWnd::Navigate(const char* url) {
    if (!url || !*url) return 0;
    const size_t length = std::char_traits<char>::length(url);
    if (length > kMaxUrl) {
        // Only the first 64 bytes of the over-long address go into the log.
        OutputLog("WebMainWnd: address of %zu bytes not loaded (at most %zu): %.64s...", length, kMaxUrl, url);
        return 0;
    }
    if (m_lastUrl == url) return 0;
    // The address is recorded before the browser call, so a repeat is skipped even if that
    // navigation did not load.
    m_lastUrl = url;
    m_browser.Navigate(platform::GbkToUtf16(url).c_str());
    return 1;
}

void WebMainWnd::OnSize(UINT, int cx, int cy) {
    if (cx < 1 || cy < 1 || !m_browser.GetSafeHwnd()) return;
    CRect inner(0, 0, cx, cy);
    // For example, a 200x100 client area places the browser at (3,3)-(197,97).
    inner.DeflateRect(kFrame, kFrame);
    m_browser.MoveWindow(&inner);
}

BOOL WebMainWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int fw = m_frame.GetBitmapW(), fh = m_frame.GetBitmapH();
    // A bitmap smaller than 6 pixels either way paints nothing. The handler still returns TRUE, so
    // the default erase does not run.
    if (!m_frame.IsValidate() || fw < 2 * kFrame || fh < 2 * kFrame) return TRUE;
    auto part = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        // In a client area narrower or shorter than 6 pixels, the edges get sizes of zero or less
        // and are skipped, and only the corners draw.
        if (dw <= 0 || dh <= 0) return;
        CRect src(sx, sy, sx + sw, sy + sh);
        m_frame.DrawStretch(dc, CRect(dx, dy, dx + dw, dy + dh), src);
    };
    const int c = kFrame;
    // Corners unstretched, edges stretched between them.
    part(0, 0, c, c, 0, 0, c, c);
    part(w - c, 0, c, c, fw - c, 0, c, c);
    part(0, h - c, c, c, 0, fh - c, c, c);
    part(w - c, h - c, c, c, fw - c, fh - c, c, c);
    // For example, with w=200 and fw=20, the bitmap's columns 3 to 17 (14 pixels) are stretched
    // across columns 3 to 197 (194 pixels).
    part(c, 0, w - 2 * c, c, c, 0, fw - 2 * c, c);
    part(c, h - c, w - 2 * c, c, c, fh - c, fw - 2 * c, c);
    part(0, c, c, h - 2 * c, 0, c, c, fh - 2 * c);
    part(w - c, c, c, h - 2 * c, fw - c, c, c, fh - 2 * c);
    return TRUE;
}

LRESULT WebMainWnd::OnRenderTheme(WPARAM theme, LPARAM) {
    m_frame.RenderTheme(static_cast<DWORD>(theme));
    // RDW_ERASE makes OnEraseBkgnd run again, so the frame is repainted in the new tint.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 0;
}
