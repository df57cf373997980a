// The strong box: moves game money between the money in hand and the
// password-protected balance the server keeps. A small step machine: set a
// password on first use, or choose deposit, withdraw or change password
// from the normal page; OK checks the page's input, sends one bank request
// through the game-server client's prop client and waits in the
// processing step until the room, on the server's answer, calls
// BackToFirst or BackToNormal.
//
// Amounts are digits only (typed or pasted), 1 up to the money in hand
// (deposit) or the stored balance (withdraw). Passwords are refused past
// what the request's field carries (PropCore::PROP_BANK_PASSWORD_MAX
// bytes) and need at least six bytes on first use; the dialog forgets
// them once the request is sent.
#pragma once

#include "RoomServiceDialog.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODFont.h"

#include <string>
#include <vector>

namespace NetCore2 {
class GameServerClient;
}

enum _STRONGBOX_STEP {
    STRONGBOX_STEP_FIRST = 1,      // first use: set a password
    STRONGBOX_STEP_NORMAL = 2,     // the balance and the three pages
    STRONGBOX_STEP_SAVE = 3,       // deposit
    STRONGBOX_STEP_DRAW = 4,       // withdraw
    STRONGBOX_STEP_CHANGEPSW = 5,  // change the password
    STRONGBOX_STEP_PROCESSING = 6, // request sent, answer awaited
};

class DlgStrongBox : public roomservice::RoomServiceDialog {
public:
    enum : UINT {
        kIdOk = 48, kIdCancel = 49, kIdDraw = 50, kIdSave = 51, kIdChangePsw = 52, kIdProtect = 55, kIdAdd = 56,
        kIdSub = 57, kIdAmount = 67, kIdPassword = 68, kIdNewPassword = 69, kIdConfirm = 70
    };
    static constexpr size_t kMinFirstPassword = 6;

    // `firstUse` non-zero: the user has no strong-box password yet.
    DlgStrongBox(NetCore2::GameServerClient* client, int firstUse, CWnd* parent, DWORD theme);
    ~DlgStrongBox() override;

    _STRONGBOX_STEP GetStrongBoxStep() const { return m_step; }
    // The amount of the last request.
    int GetMoney() const { return m_money; }
    // Empty once the request went out.
    const char* GetPassword() const { return m_password.c_str(); }
    const char* GetNewPassword() const { return m_newPassword.c_str(); }

    // Only in the processing step: back to setting a password, or to the
    // normal page.
    void BackToFirst();
    void BackToNormal();

    // What the current step paints over its background.
    std::vector<roomservice::PaintedText> PaintedTexts() const;

protected:
    int CreateControls() override;
    BOOL InitStep() override;
    void Paint(CDC& dc) override;
    bool OnCommandId(UINT id, UINT code) override;

private:
    void OnOkCommand();
    void ShowPage(_STRONGBOX_STEP step);
    void ShowStepControls();
    bool CheckPasswordPair(const std::string& first, const std::string& second, bool minimum);
    void Send();
    void WipePasswords();

    NetCore2::GameServerClient* m_client;
    _STRONGBOX_STEP m_step;
    int m_money = 0;
    std::string m_password;
    std::string m_newPassword;
    std::string m_moneyName;
    roomservice::PageBackgrounds m_backs;
    COD::CODNormalButton m_btnOk, m_btnCancel, m_btnDraw, m_btnSave, m_btnChangePsw, m_btnAdd, m_btnSub;
    COD::CODTextButton m_btnProtect;
    roomservice::ServiceEdit m_amount, m_oldPsw, m_psw1, m_psw2;
};
