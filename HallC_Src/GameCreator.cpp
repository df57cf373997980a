/*
 * Holds the parameter block and owns the client and room window that a module makes. The
 * destructor releases the client first and then the window.
 */
#include "GameCreator.h"

#include "GameServerClient.h"
#include "WndGameHall.h"

#include <cstring>

// userData is left as its own constructor made it; every other field starts at zero or null.
GameCreator::_Param::_Param() {
    dwServerIP = 0;
    wServerPort = 0;
    dwRoomID = 0;
    std::memset(szConfigPath, 0, sizeof szConfigPath);
    pThreadSystem = nullptr;
    pHallFrame = nullptr;
    pLoginInfo = nullptr;
    dwGameKind = 0;
    dwMatchServer = 0;
    std::memset(szMoneyName, 0, sizeof szMoneyName);
    std::memset(szMoneyUnit, 0, sizeof szMoneyUnit);
    dwReserved = 0;
    dwGameID = 0;
    std::memset(szGameName, 0, sizeof szGameName);
    std::memset(szRoomName, 0, sizeof szRoomName);
}

GameCreator::GameCreator(const _Param& param) : m_param(param) {}

// The client is released before the room window it reports to.
GameCreator::~GameCreator() {
    Release();
    ReleaseWndHall();
}

NetCore2::GameServerClient* GameCreator::CreateClient(HWND, DWORD, NetCore2::BaseUserData&) { return nullptr; }

void GameCreator::ReleaseGameServerClient() {
    delete m_pClient;
    m_pClient = nullptr;
}

void GameCreator::Release() {
    // Waits only when the client has a network kernel; a client that never connected is deleted
    // directly.
    if (m_pClient && m_pClient->GetNetKernel()) m_pClient->Wait_Release();
    // Virtual, so a module's override frees what the module allocated; from
    // the destructor the base operation runs, which is the right one for a
    // client the base made.
    if (m_pClient) ReleaseGameServerClient();
}

WndGameHall* GameCreator::CreateWndHall() {
    if (!m_pWndHall) m_pWndHall = new WndGameHall(this);
    return m_pWndHall;
}

void GameCreator::ReleaseWndHall() {
    if (!m_pWndHall) return;
    // DestroyWindow is called only when a window was created; the object is deleted either way.
    if (m_pWndHall->GetSafeHwnd()) m_pWndHall->DestroyWindow();
    delete m_pWndHall;
    m_pWndHall = nullptr;
}
