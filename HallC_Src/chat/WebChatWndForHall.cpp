/*
 * Gives the room's chat panel its loudspeaker button and a game-master send path that hands the
 * typed line to the parent as room chat. It echoes the line only after the parent has sent it. The
 * input and most buttons start disabled until the room calls SwitchChatSystem.
 */
#include "WebChatWndForHall.h"

#include "GameServerClient.h"
#include "HallConfig.h"

#include "Base/ZDebug.h"

#include <cstring>

WebChatWndForHall::WebChatWndForHall(GameCreator* creator) : WebChatWnd(creator) {}

WebChatWndForHall::~WebChatWndForHall() = default;

int WebChatWndForHall::CreateExtra() {
    if (!LoadButton(m_btnBugle, "Hall\\room\\bugle.bmp", kIdBugle, GetHallConfig()->dwThemeColor)) {
        OutputLog("WebChatWndForHall: load file <Hall\\room\\bugle.bmp> failed!");
        return -1;
    }
    // The input starts switched off here; only a later SwitchChatSystem(1) from the room enables
    // it.
    SwitchChatSystem(0);
    return 0;
}

std::vector<COD::CODNormalButton*> WebChatWndForHall::StripButtons() {
    return {&m_btnBugle, &m_btnPrintScr, &m_btnAction, &m_btnBox, &m_btnFace};
}

void WebChatWndForHall::SwitchChatSystem(int enable) {
    const BOOL on = enable ? TRUE : FALSE;
    // Controls without a window yet are skipped, so a call made before creation changes nothing.
    for (CWnd* control : std::initializer_list<CWnd*>{&m_input, &m_btnFace, &m_btnAction, &m_btnBox})
        if (control->GetSafeHwnd()) control->EnableWindow(on);
}

void WebChatWndForHall::OnBtnBugle() { PostToParent(kCodeBugle); }

void WebChatWndForHall::OnGMSend() {
    const std::string text = GetInputText();
    if (text.empty()) return;
    if (text.size() > NetCore2::GS_CHAT_MAX_TEXT) {
        RefuseTooLong();
        return;
    }
    // Zeroing first keeps the bytes of an earlier, longer line from staying behind the new one.
    std::memset(m_szSend, 0, sizeof m_szSend);
    std::memcpy(m_szSend, text.data(), text.size());
    // The echo and the clearing happen only when HandOver succeeds; otherwise the line stays in
    // the input.
    if (!HandOver(kCodeRoomChat)) return;
    AddChatData(text.c_str(), 15, 126, 0, ChatHtml::Speaker::GameMaster(MyName()));
    SetInputText("");
}

BOOL WebChatWndForHall::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The loudspeaker id is handled here before the base class routes any other command.
    if (LOWORD(wParam) == kIdBugle) {
        OnBtnBugle();
        return TRUE;
    }
    return WebChatWnd::OnCommand(wParam, lParam);
}
