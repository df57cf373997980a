/*
 * Client for the game-server hall: it builds and sends requests, and turns each received message
 * into changes to the shared user table, the room tables and the server information, then posts
 * events to the window. HandleMessage checks each message's size for its kind and dispatches it.
 * Prop messages go to m_prop, and kinds it does not handle go to the room session in
 * m_pGameModule. m_lock guards m_info and the stored texts, while the user table's lock guards
 * users, rooms and m_pRooms; when both are held, the table lock is taken first. After connecting,
 * sends pass only once m_bSendEnabled opens, and m_bSeatRequest lets one seat request be in flight
 * at a time.
 */
#include "GameServerClient.h"

#include "Base/ZDebug.h"
#include "Base/ZThreadSystem.h"
#include "NetCoreDefs.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace NetCore2 {

namespace {

// GBK: 【公告】, 【新闻】, 【广告】.
const char kPrefixNotice[] = "\xa1\xbe\xb9\xab\xb8\xe6\xa1\xbf";
const char kPrefixNews[] = "\xa1\xbe\xd0\xc2\xce\xc5\xa1\xbf";
const char kPrefixAdvert[] = "\xa1\xbe\xb9\xe3\xb8\xe6\xa1\xbf";

struct SizeRule {
    int min;
    int max;
};

// True only for a non-null text longer than max. strnlen reads at most max + 1 bytes, so an
// unterminated buffer is not scanned past that. A null text counts as not too long.
bool TooLong(const char* text, size_t max) { return text && strnlen(text, max + 1) > max; }

// Each reader returns 0 when the read fails. HandleMessage checks sizes before these are used, so
// a missing field reads as 0.
uint8 U8(const MsgReader& in, int o) {
    uint8 v = 0;
    in.U8(o, v);
    return v;
}
uint16 U16(const MsgReader& in, int o) {
    uint16 v = 0;
    in.U16(o, v);
    return v;
}
uint32 U32(const MsgReader& in, int o) {
    uint32 v = 0;
    in.U32(o, v);
    return v;
}

}  // namespace

// Gives the static array storage, which the memcmp in SendConfig needs because it takes the
// array's address.
constexpr char GameServerClient::PASSWORD_PLACEHOLDER[];

// Owns its own SOCKS5-capable TCP client and uses it as the kernel. If that allocation fails, the
// process aborts.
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

// Uses a kernel supplied by the caller. m_pClient stays empty, so Init fails, and Release and
// Wait_Release do nothing.
GameServerClient::GameServerClient(HWND window, DWORD messageNumber, const BaseUserData& me,
                                   ZNet2::NetKernel* connection)
    : ClientWorker(window, messageNumber), m_kernel(connection), m_users(me), m_gm(window, messageNumber),
      m_prop(window, messageNumber, nullptr) {
    Construct();
}

// Shared tail of both constructors. It hands the kernel to the GM and prop helpers, creates the
// prop manager, and gives the prop helper my record together with the user table's lock.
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
    ReleaseGameModule();
    // m_pRooms only points into a table owned by m_roomTables, so it is cleared before those
    // owners go.
    m_pRooms = nullptr;
    m_roomTables.clear();
}

void GameServerClient::Release() {
    if (m_pClient) m_pClient->Release();
}

void GameServerClient::Wait_Release() {
    if (m_pClient) m_pClient->Wait_Release();
}

// Returns null when allocation fails, and EnsureGameModule reports that.
GSC_GameModule* GameServerClient::CreateGameModule(HWND window, DWORD messageNumber, ZNet2::NetKernel* connection,
                                                   GSC_UserDataManage* users, GameServerInfo* info) {
    return new (std::nothrow) GSC_GameModule(window, messageNumber, connection, users, info);
}

void GameServerClient::ReleaseGameModule() {
    delete m_pGameModule;
    m_pGameModule = nullptr;
}

// Creates the room session lazily, once; later calls return true at once. The session shares the
// kernel, the user table and m_info with this client.
bool GameServerClient::EnsureGameModule() {
    if (m_pGameModule) return true;
    m_pGameModule = CreateGameModule(m_hWnd, m_msgNo, m_kernel, &m_users, &m_info);
    if (!m_pGameModule) {
        ZRet(ZFAIL, "m_pGameModule != NULL (NetCore2\\Client\\GameServer)");
        return false;
    }
    m_pGameModule->SetEventSink(GetEventSink());
    // The session reads m_bSendEnabled through this pointer, so its sends obey the same login
    // gate.
    m_pGameModule->SetSendGate(&m_bSendEnabled);
    return true;
}

// The thread system, the sinks and the room session are set up before connecting, so a message
// arriving right after the connection has a handler.
int32 GameServerClient::Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
                             sockaddr_in* proxy, const char* proxyUser, const char* proxyPassword) {
    if (!m_pClient) return ZRet(ZFAIL, "GameServerClient::Init() no connection!");
    m_pClient->SetThreadSystem(system);
    m_prop.SetEventSink(GetEventSink());
    if (!EnsureGameModule()) return ZFAIL;
    // Socks5Knock runs before Init, with the same addresses and credentials.
    m_pClient->Socks5Knock(server, type, proxy, proxyUser, proxyPassword);
    return m_pClient->Init(server, type, proxy, proxyUser, proxyPassword);
}

// Sets up a session with no connection: default server values, a table of one room, and my seat at
// room 1, seat 1.
int32 GameServerClient::Init_NoClient() {
    {
        ZAutoLock g(m_lock);
        // 100 is written only when the value is zero; a value already set stays.
        if (m_info.nServerValue0 == 0) m_info.nServerValue0 = 100;
        m_info.nRoomCount = 10;
    }
    if (!EnsureGameModule()) return ZFAIL;
    GSC_RoomData* room = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        // m_roomTables owns the table and m_pRooms only points into it. If creation fails, the
        // function returns with m_pRooms unchanged.
        std::unique_ptr<GSC_RoomManager> rooms(new (std::nothrow) GSC_RoomManager(1));
        if (!rooms || !rooms->IsValid()) return ZRet(ZFAIL, "m_pRoomDataManager != NULL");
        m_pRooms = rooms.get();
        m_roomTables.push_back(std::move(rooms));
        m_users.ILeft();
        room = m_pRooms->GetRoomData(1);
        m_pGameModule->ComeInRoom(1, 1, room);
    }
    return ZOK;
}

// These values are read under m_lock later, by SeatLimit, AddUserRecord and OnSeat.
void GameServerClient::SetServerInfo(int seatsPerRoom, int joinValue, int valueB, bool serverSwitch) {
    ZAutoLock g(m_lock);
    m_info.nSeatsPerRoom = seatsPerRoom;
    m_info.nRoomJoinValue = joinValue;
    m_info.nServerValueB = valueB;
    m_info.bServerSwitch = serverSwitch;
}

// ---- sending ----

int32 GameServerClient::Send(MsgBuilder& m, bool beforeLogin) {
    // Fails when there is no kernel. After connecting, only login messages (beforeLogin) pass
    // until m_bSendEnabled opens. Success means the kernel took every byte of the finished
    // message, so a partial send counts as failure.
    if (!m_kernel || (!beforeLogin && !m_bSendEnabled.load())) return ZFAIL;
    const uint8* bytes = m.Finish();
    if (!bytes) return ZFAIL;
    return m_kernel->SendMsg(nullptr, const_cast<uint8*>(bytes), m.Size()) == m.Size() ? ZOK : ZFAIL;
}

// The body is a single 32-bit id.
int32 GameServerClient::SendId(uint8 assistant, uint32 id) {
    MsgBuilder m(MAINID_GAMESERVER, assistant);
    if (!m.U32(id)) return ZFAIL;
    return Send(m);
}

int32 GameServerClient::SendLogin(MsgBuilder& m) {
    // Nothing else goes out until the server accepts this login. Closed
    // before the send: the acceptance may arrive before the send returns.
    m_bSendEnabled = false;
    // beforeLogin lets this message past the gate that was just closed.
    return Send(m, true);
}

// The table lock is held only while the two login words of my record are copied into the builder.
int32 GameServerClient::Login() {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_LOGIN);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_UserData& me = m_users.GetMyData();
        if (!m.U32(me.dwLoginWord8) || !m.U32(me.dwLoginWord12)) return ZFAIL;
    }
    return SendLogin(m);
}

namespace {

// The part of LoginEx and LoginEx29 before the block.
bool LoginHead(MsgBuilder& m, const GS_UserData& me, DWORD value) {
    const size_t nick = strnlen(me.szNickName, sizeof me.szNickName - 1);
    return m.U32(me.dwLoginWord8) && m.U32(me.dwLoginWord12) && m.U32(me.dwUserID) &&
           m.U8(static_cast<uint8>(nick)) && m.U8(me.byBase50) && m.U8(me.byBase49) && m.U32(value) &&
           m.U16(me.wBase52) && m.U32(me.byBase51);
}

// The nick goes without a terminator, its length given by the byte in LoginHead. The account
// follows as a zero-ended text.
bool LoginTexts(MsgBuilder& m, const GS_UserData& me, const char* account) {
    const size_t nick = strnlen(me.szNickName, sizeof me.szNickName - 1);
    return m.Bytes(me.szNickName, nick) && m.TextZ(account);
}

}  // namespace

int32 GameServerClient::LoginEx(const char* account, DWORD value) {
    // The account may have at most ACCOUNT_SIZE - 1 characters, so it fits a field of ACCOUNT_SIZE
    // bytes with its terminator.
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
    // A null block sends 16 zero bytes in its place, so the layout stays the same.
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

// The body is a colour (r, g, b) followed by a zero-ended text of at most GS_CHAT_MAX_TEXT
// characters.
int32 GameServerClient::SendChatData(const char* text, BYTE r, BYTE g, BYTE b) {
    if (TooLong(text, GS_CHAT_MAX_TEXT))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendChatData() text too long");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_CHAT);
    if (!m.U8(r) || !m.U8(g) || !m.U8(b) || !m.TextZ(text)) return ZFAIL;
    return Send(m);
}

// Sends my table settings in one of two layouts. The plain form packs flags into spare high bits
// of other fields, while the 29 form gives each flag its own byte.
int32 GameServerClient::SendConfig(bool form29) {
    MsgBuilder m(MAINID_GAMESERVER, form29 ? GS_REQ_CONFIG29 : GS_REQ_CONFIG);
    {
        ZAutoLock table(m_users.GetLock());
        const GS_UserData& me = m_users.GetMyData();
        // The local copy is forced to end with a zero, so TextZ never reads past the field.
        char password[sizeof me.szTablePassword];
        std::memcpy(password, me.szTablePassword, sizeof password);
        password[sizeof password - 1] = '\0';
        uint8 pwFlag = 1;
        // A password equal to the placeholder, compared together with its terminator, is sent as
        // empty with flag 0.
        if (std::memcmp(me.szTablePassword, PASSWORD_PLACEHOLDER, sizeof PASSWORD_PLACEHOLDER) == 0) {
            pwFlag = 0;
            password[0] = '\0';
        }
        const uint8 flags = me.byFlags;
        // Bit 0x10 sets forbid and suppresses limit; limit otherwise follows bit 0x04; open is the
        // inverse of bit 0x01. Example: flags 0x14 gives forbid 1, limit 0, open 1.
        const uint8 forbid = (flags & 0x10) ? 1 : 0;
        const uint8 limit = (!(flags & 0x10) && (flags & 0x04)) ? 1 : 0;
        const uint8 open = (flags & 0x01) ? 0 : 1;
        bool ok;
        if (!form29) {
            // In the plain form, the top bit of the value carries pwFlag and bit 7 of the settings
            // byte carries limit. wSetBits keeps 14 bits, and forbid and open share one byte as
            // bits 0 and 1.
            ok = m.U32((me.dwSetValue & 0x7FFFFFFFu) | (static_cast<uint32>(pwFlag) << 31)) && m.U16(me.wSetWord) &&
                 m.U8(static_cast<uint8>((me.bySetByte1 & 0x7F) | (limit << 7))) && m.U16(me.wSetBits & 0x3FFF) &&
                 m.U8(static_cast<uint8>(forbid | (open << 1))) && m.U8(me.bySetByte2) && m.TextZ(password);
        } else {
            ok = m.U32(me.dwSetValue) && m.U8(pwFlag) && m.U16(me.wSetWord) && m.U8(me.bySetByte1) && m.U8(limit) &&
                 m.U16(me.wSetBits) && m.U8(forbid) && m.U8(open) && m.U8(me.bySetByte2) &&
                 m.U8(me.bySetFlags & 1) && m.TextZ(password);
        }
        if (!ok) return ZFAIL;
    }
    return Send(m);
}

int32 GameServerClient::Config() { return SendConfig(false); }
int32 GameServerClient::Config29() { return SendConfig(true); }

// exchange(false) takes the single seat-request token. It is returned by the seat-failure,
// refused-seat, left-room and server-information handlers, or here when the send fails.
int32 GameServerClient::ComeInRoom(WORD room, BYTE seat) {
    if (!m_bSeatRequest.exchange(false)) return ZFAIL;  // one request at a time
    GSC_RoomData* r = GetRoomData(room);
    // If the seat is already occupied in my room table, the other request kind is used.
    const bool taken = r && r->GetUser(seat) != nullptr;
    MsgBuilder m(MAINID_GAMESERVER, taken ? GS_REQ_COMEINROOM_TAKEN : GS_REQ_COMEINROOM);
    int32 result = m.U16(room) && m.U8(seat) ? Send(m) : ZFAIL;
    if (result != ZOK) m_bSeatRequest = true;
    return result;
}

int32 GameServerClient::ComeInRoomPsw(WORD room, BYTE seat, const char* password) {
    // The password is checked before the token is taken, so a password that is too long does not
    // use up the seat request.
    if (TooLong(password, TABLE_PASSWORD_MAX))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::ComeInRoomPsw() password too long");
    if (!m_bSeatRequest.exchange(false)) return ZFAIL;
    GSC_RoomData* r = GetRoomData(room);
    const bool taken = r && r->GetUser(seat) != nullptr;
    MsgBuilder m(MAINID_GAMESERVER, taken ? GS_REQ_COMEINROOM_PSW_TAKEN : GS_REQ_COMEINROOM_PSW);
    // The password goes in a fixed field of TABLE_PASSWORD_MAX + 1 bytes.
    int32 result = m.U16(room) && m.U8(seat) && m.Field(password, TABLE_PASSWORD_MAX + 1) ? Send(m) : ZFAIL;
    if (result != ZOK) m_bSeatRequest = true;
    return result;
}

int32 GameServerClient::CutUser(const DWORD& id) { return SendId(GS_REQ_CUTUSER, id); }
int32 GameServerClient::KickUser(const DWORD& id) { return SendId(GS_REQ_KICKUSER, id); }
int32 GameServerClient::JinYan(const DWORD& id) { return SendId(GS_REQ_JINYAN, id); }
int32 GameServerClient::SendMsg_Invite(const DWORD& id) { return SendId(GS_REQ_INVITE, id); }
int32 GameServerClient::FreezeAccount(const DWORD& id) { return SendId(GS_REQ_FREEZEACCOUNT, id); }
// The pointer overloads fail on null and otherwise send the record's id.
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
    // Any builder failure, including one on the id, is reported as a text that is too long.
    if (!m.U32(id) || !m.TextZ(text)) return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendMsg_GMMsg() text too long");
    return Send(m);
}

int32 GameServerClient::SendMsg_GMMsg_Room(WORD room, const char* text) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_GMMSG_ROOM);
    if (!m.U16(room) || !m.TextZ(text))
        return ZRet(VARNICK_E_INVALIDARG, "GameServerClient::SendMsg_GMMsg_Room() text too long");
    return Send(m);
}

// Room-level requests are passed to the session and fail when there is none.
int32 GameServerClient::SendChatVoice(BYTE voice) { return m_pGameModule ? m_pGameModule->SendChatVoice(voice) : ZFAIL; }

int32 GameServerClient::RequestGame(BYTE a, BYTE b, BYTE c) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_REQUESTGAME);
    return m.U8(a) && m.U8(b) && m.U8(c) ? Send(m) : ZFAIL;
}

int32 GameServerClient::Quene(bool join, int32 value, BYTE b) {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_QUENE);
    // join travels as a single byte 1 or 0, and value as its 32-bit pattern.
    return m.U8(join ? 1 : 0) && m.U32(static_cast<uint32>(value)) && m.U8(b) ? Send(m) : ZFAIL;
}

int32 GameServerClient::RequestGameEnd(const char* text) {
    return m_pGameModule ? m_pGameModule->RequestGameEnd(text) : ZFAIL;
}
int32 GameServerClient::AgreeGameEnd() { return m_pGameModule ? m_pGameModule->AgreeGameEnd() : ZFAIL; }
int32 GameServerClient::NotAgreeGameEnd() { return m_pGameModule ? m_pGameModule->NotAgreeGameEnd() : ZFAIL; }

// My own list changes first, then the request goes out. The local change stays when the send
// fails, and the request is sent even when AddFriend refused a duplicate or a full list.
int32 GameServerClient::AddFriend(const DWORD& id) {
    {
        ZAutoLock table(m_users.GetLock());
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
        // A watcher cannot declare ready.
        if (m_users.GetMyData().IsWatcher()) return ZFAIL;
    }
    return m_pGameModule ? m_pGameModule->IAmReady() : ZFAIL;
}

int32 GameServerClient::LeftRoom() {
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

// Both ids go out, mine (read under the table lock) and then the receiver's. count travels as its
// 16-bit pattern.
int32 GameServerClient::ShiftPresentProp(WORD prop, DWORD toUser, int16 count) {
    uint32 myId;
    {
        ZAutoLock table(m_users.GetLock());
        myId = m_users.GetMyData().dwUserID;
    }
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_SHIFTPRESENTPROP);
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

// Sends the text to peer only when it fits the field and CanSend allows, then logs and returns
// code whatever happened. This send goes straight to the kernel and its result is not checked.
int32 GameServerClient::ReportError(void* peer, int32 code, const char* text) {
    if (std::strlen(text) < GS_ERROR_TEXT_FIELD && CanSend()) {
        MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ERROR);
        if (m.Field(text, GS_ERROR_TEXT_FIELD)) {
            const uint8* bytes = m.Finish();
            if (bytes) m_kernel->SendMsg(peer, const_cast<uint8*>(bytes), m.Size());
        }
    }
    return ZRet(code, "%s", text);
}

// Cuts the text to the field, tries to send it through the normal gate, then waits for the
// connection to end. Returns the result of the send.
int32 GameServerClient::SendMsg_WaitRelease(const char* text) {
    char cut[GS_ERROR_TEXT_FIELD];
    std::snprintf(cut, sizeof cut, "%s", text ? text : "");
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_ERROR);
    int32 r = m.Field(cut, GS_ERROR_TEXT_FIELD) ? Send(m) : ZFAIL;
    Wait_Release();
    return r;
}

int32 GameServerClient::Upload(const DWORD& id, BYTE value, const char* text) {
    uint32 myId;
    {
        ZAutoLock table(m_users.GetLock());
        myId = m_users.GetMyData().dwUserID;
    }
    // The GM upload carries my id and the target id, and nothing is sent when CanSend refuses.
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
    // m_pRooms is read under the same table lock that OnServerInfo holds while replacing it.
    return m_pRooms != nullptr;
}

void GameServerClient::GetLoginInfo(char* out, size_t size) {
    if (!out || !size) return;
    ZAutoLock g(m_lock);
    // Copies under m_lock, cut to size; out always ends with a zero afterwards.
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
    // Rooms are numbered from 1 up to the room count.
    return room >= 1 && room <= count;
}

int GameServerClient::SeatLimit() {
    ZAutoLock g(m_lock);
    int n = m_info.nSeatsPerRoom;
    // Clamped to 0..MAX_SEATS, so a large server value cannot index past a room's seats.
    return n < 0 ? 0 : (n > GSC_RoomData::MAX_SEATS ? GSC_RoomData::MAX_SEATS : n);
}

// Seats are numbered from 1.
bool GameServerClient::RoomStationIsValid(BYTE seat) { return seat >= 1 && seat <= SeatLimit(); }

bool GameServerClient::IAmGM() {
    ZAutoLock table(m_users.GetLock());
    return m_users.GetMyData().IsGM();
}

bool GameServerClient::IsPlaying() { return m_pGameModule && m_pGameModule->IsPlaying(); }

const char* GameServerClient::GetRequestGameEndString() {
    return m_pGameModule ? m_pGameModule->GetRequestGameEndString() : nullptr;
}

// Rooms are 1-based and must fit a WORD; a number outside that range, or a missing table, gives
// null. The table the pointer points into is not freed when the rooms are replaced, because old
// tables stay in m_roomTables.
GSC_RoomData* GameServerClient::GetRoomData(int room) {
    ZAutoLock table(m_users.GetLock());
    if (!m_pRooms) {
        Debug("m_pRoomDataManager == NULL");
        return nullptr;
    }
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
    return room && me.byStation != 0 && room->GetMasterSeat() == me.byStation;
}

BYTE GameServerClient::StationToLocal(BYTE seat) { return m_pGameModule ? m_pGameModule->StationToLocal(seat) : 0; }

int32 GameServerClient::GetRoomChatData(_GS_Hall_UserChat& out) {
    return m_pGameModule ? m_pGameModule->GetChatData(out) : ZFAIL;
}

// Hands out the oldest queued left user as a copy, one per call, and fails when the queue is
// empty.
int32 GameServerClient::GetUserLeftData(GS_UserData& out) {
    ZAutoLock table(m_users.GetLock());
    if (m_leftUsers.empty()) return ZFAIL;
    out = m_leftUsers.front();
    m_leftUsers.pop_front();
    return ZOK;
}

// ---- the connection's end ----

void GameServerClient::PeerCut(void* /*peer*/) {
    // The send gate closes first. My seat and the session's room state are then cleared before the
    // window learns of the cut.
    m_bSendEnabled = false;
    {
        ZAutoLock table(m_users.GetLock());
        RemoveFromRoom(&m_users.GetMyData());
        m_users.ILeft();
        if (m_pGameModule) m_pGameModule->UserLeft();
    }
    Notify(EV_GS_CUT, 0);
}

// ---- messages ----

int32 GameServerClient::SizeError(void* peer, const char* name) {
    // For GS_PRIVATE_CHAT the closing ")!" is left off the text.
    std::string text = std::string("GameServerClient::HandleMessage() Invalid data size(") + name;
    if (std::strcmp(name, "GS_PRIVATE_CHAT") != 0) text += ")!";
    return ReportError(peer, ZFAIL, text.c_str());
}

// Finds a user by id, my own record included. The caller holds the table lock.
GS_UserData* GameServerClient::Who(uint32 id) {
    GS_UserData& me = m_users.GetMyData();
    if (me.dwUserID == id) return &me;
    return m_users.FindUser(id);
}

void GameServerClient::RemoveFromRoom(GS_UserData* user) {
    if (!user || !RoomValid(user->wRoomID)) return;
    // RemoveMember is told whether the session counts this leave as a run-away.
    const bool runAway = m_pGameModule && m_pGameModule->UserLeftIsRunAway();
    m_pRooms->GetRoomData(user->wRoomID)->RemoveMember(user, runAway);
}

// Stores a received record and seats it in its room. The caller holds the table lock.
GS_UserData* GameServerClient::AddUserRecord(GS_UserData& rec) {
    if (!m_bClient20.load()) {
        // Before the server information only one balance means anything.
        if (m_wServerFlags.load() & GameServerInfo::FLAG_MONEY_GAME)
            rec.nScore = 0;
        else
            rec.nMoney = 0;
    }
    // Any earlier copy of the user leaves its room before AddUser replaces it, so the user is
    // never listed twice in a room.
    if (GS_UserData* old = m_users.FindUser(rec.dwUserID)) RemoveFromRoom(old);
    GS_UserData* stored = m_users.AddUser(rec);
    // My own record is not seated here; the session handles my seat.
    if (stored && stored->dwUserID != m_users.GetMyData().dwUserID && RoomValid(stored->wRoomID)) {
        int32 join;
        {
            ZAutoLock g(m_lock);
            join = m_info.nRoomJoinValue;
        }
        m_pRooms->GetRoomData(stored->wRoomID)->AddMember(stored, join);
    }
    return stored;
}

// Walks records placed back to back from offset 4, each unpack returning its length. A record that
// runs past the end stops the walk but keeps the records already added, and the done event is
// posted even then.
void GameServerClient::OnUserList(const MsgReader& in, UserForm form) {
    {
        ZAutoLock table(m_users.GetLock());
        int at = 4;
        int index = 0;
        GS_UserData rec;  // cleared by each unpacking
        while (at < in.Size()) {
            int used = UnpackUserRecord(in, at, form, rec);
            if (used < 0) {
                Debug("GameServerClient::OnUserList() record %d runs past the message; rest ignored", index);
                break;
            }
            AddUserRecord(rec);
            at += used;
            ++index;
        }
    }
    Notify(EV_GS_USERLIST_DONE, 0);
}

void GameServerClient::OnUserComeIn(const MsgReader& in, UserForm form) {
    GS_UserData* stored = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        GS_UserData rec;
        // A record that does not fit is dropped with no event.
        if (UnpackUserRecord(in, 4, form, rec) < 0) {
            Debug("GameServerClient::OnUserComeIn() the record runs past the message");
            return;
        }
        stored = AddUserRecord(rec);
    }
    // The pointer is into the user table and is posted after the lock is released.
    Notify(EV_GS_USERCOMEIN, reinterpret_cast<LPARAM>(stored));
}

void GameServerClient::OnSeat(const MsgReader& in, uint8 id) {
    // The body holds the user id at 4, the room at 8 and the seat at 10. A watcher may take seat
    // 0, while a player needs 1..SeatLimit.
    const uint32 user = U32(in, 4);
    const WORD room = U16(in, 8);
    const BYTE seat = U8(in, 10);
    const bool watcher = id == GS_HALL_WATCHERCOMEIN;
    const int limit = SeatLimit();
    const bool seatOk = watcher ? seat <= limit : (seat >= 1 && seat <= limit);
    bool mine = false, entered = false, placed = false, inMyRoom = false;
    GS_UserData* rec = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug(id == GS_HALL_WATCHERCOMEIN     ? "OnWatcherComeInRoom Fail! m_pRoomDataManager == NULL"
                  : id == GS_HALL_USERCOMEINROOM ? "OnUserComeInRoom Fail! m_pRoomDataManager == NULL"
                                                 : "OnUserComeInRoom_PSW! m_pRoomDataManager == NULL");
            return;
        }
        const bool roomOk = m_pRooms->ValidRoomID(room);
        // A refused seat is only logged here; what happens next follows from the flags set below.
        if (!roomOk || !seatOk) Debug("GameServerClient: seat message refused (room %u, seat %u)", room, seat);
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            mine = true;
            if (roomOk && seatOk && m_pGameModule) {
                // Out of any earlier room before taking the new seat.
                RemoveFromRoom(&me);
                GSC_RoomData* r = m_pRooms->GetRoomData(room);
                if (watcher)
                    m_pGameModule->WatcherComeInRoom(room, seat, r);
                else
                    m_pGameModule->ComeInRoom(room, seat, r);
                entered = true;
            } else {
                m_bSeatRequest = true;
            }
        } else if ((rec = m_users.FindUser(user)) != nullptr) {
            // Set before the checks, so a watcher message marks the user even when the seat is
            // refused.
            if (watcher) rec->byFlags |= GSU_FLAG_WATCHER;
            if (roomOk && seatOk) {
                RemoveFromRoom(rec);
                // A player seat ends any watching, also one whose table was
                // cleared under the watcher (the flag then outlived it).
                if (watcher)
                    rec->byFlags |= GSU_FLAG_WATCHER;
                else
                    rec->byFlags &= static_cast<uint8>(~GSU_FLAG_WATCHER);
                rec->wRoomID = room;
                rec->byStation = seat;
                int32 join;
                {
                    // m_lock is taken inside the table lock, the order used throughout.
                    ZAutoLock g(m_lock);
                    join = m_info.nRoomJoinValue;
                }
                m_pRooms->GetRoomData(room)->AddMember(rec, join);
                placed = true;
                inMyRoom = me.wRoomID != 0 && me.wRoomID == room;
            }
        }
        // A password-seat message locks the room even when the user was unknown or the seat
        // refused.
        if (id == GS_HALL_USERCOMEINROOM_PSW && roomOk) m_pRooms->GetRoomData(room)->MarkLocked();
    }
    // For me, only a failure is posted. For another user, either not-applied is posted, or
    // entered-room plus entered-my-room when the room is mine.
    if (mine) {
        if (!entered) Notify(EV_GS_SEAT_FAIL, 0);  // the session posted its own event otherwise
        return;
    }
    if (!placed) {
        Notify(EV_GS_SEAT_NOT_APPLIED, 0);
        return;
    }
    Notify(EV_GS_USER_ENTERED_ROOM, reinterpret_cast<LPARAM>(rec));
    if (inMyRoom) Notify(EV_GS_USER_ENTERED_MYROOM, reinterpret_cast<LPARAM>(rec));
}

// Marks the user ready in their room. For me it posts I-ready; for another user it posts
// user-ready, and also my-room-ready when the room is mine. An unknown or room-less user gets no
// event.
void GameServerClient::OnUserReady(const MsgReader& in) {
    const uint32 user = U32(in, 4);
    WPARAM events[2] = {0, 0};
    GS_UserData* rec = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            if (!RoomValid(me.wRoomID)) return;
            m_pRooms->GetRoomData(me.wRoomID)->SetReady(&me);
            events[0] = EV_GS_I_READY;
        } else if ((rec = m_users.FindUser(user)) != nullptr && RoomValid(rec->wRoomID)) {
            m_pRooms->GetRoomData(rec->wRoomID)->SetReady(rec);
            events[0] = EV_GS_USER_READY;
            if (me.wRoomID != 0 && rec->wRoomID == me.wRoomID) events[1] = EV_GS_MYROOM_USER_READY;
        }
    }
    // Events are posted after the lock is released. The parameter is rec, except for my own ready
    // event.
    for (WPARAM e : events)
        if (e) Notify(e, e == EV_GS_I_READY ? 0 : reinterpret_cast<LPARAM>(rec));
}

// For me, the seat-request token returns and my seat and session state are cleared. For another
// user with a valid room, the user leaves it, then a room-changed, a left-room and possibly a
// left-my-room event follow.
void GameServerClient::OnUserLeftRoom(const MsgReader& in) {
    const uint32 user = U32(in, 4);
    bool mine = false, left = false, inMyRoom = false;
    GS_UserData* rec = nullptr;
    WORD room = 0;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            mine = true;
            m_bSeatRequest = true;
            RemoveFromRoom(&me);
            m_users.ILeft();
            if (m_pGameModule) m_pGameModule->UserLeft();
        } else if ((rec = m_users.FindUser(user)) != nullptr && RoomValid(rec->wRoomID)) {
            room = rec->wRoomID;
            inMyRoom = me.wRoomID != 0 && me.wRoomID == room;
            RemoveFromRoom(rec);
            left = true;
        }
    }
    if (mine) {
        Notify(EV_GS_I_LEFT_ROOM, 0);
        return;
    }
    if (!left) return;
    Notify(EV_GS_ROOM_CHANGED, room);
    Notify(EV_GS_USER_LEFT_ROOM, reinterpret_cast<LPARAM>(rec));
    if (inMyRoom) Notify(EV_GS_USER_LEFT_MYROOM, reinterpret_cast<LPARAM>(rec));
}

void GameServerClient::OnILeftRoom(WPARAM event) {
    WORD room;
    {
        ZAutoLock table(m_users.GetLock());
        m_bSeatRequest = true;
        GS_UserData& me = m_users.GetMyData();
        room = me.wRoomID;
        RemoveFromRoom(&me);
        m_users.ILeft();
        if (m_pGameModule) m_pGameModule->UserLeft();
    }
    Notify(event, room);
}

// Works in two locked phases. First the record is copied to the left-users queue and the my-room
// event is posted while the record is still in the table; then the user leaves its room and the
// table.
void GameServerClient::OnUserLeft(const MsgReader& in) {
    const uint32 user = U32(in, 4);
    GS_UserData* rec;
    WORD room;
    bool inMyRoom;
    {
        ZAutoLock table(m_users.GetLock());
        rec = m_users.FindUser(user);
        if (!rec) return;
        room = rec->wRoomID;
        // The queue holds at most LEFT_USERS_MAX entries; when it is full the oldest is dropped,
        // so a slow reader of GetUserLeftData can miss users.
        if (m_leftUsers.size() >= LEFT_USERS_MAX) {
            Debug("GameServerClient: left-users queue full, oldest dropped");
            m_leftUsers.pop_front();
        }
        m_leftUsers.push_back(*rec);
        const WORD mine = m_users.GetMyData().wRoomID;
        inMyRoom = mine != 0 && room == mine;
    }
    if (inMyRoom) Notify(EV_GS_USER_LEFT_MYROOM, reinterpret_cast<LPARAM>(rec));
    {
        ZAutoLock table(m_users.GetLock());
        RemoveFromRoom(rec);
        // The record keeps its data and address (the room fields now read 0).
        m_users.DelUser(user);
    }
    Notify(EV_GS_USER_LEFT_SERVER, reinterpret_cast<LPARAM>(rec));
    Notify(EV_GS_ROOM_CHANGED, room);
}

void GameServerClient::OnCutUserReturn(const MsgReader& in) {
    // The body holds the room at 4 and the seat at 6.
    const WORD room = U16(in, 4);
    const BYTE seat = U8(in, 6);
    bool entered = false, ready = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("OnCutUserReturn Fail! m_pRoomDataManager == NULL");
            return;
        }
        if (m_pRooms->ValidRoomID(room) && seat >= 1 && seat <= SeatLimit() && m_pGameModule) {
            GS_UserData& me = m_users.GetMyData();
            RemoveFromRoom(&me);
            GSC_RoomData* r = m_pRooms->GetRoomData(room);
            m_pGameModule->ComeInRoom(room, seat, r);
            entered = true;
            // If the session left wRoomID at 0, there is no ready mark and no ready event.
            if (me.wRoomID != 0) {
                r->SetReady(&me);
                ready = true;
            }
        } else {
            Debug("GameServerClient: cut return refused (room %u, seat %u)", room, seat);
        }
    }
    if (!entered) Notify(EV_GS_SEAT_FAIL, 0);
    if (ready) Notify(EV_GS_I_READY, 0);
}

void GameServerClient::OnGameBegin(WORD room) {
    bool mine = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!RoomValid(room)) return;
        // mine also compares the session's room pointer with the table's, so a session still
        // holding a room from a replaced table does not count as in this room.
        mine = room == MyRoom() && m_pGameModule && m_pGameModule->GetMyRoomData() == m_pRooms->GetRoomData(room);
        if (!mine) m_pRooms->GetRoomData(room)->GameBegin();
    }
    // For my room the session runs the begin; otherwise the room table was marked above and the
    // event is posted here.
    if (mine)
        m_pGameModule->GameBegin();  // also posts the event
    else
        Notify(EV_GS_GAMEBEGIN, room);
}

void GameServerClient::OnGameEnd(WORD room) {
    bool mine = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        if (!RoomValid(room)) {
            Debug("GameServerClient::OnGameEnd() GetRoomData fail!");
            return;
        }
        // Same split as OnGameBegin, with logs for a missing table or an invalid room.
        mine = room == MyRoom() && m_pGameModule && m_pGameModule->GetMyRoomData() == m_pRooms->GetRoomData(room);
        if (!mine) m_pRooms->GetRoomData(room)->GameEnd();
    }
    if (mine)
        m_pGameModule->GameEnd();
    else
        Notify(EV_GS_GAMEEND, room);
}

void GameServerClient::OnServerInfo(const MsgReader& in, bool form21) {
    const int32 count = PeekServerInfoRoomCount(in);
    // The room count is checked before anything changes, so a refused message leaves m_info and
    // the rooms as they were.
    if (count < 0 || count > GSC_RoomManager::MAX_ROOMS) {
        Debug("GameServerClient: server information with room count %d refused", count);
        return;
    }
    {
        ZAutoLock g(m_lock);
        ReadServerInfo(in, form21, m_info);
        // The flags are copied to an atomic so handlers can read them without m_lock.
        m_wServerFlags = m_info.wServerFlags;
    }
    // From now on AddUserRecord keeps both balances of each record.
    m_bClient20 = true;
    {
        ZAutoLock table(m_users.GetLock());
        if (m_pRooms) {
            // Replace the rooms without freeing any a window may hold: clear
            // them in place, or keep the old table beside a larger new one.
            // Nobody sits anywhere any more.
            RemoveFromRoom(&m_users.GetMyData());
            m_users.ILeft();
            if (m_pGameModule) m_pGameModule->UserLeft();
            m_bSeatRequest = true;
            // Only the 21 form empties the user table. The older form keeps its users and reseats
            // them below.
            if (form21) m_users.Clear();
        }
        // If Reset(count) on the current table succeeds, that table is reused; otherwise a new one
        // is made.
        if (m_pRooms && m_pRooms->Reset(count)) {
            // same table, every room cleared
        } else {
            // The old table stays (windows may hold its rooms), emptied.
            if (m_pRooms) m_pRooms->Reset(0);
            int capacity = count;
            if (m_pRooms) {
                // Example: old capacity 50 and count 80: doubling gives 100, which is kept unless
                // it exceeds MAX_ROOMS.
                capacity = m_pRooms->GetCapacity() * 2;
                if (capacity < count) capacity = count;
                if (capacity > GSC_RoomManager::MAX_ROOMS) capacity = GSC_RoomManager::MAX_ROOMS;
            }
            std::unique_ptr<GSC_RoomManager> rooms(new (std::nothrow) GSC_RoomManager(capacity));
            if (!rooms || !rooms->IsValid() || !rooms->Reset(count)) {
                ZRet(ZFAIL, "m_pRoomDataManager != NULL");
                // After this failure no table is in use, while the old tables remain owned by
                // m_roomTables.
                m_pRooms = nullptr;
                return;
            }
            m_pRooms = rooms.get();
            m_roomTables.push_back(std::move(rooms));
        }
        if (!form21) {
            // The users stay: seat those whose rooms exist again.
            void* it = nullptr;
            GS_UserData* u = nullptr;
            int32 join;
            {
                ZAutoLock g(m_lock);
                join = m_info.nRoomJoinValue;
            }
            // The cursor starts null and the walk ends when GetData leaves it null. A user is
            // seated only if its room exists in the new table.
            do {
                m_users.GetData(u, it);
                if (u && RoomValid(u->wRoomID)) m_pRooms->GetRoomData(u->wRoomID)->AddMember(u, join);
            } while (it);
        }
    }
    Notify(EV_GS_SERVERINFO, 0);
}

void GameServerClient::OnSysMsg(const MsgReader& in) {
    // The kind byte at 4 picks the prefix (1, 2, or anything else). The text runs from offset 5 up
    // to the byte before the last.
    const uint8 kind = U8(in, 4);
    Debug("%d", kind);
    char text[_GS_Hall_UserChat::TEXT_SIZE];
    in.Text(5, in.Size() - 5 - 1, text, sizeof text);
    const char* prefix = kind == 1 ? kPrefixNotice : kind == 2 ? kPrefixNews : kPrefixAdvert;
    _GS_Hall_UserChat rec{};
    rec.dwUserID = 0;
    rec.byRed = 255;
    // "%s %s" of prefix and text, cut to the record's field.
    std::string line = std::string(prefix) + " " + text;
    // Cut to one less than the field, so the zero-initialised record keeps its terminator.
    line.resize(std::min(line.size(), sizeof rec.szText - 1));
    std::memcpy(rec.szText, line.data(), line.size());
    if (m_chat.Add(rec) == 0) Notify(EV_GS_HALLCHAT, 0);
    if (GetMyRoomID() != 0 && m_pGameModule) m_pGameModule->AddRoomChat(rec);
}

// Checks the header and makes sure a session exists. It then sends prop messages to m_prop and
// other main ids to the session, and checks each hall message's size range before its handler.
// Hall kinds not listed also go to the session.
int32 GameServerClient::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView view(msg, len);
    if (!view.IsValid()) return ZRet(ZFAIL, "GameServerClient::HandleMessage() Invalid data size(head)!");
    EnsureGameModule();
    if (view.MainID() == MAINID_PROP) {
        // The sink may change after Init, so each message brings the helpers' sinks up to date.
        if (m_prop.GetEventSink() != GetEventSink()) m_prop.SetEventSink(GetEventSink());
        return m_prop.HandleMessage(msg, len, peer, kernel);
    }
    if (m_pGameModule && m_pGameModule->GetEventSink() != GetEventSink()) m_pGameModule->SetEventSink(GetEventSink());
    auto toSession = [&]() -> int32 {
        return m_pGameModule ? m_pGameModule->HandleMessage(msg, len, peer, kernel)
                             : ZRet(ZMSG_NOHANDLER, "GameServerClient::HandleMessage() no room session!");
    };
    if (view.MainID() != MAINID_GAMESERVER) return toSession();

    const MsgReader& in = view.Reader();
    const int size = view.GetSize();
    auto sized = [&](int lo, int hi) { return size >= lo && size <= hi; };
// Rejects a size outside lo..hi inclusive and reports it by name.
#define GS_SIZE(lo, hi, name) \
    if (!sized(lo, hi)) return SizeError(peer, name)

    switch (view.AssistantID()) {
    case GS_HALL_LOGIN_OK:
        GS_SIZE(4, 1440, "GS_HALL_LOGIN_OK");
        {
            ZAutoLock table(m_users.GetLock());
            m_users.GetMyData().dwLoginTime = timeGetTime();
        }
        // Opens the send gate that SendLogin closed.
        m_bSendEnabled = true;
        Notify(EV_GS_LOGIN_OK, 0);
        return ZOK;
    case GS_HALL_USERLIST:
        GS_SIZE(4, 1440, "GS_HALL_USERLIST");
        OnUserList(in, UserForm::V20);
        return ZOK;
    case GS_HALL_USERLIST21:
        GS_SIZE(4, 1440, "GS_HALL_USERLIST21");
        OnUserList(in, UserForm::V21);
        return ZOK;
    case GS_HALL_USERCOMEIN:
        GS_SIZE(4 + USERREC20_FIXED, 4 + USERREC20_FIXED + USERREC_MAX_TEXTS, "GS_HALL_USERCOMEIN");
        OnUserComeIn(in, UserForm::V20);
        return ZOK;
    case GS_HALL_USERCOMEIN21:
        GS_SIZE(4 + USERREC21_FIXED, 4 + USERREC21_FIXED + USERREC_MAX_TEXTS, "GS_HALL_USERCOMEIN21");
        OnUserComeIn(in, UserForm::V21);
        return ZOK;
    case GS_HALL_USERCOMEINROOM:
        GS_SIZE(11, 11, "GS_HALL_USERCOMEINROOM");
        OnSeat(in, GS_HALL_USERCOMEINROOM);
        return ZOK;
    case GS_HALL_USERCOMEINROOM_PSW:
        GS_SIZE(11, 11, "GS_HALL_USERCOMEINROOM_PSW");
        OnSeat(in, GS_HALL_USERCOMEINROOM_PSW);
        return ZOK;
    case GS_HALL_WATCHERCOMEIN:
        GS_SIZE(11, 11, "GS_HALL_WATCHERCOMEIN");
        OnSeat(in, GS_HALL_WATCHERCOMEIN);
        return ZOK;
    case GS_HALL_COMEINROOM_FAIL:
        GS_SIZE(5, 5, "GS_HALL_COMEINROOM_FAIL");
        // The seat-request token returns, and the reason byte travels with the event.
        m_bSeatRequest = true;
        Notify(EV_GS_SEAT_FAIL, U8(in, 4));
        return ZOK;
    case GS_HALL_COMEINROOM_FAIL21:
        GS_SIZE(6, 6, "GS_HALL_COMEINROOM_FAIL21");
        m_bSeatRequest = true;
        // The two reason bytes are packed, the first in bits 16..23 and the second in the low
        // byte. Example: 2 and 5 give 0x20005.
        Notify(EV_GS_SEAT_FAIL21, static_cast<LPARAM>((U8(in, 4) << 16) + U8(in, 5)));
        return ZOK;
    case GS_HALL_USERREADY:
        GS_SIZE(8, 8, "GS_HALL_USERREADY");
        OnUserReady(in);
        return ZOK;
    case GS_HALL_USERLEFTROOM:
        GS_SIZE(8, 8, "GS_HALL_USERLEFTROOM");
        OnUserLeftRoom(in);
        return ZOK;
    case GS_HALL_USERCHAT: {
        GS_SIZE(5, 267, "GS_HALL_USERCHAT");
        _GS_Hall_UserChat rec;
        // The body starts at 4 and leaves out the last byte.
        ChatRecordFromBody(rec, in.Data() + 4, size - 4 - 1);
        if (m_chat.Add(rec) == 0) Notify(EV_GS_HALLCHAT, 0);
        return ZOK;
    }
    case GS_HALL_USERLEFT:
        GS_SIZE(8, 8, "GS_HALL_USERLEFT");
        OnUserLeft(in);
        return ZOK;
    case GS_HALL_UPDATEEMONEY:
    case GS_HALL_UPDATE_SCOREEMONEY: {
        const bool scoreMoney = view.AssistantID() == GS_HALL_UPDATE_SCOREEMONEY;
        if (scoreMoney) {
            GS_SIZE(18, 18, "GS_HALL_UPDATE_SCOREEMONEY");
        } else {
            GS_SIZE(13, 13, "GS_HALL_UPDATEEMONEY");
        }
        // The money-game flag is read from the atomic copy, without m_lock.
        const bool moneyGame = (m_wServerFlags.load() & GameServerInfo::FLAG_MONEY_GAME) != 0;
        GS_UserData* rec;
        {
            ZAutoLock table(m_users.GetLock());
            rec = Who(U32(in, 4));
            if (!rec) return ZOK;
            // Offsets: id at 4, score at 8, money at 12, result at 16 (16 bits). The plain form
            // has the amount at 8 and a result byte at 12.
            if (scoreMoney)
                rec->ApplyUpdateScoreMoney(static_cast<int32>(U32(in, 12)), static_cast<int32>(U32(in, 8)),
                                           static_cast<int16>(U16(in, 16)));
            else
                rec->ApplyUpdateMoney(static_cast<int32>(U32(in, 8)), static_cast<int8>(U8(in, 12)), moneyGame);
        }
        Notify(EV_GS_MONEY_CHANGED, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_UPDATE_EXPERIENCE: {
        GS_SIZE(24, 24, "GS_HALL_UPDATE_EXPERIENCE");
        GS_UserData* rec;
        {
            ZAutoLock table(m_users.GetLock());
            rec = Who(U32(in, 4));
            if (!rec) return ZOK;
            rec->SetRights(U32(in, 12));
            rec->SetLevel(U8(in, 20));
            rec->wExp1 = U16(in, 16);
            rec->wExp2 = U16(in, 18);
            rec->nExperience = static_cast<int32>(U32(in, 8));
        }
        Notify(EV_GS_EXPERIENCE, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_UPDATE_CHARMS: {
        GS_SIZE(12, 12, "GS_HALL_UPDATE_CHARMS");
        GS_UserData* rec;
        {
            ZAutoLock table(m_users.GetLock());
            rec = m_users.FindUser(U32(in, 4));
            if (!rec) return ZOK;
            rec->dwCharm = U32(in, 8);
        }
        Notify(EV_GS_CHARMS, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_USERCUT:
    case GS_HALL_CUTUSERLOGIN: {
        // A cut marks the user and counts it. A cut user's login clears the mark and posts both a
        // come-in and a return event. The events are posted even for an unknown user, then with
        // null.
        const bool cut = view.AssistantID() == GS_HALL_USERCUT;
        GS_SIZE(8, 8, cut ? "GS_HALL_USERCUT" : "GS_HALL_CUTUSERLOGIN");
        GS_UserData* rec;
        {
            ZAutoLock table(m_users.GetLock());
            rec = Who(U32(in, 4));
            if (rec && cut) rec->ApplyCut();
            if (rec && !cut) rec->byFlags &= static_cast<uint8>(~GSU_FLAG_CUT);
        }
        if (cut) {
            Notify(EV_GS_USERCUT, reinterpret_cast<LPARAM>(rec));
        } else {
            Notify(EV_GS_USERCOMEIN, reinterpret_cast<LPARAM>(rec));
            Notify(EV_GS_CUTUSERLOGIN, reinterpret_cast<LPARAM>(rec));
        }
        return ZOK;
    }
    case GS_HALL_GAMEEND:
        GS_SIZE(6, 6, "GS_HALL_GAMEEND");
        OnGameEnd(U16(in, 4));
        return ZOK;
    case GS_HALL_GAMEBEGIN:
        GS_SIZE(6, 6, "GS_HALL_GAMEBEGIN");
        OnGameBegin(U16(in, 4));
        return ZOK;
    case GS_HALL_PLAYINGROOMLIST: {
        GS_SIZE(6, 1030, "GS_HALL_PLAYINGROOMLIST");
        int count = U16(in, 4);
        // The count is cut to what the body holds, two bytes per room after offset 6. Example:
        // size 14 holds (14 - 6) / 2 = 4 rooms.
        if (count > (size - 6) / 2) {
            Debug("GameServerClient: playing-room list of %d rooms holds %d", count, (size - 6) / 2);
            count = (size - 6) / 2;
        }
        for (int i = 0; i < count; ++i) {
            const WORD room = U16(in, 6 + 2 * i);
            bool valid;
            {
                ZAutoLock table(m_users.GetLock());
                valid = RoomValid(room);
            }
            // An invalid room still gets the begin event with its number.
            if (valid)
                OnGameBegin(room);
            else
                Notify(EV_GS_GAMEBEGIN, room);
        }
        return ZOK;
    }
    case GS_HALL_ROOMLOCK: {
        GS_SIZE(6, 6, "GS_HALL_ROOMLOCK");
        ZAutoLock table(m_users.GetLock());
        if (RoomValid(U16(in, 4))) m_pRooms->GetRoomData(U16(in, 4))->MarkLocked();
        return ZOK;
    }
    case GS_HALL_CUTDATA:
        GS_SIZE(7, 7, "GS_HALL_CUTDATA");
        // Cut data is answered with a seat request for the given room and seat, which goes through
        // the normal token.
        ComeInRoom(U16(in, 4), U8(in, 6));
        return ZOK;
    case GS_HALL_CUTUSERRETURN:
        GS_SIZE(7, 7, "GS_HALL_CUTUSERRETURN");
        OnCutUserReturn(in);
        return ZOK;
    case GS_HALL_YOULEFTROOM:
        GS_SIZE(4, 4, "GS_HALL_YOULEFTROOM");
        OnILeftRoom(EV_GS_I_LEFT_ROOM);
        return ZOK;
    case GS_HALL_YOULEFTROOM_SCORE:
        GS_SIZE(4, 4, "GS_HALL_YOULEFTROOM_SCORE");
        OnILeftRoom(EV_GS_I_LEFT_ROOM_SCORE);
        return ZOK;
    case GS_HALL_YOULEFTROOM_SCORE21:
        GS_SIZE(5, 5, "GS_HALL_YOULEFTROOM_SCORE21");
        OnILeftRoom(EV_GS_I_LEFT_ROOM_SCORE);
        return ZOK;
    case GS_HALL_YOULEFTQUENEROOM:
        GS_SIZE(4, 4, "GS_HALL_YOULEFTQUENEROOM");
        Debug("OnYouLeftQueneRoom()");
        OnILeftRoom(EV_GS_I_LEFT_QUEUEROOM);
        return ZOK;
    case GS_HALL_NOCHAT:
        GS_SIZE(4, 4, "GS_HALL_NOCHAT");
        m_bChatAllowed = false;
        Notify(EV_GS_NOCHAT, 0);
        return ZOK;
    case GS_HALL_GM_REMIND:
        // The id at +4 and a text ended by the message's last byte.
        GS_SIZE(9, 264, "GS_HALL_GM_REMIND");
        {
            ZAutoLock g(m_lock);
            // This text shares m_szLoginInfo with GS_HALL_GSLOGINMSG, so whichever arrives later
            // wins.
            in.Text(8, size - 8 - 1, m_szLoginInfo, sizeof m_szLoginInfo);
        }
        m_dwGMID = U32(in, 4);
        Notify(EV_GS_GM_REMIND, 0);
        return ZOK;
    case GS_HALL_SYSMSG:
        GS_SIZE(6, 261, "GS_HALL_SYSMSG");
        OnSysMsg(in);
        return ZOK;
    case GS_HALL_GAMEPOINT:
        GS_SIZE(5, 5, "GS_HALL_GAMEPOINT");
        if (m_pGameModule) m_pGameModule->SetGamePoint(U8(in, 4));
        Notify(EV_GS_GAMEPOINT, 0);
        return ZOK;
    case GS_HALL_LOGIN_FAIL:
        GS_SIZE(5, 5, "GS_HALL_LOGIN_FAIL");
        Notify(EV_GS_LOGIN_FAIL, U8(in, 4));
        return ZOK;
    case GS_HALL_USERINVITE: {
        GS_SIZE(8, 8, "GS_HALL_USERINVITE");
        GS_UserData* rec;
        {
            ZAutoLock table(m_users.GetLock());
            rec = m_users.FindUser(U32(in, 4));
            if (!rec || rec->wRoomID == 0) return ZOK;
        }
        Notify(EV_GS_INVITE, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_FULL:
        GS_SIZE(5, 5, "GS_HALL_FULL");
        Notify(EV_GS_FULL, U8(in, 4));
        return ZOK;
    case GS_HALL_YOURROOMID:
        GS_SIZE(7, 7, "GS_HALL_YOURROOMID");
        Notify(EV_GS_MYROOMID, static_cast<LPARAM>(U16(in, 4) | (U8(in, 6) << 16)));
        return ZOK;
    case GS_HALL_GMNOTLOGIN:
        GS_SIZE(4, 4, "GS_HALL_GMNOTLOGIN");
        Notify(EV_GS_GMNOTLOGIN, 0);
        return ZOK;
    case GS_HALL_NEWFRIENDROOM_F:
        GS_SIZE(4, 4, "GS_HALL_NEWFRIENDROOM_F");
        Notify(EV_GS_NEWFRIENDROOM_FAIL, 0);
        return ZOK;
    case GS_HALL_REQUEST_NULL: {
        GS_SIZE(4, 4, "GS_HALL_REQUEST_NULL");
        MsgBuilder m(MAINID_GAMESERVER, GS_REQ_KEEPALIVE);
        Send(m);  // nothing before the login is accepted
        return ZOK;
    }
    case GS_HALL_ROOMMASTER:
    case GS_HALL_YOUAREROOMMASTER: {
        // ROOMMASTER names the master seat in its byte, while YOUAREROOMMASTER makes my seat the
        // master. Only the first posts an event.
        const bool told = view.AssistantID() == GS_HALL_ROOMMASTER;
        if (told) {
            GS_SIZE(5, 5, "GS_HALL_ROOMMASTER");
        } else {
            GS_SIZE(4, 4, "GS_HALL_YOUAREROOMMASTER");
        }
        {
            ZAutoLock table(m_users.GetLock());
            const GS_UserData& me = m_users.GetMyData();
            if (!RoomValid(me.wRoomID)) return ZOK;
            m_pRooms->GetRoomData(me.wRoomID)->SetMasterSeat(told ? U8(in, 4) : me.byStation);
        }
        if (told) Notify(EV_GS_ROOMMASTER, 0);
        return ZOK;
    }
    case GS_HALL_CUTMSG:
        // The server's notice that it cuts me: the window shows it (never a
        // box on this thread, which would stop the connection).
        GS_SIZE(5, 259, "GS_HALL_CUTMSG");
        {
            ZAutoLock g(m_lock);
            in.Text(4, size - 4 - 1, m_szCutMsg, sizeof m_szCutMsg);
        }
        Notify(EV_GS_CUTMSG, 0);
        return ZOK;
    case GS_HALL_GSLOGINMSG:
        GS_SIZE(5, 260, "GS_HALL_GSLOGINMSG");
        {
            ZAutoLock g(m_lock);
            // Unlike the other texts, this one is read up to and including the last byte.
            in.Text(4, size - 4, m_szLoginInfo, sizeof m_szLoginInfo);
        }
        m_bLoginStatus = true;
        Notify(EV_GS_LOGININFO, 0);
        return ZOK;
    case GS_HINT_MSG: {
        GS_SIZE(5, 260, "GS_HINT_MSG");
        GS_HintText hint{};
        in.Text(4, size - 4, hint.szText, sizeof hint.szText);
        GS_HintText* kept;
        {
            ZAutoLock g(m_lock);
            // The hint is kept in m_hints, and the event carries a pointer into the kept copy.
            kept = m_hints.Append(hint);
        }
        Notify(EV_GS_HINT, reinterpret_cast<LPARAM>(kept->szText));
        return ZOK;
    }
    case GS_Hall_QueneResult:
        GS_SIZE(5, 5, "GS_Hall_QueneResult");
        // A result byte below 3 means queueing continues.
        m_bQueueing = U8(in, 4) < 3;
        Notify(EV_GS_QUEUE_RESULT, 0);
        return ZOK;
    case GS_Hall_QueneUsers:
        GS_SIZE(9, 9, "GS_Hall_QueneUsers");
        m_wQueueUsers = U16(in, 4);
        m_byQueueMin = U8(in, 6);
        Notify(EV_GS_QUEUE_USERS, U8(in, 8));
        return ZOK;
    case GS_Hall_QueneUsers21:
        GS_SIZE(11, 11, "GS_Hall_QueneUsers21");
        m_wQueueUsers = U16(in, 4);
        m_byQueueMin = U8(in, 6);
        m_byQueueAgree = U8(in, 7);
        Notify(EV_GS_QUEUE_USERS, U8(in, 10));
        return ZOK;
    case GS_Hall_QueneConfirm:
        GS_SIZE(5, 5, "GS_Hall_QueneConfirm");
        Notify(EV_GS_QUEUE_CONFIRM, 0);
        return ZOK;
    case GS_HALL_YOURGAMEDATA20:
    case GS_HALL_YOURGAMEDATA21: {
        const bool v21 = view.AssistantID() == GS_HALL_YOURGAMEDATA21;
        if (v21) {
            // The size is checked here and again inside ApplyMyGameData.
            GS_SIZE(YOURGAMEDATA21_SIZE, YOURGAMEDATA21_SIZE, "GS_HALL_YOURGAMEDATA21");
        } else {
            GS_SIZE(YOURGAMEDATA20_SIZE, YOURGAMEDATA20_SIZE, "GS_HALL_YOURGAMEDATA20");
        }
        {
            ZAutoLock table(m_users.GetLock());
            ApplyMyGameData(in, v21 ? UserForm::V21 : UserForm::V20, m_users.GetMyData());
        }
        Notify(EV_GS_MYGAMEDATA, 0);
        return ZOK;
    }
    case GS_HALL_SERVERINFO20:
        GS_SIZE(SERVERINFO20_SIZE, SERVERINFO20_SIZE, "GS_HALL_SERVERINFO20");
        OnServerInfo(in, false);
        return ZOK;
    case GS_HALL_SERVERINFO21:
        GS_SIZE(SERVERINFO21_SIZE, SERVERINFO21_SIZE, "GS_HALL_SERVERINFO21");
        OnServerInfo(in, true);
        return ZOK;
    case GS_HALL_LOGIN_LOCK_MSG:
        GS_SIZE(8, 8, "GS_HALL_LOGIN_LOCK_MSG");
        // The event carries the 32-bit value from offset 4.
        Notify(EV_GS_LOGIN_LOCK, static_cast<LPARAM>(U32(in, 4)));
        return ZOK;
    case GS_HALL_YOURNETSPEED: {
        GS_SIZE(6, 6, "GS_HALL_YOURNETSPEED");
        {
            ZAutoLock table(m_users.GetLock());
            m_users.GetMyData().wNetSpeed = U16(in, 4);
        }
        Notify(EV_GS_NETSPEED, 0);
        return ZOK;
    }
    case GS_PRIVATE_CHAT: {
        GS_SIZE(5, 271, "GS_PRIVATE_CHAT");
        _GS_Private_Chat rec;
        // As for hall chat, the body starts at 4 without the last byte.
        ChatRecordFromBody(rec, in.Data() + 4, size - 4 - 1);
        if (m_chat.Add(rec) == 0) Notify(EV_GS_PRIVATECHAT, 0);
        return ZOK;
    }
    default:
        return toSession();
    }
#undef GS_SIZE
}

}  // namespace NetCore2
