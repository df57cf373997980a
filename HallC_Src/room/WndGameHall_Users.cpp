// The room window's handlers of users' arrivals, departures and changes
// (rows in ClientEventTable.h), and the apply of the client's user changes
// to the room's list, its table grid and the in-game frame's list.
#include "WndGameHall.h"

#include "GameServerClient.h"
#include "HallText.h"
#include "UserChangeApply.h"
#include "UserTableLock.h"
#include "WndGameHallText.h"

using namespace NetCore2;

namespace {

bool IsFriendOf(const GS_MyData& me, uint32 id) {
    const int count = me.nFriendCount < 0 ? 0 : (me.nFriendCount > MAX_FRIENDS ? MAX_FRIENDS : me.nFriendCount);
    for (int i = 0; i < count; ++i)
        if (me.dwFriends[i] == id) return true;
    return false;
}

}  // namespace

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

// ---- the user list ----

Onward WndGameHall::OnUsersChanged(WPARAM, LPARAM) {
    ApplyUserChanges();
    return Onward::kStops;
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
        bool friendCame = false;
        ApplyUserChangeBatch(
            *client, batch, [&](GS_UserData* gone) { parts.ListDelUser(gone); },
            [&](GS_UserData* user, const UserChange& change) {
                parts.ListModUser(user);
                friendCame = friendCame || (!change.before && IsFriendOf(client->GetMyData(), change.id));
            });
        // Friends stand above the others.
        if (friendCame) parts.ListSort();
    }
    for (uint16 table : batch.tables) parts.RefreshTable(table);
    // The in-game frame's list the same way, while the batch lives.
    if (HWND frame = parts.GetGameFrameWindow())
        ::SendMessageW(frame, WM_GAME_CLIENTMSG, EV_GS_USERS_CHANGED, reinterpret_cast<LPARAM>(&batch));
}

Onward WndGameHall::OnUserComeIn(WPARAM, LPARAM value) {
    // The list takes users from the changes the client marks
    // (EV_GS_USERS_CHANGED); this event, which a flood may lose, only
    // announces a friend.
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    GameServerClient* client = GetClient();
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
    return Onward::kGoesOn;
}

Onward WndGameHall::OnUserLeftServer(WPARAM, LPARAM value) {
    if (!value) return Onward::kStops;
    GameServerClient* client = GetClient();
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
    return Onward::kGoesOn;
}

// A user's seat state: the list follows it through the change batch; the
// event goes on only with its record.
Onward WndGameHall::OnUserRecord(WPARAM, LPARAM value) { return value ? Onward::kGoesOn : Onward::kStops; }

// ---- records ----

Onward WndGameHall::OnMoneyChanged(WPARAM, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    GameServerClient* client = GetClient();
    bool mine;
    {
        UserTableLock lock(client);
        mine = user == &client->GetMyData() || user->dwUserID == client->GetMyData().dwUserID;
        if (mine) FillLevelRecord(client->GetMyData());
    }
    if (mine) PostToMainFrame(ROOM_TO_FRAME_LEVEL, reinterpret_cast<LPARAM>(&m_level));
    return Onward::kGoesOn;
}

Onward WndGameHall::OnOwnRecordChanged(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    GS_UserData* me;
    {
        UserTableLock lock(client);
        me = &client->GetMyData();
    }
    m_parts->ListModUser(me);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnExperience(WPARAM, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    GameServerClient* client = GetClient();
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
    return Onward::kGoesOn;
}
