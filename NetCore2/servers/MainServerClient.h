// MainServerClient: the lobby's conversation with the main server (main id
// 3): version checks, login, registration, binding the account to one
// computer, friends and enemies, the user's own data and the per-server user
// counts. On the same connection it feeds the game-master channel (main id
// 5) and the server-list service (main id 7), which fills the server tree and
// the prop catalogue this client owns.
//
// Dispatch: main id 3 here; any other main id goes to the game-master
// channel and, when that answers 0x80000001, to the server-list service,
// whose result is returned as it is. Any non-zero result ends the connection
// (with PeerCut and 0x40030005).
//
// Threads: handlers run on the connection's receive thread and write the
// user data and texts under the client's lock (Lock/Unlock, or the Copy...
// getters); requests run on the caller's thread, one thread at a time. The
// posted refusal texts live in this client (one buffer per kind): a posted
// pointer stays valid for the client's life and shows the latest refusal of
// its kind.
//
// Secrets: the protocol carries passwords as given (the _nonencode forms) or
// as unsalted MD5 digests, protected only by the transport's fixed XOR; no
// password is ever logged, and request buffers are wiped after sending.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "ClientWorker.h"
#include "GMModule.h"
#include "MainServerData.h"
#include "MsgReader.h"
#include "NetCoreDefs.h"
#include "PropInfo.h"
#include "ServerDataList.h"
#include "ServerListService.h"
#include "ZNet2/TCPClient_Socks5.h"

#include <memory>

class ZThreadSystem;

namespace NetCore2 {

// Assistant ids of main id 3.
enum : uint8 {
    MS_MSG_REGISTER = 2,
    MS_MSG_CHECKVER = 5,
    MS_MSG_GETGAMESERVER = 6,
    MS_MSG_GETGAMESERVERUSERS = 7,
    MS_MSG_NETBARLOGIN = 8,
    MS_MSG_REGISTER2 = 12,
    MS_MSG_GMDATA = 13,
    MS_MSG_BINDMAC = 14,
    MS_MSG_ADDFRIEND = 30,
    MS_MSG_DELFRIEND = 31,  // 8 bytes
    MS_MSG_LOGIN = 31,      // 45 bytes or more
    MS_MSG_ADDENEMY = 32,
    MS_MSG_DELENEMY = 33,

    MS_US_MSG_CUTUSER = 10,
    MS_US_MSG_RETBINDMAC = 15,
    MS_US_MSG_USERDATA = 16,
    MS_US_MSG_RETLOGIN = 17,
    MS_US_MSG_RETREG = 18,
    MS_US_MSG_VEROK = 23,
    MS_US_MSG_NERVER = 24,
    MS_US_MSG_LIST_OK = 25,
    MS_US_MSG_GS_USERS = 27,
    MS_US_MSG_GS_CANTREG = 28,
    MS_US_MSG_LIST_OK20 = 34,
    MS_US_MSG_USERDATA20 = 35,
    MS_US_MSG_USERDATA29 = 36,
};

class VARNICK25_API MainServerClient : public ClientWorker {
public:
    static constexpr int REFUSAL_SIZE = 128;
    static constexpr int NEWVER_SIZE = 256;
    static constexpr int CUTTEXT_SIZE = 128;
    static constexpr int MACHINECODE_MAX = 32;
    static constexpr int PASSWORD_FIELD_MAX = 32;  // passwords in 33-byte fields
    static constexpr int LOGIN_PASSWORD_MAX = 255;  // a length byte
    static constexpr int GMDATA_MAX = 400;
    // Texts of the registration record together stay below this.
    static constexpr int REG_TEXTS_LIMIT = 372;

    // Creates the client's own connection and the server-list service.
    MainServerClient(HWND window, UINT messageNumber);
    // Speaks over `connection`, which it neither owns nor releases (tests
    // and tools that feed HandleMessage themselves).
    MainServerClient(HWND window, UINT messageNumber, ZNet2::NetKernel* connection);
    // Closes the connection and waits for its receive thread, then frees it,
    // the service and the tree.
    virtual ~MainServerClient();
    MainServerClient(const MainServerClient&) = delete;
    MainServerClient& operator=(const MainServerClient&) = delete;

    // As the user-center client: thread system, then the connection's Init.
    int32 Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
               sockaddr_in* proxy, const char* user, const char* password);
    // The connection's Release; the lobby version becomes 0.
    void Release();
    void Wait_Release();

    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    // Posts 0x40030005.
    void PeerCut(void* peer) override;

    // Sets the sink of this client and of its sub-clients.
    void SetEventSink(EventSink* sink);

    // ---- what the client holds ----
    ServerDataList& GetList() { return m_tree; }
    // Read under GetListService().LockProps().
    PropInfoZList& GetPropInfoList() { return m_props; }
    ServerListService& GetListService() { return *m_service; }
    // The user data; read it under Lock(), or copy it with CopyMyBaseData.
    MS_BaseUserData& GetMyBaseData() { return m_user; }
    void CopyMyBaseData(MS_BaseUserData& out);
    void CopyBaseUserData(BaseUserData& out);
    const char* GetNewVer() const { return m_newVer; }
    const char* GetCutText() const { return m_cutText; }
    const char* GetLoginRefusal() const { return m_loginRefusal; }
    const char* GetRegRefusal() const { return m_regRefusal; }
    const char* GetBindRefusal() const { return m_bindRefusal; }
    uint32 GetGameServerIP() const { return m_gameServerIp; }
    uint16 GetGameServerPort() const { return m_gameServerPort; }
    GM_Message& GetGMMsg() { return m_gm.GetGMMsg(); }
    // The 16-byte serial block of the last user data in the 2.9 form (all
    // zero before one), copied under the client's lock: the receive thread
    // writes a new block whenever user data arrives, so no pointer to it is
    // handed out. Always true.
    static constexpr size_t SERIAL_SIZE = 16;
    bool GetMSerialNo(uint8 (&out)[SERIAL_SIZE]);
    bool IsClient20();
    bool IAmGM() const { return false; }
    void SetVer(uint32 version) { m_version = version; }
    uint32 GetVer() const { return m_version; }
    // The own connection; null for a client built over another connection.
    ZNet2::TCPClient_Socks5* GetNetKernel() const { return m_pClient.get(); }

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // MD5 of the text (the engine's text digest) as 32 upper-case hexadecimal
    // digits and a zero: `out` holds 33 bytes.
    static void Encode(char* out, const char* in);

    // ---- requests (main id 3 unless noted) ----
    // Each returns ZOK when the message went to the connection, or
    // VARNICK_E_INVALIDARG (logged, nothing sent) when an argument does not
    // fit its field. Passwords are never logged.
    int32 Reg_nonencode(const UserRegData& data);
    int32 CheckVer();
    int32 CheckGameVer(uint32 id, uint32 version);
    int32 RequestGameServer(uint16 server);
    int32 RequestGameServerUsers();
    int32 NetBar_Login(uint16 number, const char* account, const char* password);
    int32 NetBar_Login_nonencode(uint16 number, const char* account, const char* password);
    int32 Reg_nonencode(uint32 number, const char* account, const char* password, uint8 kind, bool flag);
    int32 SendGMData(const char* data, int len);
    // Nothing is sent (VARNICK_E_INVALIDARG, not logged) for user id 0 or an
    // empty machine code.
    int32 AccountBind(uint32 userId, const char* password, const char* machineCode);
    int32 ReleaseBind(uint32 userId, const char* password);
    int32 AddFriend(const uint32& userId);
    int32 DelFriend(const uint32& userId);
    // A token of exactly 8 characters goes with token kind 2; any other
    // token is replaced by the empty text, kind 1.
    int32 Login_nonencode(const char* machineCode, const char* account, const char* password, const char* token,
                          uint16 number);
    int32 AddEnemy(const uint32& userId);
    int32 DelEnemy(const uint32& userId);
    // Main id 5: ask for the next waiting game-master message.
    void SendMsg_Request() { m_gm.SendMsg_Request(); }

private:
    enum class UserDataForm { Base, V20, V29 };

    int32 SizeError(const char* name);
    int32 Refuse(const char* operation, const char* what);
    int32 SendSimple(uint8 assistant, uint32 value, bool withValue);
    void KeepAccount(const char* account, uint16 number, bool withNumber);

    int32 OnCutUser(const MsgReader& r, int size);
    int32 OnRetBindMac(const MsgReader& r, int size);
    int32 OnUserData(const MsgReader& r, int size, UserDataForm form);
    int32 OnRefusal(const MsgReader& r, int size, char* buffer, WPARAM event);
    int32 OnNewVer(const MsgReader& r, int size);
    int32 OnListOk(bool client20);
    int32 OnGameServerUsers(const MsgReader& r, int size);

    ZCriticalSection m_lock;
    ServerDataList m_tree;
    PropInfoZList m_props;
    GMModule_MSClient m_gm;
    std::unique_ptr<ServerListService> m_service;
    ZNet2::NetKernel* m_kernel = nullptr;

    uint32 m_version = 0;
    MS_BaseUserData m_user{};
    UserRegData m_regData{};
    char m_newVer[NEWVER_SIZE] = {};
    char m_cutText[CUTTEXT_SIZE] = {};
    char m_loginRefusal[REFUSAL_SIZE] = {};
    char m_regRefusal[REFUSAL_SIZE] = {};
    char m_bindRefusal[REFUSAL_SIZE] = {};
    uint32 m_gameServerIp = 0;
    uint16 m_gameServerPort = 0;
    bool m_client20 = false;
    uint8 m_serial[SERIAL_SIZE] = {};
    char m_account[ACCOUNT_SIZE] = {};
    uint16 m_loginNumber = 0;

    // Last: its receive thread calls back into everything above.
    std::unique_ptr<ZNet2::TCPClient_Socks5> m_pClient;
};

}  // namespace NetCore2
