// WebChatWndForGame: the in-game chat panel (see WebChatWnd.h), with a
// send button; Enter sends too. Watchers may be silenced by the game frame.
#pragma once

#include "WebChatWnd.h"

class WebChatWndForGame : public WebChatWnd {
public:
    explicit WebChatWndForGame(GameCreator* creator);
    ~WebChatWndForGame() override;

    // Silences (1) or lets talk (0) a watcher.
    void WatcherJingyan(int silence) { m_bWatcherJingyan = silence; }
    // Command 67 (send button, Enter): an empty input does nothing; a line
    // longer than the protocol carries is refused (TooLongText) and stays;
    // a silenced watcher is refused (input cleared); else Send.
    void OnBtnSend();

protected:
    int CreateExtra() override;
    int InputLeft() const override { return 1; }
    std::vector<COD::CODNormalButton*> StripButtons() override;
    void OnEnterCommand() override { OnBtnSend(); }

private:
    COD::CODNormalButton m_btnSend;
    int m_bWatcherJingyan = 0;
};
