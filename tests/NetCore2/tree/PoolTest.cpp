// Where the protocol tables keep their records and index nodes: the record
// pool's fresh and reused records, its alignment, and the node pool under a
// standard container.
#include "NodePool.h"
#include "RecordPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

using namespace NetCore2;

namespace {

// Counts how each record got its data.
struct Counted {
    static int defaults, copies, assigns;
    int value = 0;
    Counted() { ++defaults; }
    Counted(const Counted& o) : value(o.value) { ++copies; }
    Counted& operator=(const Counted& o) {
        value = o.value;
        ++assigns;
        return *this;
    }
    static void Reset() { defaults = copies = assigns = 0; }
};
int Counted::defaults, Counted::copies, Counted::assigns;

TEST(RecordPool, AFreshRecordIsCopiedOnceAReusedOneAssignedAfterTheGrace) {
    Counted::Reset();
    RecordPool<Counted> pool(2, 4);
    Counted data;
    data.value = 1;
    Counted::Reset();
    Counted* a = pool.Take(data);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->value);
    EXPECT_EQ(0, Counted::defaults);  // written once: no default construction first
    EXPECT_EQ(1, Counted::copies);
    EXPECT_EQ(0, Counted::assigns);

    // Retired, a record keeps its data through `grace` later retirements.
    pool.Retire(a);
    std::vector<Counted*> later;
    for (int i = 2; i <= 3; ++i) {
        data.value = i;
        later.push_back(pool.Take(data));
        EXPECT_NE(a, later.back());
        EXPECT_EQ(1, a->value);
        pool.Retire(later.back());
    }
    // Past its grace it is the next one handed out, and takes the new data
    // by assignment.
    data.value = 4;
    Counted::Reset();
    EXPECT_EQ(a, pool.Take(data));
    EXPECT_EQ(4, a->value);
    EXPECT_EQ(0, Counted::copies);
    EXPECT_EQ(1, Counted::assigns);
}

// Retired records come back oldest first, however many wait (the queue of
// retired records grows past its first size while records keep coming and
// going).
TEST(RecordPool, RetiredRecordsComeBackOldestFirst) {
    RecordPool<int> pool(5, 16);
    std::vector<int*> order;
    for (int i = 0; i < 300; ++i) {
        order.push_back(pool.Take());
        *order.back() = i;
    }
    const size_t reserved = pool.Reserved();
    for (size_t count : {size_t{150}, size_t{200}, size_t{300}}) {
        // Retired (past the ring's first size, and the last time growing
        // it while it wraps), then all but the grace handed out again, in
        // retirement order.
        for (size_t i = 0; i < count; ++i) pool.Retire(order[i]);
        for (size_t i = 0; i + 5 < count; ++i) EXPECT_EQ(order[i], pool.Take()) << count;
        EXPECT_EQ(reserved, pool.Reserved()) << count;  // nothing new made
        // The rest of the grace goes at once.
        pool.EndGrace();
        for (size_t i = count - 5; i < count; ++i) EXPECT_EQ(order[i], pool.Take()) << count;
        EXPECT_EQ(0u, pool.Retired());
    }
}

// Records retired together without an event each (a table cleared at
// once) count as no departures: a record that left just before them keeps
// its whole grace, and they wait for `grace` later departures themselves.
TEST(RecordPool, QuietRetirementsNeitherShortenNorSkipTheGrace) {
    RecordPool<int> pool(3, 8);
    int* before = pool.Take();
    *before = 1;
    std::vector<int*> cleared;
    for (int i = 0; i < 10; ++i) cleared.push_back(pool.Take());
    const size_t made = pool.Reserved();
    pool.Retire(before);
    for (int* r : cleared) pool.RetireQuietly(r);
    // Ten quiet retirements later, nothing is handed out again yet.
    int* fresh = pool.Take();
    EXPECT_NE(before, fresh);
    EXPECT_EQ(cleared.end(), std::find(cleared.begin(), cleared.end(), fresh));
    // Three departures end the grace of `before`; the cleared ones waited
    // for the same three and follow in order.
    std::vector<int*> departed;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(before, departed.emplace_back(pool.Take()));
        pool.Retire(departed.back());
    }
    EXPECT_EQ(before, pool.Take());
    for (int* r : cleared) EXPECT_EQ(r, pool.Take());
    // The departed ones are still in their grace.
    EXPECT_EQ(made, pool.Reserved());  // the four taken meanwhile fit the second block
    int* next = pool.Take();
    EXPECT_EQ(departed.end(), std::find(departed.begin(), departed.end(), next));
}

// A limit caps the records made; a retired record past its grace is still
// handed out at the limit.
TEST(RecordPool, ALimitCapsTheRecordsMade) {
    RecordPool<int> pool(1, 4, 6);
    std::vector<int*> taken;
    while (pool.CanTake()) taken.push_back(pool.Take());
    ASSERT_EQ(6u, taken.size());
    EXPECT_EQ(6u, pool.Reserved());
    EXPECT_EQ(nullptr, pool.Take());
    EXPECT_FALSE(pool.Reserve(1));
    pool.Retire(taken[0]);
    EXPECT_FALSE(pool.CanTake());  // still in its grace
    pool.Retire(taken[1]);
    ASSERT_TRUE(pool.CanTake());
    EXPECT_EQ(taken[0], pool.Take());
    EXPECT_EQ(6u, pool.Reserved());
}

// Lists of any length, each reserved before it is taken, get every record
// the limit allows: the spare records a reservation leaves behind in an
// earlier block are handed out before the new block's, never lost.
TEST(RecordPool, ReservationsLoseNoSpareRecords) {
    struct Case {
        size_t block, limit, list;
    } cases[] = {{8, 40, 3}, {8, 40, 5}, {16, 100, 13}, {4, 30, 7}, {256, 5000, 13}, {8, 40, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", list " << c.list);
        RecordPool<int> pool(c.limit, c.block, c.limit);  // a grace nothing reaches
        std::set<int*> taken;
        bool more = true;
        while (more) {
            pool.Reserve(c.list);
            for (size_t i = 0; i < c.list && more; ++i) {
                int* r = pool.Take();
                more = r != nullptr;
                if (more) {
                    EXPECT_TRUE(taken.insert(r).second);
                }
            }
        }
        EXPECT_EQ(c.limit, taken.size());
        EXPECT_EQ(c.limit, pool.Reserved());
        EXPECT_EQ(0u, pool.Spare());
    }
}

// Reserve says whether the records asked for are there: a block the limit
// cut short is no success.
TEST(RecordPool, ReserveTellsWhetherTheLimitLeftRoom) {
    struct Step {
        size_t count;
        bool ok;
        size_t reserved;  // after the step
    };
    struct Case {
        const char* what;
        size_t block, limit;
        std::vector<Step> steps;
    } cases[] = {
        {"more than the limit in one step", 4, 6, {{10, false, 6}, {6, true, 6}, {7, false, 6}}},
        {"up to the limit exactly", 4, 6, {{5, true, 5}, {6, true, 6}}},
        {"a whole block past the limit", 4, 6, {{4, true, 4}, {5, true, 6}, {7, false, 6}}},
        {"no limit", 4, RecordPool<int>::NO_LIMIT, {{3, true, 4}, {9, true, 9}, {100, true, 100}}},
    };
    for (const Case& c : cases) {
        RecordPool<int> pool(1, c.block, c.limit);
        for (const Step& s : c.steps) {
            EXPECT_EQ(s.ok, pool.Reserve(s.count)) << c.what << ", " << s.count;
            EXPECT_EQ(s.reserved, pool.Reserved()) << c.what << ", " << s.count;
        }
    }
    // A record past its grace counts toward what is there.
    RecordPool<int> pool(0, 4, 4);
    std::vector<int*> all;
    while (pool.CanTake()) all.push_back(pool.Take());
    for (int* r : all) pool.Retire(r);
    EXPECT_TRUE(pool.Reserve(4));
    EXPECT_FALSE(pool.Reserve(5));
}

struct alignas(64) Line {
    char bytes[80];
};

TEST(RecordPool, RecordsKeepTheirTypesAlignment) {
    RecordPool<Line> pool(0, 3);
    for (int i = 0; i < 10; ++i) {
        Line* l = i % 2 ? pool.Take(Line{}) : pool.Take();
        ASSERT_NE(nullptr, l);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(l) % 64) << i;
    }
}

using PooledMap = std::multimap<uint16_t, int, std::less<uint16_t>, PoolAllocator<std::pair<const uint16_t, int>>>;

TEST(NodePool, AContainersFreedNodesAreReusedWithoutNewBlocks) {
    NodePool nodes(16);
    PooledMap map{PooledMap::key_compare(), PooledMap::allocator_type(&nodes)};
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) map.emplace(static_cast<uint16_t>(i % 50), round * 1000 + i);
        ASSERT_EQ(100u, map.size());
        // Ordered by key; equal keys in arrival order.
        EXPECT_EQ(round * 1000, map.begin()->second);
        EXPECT_EQ(round * 1000 + 50, std::next(map.begin())->second);
        EXPECT_EQ(7u, nodes.Blocks()) << round;  // 100 nodes in blocks of 16, every round
        // Half goes, then all: the nodes wait on the free list.
        for (uint16_t k = 0; k < 50; k += 2) map.erase(k);
        map.clear();
    }
}

TEST(NodePool, RequestsOfOtherSizesGoToTheHeap) {
    NodePool nodes(4);
    // The map's nodes are the first size asked; its bucket arrays and a set's
    // nodes of another size come from the heap and go back there.
    std::unordered_map<uint32_t, uint64_t, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       PoolAllocator<std::pair<const uint32_t, uint64_t>>>
        map(8, std::hash<uint32_t>(), std::equal_to<uint32_t>(), PoolAllocator<std::pair<const uint32_t, uint64_t>>(&nodes));
    using Big = std::array<char, 200>;
    std::set<Big, std::less<Big>, PoolAllocator<Big>> big{std::less<Big>(), PoolAllocator<Big>(&nodes)};
    for (uint32_t i = 0; i < 1000; ++i) {
        map[i] = i * 3;
        Big a{};
        a[0] = static_cast<char>(i % 100);
        big.insert(a);
    }
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(i * 3, map.at(i));
    EXPECT_EQ(100u, big.size());
    EXPECT_EQ(250u, nodes.Blocks());  // the map's 1,000 nodes only
}

}  // namespace
