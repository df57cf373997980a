/*
 * Client side of the player's own game room on the game server. Requests are built with MsgBuilder
 * and sent through the kernel. HandleMessage checks each incoming MAINID_GAMESERVER message's
 * size, stores its fields, and posts events. The player's own record is changed under the user
 * table's lock, and the module's room, seat, money and game-end state under m_lock; where both are
 * needed, the table lock is always taken first. Events are posted only after every lock is
 * released. Room chat passes through m_roomChat and its mark.
 */
#include "GSC_GameModule.h"

#include "Base/ZDebug.h"
#include "GameServerDefs.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "NetCoreDefs.h"
#include "ZNet2/NetKernel.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace NetCore2 {

namespace {

// GBK: (双倍积分卡、护身符), (双倍积分卡), (护身符).
const char kBothProps[] = "(\xcb\xab\xb1\xb6\xbb\xfd\xb7\xd6\xbf\xa8\xa1\xa2\xbb\xa4\xc9\xed\xb7\xfb)";
const char kDoubleScore[] = "(\xcb\xab\xb1\xb6\xbb\xfd\xb7\xd6\xbf\xa8)";
const char kAmulet[] = "(\xbb\xa4\xc9\xed\xb7\xfb)";

}  // namespace

// m_info may be null: every reader of it below checks first and falls back to an empty string, 0
// or no event.
GSC_GameModule::GSC_GameModule(HWND window, UINT messageNumber, ZNet2::NetKernel* connection,
                               GSC_UserDataManage* users, GameServerInfo* info)
    : ClientWorker(window, messageNumber), m_kernel(connection), m_users(users), m_info(info) {}

GSC_GameModule::~GSC_GameModule() = default;

// Bit 0x80 and bit 0x40 each select one text; both set select the combined text, and neither gives
// an empty string.
const char* GSC_GameModule::GetUsedPropsStr(ZState<unsigned char> flags) {
    const char* text = "";
    if (flags.Is(0x80) && flags.Is(0x40))
        text = kBothProps;
    else if (flags.Is(0x80))
        text = kDoubleScore;
    else if (flags.Is(0x40))
        text = kAmulet;
    // The result lives in a member buffer, so each call overwrites the text a previous call
    // returned.
    std::snprintf(m_szPropsInUse, sizeof m_szPropsInUse, "%s", text);
    return m_szPropsInUse;
}

const char* GSC_GameModule::GetMoneyName() { return m_info ? m_info->szMoneyName : ""; }
const char* GSC_GameModule::GetMoneyUnit() { return m_info ? m_info->szMoneyUnit : ""; }
const char* GSC_GameModule::GetScoreName() { return m_info ? m_info->szScoreName : ""; }
const char* GSC_GameModule::GetScoreUnit() { return m_info ? m_info->szScoreUnit : ""; }

// ---- sending ----

bool GSC_GameModule::SendMsg(void* peer, const void* msg, int len) {
    // Success means the kernel reported that all len bytes were sent; a partial send counts as
    // failure.
    if (!CanSend()) return false;
    return m_kernel->SendMsg(peer, const_cast<void*>(msg), len) == len;
}

// The message is a head with no body. A null from Finish means the builder failed, and nothing is
// sent.
int32 GSC_GameModule::SendEmpty(uint8 mainId, uint8 assistant) {
    MsgBuilder m(mainId, assistant);
    const uint8* bytes = m.Finish();
    return bytes && SendMsg(nullptr, bytes, m.Size()) ? ZOK : ZFAIL;
}

// The text is sent only when it fits its field with the terminator. The code is returned and
// logged either way, so callers can write return Error(...).
int32 GSC_GameModule::Error(void* peer, int32 code, const char* text) {
    if (!text) text = "";
    if (std::strlen(text) < GS_ERROR_TEXT_FIELD) {
        MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ERROR);
        if (m.Field(text, GS_ERROR_TEXT_FIELD)) {
            const uint8* bytes = m.Finish();
            if (bytes) SendMsg(peer, bytes, m.Size());
        }
    }
    return ZRet(code, "%s", text);
}

int32 GSC_GameModule::SendChatVoice(BYTE voice) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_CHATVOICE);
    if (!m.U8(voice)) return ZFAIL;
    const uint8* bytes = m.Finish();
    if (!bytes || !SendMsg(nullptr, bytes, m.Size())) return ZFAIL;
    // Own voice goes into bits 8-15 with a low byte of 0 (voice 3 posts 0x300). It is posted only
    // after the send succeeds, unlike an incoming voice, which fills both bytes.
    Notify(EV_GS_CHATVOICE, static_cast<LPARAM>(voice) << 8);
    return ZOK;
}

int32 GSC_GameModule::RequestGameEnd(const char* text) {
    // strnlen bounds the scan: the longest text accepted is GAMEEND_TEXT_SIZE-1 bytes. A null text
    // skips the check and goes to TextZ.
    if (text && strnlen(text, GAMEEND_TEXT_SIZE) >= GAMEEND_TEXT_SIZE)
        return ZRet(VARNICK_E_INVALIDARG, "GSC_GameModule::RequestGameEnd() text too long");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_REQUESTGAMEEND);
    if (!m.TextZ(text)) return ZFAIL;
    const uint8* bytes = m.Finish();
    return bytes && SendMsg(nullptr, bytes, m.Size()) ? ZOK : ZFAIL;
}

int32 GSC_GameModule::AgreeGameEnd() { return SendEmpty(MAINID_GAMESERVER, GS_REQ_AGREEGAMEEND); }
int32 GSC_GameModule::NotAgreeGameEnd() { return SendEmpty(MAINID_GAMESERVER, GS_REQ_NOTAGREEGAMEEND); }

int32 GSC_GameModule::IAmReady() {
    // Local ready state changes only after the request is sent, and only while the own record
    // names a room and room data is set.
    if (SendEmpty(MAINID_GAMESERVER, GS_REQ_IAMREADY) != ZOK) return ZFAIL;
    bool marked = false;
    {
        ZAutoLock table(m_users->GetLock());
        ZAutoLock g(m_lock);
        GS_UserData& me = m_users->GetMyData();
        if (me.wRoomID != 0 && m_pRoomData) {
            m_pRoomData->SetReady(&me);
            marked = true;
        }
    }
    if (marked) NotifyOwn(EV_GS_I_READY, 0);
    return ZOK;
}

int32 GSC_GameModule::LeftRoom() {
    // This reads the room from the own user record, not m_wRoom.
    if (GetMyRoomID() == 0) return ZFAIL;
    return SendEmpty(MAINID_GAMESERVER, GS_REQ_LEFTROOM);
}

int32 GSC_GameModule::SendChatData(const char* text, BYTE r, BYTE g, BYTE b) {
    // The bound of 253 lets strnlen detect a text one byte past the 252-byte limit without
    // scanning further.
    if (text && strnlen(text, GS_CHAT_MAX_TEXT + 1) > GS_CHAT_MAX_TEXT)
        return ZRet(VARNICK_E_INVALIDARG, "GSC_GameModule::SendChatData() text too long");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ROOMCHAT);
    if (!m.U8(r) || !m.U8(g) || !m.U8(b) || !m.TextZ(text)) return ZFAIL;
    const uint8* bytes = m.Finish();
    return bytes && SendMsg(nullptr, bytes, m.Size()) ? ZOK : ZFAIL;
}

// ---- entering and leaving ----

void GSC_GameModule::Enter(WORD room, BYTE seat, GSC_RoomData* roomData, bool watcher) {
    {
        // The table lock is held throughout, so the own record and the room membership change
        // together. m_lock is nested inside it only for the module fields.
        ZAutoLock table(m_users->GetLock());
        GS_UserData& me = m_users->GetMyData();
        {
            ZAutoLock g(m_lock);
            m_pRoomData = roomData;
            m_wRoom = room;
            m_bySeat = seat;
        }
        me.wRoomID = room;
        me.byStation = seat;
        // A player seat ends any watching (a watcher flag can outlive a
        // table cleared while I watched it).
        if (watcher)
            me.byFlags |= GSU_FLAG_WATCHER;
        else
            me.byFlags &= static_cast<uint8>(~GSU_FLAG_WATCHER);
        if (roomData) roomData->AddMember(&me, m_info ? m_info->nRoomJoinValue : 0);
    }
    // Opens the in-game frame: it must reach the window however full its queue.
    NotifyOwn(EV_GS_I_ENTERED_ROOM, 0);
}

void GSC_GameModule::ComeInRoom(WORD room, BYTE seat, GSC_RoomData* roomData) { Enter(room, seat, roomData, false); }
void GSC_GameModule::WatcherComeInRoom(WORD room, BYTE seat, GSC_RoomData* roomData) {
    Enter(room, seat, roomData, true);
}

// Only the module's session state is cleared; the own record's wRoomID and seat are left as they
// are.
void GSC_GameModule::UserLeft() {
    ZAutoLock g(m_lock);
    m_wRoom = 0;
    m_bySeat = 0;
    m_pRoomData = nullptr;
}

void GSC_GameModule::GameBegin() {
    WORD room;
    {
        ZAutoLock table(m_users->GetLock());
        ZAutoLock g(m_lock);
        if (m_pRoomData) m_pRoomData->GameBegin();
        // A game-end text from an earlier game is dropped, so GetRequestGameEndString answers null
        // until a new request arrives.
        m_szGameEnd[0] = '\0';
        room = m_users->GetMyData().wRoomID;
    }
    // The in-game frame and the module act on it: as my own, it finds room
    // in a window queue a flood has filled.
    NotifyOwn(EV_GS_GAMEBEGIN, room);
}

void GSC_GameModule::GameEnd() {
    WORD room;
    {
        ZAutoLock table(m_users->GetLock());
        ZAutoLock g(m_lock);
        if (m_pRoomData) m_pRoomData->GameEnd();
        room = m_users->GetMyData().wRoomID;
    }
    NotifyOwn(EV_GS_GAMEEND, room);
}

void GSC_GameModule::SetGamePoint(int32 point) {
    ZAutoLock g(m_lock);
    m_nGamePoint = point;
}

// ---- getters ----

BYTE GSC_GameModule::GetMyStation() {
    ZAutoLock g(m_lock);
    return m_bySeat;
}

WORD GSC_GameModule::GetMyRoomID() {
    ZAutoLock table(m_users->GetLock());
    return m_users->GetMyData().wRoomID;
}

GSC_RoomData* GSC_GameModule::GetMyRoomData() {
    ZAutoLock g(m_lock);
    return m_pRoomData;
}

// This can differ from GetMyRoomID: m_wRoom is set by Enter and cleared by UserLeft, while the own
// record's room is changed elsewhere.
WORD GSC_GameModule::GetSessionRoom() {
    ZAutoLock g(m_lock);
    return m_wRoom;
}

bool GSC_GameModule::IsPlaying() {
    // The pointer is read under m_lock, but IsPlaying runs after that lock is released.
    GSC_RoomData* room = GetMyRoomData();
    return room && room->IsPlaying();
}

const char* GSC_GameModule::GetRequestGameEndString() {
    ZAutoLock g(m_lock);
    // The lock is released on return, so the caller reads a buffer that a later request can
    // overwrite; the copying overload avoids this.
    return m_szGameEnd[0] ? m_szGameEnd : nullptr;
}

bool GSC_GameModule::GetRequestGameEndString(char* out, size_t size) {
    ZAutoLock g(m_lock);
    if (!m_szGameEnd[0] || !out || size == 0) return false;
    // A text longer than size is cut and still terminated.
    std::snprintf(out, size, "%s", m_szGameEnd);
    return true;
}

int32 GSC_GameModule::GetGamePoint() {
    ZAutoLock g(m_lock);
    return m_nGamePoint;
}

int32 GSC_GameModule::GetTreasureBoxAmount() {
    ZAutoLock g(m_lock);
    return m_nTreasureBox;
}

int32 GSC_GameModule::GetBonusAmount() {
    ZAutoLock g(m_lock);
    return m_nBonus;
}

BYTE GSC_GameModule::GetBonusUserStation() {
    ZAutoLock g(m_lock);
    return m_byBonusSeat;
}

int32 GSC_GameModule::GetBaseMoney() {
    ZAutoLock g(m_lock);
    return m_nBaseMoney;
}

bool GSC_GameModule::IsWatcher() {
    ZAutoLock table(m_users->GetLock());
    return m_users->GetMyData().IsWatcher();
}

bool GSC_GameModule::IsCutting() {
    ZAutoLock table(m_users->GetLock());
    return m_users->GetMyData().IsCut();
}

GS_UserData* GSC_GameModule::GetUser(BYTE seat) {
    GSC_RoomData* room = GetMyRoomData();
    return room ? room->GetUser(seat) : nullptr;
}

const char* GSC_GameModule::GetUserNameA(BYTE seat) {
    GS_UserData* u = GetUser(seat);
    return u ? u->szNickName : nullptr;
}

// Seats are renumbered so that mine is 1 and the others follow in order, wrapping around. With n=4
// and my seat 3: seat 4 becomes 2, seat 1 becomes 3, and seat 2 becomes 4. Any out-of-range input
// gives 0.
BYTE GSC_GameModule::StationToLocal(BYTE seat) {
    const int n = m_info ? m_info->nSeatsPerRoom : 0;
    const int m = GetMyStation();
    if (n < 1 || n > 255 || m < 1 || m > n || seat < 1 || seat > n) return 0;
    if (seat == m) return 1;
    if (seat < m) return static_cast<BYTE>(n - m + seat + 1);
    return static_cast<BYTE>(seat - m + 1);
}

void GSC_GameModule::AddRoomChat(const _GS_Hall_UserChat& rec) {
    // The event or mark goes out only when the record was actually queued.
    if (m_roomChat.Add(rec) == 0) NotifyQueued(EV_GS_ROOMCHAT, m_roomChat, GSC_ChatQueue::List::Hall);
}

// ---- messages ----

int32 GSC_GameModule::HandleMessage(void* msg, int len, void* peer, void* /*kernel*/) {
    MsgView view(msg, len);
    if (!view.IsValid()) return Error(peer, ZFAIL, "GSC_GameModule::HandleMessage() Invalid data size(head)!");
    // Messages of main id 6 are accepted and ignored, with no error sent.
    if (view.MainID() == 6) return ZOK;
    if (view.MainID() != MAINID_GAMESERVER)
        return Error(peer, ZMSG_OTHERMAIN, "GSC_GameModule::HandleMessage() undefine msg MainID!");
    const MsgReader& in = view.Reader();
    const int size = view.GetSize();
    auto bad = [&](const char* name) {
        std::string t = std::string("GameServer_RoomService::HandleMessage() Invalid data size(") + name + ")!";
        return Error(peer, ZFAIL, t.c_str());
    };
    // Offsets count from the message start, head included; a head-only message is 4 bytes. A
    // failed read gives 0 rather than an error.
    auto u8 = [&](int o) { uint8 v = 0; in.U8(o, v); return v; };
    auto u16 = [&](int o) { uint16 v = 0; in.U16(o, v); return v; };
    auto u32 = [&](int o) { uint32 v = 0; in.U32(o, v); return v; };

    switch (view.AssistantID()) {
    case GS_HALL_USERCHATVOICE:
        if (size != 6) return bad("GS_HALL_USERCHATVOICE");
        // Byte 4 goes into bits 0-7 and byte 5 into bits 8-15.
        Notify(EV_GS_CHATVOICE, static_cast<LPARAM>(u8(4) | (u8(5) << 8)));
        return ZOK;
    case GS_HALL_USERREQUESTGAMEEND: {
        // The byte at +4 is posted and the text follows it, ended by the
        // message's last byte: at least 6 bytes.
        if (size < 6 || size > 133) return bad("GS_HALL_USERREQUESTGAMEEND");
        char text[GAMEEND_TEXT_SIZE];
        // The text runs from offset 5 and leaves out the final byte. At size 133, that is 127
        // bytes, offsets 5 to 131.
        in.Text(5, size - 5 - 1, text, sizeof text);
        {
            ZAutoLock g(m_lock);
            std::memcpy(m_szGameEnd, text, sizeof m_szGameEnd);
        }
        Notify(EV_GS_REQUESTGAMEEND, u8(4));
        return ZOK;
    }
    case GS_HALL_USERNOTAGREEGAMEEND:
        if (size != 4) return bad("GS_HALL_USERNOTAGREEGAMEEND");
        Notify(EV_GS_NOTAGREEGAMEEND, 0);
        return ZOK;
    case GS_HALL_USERAGREEGAMEEND:
        if (size != 4) return bad("GS_HALL_USERAGREEGAMEEND");
        Notify(EV_GS_AGREEGAMEEND, 0);
        return ZOK;
    case GS_Room_GameFee: {
        // Offset 4 is posted as the event's value; the three fees at 8, 12 and 16 are stored in my
        // record under the table lock.
        if (size != 20) return bad("GS_Room_GameFee");
        {
            ZAutoLock table(m_users->GetLock());
            GS_MyData& me = m_users->GetMyData();
            me.nFee1 = static_cast<int32>(u32(8));
            me.nFee2 = static_cast<int32>(u32(12));
            me.nFee3 = static_cast<int32>(u32(16));
        }
        Notify(EV_GS_GAMEFEE, static_cast<LPARAM>(u32(4)));
        return ZOK;
    }
    case GS_Room_OnlineFee:
        if (size != 8) return bad("GS_Room_OnlineFee");
        if (m_info) Notify(EV_GS_ONLINEFEE, static_cast<LPARAM>(u32(4)));
        return ZOK;
    case GS_Room_BaseMoney: {
        // The value is only stored; no event is posted.
        if (size != 8) return bad("GS_Room_BaseMoney");
        ZAutoLock g(m_lock);
        m_nBaseMoney = static_cast<int32>(u32(4));
        return ZOK;
    }
    case GS_Room_ExperienceChange: {
        // Rights are read from 4, the two experience words from 8 and 10, and the level from 12;
        // bytes 13-15 are not read.
        if (size != 16) return bad("GS_Room_ExperienceChange");
        {
            ZAutoLock table(m_users->GetLock());
            GS_UserData& me = m_users->GetMyData();
            me.SetRights(u32(4));
            me.SetLevel(u8(12));
            me.wExp1 = u16(8);
            me.wExp2 = u16(10);
        }
        Notify(EV_GS_MY_EXPERIENCE, 0);
        return ZOK;
    }
    case GS_ROOM_USERCHAT: {
        // The body excludes the head and the last byte, so it is 0 to 262 bytes. At size 267,
        // wValue1 is copied and wValue2 is left zero by ChatRecordFromBody.
        if (size < 5 || size > 267) return bad("GS_ROOM_USERCHAT");
        _GS_Hall_UserChat rec;
        ChatRecordFromBody(rec, in.Data() + 4, size - 4 - 1);
        AddRoomChat(rec);
        return ZOK;
    }
    case GS_ROOM_RULE:
        if (size != 10) return bad("GS_ROOM_RULE");
        SetRule(u8(4), u8(5), static_cast<int32>(u32(6)));
        return ZOK;
    case GS_Room_Bonus: {
        if (size != 10) return bad("GS_Room_Bonus");
        // Every kind replaces the treasure box amount. Only kind 1 also works out a bonus and its
        // seat.
        const uint8 kind = u8(4);
        {
            ZAutoLock g(m_lock);
            const int32 amount = static_cast<int32>(u32(6));
            if (kind == 1) {
                // The bonus is the old box less the new amount, computed in 64 bits and then
                // narrowed. With a box of 5000 and a new amount of 1200, the bonus is 3800.
                m_nBonus = static_cast<int32>(static_cast<int64>(m_nTreasureBox) - amount);
                m_byBonusSeat = u8(5);
            }
            m_nTreasureBox = amount;
        }
        Notify(EV_GS_BONUS, kind);
        return ZOK;
    }
    case GS_Room_PresentProp: {
        if (size != 16) return bad("GS_Room_PresentProp");
        GS_PresentPropRecord* kept;
        {
            ZAutoLock g(m_lock);
            // The window receives the address of the kept record as the event's lParam.
            kept = m_presents.Append(GS_PresentPropRecord{u32(4), u32(8), u32(12)});
        }
        Notify(EV_GS_PRESENTPROP, reinterpret_cast<LPARAM>(kept));
        return ZOK;
    }
    default: {
        char text[96];
        // An assistant id that matches no case is reported back to the peer as ZMSG_NOHANDLER.
        std::snprintf(text, sizeof text, "GSC_GameModule::HandleMessage() undefine msg AssID = %d",
                      view.AssistantID());
        return Error(peer, ZMSG_NOHANDLER, text);
    }
    }
}

}  // namespace NetCore2
