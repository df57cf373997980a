// WebMainWnd: the main pane's framed web area. A 3-pixel frame drawn from
// the theme bitmap "winmain\webframe.bmp" around a browser child (id 97,
// "WebMain") that starts on the configuration's index page.
//
// Navigate skips an address equal to the one this pane loaded last, so
// repeated clicks on the same tree item do not reload the page; each pane
// keeps its own last address, so another pane can still show that page.
#pragma once

#include "WebBrowser2.h"
#include "controls/CODBitmap.h"

#include <string>

class WebMainWnd : public CWnd {
    DECLARE_DYNCREATE(WebMainWnd)
public:
    static constexpr UINT kBrowserId = 97;
    // Longest address the pane navigates to, in bytes.
    static constexpr size_t kMaxUrl = 512;

    WebMainWnd() = default;

    // Navigates the browser to `url` (code page 936). Ignored for a null or
    // empty address, an address longer than kMaxUrl bytes (logged) and the
    // address this pane navigated to last. 1 when a navigation started.
    int Navigate(const char* url);
    const std::string& GetLastUrl() const { return m_lastUrl; }
    CWebBrowser2& GetBrowser() { return m_browser; }

protected:
    DECLARE_MESSAGE_MAP()
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnRenderTheme(WPARAM theme, LPARAM);

private:
    CWebBrowser2 m_browser;
    COD::CODThemeBitmap m_frame;
    std::string m_lastUrl;
};
