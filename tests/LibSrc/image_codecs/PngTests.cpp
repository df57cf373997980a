// PNG: what the decoder makes of transparency, resolution and small depths,
// and what the encoder writes (read back by ImageMagick, chunks inspected).
#include "ImageTestTools.h"

#include "image/ZImage.h"

#include <gtest/gtest.h>

#include <map>

using namespace imgtest;

namespace {

// The data of the first chunk of each type.
std::map<std::string, Bytes> Chunks(const Bytes& png)
{
    // Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length n, a
    // 4-byte type, n data bytes and a 4-byte CRC, so the next chunk starts 12 + n bytes later. A
    // chunk that runs past the end stops the walk, and repeats of a type already seen are ignored.
    std::map<std::string, Bytes> chunks;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t n = uint32_t(png[pos]) << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        std::string type(png.begin() + static_cast<long>(pos) + 4, png.begin() + static_cast<long>(pos) + 8);
        if (pos + 12 + n > png.size())
            break;
        if (!chunks.count(type))
            chunks[type] = Bytes(png.begin() + static_cast<long>(pos) + 8,
                                 png.begin() + static_cast<long>(pos + 8 + n));
        pos += 12 + n;
    }
    return chunks;
}

TEST(PngCodec, TransparencyKindsMapOntoTheImage)
{
    // A single transparent palette entry becomes the transparent index, with no palette alpha and
    // no alpha plane. Several transparent entries instead turn on the palette's alpha and leave
    // the index at -1.
    ZImage single;
    ASSERT_TRUE(DecodeFixture(single, "trns1.png", ZIMAGE_FORMAT_PNG));
    EXPECT_EQ(single.GetTransIndex(), 0);
    EXPECT_FALSE(single.AlphaPaletteIsEnabled());
    EXPECT_FALSE(single.AlphaIsValid());

    ZImage multi;
    ASSERT_TRUE(DecodeFixture(multi, "trnsmulti.png", ZIMAGE_FORMAT_PNG));
    EXPECT_TRUE(multi.AlphaPaletteIsEnabled());
    EXPECT_EQ(multi.GetTransIndex(), -1);

    // An alpha channel stays an alpha plane; bKGD becomes the transparent colour.
    ZImage rgba;
    ASSERT_TRUE(DecodeFixture(rgba, "bkgd_rgba.png", ZIMAGE_FORMAT_PNG));
    EXPECT_TRUE(rgba.AlphaIsValid());
    RGBQUAD tc = rgba.GetTransColor();
    EXPECT_EQ(tc.rgbRed, 0x10);
    EXPECT_EQ(tc.rgbGreen, 0x20);
    EXPECT_EQ(tc.rgbBlue, 0x30);

    // Without an alpha channel, the tRNS colour is composited with bKGD.
    ZImage keyed;
    ASSERT_TRUE(DecodeFixture(keyed, "bkgd_trns.png", ZIMAGE_FORMAT_PNG));
    EXPECT_FALSE(keyed.AlphaIsValid());
    // GetPixelColor counts rows from the bottom. This pixel lies in the keyed area, which is
    // expected to hold the bKGD colour rather than transparency.
    RGBQUAD inBlock = keyed.GetPixelColor(12, 22 - 6, false);
    EXPECT_EQ(inBlock.rgbRed, 0x40);
    EXPECT_EQ(inBlock.rgbGreen, 0x60);
    EXPECT_EQ(inBlock.rgbBlue, 0x80);
}

TEST(PngCodec, SmallDepthsResolutionAndTruncation)
{
    // 2-bit grey, plain or interlaced, widens to a 4-bit image. Its first four palette entries are
    // the 2-bit levels scaled by 255/3 = 85.
    for (const char* name : {"grey2.png", "grey2i.png"}) {
        ZImage img;
        ASSERT_TRUE(DecodeFixture(img, name, ZIMAGE_FORMAT_PNG)) << name;
        EXPECT_EQ(img.GetBpp(), 4) << name;
        const BYTE levels[4] = {0x00, 0x55, 0xAA, 0xFF};
        for (BYTE i = 0; i < 4; ++i)
            EXPECT_EQ(img.GetPaletteColor(i).rgbRed, levels[i]) << name;
    }

    ZImage phys;
    ASSERT_TRUE(DecodeFixture(phys, "phys72.png", ZIMAGE_FORMAT_PNG));
    EXPECT_EQ(phys.GetXDPI(), 72);
    EXPECT_EQ(phys.GetYDPI(), 72);

    // A file cut to the bare 8-byte signature, or to any of these lengths up to 100 bytes, must
    // fail with the same message.
    for (size_t cut : {8u, 20u, 40u, 100u}) {
        Bytes png = Fixture("rgb8i.png");
        png.resize(cut);
        ZImage img;
        EXPECT_FALSE(img.Decode(png.data(), static_cast<DWORD>(png.size()), ZIMAGE_FORMAT_PNG)) << cut;
        EXPECT_STREQ(img.GetLastError(), "Read Error") << cut;
    }
}

// Each fixture is decoded, re-encoded and read back by ImageMagick, and the pixels must match
// exactly. A missing ImageMagick skips the remaining sources.
TEST(PngCodec, RoundTripsReadByImageMagick)
{
    const char* sources[] = {"rgb8.png", "rgba8.png", "pal8.png", "pal4.png", "bw1.png",
                             "trns1.png", "trnsmulti.png", "grey8.png", "ga16.png", "grey2i.png"};
    ScopedTempDir dir;
    for (const char* source : sources) {
        ZImage img;
        ASSERT_TRUE(DecodeFixture(img, source, ZIMAGE_FORMAT_PNG)) << source;
        Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_PNG);
        ASSERT_FALSE(out.empty()) << source << ": " << img.GetLastError();
        ASSERT_TRUE(WriteFile("out.png", out));
        Pixels ref;
        if (!ConvertDecode("out.png", &ref))
            GTEST_SKIP() << "ImageMagick not installed";
        EXPECT_EQ(ComparePixels(img, ref, 0), "") << source;
    }
}

// With transparent index 5, the file is expected to hold entry 5 first and entry 0 at position 5
// (PLTE bytes 15..17). tRNS then needs a single byte, 0, for the new index 0. The image in memory
// keeps its own order.
TEST(PngCodec, SavingMovesTheTransparentEntryInTheFileOnly)
{
    ZImage img;
    MakePattern(img, 40, 30, 8); // 256 entries, indices 0..255 all possible
    img.SetTransIndex(5);
    const RGBQUAD five = img.GetPaletteColor(5);
    const RGBQUAD zero = img.GetPaletteColor(0);
    Bytes before = Snapshot(img);

    Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_PNG);
    ASSERT_FALSE(out.empty()) << img.GetLastError();
    EXPECT_EQ(Snapshot(img), before);

    auto chunks = Chunks(out);
    ASSERT_TRUE(chunks.count("PLTE"));
    const Bytes& plte = chunks["PLTE"];
    EXPECT_EQ(plte[0], five.rgbRed);
    EXPECT_EQ(plte[1], five.rgbGreen);
    EXPECT_EQ(plte[2], five.rgbBlue);
    EXPECT_EQ(plte[15], zero.rgbRed);
    ASSERT_TRUE(chunks.count("tRNS"));
    EXPECT_EQ(chunks["tRNS"], Bytes{0});

    ZImage back;
    ASSERT_TRUE(back.Decode(out.data(), static_cast<DWORD>(out.size()), ZIMAGE_FORMAT_PNG));
    EXPECT_EQ(back.GetTransIndex(), 0);
    // Exactly the pixels of index 5 must come back as index 0, with their colours unchanged.
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 40; ++x) {
            ASSERT_EQ(back.GetPixelIndex(x, y) == 0, img.GetPixelIndex(x, y) == 5) << x << "," << y;
            RGBQUAD a = back.GetPixelColor(x, y, false), b = img.GetPixelColor(x, y, false);
            ASSERT_EQ(a.rgbRed, b.rgbRed);
            ASSERT_EQ(a.rgbBlue, b.rgbBlue);
        }
}

// Indices (x + y) % 10 run 0..9. In a 30x20 image this gives a 10-entry PLTE, but in a 300x300
// image all 256 entries are expected to stay.
TEST(PngCodec, PaletteIsCutToTheIndicesInUse)
{
    struct Case {
        DWORD width, height, highest;
        size_t plteEntries;
    };
    const Case cases[] = {{30, 20, 9, 10}, {300, 300, 9, 256}};
    for (const Case& c : cases) {
        ZImage img;
        img.Create(c.width, c.height, 8, 0);
        img.SetGrayPalette();
        for (DWORD y = 0; y < c.height; ++y)
            for (DWORD x = 0; x < c.width; ++x)
                img.SetPixelIndex(static_cast<long>(x), static_cast<long>(y),
                                  static_cast<BYTE>((x + y) % (c.highest + 1)));
        Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_PNG);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Chunks(out)["PLTE"].size(), c.plteEntries * 3) << c.width;
    }
}

// A 24-bit image with a transparent colour is written with alpha. The key pixel (4,4) comes back
// with alpha 0 and its different-coloured neighbour with 255, while the image in memory gains no
// alpha plane.
TEST(PngCodec, TransparentColourOfATrueColourImageIsWrittenAsAlpha)
{
    ZImage img;
    MakePattern(img, 20, 10, 24);
    RGBQUAD key = img.GetPixelColor(4, 4, false);
    img.SetTransIndex(0);
    img.SetTransColor(key);
    Bytes before = Snapshot(img);
    Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_PNG);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Snapshot(img), before);
    EXPECT_FALSE(img.AlphaIsValid());

    ZImage back;
    ASSERT_TRUE(back.Decode(out.data(), static_cast<DWORD>(out.size()), ZIMAGE_FORMAT_PNG));
    ASSERT_TRUE(back.AlphaIsValid());
    EXPECT_EQ(back.AlphaGet(4, 4), 0);
    EXPECT_EQ(back.AlphaGet(5, 4), 255);
}

} // namespace
