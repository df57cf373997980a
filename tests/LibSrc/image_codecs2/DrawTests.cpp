// Drawing images on the platform's memory surfaces, checked pixel by pixel
// against values computed here: plain and stretched draws, alpha, palette
// alpha, transparent index and colour, clipping, the masked draw, stretching
// with raster operations, tiling; and images built from and turned into
// device objects (bitmaps, packed DIBs, regions, text).
#include "image/ZImage.h"
#include "image/ZImageIterator.h"
#include "image/ZTextInfo.h"

#include "platform/Gdi.h"
#include "support/DibCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 32-bit top-down DIB section in a memory DC, filled with one colour.
class Surface : public testsupport::DibCanvas {
public:
    Surface(int w, int h, COLORREF fill) : DibCanvas(w, h, testsupport::Px(fill)) {}
    void Fill(COLORREF c) { DibCanvas::Fill(testsupport::Px(c)); }
    int w() const { return width(); }
    int h() const { return height(); }
};

uint32_t Rgb(const RGBQUAD& q)
{
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

// Works per channel (blue at shift 0, green at 8, red at 16) as (s * a + d * (255 - a)) >> 8.
// Because it shifts instead of dividing by 255, a = 255 does not give back the source: s = 250
// gives 63750 >> 8 = 249. So callers use the source itself at 255 and the background at 0. For s =
// 250, d = 10, a = 128: (32000 + 1270) >> 8 = 129.
uint32_t Blend(uint32_t src, uint32_t dst, int a)
{
    uint32_t out = 0;
    // Only the three colour bytes are blended; bits 24-31 of the result stay zero, matching what
    // Rgb produces.
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = src >> shift & 0xFF, d = dst >> shift & 0xFF;
        out |= ((s * a + d * (255 - a)) >> 8) << shift;
    }
    return out;
}

// A 4 x 3 test image: 24-bit, or 8-bit with one palette entry per pixel.
void MakeImage(ZImage& img, bool indexed)
{
    // Pixel i = y * 4 + x runs 0..11, so every colour stays inside a byte. The last one, i = 11,
    // gives red 227, green 57 and blue 231. Every pixel has its own colour, and no colour is
    // black, since red is at least 40.
    img.Create(4, 3, indexed ? 8 : 24, 0);
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 4; ++x) {
            const BYTE i = static_cast<BYTE>(y * 4 + x);
            const BYTE r = static_cast<BYTE>(40 + 17 * i), g = static_cast<BYTE>(200 - 13 * i),
                       b = static_cast<BYTE>(i * 21);
            if (indexed) {
                // Each pixel gets its own palette entry holding its colour, so the indexed and
                // 24-bit images look the same and a palette index picks out exactly one pixel.
                img.SetPaletteColor(i, r, g, b);
                img.SetPixelIndex(x, y, i);
            } else {
                img.SetPixelColor(x, y, RGB(r, g, b));
            }
        }
}

// What is added on top of the plain image before it is drawn.
enum class Extra { None, Alpha, Transparent, PaletteAlpha };

struct DrawCase {
    bool indexed;
    Extra extra;
    int scale; // 1 native, 2 doubled
};

class DrawOnSurface : public ::testing::TestWithParam<DrawCase> {};

// Draws the image at (3, 2) on a 16 x 12 surface at 1x or 2x size. Every surface pixel is then
// compared with a value worked out here: the background outside the drawn rectangle, and inside it
// the nearest source pixel with that case's alpha or transparency applied.
TEST_P(DrawOnSurface, EveryPixelAsComputed)
{
    const DrawCase c = GetParam();
    ZImage img;
    MakeImage(img, c.indexed);
    // Source pixel (x, y from the top) 5 is the transparent one.
    const long keyX = 1, keyY = 1;
    if (c.extra == Extra::Alpha) {
        img.AlphaCreate();
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 4; ++x)
                img.AlphaSet(x, y, static_cast<BYTE>(x * 85)); // 0, 85, 170, 255
    } else if (c.extra == Extra::Transparent) {
        if (c.indexed) {
            // Each pixel has its own palette entry, so making the key pixel's index transparent
            // hides that one pixel and no other.
            img.SetTransIndex(img.GetPixelIndex(keyX, 2 - keyY));
        } else {
            img.SetTransIndex(0);
            img.SetTransColor(img.GetPixelColor(keyX, 2 - keyY, false));
        }
    } else if (c.extra == Extra::PaletteAlpha) {
        // Entries 0..11 get reserved values 0, 23, ..., 253. Entry 0 is fully transparent and
        // shows the background.
        for (BYTE i = 0; i < 12; ++i) {
            RGBQUAD q = img.GetPaletteColor(i);
            q.rgbReserved = static_cast<BYTE>(i * 23);
            img.SetPaletteColor(i, q);
        }
        img.AlphaPaletteEnable(true);
    }

    const uint32_t bg = 0x102030;
    Surface s(16, 12, RGB(0x10, 0x20, 0x30));
    const int x0 = 3, y0 = 2;
    // The requested size is the image's size times the scale; 1 means the draw succeeded.
    ASSERT_EQ(img.Draw(s.dc(), x0, y0, 4 * c.scale, 3 * c.scale), 1);
    for (int Y = 0; Y < s.h(); ++Y)
        for (int X = 0; X < s.w(); ++X) {
            uint32_t want = bg;
            if (X >= x0 && X < x0 + 4 * c.scale && Y >= y0 && Y < y0 + 3 * c.scale) {
                // Integer division picks the nearest source pixel. At scale 2, surface X = 6 maps
                // to (6 - 3) / 2 = 1, so each source pixel covers a 2 x 2 block.
                const long sx = (X - x0) / c.scale, syTop = (Y - y0) / c.scale;
                const RGBQUAD q = img.GetPixelColor(sx, 2 - syTop, false);
                want = Rgb(q);
                if (c.extra == Extra::Alpha) {
                    const int a = static_cast<int>(sx * 85);
                    // The alpha depends only on the source column: column 0 shows the background,
                    // column 3 the source, and columns 1 and 2 a blend.
                    want = a == 0 ? bg : a == 255 ? want : Blend(want, bg, a);
                } else if (c.extra == Extra::Transparent && sx == keyX && syTop == keyY) {
                    want = bg;
                } else if (c.extra == Extra::PaletteAlpha) {
                    // For reserved values 0..255 this equals the reserved value itself. For
                    // example, 23 gives 24 * 255 = 6120, and 6120 >> 8 = 23.
                    const int a = ((q.rgbReserved + 1) * 255) >> 8;
                    want = a == 0 ? bg : a == 255 ? want : Blend(want, bg, a);
                }
            }
            ASSERT_EQ(s.rgb(X, Y), want) << "at " << X << "," << Y;
        }
}

// Each kind of extra is tried on both image depths at both scales. The exception is palette alpha,
// which needs a palette and so is tried only on the indexed image.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DrawOnSurface,
    ::testing::Values(DrawCase{false, Extra::None, 1}, DrawCase{false, Extra::None, 2},
                      DrawCase{true, Extra::None, 1}, DrawCase{true, Extra::None, 2},
                      DrawCase{false, Extra::Alpha, 1}, DrawCase{false, Extra::Alpha, 2},
                      DrawCase{true, Extra::Alpha, 1}, DrawCase{true, Extra::Alpha, 2},
                      DrawCase{false, Extra::Transparent, 1}, DrawCase{false, Extra::Transparent, 2},
                      DrawCase{true, Extra::Transparent, 1}, DrawCase{true, Extra::Transparent, 2},
                      DrawCase{true, Extra::PaletteAlpha, 1}, DrawCase{true, Extra::PaletteAlpha, 2}));

// The effective alpha is the pixel's alpha scaled by AlphaSetMax: 200 under a ceiling of 100 gives
// 101 * 200 = 20200, and 20200 >> 8 = 78. At a ceiling of 255 the alpha stays as it is, since 256
// * a >> 8 = a.
TEST(Draw, AlphaFollowsTheFormulaAndTheCeiling)
{
    struct Case {
        BYTE alpha, ceiling;
        int effective;
    };
    // a = (ceiling + 1) * alpha >> 8
    const Case cases[] = {{128, 255, 128}, {255, 128, 128}, {200, 100, 78}, {1, 255, 1}};
    for (const Case& c : cases) {
        ZImage img(1, 1, 24, 0);
        img.SetPixelColor(0, 0, RGB(250, 100, 0));
        img.AlphaCreate();
        img.AlphaSet(0, 0, c.alpha);
        img.AlphaSetMax(c.ceiling);
        Surface s(2, 2, RGB(10, 20, 200));
        ASSERT_EQ(img.Draw(s.dc(), 0, 0), 1);
        // 0xFA6400 and 0x0A14C8 are the pixel colour and the surface colour set just above, in the
        // 0xRRGGBB form.
        EXPECT_EQ(s.rgb(0, 0), Blend(0xFA6400, 0x0A14C8, c.effective)) << int(c.alpha) << "/" << int(c.ceiling);
    }
}

// Draw returns 0 for a zero width or height, a null DC, an image without pixels, and a disabled
// image. Nothing is painted in those cases. A size of -1 draws the image at its own 4 x 3 size.
TEST(Draw, PreconditionsAndOwnSize)
{
    ZImage img;
    MakeImage(img, false);
    Surface s(8, 8, 0);
    EXPECT_EQ(img.Draw(s.dc(), 0, 0, 0, 3), 0);
    EXPECT_EQ(img.Draw(s.dc(), 0, 0, 4, 0), 0);
    EXPECT_EQ(img.Draw(nullptr, 0, 0), 0);
    ZImage empty;
    EXPECT_EQ(empty.Draw(s.dc(), 0, 0), 0);
    img.Enable(false);
    EXPECT_EQ(img.Draw(s.dc(), 0, 0), 0);
    EXPECT_EQ(s.rgb(0, 0), 0u);
    img.Enable(true);
    // Placed at (1, 1), the image covers columns 1..4 and rows 1..3 of the surface. Its top row is
    // image row 2, so (1, 1) shows image pixel (0, 2) and (4, 3) shows image pixel (3, 0). (5, 1)
    // and (1, 4) lie just outside.
    EXPECT_EQ(img.Draw(s.dc(), 1, 1, -1, -1), 1);
    EXPECT_EQ(s.rgb(1, 1), Rgb(img.GetPixelColor(0, 2)));
    EXPECT_EQ(s.rgb(4, 3), Rgb(img.GetPixelColor(3, 0)));
    EXPECT_EQ(s.rgb(5, 1), 0u);
    EXPECT_EQ(s.rgb(1, 4), 0u);
}

TEST(Draw, ClipRectangleLimitsTheDrawAndTheClipComesBack)
{
    // Covers both the plain path and the alpha path, each with and without a clip region already
    // set on the DC.
    for (bool alpha : {false, true}) {
        for (bool priorClip : {false, true}) {
            ZImage img;
            MakeImage(img, false);
            if (alpha)
                img.AlphaCreate(); // all 255: the blended path, same colours
            Surface s(12, 12, 0);
            // SelectClipRgn puts a copy of the region into the DC, so prior stays ours to compare
            // and delete.
            HRGN prior = CreateEllipticRgn(0, 0, 12, 12);
            if (priorClip)
                SelectClipRgn(s.dc(), prior);
            // The 8 x 6 draw at (2, 2) covers columns 2..9 and rows 2..7. Cut by this rectangle,
            // only columns 4..5 of rows 3..7 remain. Every image colour is non-black, so a
            // non-black pixel means "drawn".
            RECT clip = {4, 3, 6, 12};
            ASSERT_EQ(img.Draw(s.dc(), 2, 2, 8, 6, &clip), 1);
            for (int Y = 0; Y < 12; ++Y)
                for (int X = 0; X < 12; ++X) {
                    const bool inside = X >= 4 && X < 6 && Y >= 3 && Y < 8;
                    EXPECT_EQ(s.rgb(X, Y) != 0, inside) << X << "," << Y << " alpha " << alpha;
                }
            HRGN now = CreateRectRgn(0, 0, 0, 0);
            // GetClipRgn returns 1 when the DC has a clip region and 0 when it has none. Draw must
            // leave the DC with whatever it had before: the same region, or none at all.
            const int had = GetClipRgn(s.dc(), now);
            EXPECT_EQ(had, priorClip ? 1 : 0);
            if (priorClip) {
                EXPECT_TRUE(EqualRgn(now, prior));
            }
            DeleteObject(now);
            DeleteObject(prior);
        }
    }
}

// Both draws fall wholly outside the 8 x 8 surface, one to the lower right and one to the left.
// Each must still report success and leave every pixel untouched.
TEST(Draw, OutsideTheClipBoxDrawsNothingAndSucceeds)
{
    ZImage img;
    MakeImage(img, true);
    img.SetTransIndex(0);
    Surface s(8, 8, RGB(1, 2, 3));
    EXPECT_EQ(img.Draw(s.dc(), 20, 20, 8, 6), 1);
    EXPECT_EQ(img.Draw(s.dc(), -40, 2, 8, 6), 1);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
            ASSERT_EQ(s.rgb(X, Y), 0x010203u);
}

// Draw2 at (1, 1) with size 8 x 6 is a 2x stretch. The key pixel (2, 1), counted from the bottom,
// is row 1 from the top, so its 2 x 2 block must keep the surface's 0x090909. The DC's text and
// background colours must be the same afterwards.
TEST(Draw2, KeyColourLeavesTheTargetAndColoursComeBack)
{
    for (bool indexed : {false, true}) {
        ZImage img;
        MakeImage(img, indexed);
        const RGBQUAD key = img.GetPixelColor(2, 1, false);
        if (indexed) {
            img.SetTransIndex(img.GetPixelIndex(2, 1));
        } else {
            img.SetTransIndex(0);
            img.SetTransColor(key);
        }
        Surface s(10, 8, RGB(9, 9, 9));
        SetTextColor(s.dc(), RGB(1, 2, 3));
        SetBkColor(s.dc(), RGB(4, 5, 6));
        ASSERT_EQ(img.Draw2(s.dc(), 1, 1, 8, 6), 1);
        for (int Y = 1; Y < 7; ++Y)
            for (int X = 1; X < 9; ++X) {
                const long sx = (X - 1) / 2, syTop = (Y - 1) / 2;
                const bool isKey = sx == 2 && syTop == 1;
                const uint32_t want = isKey ? 0x090909u : Rgb(img.GetPixelColor(sx, 2 - syTop, false));
                ASSERT_EQ(s.rgb(X, Y), want) << X << "," << Y << (indexed ? " indexed" : "");
            }
        EXPECT_EQ(GetTextColor(s.dc()), RGB(1, 2, 3));
        EXPECT_EQ(GetBkColor(s.dc()), RGB(4, 5, 6));
    }
    // Without a transparent index: a plain stretch.
    ZImage plain;
    MakeImage(plain, false);
    Surface s(8, 6, 0);
    // Without a transparent index the bottom-right surface pixel (7, 5) shows image column 3 of
    // bottom row 0.
    ASSERT_EQ(plain.Draw2(s.dc(), 0, 0, 8, 6), 1);
    EXPECT_EQ(s.rgb(7, 5), Rgb(plain.GetPixelColor(3, 0, false)));
}

// Each raster operation is checked against a function of the source and surface colours. The 8 x 3
// target doubles the width and keeps the height, so surface row Y shows image row 2 - (Y - 1).
TEST(Stretch, RasterOperationsApply)
{
    struct Case {
        DWORD rop;
        uint32_t (*op)(uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
        {SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
        {SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
        {SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
    };
    for (const Case& c : cases) {
        ZImage img;
        MakeImage(img, false);
        img.AlphaCreate(); // ignored by Stretch
        Surface s(9, 7, RGB(0x5A, 0xC3, 0x0F));
        ASSERT_EQ(img.Stretch(s.dc(), 1, 1, 8, 3, c.rop), 1);
        for (int Y = 1; Y < 4; ++Y)
            for (int X = 1; X < 9; ++X) {
                const uint32_t src = Rgb(img.GetPixelColor((X - 1) / 2, 2 - (Y - 1), false));
                // The mask keeps the comparison to the three colour bytes that Rgb and the surface
                // readout carry.
                ASSERT_EQ(s.rgb(X, Y), c.op(src, 0x5AC30F) & 0xFFFFFF) << std::hex << c.rop << " " << X << "," << Y;
            }
        EXPECT_EQ(s.rgb(0, 0), 0x5AC30Fu);
    }
    ZImage empty;
    Surface s(2, 2, 0);
    // An image without pixels returns 0.
    EXPECT_EQ(empty.Stretch(s.dc(), 0, 0, 2, 2), 0);
}

// A 10 x 4 rectangle is 2.5 copies of the 4-wide image across and 1.33 of the 3-high image down.
// So column X shows image column (X - 1) % 4. X = 9 starts a third copy at column 0, and row Y = 4
// repeats the top row.
TEST(Tile, LastColumnIsCut)
{
    ZImage img;
    MakeImage(img, false);
    Surface s(14, 8, 0);
    RECT rc = {1, 1, 11, 5}; // 2.5 images wide, 1.33 high
    ASSERT_EQ(img.Tile(s.dc(), &rc), 1);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 14; ++X) {
            uint32_t want = 0;
            if (X >= 1 && X < 11 && Y >= 1 && Y < 5)
                want = Rgb(img.GetPixelColor((X - 1) % 4, 2 - (Y - 1) % 3, false));
            ASSERT_EQ(s.rgb(X, Y), want) << X << "," << Y;
        }
}

// ---- images from and to device objects ---------------------------------------------

TEST(Device, BitmapRoundTrip)
{
    // The width of 13 leaves padding at the end of rows at every depth. Images with a palette get
    // distinct entries and the index pattern (x + y) % n. The 24-bit image, where n is 0, gets
    // colours directly.
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        ZImage img;
        img.Create(13, 5, bpp, 0);
        const DWORD n = img.GetNumColors();
        for (DWORD i = 0; i < n; ++i)
            img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 16 + 3), static_cast<BYTE>(255 - i),
                                static_cast<BYTE>(i * 7));
        for (long y = 0; y < 5; ++y)
            for (long x = 0; x < 13; ++x) {
                if (n)
                    img.SetPixelIndex(x, y, static_cast<BYTE>((x + y) % n));
                else
                    img.SetPixelColor(x, y, RGB(x * 19, y * 50, 99));
            }
        // Each depth is tried both through a DC ("ddb" in messages) and with no DC ("section").
        // Colours are compared rather than indexes, since only the look has to survive.
        for (bool section : {false, true}) {
            Surface screenLike(1, 1, 0);
            HBITMAP bm = img.MakeBitmap(section ? nullptr : screenLike.dc());
            ASSERT_NE(bm, nullptr) << bpp;
            ZImage back;
            ASSERT_TRUE(back.CreateFromHBITMAP(bm)) << back.GetLastError();
            EXPECT_EQ(back.GetWidth(), 13u);
            EXPECT_EQ(back.GetHeight(), 5u);
            for (long y = 0; y < 5; ++y)
                for (long x = 0; x < 13; ++x)
                    ASSERT_EQ(Rgb(back.GetPixelColor(x, y, false)), Rgb(img.GetPixelColor(x, y, false)))
                        << bpp << (section ? " section " : " ddb ") << x << "," << y;
            // The bitmap from MakeBitmap belongs to the caller, who deletes it.
            DeleteObject(bm);
        }
    }
    ZImage none;
    EXPECT_FALSE(none.CreateFromHBITMAP(nullptr));
    EXPECT_EQ(none.MakeBitmap(nullptr), nullptr);
}

// A packed DIB in a global block.
HGLOBAL Block(const std::vector<BYTE>& bytes)
{
    // GHND gives a movable, zero-filled block. The caller owns it and frees it with GlobalFree.
    HGLOBAL h = GlobalAlloc(GHND, bytes.size());
    void* p = GlobalLock(h);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// A positive biHeight makes the packed DIB bottom-up. biClrUsed says how many four-byte palette
// entries follow the 40 bytes, and Add appends them and the pixel data.
std::vector<BYTE> Header(int w, int h, int bpp, DWORD compression, DWORD colors = 0)
{
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = static_cast<WORD>(bpp);
    bih.biCompression = compression;
    bih.biClrUsed = colors;
    bih.biXPelsPerMeter = 11811;
    std::vector<BYTE> out(40);
    std::memcpy(out.data(), &bih, 40);
    return out;
}

void Add(std::vector<BYTE>& v, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        v.push_back(static_cast<BYTE>(b));
}

// Only row 1 is set, with indexes 0, 2, ..., 12. The block from CopyToHandle must be exactly
// GetSize bytes and must carry the depth and the X resolution back. The Y resolution, never set
// here, reads back as 96.
TEST(Device, PackedDibRoundTripAndResolution)
{
    ZImage img;
    img.Create(7, 3, 4, 0);
    for (BYTE i = 0; i < 16; ++i)
        img.SetPaletteColor(i, i * 16, 0, 255 - i);
    for (long x = 0; x < 7; ++x)
        img.SetPixelIndex(x, 1, static_cast<BYTE>(x * 2));
    img.SetXDPI(300);
    HANDLE h = img.CopyToHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), static_cast<SIZE_T>(img.GetSize()));
    ZImage back;
    ASSERT_TRUE(back.CreateFromHANDLE(h));
    EXPECT_EQ(back.GetBpp(), 4);
    EXPECT_EQ(back.GetXDPI(), 300);
    EXPECT_EQ(back.GetYDPI(), 96);
    for (long x = 0; x < 7; ++x)
        EXPECT_EQ(Rgb(back.GetPixelColor(x, 1, false)), Rgb(img.GetPixelColor(x, 1, false)));
    // The handle from CopyToHandle is the caller's to free.
    GlobalFree(h);
}

TEST(Device, PackedDibForms)
{
    // ok says whether CreateFromHANDLE takes the block; text is the error it must leave when it
    // does not.
    struct Case {
        const char* what;
        std::vector<BYTE> block;
        bool ok;
        const char* text;
        // Expected pixels of the bottom row, as 0xRRGGBB, when ok.
        std::vector<uint32_t> bottom;
    };
    std::vector<Case> cases;

    {   // RLE8: a run of 3, a literal of 3 (padded), a run that overshoots the row.
        auto b = Header(4, 2, 8, BI_RLE8, 4);
        Add(b, {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0});
        Add(b, {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 9, 2, 0, 1});
        cases.push_back({"RLE8", b, true, "", {0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00}});
    }
    {   // RLE4: two pixels per byte, a literal of 3 nibbles (padded to even bytes).
        auto b = Header(4, 1, 4, BI_RLE4, 2);
        Add(b, {0, 0, 0, 0, 255, 255, 255, 0});
        Add(b, {0, 3, 0x10, 0x10, 2, 0x11, 0, 1});
        cases.push_back({"RLE4", b, true, "", {0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF}});
    }
    {   // Either run form unpacks at any palette depth; an index keeps the
        // bits of the depth (3 at one bit is 1).
        auto b = Header(4, 1, 4, BI_RLE8, 2);
        Add(b, {0, 0, 0, 0, 255, 255, 255, 0});
        Add(b, {3, 1, 1, 0, 0, 1});
        cases.push_back({"RLE8 at 4 bits", b, true, "", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}});
    }
    {
        auto b = Header(4, 1, 8, BI_RLE4, 2);
        Add(b, {0, 0, 0, 0, 255, 255, 255, 0});
        Add(b, {4, 0x10, 0, 1});
        cases.push_back({"RLE4 at 8 bits", b, true, "", {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}});
    }
    {
        auto b = Header(4, 1, 1, BI_RLE8, 2);
        Add(b, {0, 0, 0, 0, 255, 255, 255, 0});
        Add(b, {2, 3, 2, 0, 0, 1});
        cases.push_back({"RLE8 at 1 bit", b, true, "", {0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000}});
    }
    {   // No compression of 24-bit pixels is understood: refused, not an
        // all-black picture reported as read.
        auto b = Header(2, 1, 24, BI_RLE8);
        Add(b, {2, 7, 0, 1});
        cases.push_back({"24-bit RLE8", b, false, "unknown compression", {}});
    }
    {   // 16-bit without masks: 5-5-5.
        auto b = Header(2, 1, 16, BI_RGB);
        Add(b, {0x00, 0x7C, 0xE0, 0x03});
        // A full five-bit field reads back as 0xF8, its bits at the top of the byte with the low
        // three zero.
        cases.push_back({"16-bit 5-5-5", b, true, "", {0xF80000, 0x00F800}});
    }
    {   // 16-bit with masks 5-6-5.
        auto b = Header(2, 1, 16, BI_BITFIELDS);
        Add(b, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
        Add(b, {0x1F, 0x00, 0xE0, 0x07});
        cases.push_back({"16-bit 5-6-5", b, true, "", {0x0000F8, 0x00FC00}});
    }
    {   // 32-bit without masks: blue, green, red, unused.
        auto b = Header(2, 1, 32, BI_RGB);
        Add(b, {1, 2, 3, 99, 4, 5, 6, 99});
        cases.push_back({"32-bit", b, true, "", {0x030201, 0x060504}});
    }
    {   // More colours claimed than the image holds, and the pixels cut short.
        auto b = Header(3, 1, 1, BI_RGB, 5000);
        Add(b, {0, 0, 0, 0, 255, 255, 255, 0});
        cases.push_back({"colours past the block", b, true, "", {0x000000, 0x000000, 0x000000}});
    }
    {
        auto b = Header(2, 1, 8, 4 /* JPEG */);
        // Unlike the run forms at 24 or 32 bits, which are "unknown compression", this compression
        // is named as not supported.
        cases.push_back({"8-bit JPEG", b, false, "compression type not supported", {}});
    }
    {
        auto b = Header(2, 1, 32, BI_RLE8);
        cases.push_back({"32-bit RLE", b, false, "unknown compression", {}});
    }
    // Shorter than the 40-byte header; refused with an empty error text.
    cases.push_back({"header cut", std::vector<BYTE>(30, 0), false, "", {}});
    {
        auto b = Header(0, 1, 8, BI_RGB);
        cases.push_back({"zero width", b, false, "", {}});
    }

    // The image counts rows from the bottom, so y = 0 is the bottom row the cases list. A refused
    // block must leave no valid image behind.
    for (const Case& c : cases) {
        HGLOBAL h = Block(c.block);
        ZImage img;
        EXPECT_EQ(img.CreateFromHANDLE(h), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
            EXPECT_FALSE(img.IsValid()) << c.what;
        } else {
            ASSERT_TRUE(img.IsValid()) << c.what;
            for (size_t x = 0; x < c.bottom.size(); ++x)
                EXPECT_EQ(Rgb(img.GetPixelColor(static_cast<long>(x), 0, false)), c.bottom[x]) << c.what << " x " << x;
        }
        GlobalFree(h);
    }
}

TEST(Device, SelectionRunsBecomeRegionRows)
{
    ZImage img(6, 3, 24, 0);
    img.SelectionCreate();
    // In this rectangle, top and bottom count from the bottom and right is one past the last
    // column.
    RECT r = {1, 1, 4, 0}; // left, top (from the bottom), right, bottom: columns 1-3 of row 0
    img.SelectionAddRect(r);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_TRUE(img.SelectionToHRGN(region));
    // Mask row 0 (the bottom) is region row 0 (the top), as it stands.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(PtInRegion(region, x, 0) != 0, x >= 1 && x < 4) << x;
    EXPECT_FALSE(PtInRegion(region, 2, 2));
    DeleteObject(region);
    // Both a null region handle and an image with no selection are refused.
    HRGN none = nullptr;
    EXPECT_FALSE(img.SelectionToHRGN(none));
    ZImage noMask(2, 2, 24, 0);
    HRGN some = CreateRectRgn(0, 0, 1, 1);
    EXPECT_FALSE(noMask.SelectionToHRGN(some));
    DeleteObject(some);
}

// SetY moves the iterator and returns that row's bits. A row outside 0..3, whether 4 or -1, leaves
// it on the row it had and returns that row. An iterator made on no image returns null.
TEST(Device, IteratorWalksRows)
{
    ZImage img(3, 4, 8, 0);
    ZImageIterator it(&img);
    EXPECT_EQ(it.GetRow(), img.GetBits(0));
    EXPECT_EQ(it.SetY(2), img.GetBits(2));
    EXPECT_EQ(it.SetY(4), img.GetBits(2)); // past the last row: unchanged
    EXPECT_EQ(it.SetY(-1), img.GetBits(2));
    EXPECT_EQ(it.GetY(), 2);
    ZImageIterator none(nullptr);
    EXPECT_EQ(none.GetRow(), nullptr);
    EXPECT_EQ(none.SetY(0), nullptr);
}

// ---- text into the image -----------------------------------------------------------------

// Pixels of `img` equal to `c`.
int Count(ZImage& img, uint32_t c)
{
    int n = 0;
    for (long y = 0; y < static_cast<long>(img.GetHeight()); ++y)
        for (long x = 0; x < static_cast<long>(img.GetWidth()); ++x)
            n += Rgb(img.GetPixelColor(x, y, false)) == c;
    return n;
}

TEST(Text, DrawStringLightsPixelsAboveItsRow)
{
    ZImage img(120, 60, 24, 0);
    RGBQUAD red = ZImage::RGBtoRGBQUAD(RGB(255, 0, 0));
    // Passing no DC draws straight into the image; the text stands on row 40 counted from the top.
    ASSERT_EQ(img.DrawString(nullptr, 5, 40, "Hello", red, "DejaVu Sans", 20), 1);
    EXPECT_GT(Count(img, 0xFF0000), 20);
    // The text stands on row 40 from the top: nothing below it.
    for (long yTop = 41; yTop < 60; ++yTop)
        for (long x = 0; x < 120; ++x)
            ASSERT_NE(Rgb(img.GetPixelColor(x, 59 - yTop, false)), 0xFF0000u) << x << "," << yTop;
    ZImage empty;
    // Returns 1 even on an image that has no pixels.
    EXPECT_EQ(empty.DrawString(nullptr, 0, 0, "x", red, "Arial"), 1);
}

TEST(Text, InitTextInfoDefaults)
{
    tagZTextInfo t;
    ZImage img;
    img.InitTextInfo(&t);
    EXPECT_STREQ(t.text, "Sample Text 01234\xF5\xFB");
    // A negative LOGFONT height asks for that character height, not a cell height.
    EXPECT_EQ(t.lfont.lfHeight, -36);
    EXPECT_EQ(t.lfont.lfWeight, 400);
    EXPECT_EQ(t.lfont.lfCharSet, EASTEUROPE_CHARSET);
    EXPECT_EQ(t.lfont.lfQuality, PROOF_QUALITY);
    EXPECT_STREQ(t.lfont.lfFaceName, "Arial");
    // Read as a COLORREF (0x00BBGGRR), this is red FF, green FF, blue A0: the pale yellow that
    // DrawStringEx is later expected to paint as 0xFFFFA0.
    EXPECT_EQ(t.fcolor, 0xA0FFFFu);
    EXPECT_EQ(t.align, 1);
    EXPECT_EQ(t.opaque, 1);
    EXPECT_EQ(t.bcolor, 0x6020u);
    EXPECT_EQ(t.b_opacity, 0.0f);
    EXPECT_EQ(t.b_round, 20);
}

// DrawStringEx writes back into the text info, so align and b_round are checked after the call.
// Alignment 7 with radius 60 comes back as 1 and 10.
TEST(Text, DrawStringExBoxAndText)
{
    struct Case {
        const char* what;
        LONG align;
        BYTE round;
        float opacity;
        LONG alignAfter;
        BYTE roundAfter;
        uint32_t box; // the box's colour over a grey picture
    };
    // Box colour 0x6020 is red 0x20, green 0x60, blue 0; the picture 0x808080.
    const Case cases[] = {
        {"defaults", 1, 20, 0.0f, 1, 20, 0x206000},
        {"alignment 7, radius 60", 7, 60, 0.0f, 1, 10, 0x206000},
        {"half transparent", 0, 20, 0.5f, 0, 20, 0x507040},
        {"transparency 1 paints opaque", 2, 20, 1.0f, 2, 20, 0x206000},
        {"transparency 3 counts as 0", 2, 20, 3.0f, 2, 20, 0x206000},
    };
    for (const Case& c : cases) {
        ZImage img(400, 120, 24, 0);
        // Fills every byte with 0x80, the grey 0x808080 the box is blended over.
        img.Clear(0x80);
        tagZTextInfo t;
        img.InitTextInfo(&t);
        std::strcpy(t.text, "Ab\rCd");
        t.lfont.lfHeight = -20;
        t.align = c.align;
        t.b_round = c.round;
        t.b_opacity = c.opacity;
        ASSERT_EQ(img.DrawStringEx(nullptr, 200, 100, &t), 1) << c.what;
        EXPECT_EQ(t.align, c.alignAfter) << c.what;
        EXPECT_EQ(t.b_round, c.roundAfter) << c.what;
        EXPECT_GT(Count(img, c.box), 100) << c.what;
        EXPECT_GT(Count(img, 0xFFFFA0), 10) << c.what; // pale yellow text
        // The box's bottom edge is row 100 from the top: nothing below.
        for (long x = 0; x < 400; ++x)
            ASSERT_EQ(Rgb(img.GetPixelColor(x, 119 - 101, false)), 0x808080u) << c.what << " x " << x;
    }
    ZImage empty;
    tagZTextInfo t;
    empty.InitTextInfo(&t);
    // On an image without pixels DrawStringEx returns -1, where DrawString returned 1.
    EXPECT_EQ(empty.DrawStringEx(nullptr, 0, 0, &t), -1);
}

} // namespace
