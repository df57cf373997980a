// The kit's strip buttons for captions and message boxes.
#include "controls/CODCaptionButton.h"

#include "platform/CodePage.h"

namespace COD {

CODCaptionButton::~CODCaptionButton() {
    if (m_hWnd) DestroyWindow();
}

int CODCaptionButton::LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key) {
    if (!stripPath || !*stripPath || !parent) return 0;
    m_strip.Release();
    if (!m_strip.Init(stripPath, theme, key)) return 0;
    m_width = m_strip.GetBitmapW() / 4;
    m_height = m_strip.GetBitmapH();
    if (m_hWnd) {
        SetPlace(x, y);
        return 1;
    }
    LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
    const RECT rect{x, y, x + m_width, y + m_height};
    return CreateEx(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id) ? 1 : 0;
}

int CODCaptionButton::ChangeBitmap(const char* stripPath, DWORD key) {
    const DWORD theme = m_strip.GetColorTheme();
    CODThemeBitmap next;
    if (!stripPath || !*stripPath || !next.Init(stripPath, theme, key)) return 0;
    m_strip.Release();
    if (!m_strip.Init(stripPath, theme, key)) return 0;
    m_width = m_strip.GetBitmapW() / 4;
    m_height = m_strip.GetBitmapH();
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_width, m_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Invalidate();
    }
    return 1;
}

void CODCaptionButton::SetBtnText(const char* text) {
    m_caption = text ? text : "";
    if (!m_caption.empty()) m_font.CreateFontW();
    if (m_hWnd) Invalidate();
}

void CODCaptionButton::SetSelected(int selected) {
    m_selected = selected;
    if (m_hWnd) Invalidate();
}

void CODCaptionButton::SetPlace(int x, int y) {
    if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, x, y, m_width, m_height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CODCaptionButton::RenderTheme(DWORD theme) {
    m_strip.RenderTheme(theme);
    if (m_hWnd) Invalidate();
}

int CODCaptionButton::CurrentCell() const {
    if (m_hover) return m_pressed ? 2 : 1;
    return m_selected ? 3 : 0;
}

void CODCaptionButton::Paint(CDC* dc) {
    CRect cell(0, 0, m_width, m_height);
    m_strip.Draw(dc, cell, UINT(CurrentCell() * m_width), 0, SRCCOPY);
    if (!m_caption.empty()) m_font.DrawTextA(dc, m_caption.c_str(), cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0);
}

LRESULT CODCaptionButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!m_hover) {
            m_hover = true;
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&track);
            Invalidate();
        }
        return 0;
    case WM_MOUSELEAVE:
        m_hover = false;
        m_pressed = false;
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        m_hover = true;
        m_pressed = true;
        SetCapture();
        Invalidate();
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (GetCapture() == this) ::ReleaseCapture();
        const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        const bool inside = at.x >= 0 && at.y >= 0 && at.x < m_width && at.y < m_height;
        Invalidate();
        if (wasPressed && inside) {
            const int id = GetDlgCtrlID();
            ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(m_hWnd));
        }
        return 0;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

}  // namespace COD
