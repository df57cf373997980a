// The creator's operations that make and tear down the lobby's own windows
// for a module (the game window, the room window, the in-game frame and the
// right frame) and show the lobby frame's information pop-up. They are
// defined here, with the windows they create, so that the contract
// (GameCreator.cpp) knows none of them; GameCreator.h states the contract.
#include "GameCreator.h"

#include "CWndGame.h"
#include "GameServerClient.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameRightFrame.h"
#include "WndHallFrame.h"

#include "Base/FileUtil.h"

#include <cstring>

namespace {

constexpr const char* kGameFrameSkin = "hall\\gameframe\\gameframe.ini";

template <typename Window>
void DestroyItsWindow(Window* window) {
    if (window && window->GetSafeHwnd()) window->DestroyWindow();
}

}  // namespace

WndGameFrame* GameCreator::CreateWndGameFrame() {
    // The path field is filled by the frame with a bounded copy; a block
    // from elsewhere may lack its end, so it is read within its size.
    char path[sizeof m_param.szConfigPath + 1];
    std::memcpy(path, m_param.szConfigPath, sizeof m_param.szConfigPath);
    path[sizeof m_param.szConfigPath] = '\0';
    if (!path[0] || !HasFile(path)) return nullptr;
    // A second frame would leave the first one and its window behind.
    if (m_pWndGameFrame) ReleaseWndGameFrame();
    m_pWndGameFrame = new WndGameFrame(kGameFrameSkin, this);
    return m_pWndGameFrame;
}

void GameCreator::ReleaseWndGameFrame() {
    if (!m_pWndGameFrame) return;
    if (m_pWndGameFrame->GetSafeHwnd()) m_pWndGameFrame->ExitWindow();
    delete m_pWndGameFrame;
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
    if (!m_pWndGRFrame) m_pWndGRFrame = new WndGameRightFrame(this);
    return m_pWndGRFrame;
}

void GameCreator::ReleaseWndGaemRFrame() {
    if (!m_pWndGRFrame) return;
    DestroyItsWindow(m_pWndGRFrame);
    delete m_pWndGRFrame;
    m_pWndGRFrame = nullptr;
}

WndGameHall* GameCreator::CreateWndHall() {
    if (!m_pWndHall) m_pWndHall = new WndGameHall(this);
    return m_pWndHall;
}

void GameCreator::Release() {
    DestroyItsWindow(m_pWndGame);
    DestroyItsWindow(m_pWndGameFrame);
    DestroyItsWindow(m_pWndGRFrame);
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
    if (!m_pWndHall) return;
    DestroyItsWindow(m_pWndHall);
    delete m_pWndHall;
    m_pWndHall = nullptr;
}

void GameCreator::ShowInfomation(const char* text) {
    if (!m_param.pHallFrame) return;
    m_param.pHallFrame->ShowInfomation(text && *text ? text : nullptr);
}

