// WebChatWndForHall: the room's chat panel (see WebChatWnd.h). Its input
// serves game masters only and starts switched off; the room switches it
// on where the user may use it. Enter sends a game master's line as room
// chat; the loudspeaker button asks the right frame for the loudspeaker
// dialog.
#pragma once

#include "WebChatWnd.h"

class WebChatWndForHall : public WebChatWnd {
public:
    explicit WebChatWndForHall(GameCreator* creator);
    ~WebChatWndForHall() override;

    // Enables or disables the input line, the face, action and options
    // buttons together.
    void SwitchChatSystem(int enable);
    // The loudspeaker button: kCodeBugle to the parent.
    void OnBtnBugle();
    // Command 67 (Enter): a game master's line goes into the send buffer
    // unfiltered and without Send's checks (the server checks the right)
    // and is handed over as kCodeRoomChat; once it went out it is echoed
    // with the gm picture and the input cleared. An empty input does
    // nothing; a line longer than the protocol carries, or one the parent
    // could not send, is refused with a system line and stays in the input.
    void OnGMSend();

protected:
    int CreateExtra() override;
    int InputLeft() const override { return 3; }
    std::vector<COD::CODNormalButton*> StripButtons() override;
    void OnEnterCommand() override { OnGMSend(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    COD::CODNormalButton m_btnBugle;
};
