// The room window's commands from its panes (WM_ROOM_HALLVIEWMSG,
// WM_ROOM_RIGHTFRAMEMSG), its own state steps (WM_ROOM_STATEMSG), the seat
// check before a request and the user operations of the menus.
//
// Every check here is the client's courtesy to the user: the servers
// enforce rights, kicks and passwords themselves.
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "LoginAccountInfo.h"
#include "MachineCode.h"
#include "UrlParamCodec.h"
#include "UserTableLock.h"
#include "WndGameHallText.h"
#include "WndRightFrame.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstring>

using namespace NetCore2;

namespace {

// Bits of the rights word: play is needed to sit at an empty seat, watch to take an occupied one.
constexpr uint32 kRightPlay = 0x08;
constexpr uint32 kRightWatch = 0x04;

// The section of the rights word the room reads, and the own state byte.
struct Me {
    uint32 id = 0;
    WORD table = 0;
    BYTE seat = 0;
    uint32 rights = 0;
    uint8 flags = 0;
    uint8 member = 0;
    int32 bank = 0;
    // True when the own status text is empty; this is what OpenStrongBox receives.
    bool noBankPassword = true;
    bool gm = false;
    std::string name;
    bool Playing() const { return (flags & GSU_FLAG_PLAYING) != 0; }
    // Privileged is the GM flag alone. It skips the table password and the member-rank kick
    // checks.
    bool Privileged() const { return gm; }
};

// Copies the own record under the table lock, so callers decide on a snapshot without holding the
// lock; each call takes the lock again.
Me ReadMe(GameServerClient& client) {
    Me me;
    UserTableLock lock(&client);
    const GS_MyData& d = client.GetMyData();
    me.id = d.dwUserID;
    me.table = d.wRoomID;
    me.seat = d.byStation;
    me.rights = d.Rights();
    me.flags = d.byFlags;
    me.member = d.byBase51;
    me.bank = d.nBankMoney;
    me.noBankPassword = d.szStatusText[0] == 0;
    me.gm = d.IsGM();
    me.name = d.szNickName;
    return me;
}

// A user record's fields read under the table lock.
struct Other {
    uint32 id = 0;
    WORD table = 0;
    BYTE seat = 0;
    uint8 flags = 0;
    uint8 member = 0;
    std::string name;
    bool Playing() const { return (flags & GSU_FLAG_PLAYING) != 0; }
};

// The user pointer must be non-null, and each caller checks it before calling.
Other ReadUser(GameServerClient& client, const GS_UserData* user) {
    Other o;
    UserTableLock lock(&client);
    o.id = user->dwUserID;
    o.table = user->wRoomID;
    o.seat = user->byStation;
    o.flags = user->byFlags;
    o.member = user->byBase51;
    o.name = user->szNickName;
    return o;
}

// Member types 6..13 are the members who may kick.
int MemberType(uint8 code) { return code; }

// The room's byServerD decides whether locked tables ask for a password.
bool TablePasswordsUsed(GameServerClient& client) {
    GameServerInfo info;
    client.CopyGameServerInfo(info);
    return info.byServerD != 0;
}

}  // namespace

// ---- the seat check ----

bool WndGameHall::IsEnemySeat(uint16 table) {
    // Returns whether to go on sitting. It returns false without a client, true when the table
    // data is missing or no enemy is seated there, and otherwise the user's answer.
    GameServerClient* client = GetClient();
    if (!client) return false;
    GSC_RoomData* room = client->GetRoomData(table);
    if (!room) return true;
    std::string enemy;
    {
        UserTableLock lock(client);
        const GS_MyData& me = client->GetMyData();
        // The stored count is clamped to 0..MAX_ENEMIES before it bounds the scan of dwEnemies.
        const int count = me.nEnemyCount < 0 ? 0 : (me.nEnemyCount > MAX_ENEMIES ? MAX_ENEMIES : me.nEnemyCount);
        // The scan stops at the first enemy found, so only that name is shown.
        for (BYTE seat = 1; seat <= 8 && enemy.empty(); ++seat) {
            const GS_UserData* seated = room->GetUser(seat);
            if (!seated) continue;
            for (int i = 0; i < count; ++i)
                if (me.dwEnemies[i] == seated->dwUserID) {
                    enemy = seated->szNickName;
                    break;
                }
        }
    }
    if (enemy.empty()) return true;
    const std::string text = enemy + HallGbk("已经被你设置为不受欢迎，您要与他/她坐在一桌吗？");
    // A box result of 2 declines; any other result goes on.
    return m_parts->ShowBox(text.c_str(), HallGbk("提示"), 0, true) != 2;
}

// Chooses what a click on a seat does from the own state. When not seated, it sits at an empty
// seat (play right) or watches a playing user's seat (watch right). When seated but not playing,
// it changes seat with ChangeRoom. When playing, it acts only within the own table while the game
// frame is open. Table 0 and seats 0 or above 8 do nothing.
void WndGameHall::ComeInRoom_Validate(uint16 table, uint8 seat) {
    GameServerClient* client = GetClient();
    if (!client || table == 0 || seat == 0 || seat > 8) return;
    GSC_RoomData* room = client->GetRoomData(table);
    if (!room) return;
    const Me me = ReadMe(*client);
    Other seated;
    bool occupied = false;
    const GS_UserData* u;
    {
        UserTableLock lock(client);
        u = room->GetUser(seat);
    }
    if (u) {
        occupied = true;
        seated = ReadUser(*client, u);
    }
    const bool frameOpen = m_parts->GetGameFrameWindow() != nullptr;
    platform::SecretText password;
    // A password is asked only on a server that uses them, for a locked table other than the own,
    // and not of a GM. Cancelling the prompt ends the click.
    if (TablePasswordsUsed(*client) && !me.Privileged() && room->IsLocked() && table != me.table) {
        if (!m_parts->AskTablePassword(password)) return;
        if (password.size() > 63) password.resize(63);
    }
    // refuse returns void, so `return refuse(...)` shows the box and leaves in one statement.
    auto refuse = [&](const char* utf8) { Box(HallGbk(utf8)); };

    if (me.table == 0) {
        if (!occupied) {
            if (!(me.rights & kRightPlay)) return refuse("您没有游戏权限");
            if (IsEnemySeat(table)) ComeInRoom(table, seat, password.c_str());
        } else {
            if (!seated.Playing()) return refuse("游戏还没开始，或者已经结束，不允许旁观");
            if (!(me.rights & kRightWatch)) return refuse("您没有旁观权限");
            if (IsEnemySeat(table)) ComeInRoom(table, seat, password.c_str());
        }
        return;
    }
    const bool ownTable = table == me.table;
    // Within the own table, a move to another seat is tried only when the own watcher flag is set.
    const bool mayMove = (me.flags & GSU_FLAG_WATCHER) != 0;
    if (!me.Playing()) {
        if (!occupied) {
            // An empty seat at the own table with the frame open: the enemy check is skipped
            // because the table is already shared.
            if (ownTable && frameOpen) {
                if (mayMove) ChangeRoom(table, seat, password.c_str());
                return;
            }
            if (IsEnemySeat(table)) ChangeRoom(table, seat, password.c_str());
            return;
        }
        if (ownTable && frameOpen) {
            // A click on the own seat only shows the game frame again without activating it.
            if (seat == me.seat) {
                ::ShowWindow(m_parts->GetGameFrameWindow(), SW_SHOWNOACTIVATE);
            } else if (mayMove) {
                ChangeRoom(table, seat, password.c_str());
            }
            return;
        }
        // An occupied seat at another table can only be watched while its user is playing.
        if (seated.Playing()) {
            if (!(me.rights & kRightWatch)) return refuse("您没有旁观权限");
            ChangeRoom(table, seat, password.c_str());
        } else {
            refuse("游戏还没开始，或者已经结束，不允许旁观！");
        }
        return;
    }
    // Playing: only the own table with the frame open.
    if (!ownTable || !frameOpen) return;
    if (seat == me.seat)
        ::ShowWindow(m_parts->GetGameFrameWindow(), SW_SHOWNOACTIVATE);
    else if (mayMove)
        ChangeRoom(table, seat, password.c_str());
}

// ---- leaving ----

void WndGameHall::OnLeaveRoom() {
    // The confirmation text has up to two parts: a warning that a game is running, then a bonus
    // reminder in wallet rooms. An empty text means leaving without asking.
    GameServerClient* client = GetClient();
    std::string text;
    if (client) {
        const Me me = ReadMe(*client);
        if (me.table != 0 && me.Playing()) {
            text = HallGbk("您还在游戏中，点击确定将强行退出？");
            text += "\n";
        }
        GameServerInfo info;
        client->CopyGameServerInfo(info);
        // Bonus time of a game-coin room: the period in seconds and the amount
        // per period the server gives (its two 16-bit online-award values).
        const int bonusMinutes = info.wValueG4 / 60;
        const int bonusAmount = info.wValueG5;
        if (info.IsWalletRoom() && bonusMinutes > 0 && bonusAmount > 0) {
            uint32 entered;
            int pending;
            {
                UserTableLock lock(client);
                entered = client->GetMyData().dwLoginTime;
                pending = client->GetMyData().nCounterE;
            }
            const uint32 now = ::GetTickCount();
            // Whole minutes since login from the tick difference; unsigned subtraction stays right
            // across a tick wrap. Entered at 1,000,000 and now 1,900,000 gives 15 minutes.
            const int minutes = static_cast<int>((now - entered) / 60000u);
            const std::string money = m_pCreator->GetParam().szMoneyName;
            // Before the first full period the box names the minutes so far and the period. Once a
            // period has passed and nothing is pending, it names the amount earned: 25 minutes, a
            // 10-minute period and 50 per period give (25 / 10) * 50 = 100.
            if (minutes < bonusMinutes) {
                text += RoomText("你已经在此房间%d分钟，只要满%d分钟即可免费获得%d%s哦！是否真的退出房间？",
                                 {std::to_string(minutes), std::to_string(bonusMinutes), std::to_string(bonusAmount), money});
            } else if (pending == 0) {
                text += RoomText("您在本房间在线满%d分钟，免费获得%d%s！是否真的退出房间？",
                                 {std::to_string(minutes), std::to_string((minutes / bonusMinutes) * bonusAmount), money});
            }
        }
    }
    // An answer of 2 keeps the user in the room.
    if (!text.empty() && m_parts->ShowBox(text.c_str(), HallGbk("提示"), 0, true) == 2) return;
    // Sent rather than posted, so the game frame has closed before the leave request reaches the
    // main frame.
    if (HWND frame = m_parts->GetGameFrameWindow()) ::SendMessageW(frame, WM_CLOSE, 0, 0);
    m_noReconnect = 1;
    // A queue confirmation box still open is ended before leaving.
    if (m_queueConfirmShown) m_parts->EndBox();
    PostToMainFrame(ROOM_TO_FRAME_LEAVE, reinterpret_cast<LPARAM>(m_pCreator));
}

// ---- user operations ----

void WndGameHall::OptMyFriend(GS_UserData* user) {
    GameServerClient* client = GetClient();
    // Both records are read only to refuse the user's own entry.
    if (!client || !user || ReadUser(*client, user).id == ReadMe(*client).id) return;
    PostToMainFrame(ROOM_TO_FRAME_FRIEND, reinterpret_cast<LPARAM>(user));
}

void WndGameHall::OptMyEnemy(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user || ReadUser(*client, user).id == ReadMe(*client).id) return;
    PostToMainFrame(ROOM_TO_FRAME_ENEMY, reinterpret_cast<LPARAM>(user));
}

void WndGameHall::OptInviteUser(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return;
    if (m_hWnd) ::SetForegroundWindow(m_hWnd);
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    const Me me = ReadMe(*client);
    const Other other = ReadUser(*client, user);
    // The refusals are tested in this order and the first match wins. A match room refuses even a
    // user who has not sat down.
    const char* refusal = info.IsMatchRoom()       ? "比赛服务器不允许发送邀请信息！"
                          : me.Playing()           ? "您正在游戏中，不允许发送邀请信息！"
                          : other.Playing()        ? "该用户当前正在游戏，不能发送邀请信息！"
                          : me.table == 0          ? "您还没有坐下呢！"
                          : other.id == me.id      ? "对不起，您不能邀请自己！"
                          : other.table == me.table ? "此用户已与您同桌，不能再接受邀请！"
                                                   : nullptr;
    if (refusal) {
        Box(HallGbk(refusal));
        return;
    }
    client->SendMsg_Invite(other.id);
}

void WndGameHall::OptWatchUser(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return;
    const Other other = ReadUser(*client, user);
    // Watching goes through the same seat check as a click on the grid, so rights and table
    // passwords apply as usual.
    if (other.table != 0 && other.seat != 0) ComeInRoom_Validate(other.table, other.seat);
}

void WndGameHall::OptClipUserName(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return;
    m_parts->CopyToClipboard(ReadUser(*client, user).name.c_str());
}

// A GM may kick any seated user but themself. Any other user must hold member type 6..13, the
// target must be seated at the same table and not playing, and the target's type must be lower and
// not 5. For example, types 8 and 7 allow a kick, but 8 against 5 is refused.
void WndGameHall::OptKickUser(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return;
    const Me me = ReadMe(*client);
    const Other other = ReadUser(*client, user);
    if (other.table == 0) return;
    // MemberType returns the code unchanged, so ranks compare as raw byte values.
    const int mine = MemberType(me.member), theirs = MemberType(other.member);
    if (!me.Privileged() && (mine < 6 || mine > 13)) return;
    if (other.id == me.id) return Box(HallGbk("不能踢你自己啊!"));
    if (me.Privileged()) {
        client->KickUser(other.id);
        return;
    }
    if (other.Playing()) return Box(HallGbk("你不能踢游戏中的玩家!"));
    if (other.table != me.table) return Box(HallGbk("您必须与被踢玩家处于同一房间!"));
    if (mine > theirs && theirs != 5)
        client->KickUser(other.id);
    else
        Box(HallGbk("您只能踢比您等级低的玩家!"));
}

void WndGameHall::OptCutUser(GS_UserData* user) {
    if (GameServerClient* client = GetClient(); client && user) client->CutUser(ReadUser(*client, user).id);
}

void WndGameHall::OptJinYanUser(GS_UserData* user) {
    if (GameServerClient* client = GetClient(); client && user) client->JinYan(ReadUser(*client, user).id);
}

void WndGameHall::OptForceEndGame(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return;
    const Other other = ReadUser(*client, user);
    // EndGame is sent only for a user who is seated and playing, with that user's table.
    if (other.table != 0 && other.Playing()) client->EndGame(other.table);
}

void WndGameHall::OptBlockadeAccount(GS_UserData* user) {
    if (GameServerClient* client = GetClient(); client && user) client->FreezeAccount(ReadUser(*client, user).id);
}

// ---- commands ----

LRESULT WndGameHall::OnHallViewMsg(WPARAM command, LPARAM value) {
    // value is a user pointer for the user commands only. For ROOM_HALLVIEW_SIT it holds the
    // packed table and seat instead.
    auto* user = reinterpret_cast<GS_UserData*>(value);
    GameServerClient* client = GetClient();
    switch (command) {
    case ROOM_HALLVIEW_SIT: {
        // Reverses the view's packing: 0x000C0003 gives table 12 and seat 3. The seat keeps only
        // the low 8 bits of the low word.
        const uint16 table = static_cast<uint16>(static_cast<uint32>(value) >> 16);
        const uint8 seat = static_cast<uint8>(value & 0xFFFF);
        if (table && seat) ComeInRoom_Validate(table, seat);
        break;
    }
    case ROOM_HALLVIEW_FRIEND: if (client) OptMyFriend(user); break;
    case ROOM_HALLVIEW_ENEMY: if (client) OptMyEnemy(user); break;
    case ROOM_HALLVIEW_INVITE: OptInviteUser(user); break;
    case ROOM_HALLVIEW_PRIVATECHAT: OptPrivateChat(user); break;
    case ROOM_HALLVIEW_WATCH: OptWatchUser(user); break;
    case ROOM_HALLVIEW_COPYNAME: OptClipUserName(user); break;
    case ROOM_HALLVIEW_GM_KICK: OptKickUser(user); break;
    case ROOM_HALLVIEW_GM_CUT: OptCutUser(user); break;
    case ROOM_HALLVIEW_GM_MUTE: OptJinYanUser(user); break;
    case ROOM_HALLVIEW_GM_ENDGAME: OptForceEndGame(user); break;
    case ROOM_HALLVIEW_GM_FREEZE: OptBlockadeAccount(user); break;
    case ROOM_HALLVIEW_LEAVE: OnLeaveRoom(); break;
    case ROOM_HALLVIEW_STRONGBOX: PostStateMsg(ROOM_STATE_STRONGBOX, 0); break;
    case ROOM_HALLVIEW_CONFIG: {
        // The refusal settings are read and written back unchanged, so m_parts applies them again
        // after the preferences change.
        int refuseAll = 0, hideEnemies = 0;
        m_parts->GetPrivateChatRefusals(refuseAll, hideEnemies);
        m_parts->SetPrivateChatRefusals(refuseAll, hideEnemies);
        break;
    }
    case ROOM_HALLVIEW_QUEUE: if (client) client->Quene(true, 0, 0); break;
    case ROOM_HALLVIEW_EXCHANGE: PostStateMsg(ROOM_STATE_SILVER, 0); break;
    default: break;
    }
    return 0;
}

LRESULT WndGameHall::OnRightFrameMsg(WPARAM command, LPARAM value) {
    // Commands outside RFRAME_LAYOUT..RFRAME_PROP are dropped before the switch, so the USERLIST_*
    // ids handled below must lie inside that range.
    if (command < RFRAME_LAYOUT || command > RFRAME_PROP) return 0;
    auto* user = reinterpret_cast<GS_UserData*>(value);
    GameServerClient* client = GetClient();
    switch (command) {
    case RFRAME_LAYOUT: ResizeFrame(); break;
    case RFRAME_BANK:
        // A positive bank balance opens the strong box; otherwise the recharge step runs.
        if (client) PostStateMsg(ReadMe(*client).bank > 0 ? ROOM_STATE_STRONGBOX : ROOM_STATE_RECHARGE, 0);
        break;
    case RFRAME_PAGE_READY: PostStateMsg(ROOM_STATE_ADLINES, 0); break;
    case RFRAME_ROSE_EXCHANGE:
        if (value > 0) {
            // A positive value is taken as the prop code, and the exchange step checks it later.
            m_propCode = static_cast<uint32>(value);
            PostStateMsg(ROOM_STATE_EXCHANGE, 0);
        }
        break;
    // The user list's commands, passed on by the right frame.
    case USERLIST_OPEN_USER: if (user) m_parts->DrawFindUser(user); break;
    case USERLIST_WATCH_USER: OptWatchUser(user); break;
    case USERLIST_MY_FRIEND: if (client) OptMyFriend(user); break;
    case USERLIST_MY_ENEMY: if (client) OptMyEnemy(user); break;
    case USERLIST_PRIVATE_CHAT: OptPrivateChat(user); break;
    case USERLIST_COPY_NAME: OptClipUserName(user); break;
    case USERLIST_INVITE: OptInviteUser(user); break;
    case USERLIST_KICK: OptKickUser(user); break;
    case USERLIST_GM_CUT: OptCutUser(user); break;
    case USERLIST_GM_MUTE: OptJinYanUser(user); break;
    case USERLIST_GM_END_GAME: OptForceEndGame(user); break;
    case USERLIST_PRESENT_ROSE:
    case USERLIST_PRESENT_REDBAG:
        if (value) {
            m_propCode = command == USERLIST_PRESENT_ROSE ? 8 : 5;
            // value points to a uint32 that is read here, before the state step is posted, so the
            // sender's storage is not read later.
            m_propValue = *reinterpret_cast<const uint32*>(value);
            m_propFlag = 0;
            PostStateMsg(ROOM_STATE_PROPSALE, 0);
        }
        break;
    case USERLIST_GM_FREEZE: OptBlockadeAccount(user); break;
    case RFRAME_PROP:
        if (value > 0) {
            m_propCode = static_cast<uint32>(value);
            // m_propFlag is 1 for props from the right frame and 0 for presents from the user
            // list; m_propValue keeps its previous value here.
            m_propFlag = 1;
            PostStateMsg(ROOM_STATE_PROPSALE, 0);
        }
        break;
    default: break;
    }
    return 0;
}

// ---- web pages ----

std::string WndGameHall::WebPageUrl(const char* path, bool recharge, bool withName) {
    // Builds a page address from the e-pay URL's scheme and host plus `path`, or returns empty
    // when the URL does not split. The clear text joins numbers with "[]": user, module and game
    // for recharge, otherwise user, game, room and module. User 1001, module 3 and game 20 give
    // "1001[]3[]20".
    GameServerClient* client = GetClient();
    const GameCreator::_Param& param = m_pCreator->GetParam();
    const int32 user = client ? static_cast<int32>(ReadMe(*client).id) : 0;
    const int module = ModuleNumber();
    // Four ints and three "[]" separators take at most 50 characters, well inside 96.
    char clear[96];
    if (recharge)
        std::snprintf(clear, sizeof clear, "%d[]%d[]%d", user, module, static_cast<int>(param.dwGameID));
    else
        std::snprintf(clear, sizeof clear, "%d[]%d[]%d[]%d", user, static_cast<int>(param.dwGameID),
                      static_cast<int>(param.dwRoomID), module);
    std::string scheme, host, rest;
    if (!SplitHttpUrl(GetHallConfig()->GetEpayUrl(), scheme, host, rest)) return std::string();
    std::string url = scheme + "://" + host + "/" + path;
    const std::string sign = PercentEncode(SignWebNumbers(user, module));
    const std::string coded = PercentEncode(EncodeWebParamText(clear));
    // Recharge pages take str and str1; the other pages take str1, str2 and optionally str3 with
    // the game name.
    if (recharge) {
        url += "?str=" + sign + "&str1=" + coded;
    } else {
        url += "?str1=" + sign + "&str2=" + coded;
        if (withName) url += "&str3=" + PercentEncode(param.szGameName);
    }
    return url;
}

// ---- state steps ----

LRESULT WndGameHall::OnStateMsg(WPARAM code, LPARAM value) {
    // Without a client, info stays default-constructed, and matchOrPractice is computed from those
    // defaults.
    GameServerClient* client = GetClient();
    GameServerInfo info;
    if (client) client->CopyGameServerInfo(info);
    const bool matchOrPractice = info.IsMatchRoom() || info.IsPracticeRoom();
    switch (code) {
    // The bank step turns into recharge when the bank balance is below 1, passing 1 in wallet
    // rooms, and into the strong box otherwise.
    case ROOM_STATE_BANK:
        if (!client) break;
        if (matchOrPractice) {
            Box(HallGbk("很抱歉，练习或比赛房间不能使用充值功能！"));
        } else if (ReadMe(*client).bank < 1) {
            PostStateMsg(ROOM_STATE_RECHARGE, info.IsWalletRoom() ? 1 : 0);
        } else {
            PostStateMsg(ROOM_STATE_STRONGBOX, 0);
        }
        break;
    case ROOM_STATE_STRONGBOX:
        if (matchOrPractice) {
            Box(HallGbk("很抱歉，练习或比赛房间不能使用保险箱功能！"));
        } else if (client) {
            if (info.IsWalletRoom())
                m_parts->OpenWallet();
            else
                m_parts->OpenStrongBox(ReadMe(*client).noBankPassword);
        }
        break;
    case ROOM_STATE_ADLINES:
        // The ad lines are not loaded now; the timer starts them after ROOM_ADLINES_DELAY_MS.
        SetTimer(ROOM_TIMER_ADLINES, ROOM_ADLINES_DELAY_MS);
        break;
    case ROOM_STATE_PROPSALE:
        if (!m_propCode || !client) break;
        // Prop code 3 opens the gold-speaker web page; every other code goes to OpenPropSale with
        // the stored flag and value.
        if (m_propCode != 3)
            m_parts->OpenPropSale(m_propCode, m_propFlag, m_propValue);
        else
            m_parts->OpenWeb(0, HallGbk("购买金喇叭"), 250, 220,
                             WebPageUrl("GamePoint/Client/goldspeaker.aspx", false, true));
        break;
    case ROOM_STATE_EXCHANGE:
        // Requires a prop manager, and only codes that IsExchangeProp accepts open the exchange.
        if (!m_propCode || !client || !client->GetPropManagerLP()) break;
        if (PropCore::CPropManager::IsExchangeProp(static_cast<uint16>(m_propCode)))
            m_parts->OpenPropExchange(static_cast<uint16>(m_propCode), m_propValue);
        break;
    case ROOM_STATE_RECHARGE:
        if (!client) break;
        // Only a wallet room asked with value 1 gets the web recharge page; every other case opens
        // OpenReCharge.
        if (!info.IsWalletRoom() || value != 1)
            m_parts->OpenReCharge();
        else
            m_parts->OpenWeb(1, HallGbk("游戏币充值"), 450, 300, WebPageUrl("GamePoint/Client/", true, false));
        break;
    case ROOM_STATE_RELOGIN:
        if (client) {
            const _LOGIN_ACCOUNT_INFO* login = m_pCreator->GetParam().pLoginInfo;
            // Without login info the password is empty. The second argument is 0x2000000 only when
            // DetectVideoCaptureDriver returns true, and the game frame is told with value 1.
            client->LoginEx(login ? login->password : "", DetectVideoCaptureDriver(m_hWnd) ? 0x2000000 : 0);
            PostGameFrameMsg(ROOM_STATE_RELOGIN, 1);
        }
        break;
    case ROOM_STATE_ENTERED:
        // The room information is shown at most once per pending entry, because the flag is
        // cleared right after.
        if (m_enterPending) ShowInfomation(nullptr);
        m_enterPending = false;
        break;
    case ROOM_STATE_SILVER:
        if (!client) break;
        // The exchange is blocked only while a game frame is open and the own record shows
        // playing.
        if (m_parts->GetGameFrameWindow() && ReadMe(*client).Playing()) {
            Box(HallGbk("您当前正在游戏中不能进行银子兑换游戏币，请结束本局游戏后兑换！"));
        } else {
            m_parts->OpenWeb(2, HallGbk("银子兑换游戏币"), 450, 300,
                             WebPageUrl("GamePoint/Client/S2P.aspx", false, true));
        }
        break;
    default:
        break;
    }
    return 0;
}
