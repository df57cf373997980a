// The room window's handlers of seats, tables, invitations and the queue
// (rows in ClientEventTable.h), and the refusal texts of a seat request.
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "UserTableLock.h"
#include "WndGameHallText.h"

#include "Base/ZDebug.h"

#include "platform/Secret.h"


using namespace NetCore2;

namespace {

// Process-wide box flags: one invitation box and one notice box at a time,
// and a bank state waiting for the notice box to close.
bool g_inviteBoxOpen = false;
// Set by OnHint only while its notice box runs, so that a seat failure arriving meanwhile defers
// its bank state instead of posting it under the box.
bool g_noticeBoxOpen = false;
// Set by OnSeatFail21 while the notice box is open and cleared by OnHint once the box returns,
// when OnHint posts the deferred bank state itself.
bool g_bankStateDeferred = false;

}  // namespace

// Code 15 picks its text by the room's flags, 255 has a fixed text, and codes 1 to 22 index kTexts
// where the entry is not null; anything else, such as 4, 21 or 23, gets the bad-parameter text.
std::string WndGameHall::GetErrComeInRoomMessage(int code, uint16 flags, const char* moneyName) {
    static const char* const kTexts[] = {
        nullptr,
        "这个位置已经有人了！",
        "有用户觉得您的积分过低！",
        "有用户觉得您的积分太高！",
        nullptr,
        "有用户觉得您的掉线率过高！",
        "有用户觉得您的网速过慢！",
        "",
        "有用户积分过低！",
        "有用户积分过高！",
        "有用户逃跑率过高！",
        "有用户掉线率过高！",
        "有用户网速过低！",
        "IP和本桌某用户相同，本桌有用户不和IP相同的玩家游戏！",
        "您的密码错误，请重新设置！",
        nullptr,
        "游戏还没开始，或者已经结束，不允许旁观！",
        "您的点数不够！",
        "该桌游戏已经开始！",
        "没有用户供您旁观！",
        "旁观人数已到最大限度！请稍后再试！",
        nullptr,
        "请点击<排队>按钮，由系统为你随机安排桌子！",
    };
    const std::string money = moneyName ? moneyName : "";
    // The flags are tested in order: a practice room first, then a room that is neither match nor
    // money (score text), then a non-match money room (money name used twice), and last a match
    // room, where FLAG_SCORE_GAME chooses between the match-coin and match-score texts.
    if (code == 15) {
        if (flags & GameServerInfo::FLAG_PRACTICE_ROOM) return RoomText("您的%s不够了，不能游戏，请重新登录房间！", {money});
        if (!(flags & GameServerInfo::FLAG_MATCH_ROOM) && !(flags & GameServerInfo::FLAG_MONEY_GAME))
            return HallGbk("您的积分不够了，不能游戏了！");
        if (!(flags & GameServerInfo::FLAG_MATCH_ROOM))
            return RoomText("您的%s不够了，不能游戏，请先充值或通过其他方式获得%s！", {money, money});
        if (!(flags & GameServerInfo::FLAG_SCORE_GAME)) return HallGbk("您的比赛币不够了，不能比赛了！");
        return HallGbk("您的比赛积分不够了，不能比赛了！");
    }
    if (code == 255) return HallGbk("服务器未定义错误！");
    if (code >= 1 && code < static_cast<int>(sizeof kTexts / sizeof kTexts[0]) && kTexts[code])
        return HallGbk(kTexts[code]);
    return HallGbk("网络传入的参数错误！");
}

// ---- seat requests ----

Onward WndGameHall::OnSeatFail(WPARAM, LPARAM value) {
    // The box runs a message loop before the game frame is closed; only code 15 lets the event go
    // on to the frame, after posting the bank state in a plain money room.
    RoomParts& parts = *m_parts;
    GameServerInfo info;
    GetClient()->CopyGameServerInfo(info);
    const int code = static_cast<int>(value);
    const std::string text = GetErrComeInRoomMessage(code, info.wServerFlags, info.szMoneyName);
    if (!text.empty()) parts.ShowBox(text.c_str(), HallGbk("提示"), 10, false);
    if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
    if (code == 15) {
        if (PlainMoneyRoom()) PostBankState();
        return Onward::kGoesOn;
    }
    return Onward::kStops;
}

// The frame is closed first; when the low 16 bits of value are zero the event goes on without a
// bank state.
Onward WndGameHall::OnSeatFail21(WPARAM, LPARAM value) {
    RoomParts& parts = *m_parts;
    if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
    if ((value & 0xFFFF) == 0) return Onward::kGoesOn;
    // A notice box is open, so the bank state is left for OnHint to post when the box is answered,
    // and the event stops here.
    if (g_noticeBoxOpen) {
        g_bankStateDeferred = true;
        return Onward::kStops;
    }
    if (PlainMoneyRoom()) PostBankState();
    return Onward::kGoesOn;
}

// The deferred bank state is posted even when there is no text to show, so an empty hint still
// releases it.
Onward WndGameHall::OnHint(WPARAM, LPARAM value) {
    const char* text = reinterpret_cast<const char*>(value);
    if (text && *text) {
        g_noticeBoxOpen = true;
        m_parts->ShowBox(text, HallGbk("提示"), 10, false);
        g_noticeBoxOpen = false;
    }
    if (g_bankStateDeferred) {
        g_bankStateDeferred = false;
        if (PlainMoneyRoom()) PostBankState();
    }
    return Onward::kGoesOn;
}

// The game frame is opened before the room's own user is added to the list.
Onward WndGameHall::OnIEnteredRoom(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    parts.OpenGameFrame(m_pCreator->GetParam().szGameName, Theme());
    GS_UserData* me;
    {
        UserTableLock lock(client);
        me = &client->GetMyData();
    }
    parts.ListAddUser(me);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnSeatNotApplied(WPARAM, LPARAM) {
    OutputLog("%s", HallGbk("用户进入房间错误！"));
    return Onward::kGoesOn;
}

Onward WndGameHall::OnIReady(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    GS_UserData* me;
    int table;
    {
        UserTableLock lock(client);
        me = &client->GetMyData();
        // The table comes from the user's wRoomID, read under the lock together with the record's
        // address.
        table = me->wRoomID;
    }
    m_parts->ListModUser(me);
    m_parts->RefreshTable(table);
    return Onward::kGoesOn;
}

// ---- tables ----

Onward WndGameHall::OnUserLeftRoom(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    bool ownSeatGone;
    WORD table;
    BYTE seat;
    {
        UserTableLock lock(client);
        const GS_UserData& me = client->GetMyData();
        // Only a watcher at a table counts: if the seat it watched is now empty, the game frame is
        // closed.
        ownSeatGone = (me.byFlags & GSU_FLAG_WATCHER) && me.wRoomID != 0;
        table = me.wRoomID;
        seat = me.byStation;
    }
    if (ownSeatGone) {
        GSC_RoomData* room = client->GetRoomData(table);
        if (room && !room->GetUser(seat)) m_parts->ExitGameFrame();
    }
    return Onward::kGoesOn;
}

Onward WndGameHall::OnILeftRoom(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    GS_UserData* me;
    {
        UserTableLock lock(client);
        me = &client->GetMyData();
    }
    parts.ListModUser(me);
    if (value > 0) parts.RefreshTable(static_cast<int>(value));
    // A pending change of table is carried out now that the old one is left: table, seat and
    // password are copied out, the fields cleared and the password wiped before ComeInRoom, so the
    // member no longer holds it.
    if (m_pendingTable != 0) {
        const uint16 table = m_pendingTable;
        const uint8 seat = m_pendingSeat;
        const platform::SecretText password = m_pendingPassword;
        m_pendingTable = 0;
        m_pendingSeat = 0;
        platform::WipeSecret(m_pendingPassword, sizeof m_pendingPassword);
        ComeInRoom(table, seat, password.c_str());
        return Onward::kGoesOn;
    }
    if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    // On a queue server the room posts itself a queue result, so OnQueueResult decides whether to
    // open the queue pane; elsewhere the event stops.
    if (info.IsQueueServer()) {
        PostMessage(WM_ROOM_CLIENTMSG, EV_GS_QUEUE_RESULT, 0);
        return Onward::kGoesOn;
    }
    return Onward::kStops;
}

Onward WndGameHall::OnILeftTable(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    GS_UserData* me;
    {
        UserTableLock lock(client);
        me = &client->GetMyData();
    }
    m_parts->ListModUser(me);
    if (value > 0) m_parts->RefreshTable(static_cast<int>(value));
    return Onward::kGoesOn;
}

Onward WndGameHall::OnRoomChanged(WPARAM, LPARAM value) {
    if (value > 0) m_parts->RefreshTable(static_cast<int>(value));
    return Onward::kGoesOn;
}

Onward WndGameHall::OnGameBeginOrEnd(WPARAM event, LPARAM value) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    const int table = static_cast<int>(value);
    // Tables are numbered from 1 to GetRoomNums and seats from 1 to 8; on a game end the table is
    // refreshed once per seated user, on a begin once after the loop.
    if (table < 1 || table > client->GetRoomNums()) return Onward::kGoesOn;
    GSC_RoomData* room = client->GetRoomData(table);
    if (!room) return Onward::kGoesOn;
    for (BYTE seat = 1; seat <= 8; ++seat)
        if (GS_UserData* seated = room->GetUser(seat)) {
            parts.ListModUser(seated);
            if (event == EV_GS_GAMEEND) parts.RefreshTable(table);
        }
    if (event == EV_GS_GAMEBEGIN) parts.RefreshTable(table);
    return Onward::kGoesOn;
}

// ---- invitations ----

Onward WndGameHall::OnInvite(WPARAM, LPARAM value) {
    auto* inviter = reinterpret_cast<GS_UserData*>(value);
    if (!inviter) return Onward::kStops;
    OnInvitation(inviter);
    return Onward::kGoesOn;
}

void WndGameHall::OnInvitation(GS_UserData* inviter) {
    GameServerClient* client = GetClient();
    // No invitation while another invitation box is open or while this client is playing; an
    // inviter at no table, or at our own table, is ignored below.
    if (!client || g_inviteBoxOpen || client->IsPlaying()) return;
    WORD table;
    WORD own;
    std::string name;
    uint32 id;
    {
        UserTableLock lock(client);
        table = inviter->wRoomID;
        own = client->GetMyData().wRoomID;
        name = inviter->szNickName;
        id = inviter->dwUserID;
    }
    if (table == 0 || table == own) return;
    // The flag is held only while the box runs; the box's message loop may bring more invitations,
    // and these are dropped.
    g_inviteBoxOpen = true;
    const std::string text =
        RoomText("用户 %s[%d] 邀请您去第 %d 桌游戏！", {name, std::to_string(id), std::to_string(table)});
    const int answer = m_parts->ShowBox(text.c_str(), HallGbk("接到用户邀请"), 10, true);
    g_inviteBoxOpen = false;
    // The box ran a message loop: everything is read again.
    client = GetClient();
    if (answer != 1 || !client || client->IsPlaying()) return;
    GSC_RoomData* room = client->GetRoomData(table);
    if (!room) return;
    // Seats are capped at 8; with 6 users per table and seats 1 and 2 taken, the loop below finds
    // seat 3.
    const int seats = client->GetRoomMaxUserNums() < 8 ? client->GetRoomMaxUserNums() : 8;
    if (room->IsPlaying() || room->GetUserCount() >= seats) {
        Box(HallGbk("该桌已经开始游戏或人数已满无法进入，请换其他桌游戏。"));
        return;
    }
    BYTE free = 0;
    for (int seat = 1; seat <= seats && !free; ++seat)
        if (!room->GetUser(static_cast<BYTE>(seat))) free = static_cast<BYTE>(seat);
    if (!free) return;
    // Without a table the client asks for the seat directly; from another table the room's
    // ChangeRoom is used.
    if (client->GetMyRoomID() == 0)
        client->ComeInRoom(table, free);
    else
        ChangeRoom(table, free, "");
}

// ---- the queue ----

Onward WndGameHall::OnQueueUsers(WPARAM, LPARAM) {
    if (m_parts->QueueVisible()) m_parts->RefreshQueue();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnQueueResult(WPARAM, LPARAM) {
    RoomParts& parts = *m_parts;
    // Not queueing closes the pane; while a visible game frame is up the event stops and no pane
    // opens.
    if (!GetClient()->IsQueneing()) {
        parts.CloseQueue();
        return Onward::kGoesOn;
    }
    if (HWND frame = parts.GetGameFrameWindow())
        if (::IsWindowVisible(frame)) return Onward::kStops;
    parts.OpenQueue();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnQueueFound(WPARAM, LPARAM) {
    OnQueueConfirm();
    return Onward::kGoesOn;
}

void WndGameHall::OnQueueConfirm() {
    GameServerClient* client = GetClient();
    // m_queueConfirmShown keeps a second confirmation out while the box runs its message loop; the
    // client is read again after it, and only an answer of 1 confirms.
    if (!client || m_queueConfirmShown) return;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    if (!info.IsQueueServer()) return;
    m_queueConfirmShown = true;
    const int answer = m_parts->ShowBox(HallGbk("系统将为你分配桌子，是否确认？"), HallGbk("提示"), 10, true);
    m_queueConfirmShown = false;
    if (GameServerClient* now = GetClient()) now->QueneConfirm(answer == 1);
}
