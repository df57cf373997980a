// The list-server end of the server-list conversation: list packing, the
// filters by run state and name id, site views and the list requests.
#include "Fakes.h"
#include "Wire.h"

#include "NetCoreDefs.h"
#include "SiteServerListService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

// One entry read back from a sent list message; operator== and operator<< let gtest compare whole
// vectors and print which entries differ.
struct Listed {
    uint16_t id;
    uint16_t parent;
    std::string name;
    bool operator==(const Listed& o) const { return id == o.id && parent == o.parent && name == o.name; }
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << "{" << l.id << "," << l.parent << "," << l.name << "}";
}

// Reads the entries of sent list messages by the byte layout.
std::vector<Listed> ParseDirs(const std::vector<vpeer::FakeConnection::Sent>& sent) {
    std::vector<Listed> out;
    for (const auto& s : sent) {
        // Only directory-list messages (type byte 48) are read, so a capture that mixes in server
        // lists or other replies can be passed whole.
        if (s.msg[3] != 48) continue;
        // Entries follow the 4-byte head and each starts with its own length, which steps to the
        // next one: a 40-byte entry at 4 moves on to 44.
        for (size_t at = 4; at < s.msg.size(); at += s.msg[at]) {
            const uint8_t* e = &s.msg[at];
            // Id and parent are little-endian at entry bytes 1-2 and 3-4; the name is the
            // NUL-terminated text from byte 8.
            out.push_back({static_cast<uint16_t>(e[1] | e[2] << 8), static_cast<uint16_t>(e[3] | e[4] << 8),
                           std::string(reinterpret_cast<const char*>(e + 8))});
        }
    }
    return out;
}

// Same walk for server-list messages (type byte 17), whose entries hold the parent at bytes 9-10,
// the id at 11-12 and the name from byte 59.
std::vector<Listed> ParseServers(const std::vector<vpeer::FakeConnection::Sent>& sent) {
    std::vector<Listed> out;
    for (const auto& s : sent) {
        if (s.msg[3] != 17) continue;
        for (size_t at = 4; at < s.msg.size(); at += s.msg[at]) {
            const uint8_t* e = &s.msg[at];
            out.push_back({static_cast<uint16_t>(e[11] | e[12] << 8), static_cast<uint16_t>(e[9] | e[10] << 8),
                           std::string(reinterpret_cast<const char*>(e + 59))});
        }
    }
    return out;
}

// Builds a list-server service over the tree and the four site lists, with a fake connection that
// records every sent message and its peer and a sink that records posted events.
class SiteService : public ::testing::Test {
protected:
    SiteService()
        : service(&tree, vpeer::FakeWindow(), WM_USER + 300, &types, &servers, &updates, &props,
                  ListRole::ListServer) {
        service.SetNetKernel(&conn);
        service.SetEventSink(&sink);
    }
    // Hands one whole encoded message to the service as if it came from peer; the tests expect 0
    // for a handled message.
    int32_t Feed(Bytes m, void* peer = nullptr) {
        return service.HandleMessage(m.data(), static_cast<int>(m.size()), peer, nullptr);
    }
    // Port is 7000 plus the id, so leaf 1 carries 7001 as the byte check below expects; with
    // running false IAmRunning is skipped and the leaf stays out of the running state.
    ServerData* AddLeaf(uint16_t id, uint16_t parent, uint16_t nameId, const char* name, bool running = true) {
        ServerData d;
        d.SetServer(0x0100007F, 7000 + id, 0, 0, 0, "", "", nameId, id, parent, nullptr, 100, name);
        if (running) d.IAmRunning();
        return tree.AddLeaf(d);
    }

    // Declared before service, so they are built before it and outlive it.
    ServerDataList tree;
    PropInfoZList props;
    CServerTypeDiyList types;
    CServerDiyList servers;
    CGameUpdateInfoList updates;
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    SiteServerListService service;
};

TEST_F(SiteService, AnEmptyListStillSendsOneHeadOnlyMessage) {
    // With no directories, one message of only the 4-byte head still goes out; its type byte is
    // 0x30, the directory list.
    service.SendMsg_DirList1(nullptr);
    ASSERT_EQ(1u, conn.sent.size());
    EXPECT_EQ("04 80 1c 30", vpeer::Hex(conn.sent[0].msg));
}

TEST_F(SiteService, ListsSplitBeforeTheEntryThatWouldReach1440Bytes) {
    // 38 directory entries of 40 bytes (31-byte names): 1520 bytes in all.
    Bytes expectFirst;
    // Each 31-byte name makes a 40-byte entry: 4 + 35 * 40 = 1404, and a 36th would make 1444, so
    // only the first 35 are expected in the first message.
    for (uint16_t i = 0; i < 38; ++i) {
        std::string name(31, static_cast<char>('a' + i % 26));
        tree.AddDirectory(1, static_cast<uint16_t>(100 + i), 2, 10, name.c_str());
        if (i < 35) {
            Bytes e = vpeer::EncodeDirEntry(static_cast<uint16_t>(100 + i), 1, 2, 10, name);
            expectFirst.insert(expectFirst.end(), e.begin(), e.end());
        }
    }
    // The peer value is only a tag that the fake connection stores with each message it sends.
    void* peer = reinterpret_cast<void*>(0x77);
    service.SendMsg_DirList1(peer);
    ASSERT_EQ(2u, conn.sent.size());
    EXPECT_EQ(peer, conn.sent[0].peer);
    EXPECT_EQ(Msg(7, 48, expectFirst, -1, true), conn.sent[0].msg);  // 1404 bytes
    // The remaining 3 entries go in a second message: 4 + 3 * 40 = 124 bytes.
    EXPECT_EQ(4u + 3 * 40, conn.sent[1].msg.size());
    EXPECT_EQ(38u, ParseDirs(conn.sent).size());
}

TEST_F(SiteService, ServerListsLeaveOutPausedServersAndByNameId) {
    // Of these, the paused leaf 2, leaf 3 of name id 4 and the not-running leaf 5 are dropped,
    // leaving 1 and 4.
    AddLeaf(1, 5, 10, "running");
    ServerData* paused = AddLeaf(2, 5, 10, "paused");
    paused->Pause();
    AddLeaf(3, 5, 4, "kind four");
    AddLeaf(4, 5, 2, "main");
    AddLeaf(5, 5, 2, "main not ready", false);

    service.SendMsg_ServerList(nullptr);
    EXPECT_EQ((std::vector<Listed>{{1, 5, "running"}, {4, 5, "main"}}), ParseServers(conn.sent));
    // Byte for byte as the layout gives it.
    vpeer::ServerEntry e;
    e.port = 7001;
    e.parent = 5;
    e.id = 1;
    e.name = "running";
    ASSERT_EQ(1u, conn.sent.size());
    // The first entry's own length byte, msg[4], bounds the bytes compared.
    EXPECT_EQ(vpeer::EncodeServerEntry(e),
              Bytes(conn.sent[0].msg.begin() + 4, conn.sent[0].msg.begin() + 4 + conn.sent[0].msg[4]));

    conn.sent.clear();
    // The main list keeps only name id 2 among running leaves, so only leaf 4 remains.
    service.SendMsg_MainServerList(nullptr);
    EXPECT_EQ((std::vector<Listed>{{4, 5, "main"}}), ParseServers(conn.sent));
}

TEST_F(SiteService, SitesSeeTheirOwnViewOfTheTree) {
    tree.AddDirectory(1, 10, 0, 10, "Cards");
    tree.AddDirectory(1, 20, 0, 10, "Private");
    tree.AddDirectory(1, 30, 0, 10, "Board");
    AddLeaf(100, 10, 10, "card room");
    AddLeaf(101, 10, 3, "service kind");  // name ids 1-5 never go to sites
    AddLeaf(200, 20, 10, "private room");
    AddLeaf(300, 30, 10, "board room");
    AddLeaf(301, 30, 10, "hidden room");

    // Site records arrive as a list server sends them (out of order here).
    Bytes typeEntries = vpeer::Cat({vpeer::Entry(Body().u16(7).u16(20).u8(2).u16(0).z("Seven only")),
                                    vpeer::Entry(Body().u16(7).u16(10).u8(3).u16(99).z("Seven cards"))});
    // Records carry site, node id, a mode byte, (for directories) a second id, and a name; in the
    // cases below a directory record of mode 3 renames node 10 for site 7 and adds a copy with id
    // 30010 under 99, and mode 2 on node 20 keeps it only for site 7.
    ASSERT_EQ(0, Feed(Msg(7, 49, typeEntries)));
    // For site 7, mode 1 on leaf 301 hides it and mode 0 on leaf 300 renames it; site 8 still sees
    // both as they stand in the tree.
    ASSERT_EQ(0, Feed(Msg(7, 50, vpeer::Entry(Body().u16(7).u16(301).u8(1).z("")))));
    ASSERT_EQ(0, Feed(Msg(7, 50, vpeer::Entry(Body().u16(7).u16(300).u8(0).z("Renamed")))));
    // Message 55 with no body closes the records and is the only one of the four to post an event.
    ASSERT_EQ(0, Feed(Msg(7, 55)));
    EXPECT_EQ((std::vector<WPARAM>{EV_SLS_SERVERTYPEDIY_END}), sink.Codes());

    // Site 30000 sees the tree unchanged; site 7 gets its records applied, with room 100 listed
    // again under the copy 30010; site 8 loses directory 20 and its room 200.
    struct Case {
        uint16_t site;
        std::vector<Listed> dirs;
        std::vector<Listed> leaves;
    } cases[] = {
        {30000,
         {{10, 1, "Cards"}, {20, 1, "Private"}, {30, 1, "Board"}},
         {{100, 10, "card room"}, {200, 20, "private room"}, {300, 30, "board room"}, {301, 30, "hidden room"}}},
        {7,
         {{10, 1, "Seven cards"}, {30010, 99, "Seven cards"}, {20, 1, "Seven only"}, {30, 1, "Board"}},
         {{100, 10, "card room"}, {100, 30010, "card room"}, {200, 20, "private room"}, {300, 30, "Renamed"}}},
        {8, {{10, 1, "Cards"}, {30, 1, "Board"}}, {{100, 10, "card room"}, {300, 30, "board room"}, {301, 30, "hidden room"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        // Cleared before each send so the parse sees that send's messages only.
        conn.sent.clear();
        service.SendMsg_SiteDirList(nullptr, c.site);
        EXPECT_EQ(c.dirs, ParseDirs(conn.sent));
        conn.sent.clear();
        service.SendMsg_SiteServerList(nullptr, c.site);
        EXPECT_EQ(c.leaves, ParseServers(conn.sent));
    }
}

TEST_F(SiteService, SiteListsAreSentInKeyOrderAndCutToTheirFields) {
    // Fed out of key order and with a 50-byte name: the sent list comes back ordered by site then
    // node id, and the name cut to 32 bytes.
    ASSERT_EQ(0, Feed(Msg(7, 50, vpeer::Cat({vpeer::Entry(Body().u16(9).u16(1).u8(0).z(std::string(50, 'z'))),
                                             vpeer::Entry(Body().u16(2).u16(5).u8(2).z("b"))}))));
    service.SendMsg_ServerDiy(nullptr);
    ASSERT_EQ(1u, conn.sent.size());
    Bytes expect = vpeer::Cat({vpeer::Entry(Body().u16(2).u16(5).u8(2).z("b")),
                               vpeer::Entry(Body().u16(9).u16(1).u8(0).z(std::string(32, 'z')))});
    EXPECT_EQ(Msg(7, 50, expect, -1, true), conn.sent[0].msg);

    // The update record sent back is byte for byte the one received.
    ASSERT_EQ(0, Feed(Msg(7, 51, vpeer::Entry(Body().u16(1).u16(2).u32(3).u32(4).u8(5).z("update")))));
    conn.sent.clear();
    service.SendMsg_GameUpdateInfo(nullptr);
    EXPECT_EQ(Msg(7, 51, vpeer::Entry(Body().u16(1).u16(2).u32(3).u32(4).u8(5).z("update")), -1, true),
              conn.sent[0].msg);
}

TEST_F(SiteService, RequestsOfPeersAreAnswered) {
    tree.AddDirectory(1, 10, 0, 10, "Cards");
    ServerData* leaf = AddLeaf(100, 10, 12, "room");
    void* peer = reinterpret_cast<void*>(0x51);

    ASSERT_EQ(0, Feed(Msg(7, 7), peer));  // whole list: directories, then servers
    ASSERT_EQ(2u, conn.sent.size());
    EXPECT_EQ(48, conn.sent[0].msg[3]);
    EXPECT_EQ(17, conn.sent[1].msg[3]);
    EXPECT_EQ(peer, conn.sent[1].peer);

    conn.sent.clear();
    // Message 11 naming a known server id is answered by one type-1 message: a 4-byte head and a
    // 59-byte body.
    ASSERT_EQ(0, Feed(Msg(7, 11, Body().u16(100)), peer));  // re-announce a known game server
    ASSERT_EQ(1u, conn.sent.size());
    EXPECT_EQ(1, conn.sent[0].msg[3]);
    EXPECT_EQ(59u + 4, conn.sent[0].msg.size());

    // User changes come from the server on that peer.
    EXPECT_NE(0, Feed(Msg(7, 8, Body().u32(5)), peer));
    conn.SetData(peer, leaf);
    sink.Clear();
    // Once linked by SetData, the count is stored on that leaf and one EV_SLS_USERS_CHANGED event
    // carries the leaf pointer as its lparam.
    ASSERT_EQ(0, Feed(Msg(7, 8, Body().u32(42)), peer));
    EXPECT_EQ(42u, leaf->GetUsers());
    ASSERT_EQ(1u, sink.Events().size());
    EXPECT_EQ(EV_SLS_USERS_CHANGED, sink.Events()[0].w);
    EXPECT_EQ(reinterpret_cast<LPARAM>(leaf), sink.Events()[0].l);
}

TEST_F(SiteService, ClearListEmptiesTheNamedListOnly) {
    PropInfoRecord r{};
    r.wPropID = 1;
    props.Add(r);
    types.Add(1, 2, 0, 0, "t");
    tree.AddDirectory(1, 10, 0, 10, "Cards");
    // Argument 5 empties the prop list only; the types stay and no event is posted.
    ASSERT_EQ(0, Feed(Msg(7, 64, Body().u32(5))));
    EXPECT_EQ(0, props.GetCount());
    EXPECT_EQ(1, types.GetCount());
    EXPECT_TRUE(sink.Events().empty());
    ASSERT_EQ(0, Feed(Msg(7, 64, Body().u32(0x101))));  // low byte 1
    EXPECT_EQ(0, types.GetCount());
    ASSERT_EQ(0, Feed(Msg(7, 64, Body().u32(4))));
    EXPECT_EQ(0, tree.GetDirCount());
}

TEST_F(SiteService, BroadcastGoesToEveryServerOfTheNameId) {
    void* peerA = reinterpret_cast<void*>(0xA);
    void* peerB = reinterpret_cast<void*>(0xB);
    AddLeaf(1, 5, 12, "a")->SetAddr(peerA);
    AddLeaf(2, 5, 12, "b")->SetAddr(peerB);
    AddLeaf(3, 5, 12, "no peer");
    AddLeaf(4, 5, 13, "other")->SetAddr(reinterpret_cast<void*>(0xC));
    tree.AddDirectory(1, 5, 0, 10, "dir");
    // Each leaf of name id 12 with a peer address gets a clear message with argument 4 followed by
    // the directory list: 2 messages each for a and b, in that order; the leaf with no peer and
    // the leaf of name id 13 get nothing.
    service.BroadCastMsgByNameId(DIYLIST_DIRECTORY, 12);
    ASSERT_EQ(4u, conn.sent.size());
    EXPECT_EQ(peerA, conn.sent[0].peer);
    EXPECT_EQ(Msg(7, 64, Body().u32(4).get(), -1, true), conn.sent[0].msg);
    EXPECT_EQ(48, conn.sent[1].msg[3]);
    EXPECT_EQ(peerB, conn.sent[2].peer);
}

}  // namespace
