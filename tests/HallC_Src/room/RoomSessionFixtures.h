// Fixtures for a room logged in over the real transport to a test game
// server: with the test's recording parts under a notice frame (the
// session's own behaviour), or with the lobby's own parts in a pane host
// (what the user sees).
#pragma once

#include "RoomFixture.h"

#include "GridGame.h"
#include "HallResources.h"
#include "PaneFixture.h"

#include "Base/ZThreadSystem.h"

#include <cstring>
#include <filesystem>
#include <memory>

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

// The room as the lobby builds it, its own parts in a pane host, with the
// installed skins and the test card game's files.
class RoomPaneFixture : public panetest::PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        Install("Hall");
        platform::SetVirtualScreen(1280, 1024);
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
};

}  // namespace roomtest
