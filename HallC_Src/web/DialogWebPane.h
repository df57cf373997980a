// A web page inside one of the lobby's dialogs: a WndWebExplorer child,
// navigated with 8-bit (code page 936) addresses. Its
// navigate- and document-complete events reach the dialog as WM_NOTIFY
// (NMBROWSER, code DISPID_NAVIGATECOMPLETE2 / DISPID_DOCUMENTCOMPLETE).
#pragma once

#include "WndWebExplorer.h"

#include "platform/Browser.h"
#include "platform/classlib/ClassLib.h"

#include <string>

// `pathAndQuery` ("/jump/...") on the service web host, the host of the
// configuration's web-jump template; empty when the template has none.
std::string ServiceHostUrl(const std::string& pathAndQuery);

class DialogWebPane {
public:
    DialogWebPane() = default;
    ~DialogWebPane();
    DialogWebPane(const DialogWebPane&) = delete;
    DialogWebPane& operator=(const DialogWebPane&) = delete;

    // False when the browser window cannot be made; `name` is its window text.
    bool Create(CWnd* parent, UINT id, const RECT& rect, bool visible, const char16_t* name = u"");
    // Ignores an empty address.
    void Navigate(const std::string& url);
    void Show(bool visible);
    void Move(const RECT& rect);
    HWND GetSafeHwnd() const { return m_explorer.m_hWnd; }
    WndWebExplorer& GetExplorer() { return m_explorer; }
    bool IsVisible() const;

    // The address an NMBROWSER notification carries, in code page 936;
    // empty when `header` is no browser event of this pane.
    std::string EventAddress(const NMHDR* header, UINT code) const;

private:
    WndWebExplorer m_explorer;
};
