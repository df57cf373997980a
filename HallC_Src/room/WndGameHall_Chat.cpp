// The room window's handlers of chat lines and a game master's reminder
// (rows in ClientEventTable.h).
#include "WndGameHall.h"

#include "GSC_ChatQueue.h"
#include "GameServerClient.h"
#include "WndGameHallText.h"

using namespace NetCore2;

Onward WndGameHall::OnHallChat(WPARAM, LPARAM) {
    m_parts->UpdateChatList();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnRoomChat(WPARAM event, LPARAM value) {
    // The in-game frame shows the table's chat. Handed over at once, not
    // posted: this event may be the mark that stands for lines whose own
    // events a full queue refused, and a post behind the same full queue
    // would be refused too.
    if (HWND frame = m_parts->GetGameFrameWindow()) {
        ::SendMessageW(frame, WM_GAME_CLIENTMSG, event, value);
        return Onward::kStops;
    }
    // No frame shows the table's chat: these lines are of a table the user
    // has left, or not reached, and no window will take them. They are
    // dropped, so that a frame opened later does not show them as new, and
    // so that the read which finds the queue empty frees the client's mark:
    // left waiting, it would keep the client from posting a mark for the
    // next burst a full queue refuses, and that burst's last line would
    // wait unseen.
    _GS_Hall_UserChat line;
    while (GetClient()->GetRoomChatData(line) == ZOK) {
    }
    return Onward::kStops;
}

Onward WndGameHall::OnPrivateChat(WPARAM, LPARAM) {
    m_parts->PrivateChatArrived();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnGmRemind(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    char text[GameServerClient::TEXT_SIZE];
    client->GetLoginInfo(text, sizeof text);
    ChatLine(RoomText("GM（编号：%d）%s", {std::to_string(client->GetGMID()), text}).c_str(), 220, 246, 79);
    return Onward::kGoesOn;
}
