// The server tree: cursors, in-place updates, retired records, flags by game
// type, users summed over nested directories.
#include "ServerDataList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace NetCore2;

namespace {

ServerData Leaf(uint16_t id, uint16_t parent, const char* name, const char* type = "", uint16_t flags = 0) {
    ServerData d;
    d.SetServer(0x0100007F, 7000, 0, 0, flags, "", type, 10, id, parent, nullptr, 100, name);
    return d;
}

std::vector<uint16_t> WalkLeaves(ServerDataList& t) {
    std::vector<uint16_t> ids;
    ServerData* p = nullptr;
    for (t.GetLeafData(p); p; t.GetLeafData(p)) ids.push_back(p->GetServerID());
    return ids;
}

TEST(ServerTree, CursorsStartAtTheFirstAndEndWithNull) {
    ServerDataList t;
    ServerData* p = nullptr;
    t.GetDirData(p);
    EXPECT_EQ(nullptr, p);
    t.GetLeafData(p);
    EXPECT_EQ(nullptr, p);

    ASSERT_EQ(0, t.AddDirectory(1, 20, 0, 10, "second"));
    ASSERT_EQ(0, t.AddDirectory(1, 10, 0, 10, "first"));
    std::vector<std::string> dirs;
    ServerData* last = nullptr;
    for (t.GetDirData(p = nullptr); p; t.GetDirData(p)) {
        dirs.push_back(p->GetName());
        last = p;
    }
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), dirs);  // arrival order
    t.GetDirData(last);
    EXPECT_EQ(nullptr, last);  // on after the last

    for (uint16_t id : {30, 5, 17}) t.AddLeaf(Leaf(id, 10, "r"));
    EXPECT_EQ((std::vector<uint16_t>{5, 17, 30}), WalkLeaves(t));  // node-id order
    EXPECT_EQ(5, t.GetNodeNums());
}

TEST(ServerTree, SameIdAndParentUpdatesInPlaceOtherParentAddsALeaf) {
    ServerDataList t;
    ServerData* first = t.AddLeaf(Leaf(7, 10, "old"));
    ServerData* again = t.AddLeaf(Leaf(7, 10, "new"));
    EXPECT_EQ(first, again);
    EXPECT_STREQ("new", first->GetName());
    ServerData* other = t.AddLeaf(Leaf(7, 11, "copy"));
    EXPECT_NE(first, other);
    EXPECT_EQ(2, t.GetLeafCount());
    EXPECT_EQ(first, t.GetLeafById(7));  // the first of the two
    EXPECT_EQ(2, t.SetUsersById(7, 9));
    EXPECT_EQ(9u, other->GetUsers());
}

// Lists in id order take the quick path past the last leaf; every other
// order searches. Both must give the same tree: walk order by id, equal ids
// in arrival order, and a known (id, parent) updated in place.
TEST(ServerTree, InsertOrdersGiveTheSameTree) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> adds;  // (id, parent)
        std::vector<std::string> walk;                     // names "id/parent" in walk order
    };
    const Case cases[] = {
        {"ascending", {{1, 9}, {2, 9}, {3, 9}}, {"1/9", "2/9", "3/9"}},
        {"descending", {{3, 9}, {2, 9}, {1, 9}}, {"1/9", "2/9", "3/9"}},
        {"the last id again, other parent", {{1, 9}, {2, 9}, {2, 8}}, {"1/9", "2/9", "2/8"}},
        {"the last id again, same parent", {{1, 9}, {2, 9}, {2, 9}}, {"1/9", "2/9"}},
        {"an earlier id again", {{1, 9}, {2, 9}, {1, 8}, {1, 9}, {3, 9}}, {"1/9", "1/8", "2/9", "3/9"}},
        {"into the middle", {{1, 9}, {5, 9}, {3, 9}, {6, 9}}, {"1/9", "3/9", "5/9", "6/9"}},
    };
    for (const Case& c : cases) {
        ServerDataList t;
        for (auto [id, parent] : c.adds) {
            const std::string name = std::to_string(id) + "/" + std::to_string(parent);
            ASSERT_NE(nullptr, t.AddLeaf(Leaf(id, parent, name.c_str()))) << c.what;
        }
        std::vector<std::string> walk;
        ServerData* p = nullptr;
        for (t.GetLeafData(p); p; t.GetLeafData(p)) walk.push_back(p->GetName());
        EXPECT_EQ(c.walk, walk) << c.what;
        EXPECT_EQ(static_cast<int>(c.walk.size()), t.GetLeafCount()) << c.what;
    }
}

TEST(ServerTree, RemovedRecordsStayReadableUntilTheTreeGoes) {
    ServerDataList t;
    ServerData* leaf = t.AddLeaf(Leaf(7, 10, "room"));
    t.AddLeaf(Leaf(8, 10, "next"));
    ASSERT_EQ(0, t.AddDirectory(1, 10, 0, 10, "dir"));
    ServerData* dir = t.GetDirById(10);

    // A walker stands on the leaf when it is deleted: the walk goes on.
    ServerData* p = nullptr;
    t.GetLeafData(p);
    ASSERT_EQ(leaf, p);
    EXPECT_TRUE(t.DelLeaf(7));
    EXPECT_FALSE(t.DelLeaf(7));
    t.GetLeafData(p);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(8, p->GetServerID());

    t.ClearDirectory();
    t.Clear();
    EXPECT_EQ(0, t.GetNodeNums());
    // Posted pointers still name whole records (ASan would object otherwise).
    EXPECT_STREQ("room", leaf->GetName());
    EXPECT_STREQ("dir", dir->GetName());
    EXPECT_EQ(nullptr, t.GetLeafById(7));
}

// A clear retires many records with no event each: they count as no
// deletions, so a leaf deleted just before keeps its whole grace through a
// tree's worth of newcomers, the cleared records wait for RETIRE_GRACE later
// deletions themselves, and then they come back oldest first.
TEST(ServerTree, ClearedRecordsAndOneDeletedJustBeforeKeepTheirGrace) {
    const size_t grace = ServerDataList::RETIRE_GRACE;
    const uint16_t many = static_cast<uint16_t>(grace + 100);  // as departures, more than the grace
    for (const bool wholeTree : {false, true}) {
        SCOPED_TRACE(wholeTree ? "Clear" : "ClearDirectory");
        ServerDataList t;
        ServerData* deleted = t.AddLeaf(Leaf(1, 9, "deleted"));
        ASSERT_TRUE(t.DelLeaf(1));
        for (uint16_t i = 0; i < many; ++i) {
            ASSERT_EQ(0, t.AddDirectory(0, i, 0, 10, "dir"));
            ASSERT_NE(nullptr, t.AddLeaf(Leaf(i, 9, "leaf")));
        }
        ServerData* dir = t.GetDirById(0);
        ServerData* leaf = t.GetLeafById(0);
        if (wholeTree)
            t.Clear();
        else
            t.ClearDirectory();
        // A tree's worth of newcomers takes fresh records.
        for (uint16_t i = 0; i < many; ++i) {
            ASSERT_EQ(0, t.AddDirectory(0, i, 0, 10, "new dir"));
            if (wholeTree) {
                ASSERT_NE(nullptr, t.AddLeaf(Leaf(i, 9, "new leaf")));
            }
        }
        EXPECT_STREQ("deleted", deleted->GetName());
        EXPECT_STREQ("dir", dir->GetName());
        EXPECT_STREQ("leaf", leaf->GetName());
        EXPECT_NE(dir, t.GetDirById(0));
        // Deletions end the grace; until the last one, a newcomer after
        // each deletion leaves the records untouched.
        for (size_t i = 0; i < grace; ++i) {
            ASSERT_NE(nullptr, t.AddLeaf(Leaf(60000, 8, "churn")));
            ASSERT_TRUE(t.DelLeaf(60000));
            if (i + 1 == grace) break;
            ASSERT_EQ(0, t.AddDirectory(0, static_cast<uint16_t>(61000 + i % 1000), 0, 10, "later"));
            ASSERT_STREQ("deleted", deleted->GetName()) << "deletion " << i;
            ASSERT_STREQ("dir", dir->GetName()) << "deletion " << i;
        }
        EXPECT_EQ(deleted, t.AddLeaf(Leaf(60001, 8, "reused")));
        ASSERT_EQ(0, t.AddDirectory(0, 63000, 0, 10, "reused dir"));
        EXPECT_EQ(dir, t.GetDirById(63000));  // the first one cleared
    }
}

TEST(ServerTree, GameTypeSetsMoneyOrScoreAndKeepsTheOtherFlags) {
    struct Case {
        const char* type;
        uint16_t flagsIn;
        uint16_t flagsOut;
    } cases[] = {
        {"CasinoType", 0x0000, 0x0002},
        {"CasinoType", 0x0815, 0x0816},  // new game, queue, match kept; score cleared
        {"casinotype", 0x0002, 0x0001},  // exact text only
        {"", 0x048C, 0x048D},            // service, bit 7, match, exercise kept
        {"CasinoTypeX", 0x0003, 0x0001},
    };
    ServerDataList t;
    uint16_t id = 1;
    for (const Case& c : cases) t.AddLeaf(Leaf(id++, 1, "r", c.type, c.flagsIn));
    t.UpdateListFlagIdByGameType();
    id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ServerData* d = t.GetLeafById(id++);
        EXPECT_EQ(c.flagsOut, d->GetGameFlags());
        EXPECT_EQ(std::string(c.type) == "CasinoType", d->IsMoneyGame());
        EXPECT_NE(d->IsMoneyGame(), d->IsScoreGame());
    }
    EXPECT_TRUE(t.GetLeafById(2)->IsNewGame());
    EXPECT_TRUE(t.GetLeafById(2)->CanQuene());
}

TEST(ServerTree, DirectoryUsersSumEveryLeafBelowIncludingNested) {
    ServerDataList t;
    t.AddDirectory(0, 1, 0, 0, "top");
    t.AddDirectory(1, 2, 0, 0, "game");
    t.AddDirectory(2, 3, 0, 0, "area");
    t.AddDirectory(5, 4, 0, 0, "loop a");  // 4 and 5 name each other
    t.AddDirectory(4, 5, 0, 0, "loop b");
    ServerData a = Leaf(10, 3, "a");
    a.SetUsers(5);
    ServerData b = Leaf(11, 2, "b");
    b.SetUsers(7);
    ServerData c = Leaf(12, 4, "c");
    c.SetUsers(1);
    t.AddLeaf(a);
    t.AddLeaf(b);
    t.AddLeaf(c);
    t.UpdateListUsers();
    EXPECT_EQ(5u, t.GetDirById(3)->GetUsers());
    EXPECT_EQ(12u, t.GetDirById(2)->GetUsers());
    EXPECT_EQ(12u, t.GetDirById(1)->GetUsers());
    EXPECT_GE(t.GetDirById(4)->GetUsers(), 1u);  // a cycle ends, it does not hang
}

TEST(ServerTree, RecordPredicates) {
    ServerData d;
    d.SetDirectory(1, 9, 3, 1024, "web");
    EXPECT_TRUE(d.IsDirectory());
    EXPECT_TRUE(d.IsUrl());
    d.SetDirectory(1, 9, 0, 1024, "web");
    EXPECT_FALSE(d.IsUrl());
    ServerData s = Leaf(3, 9, "a name longer than thirty-one bytes in all");
    EXPECT_EQ(31u, std::string(s.GetName()).size());
    EXPECT_FALSE(s.IsDirectory());
    s.SetUsers(100);
    EXPECT_TRUE(s.IsFull());
    EXPECT_FALSE(s.CanUse());
    s.IAmRunning();
    EXPECT_TRUE(s.CanUse());
    s.Pause();
    EXPECT_EQ(ServerData::STATE_PAUSED, s.GetRunState());
    EXPECT_TRUE(s == Leaf(3, 9, "a name longer than thirty-one bytes in all"));
    EXPECT_FALSE(s == Leaf(3, 8, "a name longer than thirty-one bytes in all"));
}

}  // namespace
