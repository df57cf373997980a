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

// The receive thread's pattern: an id looked up, then inserted or erased,
// with the index's note of where the lookup ended. Each case puts another
// change between the lookup and the operation (or none), so a note that
// should have been dropped would put an id in a wrong slot or erase the
// wrong one.
TEST(IdIndex, LookupThenChangeAgreesWithAMap) {
    enum Between { Nothing, InsertOther, EraseOther, LookupOther, Growth };
    struct Case {
        const char* name;
        Between between;
        size_t ids;  // pool size: few ids collide in a small table
    } cases[] = {
        {"straight after the lookup", Nothing, 7},
        {"another id inserted in between", InsertOther, 7},
        {"another id erased in between", EraseOther, 7},
        {"another id looked up in between", LookupOther, 7},
        {"the table grew in between", Growth, 7},
        {"many ids, straight", Nothing, 400},
        {"many ids, another erased in between", EraseOther, 400},
    };
    std::vector<int> values(64);
    for (const Case& c : cases) {
        uint32_t x = 99;
        auto next = [&] { return x = x * 1103515245u + 12345u; };
        std::vector<uint32_t> pool(c.ids);
        for (uint32_t& id : pool) id = (next() ^ (next() >> 16)) & 0x7FFFFFFFu;  // apart from the fresh ids
        IdIndex<int> index;
        std::unordered_map<uint32_t, int*> model;
        uint32_t freshId = 0;
        auto insert = [&](uint32_t id, int* v) {
            ASSERT_TRUE(index.Insert(id, v));
            model[id] = v;
        };
        auto erase = [&](uint32_t id) {
            auto it = model.find(id);
            ASSERT_EQ(it == model.end() ? nullptr : it->second, index.Erase(id)) << c.name;
            model.erase(id);
        };
        for (int step = 0; step < 3000; ++step) {
            const uint32_t id = pool[(next() >> 8) % pool.size()];
            const uint32_t other = pool[(next() >> 8) % pool.size()];
            auto it = model.find(id);
            ASSERT_EQ(it == model.end() ? nullptr : it->second, index.Find(id)) << c.name << " step " << step;
            switch (c.between) {
            case Nothing:
                break;
            case InsertOther:
                insert(other, &values[(next() >> 10) % values.size()]);
                break;
            case EraseOther:
                erase(other);
                break;
            case LookupOther:
                index.Find(other);
                break;
            case Growth:
                // As many fresh ids as the table holds, and one more: the
                // table passes three quarters full and doubles (for the
                // first dozen steps, up to some 16,000 ids).
                if (step < 12)
                    for (size_t n = index.Size() + 1; n > 0; --n) insert(0x80000000u + freshId++, &values[0]);
                break;
            }
            if ((next() >> 12) % 3 == 0)
                erase(id);
            else
                insert(id, &values[(next() >> 10) % values.size()]);
            ASSERT_EQ(model.size(), index.Size()) << c.name << " step " << step;
            for (uint32_t probe : pool) {
                auto m = model.find(probe);
                ASSERT_EQ(m == model.end() ? nullptr : m->second, index.Find(probe)) << c.name << " step " << step;
            }
        }
    }
}
