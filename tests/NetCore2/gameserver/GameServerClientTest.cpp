// The game-server client fed straight through HandleMessage: sizes, the
// login gate, request bytes, seats, users leaving, system messages, server
// information replacing the rooms, and the cut.
#include "GameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace NetCore2;
using namespace vpeer;

namespace {

// Every TEST_F below builds a fresh GameFixture, so the sent record, the sink and the client's
// users and rooms start empty in each test.
class GameServerClientTest : public GameFixture {};

// Feeds each listed message at the edges of its allowed size, first before the login is accepted
// and then after it. A size inside the range returns 0. A size outside returns ZFAIL and logs a
// line naming the message, and only after login is that line also sent to the server. For
// GS_HALL_USERCOMEIN (53..120) the sizes fed are 52, 53, 120 and 121, and only 52 and 121 are
// refused.
TEST_F(GameServerClientTest, SizeTableAppliesOrRefusesAndReportsOnlyAfterLogin) {
    // min and max are whole message sizes, the 4-byte head included.
    struct Case {
        uint8_t id;
        int min, max;
        const char* name;
    } cases[] = {
        {16, 4, 1440, "GS_HALL_LOGIN_OK"},       {17, 4, 1440, "GS_HALL_USERLIST"},
        {20, 53, 120, "GS_HALL_USERCOMEIN"},     {21, 11, 11, "GS_HALL_USERCOMEINROOM"},
        {22, 5, 5, "GS_HALL_COMEINROOM_FAIL"},   {23, 8, 8, "GS_HALL_USERREADY"},
        {24, 8, 8, "GS_HALL_USERLEFTROOM"},      {25, 5, 267, "GS_HALL_USERCHAT"},
        {26, 8, 8, "GS_HALL_USERLEFT"},          {27, 13, 13, "GS_HALL_UPDATEEMONEY"},
        {28, 6, 6, "GS_HALL_GAMEEND"},           {29, 11, 11, "GS_HALL_USERCOMEINROOM_PSW"},
        {30, 6, 6, "GS_HALL_ROOMLOCK"},          {32, 8, 8, "GS_HALL_USERCUT"},
        {33, 7, 7, "GS_HALL_CUTUSERRETURN"},     {34, 4, 4, "GS_HALL_YOULEFTROOM"},
        {36, 11, 11, "GS_HALL_WATCHERCOMEIN"},   {37, 4, 4, "GS_HALL_NOCHAT"},
        {38, 9, 264, "GS_HALL_GM_REMIND"},       {40, 6, 261, "GS_HALL_SYSMSG"},
        {41, 5, 5, "GS_HALL_GAMEPOINT"},         {42, 5, 5, "GS_HALL_LOGIN_FAIL"},
        {43, 8, 8, "GS_HALL_USERINVITE"},        {45, 7, 7, "GS_HALL_YOURROOMID"},
        {48, 8, 8, "GS_HALL_CUTUSERLOGIN"},      {50, 4, 4, "GS_HALL_REQUEST_NULL"},
        {54, 5, 5, "GS_HALL_ROOMMASTER"},        {56, 4, 1440, "GS_HALL_USERLIST21"},
        {57, 4, 259, "GS_HALL_CUTMSG"},          {58, 6, 6, "GS_HALL_GAMEBEGIN"},
        {60, 5, 260, "GS_HALL_GSLOGINMSG"},      {64, 5, 260, "GS_HINT_MSG"},
        {66, 5, 5, "GS_Hall_QueneResult"},       {67, 9, 9, "GS_Hall_QueneUsers"},
        {72, 48, 48, "GS_HALL_YOURGAMEDATA20"},  {73, 41, 41, "GS_HALL_SERVERINFO20"},
        {75, 18, 18, "GS_HALL_UPDATE_SCOREEMONEY"}, {76, 60, 60, "GS_HALL_YOURGAMEDATA21"},
        {77, 61, 128, "GS_HALL_USERCOMEIN21"},   {78, 24, 24, "GS_HALL_UPDATE_EXPERIENCE"},
        {79, 6, 6, "GS_HALL_COMEINROOM_FAIL21"}, {83, 6, 6, "GS_HALL_YOURNETSPEED"},
        {88, 5, 5, "GS_HALL_YOULEFTROOM_SCORE21"}, {95, 6, 1030, "GS_HALL_PLAYINGROOMLIST"},
        {103, 5, 5, "GS_Hall_QueneConfirm"},     {105, 12, 12, "GS_HALL_UPDATE_CHARMS"},
        {106, 54, 54, "GS_HALL_SERVERINFO21"},   {116, 11, 11, "GS_Hall_QueneUsers21"},
        {128, 5, 271, "GS_PRIVATE_CHAT"},
    };
    // The second pass logs in once and then runs the whole table with the gate open. Whatever the
    // first pass did to the client carries over.
    for (bool loggedIn : {false, true}) {
        if (loggedIn) LoginOk();
        for (const Case& c : cases) {
            if (!loggedIn && c.id == 16) continue;  // it would open the gate
            for (int size : {c.min - 1, c.min, c.max, c.max + 1}) {
                // Size 3 would give a negative body length. So a table minimum of 4, as for
                // GS_HALL_LOGIN_OK, tests only 4, 1440 and 1441.
                if (size < 4) continue;
                // Cleared before each feed so that Sent() below holds only what this message
                // caused.
                conn.sent.clear();
                // A zero body of size - 4 bytes makes the whole message exactly size bytes long.
                Bytes body(static_cast<size_t>(size - 4), 0);
                int32_t r = Feed(Msg(4, c.id, body));
                const bool inside = size >= c.min && size <= c.max;
                if (inside) {
                    EXPECT_EQ(r, 0) << c.name << " size " << size;
                    continue;
                }
                EXPECT_EQ(r, ZFAIL) << c.name << " size " << size;
                // The expected log line. For GS_PRIVATE_CHAT the test expects it to end right
                // after the name.
                std::string text = std::string("GameServerClient::HandleMessage() Invalid data size(") + c.name;
                if (c.id != 128) text += ")!";
                EXPECT_TRUE(LogHas(text)) << text;
                // The report goes out only once the login is accepted.
                std::vector<Bytes> sent = Sent();
                if (!loggedIn) {
                    EXPECT_TRUE(sent.empty()) << c.name;
                } else {
                    // After login the report is one fixed 260-byte message whose byte 3 is 61. It
                    // carries the log line's text as a zero-ended string from offset 4.
                    ASSERT_EQ(sent.size(), 1u) << c.name;
                    EXPECT_EQ(sent[0].size(), 260u);
                    EXPECT_EQ(sent[0][3], 61);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 4)), text);
                }
            }
        }
    }
}

// Before message 16 the client refuses every request but logins and answers nothing. After it,
// each message 50 gets exactly one reply, and starting a new login shuts the gate again.
TEST_F(GameServerClientTest, NothingButLoginsBeforeTheLoginIsAccepted) {
    // Refused requests return ZFAIL and send nothing, as the empty conn.sent after the keep-alive
    // shows.
    EXPECT_EQ(client.SendChatData("hi", 1, 2, 3), ZFAIL);
    EXPECT_EQ(client.Config29(), ZFAIL);
    EXPECT_EQ(client.ComeInRoom(1, 1), ZFAIL);
    EXPECT_TRUE(client.CanRequestSeat());  // a refused send gives the seat request back
    EXPECT_EQ(Feed(50), 0);                // keep-alive: no answer yet
    EXPECT_TRUE(conn.sent.empty());

    const BYTE block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The login itself passes the closed gate: exactly one message goes out.
    EXPECT_EQ(client.LoginEx29("acc", block, 0x2000000), ZOK);
    ASSERT_EQ(conn.sent.size(), 1u);
    LoginOk();
    // With the gate open, a message 50 is answered with message 82 and no body.
    EXPECT_EQ(Feed(50), 0);
    ASSERT_EQ(conn.sent.size(), 2u);
    EXPECT_EQ(Hex(conn.sent[1].msg), Hex(Msg(4, 82, Bytes{}, -1, true)));
    EXPECT_EQ(Feed(50), 0);
    EXPECT_EQ(conn.sent.size(), 3u);  // one answer each

    // A new login closes the gate until the server accepts it again.
    EXPECT_EQ(client.Login(), ZOK);
    EXPECT_EQ(client.SendChatData("hi", 1, 2, 3), ZFAIL);
    EXPECT_EQ(conn.sent.size(), 4u);
}

// Checks the exact bytes of the three login forms. Login sends only MyBase's two words. LoginEx
// (94) sends a head, the raw nick and the zero-ended account. LoginEx29 (107) puts the 16-byte
// block between the head and the nick.
TEST_F(GameServerClientTest, LoginBytes) {
    const BYTE block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes blockBytes(block, block + 16);
    Body head;
    // The head shared by LoginEx and LoginEx29: MyBase's words at 8 and 12, my id, single bytes,
    // the 0x2000000 passed in the calls, then MyBase's 0x1234 and 7.
    head.u32(0x08080808).u32(0x0C0C0C0C).u32(kMyId).u8(2).u8(1).u8(0x31).u32(0x2000000).u16(0x1234).u32(7);
    struct Case {
        const char* name;
        std::function<int32()> send;
        Bytes expected;
    } cases[] = {
        {"Login", [&] { return client.Login(); }, Msg(4, 1, Body().u32(0x08080808).u32(0x0C0C0C0C).get(), -1, true)},
        {"LoginEx", [&] { return client.LoginEx("acc", 0x2000000); },
         Msg(4, 94, Body().bytes(head.get()).raw("Me").z("acc").get(), -1, true)},
        {"LoginEx29", [&] { return client.LoginEx29("acc", block, 0x2000000); },
         Msg(4, 107, Body().bytes(head.get()).bytes(blockBytes).raw("Me").z("acc").get(), -1, true)},
    };
    for (const Case& c : cases) {
        conn.sent.clear();
        EXPECT_EQ(c.send(), ZOK) << c.name;
        ASSERT_EQ(conn.sent.size(), 1u) << c.name;
        EXPECT_EQ(Hex(conn.sent[0].msg), Hex(c.expected)) << c.name;
    }
    // The LoginEx size worked out: the head is 4+4+4+1+1+1+4+2+4 = 25 bytes, the nick 2, and "acc"
    // with its zero 4. That is a body of 31 bytes and, with the 4-byte head, a 35-byte message.
    EXPECT_EQ(Msg(4, 94, Body().bytes(head.get()).raw("Me").z("acc").get()).size(), 30u + 5);
    // An account of 33 characters is refused with VARNICK_E_INVALIDARG.
    EXPECT_EQ(client.LoginEx(std::string(33, 'a').c_str(), 0), VARNICK_E_INVALIDARG);
}

// With the rooms known and user 7 seated, each request's exact bytes are checked against
// GameWire's builders.
TEST_F(GameServerClientTest, RequestBytesAfterLogin) {
    LoginOk();
    ServerInfo(5);
    Users({User(7, 2, 3)});  // seat 3 of room 2 is taken
    // Each case pairs a call with the one message it must send. The seat calls pick their id by
    // whether the seat is taken: ComeInRoom sends 2 for free seat 1 and 6 for taken seat 3, and
    // ComeInRoomPsw sends 5 and 62, with the password padded to a 33-byte field. Negative
    // arguments go out as two's complement, such as Quene's -2 as 0xFFFFFFFE and
    // ShiftPresentProp's -3 as 0xFFFD. ShiftPresentProp puts my id before the target, as private
    // chat does.
    struct Case {
        const char* name;
        std::function<int32()> send;
        Bytes expected;
    } cases[] = {
        {"chat", [&] { return client.SendChatData("hey", 1, 2, 3); }, Msg(4, 3, Body().u8(1).u8(2).u8(3).z("hey").get(), -1, true)},
        {"seat free", [&] { return client.ComeInRoom(2, 1); }, Msg(4, 2, Body().u16(2).u8(1).get(), -1, true)},
        {"seat taken", [&] { return client.ComeInRoom(2, 3); }, Msg(4, 6, Body().u16(2).u8(3).get(), -1, true)},
        {"seat password", [&] { return client.ComeInRoomPsw(2, 1, "pw"); },
         Msg(4, 5, Body().u16(2).u8(1).field("pw", 33).get(), -1, true)},
        {"seat password taken", [&] { return client.ComeInRoomPsw(2, 3, "pw"); },
         Msg(4, 62, Body().u16(2).u8(3).field("pw", 33).get(), -1, true)},
        {"cut", [&] { return client.CutUser(7u); }, Msg(4, 7, Body().u32(7).get(), -1, true)},
        {"kick by record", [&] { return client.KickUser(client.FindUser(7)); }, Msg(4, 8, Body().u32(7).get(), -1, true)},
        {"mute", [&] { return client.JinYan(7u); }, Msg(4, 9, Body().u32(7).get(), -1, true)},
        {"end game", [&] { return client.EndGame(2); }, Msg(4, 10, Body().u16(2).get(), -1, true)},
        {"gm msg", [&] { return client.SendMsg_GMMsg(7u, "t"); }, Msg(4, 11, Body().u32(7).z("t").get(), -1, true)},
        {"gm room", [&] { return client.SendMsg_GMMsg_Room(2, "t"); }, Msg(4, 12, Body().u16(2).z("t").get(), -1, true)},
        {"invite", [&] { return client.SendMsg_Invite(7u); }, Msg(4, 14, Body().u32(7).get(), -1, true)},
        {"request game", [&] { return client.RequestGame(1, 2, 3); }, Msg(4, 15, Body().u8(1).u8(2).u8(3).get(), -1, true)},
        {"freeze", [&] { return client.FreezeAccount(7u); }, Msg(4, 63, Body().u32(7).get(), -1, true)},
        {"queue", [&] { return client.Quene(true, -2, 9); }, Msg(4, 65, Body().u8(1).u32(0xFFFFFFFE).u8(9).get(), -1, true)},
        {"add friend", [&] { return client.AddFriend(7u); }, Msg(4, 89, Body().u32(7).get(), -1, true)},
        {"del enemy", [&] { return client.DelEnemy(7u); }, Msg(4, 92, Body().u32(7).get(), -1, true)},
        {"allow watcher", [&] { return client.AllowWatcher(true); }, Msg(4, 93, Body().u8(1).get(), -1, true)},
        {"queue confirm", [&] { return client.QueneConfirm(false); }, Msg(4, 103, Body().u8(0).get(), -1, true)},
        {"shift present", [&] { return client.ShiftPresentProp(8, 7, -3); },
         Msg(4, 115, Body().u16(8).u32(kMyId).u32(7).u16(0xFFFD).get(), -1, true)},
        {"private chat", [&] { return client.SendPrivateChatData("psst", 7, 4, 5, 6); },
         Msg(4, 128, Body().u32(kMyId).u32(7).u8(4).u8(5).u8(6).z("psst").get(), -1, true)},
        {"room chat", [&] { return client.SendRoomChatData("tbl", 9, 8, 7); },
         Msg(4, 98, Body().u8(9).u8(8).u8(7).z("tbl").get(), -1, true)},
        {"game end vote", [&] { return client.RequestGameEnd("stop"); }, Msg(4, 84, Body().z("stop").get(), -1, true)},
        {"agree", [&] { return client.AgreeGameEnd(); }, Msg(4, 85, Bytes{}, -1, true)},
        {"voice", [&] { return client.SendChatVoice(5); }, Msg(4, 13, Body().u8(5).get(), -1, true)},
    };
    for (const Case& c : cases) {
        conn.sent.clear();
        EXPECT_EQ(c.send(), ZOK) << c.name;
        ASSERT_EQ(conn.sent.size(), 1u) << c.name;
        EXPECT_EQ(Hex(conn.sent[0].msg), Hex(c.expected)) << c.name;
        // Fed after every case, its return unchecked, so any seat request a case left pending is
        // released before the next case.
        Feed(22, Body().u8(0));  // a refusal gives the seat request back
    }
    // The add-friend case leaves my friend count at 1.
    EXPECT_EQ(client.GetMyData().nFriendCount, 1);
}

// Each over-long text is refused with VARNICK_E_INVALIDARG before anything is sent. Hall and room
// chat accept 252 characters, private chat 255, a table password 32 and a game-end request 127.
// The longest accepted lines, relayed back, fit the receive limits and arrive whole.
TEST_F(GameServerClientTest, TextLimitsFitWhatReceiversAccept) {
    LoginOk();
    conn.sent.clear();
    EXPECT_EQ(client.SendChatData(std::string(253, 'x').c_str(), 0, 0, 0), VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendRoomChatData(std::string(253, 'x').c_str(), 0, 0, 0), VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendPrivateChatData(std::string(256, 'x').c_str(), 7, 0, 0, 0), VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.ComeInRoomPsw(1, 1, std::string(33, 'p').c_str()), VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.RequestGameEnd(std::string(128, 'x').c_str()), VARNICK_E_INVALIDARG);
    EXPECT_TRUE(conn.sent.empty());
    // The longest lines, as a server relays them, stay within the receive
    // limits (hall 267, private 271).
    ASSERT_EQ(client.SendChatData(std::string(252, 'x').c_str(), 0, 0, 0), ZOK);
    ASSERT_EQ(client.SendPrivateChatData(std::string(255, 'y').c_str(), 7, 0, 0, 0), ZOK);
    // Each relay size is the 4-byte head plus the body the server's relay would carry, as GameWire
    // builds it.
    const size_t hallRelay = 4 + HallChatBody(1, 0, 0, 0, std::string(252, 'x')).size();
    const size_t privRelay = 4 + PrivateChatBody(1, 2, 0, 0, 0, std::string(255, 'y')).size();
    EXPECT_LE(hallRelay, 267u);
    EXPECT_LE(privRelay, 271u);
    // Fed back at those sizes, both messages are accepted, and GetChatData and GetPrivateChatData
    // return their texts without loss.
    ASSERT_EQ(Feed(Msg(4, 25, HallChatBody(1, 0, 0, 0, std::string(252, 'x')))), 0);
    ASSERT_EQ(Feed(Msg(4, 128, PrivateChatBody(1, 2, 0, 0, 0, std::string(255, 'y')))), 0);
    _GS_Hall_UserChat h;
    _GS_Private_Chat p;
    ASSERT_EQ(client.GetChatData(h), 0);
    ASSERT_EQ(client.GetPrivateChatData(p), 0);
    EXPECT_EQ(std::string(h.szText), std::string(252, 'x'));
    EXPECT_EQ(std::string(p.szText), std::string(255, 'y'));
}

// Config (message 4) and Config29 (message 18) pack the same settings differently. Config folds
// flags into spare bits: the password flag into bit 31 of the first word, and 0x80 into the first
// byte. Config29 gives them bytes of their own. The placeholder password is sent as empty with
// flag 0, an empty one as empty with flag 1, and a real one as itself with flag 1.
TEST_F(GameServerClientTest, ConfigPacksSettingsAndThePasswordPlaceholder) {
    LoginOk();
    GS_MyData& me = client.GetMyData();
    me.dwSetValue = 0x12345678;
    me.wSetWord = 0xABCD;
    me.bySetByte1 = 0x55;
    me.bySetByte2 = 0x66;
    me.wSetBits = 0x3FFF;
    me.byFlags = 0x04;  // limit byte on, forbid off, bit 0 clear
    me.bySetFlags = 1;
    struct Case {
        const char* name;
        std::string password;  // written into the 17-byte field
        uint8_t flag;
        std::string sent;
    } cases[] = {
        {"placeholder", std::string("Harlowen"), 0, ""},
        {"empty", "", 1, ""},
        {"real", "secret", 1, "secret"},
    };
    for (const Case& c : cases) {
        // Zeroed first so a shorter password keeps no tail from the previous case.
        std::memset(me.szTablePassword, 0, sizeof me.szTablePassword);
        std::memcpy(me.szTablePassword, c.password.data(), c.password.size());
        conn.sent.clear();
        ASSERT_EQ(client.Config(), ZOK);
        ASSERT_EQ(client.Config29(), ZOK);
        ASSERT_EQ(conn.sent.size(), 2u);
        Bytes v20 = Msg(4, 4,
                        Body().u32(0x12345678u | (uint32_t(c.flag) << 31)).u16(0xABCD).u8(0x55 | 0x80).u16(0x3FFF)
                            .u8(0 | (1 << 1)).u8(0x66).z(c.sent).get(), -1, true);
        Bytes v29 = Msg(4, 18,
                        Body().u32(0x12345678).u8(c.flag).u16(0xABCD).u8(0x55).u8(1).u16(0x3FFF).u8(0).u8(1)
                            .u8(0x66).u8(1).z(c.sent).get(), -1, true);
        EXPECT_EQ(Hex(conn.sent[0].msg), Hex(v20)) << c.name;
        EXPECT_EQ(Hex(conn.sent[1].msg), Hex(v29)) << c.name;
        // Config's fixed body is 4+2+1+2+1+1 = 11 bytes plus the text and its zero, so "secret"
        // gives 4+11+7 = 22 = 6+16. Config29's fixed body is 15 bytes, giving 26 = 6+20.
        EXPECT_EQ(conn.sent[0].msg.size(), c.sent.size() + 16);
        EXPECT_EQ(conn.sent[1].msg.size(), c.sent.size() + 20);
    }
}

TEST_F(GameServerClientTest, SeatMessagesForMeAndForOthers) {
    LoginOk();
    ServerInfo(5);
    Users({User(7), User(8, 2, 2)});
    struct Case {
        const char* name;
        uint8_t id;
        uint32_t user;
        uint16_t room;
        uint8_t seat;
        std::vector<WPARAM> events;
    } cases[] = {
        {"me with seat 0", 21, kMyId, 2, 0, {EV_GS_SEAT_FAIL}},
        {"me in a room past the table", 21, kMyId, 6, 1, {EV_GS_SEAT_FAIL}},
        {"me with a seat past the module's 4", 21, kMyId, 2, 5, {EV_GS_SEAT_FAIL}},
        {"me watching with seat 0", 36, kMyId, 3, 0, {EV_GS_I_ENTERED_ROOM}},
        {"me seated", 21, kMyId, 2, 1, {EV_GS_I_ENTERED_ROOM}},
        {"other into my room", 21, 7, 2, 3, {EV_GS_USER_ENTERED_ROOM, EV_GS_USER_ENTERED_MYROOM}},
        {"other elsewhere with a password", 29, 7, 4, 1, {EV_GS_USER_ENTERED_ROOM}},
        {"unknown user", 21, 99, 2, 4, {EV_GS_SEAT_NOT_APPLIED}},
        {"other with seat 9", 21, 7, 2, 9, {EV_GS_SEAT_NOT_APPLIED}},
    };
    for (const Case& c : cases) {
        sink.Clear();
        Seat(c.id, c.user, c.room, c.seat);
        EXPECT_EQ(Codes(), c.events) << c.name;
    }
    // Of the refused cases, only the one with a room past the table is checked in the log.
    EXPECT_TRUE(LogHas("seat message refused (room 6, seat 1)"));
    // I moved from watching room 3 to seat 1 of room 2: room 3 lost me.
    EXPECT_EQ(client.GetRoomData(3)->GetMemberCount(), 0);
    EXPECT_EQ(client.GetRoomData(2)->GetUser(1), &client.GetMyData());
    EXPECT_FALSE(client.GetMyData().IsWatcher());
    // User 7 went from room 2 seat 3 to room 4 (locked by the password form).
    EXPECT_EQ(client.GetRoomData(2)->GetUser(3), nullptr);
    EXPECT_EQ(client.GetRoomData(4)->GetUser(1), client.FindUser(7));
    EXPECT_TRUE(client.GetRoomData(4)->IsLocked());
    // The last accepted seat message for me left me at room 2, seat 1.
    EXPECT_EQ(client.GetMyRoomID(), 2);
    EXPECT_EQ(client.GetMyStation(), 1);
    EXPECT_EQ(client.StationToLocal(2), 2);
    EXPECT_EQ(client.StationToLocal(1), 1);
}

TEST_F(GameServerClientTest, WatchersOfATableThatEmptiedSitDownAsPlayers) {
    LoginOk();
    ServerInfo(5);
    Users({User(7, 1, 1), User(8)});
    // Message 36 with seat 0 makes user 8 a watcher of room 1; the next line does the same for me.
    Seat(36, 8, 1, 0);
    Seat(36, kMyId, 1, 0);
    // The last player leaves: the table is cleared with its watchers, who
    // then leave it themselves.
    ASSERT_EQ(Feed(24, Body().u32(7)), 0);
    ASSERT_EQ(Feed(24, Body().u32(8)), 0);
    ASSERT_EQ(Feed(24, Body().u32(kMyId)), 0);
    // Seats 2 and 1 of room 2 through message 21; both must now hold players.
    Seat(21, 8, 2, 2);
    Seat(21, kMyId, 2, 1);
    GS_UserData* eight = client.FindUser(8);
    ASSERT_NE(eight, nullptr);
    EXPECT_FALSE(eight->IsWatcher());
    EXPECT_EQ(client.GetRoomData(2)->GetUser(2), eight);
    EXPECT_FALSE(client.GetMyData().IsWatcher());
    EXPECT_EQ(client.GetRoomData(2)->GetUser(1), &client.GetMyData());
    EXPECT_EQ(client.GetRoomData(2)->GetUserCount(), 2);
    sink.Clear();
    EXPECT_EQ(client.IAmReady(), ZOK);
    EXPECT_TRUE(client.GetMyData().IsReady());
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_I_READY}));
}

// Message 26 removes user 7 from my table, and the window's sink takes the marked changes in the
// middle, while 7 is still in the table. His removal afterwards must be marked again, with one
// EV_GS_USERS_CHANGED. The next take then lists him with his old record, finds him gone and names
// table 2.
TEST_F(GameServerClientTest, AUserOfMyTableWhoLeavesIsMarkedChangedEvenIfTheWindowTookTheChangesWhileHeWasTold) {
    LoginOk();
    ServerInfo(5);
    Users({User(7, 2, 2, "seven")});
    Seat(21, kMyId, 2, 1);
    GS_UserData* seven = client.FindUser(7);
    ASSERT_NE(seven, nullptr);
    // The window takes the marked changes while it hears that 7 leaves my
    // table, when he is still in the client's table.
    class TakingSink : public EventSink {
    public:
        explicit TakingSink(GameServerClient& c) : client(c) {}
        void OnEvent(HWND, UINT, WPARAM w, LPARAM) override {
            codes.push_back(w);
            // Takes the changes from inside the event, at the point where the client has told of
            // the leave but 7 is still in its table.
            if (w == EV_GS_USER_LEFT_MYROOM) client.TakeUserChanges(taken);
        }
        GameServerClient& client;
        UserChangeBatch taken;
        std::vector<WPARAM> codes;
    } taking(client);
    // Swapped in for this one message and then restored, so later checks use the fixture's sink.
    client.SetEventSink(&taking);
    ASSERT_EQ(Feed(26, Body().u32(7)), 0);
    client.SetEventSink(&sink);
    ASSERT_EQ(taking.taken.users.size(), 1u);
    EXPECT_EQ(taking.taken.users[0].id, 7u);
    // His removal after that is marked anew, so the window's next take
    // drops the row that showed him.
    EXPECT_EQ(std::count(taking.codes.begin(), taking.codes.end(), WPARAM(EV_GS_USERS_CHANGED)), 1);
    UserChangeBatch after;
    client.TakeUserChanges(after);
    ASSERT_EQ(after.users.size(), 1u);
    EXPECT_EQ(after.users[0].id, 7u);
    // before keeps the address of 7's old record even though FindUser no longer finds him.
    EXPECT_EQ(after.users[0].before, seven);
    EXPECT_EQ(client.FindUser(7), nullptr);
    EXPECT_NE(std::find(after.tables.begin(), after.tables.end(), uint16_t(2)), after.tables.end());
}

// A game that begins or ends at a table I do not sit at changes the
// playing and ready flags of its players: they and the table are marked
// changed, so a window whose queue refused the game's event still shows them
// as the table has them. Each message in turn, the window taking between.
TEST_F(GameServerClientTest, AGameBeginningOrEndingAtAnotherTableMarksItsPlayersAndTheTable) {
    LoginOk();
    ServerInfo(5);
    Users({User(7, 2, 1), User(8, 2, 3), User(9, 3, 1), User(10)});
    Seat(21, kMyId, 4, 1);
    // User 8 is made ready, so the game's end can be seen clearing that flag.
    ASSERT_EQ(Feed(23, Body().u32(8)), 0);
    ASSERT_TRUE(client.FindUser(8)->IsReady());
    UserChangeBatch batch;
    // This take empties the journal, so each step's take below holds only that step's changes.
    client.TakeUserChanges(batch);
    GS_UserData* seven = client.FindUser(7);
    GS_UserData* eight = client.FindUser(8);
    struct Step {
        const char* name;
        Bytes message;
        bool playing;  // the players' playing flag and the table's afterwards
    };
    // Message 95 carries a count and then room ids, here one room, 2.
    const Step steps[] = {
        {"game begins", Msg(4, 58, Body().u16(2)), true},
        {"game ends", Msg(4, 28, Body().u16(2)), false},
        {"the playing-room list", Msg(4, 95, Body().u16(1).u16(2)), true},
        {"game ends again", Msg(4, 28, Body().u16(2)), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sink.Clear();
        ASSERT_EQ(Feed(step.message), 0);
        const std::vector<WPARAM> codes = Codes();
        // One change notice per message, however many users it marks.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), WPARAM(EV_GS_USERS_CHANGED)), 1);
        client.TakeUserChanges(batch);
        EXPECT_FALSE(batch.whole);
        // Only 7 and 8 are listed, 7 first. User 9 at another table and user 10 in the hall are
        // not listed.
        ASSERT_EQ(batch.users.size(), 2u);
        EXPECT_EQ(batch.users[0].id, 7u);
        EXPECT_EQ(batch.users[0].before, seven);
        EXPECT_EQ(batch.users[1].id, 8u);
        EXPECT_EQ(batch.users[1].before, eight);
        EXPECT_EQ(batch.tables, (std::vector<uint16_t>{2}));
        EXPECT_EQ(seven->IsPlaying(), step.playing);
        EXPECT_EQ(eight->IsPlaying(), step.playing);
        if (!step.playing) {
            EXPECT_FALSE(eight->IsReady());
        }
        EXPECT_EQ(client.GetRoomData(2)->IsPlaying(), step.playing);
    }
}

// My table's game is begun and ended by the room session, under the table
// lock of its own: its players and the table are marked after it, so a
// flooded window that refused the event still shows them as they are.
TEST_F(GameServerClientTest, AGameBeginningOrEndingAtMyTableMarksItsPlayersAndTheTable) {
    LoginOk();
    ServerInfo(5);
    // My table is 4, with user 11 at seat 2. User 12 at table 3 must not be listed.
    Users({User(11, 4, 2), User(12, 3, 1)});
    Seat(21, kMyId, 4, 1);
    UserChangeBatch batch;
    client.TakeUserChanges(batch);
    GS_UserData* eleven = client.FindUser(11);
    for (bool begin : {true, false}) {
        SCOPED_TRACE(begin ? "game begins" : "game ends");
        sink.Clear();
        // Message 58 begins and message 28 ends the game at table 4.
        ASSERT_EQ(Feed(begin ? 58 : 28, Body().u16(4)), 0);
        const std::vector<WPARAM> codes = Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), WPARAM(begin ? EV_GS_GAMEBEGIN : EV_GS_GAMEEND)), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), WPARAM(EV_GS_USERS_CHANGED)), 1);
        client.TakeUserChanges(batch);
        EXPECT_FALSE(batch.whole);
        ASSERT_EQ(batch.users.size(), 2u);
        EXPECT_EQ(batch.users[0].id, kMyId);
        EXPECT_EQ(batch.users[1].id, 11u);
        EXPECT_EQ(batch.users[1].before, eleven);
        EXPECT_EQ(batch.tables, (std::vector<uint16_t>{4}));
        EXPECT_EQ(client.IsPlaying(), begin);
        EXPECT_EQ(eleven->IsPlaying(), begin);
    }
}

// A user who leaves and comes back between two takes is listed once, as
// the newcomer he was when first noted, however many come and go (the
// journal keeps the first few who left and looks the others up); after a
// take, one who comes back is noted afresh.
TEST_F(GameServerClientTest, UsersWhoComeAndGoBetweenTakesAreListedOnceEach) {
    LoginOk();
    ServerInfo(5);
    struct Case {
        const char* name;
        uint32_t users;
    };
    const Case cases[] = {{"one user", 1}, {"more users than the journal keeps", 20}};
    UserChangeBatch batch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> ids;
        // Ids from 100 upwards. Twenty of them exceed what the journal keeps of users who left.
        for (uint32_t i = 0; i < c.users; ++i) ids.push_back(100 + i);
        auto come = [&] {
            for (uint32_t id : ids) Users({User(id)});
        };
        auto go = [&] {
            for (uint32_t id : ids) ASSERT_EQ(Feed(26, Body().u32(id)), 0);
        };
        // Empties the journal, including what the previous case's last go() left in it.
        client.TakeUserChanges(batch);
        for (int round = 0; round < 3; ++round) {
            come();
            go();
        }
        // Three rounds of coming and going and a final coming, all between two takes.
        come();
        client.TakeUserChanges(batch);
        ASSERT_FALSE(batch.whole);
        ASSERT_EQ(batch.users.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(batch.users[i].id, ids[i]);
            // Listed as newcomers with no earlier record, even though each was added and removed
            // three times.
            EXPECT_EQ(batch.users[i].before, nullptr);
        }
        // Gone in one period, back in the next: noted in each.
        go();
        client.TakeUserChanges(batch);
        EXPECT_EQ(batch.users.size(), ids.size());
        come();
        client.TakeUserChanges(batch);
        EXPECT_EQ(batch.users.size(), ids.size());
        go();
    }
}

// The user table notes beside each user that the journal has him since the
// window last took it, so the next change of him costs no lookup; the note
// must never hide a change the journal does not have, after a take or
// after the takes' numbers come round.
TEST_F(GameServerClientTest, AChangedUserIsMarkedAgainAfterEveryTakeHoweverManyTakesPass) {
    LoginOk();
    ServerInfo(5, true, 0x0002);  // a money game
    Users({User(7), User(8)});
    UserChangeBatch batch;
    // Message 27 carries the user, the amount and a byte: 13 bytes with the head, the fixed size
    // the table requires.
    auto moneyOf = [&](uint32_t id, int32_t amount) { ASSERT_EQ(Feed(27, Body().u32(id).u32(amount).u8(1)), 0); };
    auto takenIds = [&] {
        client.TakeUserChanges(batch);
        std::vector<uint32_t> ids;
        for (const UserChange& c : batch.users) ids.push_back(c.id);
        return ids;
    };
    takenIds();
    moneyOf(7, 1);
    moneyOf(7, 2);
    moneyOf(kMyId, 3);
    moneyOf(kMyId, 4);
    // Two changes each of 7 and of me between takes give one entry each.
    EXPECT_EQ(takenIds(), (std::vector<uint32_t>{7, kMyId}));
    // Take after take, past every number a take can give, 7 and I changing
    // every 255 takes (the first take that finds our notes' number again)
    // and at the end.
    for (int take = 1; take <= 600; ++take) {
        SCOPED_TRACE(take);
        // Changes fall on takes 1, 256 and 511 (256 % 255 = 1) and on take 600. Every other take
        // must list no one.
        const bool changes = take % 255 == 1 || take == 600;
        if (changes) {
            moneyOf(7, take);
            moneyOf(kMyId, take);
        }
        const std::vector<uint32_t> expected = changes ? std::vector<uint32_t>{7, kMyId} : std::vector<uint32_t>{};
        EXPECT_EQ(takenIds(), expected);
    }
}

TEST_F(GameServerClientTest, AUserLeavingMyRoomAndTheServer) {
    LoginOk();
    ServerInfo(5);
    Users({User(7, 2, 2, "seven")});
    Seat(21, kMyId, 2, 1);
    GS_UserData* seven = client.FindUser(7);
    ASSERT_NE(seven, nullptr);
    sink.Clear();
    ASSERT_EQ(Feed(26, Body().u32(7)), 0);
    auto ev = sink.Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].w, EV_GS_USER_LEFT_MYROOM);
    EXPECT_EQ(ev[1].w, EV_GS_USER_LEFT_SERVER);
    EXPECT_EQ(ev[2].w, EV_GS_ROOM_CHANGED);
    // The room event's lparam is the room number, not a record.
    EXPECT_EQ(ev[2].l, 2);
    // Every posted address still names user 7 with its data.
    for (int i = 0; i < 2; ++i) {
        auto* rec = reinterpret_cast<GS_UserData*>(ev[i].l);
        EXPECT_EQ(rec, seven);
        EXPECT_EQ(rec->dwUserID, 7u);
        EXPECT_STREQ(rec->szNickName, "seven");
    }
    EXPECT_EQ(client.FindUser(7), nullptr);
    EXPECT_EQ(client.GetRoomData(2)->GetUser(2), nullptr);
    GS_UserData left;
    ASSERT_EQ(client.GetUserLeftData(left), 0);
    EXPECT_EQ(left.dwUserID, 7u);
    EXPECT_EQ(left.wRoomID, 2);
    // A second read finds nothing and returns ZFAIL.
    EXPECT_EQ(client.GetUserLeftData(left), ZFAIL);

    // A hall user leaving while I am in the hall is not "in my room".
    ASSERT_EQ(Feed(34), 0);
    Users({User(9)});
    sink.Clear();
    ASSERT_EQ(Feed(26, Body().u32(9)), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_USER_LEFT_SERVER, EV_GS_ROOM_CHANGED}));
}

// Each kind of system message (40) is shown as its own prefix, a space and the text. It is posted
// both as hall chat and as room chat, with user id 0 and byRed 255, and the two stored copies are
// byte for byte the same.
TEST_F(GameServerClientTest, SystemMessagePrefixes) {
    LoginOk();
    ServerInfo(5);
    Seat(21, kMyId, 1, 1);
    struct Case {
        uint8_t kind;
        const char* prefix;
    } cases[] = {
        {1, "\xa1\xbe\xb9\xab\xb8\xe6\xa1\xbf"},
        {2, "\xa1\xbe\xd0\xc2\xce\xc5\xa1\xbf"},
        {7, "\xa1\xbe\xb9\xe3\xb8\xe6\xa1\xbf"},
    };
    for (const Case& c : cases) {
        sink.Clear();
        // The body is the kind byte and the zero-ended text: 10 bytes with the head, inside
        // message 40's range of 6 to 261.
        ASSERT_EQ(Feed(40, Body().u8(c.kind).z("news")), 0);
        EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_HALLCHAT, EV_GS_ROOMCHAT}));
        _GS_Hall_UserChat hall, room;
        ASSERT_EQ(client.GetChatData(hall), 0);
        ASSERT_EQ(client.GetRoomChatData(room), 0);
        EXPECT_EQ(std::string(hall.szText), std::string(c.prefix) + " news");
        EXPECT_EQ(hall.dwUserID, 0u);
        EXPECT_EQ(hall.byRed, 255);
        EXPECT_EQ(std::memcmp(&hall, &room, sizeof hall), 0);
    }
}

TEST_F(GameServerClientTest, ASecondServerInformationReplacesRoomsWithoutFreeingThem) {
    LoginOk();
    ServerInfo(3);
    Users({User(7, 1, 2)});
    Seat(21, kMyId, 1, 1);
    GSC_RoomData* oldRoom = client.GetRoomData(1);
    GS_UserData* seven = client.FindUser(7);
    ASSERT_EQ(oldRoom->GetUserCount(), 2);

    ServerInfo(10);  // larger: a new table beside the old one
    EXPECT_EQ(client.GetRoomNums(), 10);
    EXPECT_NE(client.GetRoomData(10), nullptr);
    EXPECT_EQ(oldRoom->GetUserCount(), 0);   // the old room is cleared, still readable
    EXPECT_EQ(client.FindUser(7), nullptr);  // 2.1 clears the users
    EXPECT_EQ(seven->dwUserID, 7u);          // whose records stay
    // My seat is reset: no room, no module room, and a seat may be asked for again.
    EXPECT_EQ(client.GetMyRoomID(), 0);
    EXPECT_EQ(client.GetGameModule()->GetMyRoomData(), nullptr);
    EXPECT_TRUE(client.CanRequestSeat());
    EXPECT_EQ(client.IAmReady(), ZOK);  // no room record: nothing is written

    GSC_RoomData* room10 = client.GetRoomData(10);
    ServerInfo(4);  // smaller: the same rooms, cleared
    EXPECT_EQ(client.GetRoomData(10), nullptr);
    // The rooms form one array numbered from 1. Room 1 of the smaller table sits 9 records before
    // room 10 of the larger, so the same array is reused.
    EXPECT_EQ(client.GetRoomData(1), room10 - 9);

    sink.Clear();
    ServerInfo(-1);
    // No event and no change: the room count stays at 4.
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_TRUE(LogHas("server information with room count -1 refused"));
    EXPECT_EQ(client.GetRoomNums(), 4);

    // The 2.0 form keeps the users and seats them in the new rooms.
    Users({User(8, 2, 1)});
    // Message 73 with 6 rooms keeps user 8, who was listed before it, and seats him at room 2,
    // seat 1.
    ServerInfo(6, false);
    ASSERT_NE(client.FindUser(8), nullptr);
    EXPECT_EQ(client.GetRoomData(2)->GetUser(1), client.FindUser(8));
}

// Covers a game starting and ending at my table, a game end for a room past the table, and a
// playing-room list whose count exceeds the room ids it carries.
TEST_F(GameServerClientTest, GameBeginEndAndTheirBadRooms) {
    LoginOk();
    ServerInfo(3);
    Seat(21, kMyId, 2, 1);
    // Message 51 stores a game-end request text; the game's start clears it.
    ASSERT_EQ(Feed(51, Body().u8(1).z("please")), 0);
    ASSERT_STREQ(client.GetRequestGameEndString(), "please");
    sink.Clear();
    ASSERT_EQ(Feed(58, Body().u16(2)), 0);
    EXPECT_TRUE(client.IsPlaying());
    EXPECT_EQ(client.GetRequestGameEndString(), nullptr);
    ASSERT_EQ(Feed(28, Body().u16(2)), 0);
    EXPECT_FALSE(client.IsPlaying());
    EXPECT_EQ(Feed(28, Body().u16(9)), 0);  // logged, connection kept
    EXPECT_TRUE(LogHas("GameServerClient::OnGameEnd() GetRoomData fail!"));
    // My table's game marks its players changed, once until the window
    // takes the changes.
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_GAMEBEGIN, EV_GS_USERS_CHANGED, EV_GS_GAMEEND}));

    // A playing-room list claiming more rooms than it carries. Other
    // tables' games are marked too, after the message's own events.
    UserChangeBatch batch;
    // Taken so that the list's change notice below is a new one.
    client.TakeUserChanges(batch);
    sink.Clear();
    // The list claims 500 rooms but carries two, 1 and 3. Each carried room begins a game, and one
    // change notice follows.
    ASSERT_EQ(Feed(95, Body().u16(500).u16(1).u16(3)), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_GAMEBEGIN, EV_GS_GAMEBEGIN, EV_GS_USERS_CHANGED}));
    EXPECT_TRUE(client.GetRoomData(3)->IsPlaying());
}

// Readiness, the room master and leaving, all at my table in room 1, with user 7 at seat 2.
TEST_F(GameServerClientTest, ReadyLeftAndMaster) {
    LoginOk();
    ServerInfo(3);
    Users({User(7, 1, 2)});
    Seat(21, kMyId, 1, 1);
    sink.Clear();
    // Making 7 ready posts a general event and a my-room event. Making me ready posts
    // EV_GS_I_READY only.
    ASSERT_EQ(Feed(23, Body().u32(7)), 0);
    ASSERT_EQ(Feed(23, Body().u32(kMyId)), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_USER_READY, EV_GS_MYROOM_USER_READY, EV_GS_I_READY}));
    EXPECT_TRUE(client.FindUser(7)->IsReady());
    // Message 54 with byte 2 leaves me not master; message 55 with no body makes me master.
    ASSERT_EQ(Feed(54, Body().u8(2)), 0);
    EXPECT_FALSE(client.IAmRoomMaster());
    ASSERT_EQ(Feed(55), 0);
    EXPECT_TRUE(client.IAmRoomMaster());
    sink.Clear();
    // 7 leaving my room posts the room change first, then the two leave events.
    ASSERT_EQ(Feed(24, Body().u32(7)), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_ROOM_CHANGED, EV_GS_USER_LEFT_ROOM, EV_GS_USER_LEFT_MYROOM}));
    sink.Clear();
    // Message 35 takes me out with a score. It posts one event whose lparam is my old room 1, and
    // the room is emptied.
    ASSERT_EQ(Feed(35), 0);
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0].w, EV_GS_I_LEFT_ROOM_SCORE);
    EXPECT_EQ(sink.Events()[0].l, 1);
    EXPECT_EQ(client.GetMyRoomID(), 0);
    EXPECT_EQ(client.GetRoomData(1)->GetUserCount(), 0);
}

// In a money game, updates of money, score, experience, charm and the cut flag land on the named
// user's record.
TEST_F(GameServerClientTest, UpdatesOfMeAndOthers) {
    LoginOk();
    ServerInfo(3, true, 0x0002);  // a money game
    Users({User(7)});
    ASSERT_EQ(Feed(27, Body().u32(7).u32(500).u8(1)), 0);
    ASSERT_EQ(Feed(75, Body().u32(kMyId).u32(11).u32(22).u16(0xFFFE)), 0);
    // Message 78: the id, experience 99, a word whose value 0x800001 gives IsGM, two words, level
    // 6 and three fill bytes. That is 4+4+4+4+2+2+1+3 = 24, its fixed size.
    ASSERT_EQ(Feed(78, Body().u32(7).u32(99).u32(0x800001).u16(3).u16(4).u8(6).fill(3)), 0);
    ASSERT_EQ(Feed(105, Body().u32(7).u32(44)), 0);
    ASSERT_EQ(Feed(32, Body().u32(7)), 0);
    ASSERT_EQ(Feed(27, Body().u32(12345).u32(1).u8(1)), 0);  // unknown: ignored
    GS_UserData* seven = client.FindUser(7);
    EXPECT_EQ(seven->nMoney, 500);
    EXPECT_EQ(seven->nWins, 1);
    EXPECT_EQ(seven->nExperience, 99);
    EXPECT_TRUE(seven->IsGM());
    EXPECT_EQ(seven->Level(), 6);
    EXPECT_EQ(seven->dwCharm, 44u);
    EXPECT_TRUE(seven->IsCut());
    EXPECT_EQ(client.GetMyData().nMoney, 22);
    EXPECT_EQ(client.GetMyData().nScore, 11);
    EXPECT_EQ(client.GetMyData().nRunAways, 1);
    // Message 48 clears 7's cut flag and posts EV_GS_CUTUSERLOGIN last.
    ASSERT_EQ(Feed(48, Body().u32(7)), 0);
    EXPECT_FALSE(seven->IsCut());
    EXPECT_EQ(Codes().back(), EV_GS_CUTUSERLOGIN);
}

// Message 57 stores the text and posts EV_GS_CUTMSG, and a bare head counts as a notice with empty
// text. PeerCut then posts EV_GS_CUT, clears my seat and room, and stops sending.
TEST_F(GameServerClientTest, CutNoticeIsPostedAndTheCutClearsMySeat) {
    LoginOk();
    ServerInfo(3);
    Seat(21, kMyId, 2, 1);
    sink.Clear();
    ASSERT_EQ(Feed(57, Body().z("bye now")), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_CUTMSG}));
    char text[64];
    client.GetCutMsg(text, sizeof text);
    EXPECT_STREQ(text, "bye now");
    // A head alone: a notice without a text, not a size error.
    sink.Clear();
    conn.sent.clear();
    ASSERT_EQ(Feed(57), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_CUTMSG}));
    client.GetCutMsg(text, sizeof text);
    EXPECT_STREQ(text, "");
    // No size report went out for the bare head.
    EXPECT_TRUE(Sent().empty());

    // The connection argument is null here, and the cut still clears my state.
    client.PeerCut(nullptr);
    EXPECT_EQ(Codes().back(), EV_GS_CUT);
    EXPECT_EQ(client.GetMyRoomID(), 0);
    EXPECT_EQ(client.GetMyStation(), 0);
    EXPECT_EQ(client.GetRoomData(2)->GetUserCount(), 0);
    EXPECT_FALSE(client.IsSendEnabled());
}

// Texts from the server are cut to 255 characters when no terminator comes within the message, and
// each stored text keeps its own record.
TEST_F(GameServerClientTest, TextsFromTheServerAreBounded) {
    LoginOk();
    Bytes huge(255, 'h');
    // 255 'h's and a '!' make 256 body bytes, a 260-byte message, the most message 64 accepts. The
    // hint arrives 255 characters long.
    ASSERT_EQ(Feed(Msg(4, 64, Body().bytes(huge).u8('!').get())), 0);  // no terminator in the message
    const char* hint = reinterpret_cast<const char*>(sink.Events().back().l);
    EXPECT_EQ(std::strlen(hint), 255u);
    ASSERT_EQ(Feed(Msg(4, 64, Body().z("second").get())), 0);
    EXPECT_EQ(std::strlen(hint), 255u);  // the first hint's record keeps its text
    // Message 38 carries the GM's id, then the text, which becomes the login info.
    ASSERT_EQ(Feed(38, Body().u32(77).z("remind")), 0);
    EXPECT_EQ(client.GetGMID(), 77u);
    char info[300];
    client.GetLoginInfo(info, sizeof info);
    EXPECT_STREQ(info, "remind");
    // 256 raw 'L's make a 260-byte message; the login info keeps 255 of them.
    ASSERT_EQ(Feed(60, Body().raw(std::string(256, 'L'))), 0);
    client.GetLoginInfo(info, sizeof info);
    EXPECT_EQ(std::strlen(info), 255u);
    EXPECT_TRUE(client.GetLoginStatu());
}

// A message under main id 8 goes to the prop client: message 15 with u32 5 raises bank money from
// 10 to 15 and posts EV_PROP_SAVEMONEY. An unknown hall id is handed on, logged by the module, and
// answered with ZMSG_NOHANDLER.
TEST_F(GameServerClientTest, PropMessagesGoToThePropClient) {
    LoginOk();
    client.GetMyData().nBankMoney = 10;
    ASSERT_EQ(Feed(Msg(8, 15, Body().u32(5).u8(5))), 0);
    EXPECT_EQ(client.GetMyData().nBankMoney, 15);
    EXPECT_EQ(Codes().back(), PropCore::EV_PROP_SAVEMONEY);
    ASSERT_EQ(Feed(Msg(4, 200, Bytes{})), ZMSG_NOHANDLER);  // unknown: the session refuses it
    EXPECT_TRUE(LogHas("GSC_GameModule::HandleMessage() undefine msg AssID = 200"));
}

// A 2.1 user list holding a full record, one sent without its texts, another full record and a
// 20-byte remnant. The short record is taken with an empty nick, and the remnant is logged and
// skipped, leaving three users.
TEST_F(GameServerClientTest, UserListsOfMixedRecordsAndTruncation) {
    LoginOk();
    ServerInfo(3);
    UserRec a = User(1, 0, 0, "alpha");
    UserRec dropped = User(2);
    dropped.nick = std::string(32, 'n');
    dropped.t2 = std::string(16, 's');
    // The nick, t2 and t3 total 32+16+20 = 68 characters.
    dropped.t3 = std::string(20, 't');  // 68: the texts are dropped
    Body list;
    list.bytes(a.Pack(true));
    Bytes d = dropped.Pack(true);
    d.resize(57);  // a sender that honours the rule sends no texts
    list.bytes(d);
    UserRec c = User(3, 1, 1, "gamma");
    Bytes cb = c.Pack(true);
    list.bytes(cb);
    list.bytes(Bytes(cb.begin(), cb.begin() + 20));  // a cut record at the end
    ASSERT_EQ(Feed(56, list), 0);
    EXPECT_STREQ(client.FindUser(1)->szNickName, "alpha");
    EXPECT_STREQ(client.FindUser(2)->szNickName, "");
    EXPECT_STREQ(client.FindUser(3)->szNickName, "gamma");
    // User 3's record places him at room 1, seat 1.
    EXPECT_EQ(client.GetRoomData(1)->GetUser(1), client.FindUser(3));
    EXPECT_TRUE(LogHas("runs past the message"));
    EXPECT_EQ(client.GetUserDataManage()->Count(), 3u);
    // 1440 bytes are accepted, 1441 refused.
    EXPECT_EQ(Feed(Msg(4, 17, Bytes(1436, 0))), 0);
    EXPECT_EQ(Feed(Msg(4, 17, Bytes(1437, 0))), ZFAIL);
}

}  // namespace
