// The room session: seat mapping, the game-end vote, bonus and fees, other
// main ids, and the ask/refuse/agree exchange.
#include "GameFixture.h"
#include "UserRequestMsg_Client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace NetCore2;
using namespace vpeer;

namespace {

// Fixture for session tests: the game fixture plus a shortcut to the client's game module, which
// every test here drives through fed messages and client calls.
class RoomSessionTest : public GameFixture {
protected:
    GSC_GameModule* Session() { return client.GetGameModule(); }
};

// Each StationToLocal case builds its own connection and client with its own seat count, so only
// the temporary directory fixture is shared.
class StationToLocal : public InTempDir {};

// The player's own server seat maps to local seat 1, and the seats after it count on, wrapping.
// With 4 seats and mine 3, server seats 3, 4, 1 and 2 map to 1, 2, 3 and 4. Seat 0 and the seat
// past the count map to 0.
TEST_F(StationToLocal, MapsMySeatToOne) {
    struct Case {
        int seats;
        uint8_t mine;
        // One entry per server seat from 0 to seats+1, so both out-of-range ends are checked along
        // with every real seat.
        std::vector<uint8_t> expected;  // for server seats 0..seats+1
    } cases[] = {
        {4, 3, {0, 3, 4, 1, 2, 0}},
        {8, 8, {0, 2, 3, 4, 5, 6, 7, 8, 1, 0}},
        {4, 0, {0, 0, 0, 0, 0, 0}},  // no seat (a watcher in the hall)
        {0, 1, {0, 0}},              // seats per room never set
    };
    for (const Case& c : cases) {
        FakeConnection conn;
        ModuleClient client(&conn, c.seats);
        ASSERT_EQ(client.Init_NoClient(), ZOK);
        GSC_GameModule* s = client.GetGameModule();
        // UserLeft clears any seat first, so the case with mine 0 checks the mapping with no seat
        // at all; ComeInRoom runs only when the case has a seat.
        s->UserLeft();
        if (c.mine) s->ComeInRoom(1, c.mine, client.GetRoomData(1));
        for (size_t seat = 0; seat < c.expected.size(); ++seat)
            EXPECT_EQ(s->StationToLocal(static_cast<uint8_t>(seat)), c.expected[seat])
                << c.seats << " seats, mine " << int(c.mine) << ", seat " << seat;
    }
}

TEST_F(RoomSessionTest, GameEndTextBonusFeesAndExperience) {
    LoginOk();
    ServerInfo(3);
    Seat(21, kMyId, 1, 1);
    std::string longest(127, 'e');
    // The event's l carries the byte ahead of the text, and the text must come back byte for byte
    // through GetRequestGameEndString.
    ASSERT_EQ(Feed(51, Body().u8(2).z(longest)), 0);
    EXPECT_EQ(sink.Events().back().w, EV_GS_REQUESTGAMEEND);
    EXPECT_EQ(sink.Events().back().l, 2);
    ASSERT_NE(Session()->GetRequestGameEndString(), nullptr);
    EXPECT_EQ(std::string(Session()->GetRequestGameEndString()), longest);
    EXPECT_EQ(Feed(51, Body().u8(2)), ZFAIL);  // 5 bytes: the byte would be its own terminator
    // GameBegin drops the stored end request, so the getter returns null again until a new request
    // arrives.
    Session()->GameBegin();
    EXPECT_EQ(Session()->GetRequestGameEndString(), nullptr);

    // Rows apply in order, so each one sees the state the one before left. Kind 0 with 100 sets
    // the box to 100 and leaves the bonus and seat at 0, though seat byte 3 was sent. Kind 1 with
    // 30 then leaves 30 in the box and reports 70 as the bonus to seat 3. Kind 0 with 50 changes
    // only the box.
    struct Bonus {
        uint8_t kind;
        int32_t amount;
        int32_t treasure, bonus;
        uint8_t seat;
    } bonuses[] = {{0, 100, 100, 0, 0}, {1, 30, 30, 70, 3}, {0, 50, 50, 70, 3}};
    for (const Bonus& b : bonuses) {
        ASSERT_EQ(Feed(114, Body().u8(b.kind).u8(3).u32(static_cast<uint32_t>(b.amount))), 0);
        EXPECT_EQ(Session()->GetTreasureBoxAmount(), b.treasure);
        EXPECT_EQ(Session()->GetBonusAmount(), b.bonus);
        EXPECT_EQ(Session()->GetBonusUserStation(), b.seat);
        EXPECT_EQ(sink.Events().back().w, EV_GS_BONUS);
    }
    // On main id 99 the first word goes out as the event's l, and the next three land in fees 1 to
    // 3 in order.
    ASSERT_EQ(Feed(99, Body().u32(9).u32(1).u32(2).u32(3)), 0);
    EXPECT_EQ(client.GetMyData().nFee1, 1);
    EXPECT_EQ(client.GetMyData().nFee2, 2);
    EXPECT_EQ(client.GetMyData().nFee3, 3);
    EXPECT_EQ(sink.Events().back().l, 9);
    ASSERT_EQ(Feed(101, Body().u32(444)), 0);
    EXPECT_EQ(Session()->GetBaseMoney(), 444);
    // On main id 102 the rights word, two 16-bit experience values and a level byte are read in
    // that order, followed by three padding bytes.
    ASSERT_EQ(Feed(102, Body().u32(0x800005).u16(7).u16(8).u8(4).fill(3)), 0);
    EXPECT_EQ(client.GetMyData().Rights(), 0x800005u);
    EXPECT_EQ(client.GetMyData().Level(), 4);
    EXPECT_EQ(client.GetMyData().wExp1, 7);
    // Main id 39 packs its two bytes into l, the first in the low byte: 2 | (9 << 8) gives 2306.
    ASSERT_EQ(Feed(39, Body().u8(2).u8(9)), 0);
    EXPECT_EQ(sink.Events().back().l, 2 | (9 << 8));
    ASSERT_EQ(Feed(115, Body().u32(1).u32(2).u32(3)), 0);
    // The event's l is a pointer to the present record, and the third word of the body arrives as
    // dwValue3.
    auto* present = reinterpret_cast<const GS_PresentPropRecord*>(sink.Events().back().l);
    EXPECT_EQ(present->dwValue3, 3u);
    // Table chat body: sender word, three style bytes, then the text; byBlue takes the third style
    // byte.
    ASSERT_EQ(Feed(112, Body().u32(5).u8(1).u8(2).u8(3).z("table talk")), 0);
    _GS_Hall_UserChat rec;
    ASSERT_EQ(client.GetRoomChatData(rec), 0);
    EXPECT_STREQ(rec.szText, "table talk");
    EXPECT_EQ(rec.byBlue, 3);
}

TEST_F(RoomSessionTest, OtherMainIds) {
    LoginOk();
    conn.sent.clear();
    // Main id 6 is taken without a reply. Main id 7 is refused with ZMSG_OTHERMAIN and answered
    // with one message: byte 3 holds 61, and the error text starts at byte 4.
    EXPECT_EQ(Feed(Msg(6, 1, Bytes{1, 2})), 0);
    EXPECT_TRUE(conn.sent.empty());
    EXPECT_EQ(Feed(Msg(7, 1, Bytes{})), ZMSG_OTHERMAIN);
    ASSERT_EQ(conn.sent.size(), 1u);
    EXPECT_EQ(conn.sent[0].msg[3], 61);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(conn.sent[0].msg.data() + 4)),
              "GSC_GameModule::HandleMessage() undefine msg MainID!");
}

TEST_F(RoomSessionTest, ReadyNeedsARoomRecordAndWatchersNeverAsk) {
    LoginOk();
    ServerInfo(3);
    conn.sent.clear();
    sink.Clear();
    EXPECT_EQ(client.IAmReady(), ZOK);  // sent, but nothing to mark
    EXPECT_TRUE(sink.Events().empty());
    // Seated with 0 as the last argument, which the test name treats as a watcher, IAmReady fails
    // and sends nothing.
    Seat(36, kMyId, 2, 0);
    conn.sent.clear();
    EXPECT_EQ(client.IAmReady(), ZFAIL);
    EXPECT_TRUE(conn.sent.empty());
    Seat(21, kMyId, 2, 2);
    sink.Clear();
    EXPECT_EQ(client.IAmReady(), ZOK);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{EV_GS_I_READY}));
    EXPECT_TRUE(client.GetMyData().IsReady());
    EXPECT_EQ(client.LeftRoom(), ZOK);
    // LeftRoom sends an empty message on main id 4, sub id 97.
    EXPECT_EQ(Hex(conn.sent.back().msg), Hex(Msg(4, 97, Bytes{}, -1, true)));
}

// The session's requests go out only once the server accepted the login,
// like the client's own; seated before that (as after a reconnect whose
// login is not answered yet), a request sends nothing, marks nothing and
// says so.
TEST_F(RoomSessionTest, TheSessionsRequestsWaitForTheLoginAsTheClientsDo) {
    ServerInfo(3);
    Seat(21, kMyId, 2, 1);
    // Each case pairs a request with the sub id, at byte 3, that it must send once the login is
    // open.
    struct Case {
        const char* name;
        uint8_t id;
        std::function<int32_t()> send;
    };
    const Case cases[] = {
        {"ready", 96, [&] { return client.IAmReady(); }},
        {"table chat", 98, [&] { return client.SendRoomChatData("hi", 1, 2, 3); }},
        {"voice", 13, [&] { return client.SendChatVoice(2); }},
        {"ask to end", 84, [&] { return client.RequestGameEnd("enough"); }},
        {"agree", 85, [&] { return client.AgreeGameEnd(); }},
        {"refuse", 86, [&] { return client.NotAgreeGameEnd(); }},
        {"a module's message", 20, [&] { return Session()->SendEmpty(9, 20); }},
        {"leave", 97, [&] { return client.LeftRoom(); }},
    };
    // Only the middle phase is open. Calling Login again in the last phase closes the session's
    // requests once more, until that login is answered.
    for (const char* phase : {"before the login", "after the login", "after a new login"}) {
        SCOPED_TRACE(phase);
        const bool open = std::string(phase) == "after the login";
        if (open) LoginOk();
        if (std::string(phase) == "after a new login") {
            ASSERT_EQ(client.Login(), ZOK);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            conn.sent.clear();
            sink.Clear();
            const int32_t r = c.send();
            if (!open) {
                EXPECT_EQ(r, ZFAIL);
                EXPECT_TRUE(conn.sent.empty());
                EXPECT_TRUE(sink.Events().empty());
                continue;
            }
            EXPECT_EQ(r, ZOK);
            ASSERT_EQ(conn.sent.size(), 1u);
            EXPECT_EQ(conn.sent[0].msg[3], c.id);
        }
        // Even the ready request left no mark while the login was pending.
        if (std::string(phase) == "before the login") {
            EXPECT_FALSE(client.GetMyData().IsReady());
        }
    }
}

// Flag 0x80 and flag 0x40 each select one text, and 0xC0 gives both joined in one pair of
// brackets. The low six bits select nothing and yield an empty string.
TEST_F(RoomSessionTest, PropsInUseTexts) {
    LoginOk();
    struct Case {
        uint8_t flags;
        const char* text;
    } cases[] = {
        {0xC0, "(\xcb\xab\xb1\xb6\xbb\xfd\xb7\xd6\xbf\xa8\xa1\xa2\xbb\xa4\xc9\xed\xb7\xfb)"},
        {0x80, "(\xcb\xab\xb1\xb6\xbb\xfd\xb7\xd6\xbf\xa8)"},
        {0x40, "(\xbb\xa4\xc9\xed\xb7\xfb)"},
        {0x3F, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(Session()->GetUsedPropsStr(c.flags), c.text);
}

// The exchange works on main id 9 from base sub id 20 and raises events from 0x7000. UserRequest
// counts its calls, so its return value shows how often it ran.
class Exchange : public UserRequestMsg_Client {
public:
    Exchange() : UserRequestMsg_Client(9, 20, 0x7000) {}
    int32 UserRequest() override { return ++asked; }
    int asked = 0;
};

TEST_F(RoomSessionTest, AskRefuseAgreeExchange) {
    LoginOk();
    Exchange ex;
    ex.SetGameModule(Session());
    conn.sent.clear();
    // Request sends the base sub id 20, and Agree sends base+2.
    EXPECT_EQ(ex.Request(), ZOK);
    EXPECT_EQ(ex.Agree(), ZOK);
    ASSERT_EQ(conn.sent.size(), 2u);
    EXPECT_EQ(Hex(conn.sent[0].msg), Hex(Msg(9, 20, Bytes{}, -1, true)));
    EXPECT_EQ(Hex(conn.sent[1].msg), Hex(Msg(9, 22, Bytes{}, -1, true)));

    // Builds a message with a zeroed body of the given size and hands it straight to the exchange,
    // bypassing the session's dispatch.
    auto feed = [&](uint8_t main, uint8_t id, size_t body) {
        Bytes m = Msg(main, id, Bytes(body, 0));
        return ex.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, &conn);
    };
    sink.Clear();
    // Incoming 23 raises event 0x7000 and 25 raises 0x7002, base plus 0 and plus 2.
    EXPECT_EQ(feed(9, 23, 0), 0);
    EXPECT_EQ(feed(9, 25, 0), 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{0x7000, 0x7002}));
    sink.Clear();
    EXPECT_EQ(feed(9, 26, 0), ZMSG_NOHANDLER);
    EXPECT_EQ(feed(9, 22, 0), ZMSG_NOHANDLER);
    EXPECT_EQ(feed(8, 23, 0), ZMSG_OTHERMAIN);
    // Sub id 24 with a one-byte body fails with no event and a log line naming the size check.
    EXPECT_EQ(feed(9, 24, 1), ZFAIL);
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_TRUE(LogHas("UserRequestMsg_Client::HandleMessage() Invalid data size(_CM_NOT_AGR)!"));
    // Event 0x7000 reaches UserRequest, whose first call returns 1; 0x7003 is not handled and
    // gives 0.
    EXPECT_EQ(ex.OnClientMsg(0x7000, 0), 1);
    EXPECT_EQ(ex.OnClientMsg(0x7003, 0), 0);
}

}  // namespace
