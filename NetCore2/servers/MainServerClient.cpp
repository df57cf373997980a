/*
 * Decodes the main-id-3 replies into the user record, the texts and the server tree, and encodes
 * each main-id-3 request. Handlers run on the receive thread. They parse into locals, copy into
 * members under m_lock, and post their event only after the lock is released. Requests build a
 * MsgBuilder on the caller's thread and check argument lengths before building. Login and
 * registration requests record the account through KeepAccount, so a later base-form user data
 * message can carry it.
 */
#include "MainServerClient.h"

#include "Base/MD5.h"
#include "Base/ZDebug.h"
#include "Base/ZThreadSystem.h"
#include "MsgBuilder.h"
#include "ZNet2/NetKernel.h"
#include "platform/Secret.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace NetCore2 {

namespace {

// A null text counts as length 0, so the length checks below accept a null argument.
size_t Len(const char* s) { return s ? std::strlen(s) : 0; }

// Length of the text inside a fixed field, or -1 when the field holds no
// terminator.
int FieldLen(const char* field, size_t width) {
    // For a 6-byte field holding "abc" and its zero this gives 3; six non-zero bytes give -1.
    for (size_t i = 0; i < width; ++i)
        if (field[i] == '\0') return static_cast<int>(i);
    return -1;
}

}  // namespace

void ToBaseUserData(const MS_BaseUserData& in, BaseUserData& out) {
    // Only the leading sizeof out.data bytes of the record are copied; the rest of out is zeroed.
    std::memcpy(out.data, &in, sizeof out.data);
    std::memset(out.zero, 0, sizeof out.zero);
}

MainServerClient::MainServerClient(HWND window, UINT messageNumber)
    : ClientWorker(window, messageNumber), m_gm(window, messageNumber) {
    // Allocation failure aborts, because m_service and the kernel are used unchecked afterwards.
    m_pClient.reset(new (std::nothrow) ZNet2::TCPClient_Socks5(this));
    if (!m_pClient) {
        ZRet(ZFAIL, "m_pClient != NULL");
        std::abort();
    }
    // The service and the game-master channel send through this same kernel, so they get it only
    // after it exists.
    m_kernel = m_pClient.get();
    m_service.reset(new (std::nothrow) ServerListService(&m_tree, window, messageNumber, &m_props));
    if (!m_service) {
        ZRet(ZFAIL, "m_pSLService != NULL");
        std::abort();
    }
    m_service->SetNetKernel(m_kernel);
    m_gm.SetNetKernel(m_kernel);
}

MainServerClient::MainServerClient(HWND window, UINT messageNumber, ZNet2::NetKernel* connection)
    : ClientWorker(window, messageNumber), m_gm(window, messageNumber), m_kernel(connection) {
    m_service.reset(new (std::nothrow) ServerListService(&m_tree, window, messageNumber, &m_props));
    if (!m_service) {
        ZRet(ZFAIL, "m_pSLService != NULL");
        std::abort();
    }
    m_service->SetNetKernel(m_kernel);
    m_gm.SetNetKernel(m_kernel);
}

MainServerClient::~MainServerClient() {
    // Join the receive thread first: no handler may run while the tree, the
    // lists and the service go.
    if (m_pClient) m_pClient->Wait_Release();
    m_pClient.reset();
    // The lists are cleared only after the receive thread has stopped.
    m_props.Clear();
    m_tree.Clear();
}

int32 MainServerClient::Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
                             sockaddr_in* proxy, const char* user, const char* password) {
    if (!m_pClient) return ZRet(ZFAIL, "MainServerClient::Init() no connection!");
    m_pClient->SetThreadSystem(system);
    return m_pClient->Init(server, type, proxy, user, password);
}

void MainServerClient::Release() {
    if (m_pClient) m_pClient->Release();
    // A later CheckVer sends version 0 until SetVer is called again.
    m_version = 0;
}

void MainServerClient::Wait_Release() {
    if (m_pClient) m_pClient->Wait_Release();
}

void MainServerClient::SetEventSink(EventSink* sink) {
    ClientWorker::SetEventSink(sink);
    m_gm.SetEventSink(sink);
    m_service->SetEventSink(sink);
}

void MainServerClient::PeerCut(void* peer) { NotifyConnectionEvent(EV_MS_CUT, 0); }

void MainServerClient::CopyMyBaseData(MS_BaseUserData& out) {
    ZAutoLock hold(m_lock);
    out = m_user;
}

void MainServerClient::CopyBaseUserData(BaseUserData& out) {
    ZAutoLock hold(m_lock);
    ToBaseUserData(m_user, out);
}

bool MainServerClient::GetMSerialNo(uint8 (&out)[SERIAL_SIZE]) {
    ZAutoLock hold(m_lock);
    std::memcpy(out, m_serial, sizeof m_serial);
    // Always true; before any 2.9-form user data the block is all zero.
    return true;
}

bool MainServerClient::IsClient20() {
    ZAutoLock hold(m_lock);
    // Set by the 2.0 list-complete message; nothing here clears it.
    return m_client20;
}

void MainServerClient::Encode(char* out, const char* in) {
    unsigned char digest[Ostrel3::MD5::DIGEST_SIZE];
    Ostrel3::MD5::Encode(digest, in);
    static const char kHex[] = "0123456789ABCDEF";
    // Each digest byte becomes two digits, high nibble first: 0xA7 gives 'A' then '7'. The 16
    // bytes fill out[0..31], and out[32] ends the text.
    for (size_t i = 0; i < sizeof digest; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[32] = '\0';
}

// ---- receiving ----

int32 MainServerClient::SizeError(const char* name) {
    return ZRet(ZFAIL, "MainServerClient::HandleMessage() msg size error (%s)!", name);
}

int32 MainServerClient::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView v(msg, len);
    if (!v.IsValid()) return ZRet(ZFAIL, "MainServerClient::HandleMessage() invalid msg head!");
    // Other main ids go to the game-master channel first. Only its ZMSG_OTHERMAIN passes the
    // message on to the server-list service.
    if (v.MainID() != MAINID_MAINSERVER) {
        int32 result = m_gm.HandleMessage(msg, len, peer, kernel);
        if (result != ZMSG_OTHERMAIN) return result;
        return m_service->HandleMessage(msg, len, peer, kernel);
    }
    const MsgReader& r = v.Reader();
    const int size = v.GetSize();
    switch (v.AssistantID()) {
    case MS_US_MSG_CUTUSER:
        return OnCutUser(r, size);
    case MS_US_MSG_RETBINDMAC:
        return OnRetBindMac(r, size);
    case MS_US_MSG_USERDATA:
        return OnUserData(r, size, UserDataForm::Base);
    case MS_US_MSG_USERDATA20:
        return OnUserData(r, size, UserDataForm::V20);
    case MS_US_MSG_USERDATA29:
        return OnUserData(r, size, UserDataForm::V29);
    case MS_US_MSG_RETLOGIN:
        // Staying below 132 bytes keeps the text at 127 bytes at most, which fits the 128-byte
        // refusal buffer with its zero.
        if (size >= 4 + REFUSAL_SIZE) return SizeError("MS_US_MSG_RETLOGIN");
        return OnRefusal(r, size, m_loginRefusal, EV_MS_LOGINREFUSED);
    case MS_US_MSG_RETREG:
        if (size >= 4 + REFUSAL_SIZE) return SizeError("MS_US_MSG_RETREG");
        return OnRefusal(r, size, m_regRefusal, EV_MS_REGREFUSED);
    case MS_US_MSG_VEROK:
        if (size != 4) return SizeError("MS_US_MSG_VEROK");
        Notify(EV_MS_VEROK, 0);
        return 0;
    case MS_US_MSG_NERVER:
        return OnNewVer(r, size);
    case MS_US_MSG_LIST_OK:
        if (size != 4) return SizeError("MS_US_MSG_LIST_OK");
        return OnListOk(false);
    case MS_US_MSG_LIST_OK20:
        if (size != 4) return SizeError("MS_US_MSG_LIST_OK20");
        return OnListOk(true);
    case MS_US_MSG_GS_USERS:
        return OnGameServerUsers(r, size);
    case MS_US_MSG_GS_CANTREG:
        if (size != 4) return SizeError("MS_US_MSG_GS_CANTREG");
        Notify(EV_MS_CANTREG, 0);
        return 0;
    default:
        return ZRet(ZMSG_NOHANDLER, "CenterServerClient::HandleMessage() undefine msg ID!");
    }
}

int32 MainServerClient::OnCutUser(const MsgReader& r, int size) {
    // At least one byte of text (its terminator), at most 128. The last
    // byte is the terminator whatever it holds.
    if (size < 5 || size > 4 + CUTTEXT_SIZE) return SizeError("MS_US_MSG_CUTUSER");
    {
        ZAutoLock hold(m_lock);
        // Copies the size-5 bytes before the final byte, so a 5-byte message gives an empty text
        // and a 132-byte one gives 127 bytes.
        r.Text(4, size - 5, m_cutText, sizeof m_cutText);
    }
    Notify(EV_MS_CUTUSER, 0);
    return 0;
}

int32 MainServerClient::OnRetBindMac(const MsgReader& r, int size) {
    // u8 result, u32 user id, then a text that ends the message with its
    // zero; the text must fit the refusal buffer with that zero.
    constexpr int kText = 9;
    // The first zero at or after byte 9 must be the last byte. For example, a 20-byte message has
    // its zero at 19, after 10 text bytes.
    if (size < kText + 1 || size > kText + REFUSAL_SIZE || r.FindZero(kText) != size - 1)
        return SizeError("MS_US_MSG_RETBINDMAC");
    const uint8 result = r.Get8(4);
    const uint32 userId = r.Get32(5);
    WPARAM event;
    LPARAM lParam;
    {
        ZAutoLock hold(m_lock);
        // A reply for any user other than the one in m_user is dropped without an event, returning
        // 0.
        if (userId != m_user.dwUserID) return 0;
        if (result != 0) {
            // A non-zero result flips the bound flag rather than setting it, and the event carries
            // the user id.
            m_user.byBound = m_user.byBound ? 0 : 1;
            event = EV_MS_BINDTOGGLED;
            lParam = static_cast<LPARAM>(m_user.dwUserID);
        } else {
            r.Text(kText, size - kText, m_bindRefusal, sizeof m_bindRefusal);
            event = EV_MS_BINDREFUSED;
            // The posted pointer is the member buffer: it stays valid and is overwritten by the
            // next bind refusal.
            lParam = reinterpret_cast<LPARAM>(m_bindRefusal);
        }
    }
    Notify(event, lParam);
    return 0;
}

int32 MainServerClient::OnUserData(const MsgReader& r, int size, UserDataForm form) {
    const char* name = form == UserDataForm::Base  ? "_MS_MSG_UserData"
                       : form == UserDataForm::V20 ? "_MS_MSG_UserData20"
                                                   : "_MS_MSG_UserData29";
    // The friend count sits at 27 in the base form and at 88 in the 2.0 form, after the account,
    // the word at 60 and the six words. In the 2.9 form it sits at 104, after the 16-byte serial
    // at 88.
    const int friendAt = form == UserDataForm::Base ? 27 : form == UserDataForm::V20 ? 88 : 104;
    if (size <= friendAt) return SizeError(name);

    // Read into a fresh record; the client's copy changes only when the
    // whole message has been read.
    MS_BaseUserData u;
    std::memset(&u, 0, sizeof u);
    uint8 serial[16] = {};
    {
        ZAutoLock hold(m_lock);
        // The base form carries no account, so the record keeps the account and login number
        // recorded by the last request that stored them.
        std::memcpy(u.szAccount, m_account, sizeof u.szAccount);
        u.wLoginNumber = m_loginNumber;
    }
    u.dwUserID = r.Get32(4);
    u.dwValue8 = r.Get32(8);
    u.dwValue12 = r.Get32(12);
    const uint8 bits = r.Get8(16);
    u.byBit0 = bits & 1;
    // Byte 16 splits into bit 0 and the seven bits above it: 0x0B gives 1 and 5.
    u.byBits1to7 = static_cast<uint8>(bits >> 1);
    u.byValue17 = r.Get8(17);
    u.wValue18 = r.Get16(18);
    u.dwValue20 = r.Get32(20);
    u.byBound = r.Get8(26);
    LPARAM lParam = 0;
    if (form != UserDataForm::Base) {
        r.Text(27, ACCOUNT_SIZE, u.szAccount, sizeof u.szAccount);
        // The word at 60 becomes the event's lParam; the base form posts 0.
        lParam = static_cast<LPARAM>(r.Get32(60));
        for (int i = 0; i < 6; ++i) u.dwValues64[i] = r.Get32(64 + 4 * i);
        if (form == UserDataForm::V29) r.Bytes(88, serial, sizeof serial);
    }

    uint32 friends = r.Get8(friendAt);
    if (friends > MAX_FRIENDS) friends = 0;
    int offset = friendAt + 1;
    // Example, base form with 2 friends: the ids lie at 28..35 and the enemy count at 36, so the
    // message must be longer than 36 bytes.
    if (offset + 4 * static_cast<int>(friends) >= size)
        return ZRet(ZFAIL, "MainServerClient::OnUserData() Enemy data fail!");
    u.dwFriendCount = friends;
    for (uint32 i = 0; i < friends; ++i, offset += 4) u.dwFriends[i] = r.Get32(offset);

    uint32 enemies = r.Get8(offset++);
    if (enemies > MAX_ENEMIES) enemies = 0;
    // Covers the enemy ids and the two text-length bytes after them.
    if (!r.Has(offset, 4 * static_cast<int>(enemies) + 2)) return SizeError(name);
    u.dwEnemyCount = enemies;
    for (uint32 i = 0; i < enemies; ++i, offset += 4) u.dwEnemies[i] = r.Get32(offset);

    const int len1 = r.Get8(offset);
    const int len2 = r.Get8(offset + 1);
    offset += 2;
    // Both texts must lie wholly inside the message, even though each keeps only 16 bytes.
    if (!r.Has(offset, len1 + len2)) return SizeError(name);
    // Each text keeps at most 16 bytes and its terminator.
    r.Text(offset, len1 < 16 ? len1 : 16, u.szText1, sizeof u.szText1);
    r.Text(offset + len1, len2 < 16 ? len2 : 16, u.szText2, sizeof u.szText2);

    {
        ZAutoLock hold(m_lock);
        // One assignment under the lock replaces the whole record, so a reader under Lock() sees
        // one message or the next. The account and the serial are kept only by the forms that
        // carry them.
        m_user = u;
        if (form != UserDataForm::Base) std::memcpy(m_account, u.szAccount, sizeof m_account);
        if (form == UserDataForm::V29) std::memcpy(m_serial, serial, sizeof m_serial);
    }
    Notify(EV_MS_USERDATA, lParam);
    return 0;
}

int32 MainServerClient::OnRefusal(const MsgReader& r, int size, char* buffer, WPARAM event) {
    {
        ZAutoLock hold(m_lock);
        // Copies everything after the head; both callers keep size below 132, inside the 128-byte
        // buffer.
        r.Text(4, size - 4, buffer, REFUSAL_SIZE);
    }
    Notify(event, reinterpret_cast<LPARAM>(buffer));
    return 0;
}

int32 MainServerClient::OnNewVer(const MsgReader& r, int size) {
    // Sizes 5..132 give 1..128 text bytes, inside the 256-byte buffer.
    if (size < 5 || size > 132) return SizeError("MS_US_MSG_NERVER");
    {
        ZAutoLock hold(m_lock);
        r.Text(4, size - 4, m_newVer, sizeof m_newVer);
    }
    Notify(EV_MS_NEWVER, 0);
    return 0;
}

int32 MainServerClient::OnListOk(bool client20) {
    if (client20) {
        ZAutoLock hold(m_lock);
        m_client20 = true;
    }
    // The tree is updated outside m_lock, before the event.
    m_tree.UpdateListFlagIdByGameType();
    Notify(EV_MS_LISTOK, 0);
    return 0;
}

int32 MainServerClient::OnGameServerUsers(const MsgReader& r, int size) {
    // Whole {u16 server id, u16 users} pairs only.
    if (size <= 4 || (size - 4) % 4 != 0) return SizeError("MS_US_MSG_GS_USERS");
    for (int offset = 4; offset < size; offset += 4) m_tree.SetUsersById(r.Get16(offset), r.Get16(offset + 2));
    Notify(EV_MS_GSUSERS, 0);
    return 0;
}

// ---- requests ----

int32 MainServerClient::Refuse(const char* operation, const char* what) {
    return ZRet(VARNICK_E_INVALIDARG, "MainServerClient::%s() %s!", operation, what);
}

void MainServerClient::KeepAccount(const char* account, uint16 number, bool withNumber) {
    ZAutoLock hold(m_lock);
    CopyField(m_account, sizeof m_account, account);
    // Registration from a record passes withNumber false and so keeps the last login number.
    if (withNumber) m_loginNumber = number;
}

int32 MainServerClient::SendSimple(uint8 assistant, uint32 value, bool withValue) {
    MsgBuilder m(MAINID_MAINSERVER, assistant);
    if (withValue) (void)m.U32(value);
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::CheckVer() {
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_CHECKVER);
    (void)(m.U32(3) && m.U32(m_version));
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::CheckGameVer(uint32 id, uint32 version) {
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_CHECKVER);
    (void)(m.U32(id) && m.U32(version));
    m.SendTo(m_kernel);
    return ZOK;
}

// The 16-bit server id travels widened to a u32.
int32 MainServerClient::RequestGameServer(uint16 server) { return SendSimple(MS_MSG_GETGAMESERVER, server, true); }

int32 MainServerClient::RequestGameServerUsers() { return SendSimple(MS_MSG_GETGAMESERVERUSERS, 0, false); }

int32 MainServerClient::AddFriend(const uint32& userId) { return SendSimple(MS_MSG_ADDFRIEND, userId, true); }
int32 MainServerClient::DelFriend(const uint32& userId) { return SendSimple(MS_MSG_DELFRIEND, userId, true); }
int32 MainServerClient::AddEnemy(const uint32& userId) { return SendSimple(MS_MSG_ADDENEMY, userId, true); }
int32 MainServerClient::DelEnemy(const uint32& userId) { return SendSimple(MS_MSG_DELENEMY, userId, true); }

int32 MainServerClient::NetBar_Login(uint16 number, const char* account, const char* password) {
    if (Len(account) > ACCOUNT_SIZE - 1) return Refuse("NetBar_Login", "account too long");
    char digest[33];
    // The 33-byte field holds the 32 hex digits and their zero.
    Encode(digest, password);
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_NETBARLOGIN);
    const uint32 localIp = m_pClient ? m_pClient->GetLocalIP() : 0;
    bool ok = m.U16(number) && m.U32(localIp) && m.Field(digest, 33) && m.TextZ(account);
    // The digest is wiped as soon as it is in the message, whether or not the message fits. Unlike
    // the plain-text form, this one records no account.
    platform::WipeSecret(digest, sizeof digest);
    if (!ok) return Refuse("NetBar_Login", "message too long");
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::NetBar_Login_nonencode(uint16 number, const char* account, const char* password) {
    if (Len(account) > ACCOUNT_SIZE - 1) return Refuse("NetBar_Login_nonencode", "account too long");
    // The password travels in a 33-byte field, so 32 characters and the zero is the most it can
    // hold.
    if (Len(password) > PASSWORD_FIELD_MAX) return Refuse("NetBar_Login_nonencode", "password too long");
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_NETBARLOGIN);
    const uint32 localIp = m_pClient ? m_pClient->GetLocalIP() : 0;
    if (!(m.U16(number) && m.U32(localIp) && m.Field(password, 33) && m.TextZ(account)))
        return Refuse("NetBar_Login_nonencode", "message too long");
    // The account is recorded only once the message is built, so a refused request leaves the
    // previous account in place.
    KeepAccount(account, number, true);
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::Reg_nonencode(uint32 number, const char* account, const char* password, uint8 kind,
                                      bool flag) {
    const size_t la = Len(account);
    // The account length travels in the top 7 bits of one byte, and the
    // account is kept in a 33-byte field.
    if (la > ACCOUNT_SIZE - 1) return Refuse("Reg_nonencode", "account too long");
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_REGISTER2);
    // Example: a 10-character account with flag set gives the byte 21. Account and password follow
    // without zeros, then one zero byte ends the message.
    if (!(m.U32(number) && m.U8(kind) && m.U8(static_cast<uint8>((la << 1) | (flag ? 1 : 0))) && m.Text(account) &&
          m.Text(password) && m.U8(0)))
        return Refuse("Reg_nonencode", "password too long");
    // The 32-bit number is kept cut to 16 bits.
    KeepAccount(account, static_cast<uint16>(number), true);
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::SendGMData(const char* data, int len) {
    // A null data pointer is accepted only with length 0.
    if (len < 0 || len > GMDATA_MAX || (len > 0 && !data)) return Refuse("SendGMData", "data too long");
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_GMDATA);
    (void)(m.Bytes(data, static_cast<size_t>(len)) && m.Zeros(static_cast<size_t>(GMDATA_MAX - len)) &&
           m.U32(static_cast<uint32>(len)));
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::AccountBind(uint32 userId, const char* password, const char* machineCode) {
    if (userId == 0 || Len(machineCode) == 0) return VARNICK_E_INVALIDARG;
    if (Len(machineCode) > MACHINECODE_MAX) return Refuse("AccountBind", "machine code too long");
    if (Len(password) > PASSWORD_FIELD_MAX) return Refuse("AccountBind", "password too long");
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_BINDMAC);
    (void)(m.Field(machineCode, 33) && m.U32(userId) && m.Field(password, 33) && m.U8(1) && m.U32(0));
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::ReleaseBind(uint32 userId, const char* password) {
    if (userId == 0) return VARNICK_E_INVALIDARG;
    if (Len(password) > PASSWORD_FIELD_MAX) return Refuse("ReleaseBind", "password too long");
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_BINDMAC);
    (void)(m.Field("", 33) && m.U32(userId) && m.Field(password, 33) && m.U8(0) && m.U32(0));
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::Login_nonencode(const char* machineCode, const char* account, const char* password,
                                        const char* token, uint16 number) {
    const size_t la = Len(account), lp = Len(password);
    if (Len(machineCode) > MACHINECODE_MAX) return Refuse("Login_nonencode", "machine code too long");
    if (la > ACCOUNT_SIZE - 1) return Refuse("Login_nonencode", "account too long");
    if (lp > LOGIN_PASSWORD_MAX) return Refuse("Login_nonencode", "password too long");
    const bool hasToken = Len(token) == 8;
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_LOGIN);
    // The one-byte lengths are why account and password are capped above. The texts follow without
    // zeros (account, password, token), then two zero bytes.
    if (!(m.Field(machineCode, 33) && m.U16(number) && m.U8(static_cast<uint8>(la)) && m.U8(static_cast<uint8>(lp)) &&
          m.U16(hasToken ? 2 : 1) && m.Text(account) && m.Text(password) && m.Text(hasToken ? token : "") &&
          m.U8(0) && m.U8(0)))
        return Refuse("Login_nonencode", "message too long");
    KeepAccount(account, number, true);
    m.SendTo(m_kernel);
    return ZOK;
}

int32 MainServerClient::Reg_nonencode(const UserRegData& d) {
    struct Text {
        const char* field;
        size_t width;
        int min, max;
    };
    // Text 1 is at most 31 bytes: its length travels in 5 bits.
    const Text texts[15] = {
        {d.szText1, sizeof d.szText1, 0, 31},   {d.szText2, sizeof d.szText2, 32, 32},
        {d.szText3, sizeof d.szText3, 0, 40},   {d.szText4, sizeof d.szText4, 0, 19},
        {d.szText5, sizeof d.szText5, 0, 40},   {d.szText6, sizeof d.szText6, 32, 32},
        {d.szText7, sizeof d.szText7, 11, 11},  {d.szText8, sizeof d.szText8, 0, 8},
        {d.szText9, sizeof d.szText9, 0, 20},   {d.szText10, sizeof d.szText10, 0, 32},
        {d.szText11, sizeof d.szText11, 0, 14}, {d.szText12, sizeof d.szText12, 0, 16},
        {d.szText13, sizeof d.szText13, 0, 16}, {d.szText14, sizeof d.szText14, 0, 60},
        {d.szText15, sizeof d.szText15, 6, 6},
    };
    int len[15];
    int total = 0;
    for (int i = 0; i < 15; ++i) {
        // A field with no terminator gives -1, below every minimum, so it is refused like a short
        // text. Texts 2, 6, 7 and 15 must have exactly their fixed lengths.
        len[i] = FieldLen(texts[i].field, texts[i].width);
        if (len[i] < texts[i].min || len[i] > texts[i].max) {
            ZRet(VARNICK_E_INVALIDARG, "MainServerClient::Reg_nonencode() text %d breaks its length rule!", i + 1);
            return VARNICK_E_INVALIDARG;
        }
        total += len[i];
    }
    // Example: the fixed texts alone take 32+32+11+6 = 81 bytes, leaving at most 290 for all the
    // others together.
    if (total >= REG_TEXTS_LIMIT) return Refuse("Reg_nonencode", "texts too long together");

    // Bit 0 is flag 0 and bit 1 is flag 1. Then come 13 bits of wValue2 at 2..14, 5 bits of
    // byValue4 at 15..19 and 4 bits of byValue5 at 20..23.
    const uint32 bits = (d.byFlag0 & 1u) | ((d.byFlag1 & 1u) << 1) | ((d.wValue2 & 0x1FFFu) << 2) |
                        ((d.byValue4 & 0x1Fu) << 15) | ((d.byValue5 & 0x0Fu) << 20);
    MsgBuilder m(MAINID_MAINSERVER, MS_MSG_REGISTER);
    bool ok = m.U32(bits);
    // The packed bits stop at bit 23. Byte 7, inside the word just written, carries byValue6.
    m.PutU8(4 + 3, d.byValue6);
    // Only the variable texts send lengths, each in as many bits as its maximum needs. Texts 1, 3
    // and 4 of lengths 10, 40 and 19 give 10 | 40<<5 | 19<<11 = 40202. Texts 2, 6, 7 and 15 send
    // no length.
    ok = ok && m.U16(static_cast<uint16>(len[0] | (len[2] << 5) | (len[3] << 11))) &&
         m.U16(static_cast<uint16>(len[4] | (len[8] << 6))) && m.U16(static_cast<uint16>(len[9])) &&
         m.U8(static_cast<uint8>(len[7] | (len[10] << 4))) &&
         m.U16(static_cast<uint16>(len[11] | (len[12] << 5) | (len[13] << 10)));
    // The texts follow back to back in table order with no zeros; one zero byte then ends the
    // message.
    for (int i = 0; i < 15 && ok; ++i) ok = m.Bytes(texts[i].field, static_cast<size_t>(len[i]));
    ok = ok && m.U8(0);
    if (!ok) return Refuse("Reg_nonencode", "message too long");
    {
        ZAutoLock hold(m_lock);
        // The record is kept only when the message was built.
        m_regData = d;
    }
    // Text 1 is recorded as the account; the login number is left as it was.
    KeepAccount(d.szText1, 0, false);
    m.SendTo(m_kernel);
    return ZOK;
}

}  // namespace NetCore2
