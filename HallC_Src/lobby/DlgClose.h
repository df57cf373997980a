// What to do on closing the lobby: close it, switch the account or, for a
// caller with a room open, close the room. The farewell page stands above
// the buttons. A skinned dialog on "common\default.ini".
#pragma once

#include "DialogWebPane.h"

#include "controls/CODButton.h"
#include "controls/CODDialog.h"

#include <string>

class DlgClose : public COD::CODDialog {
public:
    enum __CLOSE_OPTION_ { CLOSE_HALL = 0, SWITCH_ACCOUNT = 1, CLOSE_ROOM = 2 };
    enum : UINT { kIdCloseHall = 50, kIdCloseRoom = 51, kIdSwitchAccount = 52, kIdCancel = 53, kIdPane = 54 };

    // `url` is the page shown inside (8-bit).
    DlgClose(CWnd* parent, DWORD theme, const char* url);
    ~DlgClose() override;
    int GetOpClose() const { return m_option; }
    // The "关闭房间" button, created hidden, for a caller that has a room open.
    COD::CODNormalButton& GetCloseRoomButton() { return m_buttons[1]; }
    DialogWebPane& GetPane() { return m_pane; }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_option = CLOSE_HALL;
    std::string m_url;
    COD::CODFont m_font;
    COD::CODNormalButton m_buttons[4];
    DialogWebPane m_pane;
};
