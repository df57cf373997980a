/*
 * Checks ZImage's colour conversions (greyscale, negative, bit depth decrease and increase, and
 * dithering) on images of a few pixels, with the expected values worked out by hand in the
 * comments. Several cases compare the bits pointer before and after a call, to show that a
 * conversion to the depth the image already has leaves the buffer in place.
 */
#include "ImageTestUtil.h"

namespace {

TEST(ImageColor, GrayScaleTable)
{
    // 24 bits: pure green gives (601 * 255) >> 10.
    ZImage rgb(2u, 1u, 24u, 0u);
    rgb.SetPixelColor(0, 0, Rgb(0, 255, 0));
    rgb.SetPixelColor(1, 0, Rgb(255, 255, 255));
    rgb.AlphaCreate();
    ASSERT_TRUE(rgb.GrayScale());
    EXPECT_EQ(rgb.GetBpp(), 8);
    EXPECT_TRUE(rgb.IsGrayScale());
    // 601 * 255 = 153255, and 153255 >> 10 = 149.
    EXPECT_EQ(rgb.GetPixelIndex(0, 0), 149);
    EXPECT_EQ(rgb.GetPixelIndex(1, 0), 255);
    EXPECT_TRUE(rgb.AlphaIsValid()) << "the alpha plane comes along";

    // 8 bits: the transparent index becomes its entry's grey level.
    ZImage pal(2u, 1u, 8u, 0u);
    pal.SetPaletteColor(5, 255, 0, 0);
    pal.SetPaletteColor(6, 0, 0, 255);
    pal.SetPixelIndex(0, 0, 5);
    pal.SetPixelIndex(1, 0, 6);
    pal.SetTransIndex(5);
    ASSERT_TRUE(pal.GrayScale());
    // Red 255 maps to grey 76, and the transparent index follows it, since the grey palette's
    // index is the grey level.
    EXPECT_EQ(pal.GetTransIndex(), 76);
    EXPECT_EQ(pal.GetPixelIndex(0, 0), 76);
    // Pure blue 255 maps to grey 29.
    EXPECT_EQ(pal.GetPixelIndex(1, 0), 29);
    EXPECT_TRUE(pal.IsGrayScale());

    // 1 and 4 bits become 8-bit greys.
    ZImage nib(3u, 1u, 4u, 0u);
    nib.SetPaletteColor(2, 0, 255, 0);
    nib.SetPixelIndex(1, 0, 2);
    ASSERT_TRUE(nib.GrayScale());
    EXPECT_EQ(nib.GetBpp(), 8);
    // Index 0 keeps the default black entry, so it becomes 0; index 2 (pure green) gives 149, as
    // in the 24-bit case.
    EXPECT_EQ(nib.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(nib.GetPixelIndex(1, 0), 149);

    ZImage empty;
    EXPECT_FALSE(empty.GrayScale());
}

TEST(ImageColor, NegativeRespectsTheSelection)
{
    ZImage img(3u, 1u, 24u, 0u);
    for (long x = 0; x < 3; ++x)
        img.SetPixelColor(x, 0, Rgb(10, 20, 30));
    img.SetTransColor(Rgb(0, 0, 5));
    // Rect {1,1,2,0} selects only x = 1 on the single row y = 0, since right and top are
    // exclusive.
    RECT r{1, 1, 2, 0};
    ASSERT_TRUE(img.SelectionAddRect(r));
    ASSERT_TRUE(img.Negative());
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(10, 20, 30)));
    EXPECT_TRUE(PixelEq(img, 1, 0, Rgb(245, 235, 225)));
    EXPECT_TRUE(PixelEq(img, 2, 0, Rgb(10, 20, 30)));
    // The transparent colour is inverted too, channel by channel: 0, 0, 5 becomes 255, 255, 250.
    EXPECT_TRUE(SameRgb(img.GetTransColor(), Rgb(255, 255, 250)));

    img.SelectionDelete();
    ASSERT_TRUE(img.Negative());
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(245, 235, 225)));

    // A colour palette is inverted; the indices stay.
    ZImage pal(2u, 1u, 1u, 0u);
    pal.SetPaletteColor(1, 200, 100, 0);
    pal.SetPixelIndex(1, 0, 1);
    ASSERT_TRUE(pal.Negative());
    // 255 - 200 = 55, 255 - 100 = 155 and 255 - 0 = 255.
    EXPECT_TRUE(SameRgb(pal.GetPaletteColor(1), Rgb(55, 155, 255)));
    EXPECT_EQ(pal.GetPixelIndex(1, 0), 1);

    // A grey palette keeps its entries; the indices are inverted.
    ZImage grey(2u, 1u, 8u, 0u);
    grey.SetGrayPalette();
    grey.SetPixelIndex(0, 0, 10);
    ASSERT_TRUE(grey.Negative());
    EXPECT_EQ(grey.GetPixelIndex(0, 0), 245);
    // Index 10 becomes 245, and the untouched index 0 becomes 255.
    EXPECT_EQ(grey.GetPixelIndex(1, 0), 255);
}

TEST(ImageColor, DecreaseBpp)
{
    ZImage same(2u, 1u, 8u, 0u);
    same.SetStdPalette();
    same.SetPixelIndex(1, 0, 77);
    BYTE* bits = same.GetBits();
    EXPECT_TRUE(same.DecreaseBpp(8, false));
    // Asking for the current depth returns true without reallocating.
    EXPECT_EQ(same.GetBits(), bits) << "nothing changes";
    EXPECT_FALSE(same.DecreaseBpp(2, false));
    // Depth 2 is refused, and so is any depth above the current one.
    EXPECT_FALSE(same.DecreaseBpp(24, false)) << "more bits";

    // Two mid-grey pixels: without diffusion both go black; with the error
    // of the first (100 * 7 / 16 = 43) the second reaches 143 and goes white.
    for (bool diffuse : {false, true}) {
        ZImage img(2u, 1u, 24u, 0u);
        img.SetPixelColor(0, 0, Rgb(100, 100, 100));
        img.SetPixelColor(1, 0, Rgb(100, 100, 100));
        ASSERT_TRUE(img.DecreaseBpp(1, diffuse));
        ASSERT_EQ(img.GetBpp(), 1);
        EXPECT_EQ(img.GetPixelIndex(0, 0), 0);
        EXPECT_EQ(img.GetPixelIndex(1, 0), diffuse ? 1 : 0);
    }

    // The error goes 2/16 (not 3/16) to the lower left neighbour: 112 + 15
    // stays below the midpoint, 112 + 22 would not.
    ZImage two(2u, 2u, 24u, 0u);
    two.SetPixelColor(1, 0, Rgb(120, 120, 120));
    two.SetPixelColor(0, 1, Rgb(112, 112, 112));
    ASSERT_TRUE(two.DecreaseBpp(1, true));
    EXPECT_EQ(two.GetPixelIndex(1, 0), 0);
    EXPECT_EQ(two.GetPixelIndex(0, 1), 0);

    const RGBQUAD custom[2] = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    ZImage c(1u, 1u, 24u, 0u);
    c.SetPixelColor(0, 0, Rgb(10, 10, 200));
    ASSERT_TRUE(c.DecreaseBpp(1, false, custom, 0));
    // Both inputs are null because the custom palette is supplied; the pixel takes the nearer
    // entry, blue at index 1, and entry 0 keeps the red given.
    EXPECT_EQ(c.GetPixelIndex(0, 0), 1);
    EXPECT_TRUE(SameRgb(c.GetPaletteColor(0), Rgb(255, 0, 0)));

    ZImage std8(1u, 1u, 24u, 0u);
    std8.SetPixelColor(0, 0, Rgb(254, 0, 0));
    ASSERT_TRUE(std8.DecreaseBpp(8, false, nullptr, 0));
    // With no palette given, the 8-bit result still shows the exact colour 254, 0, 0 at the pixel.
    EXPECT_TRUE(PixelEq(std8, 0, 0, Rgb(254, 0, 0)));
}

TEST(ImageColor, IncreaseBpp)
{
    ZImage rgb(1u, 1u, 24u, 0u);
    EXPECT_FALSE(rgb.IncreaseBpp(8));
    EXPECT_TRUE(rgb.IncreaseBpp(24));
    // A 24-bit image accepts only 24, as a no-op; both 8 and 16 are refused.
    EXPECT_FALSE(rgb.IncreaseBpp(16));

    ZImage img;
    FillIndexed(img, 5, 2, 1);
    ZImage eight(img), four(img), full(img);
    ASSERT_TRUE(eight.IncreaseBpp(8));
    ASSERT_TRUE(four.IncreaseBpp(4));
    EXPECT_EQ(eight.GetBpp(), 8);
    EXPECT_EQ(four.GetBpp(), 4);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 5; ++x) {
            // Widening keeps every index, and the palette entries come along unchanged.
            EXPECT_EQ(eight.GetPixelIndex(x, y), img.GetPixelIndex(x, y));
            EXPECT_EQ(four.GetPixelIndex(x, y), img.GetPixelIndex(x, y));
        }
    EXPECT_TRUE(SameRgb(eight.GetPaletteColor(1), img.GetPaletteColor(1)));
    EXPECT_TRUE(eight.IncreaseBpp(8)) << "already 8 bits";
    // Widening to fewer bits than the image has is refused.
    EXPECT_FALSE(eight.IncreaseBpp(4));

    // 24 bits: palette alpha becomes an alpha plane, the transparent index
    // becomes the stored transparent colour.
    img.SetPaletteColor(1, 9, 8, 7, 128);
    img.SetTransIndex(1);
    // full was copied before entry 1 got its alpha, so it is widened without an alpha plane.
    ASSERT_TRUE(full.IncreaseBpp(24));
    ASSERT_TRUE(img.IncreaseBpp(24));
    EXPECT_EQ(img.GetBpp(), 24);
    ASSERT_TRUE(img.AlphaIsValid());
    EXPECT_TRUE(SameRgb(img.GetTransColor(), Rgb(9, 8, 7)));
    EXPECT_TRUE(PixelEq(img, 1, 0, Rgb(9, 8, 7)));
    EXPECT_EQ(img.AlphaGet(1, 0), 128);
    // Index 0's entry has alpha 0, so the pixel using it gets 0 in the new plane.
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_FALSE(full.AlphaIsValid());
}

TEST(ImageColor, Dither)
{
    static const BYTE kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    ZImage grey(4u, 4u, 24u, 0u);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            grey.SetPixelColor(x, y, Rgb(128, 128, 128));
    ZImage ordered(grey), diffused(grey);
    ASSERT_TRUE(ordered.Dither(1));
    ASSERT_EQ(ordered.GetBpp(), 1);
    int white = 0;
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x) {
            const BYTE i = ordered.GetPixelIndex(x, y);
            // Method 1 is ordered dithering: a grey of 128 turns white where the matrix value is
            // below 8, which is 8 of the 16 cells.
            EXPECT_EQ(i, kMatrix[y][x] < 8 ? 1 : 0) << x << "," << y;
            white += i;
        }
    EXPECT_EQ(white, 8) << "half the pixels white";
    EXPECT_TRUE(SameRgb(ordered.GetPaletteColor(1), Rgb(255, 255, 255)));

    // Method 0 diffuses the error, as the row trace below works out.
    ASSERT_TRUE(diffused.Dither(0));
    // Row 0: 128 -> black (error 128), 128 + 56 = 184 -> white (error -71),
    // 128 - 31 = 97 -> black (error 97), 128 + 42 = 170 -> white.
    const BYTE row0[4] = {0, 1, 0, 1};
    for (long x = 0; x < 4; ++x)
        EXPECT_EQ(diffused.GetPixelIndex(x, 0), row0[x]) << x;

    ZImage one(2u, 1u, 1u, 0u);
    BYTE* bits = one.GetBits();
    EXPECT_TRUE(one.Dither(0));
    // A 1-bit image is left as it is, with the same bits pointer.
    EXPECT_EQ(one.GetBits(), bits);
}

} // namespace
