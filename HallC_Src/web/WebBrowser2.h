// CWebBrowser2: a class-library window over the platform's embedded browser
// (platform/Browser.h). It creates the browser child, navigates it and
// hands it the keys meant for it; the browser's navigate- and
// document-complete events reach the parent as WM_NOTIFY (NMBROWSER, code
// DISPID_NAVIGATECOMPLETE2 / DISPID_DOCUMENTCOMPLETE), so the owning dialog
// handles them with ON_NOTIFY(DISPID_DOCUMENTCOMPLETE, id, ...).
//
// The host exposes nothing to the pages it shows: a page can neither call
// into the lobby nor make it start another program.
#pragma once

#include "platform/classlib/ClassLib.h"

class CWebBrowser2 : public CWnd {
    DECLARE_DYNCREATE(CWebBrowser2)
public:
    CWebBrowser2() = default;

    // Creates the browser as a child of `parent` (`className` is not used:
    // the browser has its own class). FALSE when it cannot be created or
    // this object already has a window.
    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;

    // Starts loading `url`; an empty or null address is ignored.
    void Navigate(LPCWSTR url);
    // The address of the page shown (empty before the first navigation).
    CString GetLocationURL() const;
};
