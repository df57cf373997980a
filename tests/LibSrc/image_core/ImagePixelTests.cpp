/*
 * Checks ZImage's pixel and palette access on small images built in each test. It covers how
 * indices pack into bytes at 1, 4 and 8 bits per pixel, colour reads and writes with and without
 * palettes and alpha, what reads outside the grid return, and transparency. It also covers
 * nearest-palette search, line drawing, palette setters, standard palettes, and RGB and bitfield
 * conversions. Results are read back through GetBits, GetPixelIndex or the PixelEq helper, so each
 * expectation fixes either a byte layout or the colour that the accessors agree on.
 */
#include "ImageTestUtil.h"

namespace {

TEST(ImagePixels, IndexLayoutPerDepth)
{
    struct Case {
        DWORD bpp;
        long x, y;
        BYTE index;
        size_t byteOffset; // from the start of the pixel rows
        BYTE byteValue;    // the whole byte after the write on a zero image
    };
    // At 1 bpp pixel x sits in byte x / 8 with the leftmost pixel in the high bit, so x = 7 sets
    // 0x01 and x = 8 moves to byte 1. Rows are padded to a multiple of four bytes: a 10-pixel row
    // gives strides of 4, 8 and 12 at 1, 4 and 8 bpp. At 4 bpp an even x is the high nibble and an
    // odd x the low one, so (3, 1) lands at 8 + 1 as 0x0F.
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0x80},  {1, 7, 0, 1, 0, 0x01}, {1, 8, 0, 1, 1, 0x80}, {1, 2, 1, 1, 4, 0x20},
        {4, 0, 0, 5, 0, 0x50},  {4, 1, 0, 10, 0, 0x0A}, {4, 3, 1, 15, 8 + 1, 0x0F},
        {4, 2, 0, 0x1C, 1, 0xC0}, // only the low 4 bits are kept
        {8, 5, 1, 200, 12 + 5, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")");
        ZImage img(10u, 2u, c.bpp, 0u);
        img.SetPixelIndex(c.x, c.y, c.index);
        EXPECT_EQ(img.GetBits()[c.byteOffset], c.byteValue);
        // The read-back is masked to the depth, so 0x1C written at 4 bits reads back as 0x0C,
        // matching the 0xC0 stored in the high nibble.
        EXPECT_EQ(img.GetPixelIndex(c.x, c.y), c.index & ((1u << c.bpp) - 1));
    }
    // Two 4-bit pixels share one byte: 5 at x = 0 takes the high nibble and 10 at x = 1 the low
    // one, giving 0x5A, so each write must keep the other nibble.
    ZImage img(2u, 1u, 4u, 0u);
    img.SetPixelIndex(0, 0, 5);
    img.SetPixelIndex(1, 0, 10);
    EXPECT_EQ(img.GetBits()[0], 0x5A);
}

TEST(ImagePixels, ColourAccessAt24BitsAndWithPalettes)
{
    ZImage rgb(2u, 2u, 24u, 0u);
    rgb.SetPixelColor(1, 1, Rgb(10, 20, 30));
    // 24-bit pixels are stored blue, green, red, so pixel 1 of row 1 fills bytes 3 to 5 in that
    // order.
    const BYTE* row1 = rgb.GetBits(1);
    EXPECT_EQ(row1[3], 30);
    EXPECT_EQ(row1[4], 20);
    EXPECT_EQ(row1[5], 10);
    // A COLORREF built with RGB stores the same colour as the RGBQUAD form.
    rgb.SetPixelColor(0, 0, RGB(1, 2, 3));
    EXPECT_TRUE(PixelEq(rgb, 0, 0, Rgb(1, 2, 3)));
    EXPECT_EQ(rgb.GetPixelIndex(0, 0), 0) << "no palette";
    rgb.AlphaCreate();
    // The trailing true writes rgbReserved into the alpha channel created just before; reading
    // with false gives 0 there, while reading with true gives 77.
    rgb.SetPixelColor(1, 0, Rgb(9, 9, 9, 77), true);
    EXPECT_EQ(rgb.GetPixelColor(1, 0, true).rgbReserved, 77);
    EXPECT_EQ(rgb.GetPixelColor(1, 0, false).rgbReserved, 0);
    // Grey is a weighted sum out of 1024: for (10, 20, 30), 601 * 20 + 306 * 10 + 117 * 30 =
    // 18590, and shifting right by 10 gives 18.
    EXPECT_EQ(rgb.GetPixelGray(1, 1), (601 * 20 + 306 * 10 + 117 * 30) >> 10);

    ZImage pal(2u, 1u, 1u, 0u);
    pal.SetPaletteColor(0, 0, 0, 0);
    pal.SetPaletteColor(1, 250, 250, 250);
    // On a 1-bit image the colour becomes the index of the nearest palette entry: (200, 200, 200)
    // is closer to 250 than to black, so index 1 is stored and the palette colour is what reads
    // back.
    pal.SetPixelColor(1, 0, Rgb(200, 200, 200));
    EXPECT_EQ(pal.GetPixelIndex(1, 0), 1) << "nearest palette entry";
    EXPECT_TRUE(PixelEq(pal, 1, 0, Rgb(250, 250, 250)));
}

TEST(ImagePixels, OutsideReads)
{
    ZImage pal(3u, 3u, 8u, 0u);
    pal.SetPaletteColor(4, 40, 41, 42);
    pal.SetPaletteColor(9, 90, 91, 92);
    pal.SetPixelIndex(0, 0, 9);
    // Outside the grid, with no transparent index set, an index read returns the first pixel byte
    // and a colour read returns the colour of pixel (0, 0), here index 9 as (90, 91, 92).
    EXPECT_EQ(pal.GetPixelIndex(-1, 0), 9) << "no transparent index: the first pixel byte";
    EXPECT_TRUE(PixelEq(pal, 5, 5, Rgb(90, 91, 92))) << "no transparent index: pixel (0, 0)";
    // Once a transparent index is set, outside reads return it and its palette colour, and
    // IsTransparent holds there.
    pal.SetTransIndex(4);
    EXPECT_EQ(pal.GetPixelIndex(3, 0), 4);
    EXPECT_TRUE(PixelEq(pal, 0, -1, Rgb(40, 41, 42)));
    EXPECT_TRUE(pal.IsTransparent(-1, -1));

    ZImage rgb(2u, 2u, 24u, 0u);
    rgb.SetPixelColor(0, 0, Rgb(1, 2, 3));
    rgb.AlphaCreate();
    rgb.AlphaSet(0, 0, 66);
    // On a 24-bit image an outside read returns pixel (0, 0) with its alpha even when false asks
    // for no alpha.
    EXPECT_EQ(rgb.GetPixelColor(-1, 0, false).rgbReserved, 66) << "pixel (0, 0) with its alpha";
    rgb.SetTransIndex(0);
    rgb.SetTransColor(Rgb(7, 8, 9));
    // With a transparent index of 0 or more, outside colour reads return the transparent colour
    // instead.
    EXPECT_TRUE(PixelEq(rgb, 2, 0, Rgb(7, 8, 9)));

    // A default-built image has no pixels: reads return black, nothing is transparent, and both
    // writes must just return.
    ZImage empty;
    EXPECT_TRUE(PixelEq(empty, 0, 0, Rgb(0, 0, 0)));
    EXPECT_FALSE(empty.IsTransparent(0, 0));
    empty.SetPixelColor(0, 0, Rgb(1, 1, 1));
    empty.SetPixelIndex(0, 0, 1);
}

TEST(ImagePixels, TransparencyTable)
{
    ZImage rgb(2u, 1u, 24u, 0u);
    rgb.SetPixelColor(1, 0, Rgb(5, 5, 5));
    EXPECT_FALSE(rgb.IsTransparent(0, 0)) << "no alpha, no transparent index: opaque";
    // On a 24-bit image a transparent index of 0 or more turns on colour keying, so only pixels
    // equal to (5, 5, 5) count as transparent.
    rgb.SetTransIndex(0);
    rgb.SetTransColor(Rgb(5, 5, 5));
    EXPECT_FALSE(rgb.IsTransparent(0, 0));
    EXPECT_TRUE(rgb.IsTransparent(1, 0));
    // Index -1 switches the key off; after that only an alpha of 0 makes a pixel transparent, and
    // a freshly created alpha channel leaves pixel (0, 0) opaque.
    rgb.SetTransIndex(-1);
    rgb.AlphaCreate();
    EXPECT_FALSE(rgb.IsTransparent(0, 0));
    rgb.AlphaSet(0, 0, 0);
    EXPECT_TRUE(rgb.IsTransparent(0, 0));
}

TEST(ImagePixels, NearestIndexTieBreakAndCache)
{
    ZImage img(1u, 1u, 4u, 0u);
    for (BYTE i = 0; i < 16; ++i)
        img.SetPaletteColor(i, 200, 200, 200);
    img.SetPaletteColor(3, 10, 20, 30);
    img.SetPaletteColor(7, 10, 20, 30);
    img.SetPaletteColor(2, 11, 20, 30);
    EXPECT_EQ(img.GetNearestIndex(Rgb(10, 20, 30)), 3) << "first exact match";
    // A tie goes to the lower index: entries 3 and 7 are both one step from (10, 21, 30), while
    // entry 2 is two steps away.
    EXPECT_EQ(img.GetNearestIndex(Rgb(10, 21, 30)), 3) << "3 and 7 tie at distance 1 with 2 at 2";
    img.SetPaletteColor(3, 0, 0, 0);
    // The colour asked for is the same as before, so an answer kept from the earlier call must be
    // dropped when entry 3 changes.
    EXPECT_EQ(img.GetNearestIndex(Rgb(10, 21, 30)), 7) << "a palette change clears the cache";
    img.SetClrImportant(5);
    // SetClrImportant(5) limits the search to entries 0 to 4, and with entry 3 now black, entry 2
    // is the nearest.
    EXPECT_EQ(img.GetNearestIndex(Rgb(10, 21, 30)), 2) << "only the important colours are searched";
    ZImage rgb(1u, 1u, 24u, 0u);
    // Without a palette the nearest index is 0.
    EXPECT_EQ(rgb.GetNearestIndex(Rgb(1, 2, 3)), 0);
}

TEST(ImagePixels, DrawLineIncludesBothEnds)
{
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<long, long>> set;
    };
    // Each case lists every pixel set, and the count check makes extra pixels fail too. The line
    // from (0, 0) to (3, 1) steps down halfway, the reversed line sets the same pixels, and a
    // zero-length line sets one pixel. A line starting at x = -2 is clipped to the part inside the
    // 4x3 image.
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {1, 0, 1, 2, {{1, 0}, {1, 1}, {1, 2}}},
        {2, 2, 2, 2, {{2, 2}}},
        {-2, 0, 1, 0, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        ZImage img(4u, 3u, 8u, 0u);
        img.SetPaletteColor(1, 255, 255, 255);
        // Entry 1 is white, so line pixels read back as index 1 and can be counted.
        img.DrawLine(c.x0, c.y0, c.x1, c.y1, RGB(255, 255, 255));
        int count = 0;
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 4; ++x)
                count += img.GetPixelIndex(x, y) == 1;
        EXPECT_EQ(count, static_cast<int>(c.set.size())) << c.x0 << "," << c.y0 << "->" << c.x1 << "," << c.y1;
        for (const auto& p : c.set)
            EXPECT_EQ(img.GetPixelIndex(p.first, p.second), 1) << p.first << "," << p.second;
    }
}

TEST(ImagePixels, PaletteSettersAreBoundedByTheUsedColours)
{
    ZImage img(1u, 1u, 1u, 0u);
    const BYTE reds[3] = {10, 20, 30};
    // With only a red array given, entry 1 reads back as (20, 20, 20): green and blue take the
    // same values.
    img.SetPalette(3, reds);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(1), Rgb(20, 20, 20))) << "green from red, blue from green";
    // A 1-bit image has two entries, so writing entry 2 is ignored, reading it gives black, and
    // the boolean getter returns false.
    img.SetPaletteColor(2, 1, 2, 3);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(2), Rgb(0, 0, 0)));
    BYTE r = 0, g = 0, b = 0;
    EXPECT_TRUE(img.GetPaletteColor(1, &r, &g, &b));
    EXPECT_FALSE(img.GetPaletteColor(2, &r, &g, &b));
    const rgb_color trip[2] = {{1, 2, 3}, {4, 5, 6}};
    img.SetPalette(trip, 2);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(1), Rgb(4, 5, 6)));
    const RGBQUAD quads[3] = {Rgb(7, 7, 7, 1), Rgb(8, 8, 8, 2), Rgb(9, 9, 9, 3)};
    img.SetPalette(quads, 3);
    EXPECT_EQ(img.GetPaletteColor(1).rgbReserved, 2);
    img.SetPaletteColor(0, RGB(100, 0, 0));
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(0), Rgb(100, 0, 0)));
    // BlendPalette moves each entry toward the colour by a percentage: (100, 0, 0) at 50 becomes
    // (50, 0, 100). A percentage over 100 acts as 100 and gives the colour itself.
    img.BlendPalette(RGB(0, 0, 200), 50);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(0), Rgb(50, 0, 100)));
    img.BlendPalette(RGB(0, 0, 200), 300);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(1), Rgb(0, 0, 200)));

    ZImage rgb(1u, 1u, 24u, 0u);
    // A 24-bit image has no palette, so the palette setters change nothing and IsGrayScale stays
    // false.
    EXPECT_EQ(rgb.GetPalette(), nullptr);
    rgb.SetPalette(quads, 3);
    rgb.SetGrayPalette();
    EXPECT_FALSE(rgb.IsGrayScale());
}

TEST(ImagePixels, GreyPaletteEnds)
{
    for (DWORD bpp : {1u, 4u, 8u}) {
        ZImage img(1u, 1u, bpp, 0u);
        img.SetGrayPalette();
        const BYTE last = static_cast<BYTE>(img.GetNumColors() - 1);
        EXPECT_TRUE(SameRgb(img.GetPaletteColor(last), Rgb(255, 255, 255))) << bpp;
        EXPECT_TRUE(SameRgb(img.GetPaletteColor(0), Rgb(0, 0, 0))) << bpp;
        // The grey ramp always runs from 0 to 255, so entry i equals (i, i, i) only at 8 bits; at
        // 4 bits the step is 255 / 15 = 17.
        EXPECT_EQ(img.IsGrayScale(), bpp == 8) << "entry i must be (i, i, i)";
    }
    ZImage img(1u, 1u, 4u, 0u);
    img.SetGrayPalette();
    EXPECT_EQ(img.GetPaletteColor(15).rgbRed, 255);
    EXPECT_EQ(img.GetPaletteColor(1).rgbRed, 17);
}

TEST(ImagePixels, StandardPalettes)
{
    ZImage img16(1u, 1u, 4u, 0u);
    img16.SetStdPalette();
    // In the 16-colour standard palette, light grey is at 7 and pure blue at 12.
    EXPECT_TRUE(SameRgb(img16.GetPaletteColor(7), Rgb(192, 192, 192)));
    EXPECT_TRUE(SameRgb(img16.GetPaletteColor(12), Rgb(0, 0, 255)));

    ZImage img(1u, 1u, 8u, 0u);
    img.SetStdPalette();
    // In the 8-bit standard palette, entries 10 to 21 hold a first ramp of twelve colours; the
    // loops after it spot-check fixed entries and require every alpha to be 0.
    const BYTE firstRamp[12][3] = {{255, 240, 212}, {255, 226, 177}, {255, 212, 142}, {255, 198, 107},
                                   {255, 184, 72},  {255, 170, 37},  {255, 170, 0},   {220, 146, 0},
                                   {185, 122, 0},   {150, 98, 0},    {115, 74, 0},    {80, 50, 0}};
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(SameRgb(img.GetPaletteColor(static_cast<BYTE>(10 + i)),
                            Rgb(firstRamp[i][0], firstRamp[i][1], firstRamp[i][2])))
            << "entry " << 10 + i;
    struct Fixed {
        BYTE index, r, g, b;
    };
    const Fixed fixed[] = {{0, 0, 0, 0},        {8, 192, 220, 192},   {9, 166, 202, 240},
                           {10 + 12 * 2 + 6, 254, 0, 0}, {10 + 12 * 2 + 7, 220, 0, 0},
                           {226, 242, 242, 242}, {245, 14, 14, 14},    {246, 255, 251, 240},
                           {255, 255, 255, 255}};
    for (const Fixed& f : fixed)
        EXPECT_TRUE(SameRgb(img.GetPaletteColor(f.index), Rgb(f.r, f.g, f.b))) << int(f.index);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(img.GetPaletteColor(static_cast<BYTE>(i)).rgbReserved, 0);
}

TEST(ImagePixels, SwapIndexIgnoresIndicesPastThePalette)
{
    ZImage img(3u, 1u, 1u, 0u);
    img.SetPaletteColor(0, 1, 1, 1);
    img.SetPaletteColor(1, 2, 2, 2);
    img.SetPixelIndex(0, 0, 1);
    // Index 5 is beyond the two entries of a 1-bit palette, so the swap fails and leaves the
    // palette unchanged.
    EXPECT_FALSE(img.SwapIndex(0, 5));
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(0), Rgb(1, 1, 1)));
    // A swap exchanges the two entries and renumbers every pixel that holds either index: pixel 0
    // goes from 1 to 0 and the others from 0 to 1, and each still shows its old colour.
    EXPECT_TRUE(img.SwapIndex(1, 0));
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(0), Rgb(2, 2, 2)));
    EXPECT_EQ(img.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(img.GetPixelIndex(1, 0), 1);
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(2, 2, 2))) << "the picture looks the same";
}

TEST(ImagePixels, ClrImportantTable)
{
    struct Case {
        DWORD bpp, asked, stored;
    };
    // A count up to the colour total (2, 16, 256) is stored as given. Larger counts are cut to the
    // total (5 at 1 bit gives 2, 40 at 4 bits gives 16), except 257 at 8 bits, which stores 0, as
    // any count does on a 24-bit image.
    const Case cases[] = {{1, 5, 2}, {4, 5, 5}, {4, 40, 16}, {8, 200, 200}, {8, 0, 0}, {8, 257, 0}, {24, 5, 0}};
    for (const Case& c : cases) {
        ZImage img(1u, 1u, c.bpp, 0u);
        img.SetClrImportant(c.asked);
        EXPECT_EQ(img.GetClrImportant(), c.stored) << c.bpp << "/" << c.asked;
    }
}

TEST(ImagePixels, ColourConversions)
{
    const RGBQUAD q = ZImage::RGBtoRGBQUAD(RGB(1, 2, 3));
    EXPECT_EQ(q.rgbRed, 1);
    EXPECT_EQ(q.rgbGreen, 2);
    EXPECT_EQ(q.rgbBlue, 3);
    EXPECT_EQ(ZImage::RGBQUADtoRGB(q), RGB(1, 2, 3));

    ImageProbe img(2u, 1u, 24u, 0u);
    BYTE row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // RGBtoBGR swaps the first and third byte of each pixel but stops at the image's row size. Two
    // 24-bit pixels make a row padded to 8 bytes, so the length of 100 is cut and only the six
    // pixel bytes change.
    img.RGBtoBGR(row, 100);
    const BYTE want[8] = {3, 2, 1, 6, 5, 4, 7, 8};
    EXPECT_EQ(0, memcmp(row, want, 8)) << "bounded by the row size (8 bytes for two pixels)";
}

TEST(ImagePixels, BitfieldsToRgb)
{
    struct Case {
        const char* name;
        BYTE bpp;
        DWORD r, g, b;
        DWORD pixel;
        BYTE wr, wg, wb;
    };
    // With masks of 0, a 16-bit pixel is read as 5-5-5 and a 32-bit pixel as blue, green, red from
    // the low byte up. Each channel's top bit is moved to bit 7: 5-bit red 31 gives 248, and 6-bit
    // green 63 gives 252.
    const Case cases[] = {
        {"555 default", 16, 0, 0, 0, 0x7FFF, 248, 248, 248},
        {"555 red", 16, 0, 0, 0, 0x7C00, 248, 0, 0},
        {"565", 16, 0xF800, 0x07E0, 0x001F, 0x07E0, 0, 252, 0},
        {"565 white", 16, 0xF800, 0x07E0, 0x001F, 0xFFFF, 248, 252, 248},
        // Masks from a file in any order and width must not shift by a
        // negative count.
        {"444 reversed", 16, 0x000F, 0x00F0, 0x0F00, 0x0F0A, 0xA0, 0x00, 0xF0},
        {"wide red", 16, 0xFFFF, 0, 0, 0xABCD, 0xAB, 0, 0},
        {"32 default", 32, 0, 0, 0, 0x00112233, 0x11, 0x22, 0x33},
        {"32 RGBA", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x11223344, 0x11, 0x22, 0x33},
        {"32 10-bit", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0x3FF00000, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        ImageProbe img(3u, 2u, 24u, 0u);
        // Two rows of three pixels; the source lives in the pixel block itself.
        const size_t srcRow = c.bpp == 16 ? 8 : 12;
        // Three 16-bit pixels make an 8-byte row and three 32-bit pixels a 12-byte row, the padded
        // widths the decode steps by.
        std::vector<BYTE> src(srcRow * 2);
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 3; ++x)
                for (size_t k = 0; k < c.bpp / 8u; ++k)
                    src[y * srcRow + x * (c.bpp / 8) + k] = static_cast<BYTE>(c.pixel >> (8 * k));
        // The 24-bit image's own block holds two 12-byte rows, which is enough for either source,
        // so Bitfield2RGB decodes in place within the same memory.
        memcpy(img.GetBits(), src.data(), src.size());
        img.Bitfield2RGB(img.GetBits(), c.r, c.g, c.b, c.bpp);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 3; ++x)
                EXPECT_TRUE(PixelEq(img, x, y, Rgb(c.wr, c.wg, c.wb))) << c.name;
    }
}

} // namespace
