// What a faulty or hostile server can make the lobby keep: each flood runs
// over a recording connection and is measured with the allocator's own
// statistics (bytes in use), so the bounds are exact. Past a cap the
// message is refused as a size error (the connection ends); churn reuses
// records; the log grows by a bounded number of lines.
#include "Fakes.h"
#include "GameFixture.h"
#include "GameWire.h"
#include "TestDir.h"
#include "Wire.h"

#include "GS_UserWire.h"
#include "GameServerClient.h"
#include "NetCoreDefs.h"
#include "ServerListService.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator (which replaces malloc) counts in-use bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Counts events without keeping them: a flood must not grow the test.
class CountingSink : public EventSink {
public:
    void OnEvent(HWND, UINT, WPARAM w, LPARAM l) override {
        ++events;
        last = w;
        lastParam = l;
    }
    size_t events = 0;
    WPARAM last = 0;
    LPARAM lastParam = 0;
};

Bytes ServerListMessage(uint32_t first, int count, uint16_t parent) {
    Body b;
    for (int i = 0; i < count; ++i) {
        vpeer::ServerEntry e;
        e.id = static_cast<uint16_t>(first + static_cast<uint32_t>(i));
        e.parent = parent;
        e.name = "r";
        b.bytes(vpeer::EncodeServerEntry(e));
    }
    return Msg(7, 17, b);
}

Bytes PropListMessage(uint32_t first, int count) {
    Body b;
    for (int i = 0; i < count; ++i) {
        const uint16_t id = static_cast<uint16_t>(first + static_cast<uint32_t>(i));
        b.bytes(vpeer::Entry(Body().u16(id).u16(1).field("p", 32).u32(1).u32(2).u32(3).u32(4).z("d")));
    }
    return Msg(7, 65, b);
}

Bytes UserListMessage(uint32_t first, int count) {
    Body b;
    for (int i = 0; i < count; ++i) {
        vpeer::UserRec u;
        u.id = first + static_cast<uint32_t>(i);
        u.nick = "n";
        b.bytes(u.Pack(true));
    }
    return Msg(4, 56, b);
}

Bytes UserComeIn(uint32_t id) {
    vpeer::UserRec u;
    u.id = id;
    u.nick = "joiner";
    return Msg(4, 77, u.Pack(true));
}

Bytes UserLeft(uint32_t id) { return Msg(4, 26, Body().u32(id)); }

Bytes RoomStorm(int16_t rooms) {
    vpeer::ServerInfoBody s;
    s.rooms = rooms;
    return Msg(4, 106, s.Pack(true));
}

class Floods : public vpeer::InTempDir {
protected:
    static size_t LogLines() {
        const std::string log = Log();
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    platform::ScopedManualClock clock;  // the log's rate limit never refills
};

// One flood: `step(i)` feeds the i-th round and answers the handler's
// result. Rounds [0, warm) settle the tables (the retire grace fills);
// the heap may then grow by at most `growth` bytes over rounds [warm, end).
// With a cap, the round `capAt` is the first refused (size error, cut).
struct Flood {
    const char* name;
    int warm;
    int end;
    size_t growth;
    int capAt;  // -1: no cap is reached
    const char* capError;
};

TEST_F(Floods, MemoryAndLogStayBoundedAndCapsCut) {
    // The server tree, the catalogue (main server conversation).
    ServerDataList tree;
    PropInfoZList props;
    vpeer::FakeConnection listConn;
    CountingSink listSink;
    ServerListService service(&tree, vpeer::FakeWindow(), WM_USER + 202, &props);
    service.SetNetKernel(&listConn);
    service.SetEventSink(&listSink);
    auto list = [&](Bytes m) { return service.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); };

    // The game server.
    vpeer::FakeConnection gameConn;
    CountingSink gameSink;
    vpeer::ModuleClient game(&gameConn, 4);
    game.SetEventSink(&gameSink);
    auto feed = [&](const Bytes& m) {
        return game.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &gameConn);
    };
    ASSERT_EQ(0, feed(Msg(4, 16)));
    ASSERT_EQ(0, feed(RoomStorm(100)));

    const int leafCap = ServerDataList::MAX_LEAVES;
    const int userCap = static_cast<int>(GSC_UserDataManage::MAX_USERS);
    const int grace = static_cast<int>(GSC_UserDataManage::RETIRE_GRACE);
    const std::string listError = "ServerListService::HandleMessage() invalid msg size (";
    struct Case {
        Flood flood;
        std::function<int32_t(int)> step;
    } cases[] = {
        // One leaf added and deleted again and again.
        {{"leaf add/delete churn", 2 * grace, 6 * grace, 64u << 10, -1, nullptr},
         [&](int i) {
             const uint16_t id = static_cast<uint16_t>(60000 + i % 7);
             const int32_t added = list(ServerListMessage(id, 1, 9999));
             return added != 0 ? added : list(Msg(7, 2, Body().u16(id)));
         }},
        // New leaves, 16 to a message, each (id, parent) new: the tree stops
        // at its cap.
        {{"new leaves", leafCap / 16 / 2, leafCap / 16 + 1, 6u << 20, leafCap / 16, "SLS_MSG_SERVERLIST"},
         [&](int i) {
             const uint32_t n = static_cast<uint32_t>(i) * 16;
             return list(ServerListMessage(n & 0xFFFF, 16, static_cast<uint16_t>(1 + (n >> 16))));
         }},
        // A catalogue without end: repeated ids replace, new ids stop at the cap.
        {{"catalogue, repeated ids", 100, 20000, 16u << 10, -1, nullptr},
         [&](int i) { return list(PropListMessage(static_cast<uint32_t>(i % 50) * 4, 4)); }},
        // (200 ids are in from the flood above.)
        {{"catalogue without end", 100, ServerListService::PROP_CATALOGUE_MAX / 4 + 1, 1u << 20,
          (ServerListService::PROP_CATALOGUE_MAX - 200) / 4, "SLS_MSG_PROPINFOLIST"},
         [&](int i) { return list(PropListMessage(static_cast<uint32_t>(i) * 4 + 10000, 4)); }},
        // One user joining and leaving.
        {{"join/leave churn", 2 * grace, 6 * grace, 64u << 10, -1, nullptr},
         [&](int i) {
             const uint32_t id = 5000000u + static_cast<uint32_t>(i % 3);
             const int32_t joined = feed(UserComeIn(id));
             return joined != 0 ? joined : feed(UserLeft(id));
         }},
        // Game-server users: a user list without end stops at the cap.
        {{"new users", userCap / 16 / 2, userCap / 16 + 1, 24u << 20, userCap / 16, "GS_HALL_USERLIST21"},
         [&](int i) { return feed(UserListMessage(static_cast<uint32_t>(i) * 16 + 1, 16)); }},
        // Chat nobody fetches.
        {{"unfetched chat", 5000, 50000, 16u << 10, -1, nullptr},
         [&](int) { return feed(Msg(4, 25, vpeer::HallChatBody(1, 0, 0, 0, "flood"))); }},
        // Room-count storms: the table is cleared in place again and again.
        {{"room-count storm", 4, 40, 16u << 10, -1, nullptr},
         [&](int i) { return feed(RoomStorm(i % 2 ? 32767 : 1)); }},
    };

    for (Case& c : cases) {
        SCOPED_TRACE(c.flood.name);
        const size_t linesBefore = LogLines();
        size_t heapWarm = 0;
        int refusedAt = -1;
        for (int i = 0; i < c.flood.end; ++i) {
            if (i == c.flood.warm) heapWarm = HeapInUse();
            if (c.step(i) != 0) {
                refusedAt = i;
                break;
            }
        }
        const size_t heapEnd = HeapInUse();
        EXPECT_EQ(c.flood.capAt, refusedAt);
        EXPECT_LE(heapEnd, heapWarm + c.flood.growth) << (heapEnd - heapWarm) << " bytes more";
        if (c.flood.capError) {
            // The list service reports through its connection, the game
            // client in the log (and to its server).
            const std::string listText = std::string("invalid msg size (") + c.flood.capError + ") !";
            const bool reported = std::any_of(listConn.errors.begin(), listConn.errors.end(),
                                              [&](const std::string& e) { return e.find(listText) != std::string::npos; });
            EXPECT_TRUE(reported || LogHas(std::string("Invalid data size(") + c.flood.capError + ")!"));
        }
        // A flood adds a bounded number of lines, whatever its length (the
        // same text at most a thousand times a minute).
        EXPECT_LE(LogLines() - linesBefore, 2100u);
    }
    // The refusals were size errors of the message that passed the cap.
    EXPECT_EQ((std::vector<std::string>{"ServerListService::HandleMessage() invalid msg size (SLS_MSG_SERVERLIST) !",
                                        "SiteServerListService::HandleMessage() invalid msg size (SLS_MSG_PROPINFOLIST) !"}),
              listConn.errors);
    EXPECT_EQ(leafCap, tree.GetLeafCount());
    EXPECT_EQ(ServerListService::PROP_CATALOGUE_MAX, props.GetCount());
    EXPECT_TRUE(LogHas("GameServerClient::HandleMessage() Invalid data size(GS_HALL_USERLIST21)!"));
    EXPECT_TRUE(LogHas("more than 65536 leaves in the server tree"));
    EXPECT_TRUE(LogHas("more than 4096 props in the catalogue"));
    EXPECT_TRUE(LogHas("more than 32768 users on the game server"));
    // Records were reused, not made: the pools stay near cap + grace.
    EXPECT_LE(tree.ReservedRecords(), static_cast<size_t>(leafCap + ServerDataList::RETIRE_GRACE + 1024));
    EXPECT_LE(game.GetUserDataManage()->ReservedCount(), userCap + grace + GSC_UserDataManage::BlockRecords());
}

// A tree cleared and refilled again and again with nothing deleted would
// make the cleared records pile up through their grace: the records made
// stop at their cap, every one of them used (lists of a length that does not
// divide the pool's blocks leave no reserved record behind), and the list
// past the cap is refused as a size error.
TEST_F(Floods, TreesClearedAgainAndAgainStopAtTheRecordCap) {
    const size_t cap = ServerDataList::MAX_RECORDS;
    const uint32_t perList = 13;
    struct Case {
        const char* what;
        bool dirs;  // directories, cleared by a clear-list request; else leaves, cleared by the owner
        const char* error;
    } cases[] = {
        {"leaves", false, "ServerListService::HandleMessage() invalid msg size (SLS_MSG_SERVERLIST) !"},
        {"directories", true, "ServerListService::HandleMessage() invalid msg size (SLS_MSG_DIRLIST1) !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerDataList tree;
        PropInfoZList props;
        vpeer::FakeConnection conn;
        CountingSink sink;
        ServerListService service(&tree, vpeer::FakeWindow(), WM_USER + 202, &props, ListRole::ListServer);
        service.SetNetKernel(&conn);
        service.SetEventSink(&sink);
        auto send = [&](const Bytes& m) {
            return service.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
        };
        auto held = [&] { return static_cast<size_t>(c.dirs ? tree.GetDirCount() : tree.GetLeafCount()); };
        const uint32_t perTable = static_cast<uint32_t>(c.dirs ? ServerDataList::MAX_DIRS : ServerDataList::MAX_LEAVES);
        size_t made = 0;
        int32_t refused = 0;
        for (int table = 0; table < 6 && refused == 0; ++table) {
            made += held();
            if (c.dirs)
                ASSERT_EQ(0, send(Msg(7, 64, Body().u32(4))));
            else
                tree.Clear();
            ASSERT_EQ(0u, held());
            for (uint32_t n = 0; n < perTable && refused == 0; n += perList) {
                const int count = static_cast<int>(std::min(perList, perTable - n));
                if (c.dirs) {
                    Body b;
                    for (int i = 0; i < count; ++i)
                        b.bytes(vpeer::EncodeDirEntry(static_cast<uint16_t>(n + static_cast<uint32_t>(i)), 0, 0, 10, "d"));
                    refused = send(Msg(7, 48, b));
                } else {
                    refused = send(ServerListMessage(n, count, static_cast<uint16_t>(table + 1)));
                }
            }
        }
        made += held();
        EXPECT_NE(0, refused);
        EXPECT_EQ(cap, made);
        EXPECT_EQ(cap, tree.ReservedRecords());
        EXPECT_EQ(std::vector<std::string>{c.error}, conn.errors);
        EXPECT_TRUE(LogHas("more than 278528 server tree records kept"));
    }
}

// A game client over a recording connection that keeps the records posted
// with departures.
struct DepartureClient {
    class Sink : public EventSink {
    public:
        void OnEvent(HWND, UINT, WPARAM w, LPARAM l) override {
            if (w == EV_GS_USER_LEFT_SERVER) posted.push_back(reinterpret_cast<const GS_UserData*>(l));
        }
        std::vector<const GS_UserData*> posted;
    } sink;
    vpeer::FakeConnection conn;
    vpeer::ModuleClient game{&conn, 4};
    DepartureClient() { game.SetEventSink(&sink); }
    int32_t Feed(const Bytes& m) {
        return game.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &conn);
    }
};

// A record posted with a departure stays whole, with the departed user's
// data, through the grace; only then does a newcomer take it.
TEST_F(Floods, PostedUserRecordsStayReadableAcrossChurn) {
    DepartureClient client;
    auto& sink = client.sink;
    auto& game = client.game;
    auto feed = [&](const Bytes& m) { return client.Feed(m); };
    ASSERT_EQ(0, feed(Msg(4, 16)));
    const int grace = static_cast<int>(GSC_UserDataManage::RETIRE_GRACE);
    const int rounds = grace + 2000;
    auto idOf = [](int round) { return 7000000u + static_cast<uint32_t>(round); };
    for (int i = 0; i < rounds; ++i) {
        ASSERT_EQ(0, feed(UserComeIn(idOf(i))));
        ASSERT_EQ(0, feed(UserLeft(idOf(i))));
    }
    ASSERT_EQ(static_cast<size_t>(rounds), sink.posted.size());
    // The last `grace` departures still read as the users who left.
    for (int i = rounds - grace; i < rounds; ++i) {
        ASSERT_EQ(idOf(i), sink.posted[static_cast<size_t>(i)]->dwUserID) << "departure " << i;
        ASSERT_STREQ("joiner", sink.posted[static_cast<size_t>(i)]->szNickName);
    }
    // Older ones were reused by later users: the table did not grow.
    EXPECT_EQ(sink.posted[0], sink.posted[static_cast<size_t>(grace + 1)]);
    EXPECT_LE(game.GetUserDataManage()->ReservedCount(), grace + GSC_UserDataManage::BlockRecords());
}

// A newcomer is unpacked straight into a reused record: it holds nothing of
// the user who had the record before, whatever updates or a window wrote
// there (every field the message does not carry reads as cleared, props
// included), exactly as a record unpacked on its own.
TEST_F(Floods, AReusedRecordHoldsNothingOfItsEarlierUser) {
    platform::ScopedManualClock clock;  // both unpackings read the same seconds
    DepartureClient client;
    auto& game = client.game;
    auto feed = [&](const Bytes& m) { return client.Feed(m); };
    ASSERT_EQ(0, feed(Msg(4, 16)));
    ASSERT_EQ(0, feed(UserComeIn(8000000)));
    GS_UserData* first = game.FindUser(8000000);
    ASSERT_NE(nullptr, first);
    std::memset(static_cast<void*>(static_cast<GS_UserFields*>(first)), 0xA5, sizeof(GS_UserFields));
    ASSERT_EQ(PropCore::PROP_RESULT_OK, first->props.InitProp(3, 2, 0));
    ASSERT_EQ(0, feed(UserLeft(8000000)));  // found by the id it arrived with
    const int grace = static_cast<int>(GSC_UserDataManage::RETIRE_GRACE);
    for (int i = 1; i <= grace; ++i) {
        ASSERT_EQ(0, feed(UserComeIn(8000000u + static_cast<uint32_t>(i))));
        ASSERT_EQ(0, feed(UserLeft(8000000u + static_cast<uint32_t>(i))));
    }
    const Bytes joining = UserComeIn(8100000);
    ASSERT_EQ(0, feed(joining));
    ASSERT_EQ(first, game.FindUser(8100000));  // the record was reused

    GS_UserData alone;
    ASSERT_LT(0, UnpackUserRecord(MsgReader(joining.data(), static_cast<int>(joining.size())), 4, UserForm::V21, alone));
    EXPECT_EQ(0, std::memcmp(static_cast<const GS_UserFields*>(first), static_cast<const GS_UserFields*>(&alone),
                             sizeof(GS_UserFields)));
    EXPECT_EQ(8100000u, first->dwUserID);
    EXPECT_STREQ("joiner", first->szNickName);
    EXPECT_EQ(0u, first->props.Size());
}

// A server information that clears the table retires its users without an
// event each: they count as no departures, so a record posted with a
// departure just before keeps its data through a whole table of newcomers,
// and is reused only after `grace` later departures.
TEST_F(Floods, ARecordPostedJustBeforeAClearKeepsItsGrace) {
    DepartureClient client;
    auto& sink = client.sink;
    auto& game = client.game;
    auto feed = [&](const Bytes& m) { return client.Feed(m); };
    ASSERT_EQ(0, feed(Msg(4, 16)));
    ASSERT_EQ(0, feed(RoomStorm(100)));
    const int grace = static_cast<int>(GSC_UserDataManage::RETIRE_GRACE);
    for (int i = 0; i < grace / 16; ++i) ASSERT_EQ(0, feed(UserListMessage(1 + 16 * static_cast<uint32_t>(i), 16)));
    ASSERT_EQ(0, feed(UserComeIn(9000001)));
    ASSERT_EQ(0, feed(UserLeft(9000001)));
    ASSERT_EQ(1u, sink.posted.size());
    const GS_UserData* departed = sink.posted[0];
    ASSERT_EQ(0, feed(RoomStorm(100)));  // a server information 2.1: the table is cleared
    ASSERT_EQ(0u, game.GetUserDataManage()->Count());

    // A whole table of newcomers, more than were cleared.
    for (int i = 0; i < grace / 16 + 16; ++i)
        ASSERT_EQ(0, feed(UserListMessage(20000000 + 16 * static_cast<uint32_t>(i), 16)));
    EXPECT_EQ(9000001u, departed->dwUserID);
    EXPECT_STREQ("joiner", departed->szNickName);

    // Departures end the grace; until the last one a newcomer after each
    // departure leaves the record untouched.
    for (int i = 0; i < grace; ++i) {
        ASSERT_EQ(0, feed(UserLeft(20000000u + static_cast<uint32_t>(i))));
        if (i + 1 == grace) break;
        ASSERT_EQ(0, feed(UserComeIn(30000000u + static_cast<uint32_t>(i))));
        ASSERT_EQ(9000001u, departed->dwUserID) << "departure " << i;
    }
    ASSERT_EQ(0, feed(UserComeIn(9000002)));
    EXPECT_EQ(9000002u, departed->dwUserID);  // now reused
}

// A server clearing full tables again and again, with no one leaving, would
// make the cleared records pile up through their grace: the records made stop
// at their cap, and the user list past it is refused as a size error.
TEST_F(Floods, TablesClearedAgainAndAgainStopAtTheRecordCap) {
    vpeer::FakeConnection conn;
    CountingSink sink;
    vpeer::ModuleClient game(&conn, 4);
    game.SetEventSink(&sink);
    auto feed = [&](const Bytes& m) {
        return game.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &conn);
    };
    ASSERT_EQ(0, feed(Msg(4, 16)));
    const uint32_t users = GSC_UserDataManage::MAX_USERS;
    const size_t cap = GSC_UserDataManage::MAX_RECORDS;
    uint32_t next = 1;
    int32_t refused = 0;
    size_t added = 0;
    for (int table = 0; table < 4 && refused == 0; ++table) {
        ASSERT_EQ(0, feed(RoomStorm(100)));
        for (uint32_t n = 0; n < users && refused == 0; n += 16, next += 16) {
            refused = feed(UserListMessage(next, 16));
            if (refused == 0) added += 16;
        }
    }
    EXPECT_NE(0, refused);
    EXPECT_EQ(cap, added);  // two full tables cleared, and the grace's worth of the third
    EXPECT_EQ(cap, game.GetUserDataManage()->ReservedCount());
    EXPECT_TRUE(LogHas("GameServerClient::HandleMessage() Invalid data size(GS_HALL_USERLIST21)!"));
    EXPECT_TRUE(LogHas("more than 81920 user records kept"));
}

}  // namespace
