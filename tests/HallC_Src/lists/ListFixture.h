// A room for the user-list and right-frame tests: a scratch installation
// (the built skins, the current directory), a creator whose game-server
// client is fed directly (its user table filled in place, no connection),
// and a visible host window that records the lobby messages posted to it.
#pragma once

#include "GameCreator.h"
#include "GameServerClient.h"
#include "UserLevel.h"
#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace liststest {

// A user record as the tests describe it.
struct UserSpec {
    UserSpec() = default;
    UserSpec(uint32 userId, std::string nickname = {}) : id(userId), nick(std::move(nickname)) {}

    uint32 id = 0;
    std::string nick;
    int32 money = 0, score = 0;
    int32 wins = 0, losses = 0, games = 0;
    uint8 member = 0;  // member type 1-8 (0 none)
    uint32 rights = 0;
    uint16 table = 0;
    uint8 seat = 0;
    uint8 flags = 0x08;
    std::string family, title;
};

class RoomTest : public ::testing::Test {
public:
    static NetCore2::GS_UserData Record(const UserSpec& spec);

protected:
    void SetUp() override;
    void TearDown() override;

    // The own record (id 1000 unless `me` says otherwise).
    void SetMe(const UserSpec& me);
    // Adds a user to the client's table; the stored record.
    NetCore2::GS_UserData* AddUser(const UserSpec& spec);
    NetCore2::GS_MyData& Me() { return m_client->GetMyData(); }
    void SetServerFlags(uint16 flags) { m_client->GetGameServerInfoLP()->wServerFlags = flags; }
    void SetMoneyGame(bool money) { const_cast<GameCreator::_Param&>(m_creator->GetParam()).dwGameKind = money ? 1 : 0; }
    // A visible host of the given client size (made once).
    testsupport::MessageRecorder* Host(int width, int height);
    // "<HALL_SNAPSHOT_DIR>/<name>", the folder created.
    static std::string Snapshot(const std::string& name);

    std::unique_ptr<testsupport::ScratchDir> m_dir;
    std::unique_ptr<testsupport::MessageRecorder> m_host;
    // Hands `levels` to the creator as the game's level table (null: none).
    void SetLevels(std::unique_ptr<UserLevel> levels);

    std::unique_ptr<GameCreator> m_creator;
    NetCore2::GameServerClient* m_client = nullptr;  // owned by the creator
};

}  // namespace liststest
