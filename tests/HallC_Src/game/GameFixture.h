// The game suites' fixture: a scratch installation (the built one's
// configuration, skins and the test game "cards\"), a thread system, the
// fake game server on loopback, and a stand-in for the room window that
// takes the client's events, opens the in-game frame when the server seats
// the user and forwards every event to it, as the room does.
#pragma once

#include "CWndGame.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameServerScript.h"
#include "HallMessages.h"
#include "LobbyServer.h"

#include "support/MessageRecorder.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include "Base/ZThreadSystem.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gametest {

constexpr uint32_t kMe = 1000;
// The serial block the lobby's main server gave me; the fake game server
// takes my room login only with it.
constexpr vpeer::Serial kSerial = {0x9C, 0x21, 0x0E, 0x7B, 0xD4, 0x38, 0x55, 0xA1,
                                   0x6F, 0x02, 0xE9, 0x13, 0xB7, 0x4A, 0x80, 0x3D};

// Pumps this thread's messages until `done` or one minute of real time (a
// guard against a hung test, not a speed assumption).
using testsupport::PumpUntil;

// A game-server client of four seats per table that needs `playersToStart`
// players to start (SetServerInfo is for subclasses).
class TestClient : public NetCore2::GameServerClient {
public:
    TestClient(HWND window, DWORD message, NetCore2::BaseUserData& me, int playersToStart = 2)
        : GameServerClient(window, message, me) {
        SetServerInfo(4, 0, playersToStart, true);
    }
};

// A module's creator with a TestClient and the game window `Table`.
template <class Table>
class TableCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    int playersToStart = 2;
    NetCore2::GameServerClient* CreateClient(HWND window, DWORD message, NetCore2::BaseUserData& me) override {
        return new TestClient(window, message, me, playersToStart);
    }
    CWndGame* CreateWndGame() override {
        if (!m_pWndGame) m_pWndGame = new Table(this);
        return m_pWndGame;
    }
};

// Saves the window as build/snapshots/<name>.
void Snapshot(HWND window, const std::string& name);

// The room window's part for these tests.
class RoomRelay : public CWnd {
public:
    GameCreator* creator = nullptr;
    bool openFrame = true;
    // The client's events that reached it, in order.
    testsupport::MessageLog events{testsupport::Only({WM_ROOM_CLIENTMSG})};
    bool Saw(WPARAM event) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies `relative` of the built installation into the scratch folder.
    void Install(const std::string& relative);
    // The block the lobby frame would pass: the test game's config path,
    // names, and my user record.
    GameCreator::_Param Param() const;
    // The server's options: me (holding kSerial), "seven" (uploaded avatar,
    // stock picture 3) who sits beside me, and "eight" (stock picture 2)
    // already at table 3, seat 3.
    static vpeer::GameOptions Options();
    // Makes the relay window, the creator's client for it, connects to
    // `server` and logs in with kSerial; false when the login does not
    // complete.
    bool Connect(GameCreator& creator, vpeer::LobbyServer& server);
    // Sits at table 3 seat 1 and waits for the in-game frame (and for the
    // companion the server seats beside me).
    bool SitDown(GameCreator& creator, bool companion = true);
    // Releases the creator; events still queued for the relay are dropped.
    void Release(GameCreator& creator);

    std::unique_ptr<testsupport::ScratchDir> m_dir;
    ZThreadSystem m_threads;
    std::unique_ptr<RoomRelay> m_relay;
};

}  // namespace gametest
