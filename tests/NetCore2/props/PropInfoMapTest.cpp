// One user's prop holdings: purchases, presents, uses and exchanges, with
// the clock held still so expiry arithmetic is exact.
#include "PropInfoMap.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace PropCore;

namespace {

// Dates count in days, so a day is 1.0; durations handed to the map are in seconds.
constexpr double kDay = 1.0;
constexpr uint32 kHour = 3600;

class PropInfoMapTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock;
    CPropInfoMap map;
    // Now reads the same local date the map uses, from the clock held still by the fixture.
    double Now() { return LocalNowAsDate(); }
};

TEST_F(PropInfoMapTest, LocalDateFollowsTheClockAndItsZone) {
    // 2026-01-01 00:00 UTC is day 46023 of the automation calendar.
    EXPECT_DOUBLE_EQ(Now(), 46023.0);
    // An 8-hour offset adds 8/24 of a day; advancing 6 hours (given in milliseconds) brings it to
    // 14/24.
    clock->SetLocalOffsetSeconds(8 * 3600);
    EXPECT_DOUBLE_EQ(Now(), 46023.0 + 8.0 / 24);
    clock->Advance(6 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(Now(), 46023.0 + 14.0 / 24);
}

// Each case sets an expiry old days from now, adds seconds * count, and compares the result with
// now + expected. In the first case, 3600 * 24 is one day, added to now because the old expiry has
// passed. In the second, 3600 * 12 is half a day, added to the running expiry at 2. In the third,
// dbDiff 0.5 moves the base from 0.25 to 0.5, giving 1.5. With no seconds the expiry becomes 0,
// which is now - 46023 because the clock stands at 46023.
TEST_F(PropInfoMapTest, ExpiryExtendsFromNowOrFromALaterExpiry) {
    struct Case {
        const char* name;
        double old;
        uint32 seconds;
        int16 count;
        double dbDiff;
        double expected;  // relative to now
    } cases[] = {
        {"expired: from now", -3 * kDay, kHour, 24, 0, 1 * kDay},
        {"running: from the old expiry", 2 * kDay, kHour, 12, 0, 2.5 * kDay},
        {"db ahead pushes the base", 0.25 * kDay, kHour, 24, 0.5, 1.5 * kDay},
        {"no seconds: none", 5 * kDay, 0, 3, 0, -46023.0},
    };
    for (const Case& c : cases) {
        double expiry = Now() + c.old;
        CPropInfoMap::CalcExpireTime(c.seconds, c.count, expiry, c.dbDiff);
        EXPECT_NEAR(expiry, Now() + c.expected, 1e-9) << c.name;
    }
}

TEST_F(PropInfoMapTest, BuyAddsAndRefusesBadOrOverflowingCounts) {
    // Zero and negative counts are refused.
    EXPECT_EQ(map.BuyProp(7, 0, 0, 0), PROP_RESULT_BADCOUNT);
    EXPECT_EQ(map.BuyProp(7, -2, 0, 0), PROP_RESULT_BADCOUNT);
    EXPECT_EQ(map.BuyProp(7, 30000, 0, 0), PROP_RESULT_OK);
    // 30000 + 2768 would wrap negative in 16 bits: refused, holding kept.
    EXPECT_EQ(map.BuyProp(7, 2768, 0, 0), PROP_RESULT_BADCOUNT);
    // 2767 brings the holding exactly to 32767, the 16-bit maximum. sBuy counts the bought total,
    // and with no seconds the expiry stays 0.
    EXPECT_EQ(map.BuyProp(7, 2767, 0, 0), PROP_RESULT_OK);
    PropNumRecord r;
    ASSERT_TRUE(map.GetPropNumStruct(7, r));
    EXPECT_EQ(r.sNum, 32767);
    EXPECT_EQ(r.sBuy, 32767);
    EXPECT_EQ(r.dtExpire, 0);
}

// Two props of an hour each put the expiry two hours out, and uses succeed without lowering the
// count. Once the clock passes that expiry by one second, use answers EXPIRED and the count still
// stands at 2. A time prop never bought is NOTHELD.
TEST_F(PropInfoMapTest, TimePropUseNeverConsumesAndAnswersExpiredAfterItsEnd) {
    ASSERT_EQ(map.BuyProp(PROP_ID_TIME_A, 2, kHour, 0), PROP_RESULT_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(map.UseProp(PROP_ID_TIME_A, 1, 0), PROP_RESULT_OK);
    EXPECT_EQ(map.GetPropNum(PROP_ID_TIME_A), 2);
    clock->Advance(2 * kHour * 1000 + 1000);
    EXPECT_EQ(map.UseProp(PROP_ID_TIME_A, 1, 0), PROP_RESULT_EXPIRED);
    EXPECT_EQ(map.GetPropNum(PROP_ID_TIME_A), 2);
    EXPECT_EQ(map.UseProp(PROP_ID_TIME_B, 1, 0), PROP_RESULT_NOTHELD);
}

TEST_F(PropInfoMapTest, UseConsumesPlainProps) {
    map.InitProp(3, 4, 0);
    // Asking for more than is held, or for none, is NOTHELD; using all 4 leaves 0 with sUse -4,
    // and the record stays.
    EXPECT_EQ(map.UseProp(3, 5, 0), PROP_RESULT_NOTHELD);
    EXPECT_EQ(map.UseProp(3, 0, 0), PROP_RESULT_NOTHELD);
    EXPECT_EQ(map.UseProp(3, 4, 0), PROP_RESULT_OK);
    PropNumRecord r;
    ASSERT_TRUE(map.GetPropNumStruct(3, r));
    EXPECT_EQ(r.sNum, 0);
    EXPECT_EQ(r.sUse, -4);
}

// A negative change gives and a positive one receives. A present that would go below zero or past
// 32767 (32000 + 768 = 32768) leaves the count as it was, and a new entry can only receive.
TEST_F(PropInfoMapTest, PresentTable) {
    struct Case {
        const char* name;
        int16 held;  // 0 = absent
        int16 change;
        uint8 result;
        int16 after;
    } cases[] = {
        {"give some", 5, -3, PROP_RESULT_OK, 2},
        {"give all", 5, -5, PROP_RESULT_OK, 0},
        {"give more than held", 5, -6, PROP_RESULT_PRESENT_SHORT, 5},
        {"receive", 5, 4, PROP_RESULT_OK, 9},
        {"receive past 32767", 32000, 768, PROP_RESULT_BADCOUNT, 32000},
        {"new entry receives", 0, 3, PROP_RESULT_OK, 3},
        {"new entry gives", 0, -1, PROP_RESULT_BADCOUNT, 0},
    };
    for (const Case& c : cases) {
        CPropInfoMap m;
        if (c.held) m.InitProp(6, c.held, 0);
        EXPECT_EQ(m.PresentProp(6, c.change, 0, 0), c.result) << c.name;
        EXPECT_EQ(m.GetPropNum(6), c.after) << c.name;
    }
}

// Exchanging prop 8 draws on prop 9 first and takes the rest from 8. In "split" that is 5 of prop
// 9 and 12 - 5 = 7 of prop 8, leaving 3. taken reports how many came from 9, and sUse records each
// draw as a negative. In "not enough", 4 + 5 = 9 falls short of 10, so nothing moves.
TEST_F(PropInfoMapTest, ExchangeTakesNineBeforeEight) {
    struct Case {
        const char* name;
        int16 held8, held9, count;
        uint8 result;
        int16 after8, after9, taken, use8, use9;
    } cases[] = {
        {"nine covers it", 10, 12, 12, PROP_RESULT_OK, 10, 0, 12, 0, -12},
        {"split", 10, 5, 12, PROP_RESULT_OK, 3, 0, 5, -7, -5},
        {"no nine", 10, 0, 10, PROP_RESULT_OK, 0, 0, 0, -10, 0},
        {"not enough", 4, 5, 10, PROP_RESULT_NOTHELD, 4, 5, 0, 0, 0},
        {"zero count", 4, 5, 0, PROP_RESULT_BADCOUNT, 4, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CPropInfoMap m;
        if (c.held8) m.InitProp(8, c.held8, 0);
        if (c.held9) m.InitProp(9, c.held9, 0);
        // taken starts at -1 so each case, failures included, shows that it was written (0 when
        // refused).
        int16 taken = -1;
        EXPECT_EQ(m.ExchangeProp(8, c.count, taken), c.result) << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        PropNumRecord r8, r9;
        EXPECT_EQ(m.GetPropNum(8), c.after8) << c.name;
        EXPECT_EQ(m.GetPropNum(9), c.after9) << c.name;
        // sUse is checked only where a record is still found.
        if (m.GetPropNumStruct(8, r8)) {
            EXPECT_EQ(r8.sUse, c.use8) << c.name;
        }
        if (m.GetPropNumStruct(9, r9)) {
            EXPECT_EQ(r9.sUse, c.use9) << c.name;
        }
    }
    // Prop 5 is exchanged from its own holding alone, and prop 6 cannot be exchanged at all.
    CPropInfoMap five;
    five.InitProp(5, 3, 0);
    int16 taken = -1;
    EXPECT_EQ(five.ExchangeProp(5, 4, taken), PROP_RESULT_NOTHELD);
    EXPECT_EQ(five.ExchangeProp(5, 3, taken), PROP_RESULT_OK);
    EXPECT_EQ(five.GetPropNum(5), 0);
    EXPECT_EQ(five.ExchangeProp(6, 1, taken), PROP_RESULT_NOTEXCHANGE);
}

// The count shown for prop 9 adds the 3 of prop 8, giving 3 + 2 = 5, while its own count stays 2.
TEST_F(PropInfoMapTest, DisplayCountOfNineIncludesEight) {
    map.InitProp(8, 3, 0);
    map.InitProp(9, 2, 0);
    EXPECT_EQ(map.GUIGetPropNum(9), 5);
    EXPECT_EQ(map.GUIGetPropNum(8), 3);
    EXPECT_EQ(map.GetPropNum(9), 2);
}

// InitProp with a zero count adds no record. Over a bought record it sets the count and expiry and
// resets sBuy from 3 to 0.
TEST_F(PropInfoMapTest, InitPropResetsCountersAndRefusesEmptyHoldings) {
    EXPECT_EQ(map.InitProp(4, 0, 1.0), PROP_RESULT_BADCOUNT);
    EXPECT_EQ(map.Size(), 0u);
    map.BuyProp(4, 3, 0, 0);
    EXPECT_EQ(map.InitProp(4, 7, 46100.5), PROP_RESULT_OK);
    PropNumRecord r;
    ASSERT_TRUE(map.GetPropNumStruct(4, r));
    EXPECT_EQ(r.sNum, 7);
    EXPECT_EQ(r.sBuy, 0);
    EXPECT_DOUBLE_EQ(r.dtExpire, 46100.5);
}

// The walk goes in id order and still meets 15, which is added while it stands on 10. Only 20 was
// bought, so only 20 counts as changed: GetChangedSubMap replaces the target's 99 with it, and
// after 20 is cleared the sub map comes out empty. A copy keeps its holdings after its source is
// emptied.
TEST_F(PropInfoMapTest, WalkChangedSubMapAndCopies) {
    map.InitProp(30, 1, 0);
    map.InitProp(10, 1, 0);
    map.BuyProp(20, 2, 0, 0);
    uint16 id = 0;
    PropNumRecord r;
    std::vector<uint16> ids;
    for (bool ok = map.GetFirstRec(id, r); ok; ok = map.GetNextRec(id, r)) {
        ids.push_back(id);
        if (id == 10) map.AddIt(15, r);  // a record added behind the walk is still met
    }
    EXPECT_EQ(ids, (std::vector<uint16>{10, 15, 20, 30}));

    CPropInfoMap changed;
    changed.InitProp(99, 1, 0);
    map.GetChangedSubMap(changed);
    EXPECT_EQ(changed.Size(), 1u);
    EXPECT_EQ(changed.GetPropNum(20), 2);
    EXPECT_TRUE(map.ClearPropChangeRecord(20));
    EXPECT_FALSE(map.ClearPropChangeRecord(21));
    map.GetChangedSubMap(changed);
    EXPECT_EQ(changed.Size(), 0u);

    CPropInfoMap copy(map);
    map.Init();
    EXPECT_EQ(copy.GetPropNum(30), 1);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_FALSE(copy.hasExpireTimeProp());
}

// Init skips its lock when the map is already empty: whatever way a map came
// to hold something (or to be in a walk), Init still empties it, and a map
// emptied once takes new holdings again.
TEST_F(PropInfoMapTest, InitEmptiesWhateverFilledTheMap) {
    CPropInfoMap held;
    held.InitProp(7, 2, 0);
    CPropInfoMap changedSource;
    changedSource.BuyProp(6, 1, 0, 0);
    struct Case {
        const char* name;
        std::function<void(CPropInfoMap&)> fill;
    } cases[] = {
        {"InitProp", [](CPropInfoMap& m) { m.InitProp(3, 1, 0); }},
        {"BuyProp", [](CPropInfoMap& m) { m.BuyProp(3, 4, kHour, 0); }},
        {"PresentProp", [](CPropInfoMap& m) { m.PresentProp(5, 2, 0, 0); }},
        {"AddIt", [](CPropInfoMap& m) { m.AddIt(11, PropNumRecord{}); }},
        {"assigned from a holding map", [&](CPropInfoMap& m) { m = held; }},
        {"changed records of another map", [&](CPropInfoMap& m) { changedSource.GetChangedSubMap(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPropInfoMap m;
        // Two rounds show that a map emptied by Init takes holdings again and empties again.
        for (int round = 0; round < 2; ++round) {
            m.Init();  // empty already: nothing to do
            c.fill(m);
            ASSERT_GT(m.Size(), 0u);
            m.Init();
            EXPECT_EQ(m.Size(), 0u);
            uint16 id;
            PropNumRecord r;
            EXPECT_FALSE(m.GetFirstRec(id, r));
        }
    }
    // A copy-constructed map empties as well.
    CPropInfoMap copy(held);
    copy.Init();
    EXPECT_EQ(copy.Size(), 0u);
    // A walk in progress ends with Init: the next step finds nothing.
    map.InitProp(1, 1, 0);
    map.InitProp(2, 1, 0);
    uint16 id;
    PropNumRecord r;
    ASSERT_TRUE(map.GetFirstRec(id, r));
    map.Init();
    // The next step after Init finds nothing, even though a record was added after Init.
    map.AddIt(3, PropNumRecord{});
    EXPECT_FALSE(map.GetNextRec(id, r));
}

// The receive thread copies records while a window copies them the other
// way: with both maps' locks taken in either order, copies neither deadlock
// nor mix two maps' contents. (Threads only to cross the locks; the result
// holds for any interleaving.)
TEST(PropInfoMapLocks, CopiesBothWaysAtOnceNeitherDeadlockNorTear) {
    // a holds {1: 5, 2: 6} and b holds {3: 7}; two threads assign each to the other 2000 times.
    CPropInfoMap a, b;
    a.InitProp(1, 5, 0);
    a.InitProp(2, 6, 0);
    b.InitProp(3, 7, 0);
    std::thread forth([&] {
        for (int i = 0; i < 2000; ++i) b = a;
    });
    std::thread back([&] {
        for (int i = 0; i < 2000; ++i) {
            a = b;
            (void)a.GetPropNum(1);
        }
    });
    forth.join();
    back.join();
    // Each map must end as exactly one of the two starting contents: the entries 5 and 6 together,
    // or the single 7.
    for (CPropInfoMap* m : {&a, &b}) {
        const bool first = m->Size() == 2 && m->GetPropNum(1) == 5 && m->GetPropNum(2) == 6;
        const bool second = m->Size() == 1 && m->GetPropNum(3) == 7;
        EXPECT_TRUE(first || second) << m->Size();
    }
}

}  // namespace
