// The prop sale dialog: buys a prop, or presents it to another user of the
// room. Steps: choose (count, buy or present), confirm the purchase, and
// present (the target's id, typed or given by the opener). A purchase or a
// present goes out through the game-server client's prop client and the
// dialog ends with OK; without a client nothing can be sent and it ends as
// cancelled.
#pragma once

#include "RoomServiceDialog.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"

#include "PropManager.h"

#include <string>
#include <vector>

namespace NetCore2 {
class GameServerClient;
}

enum _PROP_SALE_OPT {
    PROP_SALE_CHOOSE = 1,   // count, buy or present
    PROP_SALE_CONFIRM = 2,  // confirm the purchase
    PROP_SALE_PRESENT = 3,  // present to a user
};

class DlgPropSale : public roomservice::RoomServiceDialog {
public:
    enum : UINT { kIdBuy = 33, kIdPresent = 34, kIdCancel = 35, kIdTarget = 36, kIdDecrease = 37, kIdIncrease = 38 };
    static constexpr unsigned kMaxCount = 99;

    // `option` non-zero opens the choose step, 0 the present step to
    // `targetUser` (0: the user types the id).
    DlgPropSale(NetCore2::GameServerClient* client, uint16 propId, int option, uint32 targetUser, CWnd* parent,
                DWORD theme);
    ~DlgPropSale() override;

    unsigned GetBuyNums() const { return m_count; }
    _PROP_SALE_OPT GetOpt() const { return m_step; }
    uint32 GetPresentUserID() const { return m_target; }
    // The picture of a server prop id: 2 -> 1, 3 -> 0, 4 -> 2, 5 -> 4,
    // 8 -> 3, else -1 (none).
    static int GetLocalPropID(uint16 propId);

    // What the current step paints besides the picture.
    std::vector<roomservice::PaintedText> PaintedTexts() const;

protected:
    int CreateControls() override;
    BOOL InitStep() override;
    void Paint(CDC& dc) override;
    bool OnCommandId(UINT id, UINT code) override;

private:
    void OnInit();
    void OnBuy();
    void OnPresent();
    void EnterPresentStep(bool givenTarget);
    void ChangeCount(bool up);
    std::string HoldingText() const;

    NetCore2::GameServerClient* m_client;
    uint16 m_propId;
    _PROP_SALE_OPT m_step;
    uint32 m_target;
    bool m_givenTarget;
    unsigned m_count = 1;
    bool m_memberPrice = false;
    int m_owned = 0;
    DATE m_expiry = 0;
    bool m_timeProp = false;
    PropCore::GamePropInfoRecord m_record{};
    COD::CODBitmap m_picture;
    COD::CODNormalButton m_btnBuy, m_btnPresent, m_btnCancel, m_btnDecrease, m_btnIncrease;
    roomservice::ServiceEdit m_targetBox;
};
