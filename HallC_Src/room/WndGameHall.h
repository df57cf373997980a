// WndGameHall: the window of one game room. The lobby frame creates it as
// the module's tab (GameCreator::CreateWndHall); it owns the game-server
// session of the module for its whole life: it connects and logs in,
// handles every event the client posts (WM_ROOM_CLIENTMSG), forwards most
// of them to the in-game frame, carries out the commands of its panes
// (table view, right frame) and its own state steps, reconnects a lost
// connection up to three times on timer 3, and tells the frame
// (WM_HALL_GAMEMODULEMSG) when the room must go.
//
// The windows other parts build (the right frame with user list and chat,
// the table view, the private chats, the in-game frame, the bank, prop,
// recharge, queue, password and web dialogs, message boxes and the
// clipboard) are reached through RoomParts; RoomPartsDefaults stands in
// with the lobby's own where a part is not there.
//
// Threads: everything runs on the user-interface thread except _connect
// (ConnectGSClient's worker), which only connects and posts the result.
// The frame must not release the module while IsBusy: a box inside a
// handler runs a message loop that may deliver the frame's release.
#pragma once

#include "HallApi.h"

#include "HallMessages.h"
#include "Onward.h"
#include "platform/Secret.h"
#include "platform/classlib/ClassLib.h"

#include "Base/ZLock.h"
#include "Base/ZThread.h"
#include "Base/ZType.h"

#include <memory>
#include <string>

class GameCreator;
class WndGameHall;

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
struct GS_MyData;
}  // namespace NetCore2
namespace PropCore {
class CPropManager;
}

// Codes the room posts to the lobby frame (WM_HALL_GAMEMODULEMSG).
enum RoomFrameCode : WPARAM {
    ROOM_TO_FRAME_LEAVE = 1,       // GameCreator*
    ROOM_TO_FRAME_NOCONNECT = 2,   // GameCreator*
    ROOM_TO_FRAME_LOST = 3,        // GameCreator*
    ROOM_TO_FRAME_FULL = 4,        // GameCreator*
    ROOM_TO_FRAME_NOTICE = 5,      // text (an owned copy: PostedTexts)
    ROOM_TO_FRAME_FRIEND = 6,      // GS_UserData*
    ROOM_TO_FRAME_ENEMY = 7,       // GS_UserData*
    ROOM_TO_FRAME_ELSEWHERE = 8,   // the event's value
    ROOM_TO_FRAME_LEVEL = 9,       // RoomLevelRecord*
};

// The room's own state steps (WM_ROOM_STATEMSG).
enum RoomStateCode : WPARAM {
    ROOM_STATE_BANK = 128,
    ROOM_STATE_STRONGBOX = 129,
    ROOM_STATE_ADLINES = 130,
    ROOM_STATE_PROPSALE = 131,
    ROOM_STATE_EXCHANGE = 132,
    ROOM_STATE_RECHARGE = 133,
    ROOM_STATE_RELOGIN = 134,
    ROOM_STATE_SILVER = 135,
    // The login's last step (my game data) is handled: the room is entered
    // and its status line leaves the information pop-up.
    ROOM_STATE_ENTERED = 136,
};

// The room's timers.
constexpr UINT_PTR ROOM_TIMER_ADLINES = 1;
constexpr UINT ROOM_ADLINES_DELAY_MS = 3000;
constexpr UINT_PTR ROOM_TIMER_RECONNECT = 3;
constexpr UINT ROOM_RECONNECT_PERIOD_MS = 6000;
constexpr int ROOM_RECONNECT_ATTEMPTS = 3;

// Control ids of the room's panes.
constexpr UINT IDC_ROOM_HALLVIEW = 10;
constexpr UINT IDC_ROOM_RIGHTFRAME = 11;

// What the room hands the frame with code 9.
struct RoomLevelRecord {
    uint32 dwExperience;  // low 24 bits of the user's value
    uint16 wExp1;
    uint16 wExp2;
    uint16 wLevel;
    uint32 dwMoney;       // money shown: only in plain money rooms, else 0
    uint32 dwCounter;
};

// The windows and services the room uses but does not build. All calls on
// the user-interface thread; texts are code page 936 and plain (the chat
// panel escapes what it shows).
class RoomParts {
public:
    virtual ~RoomParts() = default;

    // ---- the two panes ----
    // Creates the right frame ("GameHallRFrame", id 11) and the table view
    // ("GameHallViewWnd", id 10) as visible children of the room with empty
    // rectangles; false when either is missing.
    virtual bool CreatePanes(WndGameHall& room) = 0;
    virtual void DestroyPanes() = 0;
    virtual CWnd* GetRightFrameWnd() = 0;
    virtual CWnd* GetHallViewWnd() = 0;
    // The right frame's width: its frame width while expanded, else its separator's.
    virtual int GetRightFrameWidth() = 0;

    // ---- the right frame: user list and chat ----
    virtual void ListAddUser(NetCore2::GS_UserData* user) = 0;
    virtual void ListModUser(NetCore2::GS_UserData* user) = 0;
    virtual void ListDelUser(NetCore2::GS_UserData* user) = 0;
    // Empties the list and fills it from the client's table.
    virtual void ListRefill() = 0;
    virtual void ListSort() = 0;
    virtual void ListMoneyName(const char* name) = 0;
    // A line without speaker, and one with the system speaker.
    virtual void InnerChat(const char* text, BYTE r, BYTE g, BYTE b) = 0;
    virtual void SysChat(const char* text, BYTE r, BYTE g, BYTE b) = 0;
    virtual void SwitchChatSystem(int on) = 0;
    // The queued hall chat lines, the loudspeaker head, the prop buttons.
    virtual void UpdateChatList() = 0;
    virtual void UpdateBugleMsg() = 0;
    virtual void RefreshPropBtn() = 0;

    // ---- the table view ----
    virtual void RefreshTable(int table) = 0;
    virtual void RecountTables() = 0;
    virtual void DrawFindUser(NetCore2::GS_UserData* user) = 0;
    // The view's two private-chat preferences: refuse every private line,
    // and hide those of black-listed players.
    virtual void GetPrivateChatRefusals(int& refuseAll, int& hideEnemies) = 0;

    // ---- private chats ----
    virtual void OpenPrivateChat(NetCore2::GS_UserData* user) = 0;
    virtual void PrivateChatArrived() = 0;
    virtual void SetPrivateChatRefusals(int refuseAll, int hideEnemies) = 0;

    // ---- the lobby's prop catalogue ----
    // Fills the game server's props from the main frame's prop list: each
    // record there becomes the client's record of that prop, prices, rate
    // and texts (props the game server does not sell are skipped).
    virtual void CopyPropNames(PropCore::CPropManager& props) = 0;

    // ---- the in-game frame ----
    // Its window, or null when there is none.
    virtual HWND GetGameFrameWindow() = 0;
    // Has the creator make the frame when it has none and creates its
    // window (desktop parent, the title, the theme) when missing, shown
    // maximised and on top; false when there is no frame.
    virtual bool OpenGameFrame(const char* title, DWORD theme) = 0;
    // The frame's ExitWindow (leave the table, close the window).
    virtual void ExitGameFrame() = 0;

    // ---- boxes ----
    // The main frame's information pop-up (null or "" hides it).
    virtual void ShowInfomation(const char* text) = 0;
    // The kit's box owned by the main frame: 1 OK, 2 the second button.
    virtual int ShowBox(const char* text, const char* caption, int seconds, bool twoButtons) = 0;
    // Ends the box shown now (the queue confirmation), if any.
    virtual void EndBox() = 0;
    // The table-password dialog: true with the password on OK.
    virtual bool AskTablePassword(platform::SecretText& password) = 0;
    virtual void CopyToClipboard(const char* text) = 0;

    // ---- dialogs the room owns (each made anew, the old one deleted) ----
    virtual void OpenStrongBox(bool firstPage) = 0;
    virtual void OpenWallet() = 0;
    // Back to the first or the normal page after a bank result.
    virtual void BankDialogsToPage(bool wallet, bool firstPage) = 0;
    virtual void OpenPropSale(uint32 code, uint32 flag, uint32 value) = 0;
    virtual void OpenPropExchange(uint16 prop, uint32 amount) = 0;
    virtual void OpenReCharge() = 0;
    // The recharge dialog's recharge user id (decimal text), member grade
    // and card number; false without a dialog.
    virtual bool ReadReCharge(std::string& userId, int32& grade, std::string& card) = 0;
    // Shows the last card check (1) or deletes the dialog (2).
    virtual void ReChargeChecked(int result) = 0;
    virtual void OpenQueue() = 0;
    virtual void CloseQueue() = 0;
    virtual bool HasQueue() = 0;
    virtual bool QueueVisible() = 0;
    virtual void RefreshQueue() = 0;
    // The web dialogs: 0 loudspeaker purchase, 1 game-coin recharge, 2 silver exchange.
    virtual void OpenWeb(int which, const char* caption, int width, int height, const std::string& url) = 0;
};

class HALL_API WndGameHall : public CWnd {
public:
    explicit WndGameHall(GameCreator* creator);
    ~WndGameHall() override;
    WndGameHall(const WndGameHall&) = delete;
    WndGameHall& operator=(const WndGameHall&) = delete;

    // Before the window is created: the parts to use (not owned; null for
    // the defaults). Tests and modules may replace them.
    void SetParts(RoomParts* parts);
    RoomParts& GetParts() { return *m_parts; }

    GameCreator* GetCreator() const { return m_pCreator; }
    // The creator's client (null before the first connect).
    NetCore2::GameServerClient* GetClient() const;
    // True while one of the window's handlers runs: the frame must not
    // release the module (and so delete this object) under it.
    bool IsBusy() const { return m_handlerDepth > 0; }

    // 1 when the client exists and its connection is made, else 0 (also
    // when a connect of the room already runs: nothing is done then).
    int InitGSClient();
    // For modules: one connect on the worker; the worker posts the result
    // (WM_ROOM_STATEMSG 134 on success) and never touches the windows.
    void ConnectGSClient();
    int _connect();

    int PostToMainFrame(WPARAM code, LPARAM value);
    // Texts the room posts (notices to the frame, system texts to the game
    // frame) go as owned copies (PostedTexts), cut at kPostedTextMax bytes.
    static constexpr size_t kPostedTextMax = 255;
    void PostTextToMainFrame(WPARAM code, const char* text);
    void PostTextToGameFrame(WPARAM event, const char* text);
    void PostStateMsg(WPARAM code, LPARAM value);
    void PostGameFrameMsg(WPARAM code, LPARAM value);
    void ShowInfomation(const char* text);

    // Stores the seat to take once the server confirms the user left his
    // table, and leaves it.
    void ChangeRoom(uint16 table, uint8 seat, const char* password);
    // Asks for the seat when the user is at no table.
    void ComeInRoom(uint16 table, uint8 seat, const char* password);
    bool Exit(bool) { return true; }
    void OptPrivateChat(NetCore2::GS_UserData* user);

    // The seat check before a request (see the .cpp).
    void ComeInRoom_Validate(uint16 table, uint8 seat);
    // False when the user declined to sit with someone he marked unwelcome.
    bool IsEnemySeat(uint16 table);

    // User operations of the panes' menus.
    void OptMyFriend(NetCore2::GS_UserData* user);
    void OptMyEnemy(NetCore2::GS_UserData* user);
    void OptInviteUser(NetCore2::GS_UserData* user);
    void OptWatchUser(NetCore2::GS_UserData* user);
    void OptClipUserName(NetCore2::GS_UserData* user);
    void OptKickUser(NetCore2::GS_UserData* user);
    void OptCutUser(NetCore2::GS_UserData* user);
    void OptJinYanUser(NetCore2::GS_UserData* user);
    void OptForceEndGame(NetCore2::GS_UserData* user);
    void OptBlockadeAccount(NetCore2::GS_UserData* user);

    // Message handlers (each answers 0).
    LRESULT OnClientMsg(WPARAM event, LPARAM value);
    LRESULT OnStateMsg(WPARAM code, LPARAM value);
    LRESULT OnHallViewMsg(WPARAM command, LPARAM value);
    LRESULT OnRightFrameMsg(WPARAM command, LPARAM value);
    LRESULT OnDlgRechargeMsg(WPARAM command, LPARAM value);
    LRESULT OnDlgStrongBoxMsg(WPARAM, LPARAM) { return 0; }
    LRESULT OnDlgQueneMsg(WPARAM command, LPARAM value);

    // The refusal texts (code page 936) for a seat and for a prop operation;
    // the money name and the server's flags fill the variants.
    static std::string GetErrComeInRoomMessage(int code, uint16 serverFlags, const char* moneyName);
    static std::string GetErrPropMessage(int code, uint16 serverFlags, const char* moneyName);
    // An advertisement item as shown: each "%d" becomes the module number,
    // everything else stays text, cut at 511 bytes.
    static std::string FormatAdItem(const std::string& item, int moduleNumber);

    // Test reading.
    bool NoReconnect() const { return m_noReconnect != 0; }
    int ReconnectAttempts() const { return m_reconnectAttempts; }
    uint16 PendingTable() const { return m_pendingTable; }
    uint8 PendingSeat() const { return m_pendingSeat; }
    const RoomLevelRecord& GetLevelRecord() const { return m_level; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Connects, logs in and creates the panes; -1 fails the window. A
    // module's room that needs no game server may override it.
    virtual int OnCreate();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void ResizeFrame();
    // Leave the room: the confirmations, then code 1 to the frame.
    virtual void OnLeaveRoom();

private:
    class ConnectWorker;
    // The table of the clients' events names the handlers below.
    friend struct ClientEventTable;

    // The handlers of the clients' events (ClientEventTable.h), by topic.
    // Each answers whether the event goes on to the in-game frame (Onward;
    // the table says whether it ever does). Kept out of the export list.
    // The connection, the login and the server's notices
    // (WndGameHall_Session.cpp).
    HALL_LOCAL Onward OnConnected(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnConnectionEnded(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnCutMsg(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnServerFull(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLoginOk(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLoginFail(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLoginLock(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLoginInfo(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnServerInfo(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnMyGameData(WPARAM event, LPARAM value);
    // Seats, tables, invitations and the queue (WndGameHall_Seats.cpp).
    HALL_LOCAL Onward OnSeatFail(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnSeatFail21(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnHint(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnIEnteredRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnSeatNotApplied(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnIReady(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserLeftRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnILeftRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnILeftTable(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnRoomChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnGameBeginOrEnd(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnInvite(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnQueueUsers(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnQueueResult(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnQueueFound(WPARAM event, LPARAM value);
    // Users (WndGameHall_Users.cpp).
    HALL_LOCAL Onward OnUsersChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserComeIn(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserRecord(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserLeftServer(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnMoneyChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnOwnRecordChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnExperience(WPARAM event, LPARAM value);
    // Chat (WndGameHall_Chat.cpp).
    HALL_LOCAL Onward OnHallChat(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnRoomChat(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPrivateChat(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnGmRemind(WPARAM event, LPARAM value);
    // Props, bank and e-pay (WndGameHall_Props.cpp).
    HALL_LOCAL Onward OnPropInfo(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserPropInfo(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropBought(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPresentGiven(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropUsed(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPresentArrived(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLittleSpeaker(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnBankResult(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnCardChecked(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPaid(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropExchanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnBankPasswordSet(WPARAM event, LPARAM value);

    DWORD Theme() const;
    int ModuleNumber() const;
    // The game's level table, made once and loaded from "config.txt"'s "level" row.
    void LoadUserLevel();
    void ShowAdLines();
    // True while a connect of the room's client runs: InitGSClient on the
    // window's thread (inside it a proxy's login dialog may run a message
    // loop) or the connect worker. No other connect starts meanwhile.
    bool Connecting() const;
    void OnReconnectTimer();
    void FillLevelRecord(const NetCore2::GS_MyData& me);
    bool PlainMoneyRoom();  // money, neither match nor practice
    void PostBankState();   // 129 with money in the bank, else 128
    void Box(const char* text, int seconds = 0);
    void ChatLine(const char* text, BYTE r, BYTE g, BYTE b);
    void PropText(const std::string& text);
    // A refused prop operation's text (PropText); true when `result` is not success.
    HALL_LOCAL bool PropRefused(int result);
    void OnInvitation(NetCore2::GS_UserData* inviter);
    // The server's reason for cutting the connection, in a system box.
    void ShowCutNotice();
    // What the room does when its connection has ended (OnConnectionEnded).
    void EndConnection();
    // Takes the client's marked user changes and applies them to the list,
    // the table grid and the in-game frame's list.
    void ApplyUserChanges();
    void OnQueueConfirm();
    std::string PropName(uint16 prop);
    std::string WebPageUrl(const char* path, bool recharge, bool withName);

    GameCreator* m_pCreator;
    std::unique_ptr<RoomParts> m_defaults;
    RoomParts* m_parts;
    std::unique_ptr<ConnectWorker> m_worker;
    // Taken by nothing: every handler runs on the window's thread, and the
    // client's records are read under the client's user-table lock. The
    // member stays because modules derive from this exported class and
    // its layout is theirs too.
    ZCriticalSection m_section;
    uint16 m_pendingTable = 0;
    uint8 m_pendingSeat = 0;
    char m_pendingPassword[64] = {};
    uint32 m_propCode = 0;
    uint32 m_propValue = 0;
    uint32 m_propFlag = 0;
    RoomLevelRecord m_level = {};
    uint32 m_noReconnect = 1;
    uint32 m_reconnectAttempts = 0;
    // "获取用户列表......" is up until ROOM_STATE_ENTERED takes it down
    // (a lost connection puts up its own line instead).
    bool m_enterPending = false;
    bool m_queueConfirmShown = false;
    // The connection's cut notice and its box (one byte, as the flag it
    // stands for was).
    enum class CutNotice : uint8 {
        kNone,       // none yet on this connection
        kOpen,       // its box waits for the user
        kOpenEnded,  // its box waits, and the connection has ended meanwhile
        kAnswered,
    };
    CutNotice m_cutNotice = CutNotice::kNone;
    // InitGSClient runs on the window's thread (see Connecting). It stands
    // in the room the flag above leaves before the next field, so the
    // layout game modules derive from keeps its size and offsets.
    bool m_connecting = false;
    int m_handlerDepth = 0;
};

// What a room needs of the lobby that builds it: the parts it starts with
// (the lobby's own: plain panes until the room's panes are built, the kit's
// boxes, the frame's pop-up, the platform clipboard and the web dialog).
// The lobby implements it (WndGameHallParts.cpp) and hands it down with
// HandDownRoomPartsMaker when its library loads, before any room exists.
class RoomPartsMaker {
public:
    virtual std::unique_ptr<RoomParts> MakeDefaults(GameCreator* creator) = 0;

protected:
    ~RoomPartsMaker() = default;
};

// The lobby hands its maker down once; it lives as long as the program.
// Answers the maker handed down before (null for the first). A room made
// while none is handed down has no parts, and its window is refused.
RoomPartsMaker* HandDownRoomPartsMaker(RoomPartsMaker* maker);
