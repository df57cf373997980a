// The user table's id index against std::unordered_map over mixed runs of
// adds, replacements and removals: on pools of a few ids spread over the
// whole range (small tables, so probe runs collide, wrap past the table's end
// and are shifted back by removals) and on many ids (growth).
#include "IdIndex.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

using namespace NetCore2;

TEST(IdIndex, AgreesWithAMapThroughAddsAndRemovals) {
    std::vector<int> values(64);
    uint32_t x = 7;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    // Pools of a few ids spread over the whole range (so their slots land
    // anywhere, the last ones included), and one of many ids (growth).
    std::vector<std::vector<uint32_t>> pools;
    for (int round = 0; round < 24; ++round) {
        std::vector<uint32_t> pool(5 + round % 4 * 2);
        for (uint32_t& id : pool) id = next() ^ (next() >> 16);
        pools.push_back(pool);
    }
    pools.push_back({0u, 0xFFFFFFFFu});
    for (uint32_t id = 0; id < 300; ++id) pools.back().push_back(id);
    for (const std::vector<uint32_t>& pool : pools) {
        IdIndex<int> index;
        std::unordered_map<uint32_t, int*> model;
        for (int step = 0; step < 4000; ++step) {
            const uint32_t id = pool[(next() >> 8) % pool.size()];
            if ((next() >> 12) % 3 == 0) {
                // Erase gives what the id named, null when it named nothing.
                auto it = model.find(id);
                ASSERT_EQ(it == model.end() ? nullptr : it->second, index.Erase(id)) << "step " << step;
                model.erase(id);
            } else {
                int* v = &values[(next() >> 10) % values.size()];
                ASSERT_TRUE(index.Insert(id, v));
                model[id] = v;
            }
            ASSERT_EQ(model.size(), index.Size()) << "step " << step;
            for (size_t i = 0; i < pool.size() && i < 16; ++i) {
                const uint32_t probe = pool[(step + i) % pool.size()];
                auto it = model.find(probe);
                ASSERT_EQ(it == model.end() ? nullptr : it->second, index.Find(probe)) << "step " << step;
            }
        }
    }
    IdIndex<int> index;
    EXPECT_EQ(nullptr, index.Find(5));
    EXPECT_EQ(nullptr, index.Erase(5));
    EXPECT_FALSE(index.Insert(5, nullptr));
    EXPECT_TRUE(index.Insert(5, &values[0]));
    EXPECT_EQ(&values[0], index.Find(5));
    index.Clear();
    EXPECT_EQ(0u, index.Size());
    EXPECT_EQ(nullptr, index.Find(5));
}
