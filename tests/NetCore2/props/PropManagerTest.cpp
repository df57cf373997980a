// The prop catalogue and the rules of buying, presenting and exchanging.
#include "PropManager.h"
#include "TestDir.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace PropCore;

namespace {

// Each test gets a hand-driven clock, a fresh manager and two empty maps, with mine as the giver
// and theirs as the receiver.
class PropManagerTest : public vpeer::InTempDir {
protected:
    // Time moves only when a test calls Advance, and Advance takes milliseconds, so 1800 * 1000 is
    // half of a 3600-second unit.
    platform::ScopedManualClock clock;
    CPropManager mgr;
    CPropInfoMap mine, theirs;
};

TEST_F(PropManagerTest, BuyCostByMemberLevelAndMoney) {
    // Id 3 costs 100 per prop, or 80 at member level 1, as the cases below show; id 4 with both
    // prices zero is refused.
    ASSERT_EQ(mgr.InitGamePropInfo(3, 1, 100, 80, 0, 0), PROP_RESULT_OK);
    EXPECT_EQ(mgr.InitGamePropInfo(4, 1, 0, 0, 0, 0), PROP_RESULT_RECORD_REFUSED);
    struct Case {
        const char* name;
        int level;
        int64 money;
        int16 count;
        uint8 result;
        int64 cost;
    } cases[] = {
        {"level 0 pays the price", 0, 1000, 3, PROP_RESULT_OK, 300},
        {"level 1 pays the member price", 1, 1000, 3, PROP_RESULT_OK, 240},
        {"money equal to the cost", 0, 300, 3, PROP_RESULT_OK, 300},
        {"money short by one", 0, 299, 3, PROP_RESULT_NOMONEY, 300},
        {"count 0", 0, 1000, 0, PROP_RESULT_BADCOUNT, -1},
    };
    for (const Case& c : cases) {
        CPropInfoMap m;
        int64 cost = -1;
        EXPECT_EQ(mgr.UserBuyProp(cost, &m, c.level, c.money, 3, c.count), c.result) << c.name;
        EXPECT_EQ(cost, c.cost) << c.name;
    }
    int64 cost = -1;
    // An unknown id is refused as NORECORD, and a null map is refused as NOMAP even when the id is
    // known.
    EXPECT_EQ(mgr.UserBuyProp(cost, &mine, 0, 100, 99, 1), PROP_RESULT_NORECORD);
    EXPECT_EQ(mgr.UserBuyProp(cost, nullptr, 0, 1000, 3, 1), PROP_RESULT_NOMAP);
    // The cost of a big purchase does not wrap in 32 bits.
    mgr.InitGamePropInfo(6, 1, 2000000000, 2000000000, 0, 0);
    // 2 × 2000000000 = 4000000000, which is above 2147483647, and the manager still reports the
    // whole product next to NOMONEY.
    EXPECT_EQ(mgr.UserBuyProp(cost, &mine, 0, 2000000000, 6, 2), PROP_RESULT_NOMONEY);
    EXPECT_EQ(cost, 4000000000LL);
}

TEST_F(PropManagerTest, NamesAndDescriptionsMustEndInTheirFields) {
    mgr.InitGamePropInfo(3, 1, 100, 80, 0, 0);
    // The record is zero-filled, so 31 'n' still leave a terminating zero in the name field, while
    // 32 leave none and are refused and logged.
    GamePropInfoRecord rec{};
    std::memset(rec.szName, 'n', 31);
    EXPECT_TRUE(mgr.SetGamePropInfo(3, rec));
    std::memset(rec.szName, 'n', 32);
    EXPECT_FALSE(mgr.SetGamePropInfo(3, rec));
    EXPECT_TRUE(LogHas("strPropName or strDescption Too Long!"));
    // The record is reset here, or the overlong name would be refused first and hide the
    // description check.
    rec = GamePropInfoRecord{};
    std::memset(rec.szDescription, 'd', 128);
    EXPECT_FALSE(mgr.SetGamePropInfo(3, rec));
    rec = GamePropInfoRecord{};
    EXPECT_FALSE(mgr.SetGamePropInfo(77, rec));  // only for a known id
    GamePropInfoRecord out;
    // The failed sets left the accepted 31-character name in place.
    ASSERT_TRUE(mgr.GetGamePropInfoRecord(3, out));
    EXPECT_EQ(std::string(out.szName), std::string(31, 'n'));
}

TEST_F(PropManagerTest, PresentingEightArrivesAsNine) {
    // Two of id 8 leave mine (5 → 3) and arrive in theirs as id 9; a later request for 4 when only
    // 3 remain, or one with no receiving map, changes nothing.
    mgr.InitGamePropInfo(8, 1, 10, 10, 0, 0.5f);
    mine.InitProp(8, 5, 0);
    int16 count = 2;
    EXPECT_EQ(mgr.UserPresentPropTo(&mine, &theirs, 8, count), PROP_RESULT_OK);
    EXPECT_EQ(mine.GetPropNum(8), 3);
    EXPECT_EQ(theirs.GetPropNum(9), 2);
    EXPECT_EQ(theirs.GetPropNum(8), 0);
    count = 4;
    EXPECT_EQ(mgr.UserPresentPropTo(&mine, &theirs, 8, count), PROP_RESULT_PRESENT_SHORT);
    EXPECT_EQ(mgr.UserPresentPropTo(&mine, nullptr, 8, count), PROP_RESULT_NOMAP);
    EXPECT_EQ(mine.GetPropNum(8), 3);
}

TEST_F(PropManagerTest, TimePropsPresentAtMostTheirWholeUnitsLeft) {
    mgr.InitGamePropInfo(2, 1, 10, 10, 3600, 0);
    // Three units of 3600 s give 10800 s; after 1800 s, 9000 s are left, which is 2.5 units, and
    // only the 2 whole units count.
    ASSERT_EQ(mine.BuyProp(2, 3, 3600, 0), PROP_RESULT_OK);
    clock->Advance(1800 * 1000);  // 2.5 units left
    EXPECT_EQ(mgr.GetTimePropNum(&mine, 2), 2);
    int16 count = 5;
    // The count is in/out: the 5 asked for is cut to the 2 whole units left.
    EXPECT_EQ(mgr.UserPresentPropTo(&mine, &theirs, 2, count), PROP_RESULT_OK);
    EXPECT_EQ(count, 2);
    clock->Advance(4 * 3600 * 1000);
    // After four more hours nothing is left, and the count is 0 rather than negative.
    EXPECT_EQ(mgr.GetTimePropNum(&mine, 2), 0);
    EXPECT_TRUE(mgr.IsTimeProp(2));
    // Id 3 has no record in this test.
    EXPECT_FALSE(mgr.IsTimeProp(3));
}

TEST_F(PropManagerTest, ExchangeRulesAndMoney) {
    // Id 8 can be exchanged at rate 0.5, while id 5's rate of 1.0 is refused below.
    mgr.InitGamePropInfo(8, 1, 100, 100, 0, 0.5f);
    mgr.InitGamePropInfo(5, 1, 100, 100, 0, 1.0f);
    mine.InitProp(8, 10, 0);
    mine.InitProp(9, 5, 0);
    int16 taken = 0;
    int64 money = -1;
    // The 12 come from all 5 of id 9 (reported in taken) and 7 of id 8 (10 → 3); the 600 equals 12
    // × 100 × 0.5.
    EXPECT_EQ(mgr.UserExchangeProp(&mine, 8, 12, taken, money), PROP_RESULT_OK);
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(money, 600);
    EXPECT_EQ(mine.GetPropNum(8), 3);
    EXPECT_EQ(mine.GetPropNum(9), 0);
    // Only 3 of id 8 remain, so 9 is too many.
    EXPECT_EQ(mgr.UserExchangeProp(&mine, 8, 9, taken, money), PROP_RESULT_EXCHANGE_FEW);
    EXPECT_EQ(mgr.UserExchangeProp(&mine, 5, 1, taken, money), PROP_RESULT_EXCHANGE_RATE);
    EXPECT_EQ(mgr.UserExchangeProp(&mine, 3, 1, taken, money), PROP_RESULT_NOTEXCHANGE);
    EXPECT_EQ(mgr.UserExchangeProp(&mine, 8, 0, taken, money), PROP_RESULT_BADCOUNT);
    // The same request that succeeded above fails on a manager with no records.
    CPropManager empty;
    EXPECT_EQ(empty.UserExchangeProp(&mine, 8, 10, taken, money), PROP_RESULT_EXCHANGE_NORECORD);
}

}  // namespace
