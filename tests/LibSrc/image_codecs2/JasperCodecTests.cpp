// The JPEG-2000 family codec (JP2, code streams, PGX, PNM, Sun raster):
// files from OpenJPEG's tools, netpbm and ImageMagick decode to what those
// programs decode, each found from its first bytes; what we write reads
// back in them; components become frames when they are not one colour
// picture.
#include "CodecTools.h"

#include "image/ZImage.h"
#include "image/ZImgMemFile.h"

#include "../../../LibSrc/image/ZImageJas.h"

#include <gtest/gtest.h>

using namespace codec2;

namespace {

// id is the format number GetType must report. tolerance is the largest per-channel difference
// Compare allows against the reference decode.
struct FixtureCase {
    const char* file;
    DWORD id;
    WORD bpp;
    int tolerance;
};

// ImageMagick misreads byte-encoded rasters of odd width: netpbm reads them.
bool Oracle(const FixtureCase& c, Pixels* ref)
{
    if (c.id == 15)
        return NetpbmDecode("rasttopnm", FixturePath(c.file), ref);
    return MagickDecode(FixturePath(c.file), ref);
}

class JasperFixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

// Each file is decoded twice: once with its format id, and once with 0 so the format has to be
// found from the data. Both decodes must give the same type and pixels as the other program.
TEST_P(JasperFixtureDecode, MatchesOtherProgramsAndFoundWithoutId)
{
    const FixtureCase& c = GetParam();
    ScopedTempDir dir;
    Pixels ref;
    ASSERT_TRUE(Oracle(c, &ref)) << c.file;

    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, c.file, c.id)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(img.GetType(), c.id);
    EXPECT_EQ(Compare(img, ref, c.tolerance), "");

    ZImage any;
    ASSERT_TRUE(DecodeFixture(any, c.file, 0)) << any.GetLastError();
    EXPECT_EQ(any.GetType(), c.id);
    EXPECT_EQ(Compare(any, ref, c.tolerance), "");
}

// Ids follow the file kinds: 14 PNM, 13 PGX, 15 raster, 11 JP2 and 12 code stream. Tolerance above
// 0 appears only where precision is changed on the way in.
INSTANTIATE_TEST_SUITE_P(
    Files, JasperFixtureDecode,
    ::testing::Values(
        FixtureCase{"pnm_p1.pbm", 14, 1, 0}, FixtureCase{"pnm_p2.pgm", 14, 8, 0}, FixtureCase{"pnm_p3.ppm", 14, 24, 0},
        FixtureCase{"pnm_p4.pbm", 14, 1, 0}, FixtureCase{"pnm_p5.pgm", 14, 8, 0}, FixtureCase{"pnm_p6.ppm", 14, 24, 0},
        // Precisions other than 1, 4 and 8 come through red, green, blue.
        FixtureCase{"pnm_grey16.pgm", 14, 24, 1}, FixtureCase{"pnm_rgb16.ppm", 14, 24, 1},
        // maxval 100: stretched to 7 bits, then to 8 (two roundings).
        FixtureCase{"pnm_maxval100.ppm", 14, 24, 2}, FixtureCase{"pgx_grey.pgx", 13, 8, 0},
        FixtureCase{"ras_bw.ras", 15, 1, 0}, FixtureCase{"ras_grey.ras", 15, 24, 0},
        FixtureCase{"ras_rgb.ras", 15, 24, 0}, FixtureCase{"ras_rgb_rle.ras", 15, 24, 0},
        FixtureCase{"ras_flat_rle.ras", 15, 24, 0},
        FixtureCase{"ras_im24.ras", 15, 24, 0}, FixtureCase{"jp2_rgb.jp2", 11, 24, 0},
        FixtureCase{"jp2_rgb_lossy.jp2", 11, 24, 0}, FixtureCase{"jp2_grey.jp2", 11, 8, 0},
        FixtureCase{"j2k_rgb.j2k", 12, 24, 0}, FixtureCase{"j2k_grey16.j2k", 12, 24, 1}));

// Sixteen-bit grey comes out at 24 bpp, so every pixel of row 3 must have equal red, green and
// blue.
TEST(JasperDecode, SixteenBitGreyBecomesGreyLookingColour)
{
    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, "j2k_grey16.j2k", 12)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), 24);
    for (long x = 0; x < 13; ++x) {
        const RGBQUAD c = img.GetPixelColor(x, 3);
        EXPECT_EQ(c.rgbRed, c.rgbGreen);
        EXPECT_EQ(c.rgbGreen, c.rgbBlue);
    }
}

// The frame to decode is chosen with SetFrame before decoding. Each frame's first two top-left
// samples differ by +1, or by -1 in frame 2, whose samples count down. Frame 3, past the last of
// 3, fails with "wrong frame!" and leaves no image.
TEST(JasperDecode, ComponentsOfDifferentSizesAreFrames)
{
    // Three components: 16 x 12, then two of 8 x 6 (samples i, 40 + i, 200 - i).
    struct Case {
        long frame;
        DWORD width, height;
        int first; // sample of the top-left pixel
    };
    const Case cases[] = {{0, 16, 12, 0}, {1, 8, 6, 40}, {2, 8, 6, 200}};
    for (const Case& c : cases) {
        ZImage img;
        img.SetFrame(c.frame);
        ASSERT_TRUE(DecodeFixture(img, "j2k_subsampled.j2k", 12)) << img.GetLastError();
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(img.GetWidth(), c.width);
        EXPECT_EQ(img.GetHeight(), c.height);
        EXPECT_EQ(img.GetBpp(), 8);
        EXPECT_TRUE(img.IsGrayScale());
        EXPECT_EQ(img.GetPixelIndex(0, static_cast<long>(c.height) - 1), c.first);
        EXPECT_EQ(img.GetPixelIndex(1, static_cast<long>(c.height) - 1), c.first + (c.frame == 2 ? -1 : 1));
    }
    ZImage img;
    img.SetFrame(3);
    EXPECT_FALSE(DecodeFixture(img, "j2k_subsampled.j2k", 12));
    EXPECT_STREQ(img.GetLastError(), "wrong frame!");
    EXPECT_FALSE(img.IsValid());
}

TEST(JasperDecode, OneComponentIsOneFrame)
{
    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, "pgx_grey.pgx", 13));
    EXPECT_EQ(img.GetNumFrames(), 1);
    EXPECT_TRUE(img.IsGrayScale());
}

TEST(JasperDecode, RefusesBadStreams)
{
    struct Case {
        const char* what;
        std::string data;
    };
    const std::string j2k = std::string("\xFF\x4F\xFF\x51", 4);
    const std::string ras = std::string("\x59\xA6\x6A\x95", 4);
    // Writes v as four bytes, most significant first.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const Case cases[] = {
        {"nothing known", "hello, world"},
        {"huge width", "P5\n99999999999 1\n255\n\x01"},
        {"beyond the memory ceiling", "P5\n60000 60000\n255\n\x01"},
        {"maxval above 16 bits", "P5\n1 1\n70000\n\x01\x01\x01"},
        {"maxval 0", "P5\n1 1\n0\n\x01"},
        {"pixels missing", "P6\n4 4\n255\n\x01\x02\x03"},
        {"plain sample not a number", "P2\n2 1\n255\n1 x"},
        {"PGX without size", "PG ML + 8 4\n"},
        {"PGX depth 40", "PG ML + 40 1 1\n\x01\x01\x01\x01\x01"},
        {"PGX samples missing", "PG ML + 16 2 2\n\x01\x02"},
        {"code stream cut", j2k + std::string("\x00\x29\x00\x00", 4)},
        {"raster map too long", ras + be32(1) + be32(1) + be32(8) + be32(2) + be32(1) + be32(1) + be32(771)},
        {"raster depth 7", ras + be32(1) + be32(1) + be32(7) + be32(2) + be32(1) + be32(0) + be32(0)},
        {"raster rows missing", ras + be32(4) + be32(4) + be32(24) + be32(48) + be32(1) + be32(0) + be32(0) + "abc"},
    };
    // Every stream is given id 14. Each must fail with the same generic message and leave no valid
    // image.
    for (const Case& c : cases) {
        ZImage img;
        Bytes data(c.data.begin(), c.data.end());
        EXPECT_FALSE(img.Decode(data.data(), static_cast<DWORD>(data.size()), 14)) << c.what;
        EXPECT_STREQ(img.GetLastError(), "error: cannot load image data") << c.what;
        EXPECT_FALSE(img.IsValid()) << c.what;
    }
}

TEST(JasperDecode, PnmHeaderAllowsCommentsAndPlainSamplesStretch)
{
    const std::string text = "P2\n# a comment\n3 1 # another\n100\n0 50 100\n";
    Bytes data(text.begin(), text.end());
    ZImage img;
    // The header's comments, including the one after the size, are skipped.
    ASSERT_TRUE(img.Decode(data.data(), static_cast<DWORD>(data.size()), 14)) << img.GetLastError();
    // maxval 100 has precision 7: brought to 8 bits through colour.
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetPixelColor(0, 0).rgbRed, 0);
    // Sample 50 of maxval 100 lands at about half of 255: 128 within 1.
    EXPECT_NEAR(img.GetPixelColor(1, 0).rgbRed, 128, 1);
    EXPECT_EQ(img.GetPixelColor(2, 0).rgbRed, 255);
}

TEST(JasperEncode, RateFollowsTheJpegQuality)
{
    struct Case {
        int quality;
        float ratio;
    };
    // The expected ratios are 100 / quality for 1..99, with 0 counted like 1. Quality 100 and
    // above gives 0.
    const Case cases[] = {{100, 0.0f}, {255, 0.0f}, {90, 1.1111f}, {50, 2.0f}, {1, 100.0f}, {0, 100.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(JasperCodec::RatioForQuality(static_cast<BYTE>(c.quality)), c.ratio, 0.001) << c.quality;
}

// Returns the file name once the encoded bytes are written to it, or "" if opening the memory file
// or encoding fails. The ASSERT_EQ at the call then shows the mismatch.
std::string SaveAs(ZImage& img, DWORD id, const char* name)
{
    ZImgMemFile out;
    if (!out.Open() || !img.Encode(&out, id))
        return "";
    const long n = out.Size();
    WriteFile(name, Bytes(out.GetBuffer(false), out.GetBuffer(false) + n));
    return name;
}

// What is written must decode, in the other program, to the source image within the tolerance.
// Lossy JP2 at quality 50 is allowed 48. Our own Load of the same file must then match that decode
// exactly.
TEST(JasperEncode, OtherProgramsReadWhatWeWrite)
{
    struct Case {
        const char* what;
        DWORD id;
        const char* name;
        bool grey;
        int quality;
        int tolerance;
    };
    const Case cases[] = {
        {"PNM colour", 14, "a.ppm", false, 90, 0}, {"PNM grey", 14, "b.pgm", true, 90, 0},
        {"PGX grey", 13, "c.pgx", true, 90, 0},    {"raster colour", 15, "d.ras", false, 90, 0},
        {"raster grey", 15, "e.ras", true, 90, 0}, {"JP2 lossless", 11, "f.jp2", false, 100, 0},
        {"JPC lossless", 12, "g.j2k", true, 100, 0}, {"JP2 lossy", 11, "h.jp2", false, 50, 48},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        ZImage img;
        if (c.grey)
            MakeGrey(img, 37, 23);
        else
            MakeRgb(img, 37, 23);
        img.SetJpegQuality(static_cast<BYTE>(c.quality));
        ASSERT_EQ(SaveAs(img, c.id, c.name), c.name) << c.what << ": " << img.GetLastError();
        Pixels ref;
        ASSERT_TRUE(c.id == 11 || c.id == 12 ? OpjDecode(c.name, c.grey ? "pgm" : "ppm", &ref)
                                             : MagickDecode(c.name, &ref))
            << c.what;
        EXPECT_EQ(Compare(img, ref, c.tolerance), "") << c.what;
        ZImage back;
        ASSERT_TRUE(back.Load(c.name, c.id)) << c.what << ": " << back.GetLastError();
        EXPECT_EQ(Compare(back, ref, 0), "") << c.what;
    }
}

TEST(JasperEncode, QualityBoundsTheCodeStream)
{
    // Noise does not compress: the quality alone decides the size.
    ZImage img(64, 64, 24, 0);
    // A linear congruential generator fills every byte, padding included, with bits 16..23 of each
    // step.
    uint32_t seed = 12345;
    BYTE* bits = img.GetBits(0);
    for (DWORD i = 0; i < img.GetEffWidth() * 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        bits[i] = static_cast<BYTE>(seed >> 16);
    }
    const long raw = 64 * 64 * 3;
    struct Case {
        int quality;
        long atMost;
    };
    // raw is 12288 bytes. The code stream may reach 15360 at quality 100 and at most 6144 at 50
    // and 1228 at 10, each smaller than the one before.
    const Case cases[] = {{100, raw + raw / 4}, {50, raw / 2}, {10, raw / 10}};
    long previous = 0;
    for (const Case& c : cases) {
        img.SetJpegQuality(static_cast<BYTE>(c.quality));
        BYTE* buffer = nullptr;
        long size = 0;
        // Encode allocates the buffer and passes it to the caller, who frees it with free.
        ASSERT_TRUE(img.Encode(buffer, size, 12)) << img.GetLastError();
        free(buffer);
        EXPECT_LE(size, c.atMost) << c.quality;
        if (previous != 0) {
            EXPECT_LT(size, previous) << c.quality;
        }
        previous = size;
    }
}

TEST(JasperEncode, RefusesWhatTheFormatsCannotHold)
{
    ZImage coloured;
    MakeIndexed(coloured, 8, 8, 8);
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    // An indexed image is refused for PNM, and an RGB image for PGX. Each leaves its own message.
    EXPECT_FALSE(coloured.Encode(&out, 14));
    EXPECT_STREQ(coloured.GetLastError(), "JasPer can save only RGB or GrayScale images");

    ZImage rgb;
    MakeRgb(rgb, 8, 8);
    EXPECT_FALSE(rgb.Encode(&out, 13));
    EXPECT_STREQ(rgb.GetLastError(), "PGX can save only GrayScale images");

    // With a FailingFile as the target, every id from 11 to 15 must report the same encode error.
    for (DWORD id = 11; id <= 15; ++id) {
        FailingFile failing(10);
        ZImage grey;
        MakeGrey(grey, 8, 8);
        EXPECT_FALSE(grey.Encode(&failing, id)) << id;
        EXPECT_STREQ(grey.GetLastError(), "error: cannot encode image\n") << id;
    }
}

} // namespace
