/*
 * Pins down ZRandom's word generator against fixed outputs and against a bit-by-bit model of the
 * register, and checks ZRandom_List's draws. Random(mask, seed, count, out) writes count
 * successive words, each made from the one before. It returns the last word written, or the seed
 * when it writes nothing. RandomGenerator fills bytes from the same word stream.
 * ZRandom_List::Init sets the list size, and Random(k, n) puts k distinct values below n into the
 * first k entries.
 */
#include "Base/ZRandom.h"
#include "Base/ZRandom_List.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible<ZRandom_List>::value, "ZRandom_List owns its array");

TEST(ZRandom, KnownVectors) {
    uint32 out[2] = {0, 0};
    EXPECT_EQ(ZRandom::Random(ZRandom::MASK, 1, 1, out), 0x06908F19u);
    EXPECT_EQ(out[0], 0x06908F19u);
    EXPECT_EQ(ZRandom::Random(ZRandom::MASK, 0x12345678, 2, out), 0xFD252B4Du);
    // The words form a chain: out[0] follows the seed and out[1] follows out[0], as the next check
    // confirms.
    EXPECT_EQ(out[0], 0x78DE69D9u);
    EXPECT_EQ(out[1], 0xFD252B4Du);
    // Continuing from the first word gives the second.
    EXPECT_EQ(ZRandom::Random(ZRandom::MASK, 0x78DE69D9, 1, out), 0xFD252B4Du);
}

TEST(ZRandom, NothingIsWrittenForAnEmptyCount) {
    uint32 out = 0xABCDEF01;
    // A zero count writes nothing and returns the seed unchanged; a null buffer is treated the
    // same way.
    EXPECT_EQ(ZRandom::Random(ZRandom::MASK, 7, 0, &out), 7u);
    EXPECT_EQ(out, 0xABCDEF01u);
    EXPECT_EQ(ZRandom::Random(ZRandom::MASK, 7, 1, nullptr), 7u);
}

TEST(ZRandom, RandomStaysBelowNAndZeroIsRefused) {
    // Random(n) returns a value below n; n = 0 has no such value and gives 0.
    EXPECT_EQ(ZRandom::Random(0), 0u);
    for (uint32 n : {1u, 2u, 3u, 52u, 1000u, 0xFFFFFFFFu})
        for (int i = 0; i < 50; ++i) EXPECT_LT(ZRandom::Random(n), n);
}

TEST(ZRandom, GeneratorWritesExactlyTheSizeAndTheTailOfOneMoreWord) {
    const uint32 seed = 0x12345678;
    for (int size : {0, 1, 3, 4, 6, 8, 9, 11}) {
        SCOPED_TRACE(size);
        unsigned char buf[4 + 16 + 4];
        std::memset(buf, 0xAA, sizeof buf);
        ZRandom::RandomGenerator(buf + 4, size, seed);

        uint32 words[4] = {};
        // size/4 + 1 words cover every byte even when size is a multiple of 4: size 8 asks for 3
        // words (12 bytes) and compares the first 8.
        ZRandom::Random(ZRandom::MASK, seed, size / 4 + 1, words);
        unsigned char expected[16];
        std::memcpy(expected, words, sizeof words);
        EXPECT_EQ(std::memcmp(buf + 4, expected, static_cast<size_t>(size)), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0xAA) << "guard before, byte " << i;
        for (int i = 4 + size; i < static_cast<int>(sizeof buf); ++i) EXPECT_EQ(buf[i], 0xAA) << "guard at " << i;
    }
    // From a fresh seed too, only `size` bytes change.
    unsigned char buf[12];
    std::memset(buf, 0xAA, sizeof buf);
    // Without a seed the bytes cannot be predicted, so only the guard bytes outside buf[2..7] are
    // checked.
    ZRandom::RandomGenerator(buf + 2, 6);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xAA);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(buf[i], 0xAA);
}

TEST(ZRandomList, PartialShuffleGivesDistinctValues) {
    ZRandom_List list;
    ASSERT_EQ(list.Init(52), 0);
    for (int round = 0; round < 20; ++round) {
        // Each round draws 13 of 52; a set of size 13 shows that no value repeats.
        ASSERT_EQ(list.Random(13, 52), 0);
        std::set<uint32> drawn(list.GetBuff(), list.GetBuff() + 13);
        EXPECT_EQ(drawn.size(), 13u);
        EXPECT_LT(*drawn.rbegin(), 52u);
    }
    // A full shuffle is a permutation.
    ASSERT_EQ(list.Random(52, 52), 0);
    std::vector<uint32> all(list.GetBuff(), list.GetBuff() + 52);
    std::sort(all.begin(), all.end());
    std::vector<uint32> identity(52);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(all, identity);
}

TEST(ZRandomList, ZeroDrawsLeaveTheIdentity) {
    ZRandom_List list;
    ASSERT_EQ(list.Init(10), 0);
    ASSERT_EQ(list.Random(0, 7), 0);
    for (uint32 i = 0; i < 7; ++i) EXPECT_EQ(list.GetBuff()[i], i);
}

TEST(ZRandomList, OutOfRangeRequestsAreRefusedWithoutTouchingEntries) {
    ZRandom_List list;
    ASSERT_EQ(list.Init(8), 0);
    ASSERT_EQ(list.Random(0, 8), 0);
    const struct {
        int k, n;
    } bad[] = {{0, 9}, {9, 9}, {5, 4}, {-1, 4}, {0, -1}};
    for (const auto& c : bad) {
        SCOPED_TRACE(testing::Message() << c.k << "," << c.n);
        EXPECT_EQ(list.Random(c.k, c.n), ZFAIL);
        for (uint32 i = 0; i < 8; ++i) EXPECT_EQ(list.GetBuff()[i], i);
    }
    EXPECT_EQ(list.Init(-1), ZFAIL);
    EXPECT_EQ(list.GetCount(), 0);
    // After the failed Init the list holds nothing, so only an empty draw succeeds.
    EXPECT_EQ(list.Random(0, 0), 0);  // an empty draw from an empty list
    EXPECT_EQ(list.Random(1, 1), ZFAIL);
}

}  // namespace

namespace {

// The register as the engine defines it, one step at a time.
uint32 ReferenceWord(uint32 mask, uint32 state) {
    // Each of the 32 steps shifts left and feeds in the parity of the masked bits, so one call
    // moves a whole word ahead: with mask 3 and state 1, the first step gives parity 1 and state
    // 3.
    for (int i = 0; i < 32; ++i) {
        uint32 x = state & mask, parity = 0;
        while (x) {
            parity ^= x & 1;
            x >>= 1;
        }
        state = (state << 1) | parity;
    }
    return state;
}

TEST(ZRandom, MatchesTheRegisterForManySeedsAndMasks) {
    uint32 seed = 0x9E3779B9;
    for (uint32 mask : {ZRandom::MASK, 0x80200003u}) {
        for (int i = 0; i < 2000; ++i) {
            // A linear congruential step varies the seed, so 2000 different seeds are tried for
            // each mask.
            seed = seed * 1664525u + 1013904223u;
            uint32 out[3];
            ZRandom::Random(mask, seed, 3, out);
            uint32 expected = ReferenceWord(mask, seed);
            ASSERT_EQ(out[0], expected) << std::hex << "mask " << mask << " seed " << seed;
            // Each expected word is computed from the previous one, mirroring the generator's
            // chaining.
            expected = ReferenceWord(mask, expected);
            ASSERT_EQ(out[1], expected);
            ASSERT_EQ(out[2], ReferenceWord(mask, expected));
        }
    }
}

}  // namespace
