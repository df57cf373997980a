/*
 * Tests the recent-games list in gamelist.dat: a 4-byte little-endian count, then 6-byte entries
 * of a 2-byte game id and a 4-byte use count. Parse is checked on raw bytes, and Load, Push and
 * Write are checked against files in a scratch folder that is the current directory.
 */
#include "RecentGames.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Emits the low `bytes` bytes of v, least significant first: Le(0x0102, 2) gives "\x02\x01".
std::string Le(uint32_t v, int bytes) {
    std::string b;
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

std::string Entry(uint16_t id, uint32_t count) { return Le(id, 2) + Le(count, 4); }

// Flattens entries to (id, count) pairs so a whole list compares in one EXPECT_EQ.
std::vector<std::pair<int, int>> Pairs(const std::vector<RecentGame>& entries) {
    std::vector<std::pair<int, int>> out;
    for (const RecentGame& e : entries) out.emplace_back(e.gameId, static_cast<int>(e.useCount));
    return out;
}

// Nine entries: only the first five (ids 1 to 5) are kept, then sorted stably by count. Counts
// 5,3,3,1,9 become (4,1),(2,3),(3,3),(1,5),(5,9), with 2 still before 3.
TEST(RecentGamesTest, ParseCutsToFiveDropsZeroIdsAndSortsStably) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<int, int>> entries;
    } cases[] = {
        {"empty", "", {}},
        {"count 9 with nine entries",
         Le(9, 4) + Entry(1, 5) + Entry(2, 3) + Entry(3, 3) + Entry(4, 1) + Entry(5, 9) + Entry(6, 1) + Entry(7, 1) +
             Entry(8, 1) + Entry(9, 1),
         {{4, 1}, {2, 3}, {3, 3}, {1, 5}, {5, 9}}},
        {"game id 0 dropped", Le(2, 4) + Entry(0, 4) + Entry(12, 2), {{12, 2}}},
        {"cut inside an entry", Le(3, 4) + Entry(12, 2) + "\x01\x00\x05", {{12, 2}}},
        {"huge count", Le(0xFFFFFFFF, 4) + Entry(12, 2), {{12, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pairs(RecentGames::Parse(c.bytes)), c.entries) << c.what;
}

TEST(RecentGamesTest, PushCountsOverwritesTheLastWhenFullAndWrites) {
    ScratchDir dir("recent", ScratchDir::Enter::Yes);
    ASSERT_TRUE(WriteFile(dir.Path("user/player/gamelist.dat"),
                          Le(5, 4) + Entry(1, 1) + Entry(2, 2) + Entry(3, 3) + Entry(4, 4) + Entry(5, 5)));
    RecentGames recent;
    ASSERT_TRUE(recent.Load("player"));
    EXPECT_EQ(recent.Push(1), 5u);  // 1 -> 2: equal counts keep their order
    EXPECT_EQ(Pairs(recent.Entries()), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
    EXPECT_EQ(recent.Push(9), 5u);  // full: the highest count's entry is overwritten, no sort
    EXPECT_EQ(Pairs(recent.Entries()), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 3}, {4, 4}, {9, 1}}));
    ASSERT_TRUE(recent.Write());
    // Write leaves the list empty, so the second Write below has nothing to store.
    EXPECT_TRUE(recent.Entries().empty());
    EXPECT_EQ(ReadFile(dir.Path("user/player/gamelist.dat")),
              Le(5, 4) + Entry(1, 2) + Entry(2, 2) + Entry(3, 3) + Entry(4, 4) + Entry(9, 1));
    EXPECT_FALSE(recent.Write());  // nothing left to write

    RecentGames fresh;
    // A missing file fails Load, yet Push and Write still create user/nobody/gamelist.dat.
    EXPECT_FALSE(fresh.Load("nobody"));
    EXPECT_EQ(fresh.Push(7), 1u);
    EXPECT_TRUE(fresh.Write());
    EXPECT_EQ(ReadFile(dir.Path("user/nobody/gamelist.dat")), Le(1, 4) + Entry(7, 1));

    RecentGames unsafe;
    // A name with backslashes and dots fails Load, and Write then refuses to store anything.
    EXPECT_FALSE(unsafe.Load("..\\.."));
    unsafe.Push(7);
    EXPECT_FALSE(unsafe.Write());
}

}  // namespace
