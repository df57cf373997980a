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
    int GetWatcherJingyan() const { return m_bWatcherJingyan; }
    // Command 67 (send button, Enter): 1 to 1023 bytes ("请控制字符在[1-1024字节之内]之内！"
    // for longer), refused for a silenced watcher (input cleared), else Send.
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
