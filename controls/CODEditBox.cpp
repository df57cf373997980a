// Framed system boxes: edit, IP address and combo box.
#include "controls/CODComboBox.h"
#include "controls/CODEditBox.h"
#include "controls/CODIPAddressCtrl.h"

#include "controls/BoxFrame.h"

namespace COD {

namespace detail {

// The client rectangle relative to the window's top-left corner, as a window DC expects; e.g. a
// window at (100,50) with its client at screen (102,52) gives left 2, top 2.
CRect ClientInWindow(CWnd* wnd) {
    CRect window, client;
    wnd->GetWindowRect(&window);
    wnd->GetClientRect(&client);
    wnd->ClientToScreen(&client);
    client.OffsetRect(-window.left, -window.top);
    return client;
}

// Each colour draws one ring a pixel further out than the last, starting just outside the client
// area, so `count` rings need `count` pixels of window edge; hidden or windowless controls are
// skipped.
void FrameAroundClient(CWnd* wnd, const COLORREF* colours, int count) {
    if (!wnd->GetSafeHwnd() || !wnd->IsWindowVisible()) return;
    CWindowDC dc(wnd);
    CRect r = ClientInWindow(wnd);
    for (int i = 0; i < count; ++i) {
        r.InflateRect(1, 1);
        dc.Draw3dRect(&r, colours[i], colours[i]);
    }
}

}  // namespace detail

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// The frame of a box after its repaint: a theme change redraws the edge too.
void Refresh(CWnd* wnd) {
    if (wnd->GetSafeHwnd()) wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

}  // namespace

// ---- CODEditBox ---------------------------------------------------------------------------------

void CODEditBox::SetThemeColor(DWORD colour) {
    m_dwBorderColor = colour;
    Refresh(this);
}

LRESULT CODEditBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERTHEME) {
        SetThemeColor(static_cast<DWORD>(wParam));
        return 0;
    }
    // The system paints first and the frame goes over its edge afterwards; drawn before, the
    // system's painting would cover it.
    const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
    if (detail::RepaintsFrame(message)) {
        const COLORREF colours[] = {m_dwBorderColor, kWhite};
        detail::FrameAroundClient(this, colours, 2);
    }
    return result;
}

// ---- CODIPAddressCtrl ---------------------------------------------------------------------------

void CODIPAddressCtrl::SetThemeColor(DWORD colour) {
    m_dwBorderColor = colour;
    Refresh(this);
}

LRESULT CODIPAddressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERTHEME) {
        SetThemeColor(static_cast<DWORD>(wParam));
        return 0;
    }
    const LRESULT result = CIPAddressCtrl::WindowProc(message, wParam, lParam);
    if (detail::RepaintsFrame(message)) {
        // The IP box's inner ring is red and its outer ring the theme colour, the reverse order of
        // the edit box.
        const COLORREF colours[] = {kRed, m_dwBorderColor};
        detail::FrameAroundClient(this, colours, 2);
    }
    return result;
}

// ---- CODComboBox --------------------------------------------------------------------------------

CODComboBox::CODComboBox() { m_arrow.Init("common\\droparrow.bmp", 0); }

int CODComboBox::LoadDropArrowFromBitmap(const char* path) {
    if (!path || !*path) return 0;
    // Releasing first means a failed load leaves no arrow, and the system's drop button shows
    // again.
    m_arrow.Release();
    const int loaded = m_arrow.Init(path, 0);
    if (GetSafeHwnd()) Invalidate();
    return loaded;
}

void CODComboBox::SetThemeColor(DWORD colour) {
    m_dwBorderColor = colour;
    Refresh(this);
}

void CODComboBox::DrawSkin() {
    if (!GetSafeHwnd() || !IsWindowVisible()) return;
    CWindowDC dc(this);
    CRect r = detail::ClientInWindow(this);
    dc.Draw3dRect(&r, m_dwBorderColor, m_dwBorderColor);
    // Each DeflateRect steps one ring in: theme colour on the outermost client pixel, white inside
    // it, then the arrow inside the white line.
    r.DeflateRect(1, 1);
    dc.Draw3dRect(&r, kWhite, kWhite);
    if (!m_arrow.IsValidate()) return;
    r.DeflateRect(1, 1);
    // Right-aligned, as wide as a horizontal scroll thumb; e.g. with right at 120 after deflation
    // and a 16-pixel thumb it spans x 104 to 120.
    r.left = r.right - ::GetSystemMetrics(SM_CXHTHUMB);
    m_arrow.Draw(&dc, r, 16, 0, SRCCOPY);
}

LRESULT CODComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERTHEME) {
        SetThemeColor(static_cast<DWORD>(wParam));
        return 0;
    }
    const LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
    // Drawn after the system's painting so the skin covers the system's drop button.
    if (detail::RepaintsFrame(message)) DrawSkin();
    return result;
}

}  // namespace COD
