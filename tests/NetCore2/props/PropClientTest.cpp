// The props, bank and e-pay client fed straight through HandleMessage:
// request bytes, message sizes, balances and the records it posts.
#include "Fakes.h"
#include "GameWire.h"
#include "PropClient.h"
#include "NetCoreDefs.h"
#include "TestDir.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace PropCore;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

// The fixture wires the client to a fake connection that records what it sends and its errors, a
// sink that records posted events, a prop catalogue, and the user's data with its lock. It all
// runs in a fresh directory whose log the tests read.
class PropClientTest : public vpeer::InTempDir {
protected:
    // The client is declared last, so it is built after, and destroyed before, every member whose
    // address it is given.
    PropClientTest() : client(vpeer::FakeWindow(), 0x400 + 206, &mgr) {
        client.SetEventSink(&sink);
        client.SetNetKernel(&conn);
        client.SetMyData(&me, &meLock);
    }
    // Feed hands a plain message straight to HandleMessage, as received, and returns its result;
    // the two-argument form puts main id 8 in front of the body.
    int32 Feed(const Bytes& m) { return client.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &conn); }
    int32 Feed(uint8 id, const Body& b) { return Feed(Msg(8, id, b)); }

    platform::ScopedManualClock clock;
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    CPropManager mgr;
    NetCore2::GS_MyData me;
    ZCriticalSection meLock;
    CPropClient client;
};

// Each case must send exactly one message whose bytes match, head included, with the ordinal bit
// set as on client requests; for buy(3, 2) that is 08 80 20 03 03 00 02 00. Negative counts go as
// their two's complement, so -1 is ffff and -7 is f9 ff ff ff. A null card number goes as 22 zero
// bytes.
TEST_F(PropClientTest, RequestBytes) {
    struct Case {
        const char* name;
        std::function<int32()> send;
        Bytes expected;
    } cases[] = {
        {"buy", [&] { return client.BuyProp(3, 2); }, Msg(8, 3, Body().u16(3).u16(2).get(), -1, true)},
        {"present", [&] { return client.PresentProp(77, 8, -1); },
         Msg(8, 5, Body().u32(77).u16(8).u16(0xFFFF).get(), -1, true)},
        {"use", [&] { return client.UseProp(4, 1); }, Msg(8, 7, Body().u16(4).u16(1).get(), -1, true)},
        {"loudspeaker", [&] { return client.SendLittleSpeakerData("hi", 1, 2, 3); },
         Msg(8, 11, Body().u32(0).u16(3).u8(1).u8(2).u8(3).z("hi").get(), -1, true)},
        {"draw 16-character password", [&] { return client.SendMsg_DrawMoney(500, "0123456789abcdef"); },
         Msg(8, 12, Body().u32(500).field("0123456789abcdef", 20).get(), -1, true)},
        {"save", [&] { return client.SendMsg_SaveMoney(-7); }, Msg(8, 14, Body().u32(0xFFFFFFF9).get(), -1, true)},
        {"change password", [&] { return client.SendMsg_BankChgPsw("old", ""); },
         Msg(8, 16, Body().field("old", 20).field("", 20).get(), -1, true)},
        {"card check", [&] { return client.SendMsg_EpayCheckCard(9, 10, "123456789012345678901"); },
         Msg(8, 18, Body().u32(9).u32(10).field("123456789012345678901", 22).get(), -1, true)},
        {"pay", [&] { return client.SendMsg_EpayDoPay(9, 10, nullptr); },
         Msg(8, 20, Body().u32(9).u32(10).field("", 22).get(), -1, true)},
    };
    // sent is cleared for each case so the size check counts only that case's message.
    for (const Case& c : cases) {
        conn.sent.clear();
        EXPECT_EQ(c.send(), ZOK) << c.name;
        ASSERT_EQ(conn.sent.size(), 1u) << c.name;
        EXPECT_EQ(vpeer::Hex(conn.sent[0].msg), vpeer::Hex(c.expected)) << c.name;
    }
    // These pin three fixed request sizes, head included: 4 + 4 + 20 = 28 for drawing money, 4 +
    // 20 + 20 = 44 for the password change, and 4 + 4 + 4 + 22 = 34 for the card check.
    EXPECT_EQ(Msg(8, 12, Body().u32(1).field("", 20).get()).size(), 28u);
    EXPECT_EQ(Msg(8, 16, Body().field("", 20).field("", 20).get()).size(), 44u);
    EXPECT_EQ(Msg(8, 18, Body().u32(1).u32(1).field("", 22).get()).size(), 34u);
}

// Together with RequestBytes this fixes each limit at its edge. A 16-character password and a
// 21-character card number are sent, while 17 and 22 are refused before anything goes out. A
// loudspeaker text of 255 passes and 256 does not.
TEST_F(PropClientTest, OverlongSecretsAndTextsAreRefusedHere) {
    const std::string p17(17, 'p'), c22(22, 'c'), t256(256, 't');
    EXPECT_EQ(client.SendMsg_DrawMoney(1, p17.c_str()), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendMsg_BankChgPsw("ok", p17.c_str()), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendMsg_BankChgPsw(p17.c_str(), "ok"), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendMsg_EpayCheckCard(1, 1, c22.c_str()), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendMsg_EpayDoPay(1, 1, c22.c_str()), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_EQ(client.SendLittleSpeakerData(t256.c_str(), 0, 0, 0), NetCore2::VARNICK_E_INVALIDARG);
    EXPECT_TRUE(conn.sent.empty());
    // The secret itself never reaches the log.
    EXPECT_EQ(Log().find(p17), std::string::npos);
    EXPECT_EQ(Log().find(c22), std::string::npos);
    EXPECT_EQ(client.SendLittleSpeakerData(std::string(255, 't').c_str(), 0, 0, 0), ZOK);
}

// min and max are whole message sizes, head included. Each id is fed one size below its range, its
// min, its max and one size above, and sizes under 4 are skipped because a head alone takes 4
// bytes. For {4, 9, 9}, sizes 8 and 10 fail and 9 passes; for {9, 4, 4}, size 3 is skipped.
TEST_F(PropClientTest, SizeTable) {
    struct Case {
        uint8 id;
        int min, max;
    } cases[] = {
        {1, 6, 1440}, {2, 16, 1440}, {4, 9, 9},   {6, 13, 13},  {8, 9, 9},    {9, 4, 4},   {10, 4, 4},
        {11, 5, 269}, {13, 9, 9},    {15, 9, 9},  {17, 5, 5},   {19, 5, 232}, {21, 5, 203}, {22, 15, 15},
    };
    mgr.InitGamePropInfo(1, 1, 1, 1, 0, 0);
    for (const Case& c : cases) {
        for (int size : {c.min - 1, c.min, c.max, c.max + 1}) {
            if (size < 4) continue;
            Bytes body(static_cast<size_t>(size - 4), 0);
            int32 r = Feed(Msg(8, c.id, body));
            bool inside = size >= c.min && size <= c.max;
            EXPECT_EQ(r, inside ? ZOK : ZFAIL) << int(c.id) << " size " << size;
        }
    }
    // The last refused feed is id 22 at size 16, and the logged error names that message.
    EXPECT_NE(conn.errors.size(), 0u);
    EXPECT_EQ(conn.errors.back(), "CPropClient::HandleMessage() invalid msg size (PROP_SERVER_EXCHANGE_RESULT) !");
    // An unknown assistant id and a foreign main id each get their own answer rather than ZFAIL.
    EXPECT_EQ(Feed(Msg(8, 23, Bytes{})), ZMSG_NOHANDLER);
    EXPECT_EQ(Feed(Msg(4, 1, Bytes{})), ZMSG_OTHERMAIN);
}

// A holding entry is 12 bytes: id, count, then the expiry date as a double split into its low and
// high 32-bit words. The trailing 5 bytes make no third entry, so prop 9 stays at 0.
TEST_F(PropClientTest, HoldingsFromWholeEntriesOnly) {
    double expiry = 46100.25;
    uint64_t bits;
    std::memcpy(&bits, &expiry, 8);
    Body b;
    b.u16(2).u16(3).u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    b.u16(7).u16(4).u32(0).u32(0);
    b.u16(9).u16(9).u8(0);  // a partial third entry
    ASSERT_EQ(Feed(PROP_SERVER_USERPROPINFO, b), ZOK);
    EXPECT_EQ(me.props.GetPropNum(2), 3);
    EXPECT_EQ(me.props.GetPropNum(7), 4);
    EXPECT_EQ(me.props.GetPropNum(9), 0);
    PropNumRecord r;
    ASSERT_TRUE(me.props.GetPropNumStruct(2, r));
    EXPECT_DOUBLE_EQ(r.dtExpire, 46100.25);

    // Ids come as 16-bit values, and the odd trailing byte adds none; 0x0100 is what a two-byte
    // read across the high byte of 5 and that trailing 1 would give.
    ASSERT_EQ(Feed(PROP_SERVER_GAMEPROPINFO, Body().u16(3).u16(5).u8(1)), ZOK);
    GamePropInfoRecord rec;
    EXPECT_TRUE(mgr.GetGamePropInfoRecord(3, rec));
    EXPECT_TRUE(mgr.GetGamePropInfoRecord(5, rec));
    EXPECT_FALSE(mgr.GetGamePropInfoRecord(0x0100, rec));
}

// Result 1 adds the 2 bought even with no money left, and result 2 adds nothing. Each posts
// EV_PROP_BUY_RESULT with the id in the high 16 bits and the result in the low ones: (3 << 16) | 1
// = 196609.
TEST_F(PropClientTest, ConfirmedPurchaseIsRecordedWhateverMyBalance) {
    mgr.InitGamePropInfo(3, 1, 100, 100, 0, 0);
    me.nMoney = 0;  // the server took the money already
    ASSERT_EQ(Feed(PROP_SERVER_BUY_RESULT, Body().u16(3).u16(2).u8(1)), ZOK);
    EXPECT_EQ(me.props.GetPropNum(3), 2);
    ASSERT_EQ(Feed(PROP_SERVER_BUY_RESULT, Body().u16(3).u16(2).u8(2)), ZOK);
    EXPECT_EQ(me.props.GetPropNum(3), 2);
    auto ev = sink.Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].w, EV_PROP_BUY_RESULT);
    EXPECT_EQ(ev[0].l, (3 << 16) | 1);
    EXPECT_EQ(ev[1].l, (3 << 16) | 2);
    // A use with result 1 takes the used count off: 2 - 1 = 1.
    ASSERT_EQ(Feed(PROP_SERVER_USE_RESULT, Body().u16(3).u16(1).u8(1)), ZOK);
    EXPECT_EQ(me.props.GetPropNum(3), 1);
}

// Every case starts from a bank of 100 and expects the balance the table gives for that result
// code. It also expects exactly one event of its kind, carrying the result as its l.
TEST_F(PropClientTest, BankResults) {
    struct Case {
        uint8 id;
        int32 amount;
        uint8 result;
        int32 bankAfter;
        WPARAM event;
    } cases[] = {
        {Prop_Bank_DrawMoney_Result, 30, 1, 70, EV_PROP_DRAWMONEY},
        {Prop_Bank_DrawMoney_Result, 30, 2, 100, EV_PROP_DRAWMONEY},
        {Prop_Bank_SaveMoney_Result, 30, 1, 100, EV_PROP_SAVEMONEY},
        {Prop_Bank_SaveMoney_Result, 30, 5, 130, EV_PROP_SAVEMONEY},
    };
    for (const Case& c : cases) {
        me.nBankMoney = 100;
        sink.Clear();
        ASSERT_EQ(Feed(c.id, Body().u32(static_cast<uint32_t>(c.amount)).u8(c.result)), ZOK);
        EXPECT_EQ(me.nBankMoney, c.bankAfter) << int(c.id) << "/" << int(c.result);
        ASSERT_EQ(sink.Events().size(), 1u);
        EXPECT_EQ(sink.Events()[0].w, c.event);
        EXPECT_EQ(sink.Events()[0].l, c.result);
    }
    sink.Clear();
    // Two identical answers post three events: the first posts EV_PROP_BANKPSW_SET before
    // EV_PROP_CHGPSW, and the second posts only EV_PROP_CHGPSW.
    ASSERT_EQ(Feed(Prop_Bank_ChgPsw_Result, Body().u8(10)), ZOK);
    ASSERT_EQ(Feed(Prop_Bank_ChgPsw_Result, Body().u8(10)), ZOK);
    EXPECT_STREQ(me.szStatusText, "1");
    EXPECT_EQ(sink.Codes(), (std::vector<WPARAM>{EV_PROP_BANKPSW_SET, EV_PROP_CHGPSW, EV_PROP_CHGPSW}));
}

TEST_F(PropClientTest, EpayAnswersAreCopiedOnlyAsFarAsTheyGo) {
    // A 5-byte answer: nothing but its terminator; the result byte is 0.
    ASSERT_EQ(Feed(PROP_EPAY_CHECK_CARD_RESULT, Body().u8(0x55)), ZOK);
    EXPECT_EQ(sink.Events().back().l, 0);
    Body full;
    // 4 + 4 + 22 + 37 + 1 + 159 + 1 = 228 body bytes, or 232 with the head, the largest size the
    // table allows this answer. The result byte is the 3 after the nickname.
    full.u32(42).fill(4).field("CARD-1", 22).field("Nick", 37).u8(3).field("fine", 159).u8(0x77);
    ASSERT_EQ(full.size(), 228u);
    ASSERT_EQ(Feed(PROP_EPAY_CHECK_CARD_RESULT, full), ZOK);
    EXPECT_EQ(sink.Events().back().l, 3);
    _Prop_Epay_CheckCard_Result r;
    client.GetLastEpayCheckCardResult(r);
    EXPECT_EQ(r.dwUserID, 42u);
    EXPECT_STREQ(r.szCardNo, "CARD-1");
    EXPECT_STREQ(r.szNickName, "Nick");
    EXPECT_STREQ(r.szText, "fine");

    Body pay;
    // 4 + 4 + 30 + 1 + 160 = 199 body bytes, or 203 with the head, again the table's largest. The
    // 30-character card number and the 160-byte text come back cut to 21 and 159 characters, each
    // with its terminator.
    pay.u32(1).fill(4).field(std::string(30, 'x'), 30).u8(6).fill(160, 'y');
    ASSERT_EQ(Feed(PROP_EPAY_DO_PAY_RESULT, pay), ZOK);
    EXPECT_EQ(sink.Events().back().w, EV_PROP_DOPAY);
    EXPECT_EQ(sink.Events().back().l, 6);
    const _Prop_Epay_DoPay_Result* p = client.GetLastEpayDoPayResultLP();
    EXPECT_EQ(std::strlen(p->szCardNo), 21u);
    EXPECT_EQ(std::strlen(p->szText), 159u);
}

// Holding 5, the first answer gives 2 away (0xFFFE read as -2) and the second receives 3, so the
// count ends at 5 - 2 + 3 = 6. Each event's l points at its own record, so the first record is
// still readable after the second arrives.
TEST_F(PropClientTest, PresentResultsKeepARecordEach) {
    mgr.InitGamePropInfo(9, 1, 10, 10, 0, 0);
    me.props.InitProp(9, 5, 0);
    me.dwCharm = 10;
    ASSERT_EQ(Feed(PROP_SERVER_PRESENT_RESULT, Body().u32(77).u16(9).u16(0xFFFE).u8(1)), ZOK);
    ASSERT_EQ(Feed(PROP_SERVER_PRESENT_RESULT, Body().u32(78).u16(9).u16(3).u8(1)), ZOK);
    EXPECT_EQ(me.props.GetPropNum(9), 6);
    EXPECT_EQ(me.dwCharm, 11u);
    EXPECT_EQ(client.GetLastPresentUserID(), 78u);
    auto ev = sink.Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].w, EV_PROP_PRESENT_GIVEN);
    EXPECT_EQ(ev[1].w, EV_PROP_PRESENT_RESULT);
    auto* first = reinterpret_cast<const _Prop_Present_Result*>(ev[0].l);
    auto* second = reinterpret_cast<const _Prop_Present_Result*>(ev[1].l);
    EXPECT_EQ(first->dwUserID, 77u);
    EXPECT_EQ(first->sCount, -2);
    EXPECT_EQ(second->dwUserID, 78u);
    // Without a catalogue record a successful present is dropped.
    sink.Clear();
    ASSERT_EQ(Feed(PROP_SERVER_PRESENT_RESULT, Body().u32(1).u16(50).u16(1).u8(1)), ZOK);
    EXPECT_TRUE(sink.Events().empty());
}

// With 10 of prop 8 and 5 of prop 9, exchanging 12 takes all 5 of prop 9 and 7 of prop 8, leaving
// 3. The posted record carries the 600 and the 7 from the answer.
TEST_F(PropClientTest, ExchangeAndLoudspeaker) {
    me.props.InitProp(8, 10, 0);
    me.props.InitProp(9, 5, 0);
    ASSERT_EQ(Feed(PROP_SERVER_EXCHANGE_RESULT, Body().u16(8).u16(12).u32(600).u16(7).u8(1)), ZOK);
    EXPECT_EQ(me.props.GetPropNum(8), 3);
    EXPECT_EQ(me.props.GetPropNum(9), 0);
    auto* ex = reinterpret_cast<const _Prop_Exchange_Result*>(sink.Events().back().l);
    EXPECT_EQ(ex->dwValue, 600u);
    EXPECT_EQ(ex->wValue, 7);

    // The 13 body bytes are sender 5, the 16-bit 3, three single bytes, then four letters with no
    // zero after them.
    ASSERT_EQ(Feed(PROP_USE_LITTLESPEAKER, Body().u32(5).u16(3).u8(1).u8(2).u8(3).raw("loud")), ZOK);
    EXPECT_EQ(sink.Events().back().w, EV_PROP_LITTLESPEAKER);
    _Prop_Use_LittleSpeaker s;
    ASSERT_EQ(client.ReadLittleSpeaker(s), ZOK);
    EXPECT_EQ(s.dwSenderID, 5u);
    EXPECT_STREQ(s.szText, "lou");  // the message's last byte is its terminator
    // Deleting the head message empties the queue, so a second read fails.
    EXPECT_EQ(client.DelHeadLittleSpeaker(), ZOK);
    EXPECT_EQ(client.ReadLittleSpeaker(s), ZFAIL);
}

}  // namespace
