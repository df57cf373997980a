/*
 * Checks ZImage creation and lifetime: how Create rounds the bit depth and pads rows, which sizes
 * it refuses and with which error text, the defaults of an empty image, the resolution, flag and
 * transparency properties, and how copies, Transfer and ghost images own or share the pixel, alpha
 * and selection buffers. ImageProbe is used where a test needs to read the header or the DIB block
 * directly. Each test builds its own images, so no state passes between tests.
 */
#include "ImageTestUtil.h"

#include <cstdlib>
#include <string>

namespace {

TEST(ImageCore, CreateTable)
{
    struct Case {
        DWORD w, h, bpp;
        bool ok;
        WORD bits;
        DWORD colors, eff, imageSize;
        const char* error;
    };
    // Each row gives the requested size and depth, then the expected stored depth, palette length,
    // padded row width in bytes and pixel data size, or the error text. For 10x5 at 2 bits the
    // depth rounds up to 4, a row needs 5 bytes padded to 8, and the pixel data is 8 * 5 = 40
    // bytes. Requests for 32 and 16 bits are stored as 24 with no palette, so 5 pixels take 15
    // bytes padded to 16.
    const Case cases[] = {
        {10, 5, 2, true, 4, 16, 8, 40, ""},
        {1, 1, 32, true, 24, 0, 4, 4, ""},
        {9, 2, 1, true, 1, 2, 4, 8, ""},
        {3, 3, 8, true, 8, 256, 4, 12, ""},
        {5, 1, 16, true, 24, 0, 16, 16, ""},
        {0, 5, 8, false, 0, 0, 0, 0, "ZImage::Create invalid image size"},
        {5, 0, 8, false, 0, 0, 0, 0, "ZImage::Create invalid image size"},
        {20000, 20000, 24, false, 0, 0, 0, 0, "ZIMAGE_MAX_MEMORY exceeded"},
        // Within the limit by bits, but rows padded to 4 bytes are not.
        {1, 2000000000, 1, false, 0, 0, 0, 0, "ZIMAGE_MAX_MEMORY exceeded"},
        {0x7FFFFFFF, 1, 24, false, 0, 0, 0, 0, "ZIMAGE_MAX_MEMORY exceeded"},
        {0x80000000u, 1, 1, false, 0, 0, 0, 0, "ZImage::Create invalid image size"},
    };
    for (const Case& c : cases) {
        ImageProbe img;
        // The last argument is the type, which GetType must echo back; a failed Create returns
        // null and leaves the image invalid.
        void* dib = img.Create(c.w, c.h, c.bpp, 3);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bpp));
        ASSERT_EQ(dib != nullptr, c.ok);
        EXPECT_EQ(img.IsValid(), c.ok);
        if (!c.ok) {
            EXPECT_STREQ(img.GetLastError(), c.error);
            continue;
        }
        EXPECT_EQ(img.GetBpp(), c.bits);
        EXPECT_EQ(img.GetNumColors(), c.colors);
        EXPECT_EQ(img.GetEffWidth(), c.eff);
        EXPECT_EQ(img.Header().biSizeImage, c.imageSize);
        EXPECT_EQ(img.GetType(), 3u);
        // The DIB block is the 40-byte header, then 4 bytes per palette entry, then the pixel
        // data: 10x5 at 2 bits gives 40 + 64 + 40 = 144.
        EXPECT_EQ(img.GetSize(), static_cast<long>(40 + 4 * c.colors + c.imageSize));
        // The header kept in the object and the one at the start of the DIB block must match byte
        // for byte.
        EXPECT_EQ(0, memcmp(img.DibHeader(), &img.Header(), sizeof(BITMAPINFOHEADER)));
        // Palette and rows start zeroed.
        const BYTE* p = reinterpret_cast<const BYTE*>(img.DibHeader()) + 40;
        for (long i = 0; i < img.GetSize() - 40; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i;
    }
}

TEST(ImageCore, LargestAllowedImageIsCreated)
{
    ZImage img;
    // 8000 x 8000 at 24 bits is 192,000,000 bytes in rows of 24000 bytes with no padding, so the
    // memory limit must allow at least that much.
    ASSERT_TRUE(img.Create(8000, 8000, 24, 0)) << img.GetLastError();
    EXPECT_EQ(img.GetEffWidth(), 24000u);
}

TEST(ImageCore, RecreatingClearsOldPixelsSelectionAndAlpha)
{
    ZImage img;
    ASSERT_TRUE(img.Create(4, 4, 24, 0));
    img.Clear(0x77);
    img.AlphaCreate();
    ASSERT_TRUE(img.SelectionCreate());
    // Create on an image that already holds data must release the alpha plane and selection and
    // hand back zeroed rows, not the 0x77 fill.
    ASSERT_TRUE(img.Create(4, 4, 24, 0));
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_FALSE(img.SelectionIsValid());
    for (DWORD y = 0; y < 4; ++y)
        for (DWORD i = 0; i < img.GetEffWidth(); ++i)
            ASSERT_EQ(img.GetBits(y)[i], 0);
}

TEST(ImageCore, DefaultsOfANewImage)
{
    ImageProbe img;
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetJpegQuality(), 90);
    EXPECT_EQ(img.GetJpegScale(), 0);
    EXPECT_EQ(img.GetXDPI(), 96);
    EXPECT_EQ(img.GetYDPI(), 96);
    // 96 DPI / 0.0254 metres per inch is 3779.5, stored rounded as 3780.
    EXPECT_EQ(img.Header().biXPelsPerMeter, 3780);
    EXPECT_EQ(img.Header().biYPelsPerMeter, 3780);
    // -1 means no transparent index is set.
    EXPECT_EQ(img.GetTransIndex(), -1);
    EXPECT_FALSE(img.IsTransparent());
    EXPECT_EQ(img.AlphaGetMax(), 255);
    EXPECT_TRUE(img.IsEnabled());
    EXPECT_EQ(img.GetType(), 0u);
    EXPECT_STREQ(img.GetLastError(), "");
    // An empty image has no rows, so any row pointer is null.
    EXPECT_EQ(img.GetBits(0), nullptr);
    EXPECT_STREQ(ZImage::GetVersion(), "ZImage 2.1");
}

TEST(ImageCore, PropertiesTable)
{
    ImageProbe img(4u, 3u, 8u, 0u);
    img.SetXDPI(300);
    // 300 DPI gives 11811.02 pixels per metre, stored as 11811; 72 DPI gives 2834.6, stored as
    // 2835. Both the object's header and the DIB copy change.
    EXPECT_EQ(img.Header().biXPelsPerMeter, 11811);
    EXPECT_EQ(img.DibHeader()->biXPelsPerMeter, 11811);
    img.SetYDPI(72);
    EXPECT_EQ(img.Header().biYPelsPerMeter, 2835);
    EXPECT_EQ(img.GetYDPI(), 72);
    // A resolution read from a file can be far beyond any real one.
    img.SetXDPI(0x7FFFFFFF);
    // The expected value shows a huge DPI leaves the field at the largest long rather than
    // wrapping; the next line restores a normal value.
    EXPECT_EQ(img.Header().biXPelsPerMeter, 0x7FFFFFFF);
    img.SetXDPI(300);

    img.SetFlags(0xABCD1234);
    // By default SetFlags keeps only the low 16 bits; passing false as the second argument stores
    // all 32.
    EXPECT_EQ(img.GetFlags(), 0x1234u);
    img.SetFlags(0xABCD1234, false);
    EXPECT_EQ(img.GetFlags(), 0xABCD1234u);

    // An indexed 8-bit image gives 1, adding an alpha plane gives 4, and a 24-bit image gives 2.
    EXPECT_EQ(img.GetColorType(), 1);
    img.AlphaCreate();
    EXPECT_EQ(img.GetColorType(), 4);
    ZImage rgb(2u, 2u, 24u, 0u);
    EXPECT_EQ(rgb.GetColorType(), 2);

    img.SetTransColor(Rgb(1, 2, 3, 9));
    // The reserved byte of the given colour (9 here) is not kept.
    EXPECT_EQ(img.GetTransColor().rgbReserved, 0);
    EXPECT_TRUE(SameRgb(img.GetTransColor(), Rgb(1, 2, 3))) << "no transparent index: the stored colour";
    img.SetPaletteColor(7, 50, 60, 70);
    img.SetTransIndex(7);
    // Once a transparent index is set on an indexed image, GetTransColor reads that palette entry
    // instead of the stored colour.
    EXPECT_TRUE(SameRgb(img.GetTransColor(), Rgb(50, 60, 70))) << "under 24 bits: the palette entry";
    // At 24 bits an index can be set too, yet the stored colour is what comes back.
    rgb.SetTransIndex(0);
    rgb.SetTransColor(Rgb(5, 6, 7));
    EXPECT_TRUE(SameRgb(rgb.GetTransColor(), Rgb(5, 6, 7)));

    long x = 0, y = 0;
    img.SetOffset(-3, 8);
    img.GetOffset(&x, &y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 8);
    // Null output pointers are accepted and nothing is written.
    img.GetOffset(nullptr, nullptr);

    // Row y starts y * GetEffWidth bytes past row 0; in this 3-row image row 3 is past the end and
    // gives null, and IsInside accepts only 0 <= x < 4 and 0 <= y < 3.
    EXPECT_EQ(img.GetBits(1), img.GetBits(0) + img.GetEffWidth());
    EXPECT_EQ(img.GetBits(2), img.GetBits(0) + 2 * img.GetEffWidth());
    EXPECT_EQ(img.GetBits(3), nullptr);
    EXPECT_TRUE(img.IsInside(3, 2));
    EXPECT_FALSE(img.IsInside(4, 2));
    EXPECT_FALSE(img.IsInside(0, -1));
}

TEST(ImageCore, CompareColorsOrdersByBrightness)
{
    RGBQUAD pal[3] = {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(0, 255, 0)};
    // CompareColors works as a qsort comparator that puts darker colours first.
    qsort(pal, 3, sizeof(RGBQUAD), ZImage::CompareColors);
    EXPECT_TRUE(SameRgb(pal[0], Rgb(0, 0, 0)));
    EXPECT_TRUE(SameRgb(pal[1], Rgb(0, 255, 0)));
    EXPECT_TRUE(SameRgb(pal[2], Rgb(255, 255, 255)));
    const RGBQUAD g = Rgb(0, 255, 0), k = Rgb(0, 0, 0);
    // It returns a signed difference, not just -1, 0 or 1: pure green over black gives 149.
    EXPECT_EQ(ZImage::CompareColors(&g, &k), 149);
}

TEST(ImageCore, EncodeSafeCheckTexts)
{
    ImageProbe img;
    BYTE b = 0;
    ZImgFile* none = nullptr;
    // EncodeSafeCheck returns true when encoding must not go ahead, and records the reason in
    // GetLastError.
    EXPECT_TRUE(img.EncodeSafeCheck(none));
    EXPECT_STREQ(img.GetLastError(), "null file handler");
    // A stub stream whose Write reports every item as written and whose reads return nothing.
    class Dummy : public ZImgFile {
    public:
        bool Close() override { return true; }
        size_t Read(void*, size_t, size_t) override { return 0; }
        size_t Write(const void*, size_t, size_t c) override { return c; }
        bool Seek(long, int) override { return true; }
        long Tell() override { return 0; }
        long Size() override { return 0; }
        bool Flush() override { return true; }
        bool Eof() override { return true; }
        long Error() override { return 0; }
        long GetC() override { return -1; }
    } stream;
    EXPECT_TRUE(img.EncodeSafeCheck(&stream));
    EXPECT_STREQ(img.GetLastError(), "null image!!!");
    ASSERT_TRUE(img.Create(1, 1, 8, 0));
    // With a valid image and a stream the check passes, returning false.
    EXPECT_FALSE(img.EncodeSafeCheck(&stream));
    // PutC is not overridden, so this runs the base class version on top of the stub's Write.
    EXPECT_TRUE(stream.PutC(b)) << "the base PutC writes one byte";
}

TEST(ImageCore, CopiesNeverShareBuffers)
{
    ZImage src;
    FillTagged(src, 3, 2);
    src.AlphaCreate();
    src.AlphaSet(1, 1, 33);
    // RECT fields are left, top, right, bottom; with top 1 and bottom 0 the selection covers pixel
    // (0, 0) but not (2, 0).
    RECT r{0, 1, 1, 0};
    ASSERT_TRUE(src.SelectionAddRect(r));
    src.SetJpegQuality(42);

    // The copy constructor duplicates pixels, alpha, selection and settings such as JPEG quality
    // into new buffers, so later edits to the copy leave the source alone.
    ZImage copy(src);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.GetBits(), src.GetBits());
    EXPECT_NE(copy.AlphaGetBits(), src.AlphaGetBits());
    EXPECT_EQ(copy.GetJpegQuality(), 42);
    EXPECT_EQ(copy.AlphaGet(1, 1), 33);
    EXPECT_TRUE(copy.SelectionIsInside(0, 0));
    EXPECT_FALSE(copy.SelectionIsInside(2, 0));
    copy.SetPixelColor(0, 0, Rgb(1, 1, 1));
    copy.AlphaSet(1, 1, 1);
    EXPECT_TRUE(PixelEq(src, 0, 0, Tag(0, 0)));
    EXPECT_EQ(src.AlphaGet(1, 1), 33);

    ZImage assigned;
    assigned = src;
    EXPECT_TRUE(PixelEq(assigned, 2, 1, Tag(2, 1)));
    // Self-assignment must keep the pixels rather than lose them while copying.
    assigned = assigned;
    EXPECT_TRUE(PixelEq(assigned, 2, 1, Tag(2, 1)));

    // With all three flags false the copy is valid but has no alpha or selection, and its pixels
    // stay zero, as pixel (2, 1) shows.
    ZImage palOnly(src, false, false, false);
    EXPECT_TRUE(palOnly.IsValid());
    EXPECT_FALSE(palOnly.AlphaIsValid());
    EXPECT_FALSE(palOnly.SelectionIsValid());
    EXPECT_TRUE(PixelEq(palOnly, 2, 1, Rgb(0, 0, 0)));
}

TEST(ImageCore, TransferMovesEverythingAndLeavesTheSourceEmpty)
{
    ZImage src;
    FillTagged(src, 2, 2);
    src.AlphaCreate();
    src.SetXDPI(200);
    BYTE* bits = src.GetBits();
    ZImage dst;
    FillTagged(dst, 5, 5);
    // Transfer moves the buffers themselves, same pointer, together with settings such as DPI, and
    // replaces dst's 5x5 picture; src ends empty with width 0.
    ASSERT_TRUE(dst.Transfer(src));
    EXPECT_FALSE(src.IsValid());
    EXPECT_FALSE(src.AlphaIsValid());
    EXPECT_EQ(src.GetWidth(), 0u);
    EXPECT_EQ(dst.GetBits(), bits);
    EXPECT_EQ(dst.GetWidth(), 2u);
    EXPECT_EQ(dst.GetXDPI(), 200);
    EXPECT_TRUE(dst.AlphaIsValid());
    // Destroy on the emptied source still returns true.
    EXPECT_TRUE(src.Destroy()) << "an emptied image frees nothing twice (ASan)";
}

TEST(ImageCore, GhostSharesButNeverFrees)
{
    ZImage owner;
    FillTagged(owner, 3, 3);
    owner.AlphaCreate();
    {
        ImageProbe ghost;
        // A ghost points at the owner's pixel and alpha buffers. Every call that would free or
        // replace them is refused: Destroy returns false, Create returns null, and Transfer fails
        // without taking other's picture.
        ghost.MakeGhostOf(owner);
        EXPECT_TRUE(ghost.IsGhost());
        EXPECT_EQ(ghost.GetBits(), owner.GetBits());
        EXPECT_FALSE(ghost.Destroy());
        EXPECT_EQ(ghost.Create(2, 2, 8, 0), nullptr);
        ZImage other;
        FillTagged(other, 1, 1);
        EXPECT_FALSE(ghost.Transfer(other));
        EXPECT_TRUE(other.IsValid());

        // A copy of a ghost is an owner of its own buffers: it can be
        // transformed, recreated and destroyed.
        ZImage copy(ghost);
        ASSERT_TRUE(copy.IsValid());
        EXPECT_NE(copy.GetBits(), owner.GetBits());
        EXPECT_TRUE(copy.RotateLeft());
        EXPECT_TRUE(copy.Crop(0, 0, 2, 2));
        EXPECT_TRUE(copy.Destroy());
    }
    EXPECT_TRUE(PixelEq(owner, 2, 2, Tag(2, 2))) << "the owner's buffers survive the ghost";
    EXPECT_TRUE(owner.AlphaIsValid());
}

TEST(ImageCore, CreateFromArrayAndMatrix)
{
    // Two rows of two BGRA pixels; the first source row is the bottom row
    // unless flipped.
    const BYTE px[] = {1, 2, 3, 40, 4, 5, 6, 41, 7, 8, 9, 42, 10, 11, 12, 43};
    ZImage img;
    // Arguments are source, width, height, source depth, bytes per source line and whether to
    // flip. A 32-bit source is stored as 24 bits plus an alpha plane from the fourth byte of each
    // pixel; bytes run blue, green, red, so 1, 2, 3 reads as Rgb(3, 2, 1).
    ASSERT_TRUE(img.CreateFromArray(px, 2, 2, 32, 8, false));
    EXPECT_EQ(img.GetBpp(), 24);
    ASSERT_TRUE(img.AlphaIsValid());
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(3, 2, 1)));
    EXPECT_TRUE(PixelEq(img, 1, 1, Rgb(12, 11, 10)));
    EXPECT_EQ(img.AlphaGet(1, 0), 41);
    // With flip set the first source row becomes the top row, y = 1.
    ASSERT_TRUE(img.CreateFromArray(px, 2, 2, 32, 8, true));
    EXPECT_TRUE(PixelEq(img, 0, 1, Rgb(3, 2, 1)));
    EXPECT_EQ(img.AlphaGet(0, 1), 40);

    const BYTE row0[] = {0x10, 0x20, 0x30};
    const BYTE row1[] = {0x40, 0x50, 0x60};
    const BYTE* rows[] = {row0, row1};
    // CreateFromMatrix takes one pointer per row; 8-bit data gets a grey palette, so each index
    // equals its source byte.
    ASSERT_TRUE(img.CreateFromMatrix(rows, 3, 2, 8, 3, false));
    EXPECT_TRUE(img.IsGrayScale());
    EXPECT_EQ(img.GetPixelIndex(2, 1), 0x60);
    // A short source line copies only its own bytes.
    ASSERT_TRUE(img.CreateFromArray(row0, 3, 1, 32, 3, false));
    EXPECT_TRUE(PixelEq(img, 0, 0, Rgb(0, 0, 0)));

    // A null source, a 16-bit source and a null row table are all refused.
    EXPECT_FALSE(img.CreateFromArray(nullptr, 2, 2, 8, 2, false));
    EXPECT_FALSE(img.CreateFromArray(px, 2, 2, 16, 4, false));
    EXPECT_FALSE(img.CreateFromMatrix(nullptr, 2, 2, 8, 2, false));
}

} // namespace
