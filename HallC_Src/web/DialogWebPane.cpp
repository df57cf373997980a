/*
 * Wraps one WndWebExplorer child for a dialog, and every method first checks that its window
 * exists, so calls made before Create, or after Create failed, do nothing. EventAddress turns a
 * matching browser notification into a code page 936 address. ServiceHostUrl builds addresses on
 * the configured web host.
 */
#include "DialogWebPane.h"

#include "HallConfig.h"

#include "platform/CodePage.h"

DialogWebPane::~DialogWebPane() {
    if (m_explorer.m_hWnd) m_explorer.DestroyWindow();
}

bool DialogWebPane::Create(CWnd* parent, UINT id, const RECT& rect, bool visible, const char16_t* name) {
    if (!parent || !parent->m_hWnd) return false;
    return m_explorer.Create(nullptr, reinterpret_cast<LPCWSTR>(name), visible ? WS_VISIBLE : 0, rect, parent, id) != FALSE;
}

void DialogWebPane::Navigate(const std::string& url) {
    if (m_explorer.m_hWnd && !url.empty()) m_explorer.Navigate(url.c_str());
}

void DialogWebPane::Show(bool visible) {
    if (m_explorer.m_hWnd) m_explorer.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void DialogWebPane::Move(const RECT& rect) {
    if (m_explorer.m_hWnd) m_explorer.MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

bool DialogWebPane::IsVisible() const { return m_explorer.m_hWnd && m_explorer.IsWindowVisible(); }

std::string DialogWebPane::EventAddress(const NMHDR* header, UINT code) const {
    // Only a notification sent by this pane's own browser with the asked code gets past these
    // checks, and that is what makes the cast to NMBROWSER below valid.
    if (!header || !m_explorer.m_hWnd || header->hwndFrom != m_explorer.m_hWnd || header->code != code) return {};
    const auto* event = reinterpret_cast<const NMBROWSER*>(header);
    // A browser event with a null address also gives an empty string, the same as a foreign
    // notification.
    return event->url ? platform::Utf16ToGbk(event->url) : std::string();
}

std::string ServiceHostUrl(const std::string& pathAndQuery) {
    std::string scheme, host, path;
    if (!SplitHttpUrl(GetHallConfig()->szUrlGameClient, scheme, host, path)) return {};
    return scheme + "://" + host + pathAndQuery;
}
