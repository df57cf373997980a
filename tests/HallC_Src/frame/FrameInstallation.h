// The part of the installation the lobby's frame loads (its skins,
// pictures and configuration), copied into a scratch folder, the current
// one: no balance server and no listed server, so the frame talks to none;
// and the test game's room opened from the frame.
#pragma once

#include "GameCreator.h"
#include "GameListData.h"
#include "HallConfig.h"
#include "HallResources.h"
#include "WndGameHall.h"
#include "WndHallFrame.h"

#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace frametest {

inline void LayOutFrameInstallation(const testsupport::ScratchDir& dir) {
    namespace fs = std::filesystem;
    for (const char* item : {"WinMain", "common", "res", "login", "Reslist.ini"})
        fs::copy(fs::path(HALL_INSTALL_DIR) / item, fs::path(dir.Path()) / item, fs::copy_options::recursive);
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("client.ini"), "[bserver]\n"));
    std::string reslist = testsupport::ReadFile(dir.Path("Reslist.ini"));
    const size_t at = reslist.find("ServerCount=");
    ASSERT_NE(std::string::npos, at);
    reslist.replace(at, reslist.find('\n', at) - at, "ServerCount=0");
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("Reslist.ini"), reslist));
    ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
    WndHallFrame::NoticeShown() = false;
}

// The test game "cards" as the build installs it, with the room it really
// makes, reached at the game server on loopback `port` from `frame`: the
// room once it has logged in, else null.
inline WndGameHall* OpenCardsRoom(const testsupport::ScratchDir& dir, WndHallFrame& frame, uint16_t port) {
    namespace fs = std::filesystem;
    for (const char* item : {"Hall", "chat", "cards"})
        fs::copy(fs::path(HALL_INSTALL_DIR) / item, fs::path(dir.Path()) / item, fs::copy_options::recursive);
    RegisterHallResources();
    GameListData game{};
    std::strcpy(game.szGameDir, "cards");
    std::strcpy(game.szName, "Cards");
    game.dwGameID = 12;
    game.dwServerIP = 0x7F000001;
    game.wServerPort = port;
    game.dwType = 5;
    frame.StartGame(game);
    GameCreator* creator = frame.GetModuleTable().GetCount() == 1 ? frame.GetModuleTable().GetRunningCreator() : nullptr;
    WndGameHall* room = creator ? creator->GetWndHall() : nullptr;
    if (!room || !testsupport::PumpUntil([&] { return !room->NoReconnect(); })) return nullptr;
    return room;
}

}  // namespace frametest
