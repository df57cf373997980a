/*
 * Gives the in-game chat panel its send button and checks a typed line before sending it: an empty
 * line is ignored, a line longer than the protocol allows is refused, and a silenced watcher is
 * refused.
 */
#include "WebChatWndForGame.h"

#include "GameServerClient.h"
#include "HallConfig.h"

#include "Base/ZDebug.h"

WebChatWndForGame::WebChatWndForGame(GameCreator* creator) : WebChatWnd(creator) {}

WebChatWndForGame::~WebChatWndForGame() = default;

int WebChatWndForGame::CreateExtra() {
    if (!LoadButton(m_btnSend, "Hall\\gameframe\\btn_send.bmp", kIdSend, GetHallConfig()->dwThemeColor)) {
        OutputLog("WebChatWndForGame: load file <Hall\\gameframe\\btn_send.bmp> failed!");
        return -1;
    }
    return 0;
}

std::vector<COD::CODNormalButton*> WebChatWndForGame::StripButtons() {
    return {&m_btnPrintScr, &m_btnAction, &m_btnBox, &m_btnFace, &m_btnSend};
}

void WebChatWndForGame::OnBtnSend() {
    const std::string text = GetInputText();
    if (text.empty()) return;
    if (text.size() > NetCore2::GS_CHAT_MAX_TEXT) {
        RefuseTooLong();
        return;
    }
    // The length check comes first, so an overlong line from a silenced watcher is refused as too
    // long and is not cleared from the input.
    if (m_bWatcherJingyan) {
        SystemLine("旁观玩家未满六级或刚进入房间不能发言！");
        SetInputText("");
        return;
    }
    Send(text.c_str());
}
