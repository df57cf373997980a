// BMP and ICO: layouts the fixtures do not cover (built here byte by byte),
// hostile headers, and round trips read back by ImageMagick.
#include "ImageTestTools.h"

#include "image/ZImage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// Writes v little-endian into bytes that already exist at at and at+1; nothing grows the buffer,
// so it must already be long enough.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does
    // not shift into the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A BMP with a 40-byte header, `colors` palette entries (grey ramp), then
// `pixels` (and optional colour masks between header and palette).
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, uint32_t colors,
              const Bytes& pixels, const Bytes& masks = Bytes())
{
    // Pixel data starts after the 14-byte file header, the 40-byte info header, any masks and 4
    // bytes per palette entry: 16 colours and no masks give 14+40+64 = 118.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(masks.size()) + colors * 4;
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Standard BMP field offsets: total size 2, data offset 10, header size 14, width 18, height
    // 22, planes 26, bits per pixel 28, compression 30, image size 34, colours used 46; the
    // resolution fields at 38 and 42 stay 0.
    Put32(b, 2, offset + static_cast<uint32_t>(pixels.size()));
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bpp);
    Put32(b, 30, compression);
    // Uncompressed files leave the image size at 0, and compressed ones give the exact stream
    // length.
    Put32(b, 34, compression == 0 ? 0 : static_cast<uint32_t>(pixels.size()));
    Put32(b, 46, colors);
    if (!masks.empty())
        std::memcpy(b.data() + 54, masks.data(), masks.size());
    for (uint32_t i = 0; i < colors; ++i) {
        size_t at = 54 + masks.size() + 4 * i;
        // Entry i is grey i*16, so index 15 is 240, and the fourth byte stays 0; entries past 15
        // would wrap because i*16 is cut to 8 bits.
        b[at] = b[at + 1] = b[at + 2] = static_cast<uint8_t>(i * 16);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

bool Decode(ZImage& img, const Bytes& b, DWORD id)
{
    // Casts away const only to match the parameter type of Decode.
    return img.Decode(const_cast<uint8_t*>(b.data()), static_cast<DWORD>(b.size()), id);
}

TEST(BmpCodec, BareDibAndTopDownRowsDecodeLikeTheFile)
{
    Bytes file = Fixture("rgb24.bmp");
    ZImage ref;
    ASSERT_TRUE(Decode(ref, file, ZIMAGE_FORMAT_BMP));

    // Dropping the 14-byte file header leaves a bare info header and pixels, which must decode to
    // the same picture.
    Bytes dib(file.begin() + 14, file.end());
    ZImage bare;
    ASSERT_TRUE(Decode(bare, dib, ZIMAGE_FORMAT_BMP)) << bare.GetLastError();
    EXPECT_EQ(Snapshot(bare), Snapshot(ref));

    // The same rows stored top first, flagged by a negative height.
    const uint32_t offset = Get32(file, 10);
    const int32_t h = static_cast<int32_t>(Get32(file, 22));
    // The row size is the pixel data divided by the height, which assumes no bytes follow the last
    // row.
    const size_t row = (file.size() - offset) / h;
    Bytes topDown(file.begin(), file.begin() + offset);
    // Rows are copied from the last one stored, the top, back to the first, so the new data begins
    // with the top row.
    for (int32_t y = h - 1; y >= 0; --y)
        topDown.insert(topDown.end(), file.begin() + offset + y * row, file.begin() + offset + (y + 1) * row);
    Put32(topDown, 22, static_cast<uint32_t>(-h));
    ZImage flipped;
    ASSERT_TRUE(Decode(flipped, topDown, ZIMAGE_FORMAT_BMP)) << flipped.GetLastError();
    EXPECT_EQ(Snapshot(flipped), Snapshot(ref));
}

TEST(BmpCodec, SixteenBitPixelsWithAndWithoutMasks)
{
    // 2 x 1 pixels: pure red and pure blue, in 5-5-5 and in 5-6-5 with masks.
    const Bytes p555 = {0x00, 0x7C, 0x1F, 0x00};
    // In 5-6-5, red is 0xF800 and blue 0x001F, stored low byte first; in 5-5-5 above, red is
    // 0x7C00.
    const Bytes p565 = {0x00, 0xF8, 0x1F, 0x00};
    Bytes masks(12, 0);
    // The masks sit right after the 40-byte header, and compression 3 tells the decoder to use
    // them.
    Put32(masks, 0, 0xF800);
    Put32(masks, 4, 0x07E0);
    Put32(masks, 8, 0x001F);
    struct Case {
        Bytes file;
    } cases[] = {{MakeBmp(2, 1, 16, 0, 0, p555)}, {MakeBmp(2, 1, 16, 3, 0, p565, masks)}};
    for (const Case& c : cases) {
        ZImage img;
        ASSERT_TRUE(Decode(img, c.file, ZIMAGE_FORMAT_BMP)) << img.GetLastError();
        // Both layouts decode to 24 bits; a 5-bit 31 scaled to 8 bits is at least 248, hence the
        // lower bounds.
        ASSERT_EQ(img.GetBpp(), 24);
        RGBQUAD red = img.GetPixelColor(0, 0, false);
        RGBQUAD blue = img.GetPixelColor(1, 0, false);
        EXPECT_GE(red.rgbRed, 248);
        EXPECT_EQ(red.rgbGreen, 0);
        EXPECT_EQ(red.rgbBlue, 0);
        EXPECT_GE(blue.rgbBlue, 248);
        EXPECT_EQ(blue.rgbRed, 0);
    }
}

TEST(BmpCodec, RunLengthStreamsWithDeltasAndAbsoluteRuns)
{
    // A count and value pair paints a run; a zero count starts an escape: 0 ends the line, 1 ends
    // the bitmap, 2 moves by the next two bytes, and larger values give that many literal pixels
    // padded to an even byte count.
    struct Case {
        const char* name;
        uint16_t bpp;
        uint32_t compression;
        Bytes stream;
        // Expected indices, rows from the bottom, 4 x 3 pixels.
        uint8_t expect[3][4];
    };
    // First case: 2,5 paints two 5s; 0,2,1,1 moves right 1 and up 1 to (3,1); 1,7 paints a 7
    // there; 0,0 ends the line; 0,3 gives 9,8,7 plus a pad byte; 0,1 ends the bitmap.
    const Case cases[] = {
        {"rle8 run, delta, absolute", 8, 1,
         {2, 5, 0, 2, 1, 1, 1, 7, 0, 0, 0, 3, 9, 8, 7, 0, 0, 1},
         {{5, 5, 0, 0}, {0, 0, 0, 7}, {9, 8, 7, 0}}},
        {"rle4 alternating run, absolute", 4, 2,
         {3, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1},
         {{1, 2, 1, 0}, {3, 4, 5, 6}, {0, 0, 0, 0}}},
        {"rle8 cut short", 8, 1, {4, 3, 0, 0, 2}, {{3, 3, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"rle8 writes past the block dropped", 8, 1,
         {0, 2, 0, 2, 200, 9, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, 9}}},
    };
    // In 4-bit mode 3,0x12 paints the nibbles 1,2,1, and 0,4 gives 3,4,5,6 from two bytes. The
    // lone 2 ending the cut stream is ignored, and the delta 0,2,0,2 jumps to row 2, where a
    // 200-pixel run fills only 4.
    for (const Case& c : cases) {
        ZImage img;
        Bytes file = MakeBmp(4, 3, c.bpp, c.compression, 16, c.stream);
        ASSERT_TRUE(Decode(img, file, ZIMAGE_FORMAT_BMP)) << c.name << ": " << img.GetLastError();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(img.GetPixelIndex(x, y), c.expect[y][x]) << c.name << " at " << x << "," << y;
    }
}

TEST(BmpCodec, HostileHeadersAreBoundedOrRefused)
{
    struct Case {
        const char* name;
        Bytes file;
        bool decodes;
        const char* text;
    };
    // Each fixture copy has one header field overwritten at its standard offset.
    Bytes pal8 = Fixture("pal8.bmp");
    Bytes manyColours = pal8;
    Put32(manyColours, 46, 100000); // colours used far past the 256 entries
    Bytes hugeImageSize = Fixture("rgb24.bmp");
    Put32(hugeImageSize, 34, 0xFFFFFF00u);
    Bytes zeroWidth = Fixture("rgb24.bmp");
    Put32(zeroWidth, 18, 0);
    Bytes negativeWidth = Fixture("rgb24.bmp");
    Put32(negativeWidth, 18, static_cast<uint32_t>(-5));
    Bytes badHeader = Fixture("rgb24.bmp");
    Put32(badHeader, 14, 30);
    Bytes offsetPastEnd = Fixture("rgb24.bmp");
    Put32(offsetPastEnd, 10, 0x7FFFFFF0u);
    // 60000 by 60000 pixels at 3 bytes need about 10.8 GB, so the decoder reports an allocation
    // failure.
    Bytes hugeSize = MakeBmp(60000, 60000, 24, 0, 0, Bytes(16, 1));
    Bytes badCompression = MakeBmp(4, 4, 24, 1, 0, Bytes(64, 1));
    // An oversized colour count, image size or data offset is bounded and still decodes; a zero or
    // negative width and a 30-byte header size are refused as bad info.
    const Case cases[] = {
        {"colour count past the palette", manyColours, true, nullptr},
        {"image size past the pixels", hugeImageSize, true, nullptr},
        {"zero width", zeroWidth, false, "Error reading BMP info"},
        {"negative width", negativeWidth, false, "Error reading BMP info"},
        {"unknown header size", badHeader, false, "Error reading BMP info"},
        {"data offset past the end", offsetPastEnd, true, nullptr},
        {"too large", hugeSize, false, "Can't allocate memory"},
        {"24 bits compressed", badCompression, false, "unknown compression"},
        {"three bytes", Bytes{'B', 'M', 0}, false, "Not a BMP"},
    };
    for (const Case& c : cases) {
        ZImage img;
        EXPECT_EQ(Decode(img, c.file, ZIMAGE_FORMAT_BMP), c.decodes) << c.name;
        if (c.text != nullptr) {
            // The error text is checked only where a case gives one.
            EXPECT_STREQ(img.GetLastError(), c.text) << c.name;
        }
    }
}

// A resolution is taken only when the file gives one above 0; otherwise the
// image keeps its 96 dpi, and a BMP saved from it says so.
TEST(BmpCodec, ResolutionOnlyWhenTheFileGivesOne)
{
    struct Case {
        int32_t xppm, yppm;
        long xdpi, ydpi;
        uint32_t savedX, savedY;
    } cases[] = {
        {11811, 2835, 300, 72, 11811, 2835},
        {0, 2835, 96, 72, 3780, 2835},
        {0, 0, 96, 96, 3780, 3780},
        {-11811, 20, 96, 1, 3780, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xppm << " x " << c.yppm);
        Bytes file = MakeBmp(2, 1, 24, 0, 0, Bytes(8, 0x40));
        // Offsets 38 and 42 hold the horizontal and vertical pixels per metre.
        Put32(file, 38, static_cast<uint32_t>(c.xppm));
        Put32(file, 42, static_cast<uint32_t>(c.yppm));
        ZImage img;
        ASSERT_TRUE(Decode(img, file, ZIMAGE_FORMAT_BMP)) << img.GetLastError();
        EXPECT_EQ(img.GetXDPI(), c.xdpi);
        EXPECT_EQ(img.GetYDPI(), c.ydpi);
        Bytes saved = EncodeToBytes(img, ZIMAGE_FORMAT_BMP);
        ASSERT_GE(saved.size(), 54u);
        EXPECT_EQ(Get32(saved, 38), c.savedX);
        EXPECT_EQ(Get32(saved, 42), c.savedY);
    }
}

TEST(BmpCodec, DimensionsOnlyWhenEscapeIsMinusOne)
{
    ZImage img;
    // With escape -1, only the header is read: Decode succeeds with this text and leaves the image
    // invalid, yet it still reports the 37x23 size.
    img.SetEscape(-1);
    ASSERT_TRUE(DecodeFixture(img, "rgb24.bmp", ZIMAGE_FORMAT_BMP));
    EXPECT_STREQ(img.GetLastError(), "output dimensions returned");
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetWidth(), 37u);
    EXPECT_EQ(img.GetHeight(), 23u);
}

// Our BMP and ICO files read back by ImageMagick show the same picture.
TEST(BmpIcoEncode, RoundTripsReadByImageMagick)
{
    struct Case {
        const char* source;
        DWORD sourceId;
        DWORD id;
        const char* ext;
    };
    // Source and target ids differ only for PNG sources, which are written as icons (5).
    const Case cases[] = {
        {"rgb24.bmp", 1, 1, "bmp"}, {"pal8.bmp", 1, 1, "bmp"},  {"pal4.bmp", 1, 1, "bmp"},
        {"pal1.bmp", 1, 1, "bmp"},  {"pal4.ico", 5, 5, "ico"},  {"trans8.ico", 5, 5, "ico"},
        {"multi.ico", 5, 5, "ico"}, {"trns1.png", 4, 5, "ico"}, {"rgba8.png", 4, 5, "ico"},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        ZImage img;
        ASSERT_TRUE(DecodeFixture(img, c.source, c.sourceId)) << c.source;
        Bytes out = EncodeToBytes(img, c.id);
        ASSERT_FALSE(out.empty()) << c.source << ": " << img.GetLastError();
        std::string name = std::string("out.") + c.ext;
        ASSERT_TRUE(WriteFile(name, out));
        Pixels ref;
        if (!ConvertDecode(name, &ref))
            GTEST_SKIP() << "ImageMagick not installed";
        EXPECT_EQ(ComparePixels(img, ref, 0), "") << c.source << " as " << c.ext;

        ZImage back;
        // The encoder's own bytes, decoded again, must match the same reference with tolerance 0.
        ASSERT_TRUE(back.Decode(out.data(), static_cast<DWORD>(out.size()), c.id)) << back.GetLastError();
        EXPECT_EQ(ComparePixels(back, ref, 0), "") << c.source << " read back";
    }
}

TEST(IcoCodec, MasksBecomeTransparencyTheCheapestWay)
{
    // An 8-bit icon with spare palette entries: the mask becomes a
    // transparent index, no alpha plane.
    ZImage spare;
    ASSERT_TRUE(DecodeFixture(spare, "trans8.ico", ZIMAGE_FORMAT_ICO));
    EXPECT_FALSE(spare.AlphaIsValid());
    EXPECT_GE(spare.GetTransIndex(), 0);

    // A 4-bit icon whose mask is all ones is an inverted image with
    // transparent index 0.
    Bytes file = Fixture("pal4.ico");
    ZImage plain;
    ASSERT_TRUE(Decode(plain, file, ZIMAGE_FORMAT_ICO));
    // Offset 18 is the first entry's image offset. For this 16x16 icon, the mask follows a 40-byte
    // header, 16 palette entries of 4 bytes and 16 rows of 8 bytes of 4-bit pixels; each of its 16
    // rows is padded to 4 bytes.
    const uint32_t offset = Get32(file, 18);
    const uint32_t maskStart = offset + 40 + 16 * 4 + 8 * 16;
    // The file ends exactly where the mask ends, so the loop touches only mask bytes.
    ASSERT_EQ(file.size(), maskStart + 4 * 16u);
    for (size_t i = maskStart; i < file.size(); ++i)
        file[i] = 0xFF;
    ZImage inverted;
    ASSERT_TRUE(Decode(inverted, file, ZIMAGE_FORMAT_ICO));
    EXPECT_EQ(inverted.GetTransIndex(), 0);
    RGBQUAD a = plain.GetPixelColor(3, 4, false);
    RGBQUAD b = inverted.GetPixelColor(3, 4, false);
    // Each channel of the inverted pixel is 255 minus the plain one.
    EXPECT_EQ(b.rgbRed, 255 - a.rgbRed);
    EXPECT_EQ(b.rgbGreen, 255 - a.rgbGreen);
    EXPECT_EQ(b.rgbBlue, 255 - a.rgbBlue);

    // An entry whose size bytes are 0 means 256 pixels; a short file decodes
    // what it holds without reading past it.
    Bytes zero = Fixture("pal4.ico");
    // Bytes 6 and 7 are the first entry's width and height, where 0 stands for 256.
    zero[6] = 0;
    zero[7] = 0;
    ZImage wide;
    EXPECT_TRUE(Decode(wide, zero, ZIMAGE_FORMAT_ICO)) << wide.GetLastError();
    // The data still holds only 16x16 pixels, yet the decode succeeds at width 256.
    EXPECT_EQ(wide.GetWidth(), 256u);
}

} // namespace
