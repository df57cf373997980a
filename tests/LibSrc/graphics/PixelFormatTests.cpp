// Colour modes, the colour functions and the pixel buffer layout.
#include "GraphicsTestUtil.h"

#include "graphics/ColorFunc.h"
#include "graphics/ZGraph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

// Selecting R5G6B5 first makes rgb and color16b both pack 5-6-5, so each row checks all three
// packers against the same inputs. Worked: (8, 4, 8) keeps one high bit per channel, 0x0800 +
// 0x0020 + 0x0001 = 0x0821, and the 5-5-5 form gives 0x0400 + 0 + 0x0001 = 0x0401; (7, 3, 7) has
// no bit above the dropped ones and packs to 0.
TEST(ColorFunc, PackersAndUnpackersAreExact) {
    RegisterColorFunc(OSTREL_COLOR_R5G6B5);
    struct Case {
        BYTE r, g, b;
        DWORD rgb565;
        WORD pack555;
    };
    const Case cases[] = {
        {255, 255, 255, 0xFFFF, 0x7FFF},
        {8, 4, 8, 0x0821, 0x0401},
        {7, 3, 7, 0x0000, 0x0000},
        {255, 0, 0, 0xF800, 0x7C00},
        {0, 255, 0, 0x07E0, 0x03E0},
        {0, 0, 255, 0x001F, 0x001F},
        {0x12, 0x34, 0x56, ((0x12 & 0xF8) << 8) | ((0x34 & 0xFC) << 3) | (0x56 >> 3), 
         static_cast<WORD>(((0x12 & 0xF8) << 7) | ((0x34 & 0xF8) << 2) | (0x56 >> 3))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rgb565, rgb(c.r, c.g, c.b)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(c.rgb565, color16b(c.r, c.g, c.b));
        EXPECT_EQ(c.pack555, ColorPack555(c.r, c.g, c.b));
    }
    // color24b widens each channel by shifting only and leaves the low bits zero, so white 0xFFFF
    // comes back as 0xF8, 0xFC, 0xF8 rather than 0xFF.
    EXPECT_EQ(0xF8FCF8u, color24b(0xFFFF));
    EXPECT_EQ(0x080408u, color24b(0x0821));

    RegisterColorFunc(true);  // the 16-bit pair only
    EXPECT_EQ(0xF8F8F8u, color24b(0xFFFF));  // bit 15 ignored
    // The bool form switched color16b to 5-5-5, so white packs to 0x7FFF here.
    EXPECT_EQ(0x7FFFu, color16b(255, 255, 255));
    EXPECT_EQ(0xFFFFu, rgb(255, 255, 255));  // rgb untouched

    RegisterColorFunc(OSTREL_COLOR_A1R5G5B5);
    EXPECT_EQ(0x7FFFu, rgb(255, 255, 255));  // the mode-6 packer does not set bit 15
    // RGB32 gives rgb a 0xRRGGBB packer and leaves the 16-bit pair as the bool form set it.
    RegisterColorFunc(OSTREL_COLOR_RGB32);
    EXPECT_EQ(0x123456u, rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(0x7FFFu, color16b(255, 255, 255));  // the 16-bit pair stays
    RegisterColorFunc(OSTREL_COLOR_ALPHA8);      // no change
    EXPECT_EQ(0x123456u, rgb(0x12, 0x34, 0x56));
    RegisterColorFunc(4);  // a number is a mode, not the bool form
    // Mode 4 brings back the 5-6-5 packer for rgb and color24b together, unlike the bool form
    // above.
    EXPECT_EQ(0xFFFFu, rgb(255, 255, 255));
    EXPECT_EQ(0xF8FCF8u, color24b(0xFFFF));
}

// Green loses its lowest bit and bit 15 is set for every nonzero case here. Worked: 0x0020 holds
// only green's lowest bit, which is dropped, so it becomes 0x8000, and 0x07E0 becomes 0x83E0;
// 0x0000 stays 0.
TEST(ColorFunc, R5G6B5ToA1R5G5B5) {
    const struct {
        WORD in, out;
    } cases[] = {{0x0000, 0x0000}, {0x0001, 0x8001}, {0xFFFF, 0xFFFF}, {0x07E0, 0x83E0}, {0x0020, 0x8000}, {0xF800, 0xFC00}};
    for (const auto& c : cases) EXPECT_EQ(c.out, ZGraph::R5G6B5_To_A1R5G5B5(c.in)) << std::hex << c.in;
}

// nPitch counts 16-bit pixels and is the width rounded up to a multiple of 4, so width 5 gives 8
// pixels and 16 bytes. An ALPHA8 buffer of the same width has as many bytes per row as the 16-bit
// one has pixels.
TEST(SpriteData, PitchAndHeader) {
    const struct {
        LONG width, pitch;
    } cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {6, 8}, {7, 8}, {8, 8}, {9, 12}};
    for (const auto& c : cases) {
        gfxtest::Buffer b = gfxtest::MakeBuffer(c.width, 3);
        ASSERT_TRUE(b);
        EXPECT_EQ(c.pitch, b->nPitch) << c.width;
        EXPECT_EQ(c.pitch * 2, b->nPitchBytes);
        gfxtest::Buffer a = gfxtest::MakeBuffer(c.width, 3, OSTREL_COLOR_ALPHA8);
        EXPECT_EQ(c.pitch, a->nPitchBytes);
    }
    // The last argument lands in dwFlags unchanged; a new buffer starts with one use, nothing
    // pending and zeroed reserved words.
    gfxtest::Buffer b(SpriteData_Create(5, 7, OSTREL_COLOR_R5G6B5, 0x1234));
    EXPECT_EQ(0x1234u, b->dwFlags);
    EXPECT_EQ(5, b->nWidth);
    EXPECT_EQ(7, b->nHeight);
    EXPECT_EQ(7, b->nRows);
    EXPECT_EQ(1u, b->dwUseCount);
    EXPECT_EQ(0u, b->dwPendingCount);
    EXPECT_EQ(OSTREL_COLOR_R5G6B5, b->nColorMode);
    EXPECT_EQ(0u, b->dwReserved[0]);
    EXPECT_EQ(0u, b->dwReserved[1]);
}

// Width 13 rounds to a pitch of 16 pixels (32 bytes), so each row start stays 8-byte aligned once
// the first one is.
TEST(SpriteData, RowsFollowThePitchAndNeverOverlapTheHeader) {
    for (LONG h : {1, 2, 3, 17}) {
        gfxtest::Buffer b = gfxtest::MakeBuffer(13, h);
        for (LONG y = 0; y < h; ++y) {
            EXPECT_EQ(SpriteBits(b.get()) + y * b->nPitchBytes, b->ppRows[y]);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->ppRows[y]) % 8) << "rows are 8-byte aligned";
        }
        // Writing every pixel of every row leaves the header and the table whole.
        for (LONG y = 0; y < h; ++y) memset(b->ppRows[y], 0xAB, static_cast<size_t>(b->nPitchBytes));
        EXPECT_EQ(13, b->nWidth);
        EXPECT_EQ(h, b->nHeight);
        for (LONG y = 0; y < h; ++y) EXPECT_EQ(SpriteBits(b.get()) + y * b->nPitchBytes, b->ppRows[y]);
        // The row table ends at or before the first pixel byte, which is why the memset above
        // could not touch it.
        EXPECT_GE(SpriteBits(b.get()), reinterpret_cast<BYTE*>(b->ppRows + h));
    }
}

// SpriteData_Create must return null for each case: the 15-bit and 32-bit modes and the value 7, a
// zero or negative side, and the very large sizes up to SPRITE_MAX_DIMENSION on both sides.
TEST(SpriteData, RefusesBadModesAndSizes) {
    const struct {
        LONG w, h;
        OSTREL_COLOR_MODE mode;
    } cases[] = {
        {4, 4, OSTREL_COLOR_A1R5G5B5}, {4, 4, OSTREL_COLOR_X1R5G5B5}, {4, 4, OSTREL_COLOR_RGB32},
        {4, 4, static_cast<OSTREL_COLOR_MODE>(7)}, {0, 4, OSTREL_COLOR_R5G6B5}, {4, 0, OSTREL_COLOR_R5G6B5},
        {-4, 4, OSTREL_COLOR_R5G6B5}, {4, -4, OSTREL_COLOR_R5G6B5}, {INT32_MAX, 2, OSTREL_COLOR_R5G6B5},
        {65535, 65535, OSTREL_COLOR_R5G6B5}, {SPRITE_MAX_DIMENSION, SPRITE_MAX_DIMENSION, OSTREL_COLOR_R5G6B5},
    };
    for (const auto& c : cases) EXPECT_EQ(nullptr, SpriteData_Create(c.w, c.h, c.mode, 0)) << c.w << "x" << c.h;
}

// std::set::insert reports false for a value already present, so any repeated qwSerial among the
// 50 buffers fails the test.
TEST(SpriteData, SerialsAreUnique) {
    std::set<uint64> serials;
    for (int i = 0; i < 50; ++i) {
        gfxtest::Buffer b = gfxtest::MakeBuffer(4, 4);
        EXPECT_TRUE(serials.insert(b->qwSerial).second);
    }
}

}  // namespace
