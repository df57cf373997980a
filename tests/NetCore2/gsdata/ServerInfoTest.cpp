// The game-server information record: defaults, both message forms, the
// named flag accessors at bytes 62 and 63.
#include "GameServerInfo.h"
#include "GameWire.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NetCore2;

namespace {

// Checks the values a newly built record holds before any message is read, including value A,
// value B and the switch.
TEST(GameServerInfo, DefaultsAreTheLobbyNames) {
    GameServerInfo info;
    EXPECT_STREQ(info.szMoneyName, "\xd2\xf8\xc1\xbd");  // 银两
    EXPECT_STREQ(info.szMoneyUnit, "\xc1\xbd");          // 两
    EXPECT_STREQ(info.szScoreName, "\xbb\xfd\xb7\xd6");  // 积分
    EXPECT_STREQ(info.szScoreUnit, "\xb7\xd6");          // 分
    EXPECT_EQ(info.fRate, 1.0f);
    EXPECT_EQ(info.nServerValueA, 32);
    EXPECT_EQ(info.nServerValueB, 8);
    EXPECT_TRUE(info.bServerSwitch);
    EXPECT_EQ(info.nRoomCount, 0);
    EXPECT_EQ(info.nSeatsPerRoom, 0);
}

TEST(GameServerInfo, FlagBytesAtTheirHistoricOffsetsHaveNames) {
    // Each case sets one group of bits in wServerFlags and expects the named accessors to agree
    // both with the raw bytes at offsets 62 and 63 and with the listed answers.
    struct Case {
        uint16_t flags;
        bool queue, anonymous, wallet, money, score;
    } cases[] = {
        {0x0010, true, false, false, false, false},
        {0x1000, false, true, false, false, false},
        {0x0400, false, false, true, false, false},
        {0x0003, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        GameServerInfo info;
        info.wServerFlags = c.flags;
        // The cases expect the low byte of wServerFlags at offset 62 and the high byte at 63, so
        // 0x1000 shows as value 16 in byte 63 and 0x0400 as value 4 there.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&info);
        EXPECT_EQ(info.FlagByte62(), raw[62]);
        EXPECT_EQ(info.FlagByte63(), raw[63]);
        EXPECT_EQ(info.IsQueueServer(), (raw[62] & 16) != 0);
        EXPECT_EQ(info.IsAnonymousRoom(), (raw[63] & 16) != 0);
        EXPECT_EQ(info.IsWalletRoom(), (raw[63] & 4) != 0);
        EXPECT_EQ(info.IsQueueServer(), c.queue);
        EXPECT_EQ(info.IsAnonymousRoom(), c.anonymous);
        EXPECT_EQ(info.IsWalletRoom(), c.wallet);
        // 0x0003 is expected to make both IsMoneyGame and IsScoreGame true.
        EXPECT_EQ(info.IsMoneyGame(), c.money);
        EXPECT_EQ(info.IsScoreGame(), c.score);
    }
}

vpeer::Bytes ServerInfoMsg(bool v21, int16_t rooms, const std::string& name, const std::string& unit) {
    vpeer::ServerInfoBody b;
    b.valueA = -5;
    b.rooms = rooms;
    b.c = 0x11223344;
    b.d = 7;
    b.e = 9;
    b.f = 0x55667788;
    b.g1 = 600;
    b.g2 = 50;
    b.g3 = 0xAABBCCDD;
    b.g4 = 4;
    b.g5 = 3;
    b.g6 = 2;
    b.rule = 12;
    b.flags = 0x1412;
    b.moneyName = name;
    b.moneyUnit = unit;
    b.rate = 0.5f;
    b.portion = 77;
    return vpeer::Msg(4, v21 ? 106 : 73, b.Pack(v21));
}

TEST(GameServerInfo, ReadsBothForms) {
    for (bool v21 : {false, true}) {
        vpeer::Bytes m = ServerInfoMsg(v21, 40, "Gold", "g");
        // The 2.1 message is 13 bytes longer than the 41-byte 2.0 one, and the G values read as
        // zero from the shorter form.
        ASSERT_EQ(m.size(), v21 ? 54u : 41u);
        GameServerInfo info;
        ASSERT_TRUE(ReadServerInfo(MsgReader(m.data(), static_cast<int>(m.size())), v21, info));
        EXPECT_EQ(info.nServerValueA, -5);
        EXPECT_EQ(info.nRoomCount, 40);
        EXPECT_EQ(info.dwServerValueC, 0x11223344u);
        EXPECT_EQ(info.byServerD, 7);
        EXPECT_EQ(info.byServerE, 9);
        EXPECT_EQ(info.dwServerValueF, 0x55667788u);
        EXPECT_EQ(info.byRuleId, 12);
        EXPECT_EQ(info.wServerFlags, 0x1412);
        EXPECT_STREQ(info.szMoneyName, "Gold");
        EXPECT_STREQ(info.szMoneyUnit, "g");
        EXPECT_EQ(info.fRate, 0.5f);
        EXPECT_EQ(info.wPortion, 77);
        EXPECT_EQ(info.wValueG1, v21 ? 600 : 0);
        EXPECT_EQ(info.dwValueG3, v21 ? 0xAABBCCDDu : 0u);
        EXPECT_EQ(info.byValueG6, v21 ? 2 : 0);
        // The module's values are never taken from the wire.
        EXPECT_EQ(info.nServerValueB, 8);
        EXPECT_TRUE(info.bServerSwitch);
    }
}

TEST(GameServerInfo, OverlongTextsKeepTheOldOnesAndWrongSizesAreRefused) {
    // A seven-character money name is refused and the default name stays, while a six-character
    // unit is stored, so the read still succeeds.
    vpeer::Bytes m = ServerInfoMsg(false, 3, "1234567", "123456");
    GameServerInfo info;
    ASSERT_TRUE(ReadServerInfo(MsgReader(m.data(), static_cast<int>(m.size())), false, info));
    EXPECT_STREQ(info.szMoneyName, "\xd2\xf8\xc1\xbd");
    EXPECT_STREQ(info.szMoneyUnit, "123456");
    // A message one byte short, or a 2.0 message read as 2.1, makes ReadServerInfo fail.
    EXPECT_FALSE(ReadServerInfo(MsgReader(m.data(), static_cast<int>(m.size()) - 1), false, info));
    EXPECT_FALSE(ReadServerInfo(MsgReader(m.data(), static_cast<int>(m.size())), true, info));
    // With only 7 bytes there is no room count to peek, so INT32_MIN is returned, while a negative
    // count is returned as it stands.
    EXPECT_EQ(PeekServerInfoRoomCount(MsgReader(m.data(), 7)), INT32_MIN);
    vpeer::Bytes neg = ServerInfoMsg(false, -2, "a", "b");
    EXPECT_EQ(PeekServerInfoRoomCount(MsgReader(neg.data(), static_cast<int>(neg.size()))), -2);
}

}  // namespace
