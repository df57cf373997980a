// The server tree's id tables against plain reference containers: ids on
// page edges and at both ends of the id range, leaves sharing an id under
// several parents, deletions under a walker, clears and refills, and list
// messages added in batches.
#include "NodeIdTable.h"
#include "ServerDataList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace NetCore2;

namespace {

// A fixed-seed sequence, so every run makes the same steps.
struct Steps {
    uint32_t state;
    uint32_t Next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// Ids that sit on the edges of the table's pages and bit words.
const uint16_t kEdgeIds[] = {0, 1, 63, 64, 127, 128, 255, 256, 257, 511, 512, 4095, 4096, 32767, 32768, 65279, 65280, 65534, 65535};

std::vector<int> WalkIds(const NodeIdTable<int>& t) {
    std::vector<int> ids;
    for (int id = t.NextUsed(0); id >= 0; id = t.NextUsed(id + 1)) ids.push_back(id);
    return ids;
}

TEST(NodeIdTable, TheWalkMatchesASetThroughAddsRemovesAndClears) {
    NodeIdTable<int> t;
    std::set<int> model;
    Steps steps{7};
    for (int round = 0; round < 4000; ++round) {
        // Mostly edge ids and a narrow range, so ids come and go in the same
        // pages and words and pages empty out again.
        const uint16_t id = steps.Next(3) == 0 ? kEdgeIds[steps.Next(sizeof kEdgeIds / sizeof kEdgeIds[0])]
                                               : static_cast<uint16_t>(250 + steps.Next(20));
        const uint32_t op = steps.Next(100);
        if (op < 55) {
            int* slot = t.Get(id);
            ASSERT_NE(nullptr, slot);
            *slot = id + 1;
            t.SetUsed(id, true);
            model.insert(id);
        } else if (op < 99) {
            if (!model.count(id)) continue;
            *t.Find(id) = 0;
            t.SetUsed(id, false);
            model.erase(id);
        } else {
            t.Clear();
            model.clear();
        }
        ASSERT_EQ(std::vector<int>(model.begin(), model.end()), WalkIds(t)) << "round " << round;
        for (int id2 : model) ASSERT_EQ(id2 + 1, *t.Find(static_cast<uint16_t>(id2))) << "round " << round;
    }
    // From any start, the next id in use.
    for (int from : {0, 64, 255, 256, 65535, 65536}) {
        auto it = model.lower_bound(from);
        EXPECT_EQ(it == model.end() ? -1 : *it, t.NextUsed(from)) << from;
    }
}

TEST(NodeIdTable, PagesAreMadeOnDemandAndKeptThroughAClear) {
    NodeIdTable<int> t;
    EXPECT_EQ(nullptr, t.Find(300));
    EXPECT_EQ(-1, t.NextUsed(0));
    for (uint16_t id : {300, 301, 65535}) {
        *t.Get(id) = 5;
        t.SetUsed(id, true);
    }
    EXPECT_EQ(2, t.Pages());
    t.Clear();
    EXPECT_EQ(2, t.Pages());
    EXPECT_EQ(-1, t.NextUsed(0));
    ASSERT_NE(nullptr, t.Find(300));
    EXPECT_EQ(0, *t.Find(300));  // emptied in place
    EXPECT_EQ(0, *t.Find(65535));
}

ServerData Leaf(uint16_t id, uint16_t parent, const std::string& name) {
    ServerData d;
    d.SetServer(0x0100007F, 7000, 0, 0, 0, "", "", 10, id, parent, nullptr, 100, name.c_str());
    return d;
}

// The reference: leaves by id, equal ids in arrival order.
using Model = std::multimap<uint16_t, std::pair<uint16_t, std::string>>;  // id -> (parent, name)

std::vector<std::tuple<uint16_t, uint16_t, std::string>> Walk(ServerDataList& t) {
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> out;
    ServerData* p = nullptr;
    for (t.GetLeafData(p); p; t.GetLeafData(p)) out.emplace_back(p->GetServerID(), p->GetParent(), p->GetName());
    return out;
}

std::vector<std::tuple<uint16_t, uint16_t, std::string>> Walk(const Model& m) {
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> out;
    for (const auto& [id, leaf] : m) out.emplace_back(id, leaf.first, leaf.second);
    return out;
}

// Adds, updates in place, deletions of the first leaf of an id (the next one
// of that id takes its place), counts per id and clears: the tree walks as
// the reference does after every step, whether leaves come one by one or a
// batch at a time.
TEST(ServerTree, LeavesMatchAReferenceThroughAddsDeletesAndClears) {
    for (const bool batches : {false, true}) {
        SCOPED_TRACE(batches ? "AddLeaves" : "AddLeaf");
        ServerDataList t;
        Model model;
        Steps steps{11};
        for (int round = 0; round < 3000; ++round) {
            const uint32_t op = steps.Next(100);
            if (op < 60) {
                std::vector<ServerData> adds;
                const uint32_t n = batches ? 1 + steps.Next(100) : 1;  // beyond one lock batch at times
                for (uint32_t i = 0; i < n; ++i) {
                    const uint16_t id = steps.Next(4) == 0 ? kEdgeIds[steps.Next(sizeof kEdgeIds / sizeof kEdgeIds[0])]
                                                           : static_cast<uint16_t>(240 + steps.Next(40));
                    const uint16_t parent = static_cast<uint16_t>(1 + steps.Next(3));
                    adds.push_back(Leaf(id, parent, std::to_string(round) + "." + std::to_string(i)));
                }
                std::vector<ServerData*> stored(adds.size());
                if (batches) {
                    ASSERT_TRUE(t.AddLeaves(adds.data(), adds.size(), stored.data()));
                } else {
                    stored[0] = t.AddLeaf(adds[0]);
                }
                for (size_t i = 0; i < adds.size(); ++i) {
                    const ServerData& d = adds[i];
                    // The record of that (id, parent); a later entry of the
                    // batch may have updated it since.
                    ASSERT_NE(nullptr, stored[i]);
                    EXPECT_EQ(d.GetServerID(), stored[i]->GetServerID());
                    EXPECT_EQ(d.GetParent(), stored[i]->GetParent());
                    auto range = model.equal_range(d.GetServerID());
                    auto same = range.first;
                    while (same != range.second && same->second.first != d.GetParent()) ++same;
                    if (same != range.second) {
                        same->second.second = d.GetName();  // in place
                    } else {
                        model.emplace_hint(range.second, d.GetServerID(), std::make_pair(d.GetParent(), d.GetName()));
                    }
                }
            } else if (op < 90) {
                const uint16_t id = static_cast<uint16_t>(240 + steps.Next(40));
                auto first = model.find(id);
                ASSERT_EQ(first != model.end(), t.DelLeaf(id));
                if (first != model.end()) model.erase(first);
            } else if (op < 99) {
                const uint16_t id = static_cast<uint16_t>(240 + steps.Next(40));
                ASSERT_EQ(static_cast<int>(model.count(id)), t.SetUsersById(id, 3));
                ServerData* first = t.GetLeafById(id);
                auto it = model.find(id);
                ASSERT_EQ(it == model.end(), first == nullptr);
                if (first) {
                    EXPECT_EQ(it->second.second, first->GetName());
                }
            } else {
                t.Clear();
                model.clear();
            }
            ASSERT_EQ(Walk(model), Walk(t)) << "round " << round;
            ASSERT_EQ(static_cast<int>(model.size()), t.GetLeafCount());
        }
        std::vector<std::string> each;
        t.ForEachLeaf([&](ServerData& d) { each.push_back(d.GetName()); });
        std::vector<std::string> expected;
        for (const auto& kv : model) expected.push_back(kv.second.second);
        EXPECT_EQ(expected, each);
    }
}

// A walker standing on a leaf that is deleted goes on with the next id; one
// standing on the first of several leaves of an id goes on with the second,
// also when the first is deleted under it and the second moves up.
TEST(ServerTree, AWalkGoesOnPastDeletionsAndPageEdges) {
    ServerDataList t;
    for (uint16_t id : {255, 256, 511, 65535}) t.AddLeaf(Leaf(id, 1, std::to_string(id)));
    t.AddLeaf(Leaf(256, 2, "256b"));
    t.AddLeaf(Leaf(256, 3, "256c"));

    ServerData* p = nullptr;
    t.GetLeafData(p);
    ASSERT_STREQ("255", p->GetName());
    ASSERT_TRUE(t.DelLeaf(255));  // the walker's leaf goes
    t.GetLeafData(p);
    ASSERT_STREQ("256", p->GetName());
    ASSERT_TRUE(t.DelLeaf(256));  // the first of three goes; "256b" moves up
    t.GetLeafData(p);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("256b", p->GetName());
    t.GetLeafData(p);
    EXPECT_STREQ("256c", p->GetName());
    t.GetLeafData(p);
    EXPECT_STREQ("511", p->GetName());
    t.GetLeafData(p);
    EXPECT_STREQ("65535", p->GetName());
    t.GetLeafData(p);
    EXPECT_EQ(nullptr, p);

    // A pointer that is not the walker's own is found by its id.
    ServerData* b = t.GetLeafById(256);
    ASSERT_STREQ("256b", b->GetName());
    t.GetLeafData(b);
    EXPECT_STREQ("256c", b->GetName());
}

// Past the leaf cap a batch stops at the first new leaf, giving what it
// stored before; leaves already known are still updated in place.
TEST(ServerTree, ABatchStopsAtTheLeafCap) {
    ServerDataList t;
    const int cap = ServerDataList::MAX_LEAVES;
    std::vector<ServerData> adds;
    for (int id = 0; id < cap - 10; ++id) adds.push_back(Leaf(static_cast<uint16_t>(id), 1, "a"));
    std::vector<ServerData*> stored(adds.size());
    ASSERT_TRUE(t.AddLeaves(adds.data(), adds.size(), stored.data()));
    ASSERT_EQ(cap - 10, t.GetLeafCount());

    adds.clear();
    for (int id = 0; id < 30; ++id) adds.push_back(Leaf(static_cast<uint16_t>(id), 2, "b"));
    stored.assign(adds.size(), nullptr);
    EXPECT_FALSE(t.AddLeaves(adds.data(), adds.size(), stored.data()));
    for (size_t i = 0; i < adds.size(); ++i) EXPECT_EQ(i < 10, stored[i] != nullptr) << i;
    EXPECT_EQ(cap, t.GetLeafCount());
    EXPECT_TRUE(t.LeavesFull());

    adds.assign(1, Leaf(5, 1, "updated"));
    ASSERT_TRUE(t.AddLeaves(adds.data(), 1, stored.data()));
    EXPECT_STREQ("updated", t.GetLeafById(5)->GetName());
}

// Directories from a list batch: the same as one by one, a repeated id
// updated in place, and a clear that lets the same ids come back.
TEST(ServerTree, DirectoryBatchesMatchSingleAdds) {
    ServerDataList one, batch;
    std::vector<ServerDataList::DirEntry> dirs;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("d" + std::to_string(i));
    for (int i = 0; i < 150; ++i) {
        const uint16_t id = i < 140 ? static_cast<uint16_t>(i * 470) : static_cast<uint16_t>((i - 140) * 470);  // the last ten repeat
        dirs.push_back(ServerDataList::DirEntry{static_cast<uint16_t>(i % 7), id, 0, 10, names[i].c_str()});
        ASSERT_EQ(0, one.AddDirectory(dirs.back().parent, id, 0, 10, names[i].c_str()));
    }
    ASSERT_TRUE(batch.AddDirectories(dirs.data(), dirs.size()));
    auto walk = [](ServerDataList& t) {
        std::vector<std::string> out;
        ServerData* p = nullptr;
        for (t.GetDirData(p); p; t.GetDirData(p)) out.push_back(std::to_string(p->GetDirID()) + ":" + p->GetName());
        return out;
    };
    EXPECT_EQ(walk(one), walk(batch));
    EXPECT_EQ(140, batch.GetDirCount());
    EXPECT_STREQ("d140", batch.GetDirById(0)->GetName());
    batch.ClearDirectory();
    EXPECT_EQ(nullptr, batch.GetDirById(470));
    ASSERT_EQ(0, batch.AddDirectory(1, 470, 0, 10, "again"));
    EXPECT_STREQ("again", batch.GetDirById(470)->GetName());
    EXPECT_EQ(1, batch.GetDirCount());
}

}  // namespace
