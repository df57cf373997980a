// The one table of the events that reach the room (WM_ROOM_CLIENTMSG) and
// the in-game frame (WM_GAME_CLIENTMSG): every event the game-server client,
// its prop client and the connection under them post, and the two codes the
// room itself sends the frame. One row an event says what the room does
// with it, whether it then goes on to the in-game frame, and what the frame
// does with it; the compiler checks that each event has one row and that
// every event of the clients' groups has one.
//
// The room dispatches through it (WndGameHall::OnClientMsg) and so does the
// frame (WndGameFrame::HandleClientMsg). The frame stands in a wing above
// the room, so a row names the frame's handler by a FrameHandler name, which
// the frame binds to its member functions; the frame's wing checks that
// every name is bound once and used by a row.
//
// User-interface thread; the table itself is constant.
#pragma once

#include "GameServerDefs.h"
#include "HallMessages.h"
#include "NetCoreDefs.h"
#include "PropClient.h"
#include "WndGameHall.h"
#include "ZNet2/MsgWorker.h"

#include <cstdint>

// What the room needs before its handler can run.
enum class RoomNeeds : uint8_t {
    kNothing,  // runs in every case (the connection's own events)
    kClient,   // without a client the room does nothing and the event goes on as it came
};

// Whether the event goes on to the in-game frame (posted after the room's
// handler, when the frame has a window), and from there to its game window.
enum class ToFrame : uint8_t {
    kNo,    // never: the room keeps it, or hands it to the frame itself at once
    kYes,   // unless the room's handler answers Onward::kStops
    // As kYes, and an event of my own session, which the client posts with
    // the reserved room as its fallback: so do the room and the frame when
    // they pass it on (ClientEventPost.h).
    kMine,
};

// The in-game frame's handlers (bound in WndGameFrame_Events.cpp). kNone:
// the frame passes the event on to the game window as it came.
enum class FrameHandler : uint8_t {
    kNone,
    kUsersChanged,
    kIEnteredRoom,
    kIReady,
    kMyRoomUserReady,
    kUserEnteredMyRoom,
    kUserLeftMyRoom,
    kRoomChat,
    kMoneyChanged,
    kRenewList,
    kGameBeginOrEnd,
    kUserCut,
    kGameFee,
    kOnlineFee,
    kPresentProp,
    kExperience,
    kSysText,
    kPropPresentGiven,
    kPropPresentResult,
    kLittleSpeaker,
    kBankResult,
    kPropExchange,
    kCount
};

struct ClientEventRow {
    WPARAM event;
    // The room's handler; null: the room does nothing with it. Answers
    // whether the event goes on to the frame.
    Onward (WndGameHall::*room)(WPARAM event, LPARAM value);
    RoomNeeds needs;
    ToFrame toFrame;
    FrameHandler frame;
};

// The rows. A friend of the room window, whose handlers are private.
struct ClientEventTable {
    using R = WndGameHall;
    static constexpr RoomNeeds kAny = RoomNeeds::kNothing;
    static constexpr RoomNeeds kClient = RoomNeeds::kClient;
    static constexpr ToFrame kNo = ToFrame::kNo;
    static constexpr ToFrame kOn = ToFrame::kYes;
    static constexpr ToFrame kMine = ToFrame::kMine;
    using F = FrameHandler;

    // The frame column: kNo, kOn, or kMine for the events the client posts
    // as my own session's (ClientWorker::NotifyOwn; at my table only, for a
    // game's begin and end, but all of them pass on as mine).
    // clang-format off
    static constexpr ClientEventRow kRows[] = {
        // event                                   room's handler             needs    frame  frame's handler
        // The connection.
        {ZNet2::TRANSPORT_CONNECTED,                &R::OnConnected,           kAny,    kNo,   F::kNone},
        {ZNet2::TRANSPORT_THREADBEGIN,              nullptr,                   kAny,    kOn,   F::kNone},
        {ZNet2::TRANSPORT_THREADEND,                &R::OnConnectionEnded,     kAny,    kNo,   F::kNone},
        // The game server.
        {NetCore2::EV_GS_LOGIN_OK,                  &R::OnLoginOk,             kClient, kMine, F::kNone},
        {NetCore2::EV_GS_CUT,                       nullptr,                   kAny,    kNo,   F::kNone},
        {NetCore2::EV_GS_USERCOMEIN,                &R::OnUserComeIn,          kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_USERLIST_DONE,             nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_SEAT_FAIL,                 &R::OnSeatFail,            kClient, kMine, F::kNone},
        {NetCore2::EV_GS_I_ENTERED_ROOM,            &R::OnIEnteredRoom,        kClient, kMine, F::kIEnteredRoom},
        {NetCore2::EV_GS_USER_ENTERED_ROOM,         &R::OnUserRecord,          kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_SEAT_NOT_APPLIED,          &R::OnSeatNotApplied,      kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_I_READY,                   &R::OnIReady,              kClient, kMine, F::kIReady},
        {NetCore2::EV_GS_USER_READY,                &R::OnUserRecord,          kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_MYROOM_USER_READY,         nullptr,                   kAny,    kOn,   F::kMyRoomUserReady},
        {NetCore2::EV_GS_USER_ENTERED_MYROOM,       nullptr,                   kAny,    kOn,   F::kUserEnteredMyRoom},
        {NetCore2::EV_GS_CUTMSG,                    &R::OnCutMsg,              kAny,    kNo,   F::kNone},
        {NetCore2::EV_GS_USER_LEFT_ROOM,            &R::OnUserLeftRoom,        kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_USER_LEFT_MYROOM,          nullptr,                   kAny,    kOn,   F::kUserLeftMyRoom},
        {NetCore2::EV_GS_HALLCHAT,                  &R::OnHallChat,            kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_ROOMCHAT,                  &R::OnRoomChat,            kClient, kNo,   F::kRoomChat},
        {NetCore2::EV_GS_USER_LEFT_SERVER,          &R::OnUserLeftServer,      kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_MONEY_CHANGED,             &R::OnMoneyChanged,        kClient, kOn,   F::kMoneyChanged},
        {NetCore2::EV_GS_I_LEFT_ROOM,               &R::OnILeftRoom,           kClient, kMine, F::kRenewList},
        {NetCore2::EV_GS_I_LEFT_ROOM_SCORE,         &R::OnILeftTable,          kClient, kMine, F::kNone},
        {NetCore2::EV_GS_NOCHAT,                    nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_GM_REMIND,                 &R::OnGmRemind,            kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_CHATVOICE,                 nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_LOGIN_FAIL,                &R::OnLoginFail,           kClient, kMine, F::kNone},
        {NetCore2::EV_GS_INVITE,                    &R::OnInvite,              kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_SERVERINFO,                &R::OnServerInfo,          kClient, kMine, F::kNone},
        {NetCore2::EV_GS_MYGAMEDATA,                &R::OnMyGameData,          kClient, kMine, F::kNone},
        {NetCore2::EV_GS_GAMEPOINT,                 nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_FULL,                      &R::OnServerFull,          kAny,    kNo,   F::kNone},
        {NetCore2::EV_GS_MYROOMID,                  nullptr,                   kAny,    kMine, F::kNone},
        {NetCore2::EV_GS_GMNOTLOGIN,                &R::OnOwnRecordChanged,    kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_NEWFRIENDROOM_FAIL,        nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_NETSPEED,                  &R::OnOwnRecordChanged,    kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_REQUESTGAMEEND,            nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_AGREEGAMEEND,              nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_NOTAGREEGAMEEND,           nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_ROOMMASTER,                nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_PRIVATECHAT,               &R::OnPrivateChat,         kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_GAMEEND,                   &R::OnGameBeginOrEnd,      kClient, kMine, F::kGameBeginOrEnd},
        {NetCore2::EV_GS_GAMEBEGIN,                 &R::OnGameBeginOrEnd,      kClient, kMine, F::kGameBeginOrEnd},
        {NetCore2::EV_GS_USERCUT,                   &R::OnUserRecord,          kClient, kOn,   F::kUserCut},
        {NetCore2::EV_GS_CUTUSERLOGIN,              nullptr,                   kAny,    kOn,   F::kUserCut},
        {NetCore2::EV_GS_ROOM_CHANGED,              &R::OnRoomChanged,         kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_BONUS,                     nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_QUEUE_USERS,               &R::OnQueueUsers,          kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_LOGIN_LOCK,                &R::OnLoginLock,           kClient, kMine, F::kNone},
        {NetCore2::EV_GS_GAMEFEE,                   nullptr,                   kAny,    kOn,   F::kGameFee},
        {NetCore2::EV_GS_MY_EXPERIENCE,             nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_ONLINEFEE,                 nullptr,                   kAny,    kOn,   F::kOnlineFee},
        {NetCore2::EV_GS_LOGININFO,                 &R::OnLoginInfo,           kClient, kMine, F::kNone},
        {NetCore2::EV_GS_QUEUE_RESULT,              &R::OnQueueResult,         kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_SEAT_FAIL21,               &R::OnSeatFail21,          kClient, kMine, F::kNone},
        {NetCore2::EV_GS_HINT,                      &R::OnHint,                kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_QUEUE_CONFIRM,             &R::OnQueueFound,          kClient, kOn,   F::kNone},
        {NetCore2::EV_GS_I_LEFT_QUEUEROOM,          &R::OnILeftTable,          kClient, kMine, F::kNone},
        {NetCore2::EV_GS_CHARMS,                    nullptr,                   kAny,    kOn,   F::kNone},
        {NetCore2::EV_GS_PRESENTPROP,               nullptr,                   kAny,    kOn,   F::kPresentProp},
        {NetCore2::EV_GS_EXPERIENCE,                &R::OnExperience,          kClient, kOn,   F::kExperience},
        {NetCore2::EV_GS_USERS_CHANGED,             &R::OnUsersChanged,        kClient, kNo,   F::kUsersChanged},
        // The prop, bank and e-pay client.
        {PropCore::EV_PROP_GAMEPROPINFO_OK,         &R::OnPropInfo,            kAny,    kOn,   F::kNone},
        {PropCore::EV_PROP_USERPROPINFO_OK,         &R::OnUserPropInfo,        kClient, kOn,   F::kNone},
        {PropCore::EV_PROP_BUY_RESULT,              &R::OnPropBought,          kClient, kOn,   F::kNone},
        {PropCore::EV_PROP_PRESENT_GIVEN,           &R::OnPresentGiven,        kClient, kOn,   F::kPropPresentGiven},
        {PropCore::EV_PROP_USE_RESULT,              &R::OnPropUsed,            kClient, kOn,   F::kNone},
        {PropCore::EV_PROP_PRESENT_RESULT,          &R::OnPresentArrived,      kClient, kOn,   F::kPropPresentResult},
        {PropCore::EV_PROP_LITTLESPEAKER,           &R::OnLittleSpeaker,       kClient, kNo,   F::kLittleSpeaker},
        {PropCore::EV_PROP_DRAWMONEY,               &R::OnBankResult,          kClient, kOn,   F::kBankResult},
        {PropCore::EV_PROP_SAVEMONEY,               &R::OnBankResult,          kClient, kOn,   F::kBankResult},
        {PropCore::EV_PROP_CHGPSW,                  &R::OnBankResult,          kClient, kOn,   F::kBankResult},
        {PropCore::EV_PROP_CHECKCARD,               &R::OnCardChecked,         kClient, kOn,   F::kNone},
        {PropCore::EV_PROP_DOPAY,                   &R::OnPaid,                kClient, kOn,   F::kNone},
        {PropCore::EV_PROP_EXCHANGE,                &R::OnPropExchanged,       kClient, kOn,   F::kPropExchange},
        {PropCore::EV_PROP_BANKPSW_SET,             &R::OnBankPasswordSet,     kClient, kOn,   F::kNone},
        // What the room itself sends the frame: a system text (an owned
        // copy, PostedTexts) and a new login's user list.
        {ROOM_GAME_SYSTEXT,                         nullptr,                   kAny,    kOn,   F::kSysText},
        {ROOM_STATE_RELOGIN,                        nullptr,                   kAny,    kOn,   F::kRenewList},
    };
    // clang-format on

    static constexpr size_t kCount = sizeof kRows / sizeof kRows[0];
};

namespace client_events {

// The index: a row by event group (the connection's and the room's own small
// numbers, the game server's, the props', the bank password's) and the
// event's low byte, so every event finds its row in one read.
constexpr int kGroups = 4;
constexpr uint8_t kNoRow = 0xFF;

constexpr int GroupOf(WPARAM event) {
    switch (event >> 16) {
    case 0: return 0;
    case 0x4004: return 1;
    case 0x4006: return 2;
    case 0x4007: return 3;
    default: return -1;
    }
}

constexpr bool Indexable(WPARAM event) { return GroupOf(event) >= 0 && (event & 0xFFFF) < 256; }

struct Index {
    uint8_t row[kGroups][256];
};

constexpr Index MakeIndex() {
    Index index{};
    for (auto& group : index.row)
        for (uint8_t& slot : group) slot = kNoRow;
    for (size_t i = 0; i < ClientEventTable::kCount; ++i) {
        const WPARAM event = ClientEventTable::kRows[i].event;
        if (Indexable(event)) index.row[GroupOf(event)][event & 0xFF] = static_cast<uint8_t>(i);
    }
    return index;
}

constexpr bool EachEventOnce() {
    for (size_t i = 0; i < ClientEventTable::kCount; ++i)
        for (size_t j = 0; j < i; ++j)
            if (ClientEventTable::kRows[i].event == ClientEventTable::kRows[j].event) return false;
    return true;
}

constexpr bool EveryRowIndexed() {
    if (ClientEventTable::kCount >= kNoRow) return false;
    for (const ClientEventRow& row : ClientEventTable::kRows)
        if (!Indexable(row.event)) return false;
    return true;
}

constexpr bool HasRow(WPARAM event) {
    for (const ClientEventRow& row : ClientEventTable::kRows)
        if (row.event == event) return true;
    return false;
}

// Every number of a group from its first event to its last has a row, but
// the numbers `others` post in that group.
constexpr bool RangeHasRows(WPARAM first, WPARAM last, const WPARAM* others, size_t otherCount) {
    for (WPARAM event = first; event <= last; ++event) {
        bool other = false;
        for (size_t i = 0; i < otherCount; ++i) other = other || others[i] == event;
        if (!other && !HasRow(event)) return false;
    }
    return true;
}

// The game server's group holds two of the main-server client's events,
// which never reach the room, and one number no client posts.
constexpr WPARAM kNotGameServerEvents[] = {NetCore2::EV_MS_NEWVER, NetCore2::EV_MS_GSUSERS, 0x40040013};
constexpr WPARAM kNoOthers[] = {0};

constexpr bool EveryPostedEventHasARow() {
    return RangeHasRows(ZNet2::TRANSPORT_CONNECTED, ZNet2::TRANSPORT_THREADEND, kNoOthers, 0) &&
           RangeHasRows(NetCore2::EV_GS_LOGIN_OK, NetCore2::EV_GS_USERS_CHANGED, kNotGameServerEvents,
                        sizeof kNotGameServerEvents / sizeof kNotGameServerEvents[0]) &&
           RangeHasRows(PropCore::EV_PROP_GAMEPROPINFO_OK, PropCore::EV_PROP_EXCHANGE, kNoOthers, 0) &&
           HasRow(PropCore::EV_PROP_BANKPSW_SET);
}

static_assert(EachEventOnce(), "one row per event");
static_assert(EveryRowIndexed(), "every row's event fits the index");
static_assert(EveryPostedEventHasARow(), "every event the clients post has a row");

inline constexpr Index kIndex = MakeIndex();

}  // namespace client_events

// The row of `event`, or null for an event of no row (which the room and the
// frame pass on as it came).
inline const ClientEventRow* FindClientEvent(WPARAM event) {
    using namespace client_events;
    if (!Indexable(event)) return nullptr;
    const uint8_t row = kIndex.row[GroupOf(event)][event & 0xFF];
    return row == kNoRow ? nullptr : &ClientEventTable::kRows[row];
}
