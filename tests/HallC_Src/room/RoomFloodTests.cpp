// The room as the lobby builds it (its own right frame and user list)
// against the fake game server on loopback, flooded with users faster than
// the window takes its events: the window is not pumped while a flood comes
// in, so more events are posted than its queue holds (10,000) and the
// surplus is refused. Whatever was refused, the list the user sees must end
// equal to the client's table, and a connection the client ends at its cap
// must still give the reconnect line and a reconnect.
#include "RoomSessionFixtures.h"

#include "GameServerScript.h"
#include "GridGame.h"
#include "HallResources.h"
#include "LobbyServer.h"
#include "ListGameUser.h"
#include "PaneFixture.h"
#include "UserTableLock.h"
#include "WndRightFrame.h"

#include "Base/ZThreadSystem.h"
#include "platform/Clock.h"
#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace roomtest {
namespace {

using namespace vpeer;

// The user whose arrival ends every flood: once the client has stored it,
// it has handled (and posted the events of) everything sent before.
constexpr uint32_t kSentinel = 900000;

UserRec Arrival(uint32_t id, int32_t money = 0) {
    UserRec u;
    u.id = id;
    u.nick = "u" + std::to_string(id);
    u.money = money;
    return u;
}

// The game server of GameScript with floods on top, each asked for by a
// room chat line of the test:
//   "!arrive <first> <count>"  users first .. first+count-1 come in;
//   "!leave <first> <count>"   the same users leave the server;
//   "!churn <id> <times> <stay>" the user comes in and leaves `times` times
//                                (money 1, 2, ...), then comes in once more
//                                when stay is 1;
//   "!points <times>"          the game point changes `times` times (an
//                                event that no list or table shows);
//   "!done"                    the sentinel comes in.
LobbyServer::Script FloodScript(const GameOptions& options) {
    LobbyServer::Script base = GameScript(options);
    return [base](PeerConn& c, const Bytes& m) {
        if (m.size() > 7 && (m[2] >> 2) == 4 && m[3] == 3 && m[7] == '!') {
            std::istringstream in(std::string(reinterpret_cast<const char*>(&m[7])));
            std::string word;
            uint32_t a = 0, b = 0, d = 0;
            in >> word;
            if (word == "!arrive" && (in >> a >> b)) {
                for (uint32_t i = 0; i < b; ++i) c.Send(Msg(4, 77, Arrival(a + i).Pack(true)));
                return;
            }
            if (word == "!leave" && (in >> a >> b)) {
                for (uint32_t i = 0; i < b; ++i) c.Send(Msg(4, 26, Body().u32(a + i)));
                return;
            }
            if (word == "!churn" && (in >> a >> b >> d)) {
                for (uint32_t i = 1; i <= b; ++i) {
                    c.Send(Msg(4, 77, Arrival(a, static_cast<int32_t>(i)).Pack(true)));
                    c.Send(Msg(4, 26, Body().u32(a)));
                }
                if (d) c.Send(Msg(4, 77, Arrival(a, static_cast<int32_t>(b + 1)).Pack(true)));
                return;
            }
            if (word == "!points" && (in >> a)) {
                for (uint32_t i = 1; i <= a; ++i) c.Send(Msg(4, 41, Body().u8(static_cast<uint8_t>(i))));
                return;
            }
            if (word == "!done") {
                c.Send(Msg(4, 77, Arrival(kSentinel).Pack(true)));
                return;
            }
        }
        base(c, m);
    };
}

// Waits, without running the window's queue, until `done` holds (a
// watchdog of two minutes for a failing run only).
bool WaitUnpumped(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class RoomFloodTest : public RoomPaneFixture {
protected:
    void TearDown() override {
        creator.reset();
        server.reset();
        RoomPaneFixture::TearDown();
    }

    // The room logged in to a flooding server whose room holds `users`
    // (games running at the tables `playing`).
    WndGameHall* Enter(const std::vector<UserRec>& users, const std::vector<uint16_t>& playing = {}) {
        GameOptions o;
        o.myId = kMe;
        o.users = users;
        o.playingTables = playing;
        o.companion = false;
        server.reset(new LobbyServer(FloodScript(o)));
        creator.reset(new TestCreator(GridParam(server->Port())));
        WndGameHall* room = creator->CreateWndHall();
        CWnd* host = m_host ? m_host.get() : Host(1000, 700);
        if (!room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), host, 300)) {
            ADD_FAILURE() << "the room window was not made";
            return nullptr;
        }
        const size_t expected = users.size();
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            return !room->NoReconnect() && room->GetClient() &&
                   room->GetClient()->GetUserDataManage()->Count() == expected && List(room) &&
                   List(room)->GetItemCount() == static_cast<int>(expected) + 1;
        }));
        return room;
    }
    static ListGameUser* List(WndGameHall* room) {
        auto* right = dynamic_cast<WndRightFrame*>(room->GetDlgItem(IDC_ROOM_RIGHTFRAME));
        return right ? right->GetUserList() : nullptr;
    }
    // Sends the steering lines, then waits (window not pumped) until the
    // client holds the sentinel.
    static void Flood(WndGameHall* room, const std::vector<std::string>& lines) {
        NetCore2::GameServerClient* client = room->GetClient();
        for (const std::string& line : lines) ASSERT_EQ(client->SendChatData(line.c_str(), 0, 0, 0), 0);
        ASSERT_EQ(client->SendChatData("!done", 0, 0, 0), 0);
        ASSERT_TRUE(WaitUnpumped([&] { return client->FindUser(kSentinel) != nullptr; }));
    }
    // Rows by user id (a user listed twice counts twice) and the table's
    // ids with my own, read under the table's lock.
    static void Compare(WndGameHall* room, std::map<uint32_t, int>& rows, std::map<uint32_t, int>& table) {
        NetCore2::GameServerClient* client = room->GetClient();
        ListGameUser* list = List(room);
        UserTableLock lock(client);
        for (int row = 0; row < list->GetItemCount(); ++row) ++rows[list->GetRowUser(row)->dwUserID];
        ++table[client->GetMyData().dwUserID];
        void* at = nullptr;
        do {
            NetCore2::GS_UserData* user = nullptr;
            client->GetUser(user, at);
            if (user) ++table[user->dwUserID];
        } while (at);
    }

    std::unique_ptr<LobbyServer> server;
};

TEST_F(RoomFloodTest, AfterABurstLargerThanTheQueueTheListEqualsTheTable) {
    WndGameHall* room = Enter({Arrival(7)});
    ASSERT_NE(room, nullptr);
    // 12,000 arrivals, then 3,000 of them leave: 18,000 events or more.
    Flood(room, {"!arrive 100000 12000", "!leave 100000 3000"});
    ASSERT_EQ(room->GetClient()->GetUserDataManage()->Count(), 1u + 9000u + 1u);
    std::map<uint32_t, int> rows, table;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        rows.clear(), table.clear();
        Compare(room, rows, table);
        return rows == table;
    })) << "rows " << List(room)->GetItemCount() << ", users " << table.size();
    for (const auto& [id, count] : rows) ASSERT_EQ(count, 1) << id;
    EXPECT_EQ(rows.count(100000), 0u);
    EXPECT_EQ(rows.count(114999), 0u);
    EXPECT_EQ(rows.count(111999), 1u);
}

TEST_F(RoomFloodTest, AUserComingAndGoingInALargeRoomEndsWithTheRowTheTableSays) {
    struct Case {
        const char* name;
        bool stays;
    };
    for (const Case c : {Case{"gone at the end", false}, Case{"there at the end", true}}) {
        SCOPED_TRACE(c.name);
        WndGameHall* room = Enter({Arrival(7)});
        ASSERT_NE(room, nullptr);
        // A crowd of 2,000 comes in first, the window taking every event.
        ASSERT_EQ(room->GetClient()->SendChatData("!arrive 2000 2000", 0, 0, 0), 0);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return List(room)->GetItemCount() == 2002; }))
            << List(room)->GetItemCount() << " rows, " << room->GetClient()->GetUserDataManage()->Count() << " users";
        // 4,000 rounds post 12,000 events or more: the queue refuses the rest.
        constexpr uint32_t kChurner = 777;
        Flood(room, {"!churn 777 4000 " + std::string(c.stays ? "1" : "0")});
        NetCore2::GameServerClient* client = room->GetClient();
        ListGameUser* list = List(room);
        std::map<uint32_t, int> rows, table;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            rows.clear(), table.clear();
            Compare(room, rows, table);
            return rows == table;
        })) << "rows of the user " << rows[kChurner];
        EXPECT_EQ(rows[kChurner], c.stays ? 1 : 0);
        if (c.stays) {
            // The row shows the user as he is now, not an earlier visit.
            UserTableLock lock(client);
            const NetCore2::GS_UserData* now = client->FindUser(kChurner);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->nMoney, 4001);
            for (int row = 0; row < list->GetItemCount(); ++row) {
                if (list->GetRowUser(row)->dwUserID != kChurner) continue;
                EXPECT_EQ(list->GetRowUser(row), now);
                char16_t money[32] = {};
                list->GetItemText(row, LIST_COLUMN_MONEY, money, 32);
                EXPECT_EQ(std::u16string(money), u"4001");
            }
        }
        creator.reset();
        server.reset();
    }
}

// The picture of a window as it stands (what is pending painted, as the
// user's screen shows it) and as a whole repaint draws it now.
void ShownAndRepainted(HWND window, const std::string& name, testsupport::Image& shown,
                       testsupport::Image& repainted) {
    ASSERT_TRUE(platform::SnapshotWindowPng(window, name + "-shown.png"));
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    ASSERT_TRUE(platform::SnapshotWindowPng(window, name + "-repainted.png"));
    ASSERT_TRUE(testsupport::ReadPng(name + "-shown.png", &shown));
    ASSERT_TRUE(testsupport::ReadPng(name + "-repainted.png", &repainted));
}

// A game begins or ends at a table I do not sit at while the window's queue
// is full of events that change no row and no table: the game's event is
// refused there, and the players' status icons in the list and their table
// in the grid are drawn from the client's table only when something
// repaints them. Once the room has taken the marked changes, both must show
// the table as the client has it: the list and the grid as the room left
// them equal the same windows repainted whole.
TEST_F(RoomFloodTest, AGameBeginningOrEndingAtAnotherTableBehindAFullQueueShowsInTheListAndTheGrid) {
    struct Case {
        const char* name;
        std::vector<uint16_t> playingAtLogin;
        const char* command;
        bool playingAfter;
    };
    const Case cases[] = {
        {"begins", {}, "!begin 2", true},
        {"ends", {2}, "!end 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WndGameHall* room = Enter(vpeer::SeatedUsers(2, 2, 20, "a"), c.playingAtLogin);
        ASSERT_NE(room, nullptr);
        NetCore2::GameServerClient* client = room->GetClient();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return client->GetRoomData(2)->IsPlaying() != c.playingAfter; }));
        while (platform::PumpMessages() > 0) {
        }

        // The game's message comes last: once the client has applied it, it
        // has posted every event of the flood, or had it refused.
        ASSERT_EQ(client->SendChatData("!points 12000", 0, 0, 0), 0);
        ASSERT_EQ(client->SendChatData(c.command, 0, 0, 0), 0);
        ASSERT_TRUE(WaitUnpumped([&] { return client->GetRoomData(2)->IsPlaying() == c.playingAfter; }));
        {
            UserTableLock lock(client);
            for (uint32_t id : {20u, 21u}) EXPECT_EQ(client->FindUser(id)->IsPlaying(), c.playingAfter) << id;
        }
        while (platform::PumpMessages() > 0) {
        }
        ListGameUser* list = List(room);

        CWnd* grid = room->GetDlgItem(IDC_ROOM_HALLVIEW);
        ASSERT_NE(grid, nullptr);
        for (const auto& [name, window] : {std::make_pair(std::string("list"), list->GetSafeHwnd()),
                                          std::make_pair(std::string("grid"), grid->GetSafeHwnd())}) {
            testsupport::Image shown, repainted;
            ShownAndRepainted(window, std::string(c.name) + "-" + name, shown, repainted);
            EXPECT_TRUE(testsupport::ImagesMatch(std::string("flood-game-") + c.name + "-" + name, shown, repainted));
        }
        creator.reset();
        server.reset();
    }
}

// A room that reconnected logs in again on the same client: the login's
// server information empties the client's table and the user list that
// follows fills it with new records. The list must then hold each user of
// the new list once, and nobody who is gone. Fed on the window's thread,
// so the room takes each step's events before the next message comes (the
// order in which a stale row would stay).
TEST_F(RoomFloodTest, ALoginAgainOnTheSameClientListsEachUserOfTheNewListOnce) {
    GameCreator::_Param param;
    param.userData = MyBase();
    param.pThreadSystem = &threads;
    param.pLoginInfo = &login;
    param.dwGameKind = 1;
    std::strcpy(param.szConfigPath, "grid\\config.txt");
    std::strcpy(param.szGameName, "cards");
    creator.reset(new TestCreator(param));
    // The lobby's own panes, no connection at creation.
    auto room = std::make_unique<FedRoom>(creator.get());
    ASSERT_TRUE(room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), Host(1000, 700), 300));
    vpeer::FakeConnection conn;
    auto* client = new FedClient(room->GetSafeHwnd(), &conn);
    creator->SetGameServerClient(client);  // the creator deletes it

    // The login sequence as the game server sends it, my game data aside.
    auto logIn = [&](const std::vector<uint32_t>& ids) {
        ASSERT_EQ(client->Feed(Msg(4, 16)), 0);
        platform::PumpMessages();
        ServerInfoBody info;
        info.rooms = 10;
        info.flags = 2;
        info.moneyName = "Gold";
        ASSERT_EQ(client->Feed(Msg(4, 106, info.Pack(true))), 0);
        platform::PumpMessages();
        Body users;
        for (uint32_t id : ids) users.bytes(Arrival(id, static_cast<int32_t>(id)).Pack(true));
        ASSERT_EQ(client->Feed(Msg(4, 56, users)), 0);
        platform::PumpMessages();
    };
    struct Step {
        const char* name;
        std::vector<uint32_t> users;
    };
    for (const Step& step : {Step{"first login", {7, 8, 9}}, Step{"after the reconnect", {7, 9, 10}},
                             Step{"once more, fewer", {10}}}) {
        SCOPED_TRACE(step.name);
        logIn(step.users);
        std::map<uint32_t, int> rows, table;
        Compare(room.get(), rows, table);
        std::map<uint32_t, int> expected{{kMe, 1}};
        for (uint32_t id : step.users) expected[id] = 1;
        EXPECT_EQ(table, expected);
        EXPECT_EQ(rows, expected);
        // Each row shows its user's record in the table now.
        UserTableLock lock(client);
        ListGameUser* list = List(room.get());
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const NetCore2::GS_UserData* shown = list->GetRowUser(row);
            if (shown->dwUserID != kMe) {
                EXPECT_EQ(shown, client->FindUser(shown->dwUserID)) << shown->dwUserID;
            }
        }
    }
    room->DestroyWindow();
}

// The session with the test's parts (they record the information line).
class RoomCapTest : public RoomSessionFixture {
protected:
    RoomCapTest() : RoomSessionFixture("roomcap") {}
};

size_t RoomLogins(LobbyServer& server) {
    size_t n = 0;
    for (const Bytes& m : server.Received()) n += (m[2] >> 2) == 4 && (m[3] == 107 || m[3] == 94 || m[3] == 1);
    return n;
}

TEST_F(RoomCapTest, AFloodToTheClientsCapEndsTheConnectionAndTheRoomReconnects) {
    platform::ScopedManualClock clock;
    GameOptions o;
    o.myId = kMe;
    o.companion = false;
    o.users = {Arrival(7)};
    LobbyServer server(FloodScript(o));
    creator.reset(new TestCreator(RoomParam(server.Port(), threads, login)));
    WndGameHall* room = creator->CreateWndHall();
    room->SetParts(&parts);
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
    platform::PumpMessages();
    parts.infos.clear();
    const size_t logins = RoomLogins(server);

    // More arrivals than the client keeps, the window not pumped: the client
    // ends the connection at its cap behind 10,000 refused-or-queued events.
    NetCore2::GameServerClient* client = room->GetClient();
    const uint32_t cap = NetCore2::GSC_UserDataManage::MAX_USERS;
    ASSERT_EQ(client->SendChatData(("!arrive 100000 " + std::to_string(cap + 100)).c_str(), 0, 0, 0), 0);
    ASSERT_TRUE(WaitUnpumped([&] { return !client->IsSendEnabled(); }));
    const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost; }));
    EXPECT_EQ(room->ReconnectAttempts(), 0);
    EXPECT_TRUE(frame.Codes().empty() || frame.Codes().back() != ROOM_TO_FRAME_LOST);

    // The reconnect timer: the room connects again and logs in anew.
    clock->Advance(ROOM_RECONNECT_PERIOD_MS);
    platform::PumpMessages();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return RoomLogins(server) > logins; }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !room->NoReconnect() && room->GetClient()->IsSendEnabled(); }));
}

// The session with the test's parts, flooded while the user acts: what
// the room does for the user's own session and for the chat must happen
// although the flood's own events fill the window's queue.
class RoomBehindAFloodTest : public RoomSessionFixture {
protected:
    RoomBehindAFloodTest() : RoomSessionFixture("roombehind") {}
    void TearDown() override {
        creator.reset();
        server.reset();
        RoomSessionFixture::TearDown();
    }
    // The room logged in to a flooding server (the window then drained).
    WndGameHall* LogIn() {
        GameOptions o;
        o.myId = kMe;
        o.companion = false;
        o.users = {Arrival(7)};
        server.reset(new LobbyServer(FloodScript(o)));
        creator.reset(new TestCreator(RoomParam(server->Port(), threads, login)));
        WndGameHall* room = creator->CreateWndHall();
        room->SetParts(&parts);
        if (!CreateRoom(room)) return nullptr;
        if (!testsupport::PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); })) return nullptr;
        platform::PumpMessages();
        parts.calls.clear();
        return room;
    }

    std::unique_ptr<LobbyServer> server;
};

// More arrivals than the window's queue holds, and then the server seats
// me: the room opens the in-game frame and lists me once it gets to it.
TEST_F(RoomBehindAFloodTest, ISitDownBehindAFullQueueAndTheGameFrameOpens) {
    WndGameHall* room = LogIn();
    ASSERT_NE(room, nullptr);
    NetCore2::GameServerClient* client = room->GetClient();
    ASSERT_EQ(client->SendChatData("!arrive 100000 11000", 0, 0, 0), 0);
    ASSERT_EQ(client->ComeInRoom(3, 1), 0);
    ASSERT_TRUE(WaitUnpumped([&] { return client->GetMyRoomID() == 3; }));
    EXPECT_FALSE(parts.Called("open frame cards"));  // nothing before the window runs
    ASSERT_TRUE(testsupport::PumpUntil([&] { return parts.Called("open frame cards"); }))
        << "the seat never reached the room";
    EXPECT_TRUE(parts.Called("add " + std::to_string(kMe)));
}

// A burst of chat lines behind more arrivals than the window's queue
// holds: the lines' own events are refused there, and no line follows the
// burst, yet the room shows every line of it.
TEST_F(RoomBehindAFloodTest, TheLastLineOfABurstBehindAFullQueueIsShown) {
    WndGameHall* room = LogIn();
    ASSERT_NE(room, nullptr);
    NetCore2::GameServerClient* client = room->GetClient();
    std::vector<std::string> shown;
    parts.onChatList = [&] {
        NetCore2::_GS_Hall_UserChat line;
        while (client->GetChatData(line) == 0) shown.push_back(line.szText);
    };
    const std::vector<std::string> burst = {"one", "two", "the last"};
    ASSERT_EQ(client->SendChatData("!arrive 100000 11000", 0, 0, 0), 0);
    for (const std::string& line : burst) ASSERT_EQ(client->SendChatData(line.c_str(), 0, 0, 0), 0);
    ASSERT_EQ(client->SendChatData("!done", 0, 0, 0), 0);
    ASSERT_TRUE(WaitUnpumped([&] { return client->FindUser(kSentinel) != nullptr; }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return shown.size() >= burst.size(); })) << shown.size() << " lines";
    platform::PumpMessages();
    EXPECT_EQ(shown, burst);
}

}  // namespace
}  // namespace roomtest
