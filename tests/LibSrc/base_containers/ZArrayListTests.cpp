/*
 * Checks the growth and failure rules of ZArray and ZList, and the bit operations of ZState,
 * through what their public calls return. ZArray has 16 slots after Alloc. Realloc refuses the
 * current size and impossible sizes without touching the block, and keeps the leading elements
 * when it grows or shrinks. ZList starts at its first template argument, grows by its second when
 * an Add finds it full, and keeps its capacity across Clear.
 */
#include "Base/ZList.h"
#include "Base/ZState.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(!std::is_copy_constructible<ZArray<int>>::value, "ZArray owns its block");
static_assert(!std::is_copy_constructible<ZList<int, 16, 16>>::value, "ZList owns its block");

struct Record {
    uint16 id;
    char name[32];
};

TEST(ZArray, ReallocToTheSameSizeFailsAndChangesNothing) {
    ZArray<int> a;
    ASSERT_EQ(a.Alloc(), 0);
    EXPECT_EQ(a.GetSize(), 16);
    for (int i = 0; i < 16; ++i) a[i] = i * 3;
    int* before = a.GetData();
    // A request for the same size counts as a failure, yet the block and the data pointer stay
    // exactly as they were.
    EXPECT_EQ(a.Realloc(16), ZFAIL);
    EXPECT_EQ(a.GetData(), before);
    EXPECT_EQ(a.GetSize(), 16);
    ASSERT_EQ(a.Realloc(40), 0);
    EXPECT_EQ(a.GetSize(), 40);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], i * 3);
    ASSERT_EQ(a.Realloc(8), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], i * 3);
}

TEST(ZArray, RefusesSizesThatCannotBeAllocated) {
    ZArray<Record> a;
    ASSERT_EQ(a.Alloc(), 0);
    // Zero, negative and near-maximum counts are each refused, and the existing 16-slot block
    // survives every refusal.
    for (int n : {0, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(a.Realloc(n), ZFAIL);
        EXPECT_EQ(a.GetSize(), 16);
        EXPECT_NE(a.GetData(), nullptr);
    }
}

TEST(ZList, SeventeenthAddGrowsFromSixteenToThirtyTwo) {
    ZList<Record, 16, 16> list;
    EXPECT_EQ(list.GetSize(), 16);
    for (uint16 i = 0; i < 17; ++i) {
        Record r{i, {}};
        ASSERT_EQ(list.Add(r), 0);
        // Capacity stays 16 through the 16th Add (i = 15) and becomes 32 only on the 17th.
        EXPECT_EQ(list.GetSize(), i < 16 ? 16 : 32);
    }
    EXPECT_EQ(list.GetCount(), 17);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(list.GetData()[i].id, i);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSize(), 32);
}

TEST(ZList, GrowsByItsOwnStep) {
    ZList<int, 2, 3> list;
    const int sizes[] = {2, 2, 5, 5, 5, 8};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(list.Add(i), 0);
        // With a start of 2 and a step of 3, the third and sixth Adds find the list full, giving
        // 2, 5 and then 8.
        EXPECT_EQ(list.GetSize(), sizes[i]) << i;
    }
}

TEST(ZState, FlagsInOneValue) {
    ZState<unsigned char> s;
    s.Set(0x05);
    EXPECT_TRUE(s.Is(0x01));
    EXPECT_TRUE(s.Is(0x05));
    // Is needs every bit of its mask set, while IsAny needs only one: 0x05 has bit 0 but not bit
    // 1.
    EXPECT_FALSE(s.Is(0x03));
    EXPECT_TRUE(s.IsAny(0x03));
    s.Clear(0x01);
    EXPECT_EQ(s.GetValue(), 0x04);
    ZState<unsigned char> copy = s;  // a value type
    copy.Toggle(0x80);
    EXPECT_EQ(copy.GetValue(), 0x84);
    EXPECT_EQ(s.GetValue(), 0x04);
    EXPECT_NE(copy, s);
}

}  // namespace
