// The recharge dialog: offers the recharge kinds, opens the web pages of
// most of them, and runs the game-card recharge through its parent room
// window in two exchanges with the server. Steps: choose a kind, enter the
// recharge user id, member type and card number, wait for the card check
// (the room sends it on WM_ROOM_RECHARGEMSG 10 and hands the answer to
// ConfirmResult), confirm (WM_ROOM_RECHARGEMSG 11: the room sends the
// payment) and end with OK.
//
// The user id is digits only (1..4294967295); the card number is at most
// PropCore::PROP_EPAY_TEXT_MAX bytes, what its wire field carries, and is
// wiped when the dialog goes.
#pragma once

#include "HallMessages.h"
#include "RoomServiceDialog.h"

#include "controls/CODButton.h"
#include "controls/CODComboBox.h"

#include "Base/ZType.h"

#include <string>
#include <vector>

namespace PropCore {
struct _Prop_Epay_CheckCard_Result;
}


enum _RECHARGE_STEP {
    RECHARGE_STEP_CHOOSE = 1,
    RECHARGE_STEP_CARD = 2,
    RECHARGE_STEP_CHECKING = 3,
    RECHARGE_STEP_CONFIRM = 4,
};

class DlgReCharge : public roomservice::RoomServiceDialog {
public:
    enum : UINT {
        kIdCard = 33, kIdFast = 34, kIdEpay = 35, kIdShop = 36, kIdScoreCard = 37, kIdHowTo = 38, kIdFaq = 39,
        kIdMember = 40, kIdOk = 41, kIdClose = 48, kIdUserId = 49, kIdCardNumber = 50, kIdMemberType = 51
    };
    // WM_ROOM_RECHARGEMSG wParam values.
    enum : WPARAM { kCheckCard = 10, kPay = 11 };

    // `value` is the opener's, kept for it; `parent` receives the requests.
    DlgReCharge(uint32 value, CWnd* parent, DWORD theme);
    ~DlgReCharge() override;

    _RECHARGE_STEP GetStep() const { return m_step; }
    uint32 GetValue() const { return m_value; }
    // Texts in code page 936: the recharge user id in decimal and the card
    // number; after ConfirmResult the server's.
    const char* GetUserID() const { return m_userId.c_str(); }
    const char* GetCardID() const { return m_cardId.c_str(); }
    const char* GetNickName() const { return m_nickName.c_str(); }
    // The member type chosen, 1..5 (the list shows type 1 first).
    int GetVipGrade() const { return m_grade; }
    // The card check's answer (only while it is awaited): the user id, card
    // number and nickname, each read within its field.
    void ConfirmResult(const PropCore::_Prop_Epay_CheckCard_Result* result);

    std::vector<roomservice::PaintedText> PaintedTexts() const;

protected:
    int CreateControls() override;
    BOOL InitStep() override;
    void Paint(CDC& dc) override;
    bool OnCommandId(UINT id, UINT code) override;

private:
    void OnOk();
    void ShowStepControls();

    uint32 m_value;
    _RECHARGE_STEP m_step = RECHARGE_STEP_CHOOSE;
    int m_grade = 1;
    std::string m_userId, m_nickName, m_cardId;
    COD::CODNormalButton m_kinds[5];
    COD::CODTextButton m_links[3];
    COD::CODNormalButton m_btnOk, m_btnClose;
    roomservice::ServiceEdit m_userBox, m_cardBox;
    COD::CODComboBox m_memberType;
};
