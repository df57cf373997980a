// TIFF: files from ImageMagick, netpbm and libtiff's tools decode to what
// ImageMagick decodes; pages, orientation, resolution and L*a*b* follow
// their tags; what we write is read back by ImageMagick and libtiff
// itself, with the tags the codec promises.
#include "CodecTools.h"

#include "image/ZImage.h"
#include "image/ZImageTIF.h"
#include "image/ZImgMemFile.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

using namespace codec2;

namespace {

// One TIFF fixture, with its expected depth and alpha and the largest per-channel difference
// allowed against the reference.
struct FixtureCase {
    const char* file;
    WORD bpp;
    bool alpha;
    int tolerance;
    bool viaLibtiff = false; // ImageMagick misreads it: libtiff's tiff2rgba is the oracle
};

class TiffFixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(TiffFixtureDecode, MatchesImageMagickAndFoundWithoutId)
{
    const FixtureCase& c = GetParam();
    ScopedTempDir dir;
    Pixels ref;
    // The reference comes from ImageMagick unless viaLibtiff selects libtiff's RGBA reader.
    ASSERT_TRUE(c.viaLibtiff ? TiffRgbaDecode(FixturePath(c.file), &ref) : MagickDecode(FixturePath(c.file), &ref))
        << c.file;

    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, c.file, 6)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(img.AlphaIsValid(), c.alpha);
    EXPECT_EQ(img.GetType(), 6u);
    // Each fixture holds a single page.
    EXPECT_EQ(img.GetNumFrames(), 1);
    EXPECT_EQ(Compare(img, ref, c.tolerance, c.alpha), "");

    ZImage any;
    ASSERT_TRUE(DecodeFixture(any, c.file, 0)) << any.GetLastError();
    // The decode without an id is checked only for the detected type, not for the pixels.
    EXPECT_EQ(any.GetType(), 6u);
}

// Most cases need an exact match. JPEG-compressed YCbCr may differ by 2 and L*a*b* by 8. A 16-bit
// grey source comes out at 8 bits, and 2-bit grey is widened to 8 bits, while the 4-bit palette
// and 4-bit grey fixtures stay at 4.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffFixtureDecode,
    ::testing::Values(
        FixtureCase{"tif_rgb.tif", 24, false, 0}, FixtureCase{"tif_rgb_lzw.tif", 24, false, 0},
        FixtureCase{"tif_ycbcr_jpeg.tif", 24, false, 2}, FixtureCase{"tif_rgba.tif", 24, true, 0},
        FixtureCase{"tif_rgb16.tif", 24, false, 1}, FixtureCase{"tif_rgb4.tif", 24, false, 0},
        // The codec's L*a*b* conversion (its own matrices, the cube taken
        // below the CIE knee too) is a few steps from ImageMagick's.
        FixtureCase{"tif_cmyk.tif", 24, false, 1}, FixtureCase{"tif_lab.tif", 24, false, 8},
        FixtureCase{"tif_pal8.tif", 8, false, 0}, FixtureCase{"tif_pal4.tif", 4, false, 0},
        FixtureCase{"tif_grey8.tif", 8, false, 0}, FixtureCase{"tif_grey16.tif", 8, false, 1},
        FixtureCase{"tif_grey2.tif", 8, false, 0}, FixtureCase{"tif_grey4_white.tif", 4, false, 0, true},
        FixtureCase{"tif_grey_alpha.tif", 8, true, 0}, FixtureCase{"tif_bw_g4.tif", 1, false, 0},
        FixtureCase{"tif_bw_black.tif", 1, false, 0}, FixtureCase{"tif_grey_tiled.tif", 8, false, 0},
        FixtureCase{"tif_rgb_tiled.tif", 24, false, 0},
        // Orientation tags on a grey picture: upright, as ImageMagick shows it.
        FixtureCase{"tif_grey_orient2.tif", 8, false, 0}, FixtureCase{"tif_grey_orient3.tif", 8, false, 0},
        FixtureCase{"tif_grey_orient4.tif", 8, false, 0}, FixtureCase{"tif_grey_orient5.tif", 8, false, 0},
        FixtureCase{"tif_grey_orient6.tif", 8, false, 0}, FixtureCase{"tif_grey_orient7.tif", 8, false, 0},
        FixtureCase{"tif_grey_orient8.tif", 8, false, 0}));

TEST(TiffDecode, PagesAreFrames)
{
    struct Case {
        long frame;
        WORD bpp;
    };
    // The frame set before decoding chooses the page: pages 0 and 2 are 8-bit and page 1 is
    // 24-bit. Every decode reports all 3 pages.
    const Case cases[] = {{0, 8}, {1, 24}, {2, 8}};
    for (const Case& c : cases) {
        ZImage img;
        img.SetFrame(c.frame);
        ASSERT_TRUE(DecodeFixture(img, "tif_pages.tif", 6)) << img.GetLastError();
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(img.GetBpp(), c.bpp);
    }
    // An index equal to the page count and a negative index are refused with the same message.
    for (long frame : {3L, -1L}) {
        ZImage img;
        img.SetFrame(frame);
        EXPECT_FALSE(DecodeFixture(img, "tif_pages.tif", 6));
        EXPECT_STREQ(img.GetLastError(), "Error: page not present in TIFF file");
        EXPECT_EQ(img.GetNumFrames(), 3) << "the page count is told even then";
    }
}

TEST(TiffDecode, RgbaReaderTellsOnlyTopFromBottom)
{
    // Orientation 3 (bottom-right) on a colour picture: its rows come out
    // turned over, its columns as stored.
    ScopedTempDir dir;
    Pixels stored;
    ASSERT_TRUE(MagickDecode(FixturePath("tif_rgb.tif"), &stored));
    // Orientation 3 starts at the bottom-right corner, yet only the row order is expected to
    // change. The reference is the plain file's decode with its rows swapped top for bottom and
    // its columns left as they are.
    Pixels flipped = stored;
    for (int y = 0; y < stored.height; ++y)
        std::memcpy(&flipped.data[size_t(y) * stored.width * 3],
                    &stored.data[size_t(stored.height - 1 - y) * stored.width * 3], size_t(stored.width) * 3 * 2);
    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, "tif_rgb_orient3.tif", 6)) << img.GetLastError();
    EXPECT_EQ(Compare(img, flipped, 0), "");
}

TEST(TiffDecode, TagsReachTheImage)
{
    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, "tif_res_cm.tif", 6));
    // 118 per centimetre is 118 * 2.54 = 299.72 per inch, reported as 300.
    EXPECT_EQ(img.GetXDPI(), 300); // 118 per centimetre
    EXPECT_EQ(img.GetYDPI(), 300);
    // After decoding, the codec option holds the file's compression tag: none for this file, LZW
    // for the LZW fixture.
    EXPECT_EQ(img.GetCodecOption(), static_cast<DWORD>(COMPRESSION_NONE));

    ZImage lzw;
    ASSERT_TRUE(DecodeFixture(lzw, "tif_rgb_lzw.tif", 6));
    EXPECT_EQ(lzw.GetCodecOption(), static_cast<DWORD>(COMPRESSION_LZW));

    ZImage sizeOnly;
    // With escape -1, Decode succeeds after reading only the size. The message says so, and width
    // and height are set to 13 x 9 with no pixels decoded.
    sizeOnly.SetEscape(-1);
    EXPECT_TRUE(DecodeFixture(sizeOnly, "tif_rgb.tif", 6));
    EXPECT_STREQ(sizeOnly.GetLastError(), "output dimensions returned");
    EXPECT_EQ(sizeOnly.GetWidth(), 13u);
    EXPECT_EQ(sizeOnly.GetHeight(), 9u);
}

// A TIFF written by libtiff itself, from rows given top first.
Bytes WriteWithLibtiff(uint32_t w, uint32_t h, uint16_t samples, uint16_t bits, uint16_t photometric,
                       const std::vector<BYTE>& rows)
{
    // The temporary directory lasts only for this call, so the file is written and read back
    // inside it. One strip holds all h rows, given top first.
    ScopedTempDir dir;
    TIFF* tif = TIFFOpen("made.tif", "w");
    if (tif == nullptr)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    // Bytes per row round the bits up: 1 pixel of three 8-bit samples is 3 bytes, and 40 pixels of
    // one 16-bit sample are 80.
    const size_t line = (size_t(w) * samples * bits + 7) / 8;
    for (uint32_t y = 0; y < h; ++y)
        TIFFWriteScanline(tif, const_cast<BYTE*>(rows.data() + y * line), y, 0);
    TIFFClose(tif);
    // An empty result means libtiff could not create the file.
    return ReadFile("made.tif");
}

TEST(TiffDecode, LabPixelsConvertWithTheD65Matrices)
{
    struct Case {
        BYTE L;
        signed char a, b;
        int red, green, blue;
    };
    // L 255 with a and b at 0 must give (255, 254, 254), and L 0 must give 8 in each channel
    // rather than 0. These numbers pin the codec's own conversion exactly.
    const Case cases[] = {{255, 0, 0, 255, 254, 254}, {0, 0, 0, 8, 8, 8}};
    for (const Case& c : cases) {
        // a and b are signed samples, so they are stored as the bytes of their two's-complement
        // values.
        Bytes file = WriteWithLibtiff(1, 1, 3, 8, PHOTOMETRIC_CIELAB,
                                      {c.L, static_cast<BYTE>(c.a), static_cast<BYTE>(c.b)});
        ZImage img;
        ASSERT_TRUE(img.Decode(file.data(), static_cast<DWORD>(file.size()), 6)) << img.GetLastError();
        const RGBQUAD q = img.GetPixelColor(0, 0);
        EXPECT_EQ(q.rgbRed, c.red) << int(c.L);
        EXPECT_EQ(q.rgbGreen, c.green) << int(c.L);
        EXPECT_EQ(q.rgbBlue, c.blue) << int(c.L);
    }
}

TEST(TiffDecode, SixteenBitSingleStripKeepsTheHighByte)
{
    // One strip holding 2-byte samples: far more bytes than the 8-bit image.
    std::vector<BYTE> rows;
    // The samples are i * 50 over 40 x 30 pixels, reaching 1199 * 50 = 59950, which still fits 16
    // bits.
    for (int i = 0; i < 40 * 30; ++i) {
        const uint16_t v = static_cast<uint16_t>(i * 50);
        rows.push_back(static_cast<BYTE>(v));      // host order: low byte first
        rows.push_back(static_cast<BYTE>(v >> 8));
    }
    Bytes file = WriteWithLibtiff(40, 30, 1, 16, PHOTOMETRIC_MINISBLACK, rows);
    ZImage img;
    ASSERT_TRUE(img.Decode(file.data(), static_cast<DWORD>(file.size()), 6)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), 8);
    for (int i : {0, 1, 39, 600, 1199}) {
        const long x = i % 40, yTop = i / 40;
        // Rows were written top first while y counts from the bottom, so file row yTop sits at 29
        // - yTop. For example, i 600 is x 0, row 15 from the top, y 14, with value 30000 >> 8 =
        // 117.
        EXPECT_EQ(img.GetPixelIndex(x, 29 - yTop), static_cast<BYTE>((i * 50) >> 8)) << i;
    }
}

// Points the first strip of a little-endian TIFF written by libtiff past
// the end of the file.
void MoveFirstStripAway(Bytes& file)
{
    // Reads little-endian fields: bytes 4 to 7 give the first directory's offset, the directory
    // opens with a 2-byte entry count, and each 12-byte entry holds tag, type, count and a 4-byte
    // value.
    auto get16 = [&](size_t p) { return static_cast<uint32_t>(file[p] | file[p + 1] << 8); };
    auto get32 = [&](size_t p) { return get16(p) | get16(p + 2) << 16; };
    const size_t ifd = get32(4);
    const uint32_t n = get16(ifd);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        // Only with a count of 1 is the strip offset held in the entry itself, which a
        // single-strip file gives. That offset is then set 4096 bytes past the end of the file.
        if (get16(e) == TIFFTAG_STRIPOFFSETS && get32(e + 4) == 1) {
            const uint32_t away = static_cast<uint32_t>(file.size()) + 4096;
            for (int k = 0; k < 4; ++k)
                file[e + 8 + k] = static_cast<BYTE>(away >> (8 * k));
        }
    }
}

TEST(TiffDecode, RefusesBadStreams)
{
    // A 64 x 64 grey image in one strip, spoiled only by its moved strip, opens normally and must
    // fail while its pixels are read.
    Bytes good = Fixture("tif_grey8.tif");
    Bytes lostStrip = WriteWithLibtiff(64, 64, 1, 8, PHOTOMETRIC_MINISBLACK, std::vector<BYTE>(64 * 64, 7));
    MoveFirstStripAway(lostStrip);
    struct Case {
        const char* what;
        Bytes data;
        const char* text;
    };
    // The first stream is 8 bytes that libtiff will not open. The second is a real file cut after
    // its 8-byte header, so its directory offset points beyond the data.
    const Case cases[] = {
        {"not TIFF", Bytes{'I', 'I', 0x2B, 0, 8, 0, 0, 0}, "Error encountered while opening TIFF file"},
        {"header only", Bytes(good.begin(), good.begin() + 8), "Error encountered while opening TIFF file"},
        {"strip beyond the end", lostStrip, "Corrupted TIFF file!"},
    };
    for (const Case& c : cases) {
        ZImage img;
        Bytes data = c.data;
        EXPECT_FALSE(img.Decode(data.data(), static_cast<DWORD>(data.size()), 6)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
        EXPECT_FALSE(img.IsValid()) << c.what;
    }
}

// ---- writing -----------------------------------------------------------------------------

// Tags of the first directory of a TIFF held in memory, read by libtiff.
struct Tags {
    // Zero marks a tag that was absent or was not read.
    uint16_t photometric = 0, compression = 0, samples = 0, bits = 0, predictor = 0;
    uint32_t rowsPerStrip = 0;
    uint16_t extra = 0;
};

bool ReadTags(const Bytes& file, Tags* t, const char* name = "tags.tif")
{
    // libtiff opens by name, so the bytes are first written to a file in the current directory.
    WriteFile(name, file);
    TIFF* tif = TIFFOpen(name, "r");
    if (tif == nullptr)
        return false;
    // Photometric is read without a default and stays 0 if absent; the other fields take libtiff's
    // defaults.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t->photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t->compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t->bits);
    // Predictor is read only for LZW files, so for every other compression it stays 0.
    if (t->compression == COMPRESSION_LZW)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &t->predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t->rowsPerStrip);
    uint16_t* kinds = nullptr;
    // The extra-sample kinds come back through a pointer that is not kept. extra stays 0 when the
    // tag is absent.
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &t->extra, &kinds);
    TIFFClose(tif);
    return true;
}

Bytes EncodeToMemory(ZImage& img, DWORD id = 6)
{
    // Encode allocates the buffer and reports its size. The bytes are copied out and the buffer
    // released with free, and an empty result means failure.
    BYTE* buffer = nullptr;
    long size = 0;
    if (!img.Encode(buffer, size, id))
        return {};
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

TEST(TiffEncode, EachKindOfImageReadsBackWithItsTags)
{
    enum Kind { kRgb, kRgbAlpha, kGrey, kGreyAlpha, kPal8, kPal4, kMono, kMonoWhiteFirst };
    struct Case {
        const char* what;
        Kind kind;
        DWORD option;
        uint16_t photometric, compression, samples, bits;
        int tolerance;
    };
    // Option 0 leaves the choice to the codec, and the table records what it picks. RGB gets JPEG,
    // hence the tolerance of 12. Grey and 8-bit palette get PackBits, 4-bit palette gets none, and
    // one bit gets CCITT G4 as min-is-white in both palette orders.
    const Case cases[] = {
        {"24 bits", kRgb, 0, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 3, 8, 12},
        {"24 bits LZW", kRgb, COMPRESSION_LZW, PHOTOMETRIC_RGB, COMPRESSION_LZW, 3, 8, 0},
        {"24 bits with alpha", kRgbAlpha, COMPRESSION_NONE, PHOTOMETRIC_RGB, COMPRESSION_NONE, 4, 8, 0},
        {"grey", kGrey, 0, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1, 8, 0},
        {"grey with alpha", kGreyAlpha, 0, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 2, 8, 0},
        {"palette 8", kPal8, 0, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 1, 8, 0},
        {"palette 4", kPal4, 0, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 1, 4, 0},
        {"one bit", kMono, 0, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1, 1, 0},
        {"one bit, white first", kMonoWhiteFirst, 0, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1, 1, 0},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        ZImage img;
        switch (c.kind) {
        case kRgb:
        case kRgbAlpha:
            MakeRgb(img, 37, 19);
            break;
        case kGrey:
        case kGreyAlpha:
            MakeGrey(img, 37, 19);
            break;
        case kPal8:
            MakeIndexed(img, 37, 19, 8);
            break;
        case kPal4:
            MakeIndexed(img, 37, 19, 4);
            break;
        case kMono:
        case kMonoWhiteFirst:
            MakeIndexed(img, 37, 19, 1);
            // kMono has black at index 0 and white at 1; kMonoWhiteFirst has the reverse.
            img.SetPaletteColor(0, c.kind == kMono ? 0 : 255, c.kind == kMono ? 0 : 255, c.kind == kMono ? 0 : 255);
            img.SetPaletteColor(1, c.kind == kMono ? 255 : 0, c.kind == kMono ? 255 : 0, c.kind == kMono ? 255 : 0);
            break;
        }
        if (c.kind == kRgbAlpha || c.kind == kGreyAlpha) {
            img.AlphaCreate();
            // x * 7 + y reaches 36 * 7 + 18 = 270, so the cast to BYTE wraps the largest values
            // (270 becomes 14).
            for (long y = 0; y < 19; ++y)
                for (long x = 0; x < 37; ++x)
                    img.AlphaSet(x, y, static_cast<BYTE>(x * 7 + y));
        }
        img.SetCodecOption(c.option);
        ZImage before(img);
        Bytes file = EncodeToMemory(img);
        ASSERT_FALSE(file.empty()) << c.what << ": " << img.GetLastError();
        // Saving leaves the image as it was.
        EXPECT_EQ(std::memcmp(img.GetBits(0), before.GetBits(0), img.GetEffWidth() * 19), 0) << c.what;
        // Palette bytes are compared only for images that have a palette.
        if (img.GetPaletteSize() != 0) {
            EXPECT_EQ(std::memcmp(img.GetPalette(), before.GetPalette(), img.GetPaletteSize()), 0) << c.what;
        }

        Tags t;
        ASSERT_TRUE(ReadTags(file, &t)) << c.what;
        EXPECT_EQ(t.photometric, c.photometric) << c.what;
        EXPECT_EQ(t.compression, c.compression) << c.what;
        EXPECT_EQ(t.samples, c.samples) << c.what;
        EXPECT_EQ(t.bits, c.bits) << c.what;
        // One extra sample is expected exactly when there are 2 or 4 samples, that is grey or RGB
        // with alpha.
        EXPECT_EQ(t.extra, c.samples == 2 || c.samples == 4 ? 1 : 0) << c.what;
        // JPEG strips must hold a whole number of 8-row blocks.
        if (c.compression == COMPRESSION_JPEG) {
            EXPECT_EQ(t.rowsPerStrip % 8, 0u) << c.what;
        }
        if (c.compression == COMPRESSION_LZW) {
            EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL) << c.what;
        }

        WriteFile("out.tif", file);
        Pixels ref;
        ASSERT_TRUE(MagickDecode("out.tif", &ref)) << c.what;
        const bool alpha = c.kind == kRgbAlpha || c.kind == kGreyAlpha;
        // ImageMagick's view is compared with the saved image within the case's tolerance, and our
        // own decode with ImageMagick's view exactly, so both readers must agree on the same
        // pixels.
        EXPECT_EQ(Compare(img, ref, c.tolerance, alpha), "") << c.what;
        ZImage back;
        ASSERT_TRUE(back.Decode(file.data(), static_cast<DWORD>(file.size()), 6)) << c.what;
        EXPECT_EQ(Compare(back, ref, 0, alpha), "") << c.what;
    }
}

TEST(TiffEncode, AppendedPagesCarryTheirNumbersAndNames)
{
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    {
        // Three pages of widths 10, 11 and 12 are appended through one writer. The block ends the
        // writer's life before the buffer is copied.
        ZImageTIF writer;
        for (int page = 0; page < 3; ++page) {
            MakeRgb(writer, 10 + page, 8);
            writer.SetCodecOption(COMPRESSION_NONE);
            ASSERT_TRUE(writer.Encode(&out, true)) << writer.GetLastError();
        }
    }
    Bytes file(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    ScopedTempDir dir;
    WriteFile("pages.tif", file);
    TIFF* tif = TIFFOpen("pages.tif", "r");
    ASSERT_NE(tif, nullptr);
    int page = 0;
    do {
        ++page;
        uint16_t number = 0, count = 0;
        uint32_t subfile = 0, width = 0;
        char* name = nullptr;
        // Each directory's page number and count both equal its 1-based position, so every page
        // records the number of pages written up to itself. Its name is "Page " followed by that
        // number.
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &count));
        EXPECT_EQ(number, page);
        EXPECT_EQ(count, page);
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENAME, &name));
        EXPECT_EQ(std::string(name), "Page " + std::to_string(page));
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
        EXPECT_EQ(subfile, static_cast<uint32_t>(FILETYPE_PAGE));
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        EXPECT_EQ(width, static_cast<uint32_t>(9 + page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    // TIFFReadDirectory returns false after the last directory, so page stops at the number of
    // directories.
    EXPECT_EQ(page, 3);
}

TEST(TiffEncode, SeveralImagesThroughTheDispatch)
{
    ZImage a, b, c;
    MakeRgb(a, 12, 7);
    MakeGrey(b, 9, 5);
    MakeIndexed(c, 6, 6, 1);
    ZImage* pages[] = {&a, &b, &c};
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    // The array form writes all three images, of different sizes and depths, into one TIFF under
    // id 6.
    ASSERT_TRUE(a.Encode(&out, pages, 3, 6)) << a.GetLastError();
    Bytes file(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    ScopedTempDir dir;
    WriteFile("doc.tif", file);
    for (long frame = 0; frame < 3; ++frame) {
        ZImage img;
        img.SetFrame(frame);
        ASSERT_TRUE(img.Decode(file.data(), static_cast<DWORD>(file.size()), 6)) << img.GetLastError();
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(img.GetWidth(), pages[frame]->GetWidth());
        Pixels ref;
        ASSERT_TRUE(MagickDecode("doc.tif[" + std::to_string(frame) + "]", &ref));
        // Page 0 is RGB and so is written with JPEG by default, allowing a difference of 12; the
        // grey and one-bit pages must match exactly. "doc.tif[n]" asks ImageMagick for page n.
        EXPECT_EQ(Compare(img, ref, frame == 0 ? 12 : 0), "") << frame;
    }
}

TEST(TiffEncode, Refusals)
{
    ZImage img;
    MakeRgb(img, 8, 8);
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());

    // A ZImageTIF with no picture refuses with the same text as a plain ZImage.
    ZImageTIF empty;
    EXPECT_FALSE(empty.Encode(&out));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");

    ZImageTIF tif;
    MakeRgb(tif, 8, 8);
    // Each call below trips a different check and sets its own message; this one is a null file.
    EXPECT_FALSE(tif.Encode(static_cast<ZImgFile*>(nullptr)));
    EXPECT_STREQ(tif.GetLastError(), "null file handler");

    // A file that accepts nothing fails while the writer starts up. The 64-byte file, written
    // through ZImage, gets past that and fails with the save error instead.
    FailingFile nothing(0);
    EXPECT_FALSE(tif.Encode(&nothing));
    EXPECT_STREQ(tif.GetLastError(), "initialization fail");

    FailingFile some(64);
    EXPECT_FALSE(img.Encode(&some, 6));
    EXPECT_STREQ(img.GetLastError(), "Error saving TIFF file");

    // The array form checks the file before the array: a null file with a null array reports the
    // file. A null array with a count of 2 and an array whose second entry is null then fail with
    // different texts.
    EXPECT_FALSE(tif.Encode(static_cast<ZImgFile*>(nullptr), nullptr, 1));
    EXPECT_STREQ(tif.GetLastError(), "invalid file pointer");
    EXPECT_FALSE(tif.Encode(&out, nullptr, 2));
    EXPECT_STREQ(tif.GetLastError(), "multipage TIFF, no images!");
    ZImage* none[] = {&img, nullptr};
    EXPECT_FALSE(tif.Encode(&out, none, 2));
    EXPECT_STREQ(tif.GetLastError(), "Bad image pointer");

    // A compression libtiff cannot write on this picture.
    img.SetCodecOption(COMPRESSION_CCITTFAX4);
    ZImgMemFile out2;
    ASSERT_TRUE(out2.Open());
    EXPECT_FALSE(img.Encode(&out2, 6));
    EXPECT_STREQ(img.GetLastError(), "Error saving TIFF file");
}

TEST(TiffEncode, CopiesDoNotShareAnOpenFile)
{
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    ZImageTIF writer;
    MakeRgb(writer, 4, 4);
    writer.SetCodecOption(COMPRESSION_NONE);
    // After this call the writer is part-way through an appended file.
    ASSERT_TRUE(writer.Encode(&out, true));
    {
        ZImageTIF copy(writer);
        ZImageTIF assigned;
        assigned = writer;
        EXPECT_TRUE(copy.IsValid());
        EXPECT_TRUE(assigned.IsValid());
    } // the copies close nothing
    // Appending again must still work after both copies are gone, so neither copying nor
    // assignment may close the writer's open file.
    ASSERT_TRUE(writer.Encode(&out, true)) << writer.GetLastError();
}

} // namespace
