// The game-server user table: unpacking wire records at their bounds, my
// game data, the update arithmetic, and record lifetimes.
#include "GSC_UserDataManage.h"
#include "GS_UserWire.h"
#include "GameWire.h"
#include "TestDir.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace NetCore2;

namespace {

BaseUserData MakeBase(uint32_t id, const char* nick) {
    BaseUserData b{};
    std::memcpy(b.data, &id, 4);
    std::strncpy(reinterpret_cast<char*>(b.data + 16), nick, 32);
    return b;
}

int Unpack(const vpeer::Bytes& rec, bool v21, GS_UserData& out) {
    return UnpackUserRecord(MsgReader(rec.data(), static_cast<int>(rec.size())), 0,
                            v21 ? UserForm::V21 : UserForm::V20, out);
}

int Size(const vpeer::Bytes& rec, bool v21) {
    return UserRecordSize(MsgReader(rec.data(), static_cast<int>(rec.size())), 0, v21 ? UserForm::V21 : UserForm::V20);
}

TEST(UserWire, FieldsOfBothForms) {
    vpeer::UserRec r;
    r.id = 77;
    r.value = 5;
    r.b49 = 3;
    r.flags = 0x48;
    r.games = 10;
    r.wins = 6;
    r.losses = 4;
    r.runRate = 2;
    r.cutRate = 1;
    r.b51 = 9;
    r.money = -20;
    r.score = 300;
    r.speed = 120;
    r.room = 12;
    r.seat = 3;
    r.b50 = 7;
    r.rights = 0xAB800002;
    r.w52 = 0x1234;
    r.exp1 = 11;
    r.exp2 = 22;
    r.charm = 33;
    r.nick = "Nick";
    r.t2 = "Family";
    r.t3 = "Title";
    for (bool v21 : {false, true}) {
        vpeer::Bytes b = r.Pack(v21);
        GS_UserData u;
        ASSERT_EQ(Unpack(b, v21, u), static_cast<int>(b.size()));
        EXPECT_EQ(u.dwUserID, 77u);
        EXPECT_EQ(u.dwUserValue, 5u);
        EXPECT_EQ(u.byBase49, 3);
        EXPECT_EQ(u.byFlags, 0x48);
        EXPECT_EQ(u.nGames, 10);
        EXPECT_EQ(u.nWins, 6);
        EXPECT_EQ(u.nLosses, 4);
        EXPECT_EQ(u.byRunAwayRate, 2);
        EXPECT_EQ(u.byCutRate, 1);
        EXPECT_EQ(u.byBase51, 9);
        EXPECT_EQ(u.nMoney, -20);
        EXPECT_EQ(u.nScore, 300);
        EXPECT_EQ(u.wNetSpeed, 120);
        EXPECT_EQ(u.wRoomID, 12);
        EXPECT_EQ(u.byStation, 3);
        EXPECT_EQ(u.byBase50, 1);
        EXPECT_EQ(u.wBase52, 0x1234);
        EXPECT_STREQ(u.szNickName, "Nick");
        EXPECT_STREQ(u.szText2, "Family");
        EXPECT_STREQ(u.szText3, "Title");
        if (v21) {
            EXPECT_EQ(u.dwRights, 0xAB800002u);
            EXPECT_EQ(u.wExp1, 11);
            EXPECT_EQ(u.wExp2, 22);
            EXPECT_EQ(u.dwCharm, 33u);
        } else {
            EXPECT_EQ(u.dwRights, 0x00800002u);  // low 24 bits only
        }
    }
}

TEST(UserWire, TextLengthsAtTheirBounds) {
    struct Case {
        const char* name;
        size_t l1, l2, l3;
        int lengthsOverride;
        size_t nick, t2, t3;  // expected stored lengths
        int consumed;         // beyond the fixed part
    } cases[] = {
        {"sum 67 keeps texts", 32, 16, 19, -1, 32, 16, 19, 67},
        {"sum 68 drops texts", 32, 16, 20, -1, 0, 0, 0, 0},
        {"nickname over its field is cut", 40, 10, 10, -1, 32, 10, 10, 60},
        {"second text over its field", 10, 31, 20, -1, 10, 16, 20, 61},
        {"third text over its field", 10, 10, 31, -1, 10, 10, 22, 51},
    };
    for (const Case& c : cases) {
        vpeer::UserRec r;
        r.id = 1;
        r.nick = std::string(c.l1, 'n');
        r.t2 = std::string(c.l2, 's');
        r.t3 = std::string(c.l3, 't');
        for (bool v21 : {false, true}) {
            vpeer::Bytes b = r.Pack(v21);
            GS_UserData u;
            int fixed = v21 ? 57 : 49;
            EXPECT_EQ(Unpack(b, v21, u), fixed + c.consumed) << c.name;
            EXPECT_EQ(Size(b, v21), fixed + c.consumed) << c.name;
            EXPECT_EQ(std::strlen(u.szNickName), c.nick) << c.name;
            EXPECT_EQ(std::strlen(u.szText2), c.t2) << c.name;
            EXPECT_EQ(std::strlen(u.szText3), c.t3) << c.name;
        }
    }
}

TEST(UserWire, RecordsThatRunPastTheMessageAreRefused) {
    vpeer::UserRec r;
    r.nick = "abcdef";
    vpeer::Bytes b = r.Pack(false);
    GS_UserData u;
    b.pop_back();  // one text byte short
    EXPECT_EQ(Unpack(b, false, u), -1);
    EXPECT_EQ(Size(b, false), -1);
    b.resize(48);  // fixed part short
    EXPECT_EQ(Unpack(b, false, u), -1);
    EXPECT_EQ(Size(b, false), -1);
    EXPECT_EQ(Unpack(vpeer::UserRec().Pack(false), true, u), -1);  // a 2.0 record read as 2.1
    EXPECT_EQ(Size(vpeer::UserRec().Pack(false), true), -1);
    // A refused record leaves the target as it was.
    u.dwUserID = 5;
    std::strcpy(u.szNickName, "kept");
    EXPECT_EQ(Unpack(b, false, u), -1);
    EXPECT_EQ(u.dwUserID, 5u);
    EXPECT_STREQ(u.szNickName, "kept");
}

TEST(UserWire, MyGameDataBothForms) {
    vpeer::Body b20;
    b20.u32(500);         // score
    b20.u32(900);         // money
    b20.u32(0x55800001);  // rights
    b20.u32(42);          // user value
    b20.u32(10);
    b20.u32(7);
    b20.u32(3);
    b20.u8(0x85);         // run-away rate 5, bit 7
    b20.u8(4);            // cut rate
    b20.u32(0x7FFFFFFF);  // settings value
    b20.u16(0x1234);      // settings word
    b20.u8(0x0B);         // settings byte 1 << 1 | bit 0
    b20.u16(0x2345);      // settings bits
    b20.u8(0);
    b20.u32(1234);        // bank
    vpeer::Bytes m20 = vpeer::Msg(4, 72, b20.get());
    ASSERT_EQ(m20.size(), 48u);

    GS_MyData me;
    me.SetLevel(9);
    ASSERT_TRUE(ApplyMyGameData(MsgReader(m20.data(), 48), UserForm::V20, me));
    EXPECT_EQ(me.nScore, 500);
    EXPECT_EQ(me.nMoney, 900);
    EXPECT_EQ(me.dwRights, 0x09800001u);
    EXPECT_EQ(me.dwUserValue, 42u);
    EXPECT_EQ(me.nGames, 10);
    EXPECT_EQ(me.nWins, 7);
    EXPECT_EQ(me.nLosses, 3);
    EXPECT_EQ(me.byRunAwayRate, 5);
    EXPECT_EQ(me.byFlags, 24);
    EXPECT_EQ(me.byCutRate, 4);
    EXPECT_EQ(me.wSetWord, 0x1234);
    EXPECT_EQ(me.bySetByte1, 5);
    EXPECT_EQ(me.wSetBits, 0x2345);
    EXPECT_EQ(me.nBankMoney, 1234);
    EXPECT_STREQ(me.szStatusText, "");

    vpeer::Body b21;
    b21.u32(1);
    b21.u32(2);
    b21.u32(3);  // user value
    b21.u32(4);
    b21.u32(5);
    b21.u32(6);
    b21.u8(0x05);
    b21.u8(1);
    b21.u32(9);
    b21.u16(10);
    b21.u8(0x03);  // byte 1 = 1, status bit
    b21.u16(11);
    b21.u8(0);
    b21.u32(77);   // bank at 40
    b21.u32(0x800003);  // rights at 44
    b21.u8(6);     // level at 48
    b21.u8(0);
    b21.u16(0);
    b21.u16(13);   // exp at 52
    b21.u16(14);
    b21.u32(15);   // charm at 56
    vpeer::Bytes m21 = vpeer::Msg(4, 76, b21.get());
    ASSERT_EQ(m21.size(), 60u);
    ASSERT_TRUE(ApplyMyGameData(MsgReader(m21.data(), 60), UserForm::V21, me));
    EXPECT_EQ(me.dwUserValue, 3u);
    EXPECT_EQ(me.byFlags, 8);
    EXPECT_EQ(me.nBankMoney, 77);
    EXPECT_EQ(me.dwRights, 0x06800003u);
    EXPECT_EQ(me.wExp1, 13);
    EXPECT_EQ(me.wExp2, 14);
    EXPECT_EQ(me.dwCharm, 15u);
    EXPECT_STREQ(me.szStatusText, "1");
    EXPECT_FALSE(ApplyMyGameData(MsgReader(m21.data(), 59), UserForm::V21, me));
}

TEST(UserRecord, ResultArithmetic) {
    struct Case {
        const char* name;
        int16_t result;
        int32_t gamesBefore;
        int32_t games, wins, losses, runAways;
        uint8_t runRate;
    } cases[] = {
        {"win", 1, 3, 4, 1, 0, 0, 0},
        {"loss", -1, 3, 4, 0, 1, 0, 0},
        {"run away", -2, 3, 4, 0, 1, 1, 25},
        {"draw", 0, 3, 4, 0, 0, 0, 0},
        {"2 counts nothing", 2, 3, 3, 0, 0, 0, 0},
        {"run away from -1 games", -2, -1, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        GS_UserData u;
        u.nGames = c.gamesBefore;
        u.ApplyUpdateScoreMoney(100, 200, c.result);
        EXPECT_EQ(u.nMoney, 100) << c.name;
        EXPECT_EQ(u.nScore, 200) << c.name;
        EXPECT_EQ(u.nGames, c.games) << c.name;
        EXPECT_EQ(u.nWins, c.wins) << c.name;
        EXPECT_EQ(u.nLosses, c.losses) << c.name;
        EXPECT_EQ(u.nRunAways, c.runAways) << c.name;
        EXPECT_EQ(u.byRunAwayRate, c.runRate) << c.name;
    }
    // Rates are percents of games: never above 100, never wrapping.
    GS_UserData u;
    for (int i = 0; i < 300; ++i) u.ApplyUpdateScoreMoney(0, 0, -2);
    EXPECT_EQ(u.byRunAwayRate, 100);
    u.nCuts = 0;
    u.nGames = 3;
    u.ApplyCut();
    EXPECT_TRUE(u.IsCut());
    EXPECT_EQ(u.byCutRate, 33);

    GS_UserData m;
    m.ApplyUpdateMoney(55, 1, true);
    m.ApplyUpdateMoney(66, -1, false);
    EXPECT_EQ(m.nMoney, 55);
    EXPECT_EQ(m.nScore, 66);
    EXPECT_EQ(m.nGames, 2);
    EXPECT_EQ(m.nWins, 1);
    EXPECT_EQ(m.nLosses, 1);
}

TEST(UserRecord, FriendsStopAtFiftyAndRemovalClosesTheGap) {
    GS_MyData me;
    for (uint32_t id = 1; id <= 55; ++id) me.AddFriend(id);
    EXPECT_EQ(me.nFriendCount, 50);
    EXPECT_EQ(me.dwFriends[49], 50u);
    EXPECT_TRUE(me.DelFriend(2));
    EXPECT_FALSE(me.DelFriend(2));
    EXPECT_EQ(me.nFriendCount, 49);
    EXPECT_EQ(me.dwFriends[1], 3u);
    EXPECT_EQ(me.dwFriends[48], 50u);
    EXPECT_TRUE(me.AddEnemy(9));
    EXPECT_FALSE(me.AddEnemy(9));
    EXPECT_TRUE(me.DelEnemy(9));
    EXPECT_EQ(me.nEnemyCount, 0);
}

// Records keep the tick count in seconds when cleared: the test clock's when
// one is in force, else the system's read to its last timer tick, never
// ahead of the exact reading and never a second behind it.
TEST(UserRecord, ClearedSecondsFollowTheProcessClock) {
    {
        platform::ScopedManualClock clock;
        clock->Advance(7654321);
        EXPECT_EQ(GetTickCount() / 1000, TickSeconds());
        GS_UserData u;
        EXPECT_EQ(GetTickCount() / 1000, u.dwSeconds);
    }
    const uint32 before = GetTickCount() / 1000;
    const uint32 coarse = TickSeconds();
    const uint32 after = GetTickCount() / 1000;
    EXPECT_LE(before - 1, coarse);
    EXPECT_LE(coarse, after);
}

TEST(UserRecord, ClearAndCopies) {
    GS_UserData u;
    EXPECT_EQ(u.byFlags, 8);
    u.props.InitProp(3, 2, 0);
    u.SetLevel(4);
    u.SetRights(0x800000);
    EXPECT_TRUE(u.IsGM());
    EXPECT_EQ(u.Level(), 4);
    GS_UserData copy = u;
    u.Clear();
    EXPECT_EQ(copy.props.GetPropNum(3), 2);
    EXPECT_EQ(u.props.GetPropNum(3), 0);
    EXPECT_EQ(u.dwRights, 0u);
    EXPECT_EQ(u.byFlags, 8);
}

// The base image goes in and out with every byte where BaseUserData has it,
// whatever order the record stores its fields in.
TEST(UserRecord, BaseImageKeepsEveryBytePosition) {
    BaseUserData in;
    auto* bytes = reinterpret_cast<uint8_t*>(&in);  // the image and its four zero bytes
    for (size_t i = 0; i < sizeof in; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const uint32_t friends = 3, enemies = 50;
    std::memcpy(in.data + 64, &friends, 4);
    std::memcpy(in.data + 268, &enemies, 4);
    in.data[48] = in.data[488] = 0;  // nickname and second text terminated
    in.zero[3] = 0;                   // the third text, at the image's end
    GS_MyData u;
    u.SetBaseImage(in);
    int32_t money;
    std::memcpy(&money, in.data + 56, 4);
    EXPECT_EQ(u.nMoney, money);
    EXPECT_EQ(u.nFriendCount, 3);
    EXPECT_EQ(u.dwFriends[1], in.data[72] | in.data[73] << 8 | in.data[74] << 16 | uint32_t(in.data[75]) << 24);
    EXPECT_EQ(u.byBase51, in.data[51]);
    BaseUserData out;
    u.GetBaseImage(out);
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
}

// Only my record carries the friend and enemy lists (and the rest of what
// only I have): each way an image or a record reaches my record or a table
// record keeps my lists whole, and a table record's image reads every other
// byte back with empty lists, as another user's always did.
TEST(UserRecord, OnlyMyRecordCarriesTheLists) {
    BaseUserData in;
    auto* bytes = reinterpret_cast<uint8_t*>(&in);
    for (size_t i = 0; i < sizeof in; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    const int32_t friends = 2, enemies = 49;
    std::memcpy(in.data + 64, &friends, 4);
    std::memcpy(in.data + 268, &enemies, 4);
    in.data[48] = in.data[488] = 0;
    in.zero[3] = 0;
    BaseUserData noLists = in;
    std::memset(noLists.data + 64, 0, 472 - 64);

    auto image = [](auto& rec) {
        BaseUserData out;
        std::memset(&out, 0xEE, sizeof out);
        rec.GetBaseImage(out);
        const GS_BaseImage value = rec.BaseImage();
        EXPECT_EQ(0, std::memcmp(&out, &value, sizeof out));  // both forms agree
        return out;
    };
    struct Case {
        const char* name;
        std::function<BaseUserData()> run;
        const BaseUserData& expected;
    } cases[] = {
        {"my record from the image", [&] { GS_MyData me; me.SetBaseImage(in); return image(me); }, in},
        {"my record through the table",
         [&] {
             GSC_UserDataManage table(MakeBase(5, "x"));
             table.SetMyBaseData(in);
             BaseUserData out;
             table.GetMyBaseData(out);
             const GS_BaseImage value = table.GetMyBaseData();
             EXPECT_EQ(0, std::memcmp(&out, &value, sizeof out));
             return out;
         },
         in},
        {"a copy of my record",
         [&] {
             GS_MyData me;
             me.SetBaseImage(in);
             GS_MyData copy;
             copy = me;
             return image(copy);
         },
         in},
        {"my record given whole to the table",
         [&] {
             GS_MyData me;
             me.SetBaseImage(in);
             GSC_UserDataManage table(MakeBase(5, "x"));
             table.SetMyData(me);
             return image(table.GetMyData());
         },
         in},
        {"a user record from the image", [&] { GS_UserData u; u.SetBaseImage(in); return image(u); }, noLists},
        {"my record stored as a table record",
         [&] {
             GS_MyData me;
             me.SetBaseImage(in);
             GSC_UserDataManage table(MakeBase(5, "x"));
             return image(*table.AddUser(me));
         },
         noLists},
        {"a user record given whole as mine",
         [&] {
             GS_MyData me;
             me.SetBaseImage(in);
             GS_UserData other;
             other.SetBaseImage(in);
             GSC_UserDataManage table(MakeBase(5, "x"));
             table.SetMyData(me);
             table.SetMyData(other);
             return image(table.GetMyData());
         },
         noLists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaseUserData out = c.run();
        EXPECT_EQ(0, std::memcmp(&c.expected, &out, sizeof out));
    }
}

// A user record copied into mine leaves nothing of what only I carried;
// clearing my record clears that too.
TEST(UserRecord, MyOwnFieldsClearWithMyRecord) {
    GS_MyData me;
    me.AddFriend(7);
    me.AddEnemy(8);
    me.nBankMoney = 100;
    me.dwLoginTime = 5;
    std::strcpy(me.szTablePassword, "pw");
    me.nFee1 = 3;
    GS_MyData kept = me;
    EXPECT_EQ(kept.nFriendCount, 1);
    EXPECT_EQ(kept.nBankMoney, 100);
    EXPECT_STREQ(kept.szTablePassword, "pw");

    GS_MyFields cleared;
    std::memset(&cleared, 0, sizeof cleared);
    GS_UserData other;
    other.dwUserID = 9;
    me = other;
    EXPECT_EQ(me.dwUserID, 9u);
    EXPECT_EQ(0, std::memcmp(static_cast<const GS_MyFields*>(&me), &cleared, sizeof cleared));

    kept.Clear();
    EXPECT_EQ(kept.byFlags, 8);
    EXPECT_EQ(0, std::memcmp(static_cast<const GS_MyFields*>(&kept), &cleared, sizeof cleared));
}

// What every update, lookup and list row reads shares a record's first
// cache line, for my record and for the table's records alike.
TEST(UserRecord, WhatEveryUpdateTouchesSharesTheFirstLine) {
    GSC_UserDataManage table(MakeBase(1, "me"));
    GS_UserData in;
    in.dwUserID = 2;
    for (GS_UserData* u : {static_cast<GS_UserData*>(&table.GetMyData()), table.AddUser(in)}) {
        ASSERT_NE(u, nullptr);
        const auto base = reinterpret_cast<uintptr_t>(u);
        EXPECT_EQ(base % 64, 0u);
        const void* hot[] = {&u->dwUserID, &u->nMoney,   &u->nScore,  &u->nGames,   &u->nWins,
                             &u->nLosses,  &u->nRunAways, &u->nCuts,  &u->dwRights, &u->dwCharm,
                             &u->wRoomID,  &u->byStation, &u->byFlags, &u->byCutRate, &u->byBase51};
        for (const void* f : hot) EXPECT_LT(reinterpret_cast<uintptr_t>(f) - base, 64u);
    }
}

class UserTableTest : public ::testing::Test {
protected:
    GSC_UserDataManage table{MakeBase(1000, "me")};
    GS_UserData* Add(uint32_t id) {
        GS_UserData u;
        u.dwUserID = id;
        std::snprintf(u.szNickName, sizeof u.szNickName, "u%u", id);
        return table.AddUser(u);
    }
    std::vector<uint32_t> Walk() {
        std::vector<uint32_t> ids;
        void* it = nullptr;
        GS_UserData* u = nullptr;
        do {
            table.GetData(u, it);
            if (u) ids.push_back(u->dwUserID);
        } while (it);
        return ids;
    }
};

TEST_F(UserTableTest, MyRecordFromTheBaseData) {
    EXPECT_TRUE(table.IsMe(1000));
    EXPECT_FALSE(table.IsMe(1));
    EXPECT_STREQ(table.GetMyData().szNickName, "me");
    table.GetMyData().wRoomID = 4;
    table.GetMyData().byStation = 2;
    table.GetMyData().nMoney = 9;
    table.ILeft();
    EXPECT_EQ(table.GetMyData().wRoomID, 0);
    EXPECT_EQ(table.GetMyData().byStation, 0);
    EXPECT_EQ(table.GetMyData().nMoney, 9);
    BaseUserData back;
    table.GetMyBaseData(back);
    EXPECT_EQ(std::memcmp(back.data, MakeBase(1000, "me").data, 16), 0);
}

TEST_F(UserTableTest, WalkSemantics) {
    GS_UserData* u = reinterpret_cast<GS_UserData*>(1);
    void* it = reinterpret_cast<void*>(1);
    it = nullptr;
    table.GetData(u, it);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(it, nullptr);

    Add(1);
    table.GetData(u, it = nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->dwUserID, 1u);
    EXPECT_EQ(it, nullptr);  // the last record comes with a null iterator

    Add(2);
    Add(3);
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{1, 2, 3}));
    table.DelUser(2);
    EXPECT_EQ(Walk(), (std::vector<uint32_t>{1, 3}));

    // An iterator whose record left meanwhile ends the walk cleanly.
    it = nullptr;
    table.GetData(u, it);
    table.DelUser(3);
    table.GetData(u, it);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(it, nullptr);
}

TEST_F(UserTableTest, RecordsOutliveTheirDeparture) {
    GS_UserData* a = Add(10);
    a->nMoney = 321;
    table.DelUser(10);
    EXPECT_EQ(table.FindUser(10), nullptr);
    // The departed record keeps its data; a newcomer never takes its memory.
    EXPECT_EQ(a->dwUserID, 10u);
    EXPECT_EQ(a->nMoney, 321);
    GS_UserData* b = Add(11);
    GS_UserData* again = Add(10);
    EXPECT_NE(b, a);
    EXPECT_NE(again, a);
    EXPECT_EQ(a->nMoney, 321);
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.RetiredCount(), 3u);
    EXPECT_EQ(b->dwUserID, 11u);
}

TEST_F(UserTableTest, AddingAKnownUserUpdatesItsRecord) {
    GS_UserData* a = Add(5);
    GS_UserData u;
    u.dwUserID = 5;
    u.nMoney = 77;
    EXPECT_EQ(table.AddUser(u), a);
    EXPECT_EQ(a->nMoney, 77);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.FindUser(5), a);
}

// A window that holds the table through Lock looks users up without taking
// the lock again; every other lookup still waits for whoever holds it. Each
// case leaves this thread's use of the lock in some state, then another
// thread holds the table while this thread looks a user up: the lookup
// must wait (it shows as a waiter on the lock) and then see what the holder
// left, never skip the lock because of an earlier hold of its own.
TEST_F(UserTableTest, LookupsWaitForAnotherHolderWhateverThisThreadDidBefore) {
    struct Case {
        const char* name;
        std::function<void(GSC_UserDataManage&)> before;
        bool holderUsesLock;  // Lock, or the section itself
    } cases[] = {
        {"never held", [](GSC_UserDataManage&) {}, true},
        {"held and let go",
         [](GSC_UserDataManage& t) {
             t.Lock();
             t.Unlock();
         },
         true},
        {"held twice, let go twice",
         [](GSC_UserDataManage& t) {
             t.Lock();
             t.Lock();
             t.Unlock();
             t.Unlock();
         },
         true},
        {"held through Lock inside a hold of the section",
         [](GSC_UserDataManage& t) {
             t.GetLock().Lock();
             t.Lock();
             t.Unlock();
             t.GetLock().Unlock();
         },
         false},
        {"found while held, then let go",
         [](GSC_UserDataManage& t) {
             t.Lock();
             EXPECT_NE(t.FindUser(7), nullptr);
             t.Unlock();
         },
         true},
    };
    Add(7);
    for (const Case& c : cases) {
        c.before(table);
        std::atomic<bool> held{false}, looked{false};
        bool sawWaiter = false;
        std::thread holder([&] {
            if (c.holderUsesLock)
                table.Lock();
            else
                table.GetLock().Lock();
            table.DelUser(7);  // under the hold: the lookup must see it gone
            held = true;
            // Until the lookup is seen waiting, or has (wrongly) ended.
            while (table.GetLock().GetLockedThreadCount() == 0 && !looked) std::this_thread::yield();
            sawWaiter = !looked;
            if (c.holderUsesLock)
                table.Unlock();
            else
                table.GetLock().Unlock();
        });
        while (!held) std::this_thread::yield();
        GS_UserData* found = table.FindUser(7);
        looked = true;
        holder.join();
        EXPECT_TRUE(sawWaiter) << c.name;
        EXPECT_EQ(found, nullptr) << c.name;
        // Back for the next case; a lookup under this thread's own hold
        // finds it without waiting.
        Add(7);
        table.Lock();
        table.Lock();
        EXPECT_NE(table.FindUser(7), nullptr) << c.name;
        table.Unlock();
        EXPECT_NE(table.FindUser(7), nullptr) << c.name;
        table.Unlock();
    }
}

}  // namespace
