/*
 * Converts 8-bit addresses to UTF-16 before using the base class's navigation. The CallJScript
 * forms with zero, one or two arguments pack them into a CStringArray and call the array form.
 * That form copies each argument into a UTF-16 string in order, calls the page function through
 * the platform, and writes a result only when the call is reported done.
 */
#include "WndWebExplorer.h"

#include "Base/ZDebug.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"

#include <new>

IMPLEMENT_DYNCREATE(WndWebExplorer, CWebBrowser2)

void WndWebExplorer::Navigate(const char* url) {
    if (!url || !*url) return;
    CWebBrowser2::Navigate(platform::GbkToUtf16(url).c_str());
}

int WndWebExplorer::CallJScript(const CString& function, const CStringArray& args, CString* result) {
    if (!m_hWnd) return 0;
    // An allocation failure while building the arguments or the answer is caught here and reported
    // as 0.
    try {
        std::vector<std::u16string> params;
        params.reserve(size_t(args.GetSize()));
        for (int i = 0; i < args.GetSize(); ++i) params.emplace_back(args[i].GetString());
        std::u16string answer;
        const platform::BrowserCallResult called =
            platform::BrowserCall(m_hWnd, function.GetString(), params, &answer);
        // Any outcome other than Done returns 0 and leaves *result untouched.
        if (called != platform::BrowserCallResult::Done) return 0;
        // A null result pointer is allowed: the answer is then dropped, and the return value is
        // still 1.
        if (result) *result = answer.c_str();
        return 1;
    } catch (const std::bad_alloc&) {
        // The call runs inside message handlers (chat lines, page events):
        // a failed allocation fails the call instead of the handler.
        OutputLog("WndWebExplorer: out of memory calling a page function");
        return 0;
    }
}

int WndWebExplorer::CallJScript(const CString& function, CString* result) {
    return CallJScript(function, CStringArray(), result);
}

int WndWebExplorer::CallJScript(const CString& function, const CString& first, CString* result) {
    CStringArray args;
    args.Add(first);
    return CallJScript(function, args, result);
}

int WndWebExplorer::CallJScript(const CString& function, const CString& first, const CString& second,
                                CString* result) {
    CStringArray args;
    args.Add(first);
    args.Add(second);
    return CallJScript(function, args, result);
}

BOOL WndWebExplorer::PreTranslateMessage(MSG* msg) {
    if (CWebBrowser2::PreTranslateMessage(msg)) return TRUE;
    // The browser's own key handling is asked only when the class library did not handle the
    // message and the window exists.
    return m_hWnd && msg && platform::BrowserTranslateAccelerator(m_hWnd, msg);
}
