/*
 * Builds the game-server client and turns each window request into one outgoing message. A
 * MsgBuilder is filled field by field, and Send finishes it and hands it to m_kernel only when
 * every field fitted. Fields read from my record are copied under the user table's lock, which is
 * let go before sending; the server information and texts use the client's own lock. Every request
 * but the logins passes the m_bSendEnabled gate, and seat and table requests go to the room
 * session, which must exist (Init or Init_NoClient) for them to succeed.
 */
#include "GameServerClient.h"

#include "Base/ZDebug.h"
#include "Base/ZThreadSystem.h"
#include "NetCoreDefs.h"
#include "platform/Clock.h"
#include "platform/Secret.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace NetCore2 {

namespace {

// True only for a non-null text longer than `max` bytes; strnlen reads at most max+1 bytes, so an
// unterminated buffer is scanned no further. With max 4, "abcde" gives 5 > 4 and is too long,
// while a null text never is.
bool TooLong(const char* text, size_t max) { return text && strnlen(text, max + 1) > max; }

}  // namespace

// Out-of-class definition of the static constexpr array, which memcmp's use of its address needs
// before C++17.
constexpr char GameServerClient::PASSWORD_PLACEHOLDER[];

// The owning form: the connection is made here and m_kernel points at it; the client cannot work
// without it, so a failed allocation aborts instead of returning.
GameServerClient::GameServerClient(HWND window, DWORD messageNumber, const BaseUserData& me)
    : ClientWorker(window, messageNumber), m_users(me), m_gm(window, messageNumber),
      m_prop(window, messageNumber, nullptr) {
    m_pClient.reset(new (std::nothrow) ZNet2::TCPClient_Socks5(this));
    if (!m_pClient) {
        ZRet(ZFAIL, "m_pClient != NULL");
        std::abort();
    }
    m_kernel = m_pClient.get();
    Construct();
}

// The borrowed form: m_pClient stays null, so Init returns ZFAIL and Release, Wait_Release and the
// destructor leave the connection alone.
GameServerClient::GameServerClient(HWND window, DWORD messageNumber, const BaseUserData& me,
                                   ZNet2::NetKernel* connection)
    : ClientWorker(window, messageNumber), m_kernel(connection), m_users(me), m_gm(window, messageNumber),
      m_prop(window, messageNumber, nullptr) {
    Construct();
}

// Shared by both constructors, after m_kernel is set, since the GM module and the prop client both
// send through it. The prop client is given my record together with the user table's lock, so it
// reads my data under the same lock as this class.
void GameServerClient::Construct() {
    m_gm.SetNetKernel(m_kernel);
    m_prop.SetNetKernel(m_kernel);
    m_pPropManager.reset(new (std::nothrow) PropCore::CPropManager);
    if (!m_pPropManager) {
        ZRet(ZFAIL, "m_pPropManager != NULL");
        std::abort();
    }
    m_prop.SetPropManager(m_pPropManager.get());
    m_prop.SetMyData(&m_users.GetMyData(), &m_users.GetLock());
}

GameServerClient::~GameServerClient() {
    // No handler may run on a half-destroyed client: end the receive thread
    // first.
    if (m_pClient) m_pClient->Wait_Release();
    // Runs only after the receive thread has ended; m_pRooms is cleared before the tables it
    // points into are freed.
    ReleaseGameModule();
    m_pRooms = nullptr;
    m_roomTables.clear();
}

void GameServerClient::Release() {
    if (m_pClient) m_pClient->Release();
}

void GameServerClient::Wait_Release() {
    if (m_pClient) m_pClient->Wait_Release();
}

// Allocates with nothrow so that a failure shows up as null, which EnsureGameModule reports.
GSC_GameModule* GameServerClient::CreateGameModule(HWND window, DWORD messageNumber, ZNet2::NetKernel* connection,
                                                   GSC_UserDataManage* users, GameServerInfo* info) {
    return new (std::nothrow) GSC_GameModule(window, messageNumber, connection, users, info);
}

void GameServerClient::ReleaseGameModule() {
    delete m_pGameModule;
    m_pGameModule = nullptr;
}

// Idempotent: a second call keeps the existing session. The session gets the same event sink and
// the same send gate, so its own sends also wait for the login to be accepted.
bool GameServerClient::EnsureGameModule() {
    if (m_pGameModule) return true;
    m_pGameModule = CreateGameModule(m_hWnd, m_msgNo, m_kernel, &m_users, &m_info);
    if (!m_pGameModule) {
        ZRet(ZFAIL, "m_pGameModule != NULL (NetCore2\\Client\\GameServer)");
        return false;
    }
    m_pGameModule->SetEventSink(GetEventSink());
    m_pGameModule->SetSendGate(&m_bSendEnabled);
    return true;
}

// Order matters: thread system, prop event sink and session are set before the connection starts,
// so no message arrives without a session to take it. Returns the connection's Init result.
int32 GameServerClient::Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
                             sockaddr_in* proxy, const char* proxyUser, const char* proxyPassword) {
    if (!m_pClient) return ZRet(ZFAIL, "GameServerClient::Init() no connection!");
    m_pClient->SetThreadSystem(system);
    m_prop.SetEventSink(GetEventSink());
    if (!EnsureGameModule()) return ZFAIL;
    m_pClient->Socks5Knock(server, type, proxy, proxyUser, proxyPassword);
    return m_pClient->Init(server, type, proxy, proxyUser, proxyPassword);
}

int32 GameServerClient::Init_NoClient() {
    {
        ZAutoLock g(m_lock);
        // A server value already set is kept; only 0 is replaced by 100. The room count is forced
        // to 10 although the table below holds one room.
        if (m_info.nServerValue0 == 0) m_info.nServerValue0 = 100;
        m_info.nRoomCount = 10;
    }
    if (!EnsureGameModule()) return ZFAIL;
    GSC_RoomData* room = nullptr;
    {
        // The room table is built under the user table's lock because that lock guards m_pRooms;
        // the unique_ptr frees the table if it cannot be made valid, leaving m_pRooms unchanged.
        ZAutoLock table(m_users.GetLock());
        std::unique_ptr<GSC_RoomManager> rooms(new (std::nothrow) GSC_RoomManager(1));
        if (!rooms || !rooms->IsValid()) return ZRet(ZFAIL, "m_pRoomDataManager != NULL");
        m_pRooms = rooms.get();
        m_roomTables.push_back(std::move(rooms));
        // My old place is cleared before the session seats me in room 1, seat 1.
        m_users.ILeft();
        room = m_pRooms->GetRoomData(1);
        m_pGameModule->ComeInRoom(1, 1, room);
    }
    return ZOK;
}

void GameServerClient::SetServerInfo(int seatsPerRoom, int joinValue, int valueB, bool serverSwitch) {
    ZAutoLock g(m_lock);
    m_info.nSeatsPerRoom = seatsPerRoom;
    m_info.nRoomJoinValue = joinValue;
    m_info.nServerValueB = valueB;
    m_info.bServerSwitch = serverSwitch;
}

// ---- sending ----

int32 GameServerClient::Send(MsgBuilder& m, bool beforeLogin) {
    // Fails without a kernel, or while the gate is closed unless `beforeLogin`; a null from Finish
    // sends nothing. Success only when SendMsg reports the whole message sent.
    if (!m_kernel || (!beforeLogin && !m_bSendEnabled.load())) return ZFAIL;
    const uint8* bytes = m.Finish();
    if (!bytes) return ZFAIL;
    return m_kernel->SendMsg(nullptr, const_cast<uint8*>(bytes), m.Size()) == m.Size() ? ZOK : ZFAIL;
}

// The assistant id selects the request; the body is the 4-byte id alone.
int32 GameServerClient::SendId(uint8 assistant, uint32 id) {
    MsgBuilder m(MAINID_GAMESERVER, assistant);
    if (!m.U32(id)) return ZFAIL;
    return Send(m);
}

int32 GameServerClient::SendLogin(MsgBuilder& m) {
    // Nothing else goes out until the server accepts this login. Closed
    // before the send: the acceptance may arrive before the send returns.
    m_bSendEnabled = false;
    return Send(m, true);
}

int32 GameServerClient::Login() {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_LOGIN);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_UserData& me = m_users.GetMyData();
        // The body is my two login words, copied under the table lock.
        if (!m.U32(me.dwLoginWord8) || !m.U32(me.dwLoginWord12)) return ZFAIL;
    }
    return SendLogin(m);
}

namespace {

// The part of LoginEx and LoginEx29 before the block.
bool LoginHead(MsgBuilder& m, const GS_UserData& me, DWORD value) {
    // The nickname length is capped one byte below its field, and LoginTexts uses the same cap, so
    // the length byte always matches the bytes written after it.
    const size_t nick = strnlen(me.szNickName, sizeof me.szNickName - 1);
    return m.U32(me.dwLoginWord8) && m.U32(me.dwLoginWord12) && m.U32(me.dwUserID) &&
           m.U8(static_cast<uint8>(nick)) && m.U8(me.byBase50) && m.U8(me.byBase49) && m.U32(value) &&
           m.U16(me.wBase52) && m.U32(me.byBase51);
}

// Nickname bytes go without a terminator (their count was sent in the head), then the account as a
// TextZ text.
bool LoginTexts(MsgBuilder& m, const GS_UserData& me, const char* account) {
    const size_t nick = strnlen(me.szNickName, sizeof me.szNickName - 1);
    return m.Bytes(me.szNickName, nick) && m.TextZ(account);
}

}  // namespace

int32 GameServerClient::LoginEx(const char* account, DWORD value) {
    // Checked before anything is built, so an overlong account returns VARNICK_E_INVALIDARG and
    // sends nothing; any field that does not fit returns ZFAIL.
    if (TooLong(account, ACCOUNT_SIZE - 1))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::LoginEx() account too long");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_LOGINEX);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_UserData& me = m_users.GetMyData();
        if (!LoginHead(m, me, value) || !LoginTexts(m, me, account)) return ZFAIL;
    }
    return SendLogin(m);
}

int32 GameServerClient::LoginEx29(const char* account, const BYTE block[16], DWORD value) {
    if (TooLong(account, ACCOUNT_SIZE - 1))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::LoginEx29() account too long");
    // Sent in place of a null block, so the 16 bytes always sit between head and texts.
    static const BYTE kZero[16] = {};
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_LOGINEX29);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_UserData& me = m_users.GetMyData();
        if (!LoginHead(m, me, value) || !m.Bytes(block ? block : kZero, 16) || !LoginTexts(m, me, account))
            return ZFAIL;
    }
    return SendLogin(m);
}

int32 GameServerClient::SendChatData(const char* text, BYTE r, BYTE g, BYTE b) {
    if (TooLong(text, GS_CHAT_MAX_TEXT))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendChatData() text too long");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_CHAT);
    if (!m.U8(r) || !m.U8(g) || !m.U8(b) || !m.TextZ(text)) return ZFAIL;
    return Send(m);
}

int32 GameServerClient::SendConfig(bool form29) {
    MsgBuilder m(MAINID_GAMESERVER, form29 ? GS_REQ_CONFIG29 : GS_REQ_CONFIG);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_MyData& me = m_users.GetMyData();
        char password[sizeof me.szTablePassword];
        // Copied and forced to end inside the buffer, so TextZ never runs past my record's field.
        std::memcpy(password, me.szTablePassword, sizeof password);
        password[sizeof password - 1] = '\0';
        uint8 pwFlag = 1;
        // Compared on my record's field including the placeholder's terminator: an exact match
        // sends flag 0 and an empty password; anything else sends flag 1 with the text.
        if (std::memcmp(me.szTablePassword, PASSWORD_PLACEHOLDER, sizeof PASSWORD_PLACEHOLDER) == 0) {
            pwFlag = 0;
            password[0] = '\0';
        }
        const uint8 flags = me.byFlags;
        // Derived from my flags: 0x10 sets forbid; limit only when 0x10 is clear and 0x04 set;
        // open is 1 when 0x01 is clear. For flags 0x14: forbid 1, limit 0, open 1.
        const uint8 forbid = (flags & 0x10) ? 1 : 0;
        const uint8 limit = (!(flags & 0x10) && (flags & 0x04)) ? 1 : 0;
        const uint8 open = (flags & 0x01) ? 0 : 1;
        bool ok;
        if (!form29) {
            // The 2.0 form packs bits: the password flag in bit 31 of the value, limit in bit 7 of
            // the first byte, the set bits cut to 14, forbid in bit 0 and open in bit 1 of one
            // byte.
            ok = m.U32((me.dwSetValue & 0x7FFFFFFFu) | (static_cast<uint32>(pwFlag) << 31)) && m.U16(me.wSetWord) &&
                 m.U8(static_cast<uint8>((me.bySetByte1 & 0x7F) | (limit << 7))) && m.U16(me.wSetBits & 0x3FFF) &&
                 m.U8(static_cast<uint8>(forbid | (open << 1))) && m.U8(me.bySetByte2) && m.TextZ(password);
        } else {
            // The 29 form sends each of these as its own field and adds bit 0 of bySetFlags.
            ok = m.U32(me.dwSetValue) && m.U8(pwFlag) && m.U16(me.wSetWord) && m.U8(me.bySetByte1) && m.U8(limit) &&
                 m.U16(me.wSetBits) && m.U8(forbid) && m.U8(open) && m.U8(me.bySetByte2) &&
                 m.U8(me.bySetFlags & 1) && m.TextZ(password);
        }
        // Wiped before the `ok` check, so the copy is cleared on failure too.
        platform::WipeSecret(password, sizeof password);
        if (!ok) return ZFAIL;
    }
    return Send(m);
}

int32 GameServerClient::Config() { return SendConfig(false); }
int32 GameServerClient::Config29() { return SendConfig(true); }

int32 GameServerClient::ComeInRoom(WORD room, BYTE seat) {
    // Claims the single seat request; a second call while one is out returns ZFAIL. The claim is
    // given back only when nothing was sent; after a send it stays taken here.
    if (!m_bSeatRequest.exchange(false)) return ZFAIL;  // one request at a time
    GSC_RoomData* r = GetRoomData(room);
    // Picks the request id by whether my room table shows someone in that seat; an unknown room
    // counts as free.
    const bool taken = r && r->GetUser(seat) != nullptr;
    MsgBuilder m(MAINID_GAMESERVER, taken ? GS_REQ_COMEINROOM_TAKEN : GS_REQ_COMEINROOM);
    int32 result = m.U16(room) && m.U8(seat) ? Send(m) : ZFAIL;
    if (result != ZOK) m_bSeatRequest = true;
    return result;
}

int32 GameServerClient::ComeInRoomPsw(WORD room, BYTE seat, const char* password) {
    // The length is checked before the claim, so an overlong password does not take the seat
    // request.
    if (TooLong(password, TABLE_PASSWORD_MAX))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::ComeInRoomPsw() password too long");
    if (!m_bSeatRequest.exchange(false)) return ZFAIL;
    GSC_RoomData* r = GetRoomData(room);
    const bool taken = r && r->GetUser(seat) != nullptr;
    MsgBuilder m(MAINID_GAMESERVER, taken ? GS_REQ_COMEINROOM_PSW_TAKEN : GS_REQ_COMEINROOM_PSW);
    // The password goes as a fixed 33-byte field, room for 32 characters and a terminator.
    int32 result = m.U16(room) && m.U8(seat) && m.Field(password, TABLE_PASSWORD_MAX + 1) ? Send(m) : ZFAIL;
    if (result != ZOK) m_bSeatRequest = true;
    return result;
}

int32 GameServerClient::CutUser(const DWORD& id) { return SendId(GS_REQ_CUTUSER, id); }
int32 GameServerClient::KickUser(const DWORD& id) { return SendId(GS_REQ_KICKUSER, id); }
int32 GameServerClient::JinYan(const DWORD& id) { return SendId(GS_REQ_JINYAN, id); }
int32 GameServerClient::SendMsg_Invite(const DWORD& id) { return SendId(GS_REQ_INVITE, id); }
int32 GameServerClient::FreezeAccount(const DWORD& id) { return SendId(GS_REQ_FREEZEACCOUNT, id); }
// The record forms send the record's user id; a null record returns ZFAIL without building
// anything.
int32 GameServerClient::SendMsg_Invite(const GS_UserData* u) { return u ? SendMsg_Invite(u->dwUserID) : ZFAIL; }
int32 GameServerClient::KickUser(const GS_UserData* u) { return u ? KickUser(u->dwUserID) : ZFAIL; }
int32 GameServerClient::CutUser(const GS_UserData* u) { return u ? CutUser(u->dwUserID) : ZFAIL; }
int32 GameServerClient::JinYan(const GS_UserData* u) { return u ? JinYan(u->dwUserID) : ZFAIL; }
int32 GameServerClient::FreezeAccount(const GS_UserData* u) { return u ? FreezeAccount(u->dwUserID) : ZFAIL; }

int32 GameServerClient::EndGame(WORD room) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ENDGAME);
    return m.U16(room) ? Send(m) : ZFAIL;
}

int32 GameServerClient::SendMsg_GMMsg(const DWORD& id, const char* text) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_GMMSG);
    if (!m.U32(id) || !m.TextZ(text)) return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendMsg_GMMsg() text too long");
    return Send(m);
}

int32 GameServerClient::SendMsg_GMMsg_Room(WORD room, const char* text) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_GMMSG_ROOM);
    if (!m.U16(room) || !m.TextZ(text))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendMsg_GMMsg_Room() text too long");
    return Send(m);
}

// Session requests return ZFAIL while no session exists.
int32 GameServerClient::SendChatVoice(BYTE voice) { return m_pGameModule ? m_pGameModule->SendChatVoice(voice) : ZFAIL; }

int32 GameServerClient::RequestGame(BYTE a, BYTE b, BYTE c) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_REQUESTGAME);
    return m.U8(a) && m.U8(b) && m.U8(c) ? Send(m) : ZFAIL;
}

int32 GameServerClient::Quene(bool join, int32 value, BYTE b) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_QUENE);
    // A negative value is sent as its 32-bit pattern, e.g. -1 as 0xFFFFFFFF.
    return m.U8(join ? 1 : 0) && m.U32(static_cast<uint32>(value)) && m.U8(b) ? Send(m) : ZFAIL;
}

int32 GameServerClient::RequestGameEnd(const char* text) {
    return m_pGameModule ? m_pGameModule->RequestGameEnd(text) : ZFAIL;
}
int32 GameServerClient::AgreeGameEnd() { return m_pGameModule ? m_pGameModule->AgreeGameEnd() : ZFAIL; }
int32 GameServerClient::NotAgreeGameEnd() { return m_pGameModule ? m_pGameModule->NotAgreeGameEnd() : ZFAIL; }

int32 GameServerClient::AddFriend(const DWORD& id) {
    {
        ZAutoLock table(m_users.GetLock());
        // My local list changes before the send and is kept even when the send fails.
        m_users.GetMyData().AddFriend(id);
    }
    return SendId(GS_REQ_ADDFRIEND, id);
}
int32 GameServerClient::DelFriend(const DWORD& id) {
    {
        ZAutoLock table(m_users.GetLock());
        m_users.GetMyData().DelFriend(id);
    }
    return SendId(GS_REQ_DELFRIEND, id);
}
int32 GameServerClient::AddEnemy(const DWORD& id) {
    {
        ZAutoLock table(m_users.GetLock());
        m_users.GetMyData().AddEnemy(id);
    }
    return SendId(GS_REQ_ADDENEMY, id);
}
int32 GameServerClient::DelEnemy(const DWORD& id) {
    {
        ZAutoLock table(m_users.GetLock());
        m_users.GetMyData().DelEnemy(id);
    }
    return SendId(GS_REQ_DELENEMY, id);
}

int32 GameServerClient::AllowWatcher(bool allow) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ALLOWWATCHER);
    return m.U8(allow ? 1 : 0) ? Send(m) : ZFAIL;
}

int32 GameServerClient::IAmReady() {
    {
        ZAutoLock table(m_users.GetLock());
        // A watcher cannot declare ready; this is checked before the session is asked.
        if (m_users.GetMyData().IsWatcher()) return ZFAIL;
    }
    return m_pGameModule ? m_pGameModule->IAmReady() : ZFAIL;
}

int32 GameServerClient::LeftRoom() {
    // Only sent while my record names a room (room 0 means none).
    if (!m_pGameModule || GetMyRoomID() == 0) return ZFAIL;
    return m_pGameModule->LeftRoom();
}

int32 GameServerClient::SendRoomChatData(const char* text, BYTE r, BYTE g, BYTE b) {
    return m_pGameModule ? m_pGameModule->SendChatData(text, r, g, b) : ZFAIL;
}

int32 GameServerClient::QueneConfirm(bool yes) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_QUENECONFIRM);
    return m.U8(yes ? 1 : 0) ? Send(m) : ZFAIL;
}

int32 GameServerClient::ShiftPresentProp(WORD prop, DWORD toUser, int16 count) {
    uint32 myId;
    {
        ZAutoLock table(m_users.GetLock());
        myId = m_users.GetMyData().dwUserID;
    }
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_SHIFTPRESENTPROP);
    // The count goes as its 16-bit pattern; my id was read under the lock, which is let go before
    // building.
    return m.U16(prop) && m.U32(myId) && m.U32(toUser) && m.U16(static_cast<uint16>(count)) ? Send(m) : ZFAIL;
}

int32 GameServerClient::SendPrivateChatData(const char* text, DWORD toUser, BYTE r, BYTE g, BYTE b) {
    if (TooLong(text, GS_PRIVATECHAT_MAX_TEXT))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendPrivateChatData() text too long");
    uint32 myId;
    {
        ZAutoLock table(m_users.GetLock());
        myId = m_users.GetMyData().dwUserID;
    }
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_PRIVATECHAT);
    if (!m.U32(myId) || !m.U32(toUser) || !m.U8(r) || !m.U8(g) || !m.U8(b) || !m.TextZ(text)) return ZFAIL;
    return Send(m);
}

int32 GameServerClient::ReportError(void* peer, int32 code, const char* text) {
    // `text` must not be null. The report goes only when the text is shorter than its field
    // (leaving room for the terminator) and the gate is open, straight to `peer` rather than
    // through Send. `code` is returned whether or not anything was sent.
    if (std::strlen(text) < GS_ERROR_TEXT_FIELD && CanSend()) {
        MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ERROR);
        if (m.Field(text, GS_ERROR_TEXT_FIELD)) {
            const uint8* bytes = m.Finish();
            if (bytes) m_kernel->SendMsg(peer, const_cast<uint8*>(bytes), m.Size());
        }
    }
    return ZRet(code, "%s", text);
}

int32 GameServerClient::SendMsg_WaitRelease(const char* text) {
    char cut[GS_ERROR_TEXT_FIELD];
    // Null is sent as empty; snprintf cuts a long text to the field less one byte.
    std::snprintf(cut, sizeof cut, "%s", text ? text : "");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ERROR);
    int32 r = m.Field(cut, GS_ERROR_TEXT_FIELD) ? Send(m) : ZFAIL;
    // Runs even when the send failed; the send's result is returned.
    Wait_Release();
    return r;
}

int32 GameServerClient::Upload(const DWORD& id, BYTE value, const char* text) {
    uint32 myId;
    {
        ZAutoLock table(m_users.GetLock());
        myId = m_users.GetMyData().dwUserID;
    }
    // My id is read first, but nothing goes to the GM module while the gate is closed.
    if (!CanSend()) return ZFAIL;
    return m_gm.Upload(myId, id, value, text);
}

// ---- getters ----

BYTE GameServerClient::GetMyStation() {
    ZAutoLock table(m_users.GetLock());
    return m_users.GetMyData().byStation;
}

WORD GameServerClient::GetMyRoomID() {
    ZAutoLock table(m_users.GetLock());
    return m_users.GetMyData().wRoomID;
}

bool GameServerClient::HasSafeRoomManager() {
    ZAutoLock table(m_users.GetLock());
    // Read under the table lock because the receive thread may replace m_pRooms.
    return m_pRooms != nullptr;
}

void GameServerClient::GetLoginInfo(char* out, size_t size) {
    // Null or zero-size output does nothing; snprintf cuts and terminates the copy.
    if (!out || !size) return;
    ZAutoLock g(m_lock);
    std::snprintf(out, size, "%s", m_szLoginInfo);
}

void GameServerClient::GetCutMsg(char* out, size_t size) {
    if (!out || !size) return;
    ZAutoLock g(m_lock);
    std::snprintf(out, size, "%s", m_szCutMsg);
}

int32 GameServerClient::GetRoomNums() {
    ZAutoLock g(m_lock);
    return m_info.nRoomCount;
}

int32 GameServerClient::GetRoomMaxUserNums() {
    ZAutoLock g(m_lock);
    return m_info.nSeatsPerRoom;
}

uint8 GameServerClient::GetRuleId() {
    ZAutoLock g(m_lock);
    return m_info.byRuleId;
}

void GameServerClient::CopyGameServerInfo(GameServerInfo& out) {
    ZAutoLock g(m_lock);
    out = m_info;
}

bool GameServerClient::RoomIDIsValid(WORD room) {
    int32 count = GetRoomNums();
    // Rooms are numbered from 1 to the announced count; a count of 0 makes every room invalid.
    return room >= 1 && room <= count;
}

int GameServerClient::SeatLimit() {
    ZAutoLock g(m_lock);
    int n = m_info.nSeatsPerRoom;
    // Clamped to 0..MAX_SEATS, so a negative seat count makes every seat invalid and a large one
    // cannot reach past the room's seats.
    return n < 0 ? 0 : (n > GSC_RoomData::MAX_SEATS ? GSC_RoomData::MAX_SEATS : n);
}

bool GameServerClient::RoomStationIsValid(BYTE seat) { return seat >= 1 && seat <= SeatLimit(); }

bool GameServerClient::IAmGM() {
    ZAutoLock table(m_users.GetLock());
    return m_users.GetMyData().IsGM();
}

bool GameServerClient::IsPlaying() { return m_pGameModule && m_pGameModule->IsPlaying(); }

const char* GameServerClient::GetRequestGameEndString() {
    return m_pGameModule ? m_pGameModule->GetRequestGameEndString() : nullptr;
}

GSC_RoomData* GameServerClient::GetRoomData(int room) {
    ZAutoLock table(m_users.GetLock());
    if (!m_pRooms) {
        Debug("m_pRoomDataManager == NULL");
        return nullptr;
    }
    // Range-checked before the cast, so 65536 is refused instead of wrapping to room 0.
    if (room < 1 || room > 0xFFFF) return nullptr;
    return m_pRooms->GetRoomData(static_cast<WORD>(room));
}

bool GameServerClient::IAmCutUser() {
    ZAutoLock table(m_users.GetLock());
    return m_users.GetMyData().IsCut();
}

bool GameServerClient::IAmRoomMaster() {
    ZAutoLock table(m_users.GetLock());
    const GS_UserData& me = m_users.GetMyData();
    GSC_RoomData* room = RoomValid(me.wRoomID) ? m_pRooms->GetRoomData(me.wRoomID) : nullptr;
    // Seat 0 means not seated, so a user with no seat is never master even when the room's master
    // seat reads 0.
    return room && me.byStation != 0 && room->GetMasterSeat() == me.byStation;
}

BYTE GameServerClient::StationToLocal(BYTE seat) { return m_pGameModule ? m_pGameModule->StationToLocal(seat) : 0; }

int32 GameServerClient::GetRoomChatData(_GS_Hall_UserChat& out) {
    return m_pGameModule ? m_pGameModule->GetChatData(out) : ZFAIL;
}

int32 GameServerClient::GetUserLeftData(GS_UserData& out) {
    ZAutoLock table(m_users.GetLock());
    // Popped under the table lock, which the receive thread holds while filling the ring. Give
    // moves the oldest entry out, and the head wraps: from 4095 it goes to 0.
    if (m_leftCount == 0) return ZFAIL;
    m_leftUsers[m_leftHead].Give(out);
    m_leftHead = (m_leftHead + 1) % LEFT_USERS_MAX;
    --m_leftCount;
    return ZOK;
}

}  // namespace NetCore2
