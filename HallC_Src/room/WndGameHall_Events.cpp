// The room window's handling of the client's events (WM_ROOM_CLIENTMSG):
// each runs on the window's thread and, unless it says otherwise, is then
// forwarded to the in-game frame (WM_GAME_CLIENTMSG). Fields of the
// client's user records are read inside a UserTableLock, which is never
// held across a box or a message sent to another window.
//
// Boxes shown here run a message loop inside the handler: the frame defers
// a module release while the room IsBusy, and every value read before a box
// is read again after it.
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "StrongBoxText.h"
#include "UserTableLock.h"
#include "WndGameHallText.h"

#include "Base/ZDebug.h"
#include "ZNet2/MsgWorker.h"
#include "platform/User.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace NetCore2;

namespace {

// Process-wide box flags: one invitation box and one notice box at a time,
// and a bank state waiting for the notice box to close.
bool g_inviteBoxOpen = false;
bool g_noticeBoxOpen = false;
bool g_bankStateDeferred = false;

// The calendar day of an automation date (days since 1899-12-30).
void DayOf(DATE date, int& year, int& month, int& day) {
    year = month = day = 0;
    if (!(date > 0) || date > 2958465) return;  // up to 9999-12-31
    // Days since 1970-01-01, then the civil-from-days algorithm.
    long z = static_cast<long>(std::floor(date)) - 25569 + 719468;
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A text into a fixed field, cut to fit and terminated.
template <size_t N, size_t M>
void CopyField(char (&field)[N], const char (&text)[M]) {
    const size_t n = strnlen(text, M < N ? M : N - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, N - n);
}

bool IsFriendOf(const GS_MyData& me, uint32 id) {
    const int count = me.nFriendCount < 0 ? 0 : (me.nFriendCount > MAX_FRIENDS ? MAX_FRIENDS : me.nFriendCount);
    for (int i = 0; i < count; ++i)
        if (me.dwFriends[i] == id) return true;
    return false;
}

}  // namespace

// ---- texts ----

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

std::string WndGameHall::GetErrPropMessage(int code, uint16 flags, const char* moneyName) {
    switch (code) {
    case 2: return RoomText("您的%s不够了,不能购买道具！", {moneyName ? moneyName : ""});
    case 3: return HallGbk("正在游戏时,不能购买道具");
    case 4:
        return HallGbk((flags & GameServerInfo::FLAG_WALLET) ? "游戏币房间不能购买或兑换道具！"
                                                             : "练习或比赛房间中不能做道具相关的操作！");
    case 5: return HallGbk("道具ID无效，无法购买！请联系客服！");
    case 6: return HallGbk("服务器端道具价格不对！请联系客服！");
    case 7: return HallGbk("您的道具数量不够了,不能赠送道具");
    case 8: return HallGbk("道具ID无效，无法赠送！请联系客服！");
    case 9: return HallGbk("无法赠送有截止时间的道具！");
    case 10: return HallGbk("道具数量不够了,不能使用道具！");
    case 11: return HallGbk("道具ID无效，无法使用！请联系客服！");
    case 12: return HallGbk("道具已超出有效期！");
    case 16: return HallGbk("道具不可兑换！");
    case 17: return HallGbk("道具ID无效！");
    case 18: return HallGbk("道具兑换率错误！");
    case 19: return HallGbk("道具兑换数量不是10的倍数！");
    default: return HallGbk("道具操作失败！请联系客服！");
    }
}

// ---- helpers ----

bool WndGameHall::PlainMoneyRoom() {
    GameServerClient* client = GetClient();
    if (!client) return false;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    return info.IsMoneyGame() && !info.IsMatchRoom() && !info.IsPracticeRoom();
}

void WndGameHall::PostBankState() {
    GameServerClient* client = GetClient();
    if (!client) return;
    int32 bank;
    {
        UserTableLock lock(client);
        bank = client->GetMyData().nBankMoney;
    }
    PostStateMsg(bank > 0 ? ROOM_STATE_STRONGBOX : ROOM_STATE_BANK, 0);
}

void WndGameHall::FillLevelRecord(const GS_MyData& me) {
    GameServerClient* client = GetClient();
    GameServerInfo info;
    if (client) client->CopyGameServerInfo(info);
    m_level.dwExperience = me.dwUserValue & 0x00FFFFFF;
    m_level.wExp1 = me.wExp1;
    m_level.wExp2 = me.wExp2;
    m_level.wLevel = me.Level();
    const bool plain = info.IsMoneyGame() && !info.IsMatchRoom() && !info.IsWalletRoom();
    m_level.dwMoney = plain ? static_cast<uint32>(me.nMoney) : 0;
    m_level.dwCounter = static_cast<uint32>(me.nCounterC);
}

void WndGameHall::PropText(const std::string& text) {
    if (text.empty()) return;
    ChatLine(text.c_str(), 255, 0, 0);
    PostTextToGameFrame(ROOM_GAME_SYSTEXT, text.c_str());
}

std::string WndGameHall::PropName(uint16 prop) {
    GameServerClient* client = GetClient();
    PropCore::CPropManager* manager = client ? client->GetPropManagerLP() : nullptr;
    PropCore::GamePropInfoRecord rec;
    if (!manager || !manager->GetGamePropInfoRecord(prop, rec)) return std::string();
    return std::string(rec.szName, strnlen(rec.szName, sizeof rec.szName));
}

// ---- the dispatcher ----

LRESULT WndGameHall::OnClientMsg(WPARAM event, LPARAM value) {
    bool forward;
    if ((event >> 16) == 0x4006 || event == PropCore::EV_PROP_BANKPSW_SET)
        forward = OnPropEvent(event, value);
    else
        forward = OnGameServerEvent(event, value);
    if (forward) PostGameFrameMsg(event, value);
    return 0;
}

bool WndGameHall::OnGameServerEvent(WPARAM event, LPARAM value) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    auto* user = reinterpret_cast<GS_UserData*>(value);
    switch (event) {
    case ZNet2::TRANSPORT_CONNECTED:
        m_cutNoticeShown = false;  // a new connection may be cut with a notice of its own
        return false;
    case ZNet2::TRANSPORT_THREADEND:
        m_enterPending = false;
        ShowInfomation(nullptr);
        if (m_noReconnect == 0) {
            if (HWND frame = parts.GetGameFrameWindow()) ::DestroyWindow(frame);
            // The main frame: the window that made the room its tab.
            if (HWND main = ::GetParent(m_hWnd))
                if (!::IsZoomed(main)) ::ShowWindow(main, SW_MAXIMIZE);
            ShowInfomation(HallGbk("您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)"));
            m_reconnectAttempts = 0;
            SetTimer(ROOM_TIMER_RECONNECT, ROOM_RECONNECT_PERIOD_MS);
        } else {
            PostToMainFrame(ROOM_TO_FRAME_LOST, reinterpret_cast<LPARAM>(m_pCreator));
        }
        return false;
    case EV_GS_CUT:
        return false;
    case EV_GS_CUTMSG:
        ShowCutNotice();
        return false;
    case EV_GS_FULL:
        PostToMainFrame(ROOM_TO_FRAME_FULL, reinterpret_cast<LPARAM>(m_pCreator));
        return false;
    default:
        break;
    }
    if (!client) return true;

    switch (event) {
    case EV_GS_LOGIN_OK: {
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
        return true;
    }
    case EV_GS_USERS_CHANGED:
        ApplyUserChanges();
        return false;
    case EV_GS_USERCOMEIN: {
        // The list takes users from the changes the client marks
        // (EV_GS_USERS_CHANGED); this event, which a flood may lose, only
        // announces a friend.
        if (!user) return false;
        bool isFriend;
        std::string name;
        {
            UserTableLock lock(client);
            isFriend = IsFriendOf(client->GetMyData(), user->dwUserID);
            name = user->szNickName;
        }
        if (isFriend) {
            std::string line = HallGbk("您的好友 ");
            line += name;
            line += HallGbk(" 进入游戏房间");
            ChatLine(line.c_str(), 255, 128, 0);
        }
        return true;
    }
    case EV_GS_SEAT_FAIL: {
        GameServerInfo info;
        client->CopyGameServerInfo(info);
        const int code = static_cast<int>(value);
        const std::string text = GetErrComeInRoomMessage(code, info.wServerFlags, info.szMoneyName);
        if (!text.empty()) parts.ShowBox(text.c_str(), HallGbk("提示"), 10, false);
        if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
        if (code == 15) {
            if (PlainMoneyRoom()) PostBankState();
            return true;
        }
        return false;
    }
    case EV_GS_I_ENTERED_ROOM: {
        parts.OpenGameFrame(m_pCreator->GetParam().szGameName, Theme());
        GS_UserData* me;
        {
            UserTableLock lock(client);
            me = &client->GetMyData();
        }
        parts.ListAddUser(me);
        return true;
    }
    case EV_GS_USER_ENTERED_ROOM:
        return user != nullptr;
    case EV_GS_SEAT_NOT_APPLIED:
        OutputLog("%s", HallGbk("用户进入房间错误！"));
        return true;
    case EV_GS_I_READY: {
        GS_UserData* me;
        int table;
        {
            UserTableLock lock(client);
            me = &client->GetMyData();
            table = me->wRoomID;
        }
        parts.ListModUser(me);
        parts.RefreshTable(table);
        return true;
    }
    case EV_GS_USER_READY:
    case EV_GS_USERCUT:
        return user != nullptr;
    case EV_GS_USER_LEFT_ROOM: {
        bool ownSeatGone;
        WORD table;
        BYTE seat;
        {
            UserTableLock lock(client);
            const GS_UserData& me = client->GetMyData();
            ownSeatGone = (me.byFlags & GSU_FLAG_WATCHER) && me.wRoomID != 0;
            table = me.wRoomID;
            seat = me.byStation;
        }
        if (ownSeatGone) {
            GSC_RoomData* room = client->GetRoomData(table);
            if (room && !room->GetUser(seat)) parts.ExitGameFrame();
        }
        return true;
    }
    case EV_GS_HALLCHAT:
        parts.UpdateChatList();
        return true;
    case EV_GS_ROOMCHAT:
        // The in-game frame shows the table's chat. Handed over at once, not
        // posted: this event may be the mark that stands for lines whose own
        // events a full queue refused, and a post behind the same full queue
        // would be refused too.
        if (HWND frame = parts.GetGameFrameWindow()) ::SendMessageW(frame, WM_GAME_CLIENTMSG, event, value);
        return false;
    case EV_GS_USER_LEFT_SERVER: {
        if (!user) return false;
        GS_UserData left;
        if (client->GetUserLeftData(left) == 0) {
            bool isFriend;
            {
                UserTableLock lock(client);
                isFriend = IsFriendOf(client->GetMyData(), left.dwUserID);
            }
            if (isFriend) {
                std::string line = HallGbk("您的好友 ");
                line += left.szNickName;
                line += HallGbk(" 离开游戏房间");
                ChatLine(line.c_str(), 255, 128, 0);
            }
        }
        return true;
    }
    case EV_GS_MONEY_CHANGED: {
        if (!user) return false;
        bool mine;
        {
            UserTableLock lock(client);
            mine = user == &client->GetMyData() || user->dwUserID == client->GetMyData().dwUserID;
            if (mine) FillLevelRecord(client->GetMyData());
        }
        if (mine) PostToMainFrame(ROOM_TO_FRAME_LEVEL, reinterpret_cast<LPARAM>(&m_level));
        return true;
    }
    case EV_GS_I_LEFT_ROOM: {
        GS_UserData* me;
        {
            UserTableLock lock(client);
            me = &client->GetMyData();
        }
        parts.ListModUser(me);
        if (value > 0) parts.RefreshTable(static_cast<int>(value));
        if (m_pendingTable != 0) {
            const uint16 table = m_pendingTable;
            const uint8 seat = m_pendingSeat;
            std::string password = m_pendingPassword;
            m_pendingTable = 0;
            m_pendingSeat = 0;
            std::memset(m_pendingPassword, 0, sizeof m_pendingPassword);
            ComeInRoom(table, seat, password.c_str());
            return true;
        }
        if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
        GameServerInfo info;
        client->CopyGameServerInfo(info);
        if (info.IsQueueServer()) {
            PostMessage(WM_ROOM_CLIENTMSG, EV_GS_QUEUE_RESULT, 0);
            return true;
        }
        return false;
    }
    case EV_GS_I_LEFT_ROOM_SCORE:
    case EV_GS_I_LEFT_QUEUEROOM: {
        GS_UserData* me;
        {
            UserTableLock lock(client);
            me = &client->GetMyData();
        }
        parts.ListModUser(me);
        if (value > 0) parts.RefreshTable(static_cast<int>(value));
        return true;
    }
    case EV_GS_ROOM_CHANGED:
        if (value > 0) parts.RefreshTable(static_cast<int>(value));
        return true;
    case EV_GS_GM_REMIND: {
        char text[GameServerClient::TEXT_SIZE];
        client->GetLoginInfo(text, sizeof text);
        ChatLine(RoomText("GM（编号：%d）%s", {std::to_string(client->GetGMID()), text}).c_str(), 220, 246, 79);
        return true;
    }
    case EV_GS_LOGIN_FAIL: {
        ShowInfomation(nullptr);
        const char* text = value == 1   ? "你不能进入这个服务器！"
                           : value == 2 ? "您的分数不满足要求！"
                                        : "无法登录游戏服务器，请稍后再试或尝试登录本游戏的其他服务器";
        parts.ShowBox(HallGbk(text), HallGbk("提示"), 0, false);
        PostToMainFrame(ROOM_TO_FRAME_LEAVE, reinterpret_cast<LPARAM>(m_pCreator));
        return true;
    }
    case EV_GS_INVITE:
        if (!user) return false;
        OnInvitation(user);
        return true;
    case EV_GS_SERVERINFO: {
        ShowInfomation(HallGbk("获取游戏服务器信息......"));
        parts.RecountTables();
        GameServerInfo info;
        client->CopyGameServerInfo(info);
        GameCreator::_Param& param = const_cast<GameCreator::_Param&>(m_pCreator->GetParam());
        CopyField(param.szMoneyName, info.szMoneyName);
        CopyField(param.szMoneyUnit, info.szMoneyUnit);
        return true;
    }
    case EV_GS_MYGAMEDATA: {
        ShowInfomation(HallGbk("获取用户列表......"));
        parts.ListMoneyName(m_pCreator->GetParam().szMoneyName);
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
        return true;
    }
    case EV_GS_GMNOTLOGIN:
    case EV_GS_NETSPEED: {
        GS_UserData* me;
        {
            UserTableLock lock(client);
            me = &client->GetMyData();
        }
        parts.ListModUser(me);
        return true;
    }
    case EV_GS_PRIVATECHAT:
        parts.PrivateChatArrived();
        return true;
    case EV_GS_GAMEEND:
    case EV_GS_GAMEBEGIN: {
        const int table = static_cast<int>(value);
        if (table < 1 || table > client->GetRoomNums()) return true;
        GSC_RoomData* room = client->GetRoomData(table);
        if (!room) return true;
        for (BYTE seat = 1; seat <= 8; ++seat)
            if (GS_UserData* seated = room->GetUser(seat)) {
                parts.ListModUser(seated);
                if (event == EV_GS_GAMEEND) parts.RefreshTable(table);
            }
        if (event == EV_GS_GAMEBEGIN) parts.RefreshTable(table);
        return true;
    }
    case EV_GS_QUEUE_USERS:
        if (parts.QueueVisible()) parts.RefreshQueue();
        return true;
    case EV_GS_LOGIN_LOCK:
        PostToMainFrame(ROOM_TO_FRAME_ELSEWHERE, value);
        return true;
    case EV_GS_LOGININFO: {
        char notice[GameServerClient::TEXT_SIZE] = {};
        if (client->GetLoginStatu()) {
            client->GetLoginInfo(notice, sizeof notice);
            if (notice[0] && std::strcmp(notice, HallGbk("客服将你踢出游戏房间！")) == 0) m_noReconnect = 1;
        }
        PostTextToMainFrame(ROOM_TO_FRAME_NOTICE, notice);
        client->SetLoginInfo();
        return true;
    }
    case EV_GS_QUEUE_RESULT:
        if (!client->IsQueneing()) {
            parts.CloseQueue();
            return true;
        }
        if (HWND frame = parts.GetGameFrameWindow())
            if (::IsWindowVisible(frame)) return false;
        parts.OpenQueue();
        return true;
    case EV_GS_SEAT_FAIL21: {
        if (parts.GetGameFrameWindow()) parts.ExitGameFrame();
        if ((value & 0xFFFF) == 0) return true;
        if (g_noticeBoxOpen) {
            g_bankStateDeferred = true;
            return false;
        }
        if (PlainMoneyRoom()) PostBankState();
        return true;
    }
    case EV_GS_HINT: {
        const char* text = reinterpret_cast<const char*>(value);
        if (text && *text) {
            g_noticeBoxOpen = true;
            parts.ShowBox(text, HallGbk("提示"), 10, false);
            g_noticeBoxOpen = false;
        }
        if (g_bankStateDeferred) {
            g_bankStateDeferred = false;
            if (PlainMoneyRoom()) PostBankState();
        }
        return true;
    }
    case EV_GS_QUEUE_CONFIRM:
        OnQueueConfirm();
        return true;
    case EV_GS_EXPERIENCE: {
        if (!user) return false;
        bool mine;
        int level;
        int reward;
        {
            UserTableLock lock(client);
            const GS_MyData& me = client->GetMyData();
            mine = user->dwUserID == me.dwUserID;
            level = user->Level();
            reward = mine ? me.nCounterE : 0;  // the award is kept in my record alone
        }
        if (mine && reward > 0) {
            ChatLine(RoomText("恭喜您，成功升级到%d级，可领取%d财富升级奖励！", {std::to_string(level), std::to_string(reward)})
                         .c_str(),
                     255, 0, 0);
        }
        return true;
    }
    default:
        return true;
    }
}

void WndGameHall::ShowCutNotice() {
    GameServerClient* client = GetClient();
    // One box for one cut: the connection ends after its notice, and a
    // second notice, or one arriving while the box runs its message loop,
    // adds nothing the user has not been told. The cut itself and the
    // reconnect rounds go on through the connection's own events.
    if (!client || m_cutNoticeShown) return;
    char text[GameServerClient::TEXT_SIZE];
    client->GetCutMsg(text, sizeof text);
    m_cutNoticeShown = true;
    // A system box of no window: the room and the in-game frame may be
    // destroyed by the cut's events while it is open.
    ::MessageBoxA(nullptr, text, HallGbk("您的网络已中断,请重新连接!"), MB_OK);
}

void WndGameHall::ApplyUserChanges() {
    GameServerClient* client = GetClient();
    if (!client) return;
    RoomParts& parts = *m_parts;
    UserChangeBatch batch;
    client->TakeUserChanges(batch);
    if (batch.whole) {
        parts.ListRefill();
    } else {
        UserTableLock lock(client);
        const GS_MyData& me = client->GetMyData();
        auto now = [&](uint32 id) -> GS_UserData* {
            return id == me.dwUserID ? &client->GetMyData() : client->FindUser(id);
        };
        // Rows of records the users no longer have go first: a departed
        // user's record may already hold a newcomer of this batch.
        for (const UserChange& change : batch.users)
            if (change.before && change.before != now(change.id)) parts.ListDelUser(change.before);
        bool friendCame = false;
        for (const UserChange& change : batch.users) {
            GS_UserData* user = now(change.id);
            if (!user) continue;
            parts.ListModUser(user);
            friendCame = friendCame || (!change.before && IsFriendOf(me, change.id));
        }
        // Friends stand above the others.
        if (friendCame) parts.ListSort();
    }
    for (uint16 table : batch.tables) parts.RefreshTable(table);
    // The in-game frame's list the same way, while the batch lives.
    if (HWND frame = parts.GetGameFrameWindow())
        ::SendMessageW(frame, WM_GAME_CLIENTMSG, EV_GS_USERS_CHANGED, reinterpret_cast<LPARAM>(&batch));
}

void WndGameHall::OnInvitation(GS_UserData* inviter) {
    GameServerClient* client = GetClient();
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
    const int seats = client->GetRoomMaxUserNums() < 8 ? client->GetRoomMaxUserNums() : 8;
    if (room->IsPlaying() || room->GetUserCount() >= seats) {
        Box(HallGbk("该桌已经开始游戏或人数已满无法进入，请换其他桌游戏。"));
        return;
    }
    BYTE free = 0;
    for (int seat = 1; seat <= seats && !free; ++seat)
        if (!room->GetUser(static_cast<BYTE>(seat))) free = static_cast<BYTE>(seat);
    if (!free) return;
    if (client->GetMyRoomID() == 0)
        client->ComeInRoom(table, free);
    else
        ChangeRoom(table, free, "");
}

void WndGameHall::OnQueueConfirm() {
    GameServerClient* client = GetClient();
    if (!client || m_queueConfirmShown) return;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    if (!info.IsQueueServer()) return;
    m_queueConfirmShown = true;
    const int answer = m_parts->ShowBox(HallGbk("系统将为你分配桌子，是否确认？"), HallGbk("提示"), 10, true);
    m_queueConfirmShown = false;
    if (GameServerClient* now = GetClient()) now->QueneConfirm(answer == 1);
}

// ---- props, bank and e-pay ----

bool WndGameHall::OnPropEvent(WPARAM event, LPARAM value) {
    GameServerClient* client = GetClient();
    RoomParts& parts = *m_parts;
    if (!client) return event != PropCore::EV_PROP_GAMEPROPINFO_OK;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    const std::string money = m_pCreator->GetParam().szMoneyName;
    // A refused prop operation: its text; true when `result` is not success.
    auto refused = [&](int result) {
        if (result == 1) return false;
        PropText(GetErrPropMessage(result, info.wServerFlags, money.c_str()));
        return true;
    };
    switch (event) {
    case PropCore::EV_PROP_GAMEPROPINFO_OK:
        if (!client->GetPropManagerLP()) return false;
        parts.CopyPropNames(*client->GetPropManagerLP());
        if (CWnd* right = parts.GetRightFrameWnd()) right->PostMessage(WM_ROOM_PROPINFOMSG, 0, 0);
        return true;
    case PropCore::EV_PROP_USERPROPINFO_OK:
        if (CWnd* right = parts.GetRightFrameWnd()) right->PostMessage(WM_ROOM_PROPINFOMSG, 1, 0);
        return true;
    case PropCore::EV_PROP_BUY_RESULT: {
        const uint16 prop = static_cast<uint16>(static_cast<uint32>(value) >> 16);
        const int result = static_cast<int>(value & 0xFFFF);
        const std::string name = PropName(prop);
        if (prop < 2 || prop > 8 || name.empty()) return true;
        if (result == 1) {
            PropCore::CPropManager* manager = client->GetPropManagerLP();
            std::string text;
            if (manager && manager->IsTimeProp(prop)) {
                PropCore::PropNumRecord rec{};
                bool held;
                {
                    UserTableLock lock(client);
                    held = PropCore::CPropManager::GetUserPropNumRecord(&client->GetMyData().props, prop, rec);
                }
                int year = 0, month = 0, day = 0;
                if (held) DayOf(rec.dtExpire, year, month, day);
                text = RoomText("购买道具成功, 您购买了【%s】截止日期【%04d年%02d月%02d日】",
                                {name, std::to_string(year), std::to_string(month), std::to_string(day)});
            } else {
                int count;
                {
                    UserTableLock lock(client);
                    count = PropCore::CPropManager::GetUserPropNum(&client->GetMyData().props, prop);
                }
                text = RoomText("购买道具成功, 您购买了【%s】现存数量【%d】个", {name, std::to_string(count)});
            }
            PropText(text);
            parts.RefreshPropBtn();
        } else {
            PropText(GetErrPropMessage(result, info.wServerFlags, money.c_str()));
            if (result == 2) {
                int32 bank;
                {
                    UserTableLock lock(client);
                    bank = client->GetMyData().nBankMoney;
                }
                PostStateMsg(bank > 0 ? ROOM_STATE_STRONGBOX : ROOM_STATE_RECHARGE, 0);
            }
        }
        return true;
    }
    case PropCore::EV_PROP_PRESENT_GIVEN: {
        const auto* rec = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
        if (!rec) return false;
        const std::string name = PropName(rec->wPropID);
        if (name.empty()) return false;
        if (refused(rec->byResult)) return true;
        PropText(RoomText("道具【%s】已赠送！", {name}));
        parts.RefreshPropBtn();
        return true;
    }
    case PropCore::EV_PROP_USE_RESULT:
        if (refused(static_cast<int>(value & 0xFFFF))) parts.RefreshPropBtn();
        return true;
    case PropCore::EV_PROP_PRESENT_RESULT: {
        const auto* rec = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
        if (!rec) return false;
        const std::string name = PropName(rec->wPropID);
        if (name.empty()) return false;
        if (refused(rec->byResult)) return true;
        if (rec->wPropID == 5) {
            client->GetPropClientLP()->UseProp(5, rec->sCount);
            return false;
        }
        if (rec->wPropID == 9) {
            {
                UserTableLock lock(client);
                FillLevelRecord(client->GetMyData());
            }
            m_level.dwMoney = 0;
            PostToMainFrame(ROOM_TO_FRAME_LEVEL, reinterpret_cast<LPARAM>(&m_level));
        }
        GS_UserData* sender;
        std::string from;
        {
            UserTableLock lock(client);
            sender = client->FindUser(rec->dwUserID);
            from = sender ? sender->szNickName : "";
        }
        if (sender) {
            PropText(RoomText("%s赠送你 %d 个【%s】！", {from, std::to_string(rec->sCount), name}));
        }
        parts.RefreshPropBtn();
        return true;
    }
    case PropCore::EV_PROP_LITTLESPEAKER:
        // Each line once in every open pane: the room shows the head of the
        // queue; the game frame then shows it and drops it, before the room
        // takes the next event (a posted event would reach the frame after
        // the room had shown the same head again for a second line).
        parts.UpdateBugleMsg();
        parts.RefreshPropBtn();
        if (HWND frame = parts.GetGameFrameWindow()) {
            ::SendMessageW(frame, WM_GAME_CLIENTMSG, event, value);
            return false;
        }
        client->GetPropClientLP()->DelHeadLittleSpeaker();
        return true;
    case PropCore::EV_PROP_DRAWMONEY:
    case PropCore::EV_PROP_SAVEMONEY:
    case PropCore::EV_PROP_CHGPSW: {
        const int code = static_cast<int>(value);
        std::string text = code == 1   ? HallGbk("取款成功！")
                           : code == 5 ? HallGbk("存款成功！")
                           : code == 10
                               ? HallGbk("您的密码已经重置，请务必牢记！")
                               : FormatStrongBoxResult(code, HallGbk(info.IsWalletRoom() ? "钱包" : "保险箱"));
        ChatLine(text.c_str(), 255, 0, 0);
        bool noPassword;
        {
            UserTableLock lock(client);
            noPassword = client->GetMyData().szStatusText[0] == 0;
        }
        parts.BankDialogsToPage(info.IsWalletRoom(), !info.IsWalletRoom() && noPassword);
        return true;
    }
    case PropCore::EV_PROP_CHECKCARD:
        if (value == 1) {
            parts.ReChargeChecked(1);
        } else if (value == 2) {
            PropCore::_Prop_Epay_CheckCard_Result rec;
            client->GetPropClientLP()->GetLastEpayCheckCardResult(rec);
            rec.szText[sizeof rec.szText - 1] = 0;
            ChatLine(rec.szText, 255, 0, 0);
            parts.ReChargeChecked(2);
        }
        return true;
    case PropCore::EV_PROP_DOPAY: {
        PropCore::_Prop_Epay_DoPay_Result rec;
        client->GetPropClientLP()->GetLastEpayDoPayResult(rec);
        rec.szText[sizeof rec.szText - 1] = 0;
        ChatLine(rec.szText, 255, 0, 0);
        return true;
    }
    case PropCore::EV_PROP_EXCHANGE: {
        const auto* rec = reinterpret_cast<const PropCore::_Prop_Exchange_Result*>(value);
        if (!rec) return false;
        const std::string name = PropName(rec->wPropID);
        if (name.empty()) return false;
        if (refused(rec->byResult)) return true;
        std::string text;
        if (rec->wPropID == 5) {
            GS_UserData* giver;
            std::string from;
            {
                UserTableLock lock(client);
                giver = client->FindUser(client->GetPropClientLP()->GetLastPresentUserID());
                from = giver ? giver->szNickName : "";
            }
            if (!giver) return false;
            text = RoomText("%s赠送您%d个【%s】 系统为您兑换得%d%s",
                            {from, std::to_string(rec->sCount), name, std::to_string(rec->dwValue), money});
        } else {
            text = RoomText("道具【%s】×%d兑换成功！您获得%d%s",
                            {name, std::to_string(rec->sCount), std::to_string(rec->dwValue), money});
            parts.RefreshPropBtn();
        }
        PropText(text);
        return true;
    }
    case PropCore::EV_PROP_BANKPSW_SET:
        parts.ShowBox(HallGbk("您的保险箱密码设置成功，为了您的帐号安全请进行密码保护！"), HallGbk("提示"), 0, false);
        return true;
    default:
        return true;
    }
}
