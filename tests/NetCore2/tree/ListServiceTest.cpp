// The lobby side of the server-list conversation: what each message of main
// id 7 stores and posts, and the one answer it sends on its own.
#include "Fakes.h"
#include "Wire.h"

#include "NetCoreDefs.h"
#include "ServerListService.h"

#include <gtest/gtest.h>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

// The service writes into tree and props, sends its answers through conn and posts events to sink,
// where w holds the code and l the parameter.
class ListService : public ::testing::Test {
protected:
    // The connection and the sink are set before any Feed, so that sends and events are recorded
    // from the first message.
    ListService() : service(&tree, vpeer::FakeWindow(), WM_USER + 202, &props) {
        service.SetNetKernel(&conn);
        service.SetEventSink(&sink);
    }
    // Feed returns 0 for a message the service handles and 0x80000001 for one it passes on.
    int32_t Feed(Bytes m) { return service.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); }

    ServerDataList tree;
    PropInfoZList props;
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    ServerListService service;
};

TEST_F(ListService, ServerListEntriesAreStoredAndPostedOneByOne) {
    // A server list with no entries posts nothing, not even the done event that follows a list
    // with entries.
    EXPECT_EQ(0, Feed(Msg(7, 17)));
    EXPECT_TRUE(sink.Events().empty());

    vpeer::ServerEntry a;
    a.ip = 0x0A0B0C0D;
    a.port = 0x1F90;
    a.nameId = 0x0123;
    a.parent = 0x0045;
    a.id = 0x0210;
    a.users = 77;
    a.maxUsers = 500;
    a.value = -3;
    a.rule = 9;
    a.byte = 0xEE;
    a.text1 = "gamedir";
    a.typeText = "CasinoType";
    a.flags = 0x0814;
    a.name = "Table room";
    vpeer::ServerEntry b;
    b.id = 3;
    // The 40-character name is stored as 31 characters and the 20-character text1 as 15, so each
    // is cut to fit its field.
    b.name = std::string(40, 'n');  // longer than the record's name
    b.text1 = std::string(20, 't');
    ASSERT_EQ(0, Feed(Msg(7, 17, vpeer::Cat({vpeer::EncodeServerEntry(a), vpeer::EncodeServerEntry(b)}))));

    auto ev = sink.Events();
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ(EV_SLS_SERVER_ADDED, ev[0].w);
    EXPECT_EQ(EV_SLS_SERVER_ADDED, ev[1].w);
    EXPECT_EQ(EV_SLS_SERVERLIST_DONE, ev[2].w);
    EXPECT_EQ(0, ev[2].l);
    // The ADDED parameter is a pointer to the record held in the tree, not to a copy.
    auto* d = reinterpret_cast<ServerData*>(ev[0].l);
    ASSERT_EQ(tree.GetLeafById(0x0210), d);
    EXPECT_EQ(0x0A0B0C0Du, d->GetIP());
    EXPECT_EQ(0x1F90, d->GetPort());
    EXPECT_EQ(0x0123, d->GetNameID());
    EXPECT_EQ(0x0045, d->GetParent());
    EXPECT_EQ(77u, d->GetUsers());
    EXPECT_EQ(500u, d->GetMaxUsers());
    EXPECT_EQ(-3, d->GetValue());
    EXPECT_EQ(9, d->GetRuleID());
    EXPECT_EQ(0xEE, d->GetServerByte());
    EXPECT_STREQ("gamedir", d->GetText1());
    EXPECT_STREQ("CasinoType", d->GetGameType());
    EXPECT_EQ(0x0814, d->GetGameFlags());
    EXPECT_STREQ("Table room", d->GetName());
    auto* e = reinterpret_cast<ServerData*>(ev[1].l);
    EXPECT_EQ(std::string(31, 'n'), e->GetName());
    EXPECT_EQ(std::string(15, 't'), e->GetText1());
}

TEST_F(ListService, AZeroLengthEntryEndsTheList) {
    vpeer::ServerEntry a;
    // A zero length byte ends the list, so the 30 0xFF bytes after it are never read; one leaf
    // gives an ADDED event and a DONE event.
    Bytes list = vpeer::Cat({vpeer::EncodeServerEntry(a), Bytes{0}, Bytes(30, 0xFF)});
    ASSERT_EQ(0, Feed(Msg(7, 17, list)));
    EXPECT_EQ(1, tree.GetLeafCount());
    EXPECT_EQ(2u, sink.Events().size());
}

TEST_F(ListService, DirectoriesArriveSilentlyUntilTheirEnd) {
    // The second name of 60 characters is stored cut to 31.
    Bytes entries = vpeer::Cat({vpeer::EncodeDirEntry(2, 1, 7, 300, "Cards"),
                                vpeer::EncodeDirEntry(3, 2, 81, 301, std::string(60, 'd'))});
    // Message 48 stores directories without posting; only message 18 posts the end event.
    ASSERT_EQ(0, Feed(Msg(7, 48, entries)));
    EXPECT_TRUE(sink.Events().empty());
    ASSERT_EQ(0, Feed(Msg(7, 18)));
    EXPECT_EQ((std::vector<WPARAM>{EV_SLS_DIRLIST_END}), sink.Codes());
    ServerData* d = tree.GetDirById(2);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d->GetParent());
    EXPECT_EQ(7, d->GetKind());
    EXPECT_EQ(300, d->GetNameID());
    EXPECT_STREQ("Cards", d->GetName());
    EXPECT_EQ(std::string(31, 'd'), tree.GetDirById(3)->GetName());
}

TEST_F(ListService, AddDeleteAndUserCountsKeepTheTreeCurrent) {
    Body add;
    // The user count starts at 0 for an added server; the event's parameter is the stored record.
    add.u32(0x01020304).u16(9000).u16(12).u16(40).u16(2).u32(300).u32(5).u8(1).u8(2);
    add.field("dir", 16).field("Type", 14).u16(0x10).z("Added");
    ASSERT_EQ(0, Feed(Msg(7, 1, add)));
    ServerData* added = tree.GetLeafById(40);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(2, added->GetParent());
    EXPECT_EQ(300u, added->GetMaxUsers());
    EXPECT_EQ(0u, added->GetUsers());
    EXPECT_STREQ("Added", added->GetName());
    ASSERT_EQ(1u, sink.Events().size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(added), sink.Events()[0].l);

    sink.Clear();
    // Message 19 sets a known server's user count quietly, without an event or a send.
    ASSERT_EQ(0, Feed(Msg(7, 19, Body().u16(40).u32(123))));
    EXPECT_EQ(123u, added->GetUsers());
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_TRUE(conn.sent.empty());

    // An unknown server: the service answers at once that it does not know it.
    ASSERT_EQ(0, Feed(Msg(7, 19, Body().u16(0x0304).u32(1))));
    ASSERT_EQ(1u, conn.sent.size());
    // The last two bytes carry the unknown id 0x0304, low byte first.
    EXPECT_EQ("06 80 1c 0b 04 03", vpeer::Hex(conn.sent[0].msg));
    EXPECT_TRUE(sink.Events().empty());

    // A delete for an id the tree does not hold is dropped without an event.
    ASSERT_EQ(0, Feed(Msg(7, 2, Body().u16(41))));  // unknown: ignored
    EXPECT_TRUE(sink.Events().empty());
    ASSERT_EQ(0, Feed(Msg(7, 2, Body().u16(40))));
    ASSERT_EQ(1u, sink.Events().size());
    EXPECT_EQ(EV_SLS_SERVER_DELETED, sink.Events()[0].w);
    // The deleted event carries the id, not a record pointer.
    EXPECT_EQ(40, sink.Events()[0].l);
    EXPECT_EQ(nullptr, tree.GetLeafById(40));
    // The record posted when the server was added can still be read after the delete.
    EXPECT_STREQ("Added", added->GetName());  // the posted record is still whole
}

TEST_F(ListService, PropCatalogueIsReplacedByTheNextOne) {
    auto propEntry = [](uint16_t id, const std::string& name, const std::string& desc) {
        // Each entry holds an id, a second id equal to id + 1000, a 32-byte name, four 32-bit
        // values and a zero-ended description.
        return vpeer::Entry(Body().u16(id).u16(id + 1000).field(name, 32).u32(1).u32(2).u32(3).u32(4).z(desc));
    };
    ASSERT_EQ(0, Feed(Msg(7, 65, vpeer::Cat({propEntry(1, "horn", "loud"), propEntry(2, "rose", std::string(150, 'x'))}))));
    ASSERT_EQ(0, Feed(Msg(7, 67)));
    EXPECT_EQ((std::vector<WPARAM>{EV_SLS_PROPINFOLIST_END}), sink.Codes());
    ASSERT_EQ(2, props.GetCount());
    EXPECT_EQ(1, props[0].wPropID);
    EXPECT_EQ(1001, props[0].wSecondID);
    EXPECT_STREQ("horn", props[0].szName);
    EXPECT_EQ(3u, props[0].dwValue[2]);
    EXPECT_STREQ("loud", props[0].szDesc);
    // The 150-character description is cut to 127.
    EXPECT_EQ(std::string(127, 'x'), props[1].szDesc);

    // A new message 65 replaces the whole catalogue even with no message 67 in between.
    ASSERT_EQ(0, Feed(Msg(7, 65, propEntry(9, "new", "only"))));
    ASSERT_EQ(1, props.GetCount());
    EXPECT_EQ(9, props[0].wPropID);
}

TEST_F(ListService, MessagesOfOtherConversationsArePassedOn) {
    // Assistant ids 4, 5 and 6 under main id 7, and any message of main id 3, are left to other
    // handlers.
    for (uint8_t assistant : {4, 5, 6}) EXPECT_EQ(static_cast<int32_t>(0x80000001u), Feed(Msg(7, assistant)));
    EXPECT_EQ(static_cast<int32_t>(0x80000001u), Feed(Msg(3, 17)));
}

}  // namespace
