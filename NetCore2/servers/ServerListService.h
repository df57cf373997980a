// ServerListService: the server-list conversation (main id 7).
//
// On the lobby side it reads the tree the main server sends after login -
// directory lists, server lists, additions, deletions and user counts - into
// the main-server client's ServerDataList, and the prop catalogue into its
// list, and posts server-list events (group 0x0001). It sends nothing on its
// own except the not-exist answer to a user count for an unknown server.
//
// The same class carries the list-server end: the senders below build every
// message of the conversation, and with ListRole::ListServer the service also
// answers list requests from its peers (whole tree, directories, main
// servers, prop catalogue, user changes, clear-list). A lobby's service is
// built with ListRole::Lobby and treats those requests as undefined messages,
// so a server can never make a lobby send its tree or clear its lists.
//
// Every received message is size-checked before anything is applied; entry
// lists are walked in full first, and a list with a malformed entry (shorter
// than its fixed fields, or running past the message) is a size error. Texts
// are cut to their fields and always terminated. A size error returns
// 0x80004005 through the connection's Error, which ends the connection.
//
// Pointers it posts (0x00010011, 0x00010014) name tree records, which stay
// valid while the tree lives (see ServerDataList).
#pragma once

#include "Varnick25Api.h"

#include "ClientWorker.h"
#include "NetCoreDefs.h"
#include "PropInfo.h"
#include "ServerDataList.h"

namespace ZNet2 {
class NetKernel;
}

namespace NetCore2 {

// Assistant ids of main id 7.
enum : uint8 {
    SLS_MSG_ADDSERVER = 1,
    SLS_MSG_DELSERVER = 2,
    SLS_MSG_GETLIST = 7,
    SLS_MSG_CHGUSERS = 8,
    SLS_MSG_GETDIRLIST = 9,
    SLS_MSG_GET_MAINSERVERLIST = 10,
    SLS_MSG_SERVERDATA_NOTEXIST = 11,
    SLS_MSG_SERVERLIST = 17,
    SLS_MSG_DIRLIST_END = 18,
    SLS_MSG_UPDATEUSERS = 19,
    SLS_MSG_DIRLIST1 = 48,
    SLS_MSG_SERVERTYPEDIYLIST = 49,
    SLS_MSG_SERVERDIYLIST = 50,
    SLS_MSG_GAMEUPDATEINFOLIST = 51,
    SLS_MSG_GETSERVERTYPEDIY = 52,
    SLS_MSG_GETSERVERDIY = 53,
    SLS_MSG_GETGAMEUPDATEINFO = 54,
    SLS_MSG_SERVERTYPEDIYLIST_END = 55,
    SLS_MSG_SERVERDIYLIST_END = 56,
    SLS_MSG_GAMEUPDATEINFO_END = 57,
    SLS_MSG_CLEARLIST = 64,
    SLS_MSG_PROPINFOLIST = 65,
    SLS_MSG_GETPROPINFOLIST = 66,
    SLS_MSG_PROPINFOLIST_END = 67,
};

// The list a clear-list message or a broadcast names (u32 on the wire,
// compared by its low byte).
enum DiyListType : uint32 {
    DIYLIST_SERVERTYPE = 1,
    DIYLIST_SERVER = 2,
    DIYLIST_GAMEUPDATE = 3,
    DIYLIST_DIRECTORY = 4,
    DIYLIST_PROP = 5,
};

enum class ListRole { Lobby, ListServer };

class VARNICK25_API ServerListService : public ClientWorker {
public:
    // Fixed parts of the received entries and records (bytes before the name).
    static constexpr int SERVER_ENTRY_FIXED = 59;
    static constexpr int DIR_ENTRY_FIXED = 8;
    static constexpr int PROP_ENTRY_FIXED = 53;
    static constexpr int ADDSERVER_FIXED = 58;
    static constexpr int ADDSERVER_MAX = 122;
    // Site ids and parent ids of second copies are offset by this.
    static constexpr uint16 ALL_SITES = 30000;
    // The most props the catalogue holds (records are keyed by their 16-bit
    // id, so a repeated id replaces its record). A real lobby sells a few
    // hundred props; past this the list is refused as a size error and the
    // connection ends, so a list without end cannot grow memory (at the cap
    // the catalogue is 720 KB).
    static constexpr int PROP_CATALOGUE_MAX = 4096;

    // None of the three objects is owned; the tree and the list must outlive
    // the service.
    ServerListService(ServerDataList* tree, HWND window, UINT messageNumber, PropInfoZList* props,
                      ListRole role = ListRole::Lobby);
    virtual ~ServerListService();
    ServerListService(const ServerListService&) = delete;
    ServerListService& operator=(const ServerListService&) = delete;

    void SetNetKernel(ZNet2::NetKernel* connection) { m_kernel = connection; }
    ZNet2::NetKernel* GetNetKernel() const { return m_kernel; }
    ListRole GetRole() const { return m_role; }

    // Main id 7 only; any other main id answers 0x80000001.
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    void PeerCut(void* peer) override {}

    // Forwards to the connection; 0 (or null) without one, and Error then
    // logs through ZRet.
    int SendMsg(void* peer, void* message, int size);
    int32 Error(void* peer, int32 code, const char* text);
    void* GetData(void* peer);
    void SetData(void* peer, void* data);
    int GetNodeNums();
    ServerData* GetDirById(uint16 id);
    void SendServerList(void* peer, uint16, uint16, const char*, int) {}

    // The prop list's lock; readers of the list hold it.
    void LockProps() { m_propLock.Lock(); }
    void UnlockProps() { m_propLock.Unlock(); }

    // Senders (none checks the send's result; null peer = own server).
    void SendMsg_AddServer(void* peer, const ServerData* data);
    void SendMsg_DelServer(void* peer, uint16 nodeId);
    void SendMsg_GetList();
    void SendMsg_ChangeUsers(uint32 users);
    void SendMsg_GetDirList();
    void SendMsg_GetMainServerList();
    void SendMsg_ServerDataNotExist(uint16 nodeId);
    // Every running leaf whose name id is not 4.
    void SendMsg_ServerList(void* peer);
    // Every running leaf of name id 2.
    void SendMsg_MainServerList(void* peer);
    void SendMsg_DirListEnd(void* peer);
    void SendMsg_DirList1(void* peer);
    void SendMsg_PropInfoList(void* peer);
    void SendMsg_GetPropInfoList();
    void SendMsg_PropInfoListEnd(void* peer);

    // Entry encoders (entry buffers hold 255 bytes); the length byte is
    // the entry's first. Public for the list senders of derived services.
    static int EncodeServerEntry(const ServerData& d, const char* name, uint16 parent, uint8* out);
    static int EncodeDirEntry(uint16 id, uint16 parent, uint8 kind, uint16 nameId, const char* name,
                              uint8* out);
    static int EncodePropEntry(const PropInfoRecord& r, uint8* out);

protected:
    // Size error: logs "<cls>::HandleMessage() invalid msg size (<name>) !"
    // through Error and returns 0x80004005.
    int32 SizeError(const char* cls, const char* name);
    // The tree refused a new leaf at its cap: one log line, then the size
    // error of message `name`.
    // True when the tree refuses a new leaf (MAX_LEAVES or MAX_RECORDS).
    bool TreeRefuses();
    // Logs which cap was passed and reports `name` as a size error.
    int32 TreeFull(const char* name);
    // The list-server requests; 0x80000002 (logged) in the lobby role.
    int32 HandleListServerRequest(uint8 assistant, const void* msg, int size, void* peer);
    virtual void OnClearList(uint32 kind);

    ServerDataList* m_tree;
    PropInfoZList* m_props;
    ZNet2::NetKernel* m_kernel = nullptr;
    ZCriticalSection m_propLock;
    ListRole m_role;

private:
    int32 OnServerList(const void* msg, int size);
    int32 OnDirList(const void* msg, int size);
    int32 OnAddServer(const void* msg, int size);
    int32 OnDelServer(const void* msg, int size);
    int32 OnUpdateUsers(const void* msg, int size);
    int32 OnPropInfoList(const void* msg, int size);
    int32 OnChangeUsers(const void* msg, int size, void* peer);
    void OnServerDataNotExist(const void* msg, int size, void* peer);
    void SendLeaves(void* peer, bool mainServersOnly);

    // Set by a catalogue's end message; the next catalogue replaces the list
    // instead of doubling it.
    bool m_propListComplete = false;
};

}  // namespace NetCore2
