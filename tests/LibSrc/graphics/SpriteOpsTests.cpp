// The pixel operations against a per-pixel reference written from the
// operations' definitions, plus their fixed cases.
#include "GraphicsTestUtil.h"

#include "Base/ZDebugInternal.h"
#include "graphics/SpriteOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using gfxtest::Buffer;
using gfxtest::MakeBuffer;

// ---- reference formulas, one pixel at a time ----

uint16_t RefBlend(uint16_t s, uint16_t d, unsigned a) {
    // a is cut to 5 bits for red and blue and 6 bits for green, so a ≥ 252 gives the source and a
    // ≤ 3 gives the destination. Worked: 0xFFFF over 0 at 128 gives red (31 × 16 + 16 + 16) >> 5 =
    // 16 and green 32, which is 0x8410.
    const unsigned a5 = a >> 3, a6 = a >> 2;
    auto rb = [&](unsigned cs, unsigned cd) {
        // Adding 16 and then (u + (u >> 5)) >> 5 divides by about 31 with rounding.
        const unsigned u = cs * a5 + cd * (31 - a5) + 16;
        return (u + (u >> 5)) >> 5;
    };
    const unsigned r = rb(s >> 11, d >> 11);
    const unsigned b = rb(s & 0x1F, d & 0x1F);
    // Green is scaled by 16 and rounded with 512, and the shift by 10 after adding gsum >> 6
    // divides by about 63.
    const unsigned gsum = 16 * (((s >> 5) & 0x3F) * a6 + ((d >> 5) & 0x3F) * (63 - a6)) + 512;
    const unsigned g = (gsum + (gsum >> 6)) >> 10;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// grey is k spread over the three channels, with the low bit of red and of green left zero.
uint16_t RefAdditive(uint16_t src, uint16_t dst, unsigned k) {
    const unsigned grey = (k & 0xF0) << 8 | (k & 0xF8) << 3 | k >> 3;
    // Clearing bits 11 and 5, the low bits of red and green, leaves room for borrows and carries
    // between channels. The masks that follow the subtraction and the addition test and act on
    // those bits.
    unsigned s = src & 0xF7DF, d = dst & 0xF7DF;
    const int diff = static_cast<int>(s) - static_cast<int>(grey);
    s = static_cast<unsigned>(diff) & 0xFFFF;
    if (diff < 0) s &= 0x08FF;
    if (s & 0x0800) s &= 0xF03F;
    if (s & 0x0020) s &= 0xFFC0;
    // Adding saturates: a carry past bit 15 fills red, a set bit 11 fills green and a set bit 5
    // fills blue. Worked: 0x0010 + 0x0010 with k = 0 gives 0x0020, and bit 5 fills blue, giving
    // 0x003F.
    d = d + s;
    if (d & 0x10000) d = (d & 0xFFFF) | 0xF800;
    if (d & 0x0800) d |= 0x07E0;
    if (d & 0x0020) d |= 0x001F;
    return static_cast<uint16_t>(d);
}

// The coordinates are int64_t, so a LONG origin plus an offset cannot overflow before it is
// compared.
bool Inside(const SPRITE_DATA* p, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < p->nWidth && y < p->nHeight; }
uint16_t& Px(SPRITE_DATA* p, int64_t x, int64_t y) { return SpriteRow16(p, static_cast<LONG>(y))[x]; }
BYTE Byte(const SPRITE_DATA* p, int64_t x, int64_t y) { return SpriteRow8(p, static_cast<LONG>(y))[x]; }

// A copy-like operation: pixel (l + i, t + j) meets (x + i, y + j) when
// both (and the plane's (ax + i, ay + j)) lie in their buffers.
void RefCopy(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
             const SPRITE_DATA* plane, LONG ax, LONG ay,
             const std::function<uint16_t(uint16_t s, uint16_t d, BYTE a)>& op) {
    // An empty or inverted rectangle (r ≤ l or b ≤ t) runs no iterations and leaves dst unchanged.
    for (int64_t j = 0; j < int64_t(b) - t; ++j)
        for (int64_t i = 0; i < int64_t(r) - l; ++i) {
            if (!Inside(dst, x + i, y + j) || !Inside(src, l + i, t + j)) continue;
            if (plane && !(ax + i >= 0 && ay + j >= 0 && ax + i < plane->nWidth && ay + j < plane->nHeight)) continue;
            // Operations without a plane get alpha 0, which their lambdas ignore.
            const BYTE a = plane ? Byte(plane, ax + i, ay + j) : 0;
            Px(dst, x + i, y + j) = op(Px(const_cast<SPRITE_DATA*>(src), l + i, t + j), Px(dst, x + i, y + j), a);
        }
}

// Each destination column moves the source column by sw / w, plus one more whenever the remainder
// sum reaches w, and is clamped to sw - 1. Worked: sw = 3, w = 5 gives columns 0, 0, 1, 1, 2. Rows
// step the same way.
void RefZoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, const SPRITE_DATA* src, LONG sx, LONG sy, LONG sw,
             LONG sh, const RECT* clip) {
    // A zero or negative size on either side draws nothing.
    if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
    const LONG xs = sw / w, xr = sw % w, ys = sh / h, yr = sh % h;
    LONG row = 0, rowErr = 0;
    for (LONG j = 0; j < h; ++j) {
        LONG col = 0, colErr = 0;
        for (LONG i = 0; i < w; ++i) {
            const int64_t px = int64_t(x) + i, py = int64_t(y) + j;
            const bool inClip = !clip || (px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom);
            if (inClip && Inside(dst, px, py) && Inside(src, int64_t(sx) + col, int64_t(sy) + row))
                Px(dst, px, py) = Px(const_cast<SPRITE_DATA*>(src), int64_t(sx) + col, int64_t(sy) + row);
            colErr += xr;
            if (colErr >= w) {
                colErr -= w;
                ++col;
            }
            col += xs;
            if (col >= sw) col = sw - 1;
        }
        rowErr += yr;
        if (rowErr >= h) {
            rowErr -= h;
            ++row;
        }
        row += ys;
        if (row >= sh) row = sh - 1;
    }
}

// The endpoints are ordered so y grows, and then n = max(dx, dy) steps are taken. x or y advances
// when its error sum reaches n. Worked: (10, 0) to (0, 10) has dx = dy = n = 10, so each step
// moves x by -1 and y by 1. A single point has n = 0 and stops after drawing once.
void RefLine(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, uint16_t c, const RECT* clip) {
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = std::abs(int64_t(x2) - x1), step = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0), dy = int64_t(y2) - y1;
    const int64_t n = std::max(dx, dy);
    int64_t x = x1, y = y1, ex = 0, ey = 0;
    for (int64_t k = 0; k <= n; ++k) {
        const bool inClip = !clip || (x >= clip->left && x < clip->right && y >= clip->top && y < clip->bottom);
        if (inClip && Inside(dst, x, y)) Px(dst, x, y) = c;
        if (n == 0) break;
        ex += dx;
        ey += dy;
        if (ex >= n) {
            ex -= n;
            x += step;
        }
        if (ey >= n) {
            ey -= n;
            ++y;
        }
    }
}

// ---- randomised comparison with the reference ----

struct Scene {
    Buffer dst, src, plane;
    LONG x, y, l, t, r, b, ax, ay;
};

// Sizes run from 1x1 to 21x13, and offsets reach past every edge. r and b can be up to 2 below l
// and t, which gives empty and inverted rectangles.
Scene RandomScene(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return static_cast<LONG>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
    Scene s;
    s.dst = MakeBuffer(pick(1, 21), pick(1, 13));
    s.src = MakeBuffer(pick(1, 21), pick(1, 13));
    s.plane = MakeBuffer(pick(1, 21), pick(1, 13), OSTREL_COLOR_ALPHA8);
    gfxtest::FillRandom(s.dst.get(), rng);
    gfxtest::FillRandom(s.src.get(), rng, 25);
    gfxtest::FillRandom(s.plane.get(), rng);
    // Planes with runs of 0 and 255, which the kernels treat in bulk.
    for (LONG y = 0; y < s.plane->nHeight; ++y)
        for (LONG x = 0; x < s.plane->nWidth; ++x)
            if ((x / 8 + y) % 3 == 0) SpriteRow8(s.plane.get(), y)[x] = (y & 1) ? 255 : 0;
    s.x = pick(-8, 24);
    s.y = pick(-6, 14);
    s.l = pick(-5, 20);
    s.t = pick(-4, 12);
    s.r = s.l + pick(-2, 17);
    s.b = s.t + pick(-2, 13);
    s.ax = pick(-5, 20);
    s.ay = pick(-4, 12);
    return s;
}

// op cycles through seven kernels, and each result is compared with the reference applied to a
// copy of the same destination.
TEST(SpriteOps, CopiesAndBlendsEqualThePerPixelFormulas) {
    std::mt19937 rng(20240611);
    // These values sit on both sides of the steps of a >> 3 and a >> 2, such as 7 and 8, 3 and 4,
    // and 251 and 252.
    const BYTE alphas[] = {0, 3, 4, 7, 8, 128, 200, 251, 252, 255};
    for (int iter = 0; iter < 3000; ++iter) {
        Scene s = RandomScene(rng);
        const int op = iter % 7;
        const BYTE a = alphas[rng() % 10];
        Buffer expect = gfxtest::Clone(s.dst.get());
        LONG result = 0;
        switch (op) {
        case 0:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, nullptr, 0, 0,
                    [](uint16_t sv, uint16_t, BYTE) { return sv; });
            result = SpriteOps::Blt(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b);
            break;
        case 1:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, nullptr, 0, 0,
                    [](uint16_t sv, uint16_t dv, BYTE) { return sv ? sv : dv; });
            result = SpriteOps::BltCk(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b);
            break;
        case 2:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, nullptr, 0, 0,
                    [a](uint16_t sv, uint16_t dv, BYTE) { return RefBlend(sv, dv, a); });
            result = SpriteOps::BltAlpha(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, a);
            break;
        case 3:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, s.plane.get(), s.ax, s.ay,
                    [](uint16_t sv, uint16_t dv, BYTE pa) { return RefBlend(sv, dv, pa); });
            result = SpriteOps::BltAlphaPlane(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, s.plane.get(),
                                              s.ax, s.ay);
            break;
        case 4:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, nullptr, 0, 0,
                    [a](uint16_t sv, uint16_t dv, BYTE) { return sv ? RefBlend(sv, dv, a) : dv; });
            result = SpriteOps::BltAlphaCk(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, a);
            break;
        case 5:
            RefCopy(expect.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, nullptr, 0, 0,
                    [a](uint16_t sv, uint16_t dv, BYTE) { return RefAdditive(sv, dv, a); });
            result = SpriteOps::BltAdditive(s.dst.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, a);
            break;
        case 6: {
            // The colour form: the rectangle only sizes the copy (bounded by
            // the mask's size from l, t); the mask is read at (ax, ay).
            const uint16_t colour = static_cast<uint16_t>(rng());
            for (int64_t j = 0; j < int64_t(s.b) - s.t; ++j)
                for (int64_t i = 0; i < int64_t(s.r) - s.l; ++i) {
                    if (!Inside(expect.get(), s.x + i, s.y + j)) continue;
                    // The mask's size measured from (l, t) bounds the copy even though no source
                    // is read.
                    if (s.l + i >= s.plane->nWidth || s.t + j >= s.plane->nHeight) continue;
                    if (!Inside(s.plane.get(), s.ax + i, s.ay + j)) continue;
                    Px(expect.get(), s.x + i, s.y + j) =
                        RefBlend(colour, Px(expect.get(), s.x + i, s.y + j), Byte(s.plane.get(), s.ax + i, s.ay + j));
                }
            result = SpriteOps::BltAlphaColour(s.dst.get(), s.x, s.y, colour, s.l, s.t, s.r, s.b, s.plane.get(), s.ax,
                                               s.ay);
            break;
        }
        }
        ASSERT_TRUE(gfxtest::SamePixels(expect.get(), s.dst.get())) << "iteration " << iter << " op " << op;
        // A kernel returns 0 when it drew and 2 when clipping left nothing to draw.
        EXPECT_TRUE(result == 0 || result == 2) << result;
    }
}

// Odd iterations pass a clip rectangle, and half of all iterations zoom while the others draw
// lines.
TEST(SpriteOps, ZoomAndLineEqualTheSteppedDefinitions) {
    std::mt19937 rng(77);
    auto pick = [&](int lo, int hi) { return static_cast<LONG>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
    for (int iter = 0; iter < 1500; ++iter) {
        Buffer dst = MakeBuffer(pick(1, 24), pick(1, 18));
        Buffer src = MakeBuffer(pick(1, 16), pick(1, 16));
        gfxtest::FillRandom(dst.get(), rng);
        gfxtest::FillRandom(src.get(), rng);
        Buffer expect = gfxtest::Clone(dst.get());
        RECT clip = {pick(-3, 20), pick(-3, 14), 0, 0};
        clip.right = clip.left + pick(0, 20);
        clip.bottom = clip.top + pick(0, 16);
        const RECT* useClip = (iter & 1) ? &clip : nullptr;
        if (iter % 4 < 2) {
            const LONG x = pick(-10, 20), y = pick(-10, 16), w = pick(0, 30), h = pick(0, 30);
            const LONG sx = pick(-4, 14), sy = pick(-4, 14), sw = pick(0, 20), sh = pick(0, 20);
            RefZoom(expect.get(), x, y, w, h, src.get(), sx, sy, sw, sh, useClip);
            EXPECT_EQ(0, SpriteOps::BltZoom(dst.get(), x, y, w, h, src.get(), sx, sy, sw, sh, useClip));
        } else {
            const LONG x1 = pick(-30, 50), y1 = pick(-30, 40), x2 = pick(-30, 50), y2 = pick(-30, 40);
            const uint16_t c = static_cast<uint16_t>(rng());
            RefLine(expect.get(), x1, y1, x2, y2, c, useClip);
            SpriteOps::Line(dst.get(), x1, y1, x2, y2, c, useClip);
        }
        ASSERT_TRUE(gfxtest::SamePixels(expect.get(), dst.get())) << "iteration " << iter;
    }
}

TEST(SpriteOps, TrimmedCopiesDrawExactlyTheirPartOfTheWholeCopy) {
    // The render engine redraws parts of nodes by trimming the arguments;
    // the pixels drawn must be those of the whole copy inside the part.
    std::mt19937 rng(5);
    for (int iter = 0; iter < 800; ++iter) {
        Scene s = RandomScene(rng);
        Buffer whole = gfxtest::Clone(s.dst.get());
        SpriteOps::BltAlphaPlane(whole.get(), s.x, s.y, s.src.get(), s.l, s.t, s.r, s.b, s.plane.get(), s.ax, s.ay);
        // A random sub-rectangle of the destination rectangle.
        const LONG w = s.r - s.l, h = s.b - s.t;
        if (w < 1 || h < 1) continue;
        // px and py lie in [0, w) and [0, h), and pw and ph are at least 1 and fit in what
        // remains. Destination, source and plane are all shifted by the same offset.
        const LONG px = static_cast<LONG>(rng() % w), py = static_cast<LONG>(rng() % h);
        const LONG pw = 1 + static_cast<LONG>(rng() % (w - px)), ph = 1 + static_cast<LONG>(rng() % (h - py));
        Buffer part = gfxtest::Clone(s.dst.get());
        SpriteOps::BltAlphaPlane(part.get(), s.x + px, s.y + py, s.src.get(), s.l + px, s.t + py, s.l + px + pw,
                                 s.t + py + ph, s.plane.get(), s.ax + px, s.ay + py);
        // Pixels outside the part must keep their original value, and those inside must match the
        // whole copy.
        for (LONG y = 0; y < s.dst->nHeight; ++y)
            for (LONG x = 0; x < s.dst->nWidth; ++x) {
                const bool in = x >= s.x + px && x < s.x + px + pw && y >= s.y + py && y < s.y + py + ph;
                const uint16_t want = in ? Px(whole.get(), x, y) : Px(s.dst.get(), x, y);
                ASSERT_EQ(want, Px(part.get(), x, y)) << iter << " at " << x << "," << y;
            }
    }
}

// ---- fixed cases ----

TEST(SpriteOps, BlendAndAdditiveValues) {
    EXPECT_EQ(0x8410, SpriteOps::BlendPixel(0xFFFF, 0x0000, 128));
    for (unsigned s = 0; s < 0x10000; s += 7) {
        // For every seventh source value, alpha 252 to 255 returns the source exactly and alpha 0
        // to 3 returns the destination exactly.
        for (unsigned a : {252u, 253u, 254u, 255u}) ASSERT_EQ(s, SpriteOps::BlendPixel(uint16_t(s), 0x5A5A, a));
        for (unsigned a : {0u, 1u, 2u, 3u}) ASSERT_EQ(0x5A5A, SpriteOps::BlendPixel(uint16_t(s), 0x5A5A, a));
    }
    const struct {
        uint16_t src, dst;
        unsigned level;
        uint16_t out;
    } additive[] = {
        {0x0010, 0x0010, 0, 0x003F},
        {0x8000, 0x8000, 0, 0xFFFF},
        {0xFFFF, 0x1234, 255, 0x1214},
        {0x0000, 0x0000, 0, 0x0000},
        {0x07E0, 0x07E0, 0, 0x0FFF},  // the green carry lands in bit 11, which then fills green and blue
    };
    // The kernel's result and the reference's must both equal the listed output.
    for (const auto& c : additive) {
        EXPECT_EQ(c.out, SpriteOps::AdditivePixel(c.src, c.dst, SpriteOps::AdditiveGrey(c.level)))
            << std::hex << c.src << " " << c.dst;
        EXPECT_EQ(c.out, RefAdditive(c.src, c.dst, c.level));
    }
}

// A destination x of -5 skips five source pixels, so dst[i] = src[i + 5] = 105 + i for 15 pixels,
// and pixel 15 keeps its fill.
TEST(SpriteOps, NegativeDestinationShiftsSourceAndPlane) {
    Buffer dst = MakeBuffer(20, 1), src = MakeBuffer(20, 1), plane = MakeBuffer(30, 1, OSTREL_COLOR_ALPHA8);
    for (LONG i = 0; i < 20; ++i) SpriteRow16(src.get(), 0)[i] = static_cast<uint16_t>(100 + i);
    for (LONG i = 0; i < 30; ++i) SpriteRow8(plane.get(), 0)[i] = (i == 7) ? 255 : 0;
    gfxtest::Fill(dst.get(), 1);
    EXPECT_EQ(0, SpriteOps::Blt(dst.get(), -5, 0, src.get(), 0, 0, 20, 1));
    for (LONG i = 0; i < 15; ++i) EXPECT_EQ(105 + i, SpriteRow16(dst.get(), 0)[i]);
    EXPECT_EQ(1, SpriteRow16(dst.get(), 0)[15]);

    // Plane byte (ax + 5 + i) is read for pixel i: only i = 0 (ax = 2) is opaque.
    gfxtest::Fill(dst.get(), 1);
    EXPECT_EQ(0, SpriteOps::BltAlphaPlane(dst.get(), -5, 0, src.get(), 0, 0, 20, 1, plane.get(), 2, 0));
    EXPECT_EQ(105, SpriteRow16(dst.get(), 0)[0]);
    for (LONG i = 1; i < 20; ++i) EXPECT_EQ(1, SpriteRow16(dst.get(), 0)[i]);
}

// The arguments are left, top, right and bottom, and the colour is cut to 16 bits, which gives
// 0xABCD. Negative edges are clipped to 0 and large ones to the buffer, while the rectangle with
// bottom above top returns the failure value.
TEST(SpriteOps, ClearCases) {
    const struct {
        RECT r;
        LONG result;
        std::vector<LONG> filledRow0;
    } cases[] = {
        {{2, 0, 5, 1}, 0, {2, 3, 4}},
        {{-1, 0, 5, -1}, static_cast<LONG>(0x80004005u), {}},
        {{-3, -3, 2, 1}, 0, {0, 1}},
        {{8, 0, 20, 1}, 0, {}},  // l >= width
        {{0, 1, 8, 2}, 0, {}},   // another row only
        {{6, 0, 99, 9}, 0, {6, 7}},
    };
    for (const auto& c : cases) {
        Buffer b = MakeBuffer(8, 2);
        gfxtest::Fill(b.get(), 0);
        EXPECT_EQ(c.result, SpriteOps::Clear(b.get(), c.r.left, c.r.top, c.r.right, c.r.bottom, 0x1ABCD));
        for (LONG x = 0; x < 8; ++x) {
            const bool filled = std::count(c.filledRow0.begin(), c.filledRow0.end(), x) > 0;
            EXPECT_EQ(filled ? 0xABCD : 0, SpriteRow16(b.get(), 0)[x]) << c.r.left << " x=" << x;
        }
    }
}

// Going from (10, 0) to (0, 10) sets exactly the pixels with x = 10 - y.
TEST(SpriteOps, AntiDiagonalLine) {
    Buffer b = MakeBuffer(16, 16);
    gfxtest::Fill(b.get(), 0);
    SpriteOps::Line(b.get(), 10, 0, 0, 10, 0x7777);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) EXPECT_EQ((y <= 10 && x == 10 - y) ? 0x7777 : 0, Px(b.get(), x, y)) << x << "," << y;
    // A line leaving the buffer keeps its slope (clipped, not clamped).
    gfxtest::Fill(b.get(), 0);
    // The line from (-4, 0) to (4, 8) appears only from y = 4, at x = y - 4.
    SpriteOps::Line(b.get(), -4, 0, 4, 8, 0x1111);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) EXPECT_EQ((y >= 4 && y <= 8 && x == y - 4) ? 0x1111 : 0, Px(b.get(), x, y));
    // Far-away endpoints do not cost a step per pixel of the whole line.
    SpriteOps::Line(b.get(), -2000000000, 3, 2000000000, 3, 0x2222);
    for (LONG x = 0; x < 16; ++x) EXPECT_EQ(0x2222, Px(b.get(), x, 3));
}

// Each source pixel holds its own index, so the destination row shows which source column each
// pixel read.
TEST(SpriteOps, ZoomMapping) {
    const struct {
        LONG sw, w;
        std::vector<uint16_t> row;
    } cases[] = {{3, 5, {0, 0, 1, 1, 2}}, {5, 3, {0, 1, 3}}, {4, 4, {0, 1, 2, 3}}, {1, 3, {0, 0, 0}}};
    for (const auto& c : cases) {
        Buffer src = MakeBuffer(c.sw, 1), dst = MakeBuffer(c.w, 1);
        for (LONG i = 0; i < c.sw; ++i) SpriteRow16(src.get(), 0)[i] = static_cast<uint16_t>(i);
        EXPECT_EQ(0, SpriteOps::BltZoom(dst.get(), 0, 0, c.w, 1, src.get(), 0, 0, c.sw, 1));
        for (LONG i = 0; i < c.w; ++i) EXPECT_EQ(c.row[i], SpriteRow16(dst.get(), 0)[i]) << c.sw << "->" << c.w;
    }
    // Zero sizes draw nothing; a copy mostly off the buffer stays inside it.
    Buffer src = MakeBuffer(4, 4), dst = MakeBuffer(4, 4);
    gfxtest::Fill(src.get(), 9);
    gfxtest::Fill(dst.get(), 1);
    EXPECT_EQ(0, SpriteOps::BltZoom(dst.get(), 0, 0, 0, 4, src.get(), 0, 0, 4, 4));
    EXPECT_EQ(0, SpriteOps::BltZoom(dst.get(), 0, 0, 4, 4, src.get(), 0, 0, 0, 4));
    EXPECT_EQ(1, Px(dst.get(), 0, 0));
    // The huge size and the negative source origin are clipped. Pixel (1, 3), left of x = 2, keeps
    // its fill.
    EXPECT_EQ(0, SpriteOps::BltZoom(dst.get(), 2, 3, 4000, 4000, src.get(), -2, -2, 9, 9));
    EXPECT_EQ(1, Px(dst.get(), 1, 3));
}

// TempDir gives the test its own directory, so the debug.log removed and read here is this test's.
TEST(SpriteOps, ClippedToNothingReportsOnce) {
    gfxtest::TempDir dir;
    Buffer dst = MakeBuffer(8, 8), src = MakeBuffer(8, 8);
    // What other tests in this process logged must not matter: each
    // operation's last clipped call (kept per thread) is made a different
    // one, and the process log starts afresh, rate limits included.
    SpriteOps::Blt(dst.get(), -100, 0, src.get(), 0, 0, 4, 4);
    SpriteOps::BltAlpha(dst.get(), -100, 0, src.get(), 0, 0, 4, 4, 9);
    SpriteOps::BltAlphaCk(dst.get(), -100, 0, src.get(), 0, 0, 4, 4, 9);
    SpriteOps::BltAdditive(dst.get(), -100, 0, src.get(), 0, 0, 4, 4, 9);
    Ostrel3::detail::ResetProcessLog();
    std::remove("debug.log");
    gfxtest::LogMark mark;
    // Clipping to nothing returns 2 and logs one line that names the operation and its arguments.
    EXPECT_EQ(2, SpriteOps::Blt(dst.get(), 8, 0, src.get(), 0, 0, 4, 4));
    std::vector<std::string> lines = mark.Added();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("bltsprite_gdi 8 0 - 0 0 4 4:invalid param!", lines[0]);
    // The same call again (a sprite parked off screen) is not logged again.
    EXPECT_EQ(2, SpriteOps::Blt(dst.get(), 8, 0, src.get(), 0, 0, 4, 4));
    EXPECT_EQ(1u, mark.Added().size());

    // A null line means the call must log nothing. BltCk with its source rectangle off the buffer
    // and the zero-width BltAlpha return 0 silently.
    const struct {
        std::function<LONG()> call;
        LONG result;
        const char* line;  // null: silent
    } cases[] = {
        {[&] { return SpriteOps::BltAlpha(dst.get(), -9, 0, src.get(), 0, 0, 4, 4, 9); }, 2, "_bltsprite_alpha:invalid param!"},
        {[&] { return SpriteOps::BltAlphaCk(dst.get(), 0, 9, src.get(), 0, 0, 4, 4, 9); }, 2, "_bltsprite_alpha_ck:invalid param!"},
        {[&] { return SpriteOps::BltAdditive(dst.get(), 0, 0, src.get(), 8, 0, 12, 4, 9); }, 2, "_bltsprite_additive:invalid param!"},
        {[&] { return SpriteOps::BltCk(dst.get(), 0, 0, src.get(), 8, 8, 12, 12); }, 0, nullptr},
        {[&] { return SpriteOps::BltAlpha(dst.get(), 0, 0, src.get(), 4, 0, 4, 4, 9); }, 0, nullptr},  // w = 0
    };
    for (const auto& c : cases) {
        gfxtest::LogMark m;
        EXPECT_EQ(c.result, c.call());
        std::vector<std::string> added = m.Added();
        if (c.line) {
            ASSERT_EQ(1u, added.size());
            EXPECT_EQ(c.line, added[0]);
        } else {
            EXPECT_TRUE(added.empty());
        }
    }
}

// A destination or source of the wrong kind, or a null buffer, returns the failure value and draws
// nothing. The last check confirms d16's pixels are unchanged.
TEST(SpriteOps, WrongBufferKindsAreRefused) {
    Buffer d16 = MakeBuffer(4, 4), d8 = MakeBuffer(4, 4, OSTREL_COLOR_ALPHA8);
    gfxtest::Fill(d16.get(), 5);
    const LONG fail = static_cast<LONG>(0x80004005u);
    EXPECT_EQ(fail, SpriteOps::Blt(d8.get(), 0, 0, d16.get(), 0, 0, 4, 4));
    EXPECT_EQ(fail, SpriteOps::Blt(d16.get(), 0, 0, d8.get(), 0, 0, 4, 4));
    EXPECT_EQ(fail, SpriteOps::Clear(d8.get(), 0, 0, 4, 4, 0));
    // The plane must be an 8-bit buffer, and a 16-bit one is refused.
    EXPECT_EQ(fail, SpriteOps::BltAlphaPlane(d16.get(), 0, 0, d16.get(), 0, 0, 4, 4, d16.get(), 0, 0));
    EXPECT_EQ(fail, SpriteOps::BltAlphaColour(d16.get(), 0, 0, 1, 0, 0, 4, 4, nullptr, 0, 0));
    EXPECT_EQ(fail, SpriteOps::Blt(nullptr, 0, 0, d16.get(), 0, 0, 4, 4));
    EXPECT_EQ(5, Px(d16.get(), 0, 0));
}

}  // namespace
