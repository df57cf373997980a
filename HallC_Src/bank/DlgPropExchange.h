// The prop exchange dialog: exchanges a quantity of an exchangeable prop
// (PropCore::CPropManager::IsExchangeProp) for money. The quantity is
// digits only, at least the minimum the opener gives, at most what the
// user holds and at most 32767 (the request carries a signed 16-bit
// count); it goes out as one use request and the dialog ends with OK.
#pragma once

#include "RoomServiceDialog.h"

#include "controls/CODButton.h"

#include "PropManager.h"

#include <vector>

namespace NetCore2 {
class GameServerClient;
}

class DlgPropExchange : public roomservice::RoomServiceDialog {
public:
    enum : UINT { kIdExchange = 33, kIdCancel = 34, kIdAmount = 35 };
    static constexpr uint32 kMaxExchange = 32767;

    // `minimum` 0: no minimum.
    DlgPropExchange(NetCore2::GameServerClient* client, uint16 propId, uint32 minimum, CWnd* parent, DWORD theme);
    ~DlgPropExchange() override;

    // The display count of prop 9 less that of prop 8, when positive.
    uint32 GetAvailable() const { return m_available; }

    std::vector<roomservice::PaintedText> PaintedTexts() const;

protected:
    int CreateControls() override;
    BOOL InitStep() override;
    void Paint(CDC& dc) override;
    bool OnCommandId(UINT id, UINT code) override;

private:
    void OnInit();
    void OnExchange();

    NetCore2::GameServerClient* m_client;
    uint16 m_propId;
    uint32 m_minimum;
    uint32 m_available = 0;
    bool m_exchangeable = false;
    PropCore::GamePropInfoRecord m_record{};
    COD::CODNormalButton m_btnExchange, m_btnCancel;
    roomservice::ServiceEdit m_box;
};
