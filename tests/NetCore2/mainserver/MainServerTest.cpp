// What the main-server, user-center and game-master clients read from their
// servers and what they post.
#include "Fakes.h"
#include "TestDir.h"
#include "Wire.h"

#include "GMModule.h"
#include "MainServerClient.h"
#include "UserCenterServerClient.h"

#include <gtest/gtest.h>

#include <string>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

// The client runs over a FakeConnection with no sockets or threads; tests pass server messages
// straight to HandleMessage and read what it posts to the sink set in the constructor.
class MainServer : public vpeer::InTempDir {
protected:
    MainServer() : client(vpeer::FakeWindow(), WM_USER + 202, &conn) { client.SetEventSink(&sink); }
    // Returns HandleMessage's result: 0 for an accepted message, 0x80004005 for a refused one.
    int32_t Feed(Bytes m) { return client.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); }

    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    MainServerClient client;
};

// The fixed part of the first user-data form up to offset 26.
Body UserDataHead(uint32_t userId) {
    Body b;
    // Byte 0x0B splits into bit 0 = 1 and bits 1 to 7 = 5 (0x0B >> 1), and the last byte, 1, is
    // read as byBound; the checks below expect exactly these.
    b.u32(userId).u32(0x08080808).u32(0x0C0C0C0C).u8(0x0B).u8(0x11).u16(0x1818).u32(0x20202020).u16(0xFFFF).u8(1);
    return b;
}

// Writes the friend count and then ids 1000 + i, but no ids at all when the count is over 50; then
// the enemy count with ids 2000 + i, both text lengths, and the two texts without terminators.
Body FriendsEnemiesTexts(Body b, int friends, int enemies, const std::string& t1, const std::string& t2) {
    b.u8(static_cast<uint32_t>(friends));
    for (int i = 0; i < (friends > 50 ? 0 : friends); ++i) b.u32(1000 + i);
    b.u8(static_cast<uint32_t>(enemies));
    for (int i = 0; i < enemies; ++i) b.u32(2000 + i);
    b.u8(static_cast<uint32_t>(t1.size())).u8(static_cast<uint32_t>(t2.size())).raw(t1).raw(t2);
    return b;
}

TEST_F(MainServer, UserDataInItsThreeForms) {
    // The first form has no account of its own: the client fills szAccount with "player" and
    // wLoginNumber with 6 from this login.
    ASSERT_EQ(ZOK, client.Login_nonencode("MC", "player", "pw", "", 6));
    struct Case {
        const char* what;
        uint8_t assistant;
        Body body;
        LPARAM lParam;
        const char* account;
        uint32_t friends;
        uint32_t firstEnemy;
    };
    // The 2.0 form adds a 33-byte account field, a u32 of 0x60606060 posted as the event's lParam,
    // and six u32 values 64 to 69.
    Body v20 = UserDataHead(7);
    v20.field("account20", 33).u32(0x60606060);
    for (int i = 0; i < 6; ++i) v20.u32(64 + i);
    // The 2.9 form adds a 16-byte serial block of 0x5A after the 2.0 fields; it is read back after
    // the loop.
    Body v29 = v20;
    v29.fill(16, 0x5A);
    const Case cases[] = {
        {"first form, two friends", 16, FriendsEnemiesTexts(UserDataHead(7), 2, 1, "nick", "sign"), 0, "player", 2, 2000},
        {"first form, 50 friends", 16, FriendsEnemiesTexts(UserDataHead(7), 50, 3, "", ""), 0, "player", 50, 2000},
        {"51 friends read as none", 16, FriendsEnemiesTexts(UserDataHead(7), 51, 1, "a", "b"), 0, "player", 0, 2000},
        {"2.0 form", 35, FriendsEnemiesTexts(v20, 1, 1, "x", "y"), 0x60606060, "account20", 1, 2000},
        {"2.9 form", 36, FriendsEnemiesTexts(v29, 0, 2, "x", "y"), 0x60606060, "account20", 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.Clear();
        // Each form posts exactly one EV_MS_USERDATA; in the "51 friends" case the count byte is
        // read as no friends, and the next byte is taken as the enemy count.
        ASSERT_EQ(0, Feed(Msg(3, c.assistant, c.body)));
        ASSERT_EQ(1u, sink.Events().size());
        EXPECT_EQ(EV_MS_USERDATA, sink.Events()[0].w);
        EXPECT_EQ(c.lParam, sink.Events()[0].l);
        MS_BaseUserData u;
        client.CopyMyBaseData(u);
        EXPECT_EQ(7u, u.dwUserID);
        EXPECT_EQ(0u, u.dwReserved4);
        EXPECT_EQ(0x08080808u, u.dwValue8);
        EXPECT_EQ(0x0C0C0C0Cu, u.dwValue12);
        EXPECT_EQ(1, u.byBit0);
        EXPECT_EQ(5, u.byBits1to7);
        EXPECT_EQ(0x11, u.byValue17);
        EXPECT_EQ(0x1818, u.wValue18);
        EXPECT_EQ(0x20202020u, u.dwValue20);
        EXPECT_EQ(1, u.byBound);
        EXPECT_EQ(6, u.wLoginNumber);
        EXPECT_STREQ(c.account, u.szAccount);
        EXPECT_EQ(c.friends, u.dwFriendCount);
        if (c.friends) {
            EXPECT_EQ(1000u, u.dwFriends[0]);
        }
        EXPECT_EQ(c.firstEnemy, u.dwEnemies[0]);
        if (c.assistant != 16) {
            EXPECT_EQ(69u, u.dwValues64[5]);
        }
    }
    // The last case was the 2.9 form, so the stored serial block is its sixteen 0x5A bytes.
    uint8_t serial[MainServerClient::SERIAL_SIZE] = {};
    ASSERT_TRUE(client.GetMSerialNo(serial));
    EXPECT_EQ(0x5A, serial[15]);
    BaseUserData base;
    client.CopyBaseUserData(base);
    EXPECT_EQ(0, base.zero[0] | base.zero[3]);
}

TEST_F(MainServer, UserDataTextsAreCutAndShortMessagesRefused) {
    // A first text of 20 characters is stored cut to 16; the second text, "ok", is kept whole.
    ASSERT_EQ(0, Feed(Msg(3, 16, FriendsEnemiesTexts(UserDataHead(9), 0, 0, std::string(20, 'L'), "ok"))));
    EXPECT_EQ(std::string(16, 'L'), client.GetMyBaseData().szText1);
    EXPECT_STREQ("ok", client.GetMyBaseData().szText2);

    // "Friends reach the end" leaves no byte for the enemy count; "2.9 form cut at 104" is the
    // 23-byte head plus 77 fill bytes plus the 4-byte header, too short for the 2.9 fields.
    struct Case {
        const char* what;
        Bytes msg;
        const char* log;
    } cases[] = {
        {"friends reach the end", Msg(3, 16, UserDataHead(1).u8(2).u32(5).u32(6)), "MainServerClient::OnUserData() Enemy data fail!"},
        {"enemies past the end", Msg(3, 16, UserDataHead(1).u8(0).u8(3).u32(5)), "msg size error (_MS_MSG_UserData)!"},
        {"texts past the end", Msg(3, 16, UserDataHead(1).u8(0).u8(0).u8(5).u8(5).raw("abc")), "msg size error (_MS_MSG_UserData)!"},
        {"2.9 form cut at 104", Msg(3, 36, UserDataHead(1).fill(77)), "msg size error (_MS_MSG_UserData29)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.Clear();
        // A refused message posts nothing, leaves the user data of user 9 from the first feed in
        // place, and writes the shown line to the log.
        EXPECT_EQ(static_cast<int32_t>(0x80004005u), Feed(c.msg));
        EXPECT_TRUE(sink.Events().empty());
        EXPECT_EQ(9u, client.GetMyBaseData().dwUserID);  // the earlier data stays
        EXPECT_TRUE(LogHas(c.log));
    }
}

TEST_F(MainServer, RefusalsPostPointersIntoTheClient) {
    // Both refusals are accepted; the second text has no terminator but is read as all 127 bytes.
    ASSERT_EQ(0, Feed(Msg(3, 17, Body().z("bad password"))));
    ASSERT_EQ(0, Feed(Msg(3, 17, Body().raw(std::string(127, 'w')))));  // no terminator in the message
    auto ev = sink.Events();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(EV_MS_LOGINREFUSED, ev[0].w);
    // Both events carry the same pointer into the client's own buffer, so the second refusal
    // overwrites the text the first event points to.
    EXPECT_EQ(ev[0].l, ev[1].l);  // the first pointer shows the second text
    EXPECT_EQ(std::string(127, 'w'), reinterpret_cast<const char*>(ev[0].l));

    // A refusal with an empty body posts an empty text, not a null pointer.
    ASSERT_EQ(0, Feed(Msg(3, 18, Body())));
    EXPECT_EQ(EV_MS_REGREFUSED, sink.Events().back().w);
    EXPECT_STREQ("", reinterpret_cast<const char*>(sink.Events().back().l));

    // A second client keeps its own texts.
    vpeer::FakeConnection conn2;
    // A second client keeps its own refusal buffer; its text does not replace the first client's.
    MainServerClient other(vpeer::FakeWindow(), WM_USER + 202, &conn2);
    Bytes m = Msg(3, 17, Body().z("other"));
    ASSERT_EQ(0, other.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr));
    EXPECT_STREQ("other", other.GetLoginRefusal());
    EXPECT_EQ(std::string(127, 'w'), client.GetLoginRefusal());
}

TEST_F(MainServer, BindingResultsCountOnlyForMe) {
    ASSERT_EQ(0, Feed(Msg(3, 16, FriendsEnemiesTexts(UserDataHead(55), 0, 0, "", ""))));
    ASSERT_EQ(1, client.GetMyBaseData().byBound);
    sink.Clear();
    // Body: result byte, user id, then a text; a result for user 56 while the user data names 55
    // posts nothing and leaves byBound alone.
    ASSERT_EQ(0, Feed(Msg(3, 15, Body().u8(1).u32(56).z(""))));  // another user
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(1, client.GetMyBaseData().byBound);
    // An accepted result for our own user id turns byBound from 1 to 0 and posts EV_MS_BINDTOGGLED
    // with the user id.
    ASSERT_EQ(0, Feed(Msg(3, 15, Body().u8(1).u32(55).z(""))));
    EXPECT_EQ(0, client.GetMyBaseData().byBound);
    ASSERT_EQ(1u, sink.Events().size());
    EXPECT_EQ(EV_MS_BINDTOGGLED, sink.Events()[0].w);
    EXPECT_EQ(55, sink.Events()[0].l);
    ASSERT_EQ(0, Feed(Msg(3, 15, Body().u8(0).u32(55).z("not allowed"))));
    EXPECT_EQ(EV_MS_BINDREFUSED, sink.Events()[1].w);
    EXPECT_STREQ("not allowed", reinterpret_cast<const char*>(sink.Events()[1].l));
    // The text must end the message, with its zero, within 128 bytes.
    EXPECT_NE(0, Feed(Msg(3, 15, Body().u8(0).u32(55).z("a").u8(7))));
    EXPECT_NE(0, Feed(Msg(3, 15, Body().u8(0).u32(55).raw("abc"))));
    EXPECT_NE(0, Feed(Msg(3, 15, Body().u8(0).u32(55).z(std::string(128, 'x')))));
    EXPECT_EQ(0, Feed(Msg(3, 15, Body().u8(0).u32(55).z(std::string(127, 'x')))));
}

TEST_F(MainServer, SmallMessagesAndTheirEvents) {
    ServerData leaf;
    // A leaf with game flags 0x0800 and id 0x0201, so that the user-count message below has a leaf
    // to update.
    leaf.SetServer(1, 2, 0, 0, 0x0800, "", "CasinoType", 10, 0x0201, 1, nullptr, 100, "room");
    client.GetList().AddLeaf(leaf);
    // Each message posts exactly one event; the GM message is 4 + 4 + 2 + 4 + 4 + 1 + 255 + 1 =
    // 275 bytes, and "bye!" without a zero has its last byte read as the terminator.
    struct Case {
        Bytes msg;
        WPARAM event;
    } cases[] = {
        {Msg(3, 23), EV_MS_VEROK},
        {Msg(3, 24, Body().z("http://update.invalid/setup.exe")), EV_MS_NEWVER},
        {Msg(3, 10, Body().z("kicked")), EV_MS_CUTUSER},
        {Msg(3, 10, Body().raw("bye!")), EV_MS_CUTUSER},  // the last byte is the terminator
        {Msg(3, 28), EV_MS_CANTREG},
        {Msg(3, 27, Body().u16(0x0201).u16(33).u16(0x7777).u16(1)), EV_MS_GSUSERS},
        {Msg(3, 25), EV_MS_LISTOK},
        {Msg(5, 32), EV_GM_NOTIFY},
        {Msg(5, 64, Body().u32(1).u16(2).u32(3).u32(4).u8(5).z(std::string(255, 'g'))), EV_GM_MESSAGE},
        {Msg(5, 65), EV_GM_EMPTY},
        {Msg(3, 34), EV_MS_LISTOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        sink.Clear();
        ASSERT_EQ(0, Feed(c.msg));
        EXPECT_EQ((std::vector<WPARAM>{c.event}), sink.Codes());
    }
    // The stored texts are the last of each kind fed above: the setup address and "bye" from the
    // second cut message.
    EXPECT_STREQ("http://update.invalid/setup.exe", client.GetNewVer());
    EXPECT_STREQ("bye", client.GetCutText());
    ServerData* d = client.GetList().GetLeafById(0x0201);
    EXPECT_EQ(33u, d->GetUsers());
    EXPECT_EQ(0x0802, d->GetGameFlags());  // money game, new-game bit kept
    EXPECT_TRUE(client.IsClient20());
    EXPECT_EQ(std::string(255, 'g'), client.GetGMMsg().GetInfo());  // a 275-byte message is stored
    EXPECT_EQ(3u, client.GetGMMsg().GetUserID());
    EXPECT_EQ(5, client.GetGMMsg().GetMsgType());
}

// RequestServer sends one message; each answer (6, 48) carries the main IP, port, proxy IP, proxy
// port and proxy type, and overwrites the stored values. Round 1 stores 0x0A000001:4001, round 2
// 0x14000002:4002.
TEST(UserCenter, TheAnswerIsStoredAsReceivedAndOverwritten) {
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    UserCenterServerClient client(vpeer::FakeWindow(), WM_USER + 226, &conn);
    client.SetEventSink(&sink);
    client.RequestServer();
    ASSERT_EQ(1u, conn.sent.size());
    EXPECT_EQ("06 80 18 01 a4 a6", vpeer::Hex(vpeer::Scramble(conn.sent[0].msg)));

    for (uint32_t round = 1; round <= 2; ++round) {
        Bytes m = Msg(6, 48, Body().u32(0x0A000001 * round).u16(4000 + round).u32(0x0B000002).u16(1080).u16(round == 1 ? 2 : 9));
        ASSERT_EQ(0, client.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr));
        EXPECT_EQ(0x0A000001 * round, client.GetIP());
        EXPECT_EQ(4000 + round, client.GetPort());
        EXPECT_EQ(0x0B000002u, client.GetProxyIP());
        EXPECT_EQ(1080, client.GetProxyPort());
    }
    EXPECT_EQ((std::vector<WPARAM>{EV_UCS_SERVERADDR, EV_UCS_SERVERADDR}), sink.Codes());
    // The raw type 9 from round 2 is kept as received, but GetProxyType maps it to SOCKS_NONE.
    EXPECT_EQ(9, client.GetProxyTypeRaw());
    EXPECT_EQ(ZNet2::TCPClient_Socks5::SOCKS_NONE, client.GetProxyType());  // unknown type
}

// Upload with a null text still sends a message, with a text length of 0; "report" gives 4 + 10 +
// 6 = 20 bytes; a text of 1,427 characters is refused and not sent, so two messages are recorded.
TEST(GameMaster, UploadsAReportAndLeavesTheRecordOnEmpty) {
    vpeer::FakeConnection conn;
    GMModule_GSClient gs(nullptr, 0);
    gs.SetNetKernel(&conn);
    ASSERT_EQ(ZOK, gs.Upload(0x11, 0x22, 3, nullptr));
    ASSERT_EQ(ZOK, gs.Upload(1, 2, 3, "report"));
    EXPECT_EQ(VARNICK_E_INVALIDARG, gs.Upload(1, 2, 3, std::string(1427, 'r').c_str()));
    ASSERT_EQ(2u, conn.sent.size());
    EXPECT_EQ(Msg(5, 1, Body().u32(0x11).u32(0x22).u8(3).u8(0).get(), -1, true), conn.sent[0].msg);
    EXPECT_EQ(20u, conn.sent[1].msg.size());
    Bytes any = Msg(4, 1);
    // The game-server module takes any 4-byte message and returns 0.
    EXPECT_EQ(0, gs.HandleMessage(any.data(), 4, nullptr, nullptr));

    vpeer::RecordingSink sink;
    GMModule_MSClient ms(vpeer::FakeWindow(), 1);
    ms.SetNetKernel(&conn);
    ms.SetEventSink(&sink);
    Bytes gm = Msg(5, 64, Body().u32(1).u16(2).u32(3).u32(4).u8(5).z("hello"));
    ASSERT_EQ(0, ms.HandleMessage(gm.data(), static_cast<int>(gm.size()), nullptr, nullptr));
    Bytes empty = Msg(5, 65);
    // An empty message posts EV_GM_EMPTY but leaves the stored GM message "hello" as it was.
    ASSERT_EQ(0, ms.HandleMessage(empty.data(), 4, nullptr, nullptr));
    EXPECT_STREQ("hello", ms.GetGMMsg().GetInfo());
    EXPECT_EQ((std::vector<WPARAM>{EV_GM_MESSAGE, EV_GM_EMPTY}), sink.Codes());
    ms.SendMsg_Request();
    EXPECT_EQ("04 80 14 30", vpeer::Hex(conn.sent.back().msg));
}

}  // namespace
