// A room for the grid and top-view tests: a scratch installation with a
// small four-seat game ("grid\": config.txt, seat layout, level table and
// pictures drawn here), a creator holding the game's level table, and a
// game-server client fed straight through HandleMessage with tables and
// seated users.
#pragma once

#include "../panes/PaneFixture.h"
#include "GridGame.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "UserLevel.h"

#include "Fakes.h"
#include "GameWire.h"

#include <memory>
#include <string>
#include <vector>

namespace gridtest {

constexpr uint32_t kMyId = 1000;
// The creator of the tests: it owns the game's level table, as the room
// window's loading leaves it.
class TestCreator : public GameCreator {
public:
    explicit TestCreator(const _Param& param) : GameCreator(param) { m_pUserLevel = &levels; }
    ~TestCreator() override { m_pUserLevel = nullptr; }
    UserLevel levels;
};

// A game-server client as a module makes it, over a recording connection.
class FeedClient : public NetCore2::GameServerClient {
public:
    FeedClient(ZNet2::NetKernel* conn, int seats);
    int32_t Feed(uint8_t id, const vpeer::Bytes& body);

private:
    ZNet2::NetKernel* m_conn;
};

class RoomTest : public panetest::PaneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A creator and a client with `tables` tables of `seats` seats; money
    // game, match room and server flags as given.
    void MakeRoom(int tables, int seats = 4, bool money = true, bool match = false, uint16_t flags = 0);
    // Users by id at a table and seat (0, 0: in the hall), with money.
    void AddUsers(const std::vector<vpeer::UserRec>& users);
    static vpeer::UserRec User(uint32_t id, uint16_t table, uint8_t seat, int32_t money = 50, const std::string& nick = "");
    NetCore2::GS_UserData* Find(uint32_t id) { return m_client->FindUser(id); }
    void MakeMeGM();

    vpeer::FakeConnection m_conn;
    vpeer::RecordingSink m_sink;
    std::unique_ptr<TestCreator> m_creator;
    FeedClient* m_client = nullptr;  // owned by the creator
};

}  // namespace gridtest
