// GameServerClient: the conversation with one game server (main id 4). It
// owns the connection, logs in, keeps the server's user table, rooms and
// chat queues, parses every message on the connection's receive thread,
// answers the server's keep-alive, and posts lobby events (group 0x4004) to
// the room window that created it. Main id 8 goes to the embedded props,
// bank and e-pay client; other main ids, and main-id-4 messages it does not
// know, go to the room session (GSC_GameModule).
//
// A game module's GameCreator::CreateClient makes it; a module may derive
// from it and override CreateGameModule to supply its own room session and
// call SetServerInfo with the game's seats per room.
//
// Lifetimes: every record an event names (users, rooms, result records)
// stays readable while the client lives. A user who leaves keeps its record
// (with its last data) until many later departures have passed (see
// GSC_UserDataManage: long after the window handled the events naming it);
// a server information that replaces the rooms clears them in place, in
// bounded steps, or keeps the old table beside the new one, and resets the
// session, so no pointer a window holds ever dangles. At most
// GSC_UserDataManage::MAX_USERS users: a list or arrival past it ends the
// connection as a size error.
//
// Threads and locks: handlers run on the receive thread, requests and
// getters on the window thread. The user table's lock guards users, my
// record, the room table and the rooms' members (GetLock; LockUserList
// around reads of record fields); the client's own lock guards its texts
// and the server information (CopyGameServerInfo); flags are atomic. Lock
// order: the window's own lock, then the user table's, then the session's,
// then a room's.
//
// Events: a window whose queue a flood of other users' events has filled
// still gets the events of my own session (the login's answers, my seat, my
// room, my table's game beginning and ending, the cut notice;
// ClientWorker::NotifyOwn) and every chat line (a mark stands for lines
// whose own events were refused; GSC_ChatQueue).
//
// Sending: only the logins go out before the server accepts the login
// (GS_HALL_LOGIN_OK); a login, and a cut, close that gate again. Requests
// answer ZOK when handed to the connection, VARNICK_E_INVALIDARG for an
// argument that does not fit its field (nothing sent), ZFAIL when nothing
// could be sent.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ClientWorker.h"
#include "GMModule.h"
#include "GSC_ChatQueue.h"
#include "GSC_GameModule.h"
#include "GSC_RoomData.h"
#include "GSC_UserDataManage.h"
#include "GS_UserWire.h"
#include "GameServerDefs.h"
#include "GameServerInfo.h"
#include "MainServerData.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "PropClient.h"
#include "PropManager.h"
#include "RecordStore.h"
#include "UserChangeJournal.h"
#include "ZNet2/TCPClient_Socks5.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ZThreadSystem;

namespace NetCore2 {

// The text posted with EV_GS_HINT.
struct VARNICK25_API GS_HintText {
    char szText[256];
};

class VARNICK25_API GameServerClient : public ClientWorker {
public:
    static constexpr size_t TEXT_SIZE = 256;
    static constexpr size_t TABLE_PASSWORD_MAX = 32;
    // The word in my record's table password that means "no password".
    static constexpr char PASSWORD_PLACEHOLDER[] = "Harlowen";
    static constexpr size_t LEFT_USERS_MAX = 4096;
    // Rooms cleared per hold of the user table's lock when a server
    // information replaces the rooms.
    static constexpr int ROOM_CLEAR_STEP = 1024;

    // Creates the client's own connection.
    GameServerClient(HWND window, DWORD messageNumber, const BaseUserData& me);
    // Speaks over `connection`, which it neither owns nor releases (tests
    // and tools that feed HandleMessage themselves).
    GameServerClient(HWND window, DWORD messageNumber, const BaseUserData& me, ZNet2::NetKernel* connection);
    // Closes the connection and waits for its receive thread, then frees
    // the session, the room tables and the prop catalogue.
    virtual ~GameServerClient();
    GameServerClient(const GameServerClient&) = delete;
    GameServerClient& operator=(const GameServerClient&) = delete;

    // Thread system, room session, then the connection's Init (0 when
    // connected). ZFAIL when the session cannot be made.
    int32 Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
               sockaddr_in* proxy, const char* proxyUser, const char* proxyPassword);
    // Offline: 10 rooms announced, a table of one room, and I sit in room 1,
    // seat 1.
    int32 Init_NoClient();
    virtual GSC_GameModule* CreateGameModule(HWND window, DWORD messageNumber, ZNet2::NetKernel* connection,
                                             GSC_UserDataManage* users, GameServerInfo* info);
    virtual void ReleaseGameModule();

    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    // My room and seat are cleared, sending stops, 0x40040001 is posted.
    void PeerCut(void* peer) override;

    // The connection (null for a client built over a given one).
    ZNet2::TCPClient_Socks5* GetNetKernel() const { return m_pClient.get(); }
    void Release();
    void Wait_Release();

    // ---- requests ----
    int32 Login();
    int32 LoginEx(const char* account, DWORD value);
    int32 LoginEx29(const char* account, const BYTE block[16], DWORD value);
    int32 SendChatData(const char* text, BYTE r, BYTE g, BYTE b);  // at most GS_CHAT_MAX_TEXT bytes
    int32 Config();
    int32 Config29();
    int32 ComeInRoom(WORD room, BYTE seat);
    int32 ComeInRoomPsw(WORD room, BYTE seat, const char* password);  // at most 32 characters
    int32 CutUser(const DWORD& id);
    int32 KickUser(const DWORD& id);
    int32 JinYan(const DWORD& id);
    int32 EndGame(WORD room);
    int32 SendMsg_GMMsg(const DWORD& id, const char* text);
    int32 SendMsg_GMMsg_Room(WORD room, const char* text);
    int32 SendChatVoice(BYTE voice);
    int32 SendMsg_Invite(const DWORD& id);
    int32 RequestGame(BYTE a, BYTE b, BYTE c);
    int32 FreezeAccount(const DWORD& id);
    // The room window's forms with a user record (null sends nothing).
    int32 SendMsg_Invite(const GS_UserData* user);
    int32 KickUser(const GS_UserData* user);
    int32 CutUser(const GS_UserData* user);
    int32 JinYan(const GS_UserData* user);
    int32 FreezeAccount(const GS_UserData* user);
    int32 Quene(bool join, int32 value, BYTE b);
    int32 RequestGameEnd(const char* text);
    int32 AgreeGameEnd();
    int32 NotAgreeGameEnd();
    int32 AddFriend(const DWORD& id);
    int32 DelFriend(const DWORD& id);
    int32 AddEnemy(const DWORD& id);
    int32 DelEnemy(const DWORD& id);
    int32 AllowWatcher(bool allow);
    int32 IAmReady();
    int32 LeftRoom();
    int32 SendRoomChatData(const char* text, BYTE r, BYTE g, BYTE b);
    int32 QueneConfirm(bool yes);
    int32 ShiftPresentProp(WORD prop, DWORD toUser, int16 count);
    int32 SendPrivateChatData(const char* text, DWORD toUser, BYTE r, BYTE g, BYTE b);  // at most GS_PRIVATECHAT_MAX_TEXT
    // The error report with the text cut to 255 bytes, then Wait_Release.
    int32 SendMsg_WaitRelease(const char* text);
    int32 Upload(const DWORD& id, BYTE value, const char* text);

    // ---- getters ----
    BYTE GetMyStation();
    WORD GetMyRoomID();
    bool HasSafeRoomManager();
    void LockUserList() { m_users.Lock(); }
    void UnlockUserList() { m_users.Unlock(); }
    // The shared login-information / game-master reminder text. The
    // copying form reads it under the client's lock.
    const char* GetLoginInfo() const { return m_szLoginInfo; }
    void GetLoginInfo(char* out, size_t size);
    bool GetLoginStatu() const { return m_bLoginStatus.load(); }
    void SetLoginInfo() { m_bLoginStatus = false; }
    // The server's cut notice text (EV_GS_CUTMSG); empty when none.
    void GetCutMsg(char* out, size_t size);
    int32 GetRoomNums();
    int32 GetRoomMaxUserNums();
    bool RoomIDIsValid(WORD room);
    bool RoomStationIsValid(BYTE seat);
    bool IAmGM();
    bool CanChat() const { return m_bChatAllowed.load(); }
    void NoChatFinished() { m_bChatAllowed = true; }
    uint32 GetGMID() const { return m_dwGMID.load(); }
    bool IsPlaying();
    const char* GetRequestGameEndString();
    bool IsQueneing() const { return m_bQueueing.load(); }
    uint16 GetUsersInQuene() const { return m_wQueueUsers.load(); }
    uint8 GetMinQueneUsers() const { return m_byQueueMin.load(); }
    uint8 GetAgreeQueneUsers() const { return m_byQueueAgree.load(); }
    PropCore::CPropManager* GetPropManagerLP() { return m_pPropManager.get(); }
    PropCore::CPropClient* GetPropClientLP() { return &m_prop; }
    bool IsClient20() const { return m_bClient20.load(); }
    bool IsSendEnabled() const { return m_bSendEnabled.load(); }
    bool CanRequestSeat() const { return m_bSeatRequest.load(); }
    const char* GetMoneyName() { return m_info.szMoneyName; }
    const char* GetMoneyUnit() { return m_info.szMoneyUnit; }
    const char* GetScoreName() { return m_info.szScoreName; }
    const char* GetScoreUnit() { return m_info.szScoreUnit; }
    uint8 GetRuleId();
    GameServerInfo* GetGameServerInfoLP() { return &m_info; }
    void CopyGameServerInfo(GameServerInfo& out);
    GSC_RoomData* GetRoomData(int room);
    void GetUser(GS_UserData*& out, void*& iterator) { m_users.GetData(out, iterator); }
    GS_UserData* FindUser(const DWORD& id) { return m_users.FindUser(id); }
    GSC_UserDataManage* GetUserDataManage() { return &m_users; }
    GS_MyData& GetMyData() { return m_users.GetMyData(); }
    GSC_GameModule* GetGameModule() const { return m_pGameModule; }
    bool IAmCutUser();
    bool IAmRoomMaster();
    BYTE StationToLocal(BYTE seat);
    int32 GetChatData(_GS_Hall_UserChat& out) { return m_chat.GetData(out); }
    int32 GetPrivateChatData(_GS_Private_Chat& out) { return m_chat.GetData(out); }
    int32 GetRoomChatData(_GS_Hall_UserChat& out);
    // The oldest departed user not fetched yet: its id, its record's first
    // line (balances, results, room, seat, flags, rights) and nickname as
    // they were when it left; the other fields of `out` read as cleared.
    // ZFAIL when none waits. The queue keeps the last LEFT_USERS_MAX.
    int32 GetUserLeftData(GS_UserData& out);
    // The users and tables changed since the last take (EV_GS_USERS_CHANGED
    // tells there are some); `out` is cleared first. A window applies them
    // holding LockUserList, reading each user by id (UserChangeJournal.h).
    void TakeUserChanges(UserChangeBatch& out);
    // The record user `id` has now: my own record when `id` is mine, else
    // the table's, or null when the user is no longer in the table. This is
    // how a window reads a change batch's users; call it, and read the
    // record's fields, holding LockUserList (the receive thread may replace
    // or retire the record as soon as the lock is let go).
    GS_UserData* FindUserOrMe(uint32 id) {
        GS_UserData& me = m_users.GetMyData();
        return me.dwUserID == id ? &me : m_users.FindUser(id);
    }

protected:
    void SetServerInfo(int seatsPerRoom, int joinValue, int valueB, bool serverSwitch);
    // Creates the room session once (Init calls it).
    bool EnsureGameModule();

private:
    void Construct();
    bool CanSend() const { return m_kernel && m_bSendEnabled.load(); }
    int32 Send(MsgBuilder& m, bool beforeLogin = false);
    int32 SendId(uint8 assistant, uint32 id);
    int32 SendLogin(MsgBuilder& m);
    int32 SendConfig(bool form29);
    int32 ReportError(void* peer, int32 code, const char* text);
    int32 SizeError(void* peer, const char* name);
    // The size error of a message whose size its id's rule refuses.
    int32 RefuseSize(void* peer, uint8 id);
    // A game-server message (main id 4) checked against its size rule.
    int32 OnServerMessage(const MsgReader& in, uint8 id, void* peer, void* kernel);
    // A message for the room session (null: none to take it).
    int32 ToSession(void* msg, int len, void* peer, void* kernel);

    // Handlers; each called with the message checked against its size.
    // A record that would pass the user table's cap ends the connection as
    // a size error of the message `name`.
    int32 OnUserList(const MsgReader& in, UserForm form, void* peer, const char* name);
    int32 OnUserComeIn(const MsgReader& in, UserForm form, void* peer, const char* name);
    // A new user (no live record `known`) past the caps; table lock held.
    bool RefusedByCap(const GS_UserData* known);
    int32 UserCapError(void* peer, const char* name);
    void OnSeat(const MsgReader& in, uint8 id);
    void OnUserReady(const MsgReader& in);
    void OnUserLeftRoom(const MsgReader& in);
    void OnILeftRoom(WPARAM event);
    void OnUserLeft(const MsgReader& in);
    void OnCutUserReturn(const MsgReader& in);
    void OnGameBegin(WORD room);
    void OnGameEnd(WORD room);
    void OnServerInfo(const MsgReader& in, bool form21);
    void OnSysMsg(const MsgReader& in);
    void OnChat(const MsgReader& in, bool privately);
    void OnHint(const MsgReader& in);
    void AnswerKeepAlive();

    // Which records an update by id may reach: mine too, or only the table's.
    enum class UserScope { MeOrTable, Table };
    // Under the table lock: finds the record of `id` in `scope` and calls
    // fn(record); returns the record when found and fn returned true, else
    // null (the caller then posts nothing).
    template <class Fn>
    GS_UserData* UpdateUser(uint32 id, UserScope scope, Fn fn) {
        ZAutoLock table(m_users.GetLock());
        uint8* note;
        GS_UserData* rec = scope == UserScope::MeOrTable ? Who(id, note) : m_users.FindHeld(id, note);
        if (!rec) return nullptr;
        NoteUser(*rec, note);
        NoteTable(rec->wRoomID);
        return fn(*rec) ? rec : nullptr;
    }
    // With the table lock held: the user of the live record `user` (mine or
    // one of the table's; his journal note, from his lookup, at `note`) is
    // about to change, or a newcomer arrives, or a user joins or leaves
    // `table`; HandleMessage posts the mark when one is due.
    void NoteUser(GS_UserData& user, uint8* note) {
        if (note ? m_changes.Touch(user.dwUserID, &user, *note) : m_changes.Touch(user.dwUserID, &user))
            m_usersChangedDue = true;
    }
    void NoteUser(GS_UserData& user) { NoteUser(user, m_users.NoteHeld(user)); }
    // A newcomer `id` whose record the table has just made (his journal
    // note at `note`).
    void NoteNewUser(uint32 id, uint8& note) {
        if (m_changes.TouchNewcomer(id, note)) m_usersChangedDue = true;
    }
    void NoteTable(WORD table) {
        if (table != 0 && m_changes.TouchTable(table)) m_usersChangedDue = true;
    }
    // The users seated at the valid table `room` and the table, whose
    // game begins or ends.
    void NoteTablePlayers(WORD room);
    // The same for my table, whose game the room session began or ended;
    // takes the table lock.
    void NoteMyTablePlayers(WORD room);
    void NoteAllUsers() {
        if (m_changes.TouchAll()) m_usersChangedDue = true;
    }

    // With the table lock held.
    // The user record at `at` (lying whole inside the message:
    // UserRecordSize) stored for `known`, the user's live record (FindHeld),
    // or for a newcomer; null when no record is left (caps, memory).
    GS_UserData* StoreUserRecord(const MsgReader& in, int at, UserForm form, uint32 seconds, GS_UserData* known,
                                 uint8* knownNote);
    // My record or a table record, or null; `note` its journal note.
    GS_UserData* Who(uint32 id, uint8*& note);
    void RemoveFromRoom(GS_UserData* user);
    // Keeps a departed user for GetUserLeftData (the oldest goes when full).
    void KeepLeftUser(const GS_UserData& rec);
    bool RoomValid(WORD room) const { return m_pRooms && m_pRooms->ValidRoomID(room); }
    int SeatLimit();
    WORD MyRoom() { return m_users.GetMyData().wRoomID; }

    std::unique_ptr<ZNet2::TCPClient_Socks5> m_pClient;
    ZNet2::NetKernel* m_kernel = nullptr;
    GSC_UserDataManage m_users;
    GSC_GameModule* m_pGameModule = nullptr;
    GSC_RoomManager* m_pRooms = nullptr;  // the current table (one of m_roomTables)
    std::vector<std::unique_ptr<GSC_RoomManager>> m_roomTables;
    GSC_ChatQueue m_chat;
    // Departed users for GetUserLeftData: a ring, oldest at m_leftHead.
    std::vector<GS_LeftUser> m_leftUsers;
    size_t m_leftHead = 0;
    size_t m_leftCount = 0;
    uint64 m_leftDropped = 0;
    GMModule_GSClient m_gm;
    std::atomic<bool> m_bSeatRequest{true};
    std::atomic<bool> m_bChatAllowed{true};
    std::atomic<uint32> m_dwGMID{0};
    ZCriticalSection m_lock;  // texts and the server information
    char m_szLoginInfo[TEXT_SIZE] = {};
    char m_szCutMsg[TEXT_SIZE] = {};
    std::atomic<bool> m_bSendEnabled{false};
    GameServerInfo m_info;
    std::atomic<bool> m_bLoginStatus{false};
    std::atomic<bool> m_bQueueing{false};
    std::atomic<uint16> m_wQueueUsers{0};
    std::atomic<uint8> m_byQueueMin{0};
    std::atomic<uint8> m_byQueueAgree{0};
    std::unique_ptr<PropCore::CPropManager> m_pPropManager;
    PropCore::CPropClient m_prop;
    std::atomic<bool> m_bClient20{false};
    std::atomic<uint16> m_wServerFlags{0};  // a copy of m_info's, read without the lock
    RecordStore<GS_HintText, 1024> m_hints;
    // Changes the window has not taken (table lock), and whether the
    // message being handled raised the mark (the receive thread's own).
    UserChangeJournal m_changes;
    bool m_usersChangedDue = false;
};

}  // namespace NetCore2
