// The game-module contract as far as the game-server client needs it: the
// parameter block the lobby frame hands a module, and GameCreator, the
// factory a module derives from to make its GameServerClient (and, with the
// room client, its windows).
//
// GameCreator is exported by hall; a module's library overrides its virtual
// operations, so their order is part of the contract. The window operations
// (CreateWndGameFrame and ReleaseWndGameFrame before CreateClient;
// CreateWndGame, ReleaseWndGame, CreateWndGRFrame and ReleaseWndGaemRFrame
// after ReleaseGameServerClient) and the window steps of Release belong to
// the room client and join this declaration there; CreateWndHall stays the
// last virtual operation.
#pragma once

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

class GameCreator {
public:
    // What the lobby frame fills and passes to a module's export 1. An
    // in-memory record (it holds pointers): defined by its fields.
    struct _Param {
        uint32 dwServerIP;       // game server, IPv4 in host order
        uint16 wServerPort;      // host order
        uint32 dwRoomID;         // the game server's (room's) id
        char szConfigPath[36];   // the game's "config.txt"
        NetCore2::BaseUserData userData;  // left for the frame to fill
        ZThreadSystem* pThreadSystem;
        WndHallFrame* pHallFrame;
        _LOGIN_ACCOUNT_INFO* pLoginInfo;
        uint32 dwGameKind;       // 0 or 1
        uint32 dwMatchServer;    // 0 or 1
        char szMoneyName[7];
        char szMoneyUnit[7];
        uint32 dwReserved;
        uint32 dwGameID;
        char szGameName[128];
        char szRoomName[128];

        // Clears every field except the user data.
        _Param();
    };

    // Copies the block and clears the six object pointers.
    explicit GameCreator(const _Param& param);
    // Releases what the creator still holds.
    virtual ~GameCreator();
    // One creator owns its client and windows: not copyable.
    GameCreator(const GameCreator&) = delete;
    GameCreator& operator=(const GameCreator&) = delete;

    // The base makes no client; a module returns a new GameServerClient (or
    // a subclass) built with these three arguments. The room window passes
    // WM_USER+206 and then calls the client's Init.
    virtual NetCore2::GameServerClient* CreateClient(HWND roomWindow, DWORD messageNumber,
                                                     NetCore2::BaseUserData& user);
    // Deletes the kept client through its virtual destructor (which waits
    // for its receive thread) and clears the pointer.
    virtual void ReleaseGameServerClient();
    // Makes the room-window object once (a WndGameHall bound to this
    // creator) and keeps it; later calls return the kept object. Null when
    // it cannot be made. The caller creates the window itself.
    virtual WndGameHall* CreateWndHall();

    // The client part of the release: the connection is closed and its
    // receive thread waited for, then the client is released (virtually).
    // A second call does nothing.
    void Release();
    // Destroys the room window and deletes its object (nothing when none).
    void ReleaseWndHall();
    WndGameHall* GetWndHall() const { return m_pWndHall; }

    const _Param& GetParam() const { return m_param; }
    NetCore2::GameServerClient* GetGameServerClient() const { return m_pClient; }
    // Keeps the client made by CreateClient (the room window stores it).
    void SetGameServerClient(NetCore2::GameServerClient* client) { m_pClient = client; }

protected:
    _Param m_param;
    UserLevel* m_pUserLevel = nullptr;
    NetCore2::GameServerClient* m_pClient = nullptr;
    WndGameHall* m_pWndHall = nullptr;
    WndGameFrame* m_pWndGameFrame = nullptr;
    CWndGame* m_pWndGame = nullptr;
    WndGameRightFrame* m_pWndGRFrame = nullptr;
};
