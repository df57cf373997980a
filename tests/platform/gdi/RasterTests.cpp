// Raster operations, colour/monochrome conversion, stretching, colour keys
// and alpha blending, pixel by pixel on tiny surfaces.
#include "GdiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace gditest;

namespace {

struct RopCase {
    const char* name;
    DWORD rop;
    std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> expect;
};

TEST(Raster, EveryRasterOperationFollowsItsTruthTable) {
    const uint32_t P = 0x0050A0C0;  // brush colour RGB(0x50,0xA0,0xC0) as a pixel
    const uint32_t S = 0x12F0330F, D = 0x345599AA;
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
        // DSPDxax, the mask-through-pattern operation, by its index only.
        {"0xE20746", 0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return (s & p) | (~s & d); }},
        {"0x960000 (PSDxx)", 0x00960000, [](uint32_t p, uint32_t s, uint32_t d) { return p ^ s ^ d; }},
    };
    Canvas src(3, 2), dst(5, 4);
    HBRUSH brush = CreateSolidBrush(RGB(0x50, 0xA0, 0xC0));
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    for (const RopCase& c : cases) {
        SCOPED_TRACE(c.name);
        src.Fill(S);
        dst.Fill(D);
        ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 3, 2, src.dc(), 0, 0, c.rop));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                EXPECT_EQ(dst.at(x, y), inside ? c.expect(P, S, D) : D) << "at " << x << "," << y;
            }
        }
    }
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
}

TEST(Raster, ColourToMonochromeMarksTheSourceBackground) {
    Canvas src(4, 1);
    src.at(0, 0) = 0x00FF0000;  // red: the background below
    src.at(1, 0) = 0x0000FF00;
    src.at(2, 0) = 0x00FF0000;
    src.at(3, 0) = 0x00FF0001;  // near but not equal
    SetBkColor(src.dc(), RGB(255, 0, 0));
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY));
    BYTE bits[2] = {0, 0};
    ASSERT_EQ(GetBitmapBits(mono, 2, bits), 2);
    EXPECT_EQ(bits[0] & 0xF0, 0xA0);  // 1010: background pixels are 1
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(Raster, MonochromeToColourUsesTextAndBackgroundColours) {
    const BYTE rows[2 * 2] = {0xA0, 0, 0x50, 0};  // 1010 / 0101, rows padded to 2 bytes
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    Canvas dst(4, 2);
    SetTextColor(dst.dc(), RGB(255, 0, 0));  // 0 bits
    SetBkColor(dst.dc(), RGB(0, 0, 255));    // 1 bits
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 2, monoDc, 0, 0, SRCCOPY));
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    const uint32_t expect[2][4] = {{blue, red, blue, red}, {red, blue, red, blue}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.rgb(x, y), expect[y][x]) << x << "," << y;

    // The classic sprite: AND a mask (white = keep), then OR the image.
    Canvas scene(4, 1, 0x00336699);
    SetTextColor(scene.dc(), RGB(0, 0, 0));
    SetBkColor(scene.dc(), RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(scene.dc(), 0, 0, 4, 1, monoDc, 0, 0, SRCAND));
    Canvas sprite(4, 1, 0);
    sprite.at(1, 0) = 0x00ABCDEF;
    sprite.at(3, 0) = 0x00123456;
    ASSERT_TRUE(BitBlt(scene.dc(), 0, 0, 4, 1, sprite.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(scene.rgb(0, 0), 0x336699u);
    EXPECT_EQ(scene.rgb(1, 0), 0xABCDEFu);
    EXPECT_EQ(scene.rgb(2, 0), 0x336699u);
    EXPECT_EQ(scene.rgb(3, 0), 0x123456u);
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(Raster, BlitsStayInsideSurfacesAndClip) {
    Canvas src(2, 2, 0x00FFFFFF), dst(4, 4, 0);
    // Partly outside both surfaces: only the overlap is copied.
    ASSERT_TRUE(BitBlt(dst.dc(), 3, 3, 5, 5, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.CountNot(0), 1);
    EXPECT_EQ(dst.rgb(3, 3), 0xFFFFFFu);
    dst.Fill(0);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 4, src.dc(), -1, -1, SRCCOPY));
    RECT ink = dst.Ink(0);
    EXPECT_EQ(ink.left, 1);
    EXPECT_EQ(ink.top, 1);
    EXPECT_EQ(ink.right, 3);
    EXPECT_EQ(ink.bottom, 3);
    // Overlapping copy within one surface moves the block intact.
    Canvas same(4, 4, 0);
    for (int i = 0; i < 4; ++i) same.at(i, 0) = same.at(i, 1) = uint32_t(i + 1);
    ASSERT_TRUE(BitBlt(same.dc(), 1, 1, 3, 2, same.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(same.at(1, 2), 1u);
    EXPECT_EQ(same.at(3, 2), 3u);
    EXPECT_EQ(same.at(3, 1), 3u);
}

// A blit within one surface under a clip with holes comes out as if the
// whole source had been read before anything was written.
TEST(Raster, OverlappingBlitsWithinOneSurfaceReadTheOriginal) {
    struct Move {
        int dx, dy;
    };
    const Move moves[] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {3, -2}, {-2, 1}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "move " << m.dx << "," << m.dy);
        Canvas c(8, 8);
        auto original = [](int x, int y) { return uint32_t(y * 8 + x + 1); };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.at(x, y) = original(x, y);
        // A clip with holes narrower than the moves: a column and a row left out.
        HRGN clip = CreateRectRgn(0, 0, 8, 8), hole = CreateRectRgn(3, 0, 4, 8), row = CreateRectRgn(0, 4, 8, 5);
        CombineRgn(clip, clip, hole, RGN_DIFF);
        CombineRgn(clip, clip, row, RGN_DIFF);
        SelectClipRgn(c.dc(), clip);
        ASSERT_TRUE(BitBlt(c.dc(), m.dx, m.dy, 8, 8, c.dc(), 0, 0, SRCCOPY));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int sx = x - m.dx, sy = y - m.dy;
                const bool written = PtInRegion(clip, x, y) && sx >= 0 && sx < 8 && sy >= 0 && sy < 8;
                EXPECT_EQ(c.at(x, y), written ? original(sx, sy) : original(x, y)) << "at " << x << "," << y;
            }
        }
        SelectClipRgn(c.dc(), nullptr);
        DeleteObject(clip);
        DeleteObject(hole);
        DeleteObject(row);
    }
}

TEST(Raster, StretchBltIsNearestNeighbourAndMirrors) {
    Canvas src(2, 2);
    src.at(0, 0) = 1;
    src.at(1, 0) = 2;
    src.at(0, 1) = 3;
    src.at(1, 1) = 4;
    Canvas dst(4, 4);
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
    const uint32_t up[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), up[y][x]) << x << "," << y;

    dst.Fill(0);
    // Mirrored: the rectangle x+width+1 .. x, i.e. columns 0 and 1.
    ASSERT_TRUE(StretchBlt(dst.dc(), 1, 0, -2, 2, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 2u);
    EXPECT_EQ(dst.at(1, 0), 1u);
    EXPECT_EQ(dst.at(0, 1), 4u);
    EXPECT_EQ(dst.at(2, 0), 0u);

    Canvas big(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) big.at(x, y) = uint32_t(y * 4 + x);
    Canvas small(2, 2);
    ASSERT_TRUE(StretchBlt(small.dc(), 0, 0, 2, 2, big.dc(), 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(small.at(0, 0), 0u);
    EXPECT_EQ(small.at(1, 0), 2u);
    EXPECT_EQ(small.at(0, 1), 8u);
    EXPECT_EQ(small.at(1, 1), 10u);
}

TEST(Raster, TransparentBltSkipsTheKeyColour) {
    Canvas src(2, 1);
    src.at(0, 0) = 0x00FF00FF;  // magenta key
    src.at(1, 0) = 0x00102030;
    Canvas dst(4, 1, 0x00777777);
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.rgb(0, 0), 0x777777u);
    EXPECT_EQ(dst.rgb(1, 0), 0x777777u);
    EXPECT_EQ(dst.rgb(2, 0), 0x102030u);
    EXPECT_EQ(dst.rgb(3, 0), 0x102030u);
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, -1, 1, src.dc(), 0, 0, 1, 1, 0));
}

// Rows of every length up to five groups of eight, at three alignments, with
// groups wholly keyed, wholly drawn and mixed, and the key carried with and
// without a top byte (which the key ignores): each pixel is the source's, all
// 32 bits of it, or the untouched destination.
TEST(Raster, TransparentBltKeysEachPixelOfAnyRun) {
    const uint32_t key = 0x00FF00FF;
    for (int width = 1; width <= 40; ++width) {
        for (int offset = 0; offset < 3; ++offset) {
            SCOPED_TRACE(testing::Message() << "width " << width << " at x " << offset);
            Canvas src(width, 1);
            for (int x = 0; x < width; ++x) {
                const int group = x / 8;
                const bool keyed = group % 3 == 0 || (group % 3 == 2 && (x * 5) % 3 != 0);
                const uint32_t top = (x % 4 == 1) ? 0xFF000000u : (x % 4 == 2) ? 0x01000000u : 0;
                src.at(x, 0) = top | (keyed ? key : 0x00100000u + uint32_t(x) * 0x0301u);
            }
            Canvas dst(width + 4, 1, 0x00777777);
            ASSERT_TRUE(TransparentBlt(dst.dc(), offset, 0, width, 1, src.dc(), 0, 0, width, 1, RGB(255, 0, 255)));
            for (int x = 0; x < width + 4; ++x) {
                const bool inside = x >= offset && x < offset + width;
                const uint32_t s = inside ? src.at(x - offset, 0) : 0;
                const uint32_t expected = inside && (s & 0xFFFFFF) != key ? s : 0x00777777u;
                EXPECT_EQ(dst.at(x, 0), expected) << "pixel " << x;
            }
        }
    }
}

// A copy and a keyed copy from another surface, partly off that surface,
// under a clip of two pieces with a hole between them: each destination
// pixel is the source's exactly where it lies inside the clip and on the
// source (and, keyed, is not the key), and untouched everywhere else.
TEST(Raster, BlitsFromAnotherSurfaceFollowTheClipAndTheSourcesEdges) {
    const uint32_t key = 0x00FF00FF, background = 0x00123456;
    Canvas src(9, 7);
    auto pattern = [&](int x, int y) { return (x + y) % 4 == 0 ? key : 0xFF000000u | uint32_t(x * 0x10203 + y * 0x30201); };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) src.at(x, y) = pattern(x, y);
    const RECT pieces[] = {{1, 1, 6, 5}, {8, 2, 14, 9}};
    auto clipped = [&](int x, int y) {
        for (const RECT& r : pieces)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    struct Case {
        const char* what;
        bool keyed;
        int x, y, sx, sy;  // the destination's corner and the source's
    };
    const Case cases[] = {
        {"copy", false, 0, 0, 0, 0},
        {"copy, the source starting above and left of its surface", false, 2, 1, -2, -3},
        {"copy, running off the source's right and bottom", false, 6, 3, 3, 2},
        {"keyed", true, 0, 0, 0, 0},
        {"keyed, the source starting above and left of its surface", true, 2, 1, -2, -3},
        {"keyed, running off the source's right and bottom", true, 6, 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas dst(16, 12, background);
        HRGN a = CreateRectRgn(pieces[0].left, pieces[0].top, pieces[0].right, pieces[0].bottom);
        HRGN b = CreateRectRgn(pieces[1].left, pieces[1].top, pieces[1].right, pieces[1].bottom);
        SelectClipRgn(dst.dc(), a);
        ExtSelectClipRgn(dst.dc(), b, RGN_OR);
        DeleteObject(a);
        DeleteObject(b);
        const int w = 9, h = 7;
        if (c.keyed)
            ASSERT_TRUE(TransparentBlt(dst.dc(), c.x, c.y, w, h, src.dc(), c.sx, c.sy, w, h, RGB(255, 0, 255)));
        else
            ASSERT_TRUE(BitBlt(dst.dc(), c.x, c.y, w, h, src.dc(), c.sx, c.sy, SRCCOPY));
        int wrong = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int sx = x - c.x + c.sx, sy = y - c.y + c.sy;
                const bool reached = x >= c.x && x < c.x + w && y >= c.y && y < c.y + h && clipped(x, y) &&
                                     sx >= 0 && sx < 9 && sy >= 0 && sy < 7;
                uint32_t expected = background;
                if (reached && !(c.keyed && (pattern(sx, sy) & 0xFFFFFF) == key)) expected = pattern(sx, sy);
                if (dst.at(x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << dst.at(x, y) << " not " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Copies of large rectangles into a surface far bigger than the caches store
// around them: at any alignment, width and clipping, and from the surface
// onto itself, exactly the source's 32-bit pixels land and nothing beside.
TEST(Raster, LargeCopiesIntoHugeSurfacesLandExactly) {
    const uint32_t background = 0x00ABCDEF;
    Canvas big(2048, 2100, background);  // over 16 MB
    Canvas src(300, 80);
    auto pattern = [](int x, int y) { return uint32_t(x * 7 + y * 131) | (x % 3 ? 0xFF000000u : 0u); };
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x) src.at(x, y) = pattern(x, y);
    struct Case {
        int x, y, w, h;
    };
    // Whole, shifted by one and three pixels, past the right edge, and one
    // too small to take the other path.
    const Case cases[] = {{0, 0, 300, 80}, {1, 5, 299, 80}, {3, 2000, 300, 80}, {1900, 7, 300, 80}, {5, 300, 120, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " size " << c.w << "x" << c.h);
        big.Fill(background);
        ASSERT_TRUE(BitBlt(big.dc(), c.x, c.y, c.w, c.h, src.dc(), 0, 0, SRCCOPY));
        int wrong = 0;
        for (int y = std::max(0, c.y - 1); y < std::min(big.height(), c.y + c.h + 1); ++y) {
            for (int x = std::max(0, c.x - 4); x < std::min(big.width(), c.x + c.w + 4); ++x) {
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                wrong += big.at(x, y) != (inside ? pattern(x - c.x, y - c.y) : background);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Onto itself, overlapping, one pixel to the right.
    big.Fill(background);
    BitBlt(big.dc(), 10, 10, 300, 80, src.dc(), 0, 0, SRCCOPY);
    ASSERT_TRUE(BitBlt(big.dc(), 11, 10, 300, 80, big.dc(), 10, 10, SRCCOPY));
    int wrong = 0;
    for (int y = 10; y < 90; ++y) {
        wrong += big.at(10, y) != pattern(0, y - 10);
        for (int x = 11; x < 311; ++x) wrong += big.at(x, y) != pattern(x - 11, y - 10);
    }
    EXPECT_EQ(wrong, 0);
}

// The documented AlphaBlend arithmetic, in floating point.
uint32_t BlendReference(uint32_t s, uint32_t d, int sca, bool perPixel) {
    uint32_t out = 0;
    double a = sca / 255.0;
    double srcAlpha = perPixel ? ((s >> 24) & 0xFF) * a / 255.0 : a;
    for (int shift = 0; shift < 32; shift += 8) {
        double sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        double v = perPixel ? sc * a + dc * (1 - srcAlpha) : sc * a + dc * (1 - a);
        out |= uint32_t(std::min(255.0, std::floor(v + 0.5))) << shift;
    }
    return out;
}

TEST(Raster, AlphaBlendFollowsTheFormula) {
    struct Case {
        uint32_t src, dst;
        int sca;
        bool perPixel;
    };
    const Case cases[] = {
        {0x00FF0000, 0x000000FF, 128, false}, {0x80402010, 0x00FFFFFF, 255, true},
        {0xFF102030, 0x00A0B0C0, 255, true},  {0x00000000, 0x00A0B0C0, 255, true},
        {0x40404040, 0x80808080, 100, true},  {0xC0806040, 0x20406080, 37, false},
        {0x7F7F0000, 0x0000FF00, 200, true},  {0x12345678, 0x9ABCDEF0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.src << " over " << c.dst << " sca " << std::dec << c.sca);
        // Wide enough for the four-pixel path and the one-pixel tail.
        Canvas src(5, 1, c.src), dst(5, 1, c.dst);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(c.sca), BYTE(c.perPixel ? AC_SRC_ALPHA : 0)};
        ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 5, 1, src.dc(), 0, 0, 5, 1, bf));
        uint32_t expect = BlendReference(c.src, c.dst, c.sca, c.perPixel);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(dst.at(x, 0), dst.at(0, 0)) << "pixel " << x;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            int got = int((dst.at(4, 0) >> shift) & 0xFF), want = int((expect >> shift) & 0xFF);
            EXPECT_NEAR(got, want, 1) << "channel at bit " << shift;
        }
    }
    Canvas src(2, 2), dst(2, 2);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 1, 1, 2, 2, bf));  // source leaves the bitmap
    bf.BlendOp = 1;
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, bf));
}

// Rows are blended several pixels at a time with a pixel-at-a-time tail:
// each pixel must come out exactly as it does alone, wherever it falls in
// the row, including groups that are all opaque or all clear.
TEST(Raster, AlphaBlendGivesEachPixelTheSameResultAnywhereInARow) {
    constexpr int kWidth = 45;  // several 8- and 4-pixel groups and a tail
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<uint32_t> srcRow(kWidth), dstRow(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        uint32_t s = next();
        if (x >= 8 && x < 16) s |= 0xFF000000u;                      // a wholly opaque group
        if (x >= 16 && x < 24) s = 0;                                // a wholly clear group
        if (x >= 24 && x < 32) s = (s & 0x00FFFFFFu) | 0x01000000u;  // nearly clear, colour left in
        srcRow[size_t(x)] = s;
        dstRow[size_t(x)] = next();
    }
    for (BYTE sca : {BYTE(255), BYTE(128), BYTE(1)}) {
        SCOPED_TRACE(testing::Message() << "constant alpha " << int(sca));
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, sca, AC_SRC_ALPHA};
        // The row starts one pixel in on both sides, so the groups do not
        // start at the bitmap's first pixel.
        Canvas src(kWidth + 1, 1), dst(kWidth + 1, 1);
        for (int x = 0; x < kWidth; ++x) {
            src.at(x + 1, 0) = srcRow[size_t(x)];
            dst.at(x + 1, 0) = dstRow[size_t(x)];
        }
        ASSERT_TRUE(AlphaBlend(dst.dc(), 1, 0, kWidth, 1, src.dc(), 1, 0, kWidth, 1, bf));
        for (int x = 0; x < kWidth; ++x) {
            Canvas one(1, 1, dstRow[size_t(x)]), from(1, 1, srcRow[size_t(x)]);
            ASSERT_TRUE(AlphaBlend(one.dc(), 0, 0, 1, 1, from.dc(), 0, 0, 1, 1, bf));
            EXPECT_EQ(dst.at(x + 1, 0), one.at(0, 0))
                << "pixel " << x << ": " << std::hex << srcRow[size_t(x)] << " over " << dstRow[size_t(x)];
        }
    }
}

}  // namespace
