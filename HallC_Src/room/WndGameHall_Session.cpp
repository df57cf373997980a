// The room window's handlers of the connection's events, the login's steps
// and the server's notices (rows in ClientEventTable.h).
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "UserTableLock.h"

#include <cstring>

using namespace NetCore2;

namespace {

// A text into a fixed field, cut to fit and terminated.
template <size_t N, size_t M>
void CopyField(char (&field)[N], const char (&text)[M]) {
    const size_t n = strnlen(text, M < N ? M : N - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, N - n);
}

}  // namespace

// ---- the connection ----

Onward WndGameHall::OnConnected(WPARAM, LPARAM) {
    // A new connection may be cut with a notice of its own.
    if (m_cutNotice == CutNotice::kAnswered) m_cutNotice = CutNotice::kNone;
    return Onward::kStops;
}

Onward WndGameHall::OnConnectionEnded(WPARAM, LPARAM) {
    // The server's notice of the cut comes first: its box waits for the
    // user, and the connection's end is told once it is answered, as the
    // system tells it when the thread that shows the box has ended. What
    // the end does (the in-game frame closed, the main frame maximised and
    // activated, the reconnect's line in front of everything) would take
    // the keyboard from the box, or cover it.
    if (m_cutNotice == CutNotice::kOpen || m_cutNotice == CutNotice::kOpenEnded) {
        m_cutNotice = CutNotice::kOpenEnded;
        return Onward::kStops;
    }
    EndConnection();
    return Onward::kStops;
}

void WndGameHall::EndConnection() {
    m_enterPending = false;
    ShowInfomation(nullptr);
    if (m_noReconnect == 0) {
        if (HWND frame = m_parts->GetGameFrameWindow()) ::DestroyWindow(frame);
        // The main frame: the window that made the room its tab.
        if (HWND main = ::GetParent(m_hWnd))
            if (!::IsZoomed(main)) ::ShowWindow(main, SW_MAXIMIZE);
        ShowInfomation(HallGbk("您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)"));
        m_reconnectAttempts = 0;
        SetTimer(ROOM_TIMER_RECONNECT, ROOM_RECONNECT_PERIOD_MS);
    } else {
        PostToMainFrame(ROOM_TO_FRAME_LOST, reinterpret_cast<LPARAM>(m_pCreator));
    }
}

Onward WndGameHall::OnCutMsg(WPARAM, LPARAM) {
    ShowCutNotice();
    return Onward::kStops;
}

void WndGameHall::ShowCutNotice() {
    GameServerClient* client = GetClient();
    // One box for one cut: the connection ends after its notice, and a
    // second notice, or one arriving while the box runs its message loop,
    // adds nothing the user has not been told.
    if (!client || m_cutNotice != CutNotice::kNone) return;
    char text[GameServerClient::TEXT_SIZE];
    client->GetCutMsg(text, sizeof text);
    m_cutNotice = CutNotice::kOpen;
    // A system box of no window, as the system shows it. The frame keeps
    // the room while one of its handlers runs (IsBusy), so the room is
    // here still when the box is answered; its window may have gone with
    // the lobby's meanwhile.
    ::MessageBoxA(nullptr, text, HallGbk("您的网络已中断,请重新连接!"), MB_OK);
    const bool ended = m_cutNotice == CutNotice::kOpenEnded;
    m_cutNotice = CutNotice::kAnswered;
    // The cut and the reconnect rounds go on from here.
    if (ended && ::IsWindow(m_hWnd)) EndConnection();
}

Onward WndGameHall::OnServerFull(WPARAM, LPARAM) {
    PostToMainFrame(ROOM_TO_FRAME_FULL, reinterpret_cast<LPARAM>(m_pCreator));
    return Onward::kStops;
}

// ---- the login ----

Onward WndGameHall::OnLoginOk(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    m_noReconnect = 0;
    parts.ListRefill();
    parts.ListSort();
    ShowInfomation(nullptr);
    bool master;
    {
        UserTableLock lock(client);
        master = client->GetMyData().IsGM();
    }
    if (master) parts.SwitchChatSystem(1);
    if (client->GetLoginStatu()) {
        char notice[GameServerClient::TEXT_SIZE];
        client->GetLoginInfo(notice, sizeof notice);
        client->SetLoginInfo();
        if (notice[0]) parts.ShowBox(notice, HallGbk("提示"), 10, false);
    }
    return Onward::kGoesOn;
}

Onward WndGameHall::OnLoginFail(WPARAM, LPARAM value) {
    ShowInfomation(nullptr);
    const char* text = value == 1   ? "你不能进入这个服务器！"
                       : value == 2 ? "您的分数不满足要求！"
                                    : "无法登录游戏服务器，请稍后再试或尝试登录本游戏的其他服务器";
    m_parts->ShowBox(HallGbk(text), HallGbk("提示"), 0, false);
    PostToMainFrame(ROOM_TO_FRAME_LEAVE, reinterpret_cast<LPARAM>(m_pCreator));
    return Onward::kGoesOn;
}

Onward WndGameHall::OnLoginLock(WPARAM, LPARAM value) {
    PostToMainFrame(ROOM_TO_FRAME_ELSEWHERE, value);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnLoginInfo(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    char notice[GameServerClient::TEXT_SIZE] = {};
    if (client->GetLoginStatu()) {
        client->GetLoginInfo(notice, sizeof notice);
        if (notice[0] && std::strcmp(notice, HallGbk("客服将你踢出游戏房间！")) == 0) m_noReconnect = 1;
    }
    PostTextToMainFrame(ROOM_TO_FRAME_NOTICE, notice);
    client->SetLoginInfo();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnServerInfo(WPARAM, LPARAM) {
    ShowInfomation(HallGbk("获取游戏服务器信息......"));
    m_parts->RecountTables();
    GameServerInfo info;
    GetClient()->CopyGameServerInfo(info);
    GameCreator::_Param& param = const_cast<GameCreator::_Param&>(m_pCreator->GetParam());
    CopyField(param.szMoneyName, info.szMoneyName);
    CopyField(param.szMoneyUnit, info.szMoneyUnit);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnMyGameData(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    ShowInfomation(HallGbk("获取用户列表......"));
    m_parts->ListMoneyName(m_pCreator->GetParam().szMoneyName);
    {
        UserTableLock lock(client);
        FillLevelRecord(client->GetMyData());
    }
    PostToMainFrame(ROOM_TO_FRAME_LEVEL, reinterpret_cast<LPARAM>(&m_level));
    // My game data ends the login (login accepted, server information,
    // user list, my game data): once the lists have taken what came
    // before it, the room is entered and the line goes.
    m_enterPending = true;
    PostStateMsg(ROOM_STATE_ENTERED, 0);
    return Onward::kGoesOn;
}
