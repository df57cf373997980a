// The registration dialog: the account web host's registration page inside
// a skinned dialog. The page ends on a closing address carrying the new
// account (and its password), taken only from the configured host; the
// login dialog then logs in with them.
#pragma once

#include "DialogWebPane.h"

#include "controls/CODDialog.h"

#include <string>

constexpr UINT kIdRegisterPane = 80;

// The local time parts the registration address is stamped with.
struct RegisterStamp {
    int month, day, hour, second;
};

// The registration page's address on `host`: str1 is the web-key encoding
// of "<sort>[]<time>[]<recommender>", str2 the signature of the time text,
// where the time text is "MM-DD hh:ss" (month, day, hour and second, as
// the registration server checks it). A recommender the encoding cannot
// carry (outside ASCII, or too long for the key) is left out rather than
// sent broken. Empty when the host is empty.
std::string BuildRegisterUrl(const std::string& host, int defaultSort, const RegisterStamp& stamp,
                             const std::string& recommender);

class DlgRegister : public COD::CODDialog {
public:
    DlgRegister(CWnd* parent, DWORD theme);
    ~DlgRegister() override;

    const char* GetUserNameW() const { return m_account; }
    const char* GetUserPassword() const { return m_password; }
    const char* GetRecommender() const { return m_recommender; }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}
    // The page finished loading `url` (code page 936).
    void NavigateCompleteWebLogin(const std::string& url);
    DialogWebPane& GetPane() { return m_pane; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DialogWebPane m_pane;
    char m_recommender[48] = {};
    char m_account[48] = {};
    char m_password[48] = {};
};
