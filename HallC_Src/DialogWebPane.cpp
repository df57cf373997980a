/*
 * Wraps a platform browser window inside a dialog: creating, navigating, showing and moving it. It
 * also reads the address from a browser notification that comes from this pane. ServiceHostUrl
 * builds addresses on the host of the configured game-client URL.
 */
#include "DialogWebPane.h"

#include "HallConfig.h"

#include "platform/CodePage.h"

DialogWebPane::~DialogWebPane() {
    if (m_hwnd && ::IsWindow(m_hwnd)) ::DestroyWindow(m_hwnd);
}

bool DialogWebPane::Create(CWnd* parent, UINT id, const RECT& rect, bool visible) {
    if (!parent || !parent->m_hWnd) return false;
    m_hwnd = platform::CreateBrowserWindow(parent->m_hWnd, id, rect, visible ? WS_VISIBLE : 0);
    return m_hwnd != nullptr;
}

void DialogWebPane::Navigate(const std::string& url) {
    if (!m_hwnd || url.empty()) return;
    // The URL is treated as GBK and converted to UTF-16 for the browser.
    platform::BrowserNavigate(m_hwnd, platform::GbkToUtf16(url));
}

void DialogWebPane::Show(bool visible) {
    if (m_hwnd) ::ShowWindow(m_hwnd, visible ? SW_SHOW : SW_HIDE);
}

void DialogWebPane::Move(const RECT& rect) {
    if (m_hwnd) ::MoveWindow(m_hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

bool DialogWebPane::IsVisible() const { return m_hwnd && ::IsWindowVisible(m_hwnd); }

std::string DialogWebPane::EventAddress(const NMHDR* header, UINT code) const {
    // Empty unless the notification came from this pane's window with exactly the expected code.
    if (!header || !m_hwnd || header->hwndFrom != m_hwnd || header->code != code) return {};
    const auto* event = reinterpret_cast<const NMBROWSER*>(header);
    return event->url ? platform::Utf16ToGbk(event->url) : std::string();
}

std::string ServiceHostUrl(const std::string& pathAndQuery) {
    std::string scheme, host, path;
    if (!SplitHttpUrl(GetHallConfig()->szUrlGameClient, scheme, host, path)) return {};
    return scheme + "://" + host + pathAndQuery;
}
