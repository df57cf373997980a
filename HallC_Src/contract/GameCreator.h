// The game-module contract: the parameter block the lobby frame hands a
// module, and GameCreator, the factory a module derives from to make its
// game-server client and its windows.
//
// GameCreator is exported by hall; a module's library overrides its virtual
// operations, so their order is part of the contract and stays as declared
// here (CreateWndHall, which the lobby's own tests override, comes last).
//
// Ownership. The module allocates its creator (export 1) and frees it in
// export 3, which must call Release() before `delete`: the destructor runs
// Release too, but from a base destructor the virtual release operations
// reach only the base versions, so a module's overrides would not run and
// what the module allocated would be freed by the lobby. The client and the
// three game windows are made by the virtual Create... operations and freed
// by the matching Release... ones, so each object is freed by the code that
// allocated it. The room window is the lobby's (CreateWndHall, Release).
// The in-game frame deletes the right frame it took from CreateWndGRFrame
// and tells the creator (RightFrameDeleted), so the creator never touches
// it again. A creator owns these objects alone: it is not copyable.
//
// Every operation runs on the user-interface thread.
#pragma once

#include "HallApi.h"

#include "Base/ZType.h"
#include "MainServerData.h"
#include "platform/Types.h"

class ZThreadSystem;
class WndHallFrame;
class WndGameHall;
class WndGameFrame;
class WndGameRightFrame;
class CWndGame;
class UserLevel;
struct _LOGIN_ACCOUNT_INFO;

namespace NetCore2 {
class GameServerClient;
}

class HALL_API GameCreator {
public:
    // What the lobby frame fills and passes to a module's export 1. An
    // in-memory record (it holds pointers): defined by its fields.
    struct _Param {
        uint32 dwServerIP;       // game server, IPv4 in host order
        uint16 wServerPort;      // host order
        uint32 dwRoomID;         // the game server's (room's) id
        // The game's "config.txt". Thirty-six bytes, as the declaration
        // modules are built against has always had it: they read the user
        // record and everything after it at the places these widths give,
        // so the field keeps its width although the frame's path (a game
        // folder of at most 16 characters, then "\config.txt") always ends
        // within 32. The constructor clears all of it, so a module reading
        // the field whole finds no stray bytes.
        char szConfigPath[36];
        NetCore2::BaseUserData userData;  // left for the frame to fill
        ZThreadSystem* pThreadSystem;
        WndHallFrame* pHallFrame;
        _LOGIN_ACCOUNT_INFO* pLoginInfo;
        uint32 dwGameKind;       // 0 or 1
        uint32 dwMatchServer;    // 0 or 1
        char szMoneyName[7];     // the room window sets "银子"
        char szMoneyUnit[7];     // the room window sets "两"
        uint32 dwReserved;
        uint32 dwGameID;
        char szGameName[128];
        char szRoomName[128];

        // Clears every field except the user data.
        _Param();
    };

    // Copies the block and clears the six object pointers.
    explicit GameCreator(const _Param& param);
    // Runs Release (see the ownership note above).
    virtual ~GameCreator();
    // One creator owns its client and windows: not copyable.
    GameCreator(const GameCreator&) = delete;
    GameCreator& operator=(const GameCreator&) = delete;

    // ---- virtual operations, in slot order ----
    // A new in-game frame from "hall\gameframe\gameframe.ini" when the file
    // the path field names exists (else null); a frame still kept is
    // released first. The caller creates its window.
    virtual WndGameFrame* CreateWndGameFrame();
    // When a frame is kept: its window (if any) is asked to close
    // (ExitWindow), the object is deleted and the pointer cleared.
    virtual void ReleaseWndGameFrame();
    // The base makes no client; a module returns a new GameServerClient (or
    // a subclass) built with these three arguments. The room window passes
    // WM_ROOM_CLIENTMSG (WM_USER+206) and then calls the client's Init.
    virtual NetCore2::GameServerClient* CreateClient(HWND roomWindow, DWORD messageNumber,
                                                     NetCore2::BaseUserData& user);
    // Deletes the kept client through its virtual destructor and clears the
    // pointer. Release waits for its receive thread first.
    virtual void ReleaseGameServerClient();
    // Makes the game window once and keeps it; later calls return it.
    virtual CWndGame* CreateWndGame();
    // When kept: destroys its window (if any), deletes it, clears the pointer.
    virtual void ReleaseWndGame();
    // Makes the in-game right frame once and keeps it; later calls return
    // it (until the in-game frame deletes it; then a new one is made).
    virtual WndGameRightFrame* CreateWndGRFrame();
    // When kept: destroys its window (if any), deletes it, clears the
    // pointer. The in-game frame owns the right frame it took, so Release
    // calls this only for a right frame no frame took.
    virtual void ReleaseWndGaemRFrame();
    // Makes the room-window object once (a WndGameHall bound to this
    // creator) and keeps it; later calls return the kept object. Null when
    // it cannot be made. The caller creates the window itself.
    virtual WndGameHall* CreateWndHall();

    // ---- non-virtual operations ----
    // Tears everything down, in this order: the windows of the game window,
    // the in-game frame and the right frame are destroyed; the client's
    // connection is closed and its receive thread waited for; the client,
    // the game window and the in-game frame are released through the
    // virtual operations (and a right frame no in-game frame took); the room
    // window is destroyed and deleted; the level table is deleted. Every step tests its pointer, so a second
    // call (and the destructor after it) does nothing.
    void Release();
    // Destroys the room window and deletes its object (nothing when none).
    void ReleaseWndHall();
    // Shows the text in the lobby frame's information pop-up; a null or
    // empty text hides it.
    void ShowInfomation(const char* text);
    // The in-game frame tells the creator it deleted this right frame.
    void RightFrameDeleted(WndGameRightFrame* frame);

    const _Param& GetParam() const { return m_param; }
    _Param& GetParam() { return m_param; }
    NetCore2::GameServerClient* GetGameServerClient() const { return m_pClient; }
    // Keeps the client made by CreateClient (the room window stores it).
    void SetGameServerClient(NetCore2::GameServerClient* client) { m_pClient = client; }
    WndGameHall* GetWndHall() const { return m_pWndHall; }
    WndGameFrame* GetWndGameFrame() const { return m_pWndGameFrame; }
    CWndGame* GetWndGame() const { return m_pWndGame; }
    WndGameRightFrame* GetWndGRFrame() const { return m_pWndGRFrame; }
    // The game's level table, made by the room window; the creator owns it
    // (a new one replaces and deletes the old one) and deletes it in Release.
    UserLevel* GetUserLevel() const { return m_pUserLevel; }
    void SetUserLevel(UserLevel* level);

protected:
    _Param m_param;
    UserLevel* m_pUserLevel = nullptr;
    NetCore2::GameServerClient* m_pClient = nullptr;
    WndGameHall* m_pWndHall = nullptr;
    WndGameFrame* m_pWndGameFrame = nullptr;
    CWndGame* m_pWndGame = nullptr;
    WndGameRightFrame* m_pWndGRFrame = nullptr;
};
