/*
 * Checks the geometric transformations of ZImage: flips, turns, crops, resampling in several
 * modes, skew, expand, thumbnails, circle transforms and rotated-rectangle crops. Most tests fill
 * an image with FillTagged, where each pixel carries the tag of its own coordinates, run one
 * operation, then use ExpectMapped to check that every result pixel shows the source pixel a
 * mapping lambda names. Pixel coordinates count rows from the bottom while crop edges count them
 * from the top, so the mappings convert between the two. Other tests cover refusals, the dropping
 * of selection and alpha planes, the escape flag and progress, and exact box-filter averages.
 */
#include "ImageTestUtil.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <thread>

namespace {

using Mapping = std::function<void(long x, long y, long& sx, long& sy)>;

// Every result pixel shows the source pixel the mapping names.
void ExpectMapped(ZImage& result, long w, long h, const Mapping& from, const char* what)
{
    // The size is checked first with ASSERT so the pixel loop never reads past a result that is
    // too small.
    ASSERT_EQ(result.GetWidth(), static_cast<DWORD>(w)) << what;
    ASSERT_EQ(result.GetHeight(), static_cast<DWORD>(h)) << what;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            long sx = 0, sy = 0;
            // from writes the source coordinates whose tag result pixel (x, y) must carry.
            from(x, y, sx, sy);
            ASSERT_TRUE(PixelEq(result, x, y, Tag(sx, sy))) << what;
        }
}

TEST(ImageGeometry, MappingsTable)
{
    // A 3x2 picture is small enough to check every pixel, yet its width and height differ, so a
    // quarter turn shows in the result size.
    const long W = 3, H = 2;
    struct Case {
        const char* name;
        std::function<bool(ZImage&)> op;
        long w, h;
        Mapping from;
    };
    // Each case names an operation, the size it must produce and the mapping back to source
    // pixels. Crop edges are left, top, right, bottom counted from the top, so Crop(1, 0, 3, 1)
    // keeps columns 1 and 2 of the top row, which in bottom-up pixel coordinates is y = 1. Swapped
    // edges give the same box, and Crop(-5, 1, 1, 9) is clamped to column 0 of the bottom row.
    // Nearest-neighbour doubling reads source (x / 2, y / 2).
    const Case cases[] = {
        {"Flip", [](ZImage& i) { return i.Flip(); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = H - 1 - y; }},
        {"Mirror", [](ZImage& i) { return i.Mirror(); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = W - 1 - x, sy = y; }},
        {"RotateLeft", [](ZImage& i) { return i.RotateLeft(); }, H, W,
         [](long x, long y, long& sx, long& sy) { sx = y, sy = H - 1 - x; }},
        {"RotateRight", [](ZImage& i) { return i.RotateRight(); }, H, W,
         [](long x, long y, long& sx, long& sy) { sx = W - 1 - y, sy = x; }},
        {"Rotate180", [](ZImage& i) { return i.Rotate180(); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = W - 1 - x, sy = H - 1 - y; }},
        {"Crop identity", [](ZImage& i) { return i.Crop(0, 0, W, H); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }},
        {"Crop top row, right part", [](ZImage& i) { return i.Crop(1, 0, 3, 1); }, 2, 1,
         [](long x, long y, long& sx, long& sy) { sx = x + 1, sy = y + 1; }},
        {"Crop swapped edges", [](ZImage& i) { return i.Crop(3, 1, 1, 0); }, 2, 1,
         [](long x, long y, long& sx, long& sy) { sx = x + 1, sy = y + 1; }},
        {"Crop clamped", [](ZImage& i) { return i.Crop(-5, 1, 1, 9); }, 1, 1,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }},
        {"Crop RECT", [](ZImage& i) { RECT r{0, 1, 2, 2}; return i.Crop(r); }, 2, 1,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }},
        {"Resample nearest x2", [](ZImage& i) { return i.Resample(2 * W, 2 * H, 1); }, 2 * W, 2 * H,
         [](long x, long y, long& sx, long& sy) { sx = x / 2, sy = y / 2; }},
        {"Resample same size", [](ZImage& i) { return i.Resample(W, H, 2); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }},
        {"Skew zero", [](ZImage& i) { return i.Skew(0.0f, 0.0f, 0, 0); }, W, H,
         [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }},
        {"Skew x by y", [](ZImage& i) { return i.Skew(1.0f, 0.0f, 0, 1); }, W, H,
         [](long x, long y, long& sx, long& sy) {
             // Row 1 reads one column to the right; past the edge the
             // outside value is pixel (0, 0).
             sx = x + (y - 1), sy = y;
             // For x = 0 in row 0, sx = 0 + (0 - 1) = -1, so the expected pixel becomes (0, 0); in
             // row 1 the shift y - 1 is zero.
             if (sx >= W || sx < 0)
                 sx = 0, sy = 0;
         }},
    };
    // Each case starts from a fresh tagged image, so no operation sees the result of another.
    for (const Case& c : cases) {
        ZImage img;
        FillTagged(img, W, H);
        ASSERT_TRUE(c.op(img)) << c.name;
        ExpectMapped(img, c.w, c.h, c.from, c.name);
    }
}

TEST(ImageGeometry, NewPicturesDropTheSelection)
{
    // Every operation here makes a new picture, including a 10-degree Rotate and an Expand by a
    // one-pixel margin.
    const std::function<bool(ZImage&)> ops[] = {
        [](ZImage& i) { return i.Flip(); },          [](ZImage& i) { return i.Mirror(); },
        [](ZImage& i) { return i.RotateLeft(); },    [](ZImage& i) { return i.Rotate(10.0f); },
        [](ZImage& i) { return i.Crop(0, 0, 2, 2); }, [](ZImage& i) { return i.Resample(5, 5, 1); },
        [](ZImage& i) { return i.Expand(1, 1, 1, 1, Rgb(0, 0, 0)); },
    };
    for (const auto& op : ops) {
        ZImage img;
        FillTagged(img, 3, 2);
        // A selection over part of the 3x2 image, which each operation below must discard.
        RECT r{0, 2, 1, 0};
        ASSERT_TRUE(img.SelectionAddRect(r));
        ASSERT_TRUE(op(img));
        EXPECT_FALSE(img.SelectionIsValid());
        RECT box;
        img.SelectionGetBox(box);
        // With no selection the box comes back empty, which shows as a left edge equal to the
        // width.
        EXPECT_EQ(box.left, static_cast<LONG>(img.GetWidth())) << "an empty box";
    }
}

TEST(ImageGeometry, IndexedImagesMoveIndicesAtEveryDepth)
{
    // An 11-pixel width makes rows end inside a byte at 1 and 4 bits (11 bits, 11 nibbles), so
    // partly filled bytes are exercised.
    for (DWORD bpp : {1u, 4u, 8u}) {
        SCOPED_TRACE(bpp);
        ZImage src;
        FillIndexed(src, 11, 3, bpp);
        ZImage left, right, half;
        // With a destination these calls leave src as it is, so all three results come from the
        // same picture.
        ASSERT_TRUE(src.RotateLeft(&left));
        ASSERT_TRUE(src.RotateRight(&right));
        ASSERT_TRUE(src.Rotate180(&half));
        ZImage mirrored(src), flipped(src);
        ASSERT_TRUE(mirrored.Mirror());
        ASSERT_TRUE(flipped.Flip());
        ASSERT_EQ(left.GetWidth(), 3u);
        ASSERT_EQ(left.GetBpp(), bpp);
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 11; ++x) {
                const BYTE i = src.GetPixelIndex(x, y);
                // Each check is the forward mapping: a left turn sends source (x, y) to (H - 1 -
                // y, x), with H = 3 here.
                ASSERT_EQ(left.GetPixelIndex(3 - 1 - y, x), i);
                ASSERT_EQ(right.GetPixelIndex(y, 11 - 1 - x), i);
                ASSERT_EQ(half.GetPixelIndex(11 - 1 - x, 3 - 1 - y), i);
                ASSERT_EQ(mirrored.GetPixelIndex(11 - 1 - x, y), i);
                ASSERT_EQ(flipped.GetPixelIndex(x, 3 - 1 - y), i);
            }
        // Quarter turns there and back restore the picture.
        ZImage back(src);
        ASSERT_TRUE(back.RotateRight());
        ASSERT_TRUE(back.RotateLeft());
        // memcmp over 3 rows of GetEffWidth bytes compares whole padded rows, not only the pixels.
        EXPECT_EQ(0, memcmp(back.GetBits(), src.GetBits(), src.GetEffWidth() * 3));
        // Crops at 1 and 4 bits go index by index.
        ZImage crop;
        // Edges count from the top: rows 1 and 2 from the top of 3 are bottom-up rows 1 and 0, so
        // crop y maps straight to source y and x is offset by 3.
        ASSERT_TRUE(src.Crop(3, 1, 10, 3, &crop));
        ASSERT_EQ(crop.GetWidth(), 7u);
        ASSERT_EQ(crop.GetHeight(), 2u);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 7; ++x)
                ASSERT_EQ(crop.GetPixelIndex(x, y), src.GetPixelIndex(x + 3, y));
        // The crop carries the source palette.
        EXPECT_TRUE(SameRgb(crop.GetPaletteColor(1), src.GetPaletteColor(1)));
    }
}

TEST(ImageGeometry, TurnsCarryTheAlphaPlane)
{
    ZImage img(3u, 2u, 24u, 0u);
    img.AlphaCreate();
    img.AlphaSet(0, 1, 11); // top-left
    img.AlphaSet(2, 0, 22); // bottom-right
    ZImage left;
    // A left turn of 3x2 gives 2x3; source (x, y) lands at (1 - y, x), so (0, 1) goes to (0, 0)
    // and (2, 0) to (1, 2).
    ASSERT_TRUE(img.RotateLeft(&left));
    EXPECT_EQ(left.AlphaGet(0, 0), 11) << "the source's top-left ends bottom-left";
    EXPECT_EQ(left.AlphaGet(1, 2), 22);
    // Flip and Mirror act in place and move the alpha plane with the pixels: the top-left value
    // goes to (0, 0), then to (2, 0).
    ASSERT_TRUE(img.Flip());
    EXPECT_EQ(img.AlphaGet(0, 0), 11);
    ASSERT_TRUE(img.Mirror());
    EXPECT_EQ(img.AlphaGet(2, 0), 11);
    ZImage crop;
    // Top 2 and bottom 1 are put in order as row 1 from the top, which is bottom-up row 0, so the
    // 1x1 crop holds pixel (2, 0).
    ASSERT_TRUE(img.Crop(2, 2, 3, 1, &crop));
    EXPECT_EQ(crop.AlphaGet(0, 0), 11);
}

TEST(ImageGeometry, RefusalsLeaveTheImageAlone)
{
    // An empty image refuses every operation.
    ZImage empty;
    EXPECT_FALSE(empty.Flip());
    EXPECT_FALSE(empty.Mirror());
    EXPECT_FALSE(empty.RotateLeft());
    EXPECT_FALSE(empty.Rotate(30.0f));
    EXPECT_FALSE(empty.Crop(0, 0, 1, 1));
    EXPECT_FALSE(empty.Resample(2, 2));
    EXPECT_FALSE(empty.Thumbnail(2, 2, Rgb(0, 0, 0)));
    EXPECT_FALSE(empty.Skew(1, 1));
    EXPECT_FALSE(empty.CircleTransform(0));

    ZImage img;
    FillTagged(img, 20, 30);
    // Each call below must fail and leave the 20x30 picture unchanged, as the last two checks of
    // this group confirm.
    EXPECT_FALSE(img.Crop(10, 10, 10, 20)) << "equal left and right";
    EXPECT_FALSE(img.Crop(0, 5, 10, 5)) << "equal top and bottom";
    EXPECT_FALSE(img.Resample(0, 5));
    EXPECT_FALSE(img.Resample(5, -1));
    EXPECT_FALSE(img.Expand(-1, 0, 0, 0, Rgb(0, 0, 0)));
    // The three-argument Expand takes a new total size, which may not be smaller than the current
    // one; the five-argument form takes left, top, right and bottom margins.
    EXPECT_FALSE(img.Expand(19, 40, Rgb(0, 0, 0))) << "smaller than the image";
    EXPECT_FALSE(img.Expand(0x7FFFFFFF, 0, 1, 0, Rgb(0, 0, 0))) << "width overflows";
    EXPECT_FALSE(img.Expand(LONG_MAX, 0, LONG_MAX, 0, Rgb(0, 0, 0))) << "margins past any size";
    EXPECT_FALSE(img.CropRotatedRectangle(LONG_MAX, 1, LONG_MAX, 1, 0.5f)) << "corner far outside";
    EXPECT_FALSE(img.Thumbnail(0, 5, Rgb(0, 0, 0)));
    // 100000 x 100000 at 24 bits would be 30,000,000,000 bytes of pixel data.
    EXPECT_FALSE(img.Resample(100000, 100000)) << "beyond the memory limit";
    EXPECT_EQ(img.GetWidth(), 20u);
    EXPECT_TRUE(PixelEq(img, 19, 29, Tag(19, 29)));

    // Far-away edges and pivots are only clamped: the whole picture, or
    // pixels from outside it.
    ZImage whole;
    // A width and height far past the picture are clamped to its edges, so angle 0 returns the
    // full 20x30 image.
    ASSERT_TRUE(img.CropRotatedRectangle(0, 0, LONG_MAX, LONG_MAX, 0.0f, &whole));
    EXPECT_EQ(whole.GetWidth(), 20u);
    EXPECT_EQ(whole.GetHeight(), 30u);
    // Extreme pivots are accepted and the skew keeps the image size.
    EXPECT_TRUE(img.Skew(1.0f, 1.0f, LONG_MIN, LONG_MAX));
    EXPECT_EQ(img.GetWidth(), 20u);
}

TEST(ImageGeometry, CropTakesRowsFromTheTop)
{
    ZImage img;
    FillTagged(img, 12, 100);
    // Top 0 and bottom 10 count from the top, so of 100 rows the result holds source rows 90 to
    // 99.
    ASSERT_TRUE(img.Crop(0, 0, 10, 10));
    ExpectMapped(img, 10, 10, [](long x, long y, long& sx, long& sy) { sx = x, sy = y + 90; }, "top rows");
}

TEST(ImageGeometry, RotateByZeroWidensByTwo)
{
    ZImage img;
    FillTagged(img, 4, 3);
    ZImage out;
    // Even at angle 0 the result is two pixels wider and taller than the 4x3 source: 6x5.
    ASSERT_TRUE(img.Rotate(0.0f, &out));
    ASSERT_EQ(out.GetWidth(), 6u);
    ASSERT_EQ(out.GetHeight(), 5u);
    // Rows 0 and 1 both show source row 0 and later rows shift down by one; columns do the same,
    // so source column 3 appears at column 4.
    for (long y = 0; y < 3; ++y) {
        const long sy = y == 0 ? 0 : y - 1;
        EXPECT_TRUE(PixelEq(out, 0, y, Tag(0, sy)));
        EXPECT_TRUE(PixelEq(out, 1, y, Tag(0, sy))) << "columns 0 and 1 both show source column 0";
        EXPECT_TRUE(PixelEq(out, 4, y, Tag(3, sy)));
    }
    EXPECT_TRUE(PixelEq(out, 5, 1, Tag(0, 0))) << "past the source: the outside value";
    EXPECT_EQ(img.GetWidth(), 4u) << "with a destination this image is unchanged";

    // A quarter turn of a square image keeps its pixels.
    ZImage sq;
    FillTagged(sq, 3, 3);
    // A 3x3 square turned 90 degrees also grows to 5 wide.
    ASSERT_TRUE(sq.Rotate(90.0f));
    EXPECT_EQ(sq.GetWidth(), 5u);
}

TEST(ImageGeometry, ResampleModes)
{
    // Same size: copies into a destination, else changes nothing.
    ZImage img;
    FillTagged(img, 3, 2);
    img.AlphaCreate();
    ZImage out;
    // Mode 0 at the same size copies into the destination, alpha plane included.
    ASSERT_TRUE(img.Resample(3, 2, 0, &out));
    ExpectMapped(out, 3, 2, [](long x, long y, long& sx, long& sy) { sx = x, sy = y; }, "copy");
    EXPECT_TRUE(out.AlphaIsValid());

    // Box filter: a 4x4 24-bit image to 2x2 averages 2x2 blocks exactly.
    ZImage box(4u, 4u, 24u, 0u);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            box.SetPixelColor(x, y, Rgb(static_cast<BYTE>(x * 40), static_cast<BYTE>(y * 40), 8));
    ZImage half;
    // Result (0, 0) averages columns 0 and 1: red (0 + 40) / 2 = 20, green likewise; (1, 1)
    // averages 80 and 120 to 100.
    ASSERT_TRUE(box.Resample(2, 2, 0, &half));
    EXPECT_TRUE(PixelEq(half, 0, 0, Rgb(20, 20, 8)));
    EXPECT_TRUE(PixelEq(half, 1, 1, Rgb(100, 100, 8)));

    // Box filter with pixels split between result columns: 3 -> 2.
    ZImage three(3u, 1u, 24u, 0u);
    three.SetPixelColor(0, 0, Rgb(0, 0, 0));
    three.SetPixelColor(1, 0, Rgb(90, 0, 0));
    three.SetPixelColor(2, 0, Rgb(180, 0, 0));
    // The 3x1 row is repeated on two rows to form a 3x2 source, which is then shrunk to 2x1.
    ZImage three2(3u, 2u, 24u, 0u);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            three2.SetPixelColor(x, y, three.GetPixelColor(x, 0));
    ZImage two;
    ASSERT_TRUE(three2.Resample(2, 1, 0, &two));
    // xs = 1.5: column 0 takes pixel 0 whole and half of pixel 1.
    EXPECT_TRUE(PixelEq(two, 0, 0, Rgb(30, 0, 0)));
    // Column 1 takes half of pixel 1 and all of pixel 2: (0.5 * 90 + 180) / 1.5 = 150.
    EXPECT_TRUE(PixelEq(two, 1, 0, Rgb(150, 0, 0)));

    // Bilinear (enlarging): halfway between two pixels.
    ZImage pair(2u, 1u, 24u, 0u);
    pair.SetPixelColor(0, 0, Rgb(0, 100, 0));
    pair.SetPixelColor(1, 0, Rgb(200, 100, 0));
    ZImage wide;
    // Enlarging 2 to 4 in mode 0 interpolates: result column 1 sits at source 0.5, halfway between
    // 0 and 200, giving 100; column 3 sits at 1.5, whose right neighbour is clamped to pixel 1, so
    // it stays 200.
    ASSERT_TRUE(pair.Resample(4, 1, 0, &wide));
    EXPECT_TRUE(PixelEq(wide, 0, 0, Rgb(0, 100, 0)));
    EXPECT_TRUE(PixelEq(wide, 1, 0, Rgb(100, 100, 0)));
    EXPECT_TRUE(PixelEq(wide, 3, 0, Rgb(200, 100, 0))) << "the +1 neighbour is clamped";

    // B-spline of a uniform image stays uniform.
    ZImage flat(5u, 4u, 24u, 0u);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 5; ++x)
            flat.SetPixelColor(x, y, Rgb(60, 60, 60));
    // Mode 2 is the B-spline case; its weights sum to one, so a flat 60 stays within 1 of 60 after
    // resizing to 7x3.
    ASSERT_TRUE(flat.Resample(7, 3, 2));
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 7; ++x) {
            const RGBQUAD c = flat.GetPixelColor(x, y, false);
            EXPECT_NEAR(c.rgbRed, 60, 1);
        }

    // The alpha plane is always resampled by nearest neighbour.
    ZImage a(2u, 1u, 24u, 0u);
    a.AlphaCreate();
    a.AlphaSet(1, 0, 10);
    // Pixel 0's alpha is left as AlphaCreate made it and reads 255; by nearest neighbour result
    // column 1 reads source 0 and column 2 reads source 1.
    ASSERT_TRUE(a.Resample(4, 1, 0));
    EXPECT_EQ(a.AlphaGet(1, 0), 255);
    EXPECT_EQ(a.AlphaGet(2, 0), 10);
}

// The box filter averages what each result pixel covers: a plain colour
// shrinks to itself at every ratio, and a fine checker to the mean of the
// covered area, worked out here with exact areas.
TEST(ImageGeometry, BoxShrinkKeepsPlainColoursAndAveragesTheRest)
{
    struct Size {
        long w, h, nw, nh;
    };
    // Ratios include exact halves, fractional ones such as 10 to 3 (3.33 per result pixel) and 640
    // to 100 (6.4), 255 to 254 which nearly keeps the size, and 3 to 2 where pixels split between
    // result pixels.
    const Size sizes[] = {{4, 4, 2, 2},    {10, 10, 3, 3},   {7, 5, 3, 2},    {100, 37, 33, 12},
                          {640, 480, 100, 75}, {13, 11, 5, 4}, {3, 3, 2, 2},    {255, 2, 254, 1}};
    const RGBQUAD plains[] = {Rgb(255, 255, 255), Rgb(1, 2, 3), Rgb(200, 17, 99), Rgb(0, 0, 0)};
    for (const Size& s : sizes) {
        for (const RGBQUAD& c : plains) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh << " colour "
                                            << int(c.rgbRed) << "," << int(c.rgbGreen) << "," << int(c.rgbBlue));
            ZImage img(static_cast<DWORD>(s.w), static_cast<DWORD>(s.h), 24u, 0u);
            for (long y = 0; y < s.h; ++y)
                for (long x = 0; x < s.w; ++x)
                    img.SetPixelColor(x, y, c);
            ASSERT_TRUE(img.Resample(s.nw, s.nh, 0));
            ASSERT_EQ(img.GetWidth(), static_cast<DWORD>(s.nw));
            for (long y = 0; y < s.nh; ++y)
                for (long x = 0; x < s.nw; ++x)
                    ASSERT_TRUE(PixelEq(img, x, y, c));
        }

        // A one-pixel checker of two colours is the hardest case for mixing: each result pixel
        // must be the area-weighted mean of the cells it covers.
        SCOPED_TRACE(testing::Message() << "checker " << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh);
        const RGBQUAD a = Rgb(255, 0, 40), b = Rgb(0, 255, 201);
        auto cell = [&](long x, long y) { return ((x + y) & 1) ? b : a; };
        ZImage img(static_cast<DWORD>(s.w), static_cast<DWORD>(s.h), 24u, 0u);
        for (long y = 0; y < s.h; ++y)
            for (long x = 0; x < s.w; ++x)
                img.SetPixelColor(x, y, cell(x, y));
        ASSERT_TRUE(img.Resample(s.nw, s.nh, 0));
        const double xs = static_cast<double>(s.w) / s.nw, ys = static_cast<double>(s.h) / s.nh;
        // Length of the overlap of [lo, hi] with source cell [i, i + 1]; for xs = 1.5 and result
        // column 0, cell 1 overlaps [0, 1.5] by 1.5 - 1 = 0.5.
        auto overlap = [](double lo, double hi, long i) {
            return std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)));
        };
        for (long y = 0; y < s.nh; ++y)
            for (long x = 0; x < s.nw; ++x) {
                double sum[3] = {0, 0, 0}, area = 0;
                // Source cells run from the floor of the start edge to the last one starting
                // before the end edge; each is weighted by its overlap in x times its overlap in
                // y.
                for (long sy = static_cast<long>(y * ys); sy < s.h && sy < (y + 1) * ys; ++sy)
                    for (long sx = static_cast<long>(x * xs); sx < s.w && sx < (x + 1) * xs; ++sx) {
                        const double wgt = overlap(x * xs, (x + 1) * xs, sx) * overlap(y * ys, (y + 1) * ys, sy);
                        const RGBQUAD p = cell(sx, sy);
                        sum[0] += p.rgbRed * wgt;
                        sum[1] += p.rgbGreen * wgt;
                        sum[2] += p.rgbBlue * wgt;
                        area += wgt;
                    }
                const RGBQUAD got = img.GetPixelColor(x, y, false);
                // The mean is divided by the summed area, which equals xs * ys, and a difference
                // of one level is allowed for rounding.
                EXPECT_NEAR(got.rgbRed, sum[0] / area, 1.0) << x << "," << y;
                EXPECT_NEAR(got.rgbGreen, sum[1] / area, 1.0) << x << "," << y;
                EXPECT_NEAR(got.rgbBlue, sum[2] / area, 1.0) << x << "," << y;
            }
    }
}

TEST(ImageGeometry, BSplineWeights)
{
    // Cubic B-spline weights: 4/6 at 0, 1/6 at 1 and -1, and 0 from 2 on; at half offsets the four
    // taps sum to one: 2 * (23/48 + 1/48) = 1.
    EXPECT_NEAR(ImageProbe::b3spline(0.0f), 4.0f / 6.0f, 1e-6);
    EXPECT_NEAR(ImageProbe::b3spline(1.0f), 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(ImageProbe::b3spline(-1.0f), 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(ImageProbe::b3spline(2.0f), 0.0f, 1e-6);
    EXPECT_NEAR(ImageProbe::b3spline(0.5f) * 2 + ImageProbe::b3spline(1.5f) * 2, 1.0f, 1e-6);
}

TEST(ImageGeometry, ExpandAndThumbnail)
{
    ZImage img(2u, 1u, 8u, 0u);
    img.SetPaletteColor(0, 0, 0, 0);
    img.SetPaletteColor(1, 9, 9, 9);
    img.SetPaletteColor(2, 200, 0, 0);
    img.SetPixelIndex(0, 0, 1);
    img.AlphaCreate();
    // A margin of 2 on the left only: the original pixels move to columns 2 and 3, and the margin
    // colour (190, 10, 0) becomes index 2, the palette entry nearest to it.
    ASSERT_TRUE(img.Expand(2, 0, 0, 0, Rgb(190, 10, 0)));
    ASSERT_EQ(img.GetWidth(), 4u);
    EXPECT_EQ(img.GetPixelIndex(0, 0), 2);
    EXPECT_EQ(img.GetPixelIndex(1, 0), 2);
    EXPECT_EQ(img.GetPixelIndex(2, 0), 1);
    EXPECT_EQ(img.GetPixelIndex(3, 0), 0);
    EXPECT_FALSE(img.AlphaIsValid()) << "the alpha plane is dropped";

    // 4 bits, centred: the margins take the nearest index.
    ZImage nib(1u, 1u, 4u, 0u);
    nib.SetPaletteColor(3, 255, 255, 255);
    nib.SetPixelIndex(0, 0, 5);
    // The three-argument Expand centres the 1x1 picture in 3x3; the margin colour (250, 250, 250)
    // is matched to palette index 3, the white entry.
    ASSERT_TRUE(nib.Expand(3, 3, Rgb(250, 250, 250)));
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 3; ++x)
            EXPECT_EQ(nib.GetPixelIndex(x, y), (x == 1 && y == 1) ? 5 : 3);

    ZImage big(400u, 200u, 24u, 0u);
    for (long y = 0; y < 200; ++y)
        for (long x = 0; x < 400; ++x)
            big.SetPixelColor(x, y, Rgb(10, 20, 30));
    ZImage thumb;
    // 400x200 scaled to fit 100x100 becomes 100x50, centred with 25 rows of the canvas colour
    // above and below.
    ASSERT_TRUE(big.Thumbnail(100, 100, Rgb(255, 0, 0), &thumb));
    ASSERT_EQ(thumb.GetWidth(), 100u);
    ASSERT_EQ(thumb.GetHeight(), 100u);
    for (long y = 0; y < 100; ++y) {
        const RGBQUAD want = (y < 25 || y >= 75) ? Rgb(255, 0, 0) : Rgb(10, 20, 30);
        ASSERT_TRUE(PixelEq(thumb, 50, y, want)) << "25-row bands of canvas";
        ASSERT_TRUE(PixelEq(thumb, 0, y, want));
    }
    // A thin picture keeps at least one row.
    ZImage thin(400u, 1u, 24u, 0u);
    // Dividing by 4 would leave 0.25 rows; the result is still padded out to the full 100-row
    // canvas.
    ASSERT_TRUE(thin.Thumbnail(100, 100, Rgb(1, 1, 1)));
    EXPECT_EQ(thin.GetHeight(), 100u);
}

TEST(ImageGeometry, CircleTransformTypeTwoMirrorsTheDisc)
{
    ZImage img;
    FillTagged(img, 9, 9);
    ZImage ref(img);
    // Type 2 with radius 4 and a huge coefficient mirrors pixels inside the circle about the
    // centre column, so (x, y) reads (8 - x, y); pixels at distance 4 or more show the outside
    // value.
    ASSERT_TRUE(img.CircleTransform(2, 4, 1e30f));
    const long mid = 4;
    for (long y = 0; y < 9; ++y)
        for (long x = 0; x < 9; ++x) {
            const long dx = mid - x, dy = mid - y;
            if (dx * dx + dy * dy < 16)
                ASSERT_TRUE(PixelEq(img, x, y, Tag(2 * mid - x, y))) << x << "," << y;
            else
                ASSERT_TRUE(PixelEq(img, x, y, Tag(0, 0))) << "outside the circle: the outside value";
        }
    // Types above 3 shift each column by (x mod 32) - 16.
    ASSERT_TRUE(ref.CircleTransform(7));
    // With the remaining arguments at their defaults, pixel (8, 3) reads column 8 + (8 mod 32) -
    // 16 = 0.
    EXPECT_TRUE(PixelEq(ref, 8, 3, Tag(0, 3)));
}

// The wave of the types above 3 shifts columns inside the circle only: from
// rmax on every type shows the outside value, here pixel (0, 0).
TEST(ImageGeometry, CircleTransformWaveStaysInsideTheCircle)
{
    // Centre (20, 4) and radius 10 on a 40x9 image, so the circle cuts off the left and right ends
    // of every row.
    const long W = 40, H = 9, rmax = 10, xmid = W / 2, ymid = H / 2;
    // Types 4, 7 and 1000 must all give the same wave.
    for (int type : {4, 7, 1000}) {
        SCOPED_TRACE(type);
        ZImage img;
        FillTagged(img, W, H);
        ASSERT_TRUE(img.CircleTransform(type, rmax));
        ExpectMapped(img, W, H,
                     [=](long x, long y, long& sx, long& sy) {
                         const long dx = xmid - x, dy = ymid - y;
                         // For example (12, 4) lies 8 from the centre, inside, and reads column 12
                         // + 12 - 16 = 8; (5, 4) lies 15 away and shows pixel (0, 0).
                         sx = x + (x % 32) - 16, sy = y;
                         if (dx * dx + dy * dy >= rmax * rmax || sx < 0 || sx >= W)
                             sx = 0, sy = 0;
                     },
                     "wave");
    }
}

TEST(ImageGeometry, EscapeStopsTheRowLoopButKeepsTheResult)
{
    ZImage img;
    FillTagged(img, 3, 4);
    // With the escape flag set before the call the row loop stops at once, yet the call returns
    // true with a picture of the new 4x3 size whose rows stay zero.
    img.SetEscape(1);
    ASSERT_TRUE(img.RotateLeft());
    EXPECT_EQ(img.GetWidth(), 4u);
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(0, 0, 0))) << "no row was built";

    ZImage p;
    FillTagged(p, 3, 4);
    // Progress is set at the start of each row, so row 3 of 4 gives 3 * 100 / 4 = 75, and it is
    // not raised to 100 after the loop.
    ASSERT_TRUE(p.Crop(0, 0, 3, 4));
    EXPECT_EQ(p.GetProgress(), 75) << "progress at the start of the last of four rows";
}

// A progress owner on another thread reads the progress and sets the escape
// flag while the transformation runs: either outcome is a whole picture.
TEST(ImageGeometry, EscapeSetFromAnotherThreadWhileResampling)
{
    ZImage img(64, 64, 24);
    ASSERT_TRUE(img.IsValid());
    // The owner thread polls the progress, then sets the escape flag to 1 or 2 at some point
    // during or after the resample; the test requires only that Resample returns true with the
    // full 256 width.
    std::thread owner([&img] {
        long seen = 0;
        for (int i = 0; i < 1000; ++i)
            seen += img.GetProgress();
        img.SetEscape(seen >= 0 ? 1 : 2);
    });
    const bool ok = img.Resample(256, 256, 3);
    owner.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(img.GetWidth(), 256u);
}

TEST(ImageGeometry, CropRotatedRectangle)
{
    ZImage img;
    FillTagged(img, 10, 10);
    ZImage straight;
    // Arguments are top-left x and y counted from the top, width, height, angle and destination.
    // With angle 0, top row 3 of 10 and height 5 cover top-down rows 3 to 7, bottom-up rows 2 to
    // 6, so y maps to y + 2.
    ASSERT_TRUE(img.CropRotatedRectangle(2, 3, 4, 5, 0.0f, &straight));
    ExpectMapped(straight, 4, 5, [](long x, long y, long& sx, long& sy) { sx = x + 2, sy = y + 2; }, "no angle");
    ZImage turned;
    // A turned rectangle that stays inside the picture succeeds.
    EXPECT_TRUE(img.CropRotatedRectangle(4, 2, 3, 3, 0.3f, &turned));
    EXPECT_TRUE(turned.IsValid());
    EXPECT_FALSE(img.CropRotatedRectangle(8, 2, 30, 3, 0.3f, &turned)) << "corner outside the image";
}

} // namespace
