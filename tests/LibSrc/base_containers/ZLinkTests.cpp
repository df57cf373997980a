#include "Base/ZLink.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible<ZLink<int, 4, 4>>::value, "ZLink owns its blocks");
static_assert(!std::is_copy_assignable<ZLink<int, 4, 4>>::value, "ZLink owns its blocks");

template <class L>
std::vector<int> Contents(const L& list) {
    std::vector<int> out;
    int* rec = nullptr;
    void* pos = nullptr;
    do {
        list.GetNext(rec, pos);
        if (rec) out.push_back(*rec);
    } while (pos);
    return out;
}

// Gives every node address a stable name: the order in which it was first filled.
class SlotNames {
public:
    int Of(const int* record) {
        auto it = m_ids.find(record);
        if (it != m_ids.end()) return it->second;
        int id = static_cast<int>(m_ids.size());
        m_ids.emplace(record, id);
        return id;
    }

private:
    std::map<const int*, int> m_ids;
};

TEST(ZLink, ReuseOrderFollowsTheEngine) {
    // 'A': add value, expecting it in `slot` (a new slot gets the next name).
    // 'R': remove by value, expecting `result`.
    struct Op {
        char kind;
        int value;
        int32 result;
        int slot;
        std::vector<int> contents;
        uint32 allocated;
    };
    const Op ops[] = {
        {'A', 10, 0, 0, {10}, 3},
        {'A', 20, 0, 1, {10, 20}, 3},
        {'A', 30, 0, 2, {10, 20, 30}, 5},  // filled the last free node: a block of 2
        {'R', 10, 0, -1, {20, 30}, 5},     // the front node goes behind the chain
        {'A', 40, 0, 3, {20, 30, 40}, 5},  // never-used nodes come first
        {'A', 50, 0, 4, {20, 30, 40, 50}, 5},
        {'A', 60, 0, 0, {20, 30, 40, 50, 60}, 7},  // then the removed one
        {'R', 60, 0, -1, {20, 30, 40, 50}, 7},     // removed from the end...
        {'A', 70, 0, 0, {20, 30, 40, 50, 70}, 7},  // ...is reused first
        {'R', 30, 0, -1, {20, 40, 50, 70}, 7},     // from the middle
        {'A', 80, 0, 5, {20, 40, 50, 70, 80}, 7},
        {'R', 99, ZFAIL, -1, {20, 40, 50, 70, 80}, 7},  // not in the list
        {'A', 90, 0, 6, {20, 40, 50, 70, 80, 90}, 7},
        {'A', 91, 0, 2, {20, 40, 50, 70, 80, 90, 91}, 9},
    };
    ZLink<int, 3, 2> list;
    SlotNames names;
    int step = 0;
    for (const Op& op : ops) {
        SCOPED_TRACE(step++);
        if (op.kind == 'A') {
            ASSERT_EQ(list.Add(op.value), op.result);
            EXPECT_EQ(names.Of(list.GetTail()), op.slot);
        } else {
            EXPECT_EQ(list.RemoveValue(op.value), op.result);
        }
        EXPECT_EQ(Contents(list), op.contents);
        EXPECT_EQ(list.GetCount(), op.contents.size());
        EXPECT_EQ(list.GetAllocatedCount(), op.allocated);
    }
}

TEST(ZLink, SixteenFitTheFirstBlockAndTheSixteenthAddGrows) {
    ZLink<int, 16, 4> list;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(list.Add(i), 0);
    EXPECT_EQ(list.GetAllocatedCount(), 16u);
    ASSERT_EQ(list.Add(15), 0);
    EXPECT_EQ(list.GetAllocatedCount(), 20u);
    // Walking the raw chain from the first node for the used count.
    auto* node = list.GetFirstNode();
    for (int i = 0; i < 16; ++i, node = node->next) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value, i);
    }
}

TEST(ZLink, RemoveRefusesEmptyListsAndStrangers) {
    ZLink<int, 4, 4> list;
    EXPECT_EQ(list.RemoveValue(1), ZFAIL);
    int outside = 5;
    EXPECT_EQ(list.Remove(&outside), ZFAIL);
    list.Add(1);
    list.Add(2);
    EXPECT_EQ(list.Remove(&outside), ZFAIL);
    // A removed record is spare storage, not a member.
    int* first = list.GetHead();
    EXPECT_EQ(list.Remove(first), 0);
    EXPECT_EQ(list.Remove(first), ZFAIL);
    EXPECT_EQ(Contents(list), std::vector<int>{2});
}

TEST(ZLink, MoveBeforeAndAfter) {
    struct Case {
        bool after;
        int record;
        int target;
        int32 result;
        std::vector<int> contents;
        int head;
        int tail;
    };
    const Case cases[] = {
        {true, 1, 5, 0, {2, 3, 4, 5, 1}, 2, 1},
        {false, 5, 1, 0, {5, 1, 2, 3, 4}, 5, 4},
        {true, 2, 4, 0, {1, 3, 4, 2, 5}, 1, 5},
        {false, 4, 2, 0, {1, 4, 2, 3, 5}, 1, 5},
        {false, 3, 4, 0, {1, 2, 3, 4, 5}, 1, 5},  // already there
        {true, 4, 3, 0, {1, 2, 3, 4, 5}, 1, 5},
        {false, 2, 1, 0, {2, 1, 3, 4, 5}, 2, 5},  // neighbours swap
        {true, 4, 5, 0, {1, 2, 3, 5, 4}, 1, 4},
        {true, 3, 3, 0, {1, 2, 3, 4, 5}, 1, 5},   // the same record: nothing to do
        {true, 9, 3, ZFAIL, {1, 2, 3, 4, 5}, 1, 5},
        {false, 3, 9, ZFAIL, {1, 2, 3, 4, 5}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record << (c.after ? " after " : " before ") << c.target);
        ZLink<int, 2, 2> list;
        for (int v = 1; v <= 5; ++v) list.Add(v);
        int stranger = 9;
        int* record = c.record == 9 ? &stranger : list.Find(c.record);
        int* target = c.target == 9 ? &stranger : list.Find(c.target);
        EXPECT_EQ(c.after ? list.MoveAfter(record, target) : list.MoveBefore(record, target), c.result);
        EXPECT_EQ(Contents(list), c.contents);
        EXPECT_EQ(*list.GetHead(), c.head);
        EXPECT_EQ(*list.GetTail(), c.tail);
        // Appending after a move still lands at the tail.
        list.Add(6);
        EXPECT_EQ(*list.GetTail(), 6);
        EXPECT_EQ(list.GetCount(), 6u);
    }
}

TEST(ZLink, ClearKeepsStorageForReuse) {
    ZLink<int, 2, 2> list;
    std::vector<int*> slots;
    for (int v = 0; v < 5; ++v) {
        list.Add(v);
        slots.push_back(list.GetTail());
    }
    const uint32 allocated = list.GetAllocatedCount();
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_TRUE(Contents(list).empty());
    for (int v = 0; v < 5; ++v) {
        list.Add(v + 100);
        EXPECT_EQ(list.GetTail(), slots[v]);
    }
    EXPECT_EQ(list.GetAllocatedCount(), allocated);
}

TEST(ZLink, IterationEndsWithTheLastRecordAndANullPosition) {
    ZLink<int, 4, 4> list;
    int* rec = reinterpret_cast<int*>(1);
    void* pos = nullptr;
    list.GetNext(rec, pos);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(pos, nullptr);

    for (int v = 1; v <= 3; ++v) list.Add(v);
    std::vector<std::pair<int, bool>> seen;  // value, position non-null
    pos = nullptr;
    do {
        list.GetNext(rec, pos);
        ASSERT_NE(rec, nullptr);
        seen.emplace_back(*rec, pos != nullptr);
    } while (pos);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, false}}));
}

TEST(ZLink, RemovingTheNotedRecordDuringIterationIsSafe) {
    // The area code notes the next position, then removes the current record.
    ZLink<int, 2, 2> list;
    for (int v = 1; v <= 6; ++v) list.Add(v);
    int* rec = nullptr;
    void* pos = nullptr;
    do {
        list.GetNext(rec, pos);
        if (rec && *rec % 2 == 0) {
            EXPECT_EQ(list.Remove(rec), 0);
        }
    } while (pos);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 3, 5}));
}

}  // namespace
