// Image readers against files made by other tools, hostile files, and the
// BMP writer.
#include "FilesTestUtil.h"

#include "graphics/ZSprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <jpeglib.h>

namespace {

using namespace gfxtest;

// The ASSERTs on size end only this helper. The caller carries on after a failure.
void ExpectFixturePixels(const SPRITE_DATA* p, int w, int h) {
    ASSERT_EQ(w, p->nWidth);
    ASSERT_EQ(h, p->nHeight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(Fix565(x, y), SpriteRow16(p, y)[x]) << x << "," << y;
}

// A 3-pixel row of 9 bytes is padded to 12 in the file, and the reader must skip the padding.
TEST(Loaders, Bmp24WithPaddedRows) {
    TempDir dir;
    auto g = MakeFileGraph();
    ZSprite* s = g->LoadBmp(Fixture("rgb3x2.bmp").c_str(), OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, s);
    ExpectFixturePixels(s->GetData(), 3, 2);
    EXPECT_EQ(nullptr, s->GetAlpha());
    g->ReleaseZSprite(s);
}

// A 24-bit file of w x h whose pixel (x, y) is (r, g, b) = (x, y, 9),
// top-down when `topDown`; `cut` bytes are left off the end.
std::vector<BYTE> MakeBmp(int w, int h, bool topDown, size_t cut = 0) {
    // Rows round up to 4 bytes. For example, w = 5 gives 15, rounded to 16.
    const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<BYTE> v = {'B', 'M'};
    // Fields at offset 2 (file size), 10 (pixel offset), 18 (width) and 22 (height) are the ones
    // the refusal cases below patch.
    PutLe32(v, static_cast<uint32_t>(54 + rowBytes * h));
    PutLe32(v, 0);
    PutLe32(v, 54);
    PutLe32(v, 40);
    PutLe32(v, static_cast<uint32_t>(w));
    // A negative height stores the rows top-down.
    PutLe32(v, static_cast<uint32_t>(topDown ? -h : h));
    PutLe16(v, 1);
    PutLe16(v, 24);
    while (v.size() < 54) v.push_back(0);
    for (int k = 0; k < h; ++k) {
        // Without topDown, the first stored row is the bottom one.
        const int y = topDown ? k : h - 1 - k;
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red, so the expected colour is (x*8, y*8, 9).
            v.push_back(9);
            v.push_back(static_cast<BYTE>(y * 8));
            v.push_back(static_cast<BYTE>(x * 8));
        }
        for (size_t p = static_cast<size_t>(w) * 3; p < rowBytes; ++p) v.push_back(0);
    }
    v.resize(v.size() - cut);
    return v;
}

TEST(Loaders, BmpRowOrderAndRefusals) {
    TempDir dir;
    auto g = MakeFileGraph();
    for (bool topDown : {false, true}) {
        std::vector<BYTE> bmp = MakeBmp(5, 3, topDown);
        SPRITE_DATA* p = g->_loadbmp_mem(bmp.data(), bmp.size(), "m", OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, p);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(ColorPack565(x * 8, y * 8, 9), SpriteRow16(p, y)[x]);
        g->_releasesprite(p);
    }
    // The last row's padding may be missing; its pixels may not.
    std::vector<BYTE> noPad = MakeBmp(5, 3, false, 1);
    // For 5 x 3, cutting one byte removes only the last row's single padding byte.
    SPRITE_DATA* p = g->_loadbmp_mem(noPad.data(), noPad.size(), "m", OSTREL_COLOR_R5G6B5, 0);
    EXPECT_NE(nullptr, p);
    g->_releasesprite(p);

    // Overwrites a little-endian 32-bit field at the given byte offset of a copy.
    auto patched = [](std::vector<BYTE> v, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<BYTE>(value >> (8 * i));
        return v;
    };
    const std::vector<BYTE> good = MakeBmp(5, 3, false);
    // Each refusal must return null and log exactly one line. For example, cutting 4 bytes takes
    // the padding byte and 3 pixel bytes, and wneg writes -5 as 0xFFFFFFFB.
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        const char* line;
    } cases[] = {
        {"cut", MakeBmp(5, 3, false, 4), "_loadbmp(cut,,):pixel data:file read error!"},
        {"short", std::vector<BYTE>(good.begin(), good.begin() + 20), "_loadbmp(short,,):This Bmp File is not 24bits"},
        {"width0", patched(good, 18, 0), "_loadbmp(width0,,):_createsprite(0,3)"},
        {"wneg", patched(good, 18, 0xFFFFFFFB), "_loadbmp(wneg,,):_createsprite(-5,3)"},
        {"huge", patched(good, 22, 0x7FFFFFFF), "_loadbmp(huge,,):_createsprite(5,2147483647)"},
        {"minint", patched(good, 22, 0x80000000), "_loadbmp(minint,,):_createsprite(5,-2147483648)"},
        {"offset", patched(good, 10, 0xFFFFFF00), "_loadbmp(offset,,):pixel data:file read error!"},
        {"lying size", patched(good, 2, 60), nullptr},  // the header's file size is not trusted: it loads
    };
    for (const auto& c : cases) {
        // LogMark collects only the lines logged after it was made.
        LogMark mark;
        SPRITE_DATA* q = g->_loadbmp_mem(c.bytes.data(), c.bytes.size(), c.name, OSTREL_COLOR_R5G6B5, 0);
        if (!c.line) {
            EXPECT_NE(nullptr, q) << c.name;
            g->_releasesprite(q);
            continue;
        }
        EXPECT_EQ(nullptr, q) << c.name;
        const std::vector<std::string> added = mark.Added();
        ASSERT_EQ(1u, added.size()) << c.name;
        EXPECT_EQ(c.line, added[0]);
    }
    const std::string pal = Fixture("pal8.bmp");
    LogMark mark;
    // The paletted fixture is refused by bit depth.
    EXPECT_EQ(nullptr, g->_loadbmp(nullptr, pal.c_str(), OSTREL_COLOR_R5G6B5, 0));
    EXPECT_EQ("_loadbmp(" + pal + ",,):This Bmp File is not 24bits", mark.Added().at(0));
    EXPECT_EQ(nullptr, g->_loadbmp(nullptr, "missing.bmp", OSTREL_COLOR_R5G6B5, 0));
    EXPECT_EQ("_loadbmp(missing.bmp,,):open file error!", mark.Added().back());
}

TEST(Loaders, TgaWithAlphaPlane) {
    TempDir dir;
    auto g = MakeFileGraph();
    // The RGBA TGA yields an alpha plane holding FixA beside the colour pixels.
    ZSprite* s = g->LoadTga(Fixture("rgba4x3.tga").c_str(), OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, s);
    ExpectFixturePixels(s->GetData(), 4, 3);
    ASSERT_NE(nullptr, s->GetAlpha());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(FixA(x, y), SpriteRow8(s->GetAlpha(), y)[x]);
    g->ReleaseZSprite(s);

    const std::vector<BYTE> good = ReadBytes(Fixture("rgba4x3.tga"));
    // Returns a copy of the good file with one byte changed.
    auto with = [&](size_t at, BYTE value) {
        std::vector<BYTE> v = good;
        v[at] = value;
        return v;
    };
    // TGA header offsets: 0 ID length, 2 image type (10 is run-length), 12 and 13 width, 16 pixel
    // depth, 17 descriptor. Setting the width's high byte to 0xFF gives 0xFF00 + 4 = 65284.
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        const char* line;
    } cases[] = {
        {"topleft", with(17, 0x28), "_loadtga(topleft,,) headfail"},
        {"rle", with(2, 10), "_loadtga(rle,,) headfail"},
        {"depth", with(16, 24), "_loadtga(depth,,) headfail"},
        {"id", with(0, 4), "_loadtga(id,,) headfail"},
        {"short", std::vector<BYTE>(good.begin(), good.begin() + 17), "_loadtga(short,,) readfail"},
        {"cut", std::vector<BYTE>(good.begin(), good.end() - 1), "_loadtga(cut,,) read pixel fail!"},
        {"wide", with(13, 0xFF), "_loadtga(wide,,) create fail 65284 X 3"},
        {"empty", with(12, 0), "_loadtga(empty,,) create fail 0 X 3"},
    };
    for (const auto& c : cases) {
        LogMark mark;
        SPRITE_DATA* alpha = nullptr;
        // On failure the alpha out-parameter must stay null as well.
        EXPECT_EQ(nullptr, g->_loadtga_mem(&alpha, c.bytes.data(), c.bytes.size(), c.name, OSTREL_COLOR_R5G6B5, 0))
            << c.name;
        EXPECT_EQ(nullptr, alpha);
        const std::vector<std::string> added = mark.Added();
        ASSERT_EQ(1u, added.size()) << c.name;
        EXPECT_EQ(c.line, added[0]);
    }
}

TEST(Loaders, PngAndGifThroughTheImageLibrary) {
    TempDir dir;
    auto g = MakeFileGraph();
    ZSprite* png = g->LoadPng(Fixture("rgba4x3.png").c_str(), OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, png);
    ExpectFixturePixels(png->GetData(), 4, 3);
    EXPECT_EQ(nullptr, png->GetAlpha()) << "a PNG's transparency is not kept";
    ZSprite* gif = g->LoadGif(Fixture("rgb4x3.gif").c_str(), OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, gif);
    ExpectFixturePixels(gif->GetData(), 4, 3);
    g->ReleaseZSprite(png);
    g->ReleaseZSprite(gif);

    // A GIF and a missing file both answer false.
    EXPECT_TRUE(g->IsPNG(Fixture("rgba4x3.png").c_str()));
    EXPECT_FALSE(g->IsPNG(Fixture("rgb4x3.gif").c_str()));
    EXPECT_FALSE(g->IsPNG("missing.png"));
    std::vector<BYTE> damaged = ReadBytes(Fixture("rgba4x3.png"));
    // 40 bytes keep the PNG signature but not enough data to decode.
    damaged.resize(40);
    WriteBytes("damaged.png", damaged);
    LogMark mark;
    EXPECT_EQ(nullptr, g->_loadpng(nullptr, "damaged.png", OSTREL_COLOR_R5G6B5, 0));
    EXPECT_EQ("_loadpng(damaged.png,,) create fail", mark.Added().at(0));
}

// libjpeg's own decoding of a file, put through the R5G6B5 rule.
std::vector<WORD> DecodeWithLibjpeg(const std::vector<BYTE>& file, int& w, int& h) {
    // Decodes with libjpeg from memory and packs each RGB scanline through ColorPack565, giving
    // row-major values that the loader's output must match exactly.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Forcing RGB output makes a greyscale file come out as three equal channels, like the colour
    // case.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    std::vector<BYTE> row(static_cast<size_t>(w) * 3);
    std::vector<WORD> out;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < w; ++x) out.push_back(ColorPack565(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

TEST(Loaders, JpegMatchesLibjpeg) {
    TempDir dir;
    auto g = MakeFileGraph();
    for (const char* name : {"colour16x8.jpg", "grey16x8.jpg"}) {
        int w = 0, h = 0;
        const std::vector<WORD> expected = DecodeWithLibjpeg(ReadBytes(Fixture(name)), w, h);
        ZSprite* s = g->LoadJpg(Fixture(name).c_str(), OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, s) << name;
        ASSERT_EQ(w, s->GetData()->nWidth);
        ASSERT_EQ(h, s->GetData()->nHeight);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(expected[y * w + x], SpriteRow16(s->GetData(), y)[x]) << name;
        g->ReleaseZSprite(s);
    }
}

TEST(Loaders, JpegRefusalsAndOtherModes) {
    TempDir dir;
    auto g = MakeFileGraph();
    const std::vector<BYTE> cmyk = ReadBytes(Fixture("cmyk16x8.jpg"));
    const std::vector<BYTE> colour = ReadBytes(Fixture("colour16x8.jpg"));
    std::vector<BYTE> cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() / 2));
    // A JPEG start-of-image marker followed by filler, so the header read fails after the first
    // two bytes.
    std::vector<BYTE> junk(300, 0x5A);
    junk[0] = 0xFF;
    junk[1] = 0xD8;
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        const char* line;
    } cases[] = {
        {"cmyk", cmyk, "ZGraph::_loadjpeg(dat) unsupported channels(4)"},
        {"junk", junk, "ZGraph::_loadjpeg(dat) ijl read file head fail"},
        {"empty", {}, "ZGraph::_loadjpeg(dat) ijl read file head fail"},
    };
    for (const auto& c : cases) {
        LogMark mark;
        EXPECT_EQ(nullptr, g->LoadJpg(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), OSTREL_COLOR_R5G6B5, 0));
        const std::vector<std::string> added = mark.Added();
        ASSERT_FALSE(added.empty()) << c.name;
        // More than one line may be logged, so only the last is compared.
        EXPECT_EQ(c.line, added.back()) << c.name;
    }
    // A stream cut in half still gives a picture (libjpeg fills the rest).
    ZSprite* half = g->LoadJpg(cut.data(), static_cast<DWORD>(cut.size()), OSTREL_COLOR_R5G6B5, 0);
    g->ReleaseZSprite(half);

    LogMark mark;
    // Asking for an ALPHA8 target still loads, but gives an all-zero plane and logs one
    // "imperfection" line.
    ZSprite* plane = g->LoadJpg(colour.data(), static_cast<DWORD>(colour.size()), OSTREL_COLOR_ALPHA8, 0);
    ASSERT_NE(nullptr, plane);
    for (LONG y = 0; y < plane->GetData()->nHeight; ++y)
        for (LONG x = 0; x < plane->GetData()->nWidth; ++x) EXPECT_EQ(0, SpriteRow8(plane->GetData(), y)[x]);
    EXPECT_EQ("_loadbmp() imperfection!", mark.Added().at(0));
    g->ReleaseZSprite(plane);

    EXPECT_EQ(nullptr, g->_loadjpg(nullptr, "missing.jpg", OSTREL_COLOR_R5G6B5, 0));
    EXPECT_EQ("ZGraph::_loadjpeg(missing.jpg) open fail", mark.Added().back());
}

TEST(Loaders, BmpWriterRoundTrip) {
    TempDir dir;
    auto g = MakeFileGraph();
    // The fixed seed makes the random pixels repeat from run to run.
    std::mt19937 rng(3);
    // Widths 1, 5 and 8 give row sizes of 4, 16 and 24 bytes, that is, padding of 1, 1 and 0.
    for (LONG w : {1, 5, 8}) {
        ZSprite* s = g->CreateSprite(w, 3, OSTREL_COLOR_R5G6B5, 0);
        FillRandom(s->GetData(), rng);
        ASSERT_EQ(0, s->Save("out.bmp"));
        const std::vector<BYTE> file = ReadBytes("out.bmp");
        // For example, w = 5 gives 54 + 3 * 16 = 102 bytes.
        ASSERT_EQ(54 + 3 * ((w * 3 + 3) & ~3), static_cast<LONG>(file.size()));
        // Offset 38 is the low byte of the header's horizontal resolution field.
        EXPECT_EQ(72, file[38]) << "72 per metre, as the header says";
        ZSprite* back = g->LoadBmp("out.bmp", OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, back);
        EXPECT_TRUE(SamePixels(s->GetData(), back->GetData()));
        g->ReleaseZSprite(back);
        g->ReleaseZSprite(s);
    }
    // Saving an ALPHA8 plane still returns 0, but writes only the 54-byte header and logs an
    // "imperfection" line.
    ZSprite* plane = g->CreateSprite(4, 4, OSTREL_COLOR_ALPHA8, 0);
    LogMark mark;
    EXPECT_EQ(0, plane->Save("plane.bmp"));
    EXPECT_EQ(54u, ReadBytes("plane.bmp").size());
    EXPECT_EQ("_savebmp() imperfection!", mark.Added().at(0));
    // A folder that does not exist makes Save return non-zero.
    EXPECT_NE(0, plane->Save("no/such/dir/x.bmp"));
    g->ReleaseZSprite(plane);
}

}  // namespace
