// The wallet: the strong box of game-coin rooms, without a password. From
// the normal page the user chooses deposit or withdraw; OK checks the
// amount (digits only, 1 up to the money in hand or the wallet's balance),
// sends one request through the game-server client's prop client and waits
// in the processing step until the room, on the server's answer, calls
// BackToNormal.
#pragma once

#include "RoomServiceDialog.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"

#include <vector>

namespace NetCore2 {
class GameServerClient;
}

enum _WALLET_STEP {
    WALLET_STEP_NORMAL = 1,
    WALLET_STEP_SAVE = 2,
    WALLET_STEP_DRAW = 3,
    WALLET_STEP_PROCESSING = 4,
};

class DlgWallet : public roomservice::RoomServiceDialog {
public:
    enum : UINT { kIdOk = 48, kIdCancel = 49, kIdDraw = 50, kIdSave = 51, kIdAdd = 52, kIdSub = 53, kIdAmount = 67 };

    DlgWallet(NetCore2::GameServerClient* client, CWnd* parent, DWORD theme);
    ~DlgWallet() override;

    _WALLET_STEP GetWalletStep() const { return m_step; }
    // The amount of the last request.
    int GetMoney() const { return m_money; }
    // Only in the processing step: back to the normal page.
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
    void ShowPage(_WALLET_STEP step);
    void ShowStepControls();

    NetCore2::GameServerClient* m_client;
    _WALLET_STEP m_step = WALLET_STEP_NORMAL;
    int m_money = 0;
    std::string m_moneyName;
    roomservice::PageBackgrounds m_backs;
    COD::CODNormalButton m_btnOk, m_btnCancel, m_btnDraw, m_btnSave, m_btnAdd, m_btnSub;
    roomservice::ServiceEdit m_amount;
};
