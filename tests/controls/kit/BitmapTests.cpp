// Skin bitmaps: the colour conversions, theme tinting at 16 and 32 bits,
// keyed drawing, window shapes from key colours and stretched drawing.
#include "controls/CODBitmap.h"

#include "KitFixtures.h"
#include "support/DibCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

namespace {

using COD::CODBitmap;
using COD::CODThemeBitmap;
using kittest::Picture;
using Quad = CODThemeBitmap::tagRGBQUAD;

// Tinted pixels come out as Rgb(254, 1, 1), the HSL round trip of pure red traced in the first
// colour test.
constexpr DWORD kRedTheme = RGB(255, 0, 0);  // hue 0

// Colours as 0x00RRGGBB.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A failed write is recorded as a test failure, but the path is still returned, so the loader
// under test then meets a missing file.
std::string WritePng(testsupport::ScratchDir& dir, const std::string& name, const testsupport::Image& image) {
    std::string path = dir.Path(name);
    EXPECT_TRUE(testsupport::WritePng(path, image));
    return path;
}

// The 32-bit pixels of a device bitmap as 0x00RRGGBB (the fourth byte dropped).
std::vector<uint32_t> Pixels32(HBITMAP bitmap) {
    std::vector<uint8_t> bits = kittest::DeviceBits(bitmap);
    std::vector<uint32_t> out;
    // Device bytes run B, G, R, X per pixel. The bound i + 3 < size stops before any trailing
    // partial pixel.
    for (size_t i = 0; i + 3 < bits.size(); i += 4) out.push_back(Rgb(bits[i + 2], bits[i + 1], bits[i]));
    return out;
}

// Reads each pixel as a little-endian 16-bit word, low byte first. For example, bytes 0x00, 0xF8
// give 0xF800.
std::vector<uint16_t> Pixels16(HBITMAP bitmap) {
    std::vector<uint8_t> bits = kittest::DeviceBits(bitmap);
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < bits.size(); i += 2) out.push_back(uint16_t(bits[i] | bits[i + 1] << 8));
    return out;
}

// Quads carry channels by position. RGB goes in as b0 blue, b1 green, b2 red. HSL comes out as b0
// lightness, b1 saturation, b2 hue, each on a 0 to 255 scale.
TEST(SkinColours, RgbToHslAndBackMatchHandComputedValues) {
    struct Case { uint32_t rgb; int l, s, h; uint32_t back; };
    // Hue runs 0 to 255 round the circle, so pure blue sits at 170 and a red leaning towards blue
    // wraps just below 256.
    const Case cases[] = {
        {Rgb(255, 0, 0), 128, 255, 0, Rgb(254, 1, 1)},
        {Rgb(255, 0, 10), 128, 255, 254, Rgb(254, 1, 6)},  // red side of the hue wrap: -2 kept as 254
        {Rgb(0, 0, 255), 128, 255, 170, Rgb(1, 1, 254)},
        {Rgb(128, 128, 128), 128, 0, 170, Rgb(128, 128, 128)},  // grey: undefined hue 170
        {Rgb(200, 100, 50), 125, 153, 14, Rgb(200, 99, 49)},
        {Rgb(10, 20, 30), 20, 128, 149, Rgb(9, 19, 30)},
        {Rgb(90, 255, 0), 128, 255, 70, 0},
        {Rgb(85, 255, 0), 128, 255, 71, 0},
        {Rgb(0, 255, 25), 128, 255, 89, 0},
        {Rgb(0, 255, 30), 128, 255, 90, 0},
    };
    for (const Case& c : cases) {
        Quad hsl = CODThemeBitmap::RGBtoHSL({BYTE(c.rgb), BYTE(c.rgb >> 8), BYTE(c.rgb >> 16), 0});
        EXPECT_EQ(hsl.b0, c.l) << std::hex << c.rgb;
        EXPECT_EQ(hsl.b1, c.s) << std::hex << c.rgb;
        EXPECT_EQ(hsl.b2, c.h) << std::hex << c.rgb;
        EXPECT_EQ(hsl.b3, 0);
        // A zero expected colour means the case pins only the hue. These are the band edges 70,
        // 71, 89 and 90 that the 32-bit tint test relies on, and they skip the return trip.
        if (!c.back) continue;
        // The return trip is not exact: pure red comes back as 254, 1, 1, so the expected values
        // carry that rounding.
        Quad rgb = CODThemeBitmap::HSLtoRGB(hsl);
        EXPECT_EQ(Rgb(rgb.b2, rgb.b1, rgb.b0), c.back) << std::hex << c.rgb;
    }
    struct Hsl { int l, s, h; uint32_t rgb; };
    // HSL given directly, including full lightness with no saturation, which must give white
    // whatever the hue.
    for (Hsl c : {Hsl{64, 128, 100, Rgb(31, 96, 54)}, Hsl{200, 50, 170, Rgb(189, 189, 210)}, Hsl{255, 0, 170, Rgb(255, 255, 255)}}) {
        Quad rgb = CODThemeBitmap::HSLtoRGB({BYTE(c.l), BYTE(c.s), BYTE(c.h), 0});
        EXPECT_EQ(Rgb(rgb.b2, rgb.b1, rgb.b0), c.rgb) << c.l << "," << c.s << "," << c.h;
    }
}

// Pixels whose hue is 71 to 89 come out as the theme colour after its HSL round trip. Pixels just
// outside that band, magenta and greys keep their colour.
TEST(SkinTint, ThirtyTwoBitsTintOnlyTheHueBandAndNeverMagentaOrGrey) {
    testsupport::ScratchDir dir("kit");
    struct Case { uint32_t in; uint32_t out; const char* why; };
    const Case cases[] = {
        {Rgb(90, 255, 0), Rgb(90, 255, 0), "hue 70 is outside the band"},
        {Rgb(85, 255, 0), Rgb(254, 1, 1), "hue 71 takes the theme hue"},
        {Rgb(0, 255, 25), Rgb(254, 1, 1), "hue 89 takes the theme hue"},
        {Rgb(0, 255, 30), Rgb(0, 255, 30), "hue 90 is outside the band"},
        {Rgb(255, 0, 255), Rgb(255, 0, 255), "magenta is never tinted"},
        {Rgb(128, 128, 128), Rgb(128, 128, 128), "grey is never tinted"},
        {Rgb(0, 0, 0), Rgb(0, 0, 0), "black is grey"},
    };
    std::vector<uint32_t> in, out;
    for (const Case& c : cases) {
        in.push_back(c.in);
        out.push_back(c.out);
    }
    std::string path = dir.Path("band.bmp");
    // One row holds every case, written as a 24-bit BMP so that Init loads it through the BMP
    // path.
    ASSERT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(Picture(int(in.size()), 1, in))));
    for (DWORD key : {DWORD{0}, DWORD{RGB(0, 255, 0)}, DWORD{RGB(255, 0, 255)}}) {  // the bitmap's key plays no part
        CODThemeBitmap bitmap;
        // Init returns 1 and the tinted copy is already there, so GetThemeBitmap can be read
        // without calling RenderTheme.
        ASSERT_EQ(bitmap.Init(path.c_str(), kRedTheme, key), 1);
        EXPECT_EQ(bitmap.GetColorTheme(), kRedTheme);
        EXPECT_EQ(Pixels32(bitmap.GetThemeBitmap()), out) << "key " << std::hex << key;
        // A plain CODBitmap loads the same file with each key as well.
        CODBitmap source;
        ASSERT_EQ(source.Init(path.c_str(), key), 1);
    }
}

// At 16 bits the band is wider, 66 to 94, and tinted pixels become the word 0x6800. The case words
// are the source colours in 5-6-5; for example, magenta is 0xF81F.
TEST(SkinTint, SixteenBitsUseTheWiderBandOnFiveSixFivePixels) {
    // The screen depth set here decides the device format the PNG is loaded into, as the PNG load
    // test below shows.
    kittest::ScreenDepth depth(16);
    testsupport::ScratchDir dir("kit");
    // 5-6-5 words: hue 65 and 95 kept, 66 and 94 tinted to red, magenta kept.
    struct Case { uint32_t in; uint16_t word; uint16_t out; };
    const Case cases[] = {
        {Rgb(56, 116, 0), 0x3BA0, 0x3BA0},
        {Rgb(48, 104, 0), 0x3340, 0x6800},
        {Rgb(0, 108, 24), 0x0363, 0x6800},
        {Rgb(0, 104, 24), 0x0343, 0x0343},
        {Rgb(255, 0, 255), 0xF81F, 0xF81F},
    };
    std::vector<uint32_t> in;
    for (const Case& c : cases) in.push_back(c.in);
    std::string path = WritePng(dir, "band16.png", Picture(int(in.size()), 1, in));
    CODThemeBitmap bitmap;
    // LoadPNG only loads; the tinted copy is made by RenderTheme.
    ASSERT_EQ(bitmap.LoadPNG(path.c_str()), 1);
    ASSERT_EQ(bitmap.RenderTheme(kRedTheme), 1);
    std::vector<uint16_t> got = Pixels16(bitmap.GetThemeBitmap());
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].out) << "pixel " << i << std::hex << " got " << got[i];
    // Theme 0 replaces the tinted copy with an untinted one, so every word must equal its source
    // word.
    bitmap.RenderTheme(0);
    got = Pixels16(bitmap.GetThemeBitmap());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].word) << "theme 0 copies pixel " << i;
}

TEST(SkinTint, ThemeZeroCopiesExactlyAndTheSameThemeIsRenderedOnce) {
    testsupport::ScratchDir dir("kit");
    // The values 1 to 4 are tiny near-black colours, which an exact copy must keep bit for bit.
    std::string path = WritePng(dir, "flat.png", Picture(3, 2, {Rgb(85, 255, 0), 1, 2, 3, 4, Rgb(0, 255, 25)}));
    CODThemeBitmap bitmap;
    ASSERT_EQ(bitmap.LoadPNG(path.c_str()), 1);
    ASSERT_EQ(bitmap.RenderTheme(0), 1);
    EXPECT_EQ(Pixels32(bitmap.GetThemeBitmap()), (std::vector<uint32_t>{Rgb(85, 255, 0), 1, 2, 3, 4, Rgb(0, 255, 25)}));

    // RenderTheme remembers the last theme it drew. Asking for the same theme again returns 1
    // without redrawing, while a different theme redraws over the mark.
    ASSERT_EQ(bitmap.RenderTheme(kRedTheme), 1);
    // Mark the copy: rendering the same theme again must leave it alone.
    uint32_t mark[6] = {0x123456, 0, 0, 0, 0, 0};
    // Overwrites all six 32-bit pixels of the copy; only the first carries the mark.
    SetBitmapBits(bitmap.GetThemeBitmap(), sizeof mark, mark);
    ASSERT_EQ(bitmap.RenderTheme(kRedTheme), 1);
    EXPECT_EQ(Pixels32(bitmap.GetThemeBitmap())[0], 0x123456u);
    ASSERT_EQ(bitmap.RenderTheme(RGB(0, 0, 255)), 1);
    EXPECT_NE(Pixels32(bitmap.GetThemeBitmap())[0], 0x123456u);
}

TEST(SkinTint, OddWidthsAreCopiedWholeAtEveryDepth) {
    // Rows of device bitmaps are padded to whole words: a copy sized bits x
    // width x height / 8 would leave the last rows of a 24-bit picture unset.
    // Blue pixels (hue 170) are outside the band, so every copy equals the source.
    for (int bpp : {16, 24, 32}) {
        // Each depth gets its own screen setting and scratch folder, so a file from one pass
        // cannot leak into the next.
        kittest::ScreenDepth depth(bpp);
        testsupport::ScratchDir dir("kit");
        std::vector<uint32_t> pixels;
        for (int i = 0; i < 3 * 5; ++i) pixels.push_back(Rgb(8 * i, 8 * i, 200 - i));
        std::string path = dir.Path("odd.bmp");
        ASSERT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(Picture(3, 5, pixels))));
        CODBitmap source;
        ASSERT_EQ(source.Init(path.c_str(), 0), 1) << bpp;
        CODThemeBitmap bitmap;
        ASSERT_EQ(bitmap.Init(path.c_str(), RGB(255, 0, 0), 0), 1) << bpp;
        BITMAP bm{};
        GetObjectW(bitmap.GetThemeBitmap(), sizeof bm, &bm);
        EXPECT_EQ(bm.bmBitsPixel, bpp) << "the tinted copy takes the source's format";
        EXPECT_EQ(bm.bmWidth, 3);
        testsupport::Image a, b;
        ASSERT_TRUE(testsupport::BitmapImage(bitmap.GetThemeBitmap(), &a));
        testsupport::DibCanvas canvas(3, 5, 0);
        // The plain bitmap drawn onto a black canvas is the reference that the tinted copy must
        // match pixel for pixel.
        ASSERT_EQ(source.Draw(CDC::FromHandle(canvas.dc()), 0, 0), 1);
        b = canvas.ToImage();
        EXPECT_TRUE(testsupport::ImagesMatch("odd-width-" + std::to_string(bpp), a, b));
        // Frees the temporary CDC wrappers that FromHandle made for this canvas before the canvas
        // goes away.
        AfxDeleteTempDCMap();
    }
}

// LoadPNG returns 1 only at 16 and 32 bits. At other depths it returns 0 and leaves the bitmap
// invalid with width 0.
TEST(SkinPng, LoadsOnlyOnScreensOfSixteenAndThirtyTwoBits) {
    testsupport::ScratchDir dir("kit");
    std::string path = WritePng(dir, "two.png", Picture(2, 2, {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)}));
    struct Case { int bpp; int result; std::vector<uint8_t> bits; };
    // Expected device bytes, top row first. At 32 bits each pixel is B, G, R, 0. At 16 bits each
    // pixel is a little-endian 5-6-5 word: red 0xF800, green 0x07E0, blue 0x001F and white 0xFFFF.
    const Case cases[] = {
        {32, 1, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}},
        {16, 1, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}},
        {24, 0, {}},
        {8, 0, {}},
    };
    for (const Case& c : cases) {
        kittest::ScreenDepth depth(c.bpp);
        CODBitmap bitmap;
        EXPECT_EQ(bitmap.LoadPNG(path.c_str()), c.result) << c.bpp;
        EXPECT_EQ(bitmap.IsValidate() != 0, c.result == 1) << c.bpp;
        if (!c.result) {
            EXPECT_EQ(bitmap.GetBitmapW(), 0);
            continue;
        }
        EXPECT_EQ(bitmap.GetBitmapW(), 2);
        EXPECT_EQ(bitmap.GetBitmapH(), 2);
        CODThemeBitmap themed;
        ASSERT_EQ(themed.LoadPNG(path.c_str()), 1);
        themed.RenderTheme(0);
        EXPECT_EQ(kittest::DeviceBits(themed.GetThemeBitmap()), c.bits) << c.bpp << " bits, top row first";
    }
    // A path with no file behind it fails too.
    CODBitmap missing;
    EXPECT_EQ(missing.LoadPNG(dir.Path("none.png").c_str()), 0);
}

TEST(SkinBitmap, LoadsBmpFilesAndLogsThePathOfOneItCannotRead) {
    // Entering the scratch folder makes the relative paths below resolve inside it.
    testsupport::ScratchDir dir("kit", testsupport::ScratchDir::Enter::Yes);
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("Skin/Top.bmp"), kittest::Bmp24(Picture(3, 1, {1, Rgb(9, 8, 7), 3}))));
    CODBitmap bitmap;
    EXPECT_EQ(bitmap.IsValidate(), 0);
    // An unloaded bitmap reports edge colour 0. After loading, it reports the middle pixel of this
    // picture, 9, 8, 7.
    EXPECT_EQ(bitmap.GetEdgeColor(), 0u);
    // System paths: '\' separators and any case.
    ASSERT_EQ(bitmap.Init("skin\\top.BMP", RGB(1, 2, 3)), 1);
    EXPECT_EQ(bitmap.GetBitmapW(), 3);
    EXPECT_EQ(bitmap.GetBitmapH(), 1);
    EXPECT_EQ(bitmap.GetColorKey(), RGB(1, 2, 3));
    EXPECT_EQ(bitmap.GetEdgeColor(), RGB(9, 8, 7));
    EXPECT_EQ(bitmap.Init("skin\\missing.bmp", 0), 1) << "a loaded bitmap keeps what it has";
    EXPECT_EQ(bitmap.GetColorKey(), RGB(1, 2, 3));
    bitmap.Release();
    EXPECT_EQ(bitmap.IsValidate(), 0);
    EXPECT_EQ(bitmap.GetBitmapW(), 0);
    EXPECT_EQ(bitmap.GetColorKey(), RGB(1, 2, 3)) << "the key outlives the picture";

    // Clears the debug log so that the one failed load below is the only entry.
    platform::ClearDebugOutputLog();
    // After Release there is nothing to keep, so the missing file now fails and its path is logged
    // once.
    EXPECT_EQ(bitmap.Init("skin\\missing.bmp", 0), 0);
    std::vector<std::string> log = platform::DebugOutputLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("skin\\missing.bmp"), std::string::npos) << log[0];
    CDC* none = nullptr;
    // An empty bitmap refuses to draw and returns 0, here even with a null device context.
    EXPECT_EQ(bitmap.Draw(none, 0, 0), 0);
    EXPECT_TRUE(IsWindowsNT());
}

TEST(SkinBitmap, KeyedDrawKeepsTheDestinationUnderKeyPixels) {
    testsupport::ScratchDir dir("kit");
    const uint32_t key = Rgb(255, 0, 255), red = Rgb(200, 0, 0), green = Rgb(0, 150, 0);
    struct Case { DWORD key; DWORD rop; std::vector<uint32_t> expected; };
    const uint32_t blue = Rgb(0, 0, 90);
    // The canvas starts blue, and the three-pixel picture is drawn at x 1 to 3, so columns 0 and 4
    // show that nothing spills outside the target rectangle.
    const Case cases[] = {
        {RGB(255, 0, 255), SRCCOPY, {blue, red, green}},
        {0, SRCCOPY, {key, red, green}},
        {0, SRCINVERT, {key ^ blue, red ^ blue, green ^ blue}},  // no key: the caller's raster operation
        {RGB(0, 150, 0), SRCINVERT, {key, red, blue}},           // key: transparent copy, rop unused
    };
    std::string bmp = dir.Path("keyed.bmp");
    ASSERT_TRUE(testsupport::WriteFile(bmp, kittest::Bmp24(Picture(3, 1, {key, red, green}))));
    for (const Case& c : cases) {
        testsupport::DibCanvas canvas(5, 1, blue);
        CDC* dc = CDC::FromHandle(canvas.dc());
        CODThemeBitmap bitmap;
        // Init's last argument is the key colour. The second and third cases show that a key of 0
        // draws every pixel.
        ASSERT_EQ(bitmap.Init(bmp.c_str(), 0, c.key), 1);
        EXPECT_EQ(bitmap.Draw(dc, CRect(1, 0, 4, 1), 0, 0, c.rop), 1);
        EXPECT_EQ(canvas.rgb(0, 0), blue);
        EXPECT_EQ(canvas.rgb(4, 0), blue);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas.rgb(x + 1, 0), c.expected[size_t(x)]) << "key " << std::hex << c.key << " x " << x;
        AfxDeleteTempDCMap();
    }
}

TEST(SkinBitmap, RegionLeavesOutKeyColouredPixels) {
    testsupport::ScratchDir dir("kit");
    const uint32_t k = Rgb(255, 0, 255), o = Rgb(10, 20, 30);
    std::string path = dir.Path("shape.bmp");
    // A 4 by 3 picture with key pixels at both ends of its top and bottom rows. The region is
    // therefore the whole middle row plus columns 1 and 2 above and below it.
    ASSERT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(Picture(4, 3, {k, o, o, k, o, o, o, o, k, o, o, k}))));
    CODThemeBitmap bitmap;
    ASSERT_EQ(bitmap.Init(path.c_str(), 0, RGB(255, 0, 255)), 1);
    CRgn rgn;
    ASSERT_EQ(bitmap.GetBitmapRgn(rgn), 1);
    ASSERT_NE(rgn.GetSafeHandle(), nullptr);
    // Builds the same shape by hand from three rectangles, so EqualRgn can compare the two.
    HRGN expected = CreateRectRgn(1, 0, 3, 1);
    HRGN part = CreateRectRgn(0, 1, 4, 2);
    CombineRgn(expected, expected, part, RGN_OR);
    SetRectRgn(part, 1, 2, 3, 3);
    CombineRgn(expected, expected, part, RGN_OR);
    EXPECT_TRUE(EqualRgn(rgn, expected));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rgn.PtInRegion(x, y) != 0, !((x == 0 || x == 3) && y != 1)) << x << "," << y;
    DeleteObject(part);
    DeleteObject(expected);

    // With nothing loaded, GetBitmapRgn still returns 1 but leaves the region uncreated.
    CODThemeBitmap empty;
    CRgn untouched;
    EXPECT_EQ(empty.GetBitmapRgn(untouched), 1);
    EXPECT_EQ(untouched.GetSafeHandle(), nullptr);
}

// Rows wider than the eight pixels the scan passes over at once: key
// pixels at the edges of those blocks, alone and in runs, near-key colours
// that are not the key, and a row with no key at all.
TEST(SkinBitmap, RegionOfWideRowsHasEveryNonKeyPixelAndNoOther) {
    testsupport::ScratchDir dir("kit");
    // near differs from the key by one blue step, so only an exact match may leave it out. It
    // falls wherever x + y is a multiple of 5.
    const uint32_t k = Rgb(255, 0, 255), o = Rgb(40, 120, 60), near = Rgb(255, 0, 254);
    constexpr int w = 27, h = 6;
    // Row 2 keys every pixel but the first, and row 5 keys every pixel, so that row adds nothing
    // to the region.
    const std::vector<std::vector<int>> keyed = {
        {0, 7, 8, 9, 15, 16, 26},        // block edges
        {},                              // none
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
        {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},  // a long keyed run
        {24, 25, 26},                    // the row's tail
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
    };
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool key = std::find(keyed[y].begin(), keyed[y].end(), x) != keyed[y].end();
            pixels.push_back(key ? k : (x + y) % 5 == 0 ? near : o);
        }
    const std::string path = dir.Path("wide.bmp");
    ASSERT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(Picture(w, h, pixels))));
    CODThemeBitmap bitmap;
    ASSERT_EQ(bitmap.Init(path.c_str(), 0, RGB(255, 0, 255)), 1);
    CRgn rgn;
    ASSERT_EQ(bitmap.GetBitmapRgn(rgn), 1);
    for (int y = 0; y < h; ++y)
        for (int x = -1; x <= w; ++x) {
            const bool key = x < 0 || x >= w || std::find(keyed[y].begin(), keyed[y].end(), x) != keyed[y].end();
            EXPECT_EQ(rgn.PtInRegion(x, y) != 0, !key) << x << "," << y;
        }
    // An existing region gets the shape added to it.
    CRgn grown;
    grown.CreateRectRgn(100, 100, 101, 101);
    ASSERT_EQ(bitmap.GetBitmapRgn(grown), 1);
    EXPECT_TRUE(grown.PtInRegion(100, 100));
    EXPECT_TRUE(grown.PtInRegion(1, 0));
    EXPECT_FALSE(grown.PtInRegion(0, 0));
}

TEST(SkinBitmap, StretchWithAnEmptySourceDrawsAndReturnsTheWholeBitmap) {
    testsupport::ScratchDir dir("kit");
    const uint32_t a = Rgb(200, 10, 10), b = Rgb(10, 10, 200);
    std::string path = WritePng(dir, "two.png", Picture(2, 1, {a, b}));
    CODThemeBitmap bitmap;
    ASSERT_EQ(bitmap.LoadPNG(path.c_str()), 1);
    bitmap.RenderTheme(0);
    testsupport::DibCanvas canvas(4, 2, 0);
    // An empty source rectangle means the whole bitmap. DrawStretch fills it with 0, 0, 2, 1 and
    // stretches each pixel over two columns of the 4 by 2 target.
    CRect src;
    ASSERT_EQ(bitmap.DrawStretch(CDC::FromHandle(canvas.dc()), CRect(0, 0, 4, 2), src), 1);
    EXPECT_EQ(src, CRect(0, 0, 2, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.rgb(x, y), x < 2 ? a : b) << x << "," << y;
    AfxDeleteTempDCMap();
}

TEST(SkinBitmap, MemoryDcCopiesItsDrawingBackWhenItGoes) {
    testsupport::DibCanvas canvas(6, 4, 0x000000);
    {
        // MemoryDC draws into its own buffer for this rectangle and copies the result onto the
        // canvas only when it is destroyed at the end of the block.
        MemoryDC memory(CDC::FromHandle(canvas.dc()), CRect(2, 1, 6, 4));
        memory.FillSolidRect(CRect(2, 1, 4, 2), RGB(0, 255, 0));
        EXPECT_EQ(canvas.CountNot(0), 0) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(canvas.rgb(2, 1), Rgb(0, 255, 0));
    EXPECT_EQ(canvas.rgb(3, 1), Rgb(0, 255, 0));
    EXPECT_EQ(canvas.rgb(1, 1), 0u);
    // Only the two filled pixels changed; the rest of the copied rectangle came back black, as the
    // canvas already was.
    EXPECT_EQ(canvas.CountNot(0), 2);
    AfxDeleteTempDCMap();
}

}  // namespace
