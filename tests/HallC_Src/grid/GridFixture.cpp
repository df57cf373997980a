/*
 * Builds a room on a game-server client that is fed messages directly. SetUp installs the scratch
 * hall, a 1280 x 1024 screen, the resources and the default game files. MakeRoom builds the
 * creator and its level table, gives it a FeedClient, and feeds message 16 and then the server
 * info as message 106. AddUsers, Find and MakeMeGM all go through m_client, so they need MakeRoom
 * first.
 */
#include "GridFixture.h"

#include "HallResources.h"
#include "UserTableLock.h"
#include "support/Scratch.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"

#include <cstring>

namespace gridtest {

namespace {

// Zero-filled base data with kMyId copied into the first 4 bytes in native byte order and "Me" at
// offset 16.
NetCore2::BaseUserData MyBase() {
    NetCore2::BaseUserData b{};
    const uint32_t id = kMyId;
    std::memcpy(b.data, &id, 4);
    std::memcpy(b.data + 16, "Me", 2);
    return b;
}

}  // namespace

FeedClient::FeedClient(ZNet2::NetKernel* conn, int seats)
    : GameServerClient(vpeer::FakeWindow(), WM_USER + 206, MyBase(), conn), m_conn(conn) {
    SetServerInfo(seats, 0, 8, true);
}

// Wraps the body with vpeer::Msg(4, id, body) and passes the whole message to HandleMessage over
// m_conn, returning its result; the fixtures expect 0.
int32_t FeedClient::Feed(uint8_t id, const vpeer::Bytes& body) {
    vpeer::Bytes m = vpeer::Msg(4, id, body);
    return HandleMessage(m.data(), int(m.size()), nullptr, m_conn);
}

void RoomTest::SetUp() {
    PaneTest::SetUp();
    Install("Hall");
    platform::SetVirtualScreen(1280, 1024);
    RegisterHallResources();
    WriteGame(GameFiles());
}

// The creator, which owns m_client, goes last, after the pane fixture's teardown, so m_client must
// not be used after this.
void RoomTest::TearDown() {
    platform::SetTrackPopupMenuAnswers({});
    platform::SetMessageBoxAnswers({});
    PaneTest::TearDown();
    m_creator.reset();
}

void RoomTest::MakeRoom(int tables, int seats, bool money, bool match, uint16_t flags) {
    GameCreator::_Param param;
    std::strcpy(param.szConfigPath, "grid\\config.txt");
    param.dwGameKind = money ? 1 : 0;
    param.dwMatchServer = match ? 1 : 0;
    // The names are converted to GBK before they are copied into the parameter's fixed buffers.
    // The level table must load (Init returns 1) before the client is made.
    std::strcpy(param.szMoneyName, platform::Utf8ToGbk("银子").c_str());
    std::strcpy(param.szGameName, platform::Utf8ToGbk("斗牌").c_str());
    std::strcpy(param.szRoomName, platform::Utf8ToGbk("新手一区").c_str());
    m_creator = std::make_unique<TestCreator>(param);
    ASSERT_EQ(m_creator->levels.Init("grid\\level.txt", 0), 1);
    m_client = new FeedClient(&m_conn, seats);
    m_client->SetEventSink(&m_sink);
    m_creator->SetGameServerClient(m_client);
    ASSERT_EQ(m_client->Feed(16, {}), 0);
    vpeer::ServerInfoBody info;
    info.rooms = int16_t(tables);
    // Money rooms add 2 to the flags: MakeRoom(3, 4, true, false, 0x1000) sends 0x1002.
    info.flags = uint16_t(flags | (money ? 2 : 0));
    ASSERT_EQ(m_client->Feed(106, info.Pack(true)), 0);
}

vpeer::UserRec RoomTest::User(uint32_t id, uint16_t table, uint8_t seat, int32_t money, const std::string& nick) {
    vpeer::UserRec u;
    u.id = id;
    u.room = table;
    u.seat = seat;
    u.money = money;
    u.score = money;
    // An empty nick becomes "p" followed by the id, so User(32, 0, 0) is "p32", with money and
    // score both 50.
    u.nick = nick.empty() ? "p" + std::to_string(id) : nick;
    return u;
}

void RoomTest::AddUsers(const std::vector<vpeer::UserRec>& users) {
    vpeer::Body b;
    // All users go out in one message 56, each record packed and appended in order.
    for (const vpeer::UserRec& u : users) b.bytes(u.Pack(true));
    ASSERT_EQ(m_client->Feed(56, b.get()), 0);
}

void RoomTest::MakeMeGM() {
    UserTableLock lock(m_client);
    m_client->GetMyData().SetRights(0x00800000);
}

}  // namespace gridtest
