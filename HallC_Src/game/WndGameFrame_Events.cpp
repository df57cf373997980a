// The in-game frame's handling of the events the room passes on or hands
// over (WM_GAME_CLIENTMSG): each event's row in the room's table
// (ClientEventTable.h) names the frame's handler, bound here to a member
// function; every event then goes on to the game window unchanged, except
// where the handler answers Onward::kStops (the event lacks its data).
//
// User-interface thread. Fields of the client's user records are read
// inside a UserTableLock.
#include "WndGameFrame.h"

#include "CWndGame.h"
#include "ClientEventPost.h"
#include "ClientEventTable.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "PostedTexts.h"
#include "PropClient.h"
#include "StrongBoxText.h"
#include "UserTableLock.h"
#include "WndGameFrameText.h"
#include "WndGameRightFrame.h"

#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GameServerInfo;
using NetCore2::GS_UserData;
using NetCore2::GSC_RoomData;
using frame_text::Fill;
using frame_text::NameOf;
using frame_text::Num;

namespace {

// Colour of the arrival, departure and dropped-line notices; the fee, prop, level and bank notices
// use pure red instead.
constexpr BYTE kNoticeRed = 0, kNoticeGreen = 103, kNoticeBlue = 153;
// Prop id whose successful presents refresh the right frame's received-rose count.
constexpr uint16 kPropRose = 9;

// Little-endian reads done byte by byte, so the packed record needs no alignment; the top byte is
// widened to uint32 before the 24-bit shift, so a byte of 0x80 or more does not shift into an
// int's sign bit.
uint16 ReadU16(const uint8* p) { return static_cast<uint16>(p[0] | p[1] << 8); }
uint32 ReadU32(const uint8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32>(p[3]) << 24; }

// My place, read once under the user table's lock.
struct OwnPlace {
    bool watcher;
    int level;
    WORD table;
    // A seated player is at a table (table 0 means none) and is not watching; watchers and users
    // without a table get no idle countdown.
    bool Player() const { return table != 0 && !watcher; }
};

// Copies the three fields so that callers can test them later without holding the lock.
OwnPlace ReadOwnPlace(GameServerClient* client) {
    UserTableLock lock(client);
    const NetCore2::GS_MyData& me = client->GetMyData();
    return OwnPlace{me.IsWatcher(), me.Level(), me.wRoomID};
}

// Stops at the first NUL or after N bytes, so a field that fills its whole array is still read
// within bounds.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace

// ---- the dispatch ----

LRESULT WndGameFrame::OnClientMsg(WPARAM event, LPARAM value) {
    // toGame needs the handler's kGoesOn and a game window that still has a handle; otherwise the
    // event ends here.
    const Onward onward = HandleClientMsg(static_cast<DWORD>(event), value);
    const bool toGame = onward == Onward::kGoesOn && m_pWndGame && m_pWndGame->GetSafeHwnd();
    if (event == ROOM_GAME_SYSTEXT) {
        // The room's text is this frame's copy: it goes on with the event or is freed here.
        std::string done;
        // Take runs when toGame is false or Forward fails; it moves the text into done, which
        // releases it when the function returns.
        if (!toGame || !PostedTexts::Forward(m_hWnd, m_pWndGame->GetSafeHwnd(), WM_GAME_CLIENTMSG, event, value))
            PostedTexts::Take(m_hWnd, value, done);
        return 0;
    }
    // The event's table row goes along with it, or null for an event the table lacks.
    if (toGame) PostClientEvent(m_pWndGame->GetSafeHwnd(), WM_GAME_CLIENTMSG, event, value, FindClientEvent(event));
    return 0;
}

// Looks up the event's row and calls the handler its frame column names; kBindings is indexed
// directly by that name.
Onward WndGameFrame::HandleClientMsg(DWORD event, LPARAM value) {
    using Handler = Onward (WndGameFrame::*)(WPARAM, LPARAM);
    struct Binding {
        FrameHandler name;
        Handler handler;
    };
    using F = FrameHandler;
    // In the order of FrameHandler, so a name finds its handler in one read.
    static constexpr Binding kBindings[] = {
        {F::kNone, nullptr},
        {F::kUsersChanged, &WndGameFrame::OnUsersChanged},
        {F::kIEnteredRoom, &WndGameFrame::OnIEnteredRoom},
        {F::kIReady, &WndGameFrame::OnIReady},
        {F::kMyRoomUserReady, &WndGameFrame::OnMyRoomUserReady},
        {F::kUserEnteredMyRoom, &WndGameFrame::OnUserEnteredMyRoom},
        {F::kUserLeftMyRoom, &WndGameFrame::OnUserLeftMyRoom},
        {F::kRoomChat, &WndGameFrame::OnRoomChat},
        {F::kMoneyChanged, &WndGameFrame::OnMoneyChanged},
        {F::kRenewList, &WndGameFrame::OnRenewList},
        {F::kGameBeginOrEnd, &WndGameFrame::OnGameBeginOrEnd},
        {F::kUserCut, &WndGameFrame::OnUserCut},
        {F::kGameFee, &WndGameFrame::OnGameFee},
        {F::kOnlineFee, &WndGameFrame::OnOnlineFee},
        {F::kPresentProp, &WndGameFrame::OnPresentProp},
        {F::kExperience, &WndGameFrame::OnExperience},
        {F::kSysText, &WndGameFrame::OnSysText},
        {F::kPropPresentGiven, &WndGameFrame::OnPropPresentGiven},
        {F::kPropPresentResult, &WndGameFrame::OnPropPresentResult},
        {F::kLittleSpeaker, &WndGameFrame::OnLittleSpeaker},
        {F::kBankResult, &WndGameFrame::OnBankResult},
        {F::kPropExchange, &WndGameFrame::OnPropExchange},
    };
    // The compile-time checks below make the build fail when a FrameHandler name has no binding,
    // when bindings are out of order, or when a bound handler is named by no table row.
    constexpr size_t kBound = sizeof kBindings / sizeof kBindings[0];
    static_assert(kBound == static_cast<size_t>(F::kCount), "every frame handler is bound");
    struct Checks {
        static constexpr bool InOrder() {
            for (size_t i = 0; i < kBound; ++i)
                if (static_cast<size_t>(kBindings[i].name) != i) return false;
            return true;
        }
        // Starts at 1, because kNone marks rows without a frame handler and needs no row of its
        // own.
        static constexpr bool EachNamedByARow() {
            for (size_t i = 1; i < kBound; ++i) {
                bool named = false;
                for (const ClientEventRow& row : ClientEventTable::kRows)
                    named = named || row.frame == kBindings[i].name;
                if (!named) return false;
            }
            return true;
        }
    };
    static_assert(Checks::InOrder(), "frame handlers bound once each, in the order of their names");
    static_assert(Checks::EachNamedByARow(), "every frame handler is named by a row of the table");

    // Without a client, and for an event of no row or no frame handler, the
    // event goes on to the game window as it came.
    if (!GetClient()) return Onward::kGoesOn;
    const ClientEventRow* row = FindClientEvent(event);
    // An event with no row and a row marked kNone both go on unchanged; this also keeps kNone's
    // null handler from being called.
    if (!row || row->frame == F::kNone) return Onward::kGoesOn;
    // Example: a row naming kIReady reads kBindings[3], which InOrder guarantees is the OnIReady
    // binding, since kIReady is the fourth name.
    return (this->*kBindings[static_cast<size_t>(row->frame)].handler)(event, value);
}

WndGameRightFrame* WndGameFrame::LiveRightFrame() {
    // A right frame object whose window is gone counts as absent, so each handler needs only one
    // null check.
    return m_pRFrame && m_pRFrame->GetSafeHwnd() ? m_pRFrame : nullptr;
}

// ---- users and seats ----

Onward WndGameFrame::OnUsersChanged(WPARAM, LPARAM value) {
    // Sent by the room with the batch it took; the list follows other
    // users only this way (their own events may be lost in a flood).
    WndGameRightFrame* right = LiveRightFrame();
    // value is a UserChangeBatch pointer; a null batch or a missing right frame leaves the list as
    // it is.
    if (right && value) right->ApplyUserChanges(*reinterpret_cast<const NetCore2::UserChangeBatch*>(value));
    // Always kStops: the batch never reaches the game window.
    return Onward::kStops;
}

// Refreshes the list, then sets the watcher countdown: a watcher of level 6 or more starts at 300
// ticks (30 s), a lower-level watcher keeps its current value, and a player's countdown is
// stopped. A seated player also gets a fresh 3000-tick (5 minute) idle countdown.
Onward WndGameFrame::OnIEnteredRoom(WPARAM, LPARAM) {
    WndGameRightFrame* right = LiveRightFrame();
    const OwnPlace own = ReadOwnPlace(GetClient());
    if (right) right->UpdateUserList();
    if (own.watcher) {
        if (right) right->WatcherJingyan(1);
        if (own.level >= 6 && m_pCountdowns) m_pCountdowns->watcher = kWatcherTicks;
    } else {
        if (m_pCountdowns) m_pCountdowns->watcher = -1;
        if (right) right->WatcherJingyan(0);
    }
    // CheckReady runs after the list refresh and may start the ready countdown for a user who has
    // just sat down.
    CheckReady();
    if (own.Player() && m_pCountdowns) m_pCountdowns->idle = kIdleTicks;
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnIReady(WPARAM, LPARAM) {
    if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateUserList(&GetClient()->GetMyData());
    // The user is now ready, so the ready countdown stops.
    m_nReadyCount = -1;
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnMyRoomUserReady(WPARAM, LPARAM value) {
    // A null value drops the event; any other value only rechecks whether the user is the last
    // player not ready.
    if (!value) return Onward::kStops;
    CheckReady();
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnUserEnteredMyRoom(WPARAM, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    GameServerClient* client = GetClient();
    const OwnPlace own = ReadOwnPlace(client);
    // Every user who comes or goes is announced: the rights field's top
    // byte is the user's level, so no bit there marks a user to hide.
    if (SameTable(user)) {
        const bool anonymous = Anonymous();
        bool watcher;
        int watched;
        {
            // The watcher flag and the watched seat are read under one lock; the names are fetched
            // afterwards, each through its own lookup.
            UserTableLock lock(client);
            watcher = user->IsWatcher();
            // For a watcher, byStation is the seat being watched, and the notice shows that seat
            // occupant's name.
            watched = user->byStation;
        }
        std::string text;
        if (watcher) {
            text = anonymous ? std::string(HallGbk("【提示】有玩家进来旁观"))
                             : Fill("【提示】用户 %s 进来旁观 %s 。", {NameOf(client, user), GetUserName(watched)});
        } else {
            text = anonymous ? std::string(HallGbk("【提示】有玩家进来了。"))
                             : Fill("【提示】用户 %s 进来了。", {NameOf(client, user)});
            // A new player at the table restarts this user's idle countdown; a new watcher does
            // not.
            if (own.Player() && m_pCountdowns) m_pCountdowns->idle = kIdleTicks;
        }
        Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
    }
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnUserLeftMyRoom(WPARAM, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    const std::string text = Anonymous() ? std::string(HallGbk("【提示】有玩家离开了。"))
                                         : Fill("【提示】用户 %s 离开了。", {NameOf(GetClient(), user)});
    Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
    return Onward::kGoesOn;
}

// Only checks the value: a null one is dropped, and any other goes on to the game window.
Onward WndGameFrame::OnMoneyChanged(WPARAM, LPARAM value) { return value ? Onward::kGoesOn : Onward::kStops; }

Onward WndGameFrame::OnRenewList(WPARAM, LPARAM) {
    if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateUserList();
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnGameBeginOrEnd(WPARAM event, LPARAM value) {
    GameServerClient* client = GetClient();
    WndGameRightFrame* right = LiveRightFrame();
    const OwnPlace own = ReadOwnPlace(client);
    const WORD table = static_cast<WORD>(value);
    // value is a table number and counts only when it is the user's own table and lies within
    // 1..GetRoomNums. For example, own table 3 with value 3 passes, while value 0 never does.
    if (value == own.table && table >= 1 && table <= client->GetRoomNums()) {
        // Flashes only when a game starts and another window is in front.
        if (event == NetCore2::EV_GS_GAMEBEGIN && ::GetForegroundWindow() != m_hWnd) FlashWindow();
        if (right)
            for (int seat = 1; seat <= GSC_RoomData::MAX_SEATS; ++seat)
                if (GS_UserData* seated = GetUserData(seat)) right->UpdateUserList(seated);
        if (m_pCountdowns) {
            // A starting game stops the idle countdown; an ending one restarts it at 3000 ticks,
            // but only for a seated player.
            if (event == NetCore2::EV_GS_GAMEBEGIN)
                m_pCountdowns->idle = -1;
            else if (own.Player())
                m_pCountdowns->idle = kIdleTicks;
        }
    }
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnUserCut(WPARAM event, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    if (SameTable(user)) {
        // EV_GS_CUTUSERLOGIN means a dropped user has returned; every other event routed here is
        // reported as a drop.
        const bool back = event == NetCore2::EV_GS_CUTUSERLOGIN;
        const std::string text =
            Anonymous() ? std::string(HallGbk(back ? "【提示】有玩家掉线回来了" : "【提示】有玩家掉线了"))
                        : Fill(back ? "【提示】用户 %s 掉线回来了......" : "【提示】用户 %s 掉线......",
                               {NameOf(GetClient(), user)});
        Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
    }
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnExperience(WPARAM, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (!user) return Onward::kStops;
    GameServerClient* client = GetClient();
    // Refreshes the experience of anyone at the table, but the upgrade notice appears only for the
    // user's own record with a positive wExp2 award.
    if (SameTable(user)) {
        if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateUserExperience(user);
        bool mine;
        int level;
        int award;
        {
            UserTableLock lock(client);
            // Compares addresses: the user's own record is the object GetMyData returns.
            mine = user == &client->GetMyData();
            level = user->Level();
            award = user->wExp2;
        }
        if (mine && award > 0)
            Notice(Fill("【提示】恭喜您，成功升级到%d级，可领取%d%s升级奖励！", {Num(level), Num(award), MoneyName()}).c_str(),
                   255, 0, 0);
    }
    return Onward::kGoesOn;
}

// ---- chat and texts ----

Onward WndGameFrame::OnRoomChat(WPARAM, LPARAM) {
    if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateChatList();
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnSysText(WPARAM, LPARAM value) {
    // Find returns only a text the room posted to this frame; anything else is dropped with
    // kStops.
    const char* text = PostedTexts::Find(m_hWnd, value);
    if (!text) return Onward::kStops;  // no text the room posted here
    // strnlen is bounded at 256, so a text of 256 bytes or more, like an empty one, is not shown,
    // but the event still goes on.
    const size_t length = strnlen(text, 256);
    if (length >= 1 && length <= 255) SysLine(text);
    return Onward::kGoesOn;
}

// ---- fees ----

Onward WndGameFrame::OnGameFee(WPARAM, LPARAM) {
    GameServerClient* client = GetClient();
    GameServerInfo info;
    // The copied info decides the wording: a wallet room reports a system gift with the money
    // name, and any other room reports the fee with the money unit.
    client->CopyGameServerInfo(info);
    int32 fee;
    {
        UserTableLock lock(client);
        fee = client->GetMyData().nFee1;
    }
    if (fee > 0) {
        const std::string text = info.IsWalletRoom() ? Fill("【提示】本局结束，系统赠送%d%s", {Num(fee), MoneyName()})
                                                     : Fill("【提示】您本局获得%d%s对局费", {Num(fee), MoneyUnit()});
        Notice(text.c_str(), 255, 0, 0);
    }
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnOnlineFee(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    int32 fee;
    {
        UserTableLock lock(client);
        fee = client->GetMyData().nFee1;
    }
    // Only wallet rooms with a positive nFee1 announce online time.
    if (fee > 0 && info.IsWalletRoom()) {
        const int64 count = static_cast<int64>(value);
        // value is a count of periods, and the products are taken in 64 bits before narrowing.
        // Example: wValueG1 = 1800 and count 2 give 60 minutes, and wValueG2 = 5 then gives 10.
        const int minutes = static_cast<int>(static_cast<int64>(info.wValueG1) * count / 60);
        const int amount = static_cast<int>(static_cast<int64>(info.wValueG2) * count);
        Notice(Fill("【提示】您的在线时间满%d分钟，免费获得%d%s！", {Num(minutes), Num(amount), MoneyName()}).c_str(), 255, 0,
               0);
    }
    return Onward::kGoesOn;
}

// ---- props and bank ----

Onward WndGameFrame::OnPresentProp(WPARAM, LPARAM value) {
    if (!value) return Onward::kStops;
    GameServerClient* client = GetClient();
    // The table's record keeps the server's 12 bytes: prop u16, giver
    // u32, receiver u32, count u16, packed.
    uint8 bytes[12];
    // Copied into a local buffer so the fields are read byte by byte, whatever the record's
    // alignment.
    std::memcpy(bytes, reinterpret_cast<const void*>(value), sizeof bytes);
    const uint16 prop = ReadU16(bytes), count = ReadU16(bytes + 10);
    const uint32 giverId = ReadU32(bytes + 2), receiverId = ReadU32(bytes + 6);
    uint32 me;
    {
        UserTableLock lock(client);
        me = client->GetMyData().dwUserID;
    }
    // A present to the user is not announced here but still goes on.
    if (receiverId == me) return Onward::kGoesOn;
    GS_UserData* giver = client->FindUser(giverId);
    GS_UserData* receiver = client->FindUser(receiverId);
    PropCore::CPropManager* props = client->GetPropManagerLP();
    PropCore::GamePropInfoRecord record{};
    // An unknown giver or receiver, no prop manager, or no record for the prop drops the event.
    if (!giver || !receiver || !props || !props->GetGamePropInfoRecord(prop, record)) return Onward::kStops;
    const std::string propName(record.szName, strnlen(record.szName, sizeof record.szName));
    Notice(Fill("【提示】%s赠送了%d个道具【%s】给%s", {NameOf(client, giver), Num(count), propName, NameOf(client, receiver)})
               .c_str(),
           255, 0, 0);
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnPropPresentGiven(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    PropCore::CPropManager* props = client->GetPropManagerLP();
    if (!value || !props) return Onward::kStops;
    const auto* result = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
    // Only for exchange props, ShiftPresentProp gets the negated count; for example, an sCount of
    // 3 is passed as -3.
    if (PropCore::CPropManager::IsExchangeProp(result->wPropID))
        client->ShiftPresentProp(result->wPropID, result->dwUserID, static_cast<int16>(-result->sCount));
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnPropPresentResult(WPARAM, LPARAM value) {
    if (!value) return Onward::kStops;
    const auto* result = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
    WndGameRightFrame* right = LiveRightFrame();
    // Refreshes only when byResult is 1, the prop is the rose and the right frame is live; the
    // event goes on either way.
    if (result->byResult == 1 && result->wPropID == kPropRose && right) right->UpdateReceivedRose();
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnLittleSpeaker(WPARAM, LPARAM) {
    // The head of the loudspeaker queue: the room hands the lines over one
    // at a time and takes each off the queue once this frame showed it.
    if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateBugleMsg();
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnBankResult(WPARAM, LPARAM value) {
    // Without a live right frame the result is not shown, and the event is dropped.
    if (!LiveRightFrame()) return Onward::kStops;
    GameServerInfo info;
    GetClient()->CopyGameServerInfo(info);
    const int code = static_cast<int>(value);
    // Codes 1, 5 and 10 get fixed red notices; any other code is worded by FormatStrongBoxResult,
    // naming the wallet in wallet rooms and the strong box elsewhere, and is shown as a system
    // line.
    if (code == 1) {
        Notice(HallGbk("【提示】取款成功！"), 255, 0, 0);
    } else if (code == 5) {
        Notice(HallGbk("【提示】存款成功！"), 255, 0, 0);
    } else if (code == 10) {
        Notice(HallGbk("【提示】您的密码已经重置，请务必牢记！"), 255, 0, 0);
    } else {
        const std::string text = FormatStrongBoxResult(code, HallGbk(info.IsWalletRoom() ? "钱包" : "保险箱"));
        SysLine(text.c_str());
    }
    return Onward::kGoesOn;
}

Onward WndGameFrame::OnPropExchange(WPARAM, LPARAM) {
    if (WndGameRightFrame* right = LiveRightFrame()) right->UpdateReceivedRose();
    return Onward::kGoesOn;
}

// ---- the room's money names ----

std::string WndGameFrame::MoneyName() const {
    // Copies the creator's field up to its first NUL; without a creator the name is empty.
    return m_pCreator ? FieldText(m_pCreator->GetParam().szMoneyName) : std::string();
}

std::string WndGameFrame::MoneyUnit() const {
    return m_pCreator ? FieldText(m_pCreator->GetParam().szMoneyUnit) : std::string();
}
