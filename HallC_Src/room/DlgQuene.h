// The waiting box of a queue room: the user waits for a table. Its two
// buttons post to the room window (WM_ROOM_QUEUEMSG): 50 leave the queue
// (also the close button), 51 leave the room. The room window closes it.
#pragma once

#include "HallApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"

class GameCreator;

namespace NetCore2 {
class GameServerClient;
}

class HALL_API DlgQuene : public COD::CODDialog {
public:
    enum : UINT { kIdLeaveQueue = 33, kIdLeaveRoom = 34 };
    static constexpr WPARAM QUEUE_LEAVE = 50;
    static constexpr WPARAM QUEUE_LEAVE_ROOM = 51;

    DlgQuene(GameCreator* creator, CWnd* parent, DWORD theme);
    ~DlgQuene() override;
    // Modeless: made hidden; the room window shows and closes it.
    using COD::CODDialog::Create;
    bool Create(CWnd* parent);
    NetCore2::GameServerClient* GetClient() const;
    // Repaints the box.
    void RefreshQueneInfo();

    void OnCancel() override {}
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnBtnClose() override;

private:
    void PostToRoom(WPARAM code);

    GameCreator* m_pCreator;
    COD::CODBitmap m_picture;
    COD::CODFont m_font;
    COD::CODNormalButton m_leaveQueue, m_leaveRoom;
};
