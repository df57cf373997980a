// Every fixture made by an outside tool decodes to the pixels that tool (or
// its library's own decoder) reads from it, through the format's codec and
// through the retry over every decoder.
#include "ImageTestTools.h"

#include "image/ZImage.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

enum class Oracle { Convert, ConvertRgb, Djpeg };

struct FixtureCase {
    const char* file;
    DWORD id;
    int frame;       // frame index for ICO and GIF
    Oracle oracle;
    int tolerance;
    bool alpha;      // compare alpha too
    WORD bpp;        // expected bits per pixel of the result
};

std::ostream& operator<<(std::ostream& os, const FixtureCase& c)
{
    return os << c.file << "[" << c.frame << "]";
}

const FixtureCase kCases[] = {
    // BMP: every header kind and depth ImageMagick writes.
    {"rgb24.bmp", 1, 0, Oracle::Convert, 0, false, 24},
    {"rgb24_v5.bmp", 1, 0, Oracle::Convert, 0, false, 24},
    {"os2.bmp", 1, 0, Oracle::Convert, 0, false, 24},
    {"os2pal.bmp", 1, 0, Oracle::Convert, 0, false, 8},
    {"pal8.bmp", 1, 0, Oracle::Convert, 0, false, 8},
    {"pal4.bmp", 1, 0, Oracle::Convert, 0, false, 4},
    {"pal1.bmp", 1, 0, Oracle::Convert, 0, false, 1},
    {"rle8.bmp", 1, 0, Oracle::Convert, 0, false, 8},
    {"rgba32.bmp", 1, 0, Oracle::Convert, 0, false, 24},
    // PNG: colour types, depths, interlace, transparency kinds.
    {"rgb8.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"rgb8i.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"rgb16.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"rgba8.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"rgba16.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"grey8.png", 4, 0, Oracle::Convert, 0, true, 8},
    {"ga8.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"ga16.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"grey2.png", 4, 0, Oracle::Convert, 0, true, 4},
    {"grey2i.png", 4, 0, Oracle::Convert, 0, true, 4},
    {"bw1.png", 4, 0, Oracle::Convert, 0, true, 1},
    {"pal4.png", 4, 0, Oracle::Convert, 0, true, 4},
    {"pal8.png", 4, 0, Oracle::Convert, 0, true, 8},
    {"trns1.png", 4, 0, Oracle::Convert, 0, true, 8},
    {"trnsmulti.png", 4, 0, Oracle::Convert, 0, true, 8},
    {"bkgd_rgba.png", 4, 0, Oracle::Convert, 0, true, 24},
    {"phys72.png", 4, 0, Oracle::Convert, 0, true, 24},
    // JPEG: libjpeg-turbo's own djpeg is the reference, so pixels match exactly.
    {"base.jpg", 3, 0, Oracle::Djpeg, 0, false, 24},
    {"prog.jpg", 3, 0, Oracle::Djpeg, 0, false, 24},
    {"grey.jpg", 3, 0, Oracle::Djpeg, 0, false, 8},
    {"jfif28.jpg", 3, 0, Oracle::Djpeg, 0, false, 24},
    {"exif_ii.jpg", 3, 0, Oracle::Djpeg, 0, false, 24},
    {"exif_mm.jpg", 3, 0, Oracle::Djpeg, 0, false, 24},
    {"cmyk.jpg", 3, 0, Oracle::ConvertRgb, 6, false, 24},
    // GIF
    {"plain.gif", 2, 0, Oracle::Convert, 0, true, 8},
    {"plain87.gif", 2, 0, Oracle::Convert, 0, true, 8},
    {"interlaced.gif", 2, 0, Oracle::Convert, 0, true, 8},
    {"transparent.gif", 2, 0, Oracle::Convert, 0, true, 4},
    {"mono.gif", 2, 0, Oracle::Convert, 0, true, 1},
    {"local.gif", 2, 0, Oracle::Convert, 0, true, 4},
    {"anim.gif", 2, 0, Oracle::Convert, 0, true, 8},
    {"anim.gif", 2, 1, Oracle::Convert, 0, true, 8},
    // ICO: 32-bit entries with alpha, 4- and 8-bit entries with masks, PNG entries.
    {"multi.ico", 5, 0, Oracle::Convert, 0, true, 24},
    {"multi.ico", 5, 1, Oracle::Convert, 0, true, 24},
    {"multi.ico", 5, 2, Oracle::Convert, 0, true, 24},
    {"pal4.ico", 5, 0, Oracle::Convert, 0, true, 4},
    {"trans8.ico", 5, 0, Oracle::Convert, 0, true, 8},
    {"big.ico", 5, 0, Oracle::Convert, 0, true, 8},
    {"big.ico", 5, 1, Oracle::Convert, 0, true, 24},
};

class FixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureDecode, MatchesTheToolThatMadeIt)
{
    const FixtureCase& c = GetParam();
    Pixels ref;
    std::string path = FixturePath(c.file);
    std::string framed = path + "[" + std::to_string(c.frame) + "]";
    bool haveRef = c.oracle == Oracle::Djpeg        ? DjpegDecode(path, &ref)
                   : c.oracle == Oracle::ConvertRgb ? ConvertDecode(framed, &ref, {"-colorspace", "sRGB"})
                                                    : ConvertDecode(framed, &ref);
    if (!haveRef)
        GTEST_SKIP() << "reference tool not installed or failed";

    ZImage img;
    img.SetFrame(c.frame);
    ASSERT_TRUE(DecodeFixture(img, c.file, c.id)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), c.id);
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(ComparePixels(img, ref, c.tolerance, c.alpha), "");

    // The retry over every decoder finds the same picture.
    ZImage any;
    any.SetFrame(c.frame);
    ASSERT_TRUE(DecodeFixture(any, c.file, 0)) << any.GetLastError();
    EXPECT_EQ(any.GetType(), c.id);
    EXPECT_EQ(ComparePixels(any, ref, c.tolerance, c.alpha), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDecode, ::testing::ValuesIn(kCases));

} // namespace
