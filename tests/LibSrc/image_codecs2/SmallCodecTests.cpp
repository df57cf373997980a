// TGA, PCX and WBMP: files written by netpbm and ImageMagick decode to the
// pixels those programs decode; our files read back in those programs;
// hand-made streams reach the edge cases and every refusal.
#include "CodecTools.h"

#include "image/ZImage.h"
#include "image/ZImgMemFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace codec2;

namespace {

// One fixture file and what decoding it must give: the format id, the bit depth, whether alpha
// comes out, and which program supplies the reference pixels.
struct FixtureCase {
    const char* file;
    DWORD id;
    WORD bpp;
    bool alpha;
    const char* oracle; // a netpbm converter, or null for ImageMagick
};

// ImageMagick shows one-bit PCX files inverted, so netpbm reads PCX.
constexpr const char* kPcx = "pcxtoppm";

class SmallFixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

// Each file is decoded twice, first with its own id and then with id 0, so the codec must also
// recognise the format from the bytes alone. Both results must match the reference exactly, at
// tolerance 0, with alpha compared only where the case expects it.
TEST_P(SmallFixtureDecode, MatchesOtherProgramsAndFoundWithoutId)
{
    const FixtureCase& c = GetParam();
    ScopedTempDir dir;
    Pixels ref;
    // The reference is decoded before our codec runs, so an unreadable fixture stops the case at
    // the other program rather than showing up as a pixel mismatch.
    ASSERT_TRUE(c.oracle ? NetpbmDecode(c.oracle, FixturePath(c.file), &ref) : MagickDecode(FixturePath(c.file), &ref))
        << c.file;

    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, c.file, c.id)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(img.AlphaIsValid(), c.alpha);
    EXPECT_EQ(img.GetType(), c.id);
    // Compare returns an empty string on a match, so any text it returns appears in the failure
    // message.
    EXPECT_EQ(Compare(img, ref, 0, c.alpha), "");

    ZImage any;
    ASSERT_TRUE(DecodeFixture(any, c.file, 0)) << any.GetLastError();
    EXPECT_EQ(any.GetType(), c.id);
    EXPECT_EQ(Compare(any, ref, 0, c.alpha), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SmallFixtureDecode,
    ::testing::Values(FixtureCase{"tga_rgb_rle.tga", 7, 24, false, nullptr},
                      FixtureCase{"tga_rgb_raw.tga", 7, 24, false, nullptr},
                      FixtureCase{"tga_topdown.tga", 7, 24, false, nullptr},
                      FixtureCase{"tga_mirrored.tga", 7, 24, false, nullptr},
                      FixtureCase{"tga_rgba.tga", 7, 24, true, nullptr},
                      FixtureCase{"tga_cmap.tga", 7, 8, false, nullptr},
                      FixtureCase{"tga_cmap_rle.tga", 7, 8, false, nullptr},
                      FixtureCase{"tga_grey_rle.tga", 7, 8, false, nullptr},
                      FixtureCase{"tga_grey.tga", 7, 8, false, nullptr},
                      FixtureCase{"pcx_rgb24.pcx", 8, 24, false, kPcx}, FixtureCase{"pcx_im24.pcx", 8, 24, false, kPcx},
                      FixtureCase{"pcx_pal8.pcx", 8, 8, false, kPcx},
                      FixtureCase{"pcx_planes16.pcx", 8, 4, false, kPcx},
                      FixtureCase{"pcx_packed16.pcx", 8, 4, false, kPcx}, FixtureCase{"pcx_bw.pcx", 8, 1, false, kPcx},
                      FixtureCase{"wbmp_bw.wbmp", 9, 1, false, nullptr}));

// ---- hand-made TGA streams ------------------------------------------------------

Bytes TgaHeader(BYTE type, WORD w, WORD h, BYTE depth, BYTE descriptor = 0, BYTE mapType = 0, WORD mapLength = 0,
                BYTE mapEntry = 0)
{
    // Builds the 18-byte TGA header with no image ID and both origins zero, so pixel data, or the
    // colour map when mapType is set, follows at offset 18. Multi-byte fields are little-endian: a
    // width of 300 becomes 0x2C at byte 12 and 0x01 at byte 13.
    Bytes b(18, 0);
    b[1] = mapType;
    b[2] = type;
    b[5] = static_cast<BYTE>(mapLength);
    b[6] = static_cast<BYTE>(mapLength >> 8);
    b[7] = mapEntry;
    b[12] = static_cast<BYTE>(w);
    b[13] = static_cast<BYTE>(w >> 8);
    b[14] = static_cast<BYTE>(h);
    b[15] = static_cast<BYTE>(h >> 8);
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

void Append(Bytes& b, std::initializer_list<int> bytes)
{
    // Only the low eight bits of each value are kept, so callers write byte values from 0 to 255.
    for (int v : bytes)
        b.push_back(static_cast<uint8_t>(v));
}

bool DecodeBytes(ZImage& img, Bytes data, DWORD id)
{
    // The bytes are taken by value, so a case's data can be passed straight from a const table.
    // The id selects the codec.
    return img.Decode(data.data(), static_cast<DWORD>(data.size()), id);
}

// Blue, green, red of pixel (x, y from the bottom).
std::vector<int> Bgr(ZImage& img, long x, long y)
{
    const RGBQUAD c = img.GetPixelColor(x, y, false);
    return {c.rgbBlue, c.rgbGreen, c.rgbRed};
}

TEST(TgaDecode, RunPacketCarriesIntoNextRow)
{
    // Type 10 with descriptor 0 stores rows bottom first, so the first file row is y 0 here. A
    // packet header's top bit marks a run and its low seven bits plus one give the count, so 0x84
    // repeats one pixel 5 times and 0x00 copies 1 raw pixel: 6 pixels for the 3 x 2 picture.
    Bytes f = TgaHeader(10, 3, 2, 24);
    Append(f, {0x84, 1, 2, 3});    // five pixels of (1, 2, 3): a row and two more
    Append(f, {0x00, 9, 8, 7});    // one raw pixel ends the second row
    ZImage img;
    // To pass, the decoder must carry the remaining two pixels of the first run past the end of
    // row 0 into row 1.
    ASSERT_TRUE(DecodeBytes(img, f, 7)) << img.GetLastError();
    for (long x = 0; x < 3; ++x)
        EXPECT_EQ(Bgr(img, x, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Bgr(img, 0, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Bgr(img, 1, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Bgr(img, 2, 1), (std::vector<int>{9, 8, 7}));
}

TEST(TgaDecode, RawPacketCarriesIntoNextRow)
{
    Bytes f = TgaHeader(10, 3, 2, 24);
    // 0x04 is a raw packet of 5 pixels (15 bytes), covering row 0 and two pixels of row 1. 0x80 is
    // a run of one pixel that finishes row 1.
    Append(f, {0x04, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5});
    Append(f, {0x80, 6, 6, 6});
    ZImage img;
    ASSERT_TRUE(DecodeBytes(img, f, 7)) << img.GetLastError();
    // Only the blue byte is checked. The pixels were numbered 1 to 6 in file order, so with
    // bottom-first rows expect[y][x] is y * 3 + x + 1.
    const int expect[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            EXPECT_EQ(Bgr(img, x, y)[0], expect[y][x]) << x << "," << y;
}

TEST(TgaDecode, DescriptorBitsPutRowsAndColumnsInPlace)
{
    struct Case {
        BYTE descriptor;
        int bottomLeft; // first file pixel ends up ...
        long x, y;
    };
    // Descriptor bit 0x10 stores columns right to left and bit 0x20 stores rows top first. With y
    // counted from the bottom, the first file pixel (blue 10, alpha 11) therefore belongs at x 1
    // for 0x10, at y 1 for 0x20, and at (1, 1) for 0x30.
    const Case cases[] = {{0x00, 1, 0, 0}, {0x10, 1, 1, 0}, {0x20, 1, 0, 1}, {0x30, 1, 1, 1}};
    for (const Case& c : cases) {
        Bytes f = TgaHeader(2, 2, 2, 32, c.descriptor);
        // These are four 32-bit pixels in B, G, R, A order. The last one, with alpha 41, must land
        // in the corner opposite the first, which the final check looks at.
        Append(f, {10, 10, 10, 11, 20, 20, 20, 21, 30, 30, 30, 31, 40, 40, 40, 41});
        ZImage img;
        ASSERT_TRUE(DecodeBytes(img, f, 7)) << img.GetLastError();
        // The first pixel in the file keeps its own alpha wherever it lands.
        EXPECT_EQ(Bgr(img, c.x, c.y)[0], 10) << int(c.descriptor);
        EXPECT_EQ(img.AlphaGet(c.x, c.y), 11) << int(c.descriptor);
        EXPECT_EQ(img.AlphaGet(1 - c.x, 1 - c.y), 41) << int(c.descriptor);
    }
}

TEST(TgaDecode, FifteenAndSixteenBitPixels)
{
    Bytes f = TgaHeader(2, 4, 1, 16);
    // These are four little-endian 16-bit words: 0x7C00, 0x03E0, 0x001F and 0x8000. Red is in bits
    // 10 to 14, green in 5 to 9 and blue in 0 to 4. A full 5-bit channel of 31 comes out as 248
    // (31 shifted left by three), and the picture is stored at 24 bits.
    Append(f, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x80});
    ZImage img;
    ASSERT_TRUE(DecodeBytes(img, f, 7)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{0, 0, 248}));
    EXPECT_EQ(Bgr(img, 1, 0), (std::vector<int>{0, 248, 0}));
    EXPECT_EQ(Bgr(img, 2, 0), (std::vector<int>{248, 0, 0}));
    EXPECT_EQ(Bgr(img, 3, 0), (std::vector<int>{0, 0, 0})); // the top bit is not colour
}

TEST(TgaDecode, GreyTypesGetTheGreyPalette)
{
    for (BYTE type : {BYTE(3), BYTE(11)}) {
        Bytes f = TgaHeader(type, 2, 1, 8);
        // Type 3 holds the two grey bytes raw. Type 11 holds the same two pixels as two one-pixel
        // raw packets with header 0x00, so both streams must give the same picture.
        if (type == 3)
            Append(f, {0, 200});
        else
            Append(f, {0x00, 0, 0x00, 200});
        ZImage img;
        ASSERT_TRUE(DecodeBytes(img, f, 7)) << img.GetLastError();
        EXPECT_TRUE(img.IsGrayScale());
        // Under the grey palette, index 200 shows green 200, so the levels reach the colour
        // unchanged.
        EXPECT_EQ(img.GetPixelColor(1, 0).rgbGreen, 200);
    }
}

TEST(TgaDecode, RefusesBadStreams)
{
    struct Case {
        const char* what;
        Bytes data;
        const char* text;
    };
    // This is type 1 (colour-mapped) with a map of 257 entries at 24 bits each, one more entry
    // than an 8-bit index can reach.
    Bytes bigMap = TgaHeader(1, 1, 1, 8, 0, 1, 257, 24);
    // A 4 x 4 picture at 24 bits needs 48 pixel bytes and gets 6.
    Bytes truncated = TgaHeader(2, 4, 4, 24);
    Append(truncated, {1, 2, 3, 4, 5, 6});
    Bytes truncatedRle = TgaHeader(10, 4, 4, 24);
    // 0x8F announces a run of 16 pixels, but the stream ends before the run's value.
    Append(truncatedRle, {0x8F});
    Bytes lastByteMissing = TgaHeader(3, 2, 2, 8);
    // The 2 x 2 grey picture needs 4 bytes and gets 3.
    Append(lastByteMissing, {1, 2, 3});
    // Messages are compared with STREQ, so the exact text the codec sets is part of what is
    // tested. A 65535 x 65535 picture at 24 bits passes the header checks and is refused only when
    // the image cannot be created.
    const Case cases[] = {
        {"short header", Bytes(10, 0), "Not a TGA"},
        {"type 4", TgaHeader(4, 1, 1, 8), "Unknown TGA image type"},
        {"type 0", TgaHeader(0, 1, 1, 8), "Unknown TGA image type"},
        {"zero width", TgaHeader(2, 0, 1, 24), "bad TGA header"},
        {"depth 12", TgaHeader(2, 1, 1, 12), "bad TGA header"},
        {"map of 257", bigMap, "bad TGA header"},
        {"map type 2", TgaHeader(2, 1, 1, 24, 0, 2), "bad TGA header"},
        {"pixels end early", truncated, "corrupted TGA"},
        {"run value missing", truncatedRle, "corrupted TGA"},
        {"last byte missing", lastByteMissing, "corrupted TGA"},
        {"too large", TgaHeader(2, 65535, 65535, 24), "TGA Create failed"},
    };
    for (const Case& c : cases) {
        ZImage img;
        // Every refusal must return false, leave the matching message and leave no valid image
        // behind.
        EXPECT_FALSE(DecodeBytes(img, c.data, 7)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
        EXPECT_FALSE(img.IsValid()) << c.what;
    }
}

// ---- hand-made PCX streams -----------------------------------------------------

Bytes PcxHeader(int bits, int planes, int w, int h, int bytesPerLine)
{
    // Builds a 128-byte PCX header with manufacturer 10, version 5 and encoding 1. Byte 3 holds
    // bits per pixel per plane, bytes 8 to 11 hold the last column and row (width and height less
    // one), and bytes 12 and 14 hold a resolution of 72 by 144. Byte 65 holds the plane count and
    // bytes 66 to 67 the bytes per plane row.
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = static_cast<BYTE>(bits);
    b[8] = static_cast<BYTE>(w - 1);
    b[9] = static_cast<BYTE>((w - 1) >> 8);
    b[10] = static_cast<BYTE>(h - 1);
    b[11] = static_cast<BYTE>((h - 1) >> 8);
    b[12] = 72;
    b[14] = 144;
    // In the 16-entry header palette, entry i gets red i * 16, green 255 - i * 16 and blue i, so
    // entry 3 is (48, 207, 3).
    for (int i = 0; i < 16; ++i) {
        b[16 + 3 * i] = static_cast<BYTE>(i * 16);
        b[17 + 3 * i] = static_cast<BYTE>(255 - i * 16);
        b[18 + 3 * i] = static_cast<BYTE>(i);
    }
    b[65] = static_cast<BYTE>(planes);
    b[66] = static_cast<BYTE>(bytesPerLine);
    b[67] = static_cast<BYTE>(bytesPerLine >> 8);
    return b;
}

TEST(PcxDecode, TwoToFourPlanesOfOneBitGiveSixteenColours)
{
    for (int planes = 2; planes <= 4; ++planes) {
        // 8 pixels, one byte per plane, chosen so that pixel x's index is x
        // masked to the planes.
        Bytes f = PcxHeader(1, planes, 8, 1, 2);
        // Plane p holds bit p of each index, with the leftmost pixel in each byte's top bit. For x
        // 3 the bit read is bit 4, which is set in 0x55 and 0x33 and clear in 0x0F, so the index
        // is 3; with the fourth plane all zero, pixel x gets index x. Every byte is below 0xC0 and
        // so is a literal, and the trailing 0 pads each plane row to two bytes.
        const BYTE planeBytes[4] = {0x55, 0x33, 0x0F, 0x00};
        for (int p = 0; p < planes; ++p)
            Append(f, {planeBytes[p], 0});
        ZImage img;
        ASSERT_TRUE(DecodeBytes(img, f, 8)) << img.GetLastError();
        EXPECT_EQ(img.GetBpp(), 4);
        for (long x = 0; x < 8; ++x) {
            // The mask drops the bits of absent planes: with 2 planes, pixel 6 has index 2.
            const int index = static_cast<int>(x) & ((1 << planes) - 1);
            EXPECT_EQ(img.GetPixelIndex(x, 0), index) << planes << " planes, x " << x;
        }
        // The header's colours are the palette.
        EXPECT_EQ(img.GetPaletteColor(3).rgbRed, 48);
        EXPECT_EQ(img.GetXDPI(), 72);
        EXPECT_EQ(img.GetYDPI(), 144);
    }
}

TEST(PcxDecode, RefusesBadStreams)
{
    struct Case {
        const char* what;
        Bytes data;
        const char* text;
    };
    // notPcx changes only the manufacturer byte, to 11, and badEncoding changes only the encoding,
    // to 0.
    Bytes notPcx = PcxHeader(8, 1, 2, 1, 2);
    notPcx[0] = 11;
    Bytes badEncoding = PcxHeader(8, 1, 2, 1, 2);
    badEncoding[2] = 0;
    // A 2 x 1 picture at 8 bits has 2 body bytes, but 0xC3 asks for 3 copies of 5.
    Bytes spans = PcxHeader(8, 1, 2, 1, 2);
    Append(spans, {0xC3, 5});
    // A 4 x 2 picture with 4 bytes per line needs 8 body bytes and gets 3.
    Bytes ends = PcxHeader(8, 1, 4, 2, 4);
    Append(ends, {1, 2, 3});
    // The 2 body bytes are followed by 11 where the palette marker 12 belongs. shortPalette has
    // the 12 but only 3 bytes of palette after it.
    Bytes badMarker = PcxHeader(8, 1, 2, 1, 2);
    Append(badMarker, {1, 2, 11});
    Bytes shortPalette = PcxHeader(8, 1, 2, 1, 2);
    Append(shortPalette, {1, 2, 12, 0, 0, 0});
    // Here 100 bytes fall short of the 128-byte header even though the first byte is the right
    // manufacturer. A 16-wide picture at 8 bits needs 16 bytes per line but is given 8, and 17
    // pixels at 1 bit need 3 bytes per plane row but are given 2.
    const Case cases[] = {
        {"short header", Bytes(100, 10), "Can't read PCX image"},
        {"manufacturer", notPcx, "Error: Not a PCX file"},
        {"encoding", badEncoding, "PCX file has unknown encoding scheme"},
        {"five planes", PcxHeader(1, 5, 8, 1, 2), "Can't handle image with more than 4 planes"},
        {"two planes of 8 bits", PcxHeader(8, 2, 8, 1, 8), "Can't handle more than 1 bit per pixel"},
        {"planes of 4 bits", PcxHeader(4, 3, 8, 1, 4), "Can't handle more than 1 bit per pixel"},
        {"line shorter than width", PcxHeader(8, 1, 16, 1, 8), "corrupted PCX"},
        {"line shorter than planes", PcxHeader(1, 4, 17, 1, 2), "corrupted PCX"},
        {"three bits", PcxHeader(3, 1, 8, 1, 4), "corrupted PCX"},
        {"repeat past the end", spans, "repeat count spans end of image"},
        {"body ends early", ends, "corrupted PCX"},
        {"palette marker", badMarker, "bad color map signature"},
        {"palette cut short", shortPalette, "corrupted PCX"},
        // 65534 bytes x 4 planes x 60000 rows: far beyond the memory ceiling
        // (and beyond 32 bits), while the 8 x 60000 picture itself is small.
        {"body beyond the ceiling", PcxHeader(1, 4, 8, 60000, 65534), "ZIMAGE_MAX_MEMORY exceeded"},
    };
    for (const Case& c : cases) {
        ZImage img;
        EXPECT_FALSE(DecodeBytes(img, c.data, 8)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
        EXPECT_FALSE(img.IsValid()) << c.what;
    }
}

TEST(WbmpDecode, RefusesBadStreams)
{
    struct Case {
        const char* what;
        Bytes data;
        const char* text;
    };
    // A WBMP stream is type, fixed-header byte, width, height, then rows at one bit per pixel. An
    // 8-wide picture needs one byte per row, so 8 x 3 needs 3 row bytes and gets 2, and the 3-byte
    // stream stops before the height.
    const Case cases[] = {
        {"short header", {0, 0, 8}, "Not a WBMP"},
        {"type 1", {1, 0, 8, 1, 0xFF}, "Unsupported WBMP type"},
        {"width 0", {0, 0, 0, 1, 0xFF}, "Corrupted WBMP"},
        {"height 0", {0, 0, 8, 0, 0xFF}, "Corrupted WBMP"},
        {"rows missing", {0, 0, 8, 3, 0xFF, 0x00}, "Corrupted WBMP"},
    };
    for (const Case& c : cases) {
        ZImage img;
        EXPECT_FALSE(DecodeBytes(img, c.data, 9)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
    }
}

// ---- writing ------------------------------------------------------------------------

// Saves `img` with id `id` into a file of the temporary directory.
std::string SaveAs(ZImage& img, DWORD id, const char* name)
{
    // Encodes into memory and writes the file only after a whole result exists. It returns an
    // empty string when the memory file cannot open or the encoder fails, so a caller comparing
    // the result with the name sees the failure.
    ZImgMemFile out;
    if (!out.Open() || !img.Encode(&out, id))
        return "";
    const long n = out.Size();
    Bytes data(out.GetBuffer(false), out.GetBuffer(false) + n);
    WriteFile(name, data);
    return name;
}

TEST(SmallEncode, OtherProgramsReadWhatWeWrite)
{
    struct Case {
        const char* what;
        DWORD id;
        const char* name;
        int kind; // 0 rgb, 1 grey, 2 indexed 8, 3 indexed 4, 4 indexed 1, 5 rgb + alpha
    };
    // Every image is 13 x 7, a width that is not a multiple of 8, so 1-bit and 4-bit rows end in
    // part of a byte.
    const Case cases[] = {
        {"TGA 24", 7, "a.tga", 0},  {"TGA 8", 7, "b.tga", 2},  {"TGA 32", 7, "c.tga", 5},
        {"PCX 24", 8, "a.pcx", 0},  {"PCX 8", 8, "b.pcx", 2},  {"PCX 4", 8, "c.pcx", 3},
        {"PCX 1", 8, "d.pcx", 4},   {"PCX grey", 8, "e.pcx", 1}, {"WBMP", 9, "a.wbmp", 4},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        ZImage img;
        switch (c.kind) {
        case 0:
        case 5:
            MakeRgb(img, 13, 7);
            break;
        case 1:
            MakeGrey(img, 13, 7);
            break;
        default:
            // Kind 2 gives 8 bits, kind 3 gives 4 and kind 4 gives 1.
            MakeIndexed(img, 13, 7, c.kind == 2 ? 8 : c.kind == 3 ? 4 : 1);
            break;
        }
        if (c.kind == 4) {
            // WBMP has no palette: black and white.
            img.SetPaletteColor(0, 0, 0, 0);
            img.SetPaletteColor(1, 255, 255, 255);
        }
        if (c.kind == 5) {
            img.AlphaCreate();
            // x * 19 + y runs from 0 up to 12 * 19 + 6 = 234, so every alpha value fits a byte.
            for (long y = 0; y < 7; ++y)
                for (long x = 0; x < 13; ++x)
                    img.AlphaSet(x, y, static_cast<BYTE>(x * 19 + y));
        }
        ASSERT_EQ(SaveAs(img, c.id, c.name), c.name) << c.what << ": " << img.GetLastError();
        Pixels ref;
        // PCX files go to pcxtoppm, as in the fixture test, and the other formats go to
        // ImageMagick.
        ASSERT_TRUE(c.id == 8 ? NetpbmDecode(kPcx, c.name, &ref) : MagickDecode(c.name, &ref)) << c.what;
        // The image in memory is the expected picture: the other program's decode must equal it
        // exactly.
        EXPECT_EQ(Compare(img, ref, 0, c.kind == 5), "") << c.what;
    }
}

TEST(SmallEncode, TgaAlphaIsScaledByTheCeiling)
{
    ZImage img;
    MakeRgb(img, 4, 2);
    img.AlphaCreate();
    img.AlphaSet(0, 0, 255);
    img.AlphaSet(1, 0, 100);
    // With the ceiling at 128, an alpha a is written as a * 128 / 255 in integer arithmetic, so
    // 255 becomes 128 and 100 becomes 50.
    img.AlphaSetMax(128);
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(img.Encode(&out, 7));
    const BYTE* data = out.GetBuffer(false);
    // Byte 16 is the pixel depth, 32 because alpha is written. Pixels start at byte 18 in B, G, R,
    // A order, with (0, 0) first, so its alpha is at 21 and the next pixel's alpha is at 25.
    EXPECT_EQ(data[16], 32);
    EXPECT_EQ(data[18 + 3], 128);          // 255 * 128 / 255
    EXPECT_EQ(data[18 + 4 + 3], 100 * 128 / 255);
}

TEST(SmallEncode, MonochromePcxKeepsItsLookAndTheImage)
{
    // Entry 0 white, entry 1 black: written inverted so that 0 is dark.
    ZImage img;
    // Only row 1 gets alternating indices 0 and 1; the other two rows keep what Create leaves.
    img.Create(10, 3, 1, 0);
    img.SetPaletteColor(0, 255, 255, 255);
    img.SetPaletteColor(1, 0, 0, 0);
    for (long x = 0; x < 10; ++x)
        img.SetPixelIndex(x, 1, static_cast<BYTE>(x & 1));
    // The copy taken before saving lets the next checks see whether Encode altered the pixels or
    // the palette.
    ZImage before(img);
    ScopedTempDir dir;
    ASSERT_EQ(SaveAs(img, 8, "mono.pcx"), "mono.pcx") << img.GetLastError();
    // GetEffWidth() * 3 covers all three rows of the bitmap.
    EXPECT_EQ(std::memcmp(img.GetBits(0), before.GetBits(0), img.GetEffWidth() * 3), 0);
    EXPECT_EQ(img.GetPaletteColor(0).rgbRed, 255);

    Pixels ref;
    ASSERT_TRUE(NetpbmDecode("pcxtoppm", "mono.pcx", &ref));
    // pcxtoppm sees the same look as the image in memory. Reading the file back gives that look
    // again, with black now at index 0.
    EXPECT_EQ(Compare(img, ref, 0), "");
    ZImage back;
    ASSERT_TRUE(back.Load("mono.pcx", 8)) << back.GetLastError();
    EXPECT_EQ(Compare(back, ref, 0), "");
    EXPECT_EQ(back.GetPaletteColor(0).rgbRed, 0); // black at index 0 in the file
}

// Walks the run-length body of a PCX file plane row by plane row: every
// plane row must decode to exactly bytes-per-line bytes.
std::string CheckPlaneRows(const Bytes& file, int height)
{
    // The plane count comes from byte 65 and the bytes per line from bytes 66 and 67,
    // little-endian. The body starts after the 128-byte header.
    const int planes = file[65];
    const int bpl = file[66] | file[67] << 8;
    size_t pos = 128;
    for (int r = 0; r < height * planes; ++r) {
        int got = 0;
        while (got < bpl) {
            if (pos >= file.size())
                return "body ends in row " + std::to_string(r);
            BYTE c = file[pos++];
            int n = 1;
            // A byte with both top bits set is a count in its low six bits, followed by the value
            // byte. Any other byte is one literal.
            if ((c & 0xC0) == 0xC0) {
                n = c & 0x3F;
                c = file[pos++];
            }
            got += n;
        }
        // The inner loop stops as soon as got reaches bpl, so got exceeds bpl only when the last
        // run reached into the next plane row. For example, with 14 bytes per line, 10 literals
        // followed by a run of 8 give 18.
        if (got != bpl)
            return "a run crosses the end of plane row " + std::to_string(r);
    }
    // Bytes left after the last plane row are not examined.
    return "";
}

TEST(SmallEncode, PcxPlaneRowsHaveEvenLengthAndRunsStayInside)
{
    ZImage img;
    // A 13 x 3 picture at 24 bits is written as three planes per row, each plane row holding 13
    // data bytes.
    img.Create(13, 3, 24, 0);
    // Every byte 0xC5 in a row: runs as long as the row, then the pad.
    std::memset(img.GetBits(0), 0xC5, img.GetEffWidth() * 3);
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(img.Encode(&out, 8)) << img.GetLastError();
    Bytes file(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    // Bytes per line must be even, so 13 rounds up to 14.
    EXPECT_EQ(file[66] | file[67] << 8, 14);
    EXPECT_EQ(CheckPlaneRows(file, 3), "");
    // One plane row: 13 bytes of 0xC5 as one run, then the 0 pad byte.
    EXPECT_EQ(file[128], 0xC0 | 13);
    EXPECT_EQ(file[129], 0xC5);
    // The pad goes out as a plain literal because 0 is below 0xC0, completing the 14 bytes before
    // the next plane row's run begins.
    EXPECT_EQ(file[130], 0x00);
}

TEST(SmallEncode, RefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* what;
        DWORD id;
        DWORD w, h, bpp;
        const char* text;
    };
    // TGA accepts only 8 or 24 bits. WBMP refuses a side of 256 pixels and refuses an 8-bit image.
    const Case cases[] = {
        {"TGA of 1 bit", 7, 4, 4, 1, "Bit depth must be 8 or 24"},
        {"TGA of 4 bits", 7, 4, 4, 4, "Bit depth must be 8 or 24"},
        {"WBMP 256 wide", 9, 256, 4, 1, "Can't save this image as WBMP"},
        {"WBMP 256 high", 9, 4, 256, 1, "Can't save this image as WBMP"},
        {"WBMP of 8 bits", 9, 4, 4, 8, "Can't save this image as WBMP"},
    };
    for (const Case& c : cases) {
        // Only size and depth vary between cases; the pixels are whatever the size constructor
        // leaves.
        ZImage img(c.w, c.h, c.bpp, 0);
        ZImgMemFile out;
        ASSERT_TRUE(out.Open());
        EXPECT_FALSE(img.Encode(&out, c.id)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
    }
    // A default-constructed ZImage holds no picture, and all three formats report the same text
    // for it. The one memory file is reused for every id.
    ZImage empty;
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    for (DWORD id : {7u, 8u, 9u}) {
        EXPECT_FALSE(empty.Encode(&out, id));
        EXPECT_STREQ(empty.GetLastError(), "null image!!!");
    }
}

TEST(SmallEncode, AFailedWriteIsAFailure)
{
    struct Case {
        DWORD id;
        size_t limit;
        const char* text;
    };
    // The limits sit on either side of each header. For PCX, 130 lets the 128-byte header through,
    // so the message moves from the header to the image. TGA at 30 and WBMP at 5 fail after their
    // headers and give the same text as at 0.
    const Case cases[] = {
        {7, 0, "Write Error in TGA file"},  {7, 30, "Write Error in TGA file"},
        {8, 0, "cannot write PCX header"},  {8, 130, "cannot write PCX image"},
        {9, 0, "Write Error in WBMP file"}, {9, 5, "Write Error in WBMP file"},
    };
    for (const Case& c : cases) {
        ZImage img;
        // WBMP gets a 16 x 16 one-bit image, since it refuses deeper ones; TGA and PCX get a 16 x
        // 16 RGB picture.
        if (c.id == 9)
            img.Create(16, 16, 1, 0);
        else
            MakeRgb(img, 16, 16);
        FailingFile out(c.limit);
        EXPECT_FALSE(img.Encode(&out, c.id)) << c.id << " " << c.limit;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.id << " " << c.limit;
    }
}

} // namespace
