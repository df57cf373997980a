// GSC_GameModule: the room session of a game-server client, the part of the
// conversation that belongs to the table at which I sit or watch. It knows
// my room, seat and room record, keeps the room chat queue, the game-end
// vote text, the fees, bonus, treasure box and base money of the table, and
// parses the room messages of main id 4 that the game-server client passes
// on. A game module may derive from it (through the client's virtual
// CreateGameModule) to add its own messages on other main ids.
//
// Handlers run on the connection's receive thread and requests on the
// window thread; the session's own state is guarded by its lock, my record
// by the user table's. Like the client's, the session's requests go out
// only once the server has accepted the login (when the client gave it its
// send gate; see CanSend for why).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZState.h"
#include "Base/ZType.h"
#include "ClientWorker.h"
#include "GSC_ChatQueue.h"
#include "GSC_RoomData.h"
#include "GSC_UserDataManage.h"
#include "GameServerInfo.h"
#include "RecordStore.h"

#include <atomic>

namespace ZNet2 {
class NetKernel;
}

namespace NetCore2 {

// The three values of a prop presented at the table (event 0x4004003C).
struct VARNICK25_API GS_PresentPropRecord {
    uint32 dwValue1;
    uint32 dwValue2;
    uint32 dwValue3;
};

class VARNICK25_API GSC_GameModule : public ClientWorker {
public:
    static constexpr size_t GAMEEND_TEXT_SIZE = 128;
    static constexpr size_t PROPS_TEXT_SIZE = 65;

    GSC_GameModule(HWND window, UINT messageNumber, ZNet2::NetKernel* connection, GSC_UserDataManage* users,
                   GameServerInfo* info);
    virtual ~GSC_GameModule();
    GSC_GameModule(const GSC_GameModule&) = delete;
    GSC_GameModule& operator=(const GSC_GameModule&) = delete;

    // Main id 4 room messages; main id 6 is accepted silently; any other
    // main id is refused (0x80000001, with the error report).
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    void PeerCut(void* peer) override {}

    virtual bool UserLeftIsRunAway() { return false; }
    virtual const char* GetUsedPropsStr(ZState<unsigned char> flags);
    virtual const char* GetMoneyName();
    virtual const char* GetMoneyUnit();
    virtual const char* GetScoreName();
    virtual const char* GetScoreUnit();
    virtual void SetRule(BYTE a, BYTE b, int32 value) {}

    // Requests (main id 4). ZOK when sent; VARNICK_E_INVALIDARG for a text
    // too long; ZFAIL when nothing could be sent (no connection, or the
    // login is not accepted yet).
    int32 SendChatVoice(BYTE voice);
    int32 RequestGameEnd(const char* text);  // at most 127 characters
    int32 AgreeGameEnd();
    int32 NotAgreeGameEnd();
    int32 IAmReady();
    int32 LeftRoom();
    int32 SendChatData(const char* text, BYTE r, BYTE g, BYTE b);  // at most GS_CHAT_MAX_TEXT bytes

    // Entering and leaving (the game-server client calls these with the
    // user table's lock held).
    void ComeInRoom(WORD room, BYTE seat, GSC_RoomData* roomData);
    void WatcherComeInRoom(WORD room, BYTE seat, GSC_RoomData* roomData);
    // The session has no room any more (also when the room table is replaced).
    void UserLeft();
    void GameBegin();
    void GameEnd();
    void SetGamePoint(int32 point);

    BYTE GetMyStation();
    WORD GetMyRoomID();
    GSC_RoomData* GetMyRoomData();
    WORD GetSessionRoom();
    bool IsPlaying();
    // The pending game-end text, null when none. The copying form reads it
    // under the session's lock; false when none.
    const char* GetRequestGameEndString();
    bool GetRequestGameEndString(char* out, size_t size);
    int32 GetGamePoint();
    int32 GetTreasureBoxAmount();
    int32 GetBonusAmount();
    BYTE GetBonusUserStation();
    bool IsScoreGame() const { return m_info && m_info->IsScoreGame(); }
    bool IsMoneyGame() const { return m_info && m_info->IsMoneyGame(); }
    int32 GetBaseMoney();
    uint16 GetPortion() const { return m_info ? m_info->wPortion : 0; }
    uint8 GetRuleId() const { return m_info ? m_info->byRuleId : 0; }
    bool IsWatcher();
    bool IsCutting();
    GS_UserData* GetUser(BYTE seat);
    const char* GetUserNameA(BYTE seat);
    // Pops one room chat record: 0, or 0x80004005 when none.
    int32 GetChatData(_GS_Hall_UserChat& out) { return m_roomChat.GetData(out); }
    // Queues a room chat record and posts 0x40040010 (also system lines).
    void AddRoomChat(const _GS_Hall_UserChat& rec);

    // Server seat to the seat drawn at the local table, where I am seat 1:
    // 0 for a seat outside 1..seats per room, or while I have no seat.
    BYTE StationToLocal(BYTE seat);

    // Logs the text and returns code; a text under 256 bytes also goes to
    // the server as the error report (assistant 61).
    int32 Error(void* peer, int32 code, const char* text);
    // Posts an event to the session's window (UserRequestMsg_Client).
    void PostEvent(WPARAM w, LPARAM l) { Notify(w, l); }
    // A head-only message on the session's connection.
    int32 SendEmpty(uint8 mainId, uint8 assistant);

    // Set by the game-server client: requests wait for its login.
    void SetSendGate(const std::atomic<bool>* gate) { m_gate = gate; }
    ZNet2::NetKernel* GetConnection() const { return m_kernel; }
    GameServerInfo* GetServerInfo() const { return m_info; }

protected:
    // The session's requests wait for the client's login gate too, though
    // they could go out on the bare connection. A game server takes
    // requests on a connection only once it has accepted that connection's
    // login, which is why the client holds its own back; the session's are
    // no different: each speaks of my table (ready, leave, table chat, the
    // game-end vote, a module's game messages), and until the login is
    // accepted (after a reconnect, or a new login on the same connection)
    // the server knows no user on this connection who sits there. Sent
    // anyway, IAmReady would mark me ready in the window for a request the
    // server never applies. Held back, the request answers ZFAIL and
    // changes nothing.
    bool CanSend() const { return m_kernel && (!m_gate || m_gate->load()); }
    // Sends one finished message; false when it could not go out.
    bool SendMsg(void* peer, const void* msg, int len);

    ZNet2::NetKernel* m_kernel;
    GSC_UserDataManage* m_users;
    GameServerInfo* m_info;

private:
    void Enter(WORD room, BYTE seat, GSC_RoomData* roomData, bool watcher);

    ZCriticalSection m_lock;
    WORD m_wRoom = 0;
    BYTE m_bySeat = 0;
    GSC_RoomData* m_pRoomData = nullptr;
    int32 m_nGamePoint = 0;
    char m_szGameEnd[GAMEEND_TEXT_SIZE] = {};
    GSC_ChatQueue m_roomChat;
    int32 m_nTreasureBox = 0;
    int32 m_nBonus = 0;
    BYTE m_byBonusSeat = 0;
    char m_szPropsInUse[PROPS_TEXT_SIZE] = {};
    int32 m_nBaseMoney = 0;
    const std::atomic<bool>* m_gate = nullptr;
    RecordStore<GS_PresentPropRecord> m_presents;
};

}  // namespace NetCore2
