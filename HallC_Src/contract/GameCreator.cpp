// The creator: the parameter block, the client, the level table and the
// windows it makes for a module. The game window is the contract's own; the
// room window, the in-game frame and its right frame are built above the
// contract and are made, seen as windows and closed through the lobby's
// CreatorWindows, so the contract includes nothing above it.
#include "GameCreator.h"

#include "CWndGame.h"
#include "CreatorWindows.h"
#include "GameServerClient.h"
#include "UserLevel.h"

#include "Base/FileUtil.h"

#include <cstring>

namespace {

constexpr const char* kGameFrameSkin = "hall\\gameframe\\gameframe.ini";

// Set once, by the lobby, when its library loads (HandDownCreatorWindows).
CreatorWindows* g_creatorWindows = nullptr;

void DestroyItsWindow(CWnd* window) {
    if (window && window->GetSafeHwnd()) window->DestroyWindow();
}

// The window of one of the lobby's objects, null without the lobby's wiring.
template <typename Object>
CWnd* WindowOf(Object* object) {
    return object && g_creatorWindows ? g_creatorWindows->WindowOf(object) : nullptr;
}

}  // namespace

void HandDownCreatorWindows(CreatorWindows* windows) { g_creatorWindows = windows; }

CWnd* GameFrameWindow(const GameCreator* creator) {
    return creator ? WindowOf(creator->GetWndGameFrame()) : nullptr;
}

void GameFrameAddChat(const GameCreator* creator, const char* text, BYTE red, BYTE green, BYTE blue) {
    WndGameFrame* frame = creator ? creator->GetWndGameFrame() : nullptr;
    if (frame && g_creatorWindows) g_creatorWindows->AddGameFrameChat(frame, text, red, green, blue);
}

CWnd* LobbyFrameWindow(const GameCreator* creator) {
    return creator ? WindowOf(creator->GetParam().pHallFrame) : nullptr;
}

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

WndGameFrame* GameCreator::CreateWndGameFrame() {
    // The path field is filled by the frame with a bounded copy; a block
    // from elsewhere may lack its end, so it is read within its size.
    char path[sizeof m_param.szConfigPath + 1];
    std::memcpy(path, m_param.szConfigPath, sizeof m_param.szConfigPath);
    path[sizeof m_param.szConfigPath] = '\0';
    if (!path[0] || !HasFile(path) || !g_creatorWindows) return nullptr;
    // A second frame would leave the first one and its window behind.
    if (m_pWndGameFrame) ReleaseWndGameFrame();
    m_pWndGameFrame = g_creatorWindows->NewGameFrame(kGameFrameSkin, this);
    return m_pWndGameFrame;
}

void GameCreator::ReleaseWndGameFrame() {
    CWnd* window = WindowOf(m_pWndGameFrame);
    if (!window) return;
    if (window->GetSafeHwnd()) g_creatorWindows->ExitGameFrame(m_pWndGameFrame);
    delete window;
    m_pWndGameFrame = nullptr;
}

CWndGame* GameCreator::CreateWndGame() {
    if (!m_pWndGame) m_pWndGame = new CWndGame(this);
    return m_pWndGame;
}

void GameCreator::ReleaseWndGame() {
    if (!m_pWndGame) return;
    DestroyItsWindow(m_pWndGame);
    delete m_pWndGame;
    m_pWndGame = nullptr;
}

WndGameRightFrame* GameCreator::CreateWndGRFrame() {
    if (!m_pWndGRFrame && g_creatorWindows) m_pWndGRFrame = g_creatorWindows->NewRightFrame(this);
    return m_pWndGRFrame;
}

void GameCreator::ReleaseWndGaemRFrame() {
    CWnd* window = WindowOf(m_pWndGRFrame);
    if (!window) return;
    DestroyItsWindow(window);
    delete window;
    m_pWndGRFrame = nullptr;
}

WndGameHall* GameCreator::CreateWndHall() {
    if (!m_pWndHall && g_creatorWindows) m_pWndHall = g_creatorWindows->NewRoom(this);
    return m_pWndHall;
}

void GameCreator::Release() {
    DestroyItsWindow(m_pWndGame);
    DestroyItsWindow(WindowOf(m_pWndGameFrame));
    DestroyItsWindow(WindowOf(m_pWndGRFrame));
    if (m_pClient && m_pClient->GetNetKernel()) m_pClient->Wait_Release();
    // Virtual, so a module's overrides free what the module allocated (from
    // the destructor the base operations run: see the header).
    if (m_pClient) ReleaseGameServerClient();
    if (m_pWndGame) ReleaseWndGame();
    if (m_pWndGameFrame) ReleaseWndGameFrame();
    // The in-game frame deletes the right frame it took (and says so); one
    // still kept here was never taken by a frame, and nobody else frees it.
    if (m_pWndGRFrame) ReleaseWndGaemRFrame();
    ReleaseWndHall();
    SetUserLevel(nullptr);
}

void GameCreator::ReleaseWndHall() {
    CWnd* window = WindowOf(m_pWndHall);
    if (!window) return;
    DestroyItsWindow(window);
    delete window;
    m_pWndHall = nullptr;
}

void GameCreator::ShowInfomation(const char* text) {
    if (!m_param.pHallFrame || !g_creatorWindows) return;
    g_creatorWindows->ShowInfomation(m_param.pHallFrame, text && *text ? text : nullptr);
}
