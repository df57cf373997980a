// The large-block hint keeps every byte of the block and of its neighbours.
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Each case advises a block of the arena and then checks all 24 MB, so a byte changed outside the
// block counts as well as one inside it.
TEST(Memory, WholeWriteAdviceKeepsEveryByte) {
    constexpr size_t kMB = size_t{1} << 20;
    constexpr size_t kArena = 24 * kMB;
    struct Case {
        const char* name;
        size_t offset, bytes;
    };
    const Case cases[] = {
        {"small block", 3, 4096},
        {"just below the large size", 17, 8 * kMB - 1},
        {"large, odd start and end", 4099, 12 * kMB + 77},
        {"large, whole arena", 0, kArena},
        {"empty", 100, 0},
    };
    std::vector<unsigned char> arena(kArena);
    // Mixes the index bits so nearby bytes differ; a zeroed or shifted range would show as wrong
    // bytes.
    auto pattern = [](size_t i) { return static_cast<unsigned char>((i * 131u) ^ (i >> 12)); };
    for (size_t i = 0; i < kArena; ++i) arena[i] = pattern(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AdviseWholeWrite(arena.data() + c.offset, c.bytes);
        size_t wrong = 0;
        for (size_t i = 0; i < kArena; ++i) wrong += arena[i] != pattern(i);
        EXPECT_EQ(wrong, 0u);
    }
    // A null block with a nonzero size must return without crashing.
    platform::AdviseWholeWrite(nullptr, 64 * kMB);

    // A fresh zeroed block stays zero after the advice and takes writes.
    const size_t bytes = 16 * kMB + 40;
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    ASSERT_NE(block, nullptr);
    platform::AdviseWholeWrite(block, bytes);
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    for (size_t i = 0; i < bytes; i += 4093) block[i] = 0x5A;
    size_t kept = 0;
    for (size_t i = 0; i < bytes; i += 4093) kept += block[i] == 0x5A;
    // Writes land at 0, 4093, 8186 and so on below 16777256 bytes, which is ceil(16777256 / 4093)
    // = 4100 positions.
    EXPECT_EQ(kept, (bytes + 4092) / 4093);
    std::free(block);
}

}  // namespace
