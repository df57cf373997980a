/*
 * Builds the registration page's address and runs it in a web pane inside the dialog, watching
 * each finished page for the closing address. WM_CREATE reads the recommender, stamps the address
 * with the local time and navigates. WM_NOTIFY passes each completed address to
 * NavigateCompleteWebLogin, which ends the dialog with IDOK and the copied account and password,
 * or with IDCANCEL.
 */
#include "DlgRegister.h"

#include "HallConfig.h"
#include "UrlParamCodec.h"
#include "WebClosingAddress.h"

#include "controls/KitResources.h"

#include "platform/CodePage.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string BuildRegisterUrl(const std::string& host, int defaultSort, const RegisterStamp& stamp,
                             const std::string& recommender) {
    if (host.empty()) return {};
    char time[32];
    // Example: month 3, day 7, hour 9 and second 5 give "03-07 09:05", so with sort 2 the prefix
    // is "2[]03-07 09:05[]".
    std::snprintf(time, sizeof time, "%02d-%02d %02d:%02d", stamp.month, stamp.day, stamp.hour, stamp.second);
    const std::string prefix = std::to_string(defaultSort) + "[]" + time + "[]";
    std::string str1 = EncodeWebParamText(prefix + recommender);
    // An empty encoding of the full text falls back to the prefix alone, so the address still
    // carries the sort and the time without the recommender.
    if (str1.empty()) str1 = EncodeWebParamText(prefix);
    const std::string str2 = SignWebText(time);
    return "http://" + host + "/PassportWeb/ClientReg.aspx?str1=" + str1 + "&str2=" + str2;
}

DlgRegister::DlgRegister(CWnd* parent, DWORD theme)
    : CODDialog((COD::RegisterKitResources(), "common\\default.ini"), platform::Utf8ToGbk("::注册新用户").c_str(),
                COD::kTemplateEmptyPopup, parent, theme) {}

DlgRegister::~DlgRegister() {
    if (m_hWnd) DestroyWindow();
}

void DlgRegister::NavigateCompleteWebLogin(const std::string& url) {
    WebCredentials credentials;
    switch (ParseRegisterClosingAddress(url, GetHallConfig()->szRegServer, credentials)) {
    case RegisterClosing::NotYet:
        return;
    case RegisterClosing::Cancel:
    case RegisterClosing::Refused:
        // Nothing usable came back: as if the user closed the page.
        EndDialog(IDCANCEL);
        return;
    case RegisterClosing::Accepted:
        // Both buffers are zeroed and each copy stops one byte short of its buffer, so a 60-byte
        // account keeps its first 47 bytes and stays terminated.
        std::memset(m_account, 0, sizeof m_account);
        std::memset(m_password, 0, sizeof m_password);
        std::memcpy(m_account, credentials.account.data(), std::min(credentials.account.size(), sizeof m_account - 1));
        std::memcpy(m_password, credentials.password.data(), std::min(credentials.password.size(), sizeof m_password - 1));
        EndDialog(IDOK);
        return;
    }
}

LRESULT DlgRegister::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        // Clearing WS_EX_APPWINDOW keeps the dialog from getting its own taskbar button.
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        // A pane that cannot be created makes WM_CREATE return -1, which fails the window's
        // creation.
        if (!m_pane.Create(this, kIdRegisterPane, CRect(14, 38, 324, 276), true, u"WebRegister")) return -1;
        SetWindowPos(nullptr, 0, 0, 340, 300, SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetPrivateProfileStringA("RegisterSetting", "Recommend", "", m_recommender, sizeof m_recommender,
                                   "common\\recommend.ini");
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        const HallConfig* config = GetHallConfig();
        m_pane.Navigate(BuildRegisterUrl(config->szRegServer, config->nDefaultSort,
                                         RegisterStamp{now.wMonth, now.wDay, now.wHour, now.wSecond}, m_recommender));
        return 0;
    }
    case WM_NOTIFY: {
        const std::string url = m_pane.EventAddress(reinterpret_cast<const NMHDR*>(lParam), DISPID_DOCUMENTCOMPLETE);
        // Only a non-empty address counts as a finished page; other notifications go on to the
        // base dialog.
        if (!url.empty()) {
            NavigateCompleteWebLogin(url);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
