// JPEG: scaling as libjpeg 6b did, options, resolution, EXIF facts from
// exiftool-made files, hostile EXIF blocks, and our files read by djpeg.
#include "ImageTestTools.h"

#include "image/ZImageJPG.h"
#include "image/ZImgMemFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>

using namespace imgtest;

namespace {

// Decodes a whole in-memory file as JPEG into `img` and returns Decode's result. On false, the
// tests read the reason from GetLastError.
bool DecodeJpeg(ZImage& img, const Bytes& b)
{
    return img.Decode(const_cast<uint8_t*>(b.data()), static_cast<DWORD>(b.size()), ZIMAGE_FORMAT_JPG);
}

// Runs only ZImageJPG's EXIF scanner over the bytes, through a memory stream, and returns what it
// gathered. The EXPECT below checks, for every file the tests pass in, that DecodeExif leaves the
// stream position at 0.
ExifInfoBlock ReadExif(const Bytes& file)
{
    ZImageJPG jpg;
    ZImgMemFile mem(const_cast<uint8_t*>(file.data()), static_cast<DWORD>(file.size()));
    jpg.DecodeExif(&mem);
    EXPECT_EQ(mem.Tell(), 0) << "the stream goes back to where it was";
    return jpg.GetExifInfo();
}

// A JPEG segment: marker, big-endian length, payload.
Bytes Segment(uint8_t marker, const Bytes& payload)
{
    // The length field counts its own two bytes but not the marker. For example, a 10-byte payload
    // gives 12, written as 0x00 0x0C.
    Bytes s = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
               static_cast<uint8_t>((payload.size() + 2) & 0xFF)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// base.jpg with `extra` inserted right after its start-of-image marker.
Bytes WithSegments(const Bytes& extra)
{
    Bytes base = Fixture("base.jpg");
    // The first two bytes are the start-of-image marker. The rest of base.jpg follows the inserted
    // segments unchanged.
    Bytes out(base.begin(), base.begin() + 2);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), base.begin() + 2, base.end());
    return out;
}

// Asks for each scale byte and checks the decoded size. The cases show values between powers of
// two round down to the lower one (3 to 1/2, 7 to 1/4, 255 to 1/8), and 0 means full size. Sizes
// round up, so the 37x23 fixture at 1/4 gives ceil(9.25) = 10 by ceil(5.75) = 6.
TEST(JpegCodec, ScaleByteKeepsTheSizesOfLibjpeg6b)
{
    struct Case {
        BYTE scale;
        const char* djpegScale;
        DWORD width, height;
    };
    const Case cases[] = {{0, "1/1", 37, 23}, {1, "1/1", 37, 23}, {2, "1/2", 19, 12}, {3, "1/2", 19, 12},
                          {4, "1/4", 10, 6},  {7, "1/4", 10, 6},  {8, "1/8", 5, 3},   {255, "1/8", 5, 3}};
    for (const Case& c : cases) {
        ZImage img;
        img.SetJpegScale(c.scale);
        ASSERT_TRUE(DecodeFixture(img, "base.jpg", ZIMAGE_FORMAT_JPG)) << img.GetLastError();
        EXPECT_EQ(img.GetWidth(), c.width) << int(c.scale);
        EXPECT_EQ(img.GetHeight(), c.height) << int(c.scale);
        Pixels ref;
        // djpeg is used as an oracle only when it is installed. With the matching -scale it must
        // agree exactly, at tolerance 0.
        if (DjpegDecode(FixturePath("base.jpg"), &ref, {"-scale", c.djpegScale})) {
            EXPECT_EQ(ComparePixels(img, ref, 0), "") << int(c.scale);
        }

        // This second decode sets escape to -1 and is expected to return true with the width
        // already known, while IsValid stays false.
        ZImage dims;
        dims.SetJpegScale(c.scale);
        dims.SetEscape(-1);
        ASSERT_TRUE(DecodeFixture(dims, "base.jpg", ZIMAGE_FORMAT_JPG));
        EXPECT_FALSE(dims.IsValid());
        EXPECT_EQ(dims.GetWidth(), c.width);
    }
}

TEST(JpegCodec, OptionsEmptyAndTruncatedStreams)
{
    ZImage grey;
    // With codec option 0x80, the colour fixture is expected to come out as an 8-bit greyscale
    // image.
    grey.SetCodecOption(0x80);
    ASSERT_TRUE(DecodeFixture(grey, "base.jpg", ZIMAGE_FORMAT_JPG));
    EXPECT_EQ(grey.GetBpp(), 8);
    EXPECT_TRUE(grey.IsGrayScale());

    ZImage quantised;
    // With option 0x100 the decoder is expected to give an 8-bit paletted image, and the test
    // treats the quality value as the colour limit. At 16, the 37x23 fixture must use between 5
    // and 16 distinct indices.
    quantised.SetCodecOption(0x100);
    quantised.SetJpegQuality(16);
    ASSERT_TRUE(DecodeFixture(quantised, "base.jpg", ZIMAGE_FORMAT_JPG)) << quantised.GetLastError();
    EXPECT_EQ(quantised.GetBpp(), 8);
    std::set<BYTE> used;
    for (long y = 0; y < 23; ++y)
        for (long x = 0; x < 37; ++x)
            used.insert(quantised.GetPixelIndex(x, y));
    EXPECT_LE(used.size(), 16u);
    EXPECT_GT(used.size(), 4u);

    ZImage tooFew;
    tooFew.SetCodecOption(0x100);
    // A limit of 1 colour is expected to fail with an error message set, rather than produce an
    // image.
    tooFew.SetJpegQuality(1);
    EXPECT_FALSE(DecodeFixture(tooFew, "base.jpg", ZIMAGE_FORMAT_JPG));
    EXPECT_STRNE(tooFew.GetLastError(), "");

    uint8_t nothing = 0;
    ZImage empty;
    // A zero length is rejected with exactly this message.
    EXPECT_FALSE(empty.Decode(&nothing, 0, ZIMAGE_FORMAT_JPG));
    EXPECT_STREQ(empty.GetLastError(), "Empty input file");

    Bytes half = Fixture("prog.jpg");
    // Half of the progressive file still decodes, and at the full width of 37.
    half.resize(half.size() / 2);
    ZImage truncated;
    EXPECT_TRUE(DecodeJpeg(truncated, half)) << truncated.GetLastError();
    EXPECT_EQ(truncated.GetWidth(), 37u);

    Bytes cut = Fixture("base.jpg");
    cut.resize(100); // inside the tables: no frame at all
    ZImage broken;
    EXPECT_FALSE(DecodeJpeg(broken, cut));
    EXPECT_STRNE(broken.GetLastError(), "");
}

TEST(JpegCodec, ResolutionFromExifOrJfif)
{
    struct Case {
        const char* file;
        long dpi;
    };
    // 28 dots per centimetre are 71.12 dots per inch; a 1:1 aspect ratio
    // (unit 0) is no resolution and keeps the default.
    const Case cases[] = {{"exif_ii.jpg", 72}, {"exif_mm.jpg", 300}, {"jfif28.jpg", 71}, {"base.jpg", 96}};
    for (const Case& c : cases) {
        ZImage img;
        ASSERT_TRUE(DecodeFixture(img, c.file, ZIMAGE_FORMAT_JPG)) << c.file;
        // The resolution is read back as a whole number, so 71.12 dots per inch is expected as 71.
        EXPECT_EQ(img.GetXDPI(), c.dpi) << c.file;
        EXPECT_EQ(img.GetYDPI(), c.dpi) << c.file;
    }
}

// Width, height, the colour flag and the process come from the frame header, not from EXIF. That
// is why base.jpg, which has no EXIF block, still reports width 37. 0xC0 is the baseline SOF0
// marker.
TEST(JpegExif, FieldsWrittenByExiftool)
{
    ExifInfoBlock ii = ReadExif(Fixture("exif_ii.jpg"));
    EXPECT_TRUE(ii.is_exif);
    EXPECT_STREQ(ii.make, "Kestova");
    EXPECT_STREQ(ii.model, "Test Camera 7");
    EXPECT_STREQ(ii.date_time, "2021:03:04 05:06:07");
    EXPECT_EQ(ii.orientation, 6);
    EXPECT_FLOAT_EQ(ii.x_resolution, 72.0f);
    EXPECT_FLOAT_EQ(ii.resolution_unit, 1.0f);
    EXPECT_FLOAT_EQ(ii.exposure_time, 1.0f / 64.0f) << "from the shutter speed value 6";
    EXPECT_EQ(ii.iso_equivalent, 400) << "ISO 2 counts as 400";
    EXPECT_FLOAT_EQ(ii.focal_length, 35.0f);
    EXPECT_EQ(ii.flash_used, 1);
    EXPECT_EQ(ii.width, 37);
    EXPECT_EQ(ii.height, 23);
    EXPECT_EQ(ii.is_color, 1);
    EXPECT_EQ(ii.process, 0xC0);
    // The thumbnail is copied out at its declared size and must begin with the JPEG start-of-image
    // bytes FF D8.
    ASSERT_GT(ii.thumbnail_size, 0u);
    ASSERT_EQ(ii.thumbnail.size(), ii.thumbnail_size);
    EXPECT_EQ(ii.thumbnail[0], 0xFF);
    EXPECT_EQ(ii.thumbnail[1], 0xD8);

    ExifInfoBlock mm = ReadExif(Fixture("exif_mm.jpg"));
    EXPECT_TRUE(mm.is_exif);
    EXPECT_STREQ(mm.make, "Kestova");
    EXPECT_EQ(mm.orientation, 3);
    EXPECT_FLOAT_EQ(mm.x_resolution, 300.0f);
    EXPECT_FLOAT_EQ(mm.exposure_time, 0.004f);
    EXPECT_FLOAT_EQ(mm.aperture, 2.8f);
    ASSERT_GT(mm.thumbnail_size, 0u);
    // The thumbnail is itself a JPEG we can decode.
    ZImage thumb;
    EXPECT_TRUE(DecodeJpeg(thumb, mm.thumbnail)) << thumb.GetLastError();
    EXPECT_EQ(thumb.GetWidth(), 9u);

    ExifInfoBlock none = ReadExif(Fixture("base.jpg"));
    EXPECT_FALSE(none.is_exif);
    EXPECT_EQ(none.width, 37);
}

// Twenty APP2 segments of 10 bytes each sit before the frame. The EXIF scanner is expected to
// record nothing, not even the width, while the full decoder still reads the image.
TEST(JpegExif, TwentySectionsBeforeTheScanSetNoFactsButDecode)
{
    Bytes extra;
    for (int i = 0; i < 20; ++i) {
        Bytes s = Segment(0xE2, Bytes(10, static_cast<uint8_t>(i)));
        extra.insert(extra.end(), s.begin(), s.end());
    }
    Bytes file = WithSegments(extra);
    ExifInfoBlock info = ReadExif(file);
    EXPECT_FALSE(info.is_exif);
    EXPECT_EQ(info.width, 0);
    ZImage img;
    EXPECT_TRUE(DecodeJpeg(img, file)) << img.GetLastError();
}

// EXIF blocks built to break a reader: loops, offsets near 4 GiB, short
// sections. Each must end with no facts taken from outside the block.
TEST(JpegExif, HostileBlocksAreBounded)
{
    // "Exif\0\0" + Intel TIFF header + IFD at 8 with `entries`, next link.
    auto exif = [](std::vector<std::array<uint32_t, 4>> entries, uint32_t next, uint32_t firstIfd = 8) {
        // Offsets inside the TIFF block count from the 'II' byte-order mark. So a first directory
        // at 8 sits right after the 8-byte header: order mark, 42, offset.
        Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(firstIfd >> (8 * i)));
        // Only the low byte of the entry count is set and the high byte is 0, so this builder
        // holds fewer than 256 entries.
        b.push_back(static_cast<uint8_t>(entries.size()));
        b.push_back(0);
        for (auto& e : entries) {
            // Each 12-byte entry is laid out little-endian: tag (2 bytes), type (low byte of e[1],
            // then 0), component count e[2], and value or offset e[3]. For example, {0x0112, 3, 1,
            // 6} is a one-SHORT orientation with value 6.
            uint8_t raw[12] = {static_cast<uint8_t>(e[0]), static_cast<uint8_t>(e[0] >> 8),
                               static_cast<uint8_t>(e[1]), 0};
            for (int i = 0; i < 4; ++i) {
                raw[4 + i] = static_cast<uint8_t>(e[2] >> (8 * i));
                raw[8 + i] = static_cast<uint8_t>(e[3] >> (8 * i));
            }
            b.insert(b.end(), raw, raw + 12);
        }
        // The four bytes after the entries link to the next directory. A link of 8 points back at
        // the directory itself.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(next >> (8 * i)));
        return Segment(0xE1, b);
    };
    struct Case {
        const char* name;
        Bytes segment;
        bool isExif;
    };
    // isExif is the expected is_exif flag. The two self-linking blocks and the out-of-range
    // orientation are still accepted as EXIF; every other case is rejected. In all cases Make must
    // stay empty and the file must still decode.
    const Case cases[] = {
        {"next link to itself", exif({{0x0112, 3, 1, 6}}, 8), true},
        {"sub-directory link to itself", exif({{0x8769, 4, 1, 8}}, 0), true},
        {"value offset near 4 GiB", exif({{0x010F, 2, 20, 0xFFFFFFF0u}}, 0), false},
        {"component count near 4 GiB", exif({{0x010F, 2, 0xFFFFFFFFu, 8}}, 0), false},
        {"format out of range", exif({{0x010F, 13, 1, 0}}, 0), false},
        {"entry count past the block", Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                                           0xFF, 0xFF}),
         false},
        {"first directory far away", exif({}, 0, 0x7FFFFFFF), false},
        {"header only", Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0}), false},
        {"bad byte order", Segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0}), false},
        {"orientation out of range", exif({{0x0112, 3, 1, 9}}, 0), true},
    };
    for (const Case& c : cases) {
        Bytes file = WithSegments(c.segment);
        ExifInfoBlock info = ReadExif(file);
        EXPECT_EQ(info.is_exif, c.isExif) << c.name;
        EXPECT_EQ(info.make[0], '\0') << c.name;
        ZImage img;
        EXPECT_TRUE(DecodeJpeg(img, file)) << c.name << ": " << img.GetLastError();
    }
    // EXIF orientation runs from 1 to 8, so the value 9 is expected to be dropped, leaving 0.
    EXPECT_EQ(ReadExif(WithSegments(cases[9].segment)).orientation, 0);

    // A frame header too short to hold its sizes.
    Bytes shortFrame = {0xFF, 0xD8};
    // This SOF0 segment has one payload byte (length 3), with no room for height and width. The
    // reader is expected to record process 0xC0 from the marker but leave width at 0.
    Bytes sof = Segment(0xC0, Bytes{8});
    shortFrame.insert(shortFrame.end(), sof.begin(), sof.end());
    Bytes sos = Segment(0xDA, Bytes{1, 1, 0});
    shortFrame.insert(shortFrame.end(), sos.begin(), sos.end());
    ExifInfoBlock info = ReadExif(shortFrame);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.process, 0xC0);
}

// Each picture is encoded at quality 95 and 150 dpi. It is then compared with djpeg's decoding for
// mean and largest channel error, and decoded again by ZImage to check that the resolution
// survives.
TEST(JpegEncode, PicturesReadBackByDjpeg)
{
    ScopedTempDir dir;
    struct Case {
        const char* name;
        DWORD bpp;
        bool grey;
        double meanError; // a lossy format: the average and worst error are bounded
        int largestError;
    };
    const Case cases[] = {
        {"24-bit colour", 24, false, 2.0, 16}, {"8-bit grey", 8, true, 2.0, 24},
        {"4-bit grey", 4, true, 2.0, 10},      {"1-bit grey", 1, true, 2.0, 10},
    };
    for (const Case& c : cases) {
        ZImage img;
        MakePattern(img, 64, 48, c.bpp);
        if (!c.grey) {
            // Smooth colour: what JPEG is made for.
            for (DWORD y = 0; y < 48; ++y)
                for (DWORD x = 0; x < 64; ++x)
                    img.SetPixelColor(static_cast<long>(x), static_cast<long>(y),
                                      RGB(x * 4, y * 5, 128 + (x + y) / 2));
        }
        if (c.grey) {
            // Palette entry i is the grey level i, as the encoder requires.
            for (DWORD i = 0; i < img.GetNumColors(); ++i)
                img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i),
                                    static_cast<BYTE>(i));
            ASSERT_TRUE(img.IsGrayScale());
        }
        img.SetJpegQuality(95);
        img.SetXDPI(150);
        img.SetYDPI(150);
        // The snapshots before and after encoding must be equal: encoding must not change palette,
        // pixels, alpha or size.
        Bytes before = Snapshot(img);
        Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_JPG);
        ASSERT_FALSE(out.empty()) << c.name << ": " << img.GetLastError();
        EXPECT_EQ(Snapshot(img), before) << c.name;
        ASSERT_TRUE(WriteFile("out.jpg", out));
        Pixels ref;
        // GTEST_SKIP returns from the whole test, so a missing djpeg also skips the remaining
        // cases.
        if (!DjpegDecode("out.jpg", &ref))
            GTEST_SKIP() << "djpeg not installed";
        // Grey palettes must be written as one-channel JPEG and colour as three-channel.
        EXPECT_EQ(ref.channels, c.grey ? 1 : 3) << c.name;
        ASSERT_EQ(ref.width, 64);
        double mean = 0;
        int largest = 0;
        Difference(img, ref, &mean, &largest);
        EXPECT_LE(mean, c.meanError) << c.name;
        EXPECT_LE(largest, c.largestError) << c.name;

        ZImage back;
        ASSERT_TRUE(back.Decode(out.data(), static_cast<DWORD>(out.size()), ZIMAGE_FORMAT_JPG));
        EXPECT_EQ(back.GetXDPI(), 150) << c.name;
    }

    // A 4-bit image with a colour palette is neither RGB nor greyscale. It must be refused with
    // this message, whereas the 4-bit grey case above encodes.
    ZImage colours;
    MakePattern(colours, 16, 16, 4);
    BYTE* buffer = nullptr;
    long size = 0;
    EXPECT_FALSE(colours.Encode(buffer, size, ZIMAGE_FORMAT_JPG));
    EXPECT_STREQ(colours.GetLastError(), "JPEG can save only RGB or GreyScale images");

    ZImage greyOut;
    MakePattern(greyOut, 16, 16, 24);
    // Codec option 0x04 on a 24-bit image is expected to write greyscale, which decodes back as 8
    // bits.
    greyOut.SetCodecOption(0x04);
    Bytes g = EncodeToBytes(greyOut, ZIMAGE_FORMAT_JPG);
    ZImage gBack;
    ASSERT_TRUE(gBack.Decode(g.data(), static_cast<DWORD>(g.size()), ZIMAGE_FORMAT_JPG));
    EXPECT_EQ(gBack.GetBpp(), 8);
}

} // namespace
