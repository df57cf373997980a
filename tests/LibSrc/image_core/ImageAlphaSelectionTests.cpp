/*
 * Checks ZImage's per-pixel alpha plane, palette alpha and selection mask on images a few pixels
 * wide, with expected values worked out by hand. The plane and the mask both put row 0 at the
 * bottom, so MaskPicture prints from the highest y down to match pictures written top row first,
 * and Box reads back the mask's bounding rectangle through SelectionGetBox. Each test builds its
 * own images, so the tests can run in any order.
 */
#include "ImageTestUtil.h"

#include <string>

namespace {

// The mask as rows of '#' (selected) and '.', top row first.
std::string MaskPicture(ZImage& img)
{
    // One character per pixel plus a newline per row, so a 6x5 image gives 35 characters.
    std::string s;
    // Starting at height - 1 puts the top row first, because y grows upwards.
    for (long y = static_cast<long>(img.GetHeight()) - 1; y >= 0; --y) {
        for (long x = 0; x < static_cast<long>(img.GetWidth()); ++x)
            s += img.SelectionIsInside(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

RECT Box(ZImage& img)
{
    RECT r;
    img.SelectionGetBox(r);
    return r;
}

TEST(ImageAlpha, PlaneBasics)
{
    ZImage img(3u, 2u, 24u, 0u);
    EXPECT_EQ(img.AlphaGet(0, 0), 0) << "no plane";
    img.AlphaCreate();
    ASSERT_TRUE(img.AlphaIsValid());
    // A new plane starts fully opaque at 255.
    EXPECT_EQ(img.AlphaGet(2, 1), 255);
    img.AlphaSet(2, 1, 9);
    BYTE* plane = img.AlphaGetBits();
    img.AlphaCreate();
    // Comparing pointers shows that the second AlphaCreate does not reallocate, so the 9 written
    // before survives.
    EXPECT_EQ(img.AlphaGetBits(), plane) << "a second create keeps the plane";
    EXPECT_EQ(img.AlphaGet(2, 1), 9);
    // Index 1 * 3 + 2 is row 1, column 2 of a 3-wide plane with no row padding.
    EXPECT_EQ(plane[1 * 3 + 2], 9) << "rows of width bytes, row 0 at the bottom";

    EXPECT_EQ(img.AlphaGet(-1, 0), 0);
    // Writes at x = -1 and at x = width are dropped; the loop below checks that none of the six
    // bytes took the 7.
    img.AlphaSet(-1, 0, 7);
    img.AlphaSet(3, 0, 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(plane[i], 7);

    img.AlphaInvert();
    // Inversion is 255 - a: 9 becomes 246, and the untouched 255 at (0,0) becomes 0.
    EXPECT_EQ(img.AlphaGet(2, 1), 246);
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    img.AlphaSet(static_cast<BYTE>(128));
    EXPECT_EQ(img.AlphaGet(1, 1), 128);
    img.AlphaClear();
    EXPECT_EQ(img.AlphaGet(1, 1), 0);
    img.AlphaDelete();
    EXPECT_FALSE(img.AlphaIsValid());
    // With no plane, flip and mirror report failure rather than doing nothing.
    EXPECT_FALSE(img.AlphaFlip());
    EXPECT_FALSE(img.AlphaMirror());
}

TEST(ImageAlpha, FlipMirrorCopy)
{
    ZImage img(2u, 2u, 8u, 0u);
    img.AlphaCreate();
    // Row 0 holds 1, 2 and row 1 holds 3, 4; the flip swaps rows and the mirror then swaps
    // columns, so (0,0) ends as 4 and (1,1) as 1.
    img.AlphaSet(0, 0, 1);
    img.AlphaSet(1, 0, 2);
    img.AlphaSet(0, 1, 3);
    img.AlphaSet(1, 1, 4);
    ASSERT_TRUE(img.AlphaFlip());
    EXPECT_EQ(img.AlphaGet(0, 0), 3);
    EXPECT_EQ(img.AlphaGet(1, 1), 2);
    ASSERT_TRUE(img.AlphaMirror());
    EXPECT_EQ(img.AlphaGet(0, 0), 4);
    EXPECT_EQ(img.AlphaGet(1, 1), 1);

    ZImage other(2u, 2u, 24u, 0u);
    img.AlphaSetMax(100);
    // The copy works across bit depths (8 to 24) as long as the sizes match, and it carries the
    // maximum of 100 along with the values.
    ASSERT_TRUE(other.AlphaCopy(img));
    EXPECT_EQ(other.AlphaGet(0, 0), 4);
    EXPECT_EQ(other.AlphaGetMax(), 100);
    ZImage wrongSize(3u, 2u, 24u, 0u);
    EXPECT_FALSE(wrongSize.AlphaCopy(img));
    // A failed copy leaves the target without a plane.
    EXPECT_FALSE(wrongSize.AlphaIsValid());
}

TEST(ImageAlpha, SplitThenSetRestoresThePlane)
{
    ZImage img(3u, 2u, 24u, 0u);
    img.AlphaCreate();
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            img.AlphaSet(x, y, static_cast<BYTE>(x * 40 + y * 7));
    ZImage split;
    ASSERT_TRUE(img.AlphaSplit(&split));
    EXPECT_EQ(split.GetBpp(), 8);
    EXPECT_TRUE(split.IsGrayScale());
    // Pixel (2,1) holds 2 * 40 + 1 * 7 = 87, stored as the index of the 8-bit grey image.
    EXPECT_EQ(split.GetPixelIndex(2, 1), 87);
    img.AlphaDelete();
    ASSERT_TRUE(img.AlphaSet(split));
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            EXPECT_EQ(img.AlphaGet(x, y), x * 40 + y * 7);

    EXPECT_FALSE(img.AlphaSplit(nullptr));
    ZImage colour(3u, 2u, 8u, 0u);
    colour.SetStdPalette();
    // A standard colour palette is refused even at 8 bits, since the split image's indices only
    // stand for alpha when the palette is grey.
    EXPECT_FALSE(img.AlphaSet(colour)) << "only a greyscale 8-bit image";
}

TEST(ImageAlpha, StripBlendsAgainstTheTransparentColour)
{
    ZImage img(2u, 1u, 24u, 0u);
    img.SetPixelColor(0, 0, Rgb(200, 100, 0));
    img.SetPixelColor(1, 0, Rgb(200, 100, 0));
    img.SetTransColor(Rgb(0, 0, 250));
    img.AlphaCreate();
    img.AlphaClear();
    // Clearing sets every alpha to 0, so pixel 0 stays fully transparent and pixel 1 is made fully
    // opaque.
    img.AlphaSet(1, 0, 255);
    img.AlphaStrip();
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(0, 0, 250))) << "alpha 0: the transparent colour";
    EXPECT_TRUE(PixelEq(img, 1, 0, Rgb(200, 100, 0))) << "alpha 255: the pixel";

    // Half alpha, ceiling 255: (c * a + b * (255 - a)) / 255.
    ZImage half(1u, 1u, 24u, 0u);
    half.SetPixelColor(0, 0, Rgb(255, 0, 100));
    half.AlphaCreate();
    half.AlphaSet(0, 0, 128);
    half.AlphaStrip();
    // 255 * 128 / 255 = 128 and 100 * 128 / 255 = 50 after truncation, so with no transparent
    // colour set the background adds nothing here.
    EXPECT_TRUE(PixelEq(half, 0, 0, Rgb(128, 0, 50)));

    // Palette alpha makes a 24-bit image of type 0.
    ZImage pal(2u, 1u, 8u, 5u);
    pal.SetPaletteColor(0, 10, 20, 30, 255);
    pal.SetPaletteColor(1, 10, 20, 30, 0);
    pal.SetPixelIndex(1, 0, 1);
    EXPECT_TRUE(pal.AlphaPaletteIsValid());
    pal.AlphaStrip();
    EXPECT_EQ(pal.GetBpp(), 24);
    EXPECT_EQ(pal.GetType(), 0u);
    EXPECT_TRUE(PixelEq(pal, 0, 0, Rgb(10, 20, 30)));
    // Entry 1 has alpha 0, and with no transparent colour set the pixel that uses it blends to
    // black.
    EXPECT_TRUE(PixelEq(pal, 1, 0, Rgb(0, 0, 0)));

    ZImage plain(1u, 1u, 24u, 0u);
    plain.SetPixelColor(0, 0, Rgb(1, 2, 3));
    plain.AlphaStrip();
    EXPECT_TRUE(PixelEq(plain, 0, 0, Rgb(1, 2, 3))) << "nothing to strip";
}

TEST(ImageAlpha, PaletteAlpha)
{
    ZImage img(2u, 1u, 1u, 0u);
    EXPECT_FALSE(img.AlphaPaletteIsValid());
    ZImage split;
    EXPECT_FALSE(img.AlphaPaletteSplit(&split));
    img.SetPaletteColor(1, 0, 0, 0, 77);
    // Splitting gives each pixel its palette entry's alpha: 77 for index 1, and 0 for index 0,
    // whose alpha was never set.
    img.SetPixelIndex(1, 0, 1);
    ASSERT_TRUE(img.AlphaPaletteSplit(&split));
    EXPECT_EQ(split.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(split.GetPixelIndex(1, 0), 77);
    img.AlphaPaletteClear();
    EXPECT_FALSE(img.AlphaPaletteIsValid());
}

TEST(ImageSelection, MaskBasics)
{
    ZImage img(4u, 3u, 8u, 0u);
    // Without a mask every pixel inside the image counts as selected, but x = 4 is off a 4-wide
    // image.
    EXPECT_TRUE(img.SelectionIsInside(0, 0)) << "no mask: everything";
    EXPECT_FALSE(img.SelectionIsInside(4, 0));
    EXPECT_FALSE(img.SelectionInvert());
    EXPECT_FALSE(img.SelectionClear());
    ASSERT_TRUE(img.SelectionCreate());
    EXPECT_FALSE(img.SelectionIsInside(0, 0));
    // A new, empty mask has an inverted box (left = width, right = 0), so any later union can only
    // shrink left and grow right.
    RECT b = Box(img);
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.bottom, 3);
    ASSERT_TRUE(img.SelectionAddPixel(3, 2));
    EXPECT_TRUE(img.SelectionIsInside(3, 2));
    b = Box(img);
    // SelectionAddPixel sets the mask bit only; the box keeps its empty values.
    EXPECT_EQ(b.left, 4) << "adding a pixel leaves the box alone";
    EXPECT_EQ(b.right, 0);
    EXPECT_FALSE(img.SelectionAddPixel(4, 0));
    ASSERT_TRUE(img.SelectionInvert());
    EXPECT_FALSE(img.SelectionIsInside(3, 2));
    EXPECT_TRUE(img.SelectionIsInside(0, 0));

    ZImage copy(4u, 3u, 24u, 0u);
    // The copy needs equal sizes but not equal bit depths, as 8 to 24 bits shows.
    ASSERT_TRUE(copy.SelectionCopy(img));
    EXPECT_EQ(MaskPicture(copy), MaskPicture(img));
    ZImage other(2u, 2u, 24u, 0u);
    EXPECT_FALSE(other.SelectionCopy(img));
    EXPECT_TRUE(img.SelectionDelete());
    EXPECT_FALSE(img.SelectionIsValid());
}

TEST(ImageSelection, ShapesTable)
{
    struct Case {
        const char* name;
        // Rects are left, top, right, bottom with y upwards, so top is the larger y.
        int shape; // 0 rect, 1 ellipse, 2 polygon
        RECT rect;
        std::vector<POINT> points;
        bool ok;
        const char* picture;
        RECT box; // left, top, right, bottom
    };
    // In the rect cases, left and bottom are inclusive and right and top exclusive: {1,3,4,1}
    // selects x 1 to 3 and y 1 to 2. Swapped corners give the same result, and rects past the
    // border are clipped, so top 9 becomes the height 5.
    const Case cases[] = {
        {"rect", 0, {1, 3, 4, 1}, {}, true,
         "......\n"
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n",
         {1, 3, 4, 1}},
        {"rect swapped", 0, {4, 1, 1, 3}, {}, true,
         "......\n"
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n",
         {1, 3, 4, 1}},
        {"rect partly outside", 0, {-3, 9, 2, 3}, {}, true,
         "##....\n"
         "##....\n"
         "......\n"
         "......\n"
         "......\n",
         {0, 5, 2, 3}},
        {"ellipse 1 px wide", 1, {2, 4, 3, 0}, {}, false, nullptr, {}},
        // Columns run from the left edge to one before the right, and rows
        // are tested against truncated heights, as the library always drew it.
        {"ellipse", 1, {0, 4, 6, 0}, {}, true,
         "......\n"
         "...#..\n"
         ".#####\n"
         ".#####\n"
         "......\n",
         {0, 4, 6, 0}},
        {"triangle", 2, {}, {{0, 0}, {4, 0}, {0, 4}}, true,
         "#.....\n"
         "##....\n"
         "###...\n"
         "####..\n"
         "#####.\n",
         {0, 5, 5, 0}},
        // Concave: a U whose notch opens at the top. The notch touches the
        // work area's border only between the arms.
        {"concave U", 2, {}, {{0, 0}, {5, 0}, {5, 4}, {4, 4}, {4, 2}, {1, 2}, {1, 4}, {0, 4}}, true,
         "##..##\n"
         "##..##\n"
         "######\n"
         "######\n"
         "######\n",
         {0, 5, 6, 0}},
        {"two points", 2, {}, {{0, 0}, {4, 4}}, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZImage img(6u, 5u, 24u, 0u);
        bool ok = false;
        if (c.shape == 0)
            ok = img.SelectionAddRect(c.rect);
        else if (c.shape == 1)
            ok = img.SelectionAddEllipse(c.rect);
        else
            ok = img.SelectionAddPolygon(c.points.data(), static_cast<long>(c.points.size()));
        ASSERT_EQ(ok, c.ok);
        if (!ok)
            continue;
        EXPECT_EQ(MaskPicture(img), c.picture);
        const RECT b = Box(img);
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
    ZImage img(6u, 5u, 24u, 0u);
    // A null point array fails even when a count is given.
    EXPECT_FALSE(img.SelectionAddPolygon(nullptr, 5));
}

TEST(ImageSelection, PolygonFarOutsideTheImageStaysBounded)
{
    ZImage img(8u, 8u, 8u, 0u);
    // The triangle's corners lie about 2e9 away, far past the image, and it covers all 64 pixels;
    // the test checks that points this large are handled and still select the centre.
    const POINT pts[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    ASSERT_TRUE(img.SelectionAddPolygon(pts, 3));
    EXPECT_TRUE(img.SelectionIsInside(4, 4));
}

TEST(ImageSelection, AddColorBoxUsesInclusiveEdges)
{
    ZImage img(4u, 3u, 24u, 0u);
    img.SetPixelColor(1, 0, Rgb(9, 9, 9));
    img.SetPixelColor(2, 2, Rgb(9, 9, 9));
    ASSERT_TRUE(img.SelectionAddColor(Rgb(9, 9, 9)));
    EXPECT_TRUE(img.SelectionIsInside(1, 0));
    EXPECT_TRUE(img.SelectionIsInside(2, 2));
    EXPECT_FALSE(img.SelectionIsInside(0, 0));
    // Unlike SelectionAddRect, whose box has an exclusive right and top, the colour box has
    // inclusive edges: pixels at x 1 and 2 give left 1 and right 2.
    const RECT b = Box(img);
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 2);
    EXPECT_EQ(b.bottom, 0);
}

} // namespace
