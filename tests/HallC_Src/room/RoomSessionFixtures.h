// Fixtures for a room logged in over the real transport to a test game
// server: with the test's recording parts under a notice frame (the
// session's own behaviour), or with the lobby's own parts in a pane host
// (what the user sees).
#pragma once

#include "RoomFixture.h"

#include "GameServerScript.h"
#include "GridGame.h"
#include "HallResources.h"
#include "LobbyServer.h"
#include "PaneFixture.h"

#include "Base/ZThreadSystem.h"
#include "platform/Clock.h"
#include "support/TestWindow.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace roomtest {

// The module parameters of a room on the loopback server at `port`.
inline GameCreator::_Param RoomParam(uint16_t port, ZThreadSystem& threads, _LOGIN_ACCOUNT_INFO& login) {
    GameCreator::_Param param;
    param.userData = MyBase();
    param.dwServerIP = INADDR_LOOPBACK;
    param.wServerPort = port;
    param.pThreadSystem = &threads;
    param.pLoginInfo = &login;
    std::strcpy(param.szGameName, "cards");
    return param;
}

// The room with the test's parts, as a child of a notice frame, in a scratch
// folder holding the installation's Reslist.ini.
class RoomSessionFixture : public ::testing::Test {
protected:
    explicit RoomSessionFixture(const char* scratch) : dir{scratch, testsupport::ScratchDir::Enter::Yes} {}
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy(fs::path(HALL_INSTALL_DIR) / "Reslist.ini", fs::path(dir.Path()) / "Reslist.ini");
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
        ASSERT_EQ(0, threads.Init());
        frame.CreateEx(0, nullptr, u"frame", WS_POPUP, 0, 0, 1000, 700, nullptr, nullptr);
        std::strcpy(login.password, "secret");
    }
    void TearDown() override {
        creator.reset();  // the room window, then the client (waits for its thread)
        frame.DestroyWindow();
        threads.Release();
    }
    bool CreateRoom(WndGameHall* room) {
        return room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &frame, 300) != FALSE;
    }

    testsupport::ScratchDir dir;
    ZThreadSystem threads;
    NoticeFrame frame;
    _LOGIN_ACCOUNT_INFO login;
    SpyParts parts;
    std::unique_ptr<TestCreator> creator;
};

// Waits, without running the window's queue, until the client's
// connection has been cut (a watchdog of one minute for a failing run only).
inline bool WaitForCut(NetCore2::GameServerClient& client) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (client.IsSendEnabled()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Whether `server` got a message of main id `mainId` and assistant `id`.
inline bool ServerGot(vpeer::LobbyServer& server, uint8_t mainId, uint8_t id) {
    const std::vector<Bytes> received = server.Received();
    return std::any_of(received.begin(), received.end(),
                       [&](const Bytes& m) { return (m[2] >> 2) == mainId && m[3] == id; });
}

// The block the main server gave me at login; the server takes my room
// login only with it.
constexpr vpeer::Serial kRoomSerial = {0x44, 0xE0, 0x1B, 0x92, 0x07, 0xCD, 0x5A, 0x31,
                                       0xF8, 0x6E, 0x23, 0xB5, 0x09, 0x7A, 0xD1, 0x4C};

// The server of those rooms: me (holding kRoomSerial) and "seven", no
// companion sitting down beside me.
inline vpeer::GameOptions RoomOptions() {
    vpeer::GameOptions o;
    o.myId = kMe;
    o.serials = vpeer::SerialBook::Holding(kMe, kRoomSerial);
    o.companion = false;
    UserRec seven;
    seven.id = 7;
    seven.nick = "seven";
    o.users = {seven};
    return o;
}

// The session fixture with the login record's block: rooms of a module
// that connect to the test game server and log in there.
class RoomServerFixture : public RoomSessionFixture {
protected:
    using RoomSessionFixture::RoomSessionFixture;
    void SetUp() override {
        RoomSessionFixture::SetUp();
        std::copy(kRoomSerial.begin(), kRoomSerial.end(), login.loginReply);
    }

    // The creator of a module at `port`; the room window made but not created.
    WndGameHall* MakeRoom(uint16_t port, bool clientMade = true) {
        GameCreator::_Param param = RoomParam(port, threads, login);
        param.dwGameID = 12;
        creator.reset(new TestCreator(param));
        creator->connects = clientMade;
        WndGameHall* room = creator->CreateWndHall();
        room->SetParts(&parts);
        return room;
    }
    // After a cut: the cut connection's server goes, one comes back on its
    // port and the reconnect timer fires; the room logs in there again.
    std::unique_ptr<vpeer::LobbyServer> ServerBack(std::unique_ptr<vpeer::LobbyServer> gone, WndGameHall* room,
                                                   platform::ManualClock& clock) {
        const uint16_t port = gone->Port();
        gone.reset();
        auto back = std::make_unique<vpeer::LobbyServer>(vpeer::GameScript(RoomOptions()), port);
        EXPECT_EQ(back->Port(), port);
        clock.Advance(ROOM_RECONNECT_PERIOD_MS);
        platform::PumpMessages();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ServerGot(*back, 4, 94) && !room->NoReconnect(); }));
        platform::PumpMessages();
        return back;
    }
};

// The room as the lobby builds it, its own parts in a pane host, with the
// installed skins and the test card game's files.
class RoomPaneFixture : public panetest::PaneTest {
protected:
    // Headless the screen is 1280 x 1024; on a desktop it stays the desktop's.
    enum class Screen { Virtual, Desktop };
    explicit RoomPaneFixture(Screen screen = Screen::Virtual) : m_screen(screen) {}
    void SetUp() override {
        PaneTest::SetUp();
        Install("Hall");
        if (m_screen == Screen::Virtual) platform::SetVirtualScreen(1280, 1024);
        RegisterHallResources();
        gridtest::WriteGame(gridtest::GameFiles());
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
        ASSERT_EQ(0, threads.Init());
        std::strcpy(login.password, "secret");
    }
    void TearDown() override {
        creator.reset();
        threads.Release();
        PaneTest::TearDown();
    }
    // The parameters of the card game's room at `port`.
    GameCreator::_Param GridParam(uint16_t port) {
        GameCreator::_Param param = RoomParam(port, threads, login);
        param.dwGameKind = 1;
        std::strcpy(param.szConfigPath, "grid\\config.txt");
        return param;
    }

    ZThreadSystem threads;
    _LOGIN_ACCOUNT_INFO login;
    std::unique_ptr<TestCreator> creator;

private:
    Screen m_screen;
};

}  // namespace roomtest
