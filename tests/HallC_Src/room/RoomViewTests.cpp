// The room window as the lobby builds it (its own parts, not the tests'):
// connected to the fake game server, with seated users per table, a game
// being played and a locked table in its grid. The snapshot shows the room.
#include "RoomSessionFixtures.h"

#include "GameServerScript.h"
#include "GridGame.h"
#include "HallResources.h"
#include "LobbyServer.h"
#include "PaneFixture.h"

#include "Base/ZThreadSystem.h"
#include "support/TestWindow.h"


namespace roomtest {
namespace {

class RoomViewTest : public RoomPaneFixture {};

TEST_F(RoomViewTest, TheRoomShowsItsTablesAndSeatedUsers) {
    vpeer::GameOptions o;
    o.myId = kMe;
    o.rooms = 12;
    o.users = vpeer::SeatedUsers(1, 3, 20);
    for (const UserRec& u : vpeer::SeatedUsers(2, 4, 30)) o.users.push_back(u);
    for (const UserRec& u : vpeer::SeatedUsers(3, 1, 40, "<i>x</i>")) o.users.push_back(u);
    o.playingTables = {2};
    o.lockedTables = {3};
    vpeer::LobbyServer server(vpeer::GameScript(o));

    GameCreator::_Param param = GridParam(server.Port());
    std::strcpy(param.szRoomName, "room-a");
    creator.reset(new TestCreator(param));
    WndGameHall* room = creator->CreateWndHall();
    CWnd* host = Host(1000, 700);
    ASSERT_TRUE(room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), host, 300));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !room->NoReconnect() && room->GetClient()->GetRoomNums() == 12; }));
    // The last message of the login: the user list is in.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return room->GetClient()->GetRoomData(2) && room->GetClient()->GetRoomData(2)->GetUserCount() == 4 &&
               room->GetClient()->GetRoomData(3)->IsLocked();
    }));
    platform::PumpMessages();
    CWnd* view = room->GetDlgItem(IDC_ROOM_HALLVIEW);
    ASSERT_NE(view, nullptr);
    CRect rect;
    view->GetWindowRect(&rect);
    room->ScreenToClient(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 700);
    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(platform::SnapshotWindowPng(room->GetSafeHwnd(), folder + "/hall_room_tables.png"));
}

}  // namespace
}  // namespace roomtest
