// The login dialog: collects the login record (_LOGIN_ACCOUNT_INFO) for
// the frame - main server, account, password, a security token's dynamic
// password and the proxy - and opens no connection itself. Two ways in:
// the account tab (typed, with the on-screen keyboard for the password)
// and the web-login tab (a page that ends on an address carrying the
// account; taken only from the configured web-login host). It remembers
// the last choices and, on request, passwords (AccountFiles.h).
//
// DlgLoginFail is the small box the frame shows when the main server asks
// for a security-token check.
#pragma once

#include "AccountFiles.h"
#include "DialogWebPane.h"
#include "HallMessages.h"
#include "LoginAccountInfo.h"

#include "controls/CODButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODIPAddressCtrl.h"

#include <memory>
#include <string>
#include <vector>


// Control ids of the login dialog.
enum : UINT {
    kIdLoginServer = 81,
    kIdLoginAccount = 82,
    kIdLoginPassword = 87,
    kIdLoginToken = 98,
    kIdLoginOk = 50,
    kIdLoginExit = 51,
    kIdLoginProxy = 55,
    kIdLoginRegister = 65,
    kIdLoginRemember = 64,
    kIdLoginClear = 66,
    kIdLoginMember = 67,
    kIdLoginLostPass = 68,
    kIdLoginTabNormal = 52,
    kIdLoginTabWeb = 53,
    kIdLoginProxyType = 83,
    kIdLoginProxyIp = 89,
    kIdLoginProxyPort = 90,  // its own id: the address control has 89
    kIdLoginProxyUser = 96,
    kIdLoginProxyPass = 97,
    kIdLoginNoProxy = 56,
    kIdLoginWebPane = 129,
    kIdLoginAdPane = 130,
};

// What a cell of the on-screen keyboard does.
struct SoftKey {
    enum Kind { Type, Delete, Nothing, Login } kind;
    char character;  // for Type
};
// The keyboard is 15 x 5 cells of 19 pixels; cell = column + 15 x row.
constexpr int kSoftKeyCell = 19;
constexpr int kSoftKeyColumns = 15;
constexpr int kSoftKeyRows = 5;
SoftKey SoftKeyAt(int cell);
// The rectangle highlighted for a cell (the wide keys span two or three cells).
CRect SoftKeyHighlight(int cell);

// The edit of the dynamic password: the kit's framed edit with a cue text
// while empty.
class TokenEditBox : public COD::CODEditBox {
public:
    bool IsEmpty() const { return m_empty; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_empty = true;
};

class DlgLogin;

// The on-screen keyboard, a modeless dialog owned by the login dialog.
class DlgSoftKeyBoard : public CDialog {
public:
    explicit DlgSoftKeyBoard(DlgLogin* owner);
    ~DlgSoftKeyBoard() override;
    using CDialog::Create;
    bool Create();
    // Shows it with its bottom-left corner at `point` (screen).
    void ShowAt(POINT point);
    const CRect& GetHighlight() const { return m_highlight; }
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DlgLogin* m_owner;
    COD::CODBitmap m_keys;
    COD::CODBitmap m_lit;
    COD::CODFont m_font;
    int m_index = -1;
    CRect m_highlight;
    bool m_tracking = false;
};

class DlgLogin : public COD::CODDialog {
public:
    DlgLogin(CWnd* parent, DWORD theme);
    ~DlgLogin() override;

    // Copies the record to `out` and returns 1 when it is valid, else 0
    // (`out` untouched).
    int GetAccount(_LOGIN_ACCOUNT_INFO& out) const;

    // The close button and Esc end the dialog with IDCANCEL.
    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

    // The login checks; ends the dialog with IDOK when they pass.
    void OnLogin();
    // The web-login pane finished loading `url` (code page 936).
    void NavigateCompleteWebLogin(const std::string& url);

    const _LOGIN_ACCOUNT_INFO& GetRecord() const { return m_record; }
    int GetTab() const { return m_tab; }
    bool IsProxyShown() const { return m_proxyShown; }
    DlgSoftKeyBoard* GetKeyboard() const { return m_keyboard.get(); }
    DialogWebPane& GetWebLoginPane() { return m_webLogin; }
    std::vector<std::string> GetListedAccounts() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    // Seams the tests replace: a message box ("提示", OK only), the
    // registration dialog (IDOK with the new account) and the web browser
    // of the system.
    virtual void ShowMessage(const std::string& text);
    virtual int RunRegister(std::string& account, std::string& password);
    virtual void OpenAddress(const std::string& url);

private:
    int CreateContent();
    bool CreateEditBox(COD::CODEditBox& box, DWORD style, const CRect& rect, UINT id);
    void LoadAllUser();
    void ShowAccountTab();
    void ShowWebTab();
    void ToggleProxy();
    void OnAccountChosen();
    // Shows `account` with the password "user.dat" remembers for it, when
    // the file can be read and (with `needPassword`) holds one; the password
    // passes only through wiped memory.
    bool ShowRememberedAccount(const char* account, bool needPassword);
    void OnClearRecords();
    void OnRegister();
    void OnPasswordFocus();
    void OnSoftKey(WPARAM action, LPARAM character);
    void Paint(CDC* dc);
    void ShowAccountControls(bool show);
    std::string AccountText() const;

    _LOGIN_ACCOUNT_INFO m_record;
    int m_tab = 0;
    bool m_proxyShown = false;
    COD::CODComboBox m_server;
    COD::CODComboBox m_account;
    COD::CODEditBox m_password;
    TokenEditBox m_token;
    COD::CODNormalButton m_btnLogin;
    COD::CODNormalButton m_btnExit;
    COD::CODNormalButton m_btnProxy;
    COD::CODNormalButton m_btnRegister;
    COD::CODCheckButton m_remember;
    COD::CODTextButton m_btnClear;
    COD::CODTextButton m_btnMember;
    COD::CODTextButton m_btnLostPass;
    COD::CODNormalButton m_tabNormal;
    COD::CODNormalButton m_tabWeb;
    COD::CODComboBox m_proxyType;
    COD::CODIPAddressCtrl m_proxyIp;
    COD::CODEditBox m_proxyPort;
    COD::CODEditBox m_proxyUser;
    COD::CODEditBox m_proxyPass;
    COD::CODTextButton m_btnNoProxy;
    COD::CODThemeBitmap m_tab1;
    COD::CODThemeBitmap m_tab2;
    COD::CODFont m_font;
    DialogWebPane m_webLogin;
    DialogWebPane m_advert;
    std::unique_ptr<DlgSoftKeyBoard> m_keyboard;
    bool m_normalLogin = true;
    bool m_webLoginOn = false;
};

// "登录失败": the failure text with "校验密保" (IDOK) and "重新登录" (IDCANCEL).
class DlgLoginFail : public COD::CODDialog {
public:
    DlgLoginFail(CWnd* parent, const char* text, DWORD theme);
    ~DlgLoginFail() override;
    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}
    const std::string& GetText() const { return m_text; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string m_text;
    COD::CODBitmap m_info;
    COD::CODFont m_font;
    COD::CODNormalButton m_btnCheck;
    COD::CODNormalButton m_btnRelogin;
};

