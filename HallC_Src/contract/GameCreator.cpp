// The contract's own part of the creator: the parameter block, the client
// and the level table. What makes and tears down the windows (the game
// window, the room window, the in-game frame and the right frame) lives
// with the lobby's windows (GameCreatorWindows.cpp), so the contract
// includes nothing above it.
#include "GameCreator.h"

#include "GameServerClient.h"
#include "UserLevel.h"

#include <cstring>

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

GameCreator::~GameCreator() { Release(); }

NetCore2::GameServerClient* GameCreator::CreateClient(HWND, DWORD, NetCore2::BaseUserData&) { return nullptr; }

void GameCreator::ReleaseGameServerClient() {
    delete m_pClient;
    m_pClient = nullptr;
}

void GameCreator::RightFrameDeleted(WndGameRightFrame* frame) {
    if (frame && frame == m_pWndGRFrame) m_pWndGRFrame = nullptr;
}

void GameCreator::SetUserLevel(UserLevel* level) {
    if (level == m_pUserLevel) return;
    delete m_pUserLevel;
    m_pUserLevel = level;
}
