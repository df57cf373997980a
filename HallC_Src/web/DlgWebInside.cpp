/*
 * Holds a page rectangle until WM_CREATE, which makes the browser pane and fits the dialog around
 * it. An address given before the pane exists waits in m_pending and is loaded then. When the pane
 * reports a finished navigation to an address containing "FormClose.aspx", the dialog cancels
 * itself. A modeless dialog only hides on cancel.
 */
#include "DlgWebInside.h"

#include "HallFormat.h"

#include "controls/KitResources.h"

#include <string>

DlgWebInside::DlgWebInside(const char* caption, CWnd* parent, const RECT& page, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), caption ? caption : "", COD::kTemplateEmptyPopup, parent, theme), m_page(page) {}

DlgWebInside::~DlgWebInside() {
    if (m_hWnd) DestroyWindow();
}

bool DlgWebInside::Create(CWnd* parent) {
    // Set before the window exists, so that a cancel from the page hides the dialog instead of
    // ending it.
    m_modeless = true;
    return CDialog::Create(COD::kTemplateEmptyPopup, parent) != FALSE;
}

void DlgWebInside::Navigate(const char* url) {
    if (!url) return;
    if (m_pane.GetSafeHwnd())
        m_pane.Navigate(url);
    else
        m_pending = url;
}

void DlgWebInside::OnCancel() {
    if (m_modeless)
        ShowWindow(SW_HIDE);
    else
        CDialog::OnCancel();
}

LRESULT DlgWebInside::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        const int title = GetTitleBitmap().GetBitmapH();
        const int w = m_page.Width(), h = m_page.Height();
        if (!m_pane.Create(this, kIdPane, CRect(12, title + 12, 12 + w, title + 12 + h), true, u"WebInside")) return -1;
        // For example, with a 400x300 page and a 20-pixel title, the pane spans (12,32)-(412,332)
        // and the window is fitted to 424x344.
        FitWindow(this, w + 24, h + 24 + title);
        CenterWindow();
        // The pane exists only from here on, so an address queued by Navigate before creation is
        // sent now and then forgotten.
        if (!m_pending.empty()) {
            m_pane.Navigate(m_pending);
            m_pending.clear();
        }
        return 0;
    }
    case WM_NOTIFY: {
        // A notification from any other control, or with another code, gives an empty string and
        // falls through to the base handler.
        const std::string url = m_pane.EventAddress(reinterpret_cast<const NMHDR*>(lParam), DISPID_NAVIGATECOMPLETE2);
        if (!url.empty()) {
            if (url.find("FormClose.aspx") != std::string::npos) OnCancel();
            // Every navigate-complete event of the pane is consumed here, whether or not it closes
            // the dialog.
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
