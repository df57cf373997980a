// WndWebExplorer: a browser window that navigates to 8-bit (code page 936)
// addresses and calls functions of the loaded page by name. Pages are shown
// only inside it: it never opens the user's own browser.
#pragma once

#include "WebBrowser2.h"

class WndWebExplorer : public CWebBrowser2 {
    DECLARE_DYNCREATE(WndWebExplorer)
public:
    WndWebExplorer() = default;

    // Loads `url` (code page 936); null or empty addresses are ignored.
    void Navigate(const char* url);
    using CWebBrowser2::Navigate;

    // Calls the page's function `function` with `args` (args[0] is its first
    // parameter). 1 when it ran, its result in *result when given; 0 when no
    // page is loaded, the page has no such function, or the call could not
    // be made (nothing is thrown out of a message handler).
    int CallJScript(const CString& function, const CStringArray& args, CString* result);
    int CallJScript(const CString& function, CString* result);
    int CallJScript(const CString& function, const CString& first, CString* result);
    int CallJScript(const CString& function, const CString& first, const CString& second, CString* result);

    // The class library's pre-translation first, then the browser's own keys
    // (copy, and the keys of its page), which count as handled.
    BOOL PreTranslateMessage(MSG* msg) override;
};
