/*
 * Creates the platform browser as a child and subclasses it, so this window object owns it;
 * navigation and location queries then pass the window handle to the platform calls.
 */
#include "WebBrowser2.h"

#include "platform/Browser.h"

IMPLEMENT_DYNCREATE(CWebBrowser2, CWnd)

BOOL CWebBrowser2::Create(LPCWSTR, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          void*) {
    // Refuses a second creation on the same object.
    if (m_hWnd || !parent || !parent->GetSafeHwnd()) return FALSE;
    HWND browser = platform::CreateBrowserWindow(parent->GetSafeHwnd(), id, rect, style);
    if (!browser) return FALSE;
    if (windowName) ::SetWindowTextW(browser, windowName);
    // If subclassing fails, the new browser is destroyed and m_hWnd stays null.
    if (!SubclassWindow(browser)) {
        ::DestroyWindow(browser);
        return FALSE;
    }
    return TRUE;
}

void CWebBrowser2::Navigate(LPCWSTR url) {
    if (!m_hWnd || !url || !*url) return;
    platform::BrowserNavigate(m_hWnd, url);
}

CString CWebBrowser2::GetLocationURL() const {
    if (!m_hWnd) return CString();
    return CString(platform::BrowserLocation(m_hWnd).c_str());
}
