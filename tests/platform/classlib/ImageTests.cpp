// Pictures from files: BMP of every depth, ICO and CUR written by
// ImageMagick, compared pixel by pixel with ImageMagick's own reading; the
// 3-D greys of a colour table; and bad files that must give null.
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"
#include "platform/classlib/ResourceModule.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fixture names are joined to the folder named by CLASSLIB_FIXTURES with a forward slash.
std::string Fixture(const std::string& name) { return std::string(CLASSLIB_FIXTURES) + "/" + name; }

// Reads the whole file as bytes. A missing file gives an empty vector, which the callers' size
// checks then catch.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bitmap's pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int* width, int* height) {
    testsupport::Image image;
    testsupport::BitmapImage(bitmap, &image);
    *width = image.width;
    *height = image.height;
    return image.pixels;
}

// ImageMagick's RGBA reading of a fixture as 0x00RRGGBB (and the alphas).
std::vector<uint32_t> Reference(const std::string& name, std::vector<uint8_t>* alphas = nullptr) {
    // The .rgba fixture holds four bytes per pixel: red, green, blue, alpha. The i + 3 bound drops
    // any trailing partial pixel.
    std::vector<uint8_t> raw = ReadAll(Fixture(name) + ".rgba");
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        // Packs the first three bytes as 0x00RRGGBB to compare directly with Pixels; bytes 12 34
        // 56 give 0x123456.
        out.push_back(uint32_t(raw[i]) << 16 | uint32_t(raw[i + 1]) << 8 | raw[i + 2]);
        if (alphas) alphas->push_back(raw[i + 3]);
    }
    return out;
}

TEST(LoadImageTest, BitmapsOfEveryDepthMatchImageMagicksReading) {
    struct Case { const char* name; int bpp; int compression; };
    const Case cases[] = {
        {"b1.bmp", 1, BI_RGB}, {"b4.bmp", 4, BI_RGB}, {"b8.bmp", 8, BI_RGB}, {"r8.bmp", 8, BI_RLE8},
        {"g8.bmp", 8, BI_RLE8}, {"b16.bmp", 16, BI_BITFIELDS}, {"b24.bmp", 24, BI_RGB}, {"b32.bmp", 32, BI_BITFIELDS},
    };
    for (Case c : cases) {
        std::vector<uint8_t> file = ReadAll(Fixture(c.name));
        // The 34-byte floor makes bytes 28 and 30 exist. They are the 14-byte file header plus the
        // info header's bit count at its offset 14 and compression at offset 16.
        ASSERT_GT(file.size(), 34u) << c.name;
        EXPECT_EQ(file[28], c.bpp) << c.name << " was not written at the depth this case covers";
        EXPECT_EQ(file[30], c.compression) << c.name << " was not written in the form this case covers";
        CString path(platform::Utf8ToUtf16(Fixture(c.name)));
        auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(bitmap, nullptr) << c.name;
        int w = 0, h = 0;
        std::vector<uint32_t> ours = Pixels(bitmap, &w, &h);
        std::vector<uint32_t> expected = Reference(c.name);
        ASSERT_EQ(ours.size(), expected.size()) << c.name;
        // Stops at the first differing pixel and reports its column and row, taken from the flat
        // index and the width.
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], expected[i]) << c.name << " pixel " << i % size_t(w) << "," << i / size_t(w);
        DeleteObject(bitmap);
    }
}

TEST(LoadImageTest, BitmapsBecomeDeviceBitmapsOfTheScreensDepthUnlessASectionIsAsked) {
    CString path(platform::Utf8ToUtf16(Fixture("b24.bmp")));
    struct Case { int screen; UINT flags; int bpp; bool section; };
    // On a 32-, 16- or 24-bit screen the file becomes a device bitmap of that depth.
    // LR_CREATEDIBSECTION keeps the file's own 24 bits whatever the screen.
    const Case cases[] = {{32, LR_LOADFROMFILE, 32, false}, {16, LR_LOADFROMFILE, 16, false},
                          {24, LR_LOADFROMFILE, 24, false}, {16, LR_LOADFROMFILE | LR_CREATEDIBSECTION, 24, true}};
    for (Case c : cases) {
        platform::SetVirtualScreen(1024, 768, nullptr, c.screen);
        auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, c.flags));
        ASSERT_NE(bitmap, nullptr) << c.screen;
        DIBSECTION ds{};
        // GetObjectW fills a full DIBSECTION and returns its size only for a DIB section. For a
        // device bitmap it fills just the BITMAP part, so the return value tells the two apart.
        const int got = GetObjectW(bitmap, sizeof ds, &ds);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp) << c.screen;
        EXPECT_EQ(got == int(sizeof ds), c.section) << c.screen;
        // Pixels are compared only when the screen is not 16 bits, a depth that cannot hold every
        // 24-bit colour. The DIB section case on that screen is skipped as well.
        if (c.screen != 16) {
            int w = 0, h = 0;
            EXPECT_EQ(Pixels(bitmap, &w, &h), Reference("b24.bmp")) << c.screen;
        }
        DeleteObject(bitmap);
    }
    // Resets the virtual screen with its default arguments so later tests do not inherit the last
    // case's 16-bit depth.
    platform::SetVirtualScreen(1024, 768);
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary ofstream writes and closes at the end of the statement. A failed open writes
    // nothing.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ImageMagick writes its cursor with an icon's directory type; this makes it
// a cursor with a hot spot at (3, 4), as the lobby's cursor files are.
// Empty when the fixture is missing.
std::vector<uint8_t> CursorBytes() {
    std::vector<uint8_t> bytes = ReadAll(Fixture("arrow.cur"));
    // More than 22 bytes covers the 6-byte directory header and one 16-byte entry, so every offset
    // patched below exists.
    if (bytes.size() <= 22) return {};
    // Offset 2 is the directory's type field, and 2 marks a cursor.
    bytes[2] = 2;
    // In the first entry, offsets 4 and 6 hold the little-endian hot spot x and y, here 3 and 4.
    bytes[6 + 4] = 3;
    bytes[6 + 5] = 0;
    bytes[6 + 6] = 4;
    bytes[6 + 7] = 0;
    return bytes;
}

TEST(LoadImageTest, IconsTakeTheNearestSizeAndCursorsKeepTheirHotSpot) {
    CString path(platform::Utf8ToUtf16(Fixture("two.ico")));
    struct Case { int asked; int expected; };
    // Asking for 20 gives the 16-pixel image and 48 the 32-pixel one, the nearest sizes the file
    // holds.
    for (Case c : {Case{16, 16}, Case{20, 16}, Case{32, 32}, Case{48, 32}}) {
        auto icon = static_cast<HICON>(LoadImageW(nullptr, path, IMAGE_ICON, c.asked, c.asked, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        int w = 0, h = 0;
        std::vector<uint32_t> ours = Pixels(info.hbmColor, &w, &h);
        EXPECT_EQ(w, c.expected);
        EXPECT_EQ(h, c.expected);
        // Only the 16-pixel image is checked against the reference, and only at pixels whose alpha
        // is 255. Pixels that are not fully opaque are left out.
        if (c.expected == 16) {
            std::vector<uint8_t> alphas;
            std::vector<uint32_t> expected = Reference("two.ico", &alphas);
            ASSERT_EQ(expected.size(), ours.size());
            for (size_t i = 0; i < ours.size(); ++i)
                if (alphas[i] == 255) {
                    ASSERT_EQ(ours[i], expected[i]) << "pixel " << i;
                }
        }
        // GetIconInfo hands back its own bitmaps, which the caller must delete.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }

    std::vector<uint8_t> bytes = CursorBytes();
    ASSERT_FALSE(bytes.empty());
    std::string scratch = testing::TempDir() + "classlib_arrow.cur";
    WriteAll(scratch, bytes);
    HCURSOR cursor = LoadCursorFromFileA(scratch.c_str());
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // A false fIcon and the 3,4 hot spot show that the patched type and entry bytes were read.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 4u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(cursor);
}

// A module's icons and cursors by id, however they are asked for (the
// window calls, LoadImage, the class library's LoadModuleIcon): read from
// the folder the module registered, at the standard size unless a size is
// asked.
TEST(LoadImageTest, AModulesIconsAndCursorsComeFromItsFolderById) {
    const std::string folder = testing::TempDir() + "classlib_module_pictures";
    std::filesystem::create_directories(folder + "/icon");
    std::filesystem::create_directories(folder + "/cursor");
    WriteAll(folder + "/icon/5.ico", ReadAll(Fixture("two.ico")));
    WriteAll(folder + "/cursor/6.cur", CursorBytes());
    // The returned handle stands for the folder wherever a module is expected. Pictures are then
    // found by id under its icon and cursor subfolders.
    const HINSTANCE module = platform::classlib::ResourceModule(folder);
    ASSERT_NE(module, nullptr);
    struct Case {
        const char* how;
        HANDLE picture;
        bool icon;
        int side;
    };
    // All five pictures are loaded while the array is built, before any is checked. Each side is
    // 32 unless 16 is asked for.
    const Case cases[] = {
        {"LoadIcon", LoadIconW(module, MAKEINTRESOURCEW(5)), true, 32},
        {"LoadModuleIcon", platform::classlib::LoadModuleIcon(module, 5, false), true, 32},
        {"LoadImage at 16", LoadImageW(module, MAKEINTRESOURCEW(5), IMAGE_ICON, 16, 16, 0), true, 16},
        {"LoadCursor", LoadCursorW(module, MAKEINTRESOURCEW(6)), false, 32},
        {"LoadModuleIcon of a cursor", platform::classlib::LoadModuleIcon(module, 6, true), false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NE(c.picture, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(c.picture), &info));
        EXPECT_EQ(info.fIcon != FALSE, c.icon);
        BITMAP mask{};
        // The mask's width gives the side. A picture may have no colour bitmap, hence the guarded
        // delete below.
        ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof mask, &mask));
        EXPECT_EQ(mask.bmWidth, c.side);
        if (!c.icon) {
            // The cursor keeps the hot spot x of 3 that CursorBytes patched in.
            EXPECT_EQ(info.xHotspot, 3u);
        }
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DestroyIcon(static_cast<HICON>(c.picture));
    }
    // Each kind has a folder of its own: an id the folder of that kind does
    // not hold gives nothing.
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(6)), nullptr);
    // Id 5 exists only in the icon folder, so asking for it as a cursor gives null.
    EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(5)), nullptr);
}

// A 4-bit 4x1 BMP whose table holds the three 3-D greys and one colour.
std::vector<uint8_t> GreyBmp() {
    // The size is a 14-byte file header, a 40-byte info header and 16 table entries of 4 bytes,
    // then one row. Four 4-bit pixels take 2 bytes, padded to 4, so the pixels start at 118.
    std::vector<uint8_t> b(14 + 40 + 16 * 4 + 4, 0);
    auto put32 = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 14 + 40 + 64);
    put32(14, 40);
    put32(18, 4);  // width
    put32(22, 1);  // height
    // One plane at offset 26 and 4 bits per pixel at 28. Compression at 30 stays 0, uncompressed.
    b[26] = 1;
    b[28] = 4;
    // Entries are written as red, green, blue and stored in the file's blue, green, red, reserved
    // order.
    const uint8_t table[4][3] = {{128, 128, 128}, {192, 192, 192}, {223, 223, 223}, {30, 20, 10}};
    for (int i = 0; i < 4; ++i) {
        b[54 + i * 4] = table[i][2];
        b[54 + i * 4 + 1] = table[i][1];
        b[54 + i * 4 + 2] = table[i][0];
    }
    // High nibble first: byte 0x01 gives pixel 0 index 0 and pixel 1 index 1.
    b[118] = 0x01;  // pixels 0, 1
    b[119] = 0x23;  // pixels 2, 3
    return b;
}

TEST(LoadImageTest, Map3dColorsRemapsTheTableGreysOnly) {
    std::vector<uint8_t> bmp = GreyBmp();
    // Turns a COLORREF, with red in its low byte, into the 0x00RRGGBB form Pixels returns.
    auto swap = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    struct Case { UINT flags; std::vector<uint32_t> expected; };
    // Without the flag the table colours come through as written. With LR_LOADMAP3DCOLORS the
    // three greys become the system's shadow, face and light colours, and the non-grey 0x1E140A
    // stays.
    const Case cases[] = {
        {0, {0x808080, 0xC0C0C0, 0xDFDFDF, 0x1E140A}},
        {LR_LOADMAP3DCOLORS, {swap(GetSysColor(COLOR_3DSHADOW)), swap(GetSysColor(COLOR_3DFACE)), swap(GetSysColor(COLOR_3DLIGHT)), 0x1E140A}},
    };
    for (const Case& c : cases) {
        auto bitmap = static_cast<HBITMAP>(platform::classlib::LoadImageFromMemory(bmp.data(), bmp.size(), IMAGE_BITMAP, 0, 0, c.flags));
        ASSERT_NE(bitmap, nullptr);
        int w = 0, h = 0;
        EXPECT_EQ(Pixels(bitmap, &w, &h), c.expected);
        DeleteObject(bitmap);
    }
}

// A BMP of `width` x `height` coded as RLE4 or RLE8 with the `codes` given,
// whose 16-entry table gives index i the colour 0x00RRGGBB of Colour(i).
uint32_t Colour(int index) { return index == 0 ? 0 : uint32_t(0x10 * index) << 16 | uint32_t(0xFF - 0x10 * index) << 8 | 0x40u; }
std::vector<uint8_t> RleBmp(int bpp, int width, int height, const std::vector<uint8_t>& codes) {
    // Both depths get a 16-entry table. biClrUsed at 46 says so, and biSizeImage at 34 gives the
    // length of the codes.
    std::vector<uint8_t> b(14 + 40 + 16 * 4, 0);
    auto put32 = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    // The file size counts the codes that are appended after the table.
    put32(2, static_cast<uint32_t>(b.size() + codes.size()));
    put32(10, 14 + 40 + 64);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bpp);
    // Compression follows the depth: RLE8 for 8 bits, otherwise RLE4.
    b[30] = bpp == 8 ? BI_RLE8 : BI_RLE4;
    put32(34, static_cast<uint32_t>(codes.size()));
    put32(46, 16);  // colours used
    // Entry i holds Colour(i); index 1 gives 0x10 << 16 | 0xEF << 8 | 0x40 = 0x10EF40. Stored
    // little-endian, its bytes fall in the table's blue, green, red order.
    for (int i = 0; i < 16; ++i) put32(54 + size_t(i) * 4, Colour(i));
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

TEST(LoadImageTest, RunLengthCodesExpandAsWritten) {
    // Each case: the codes and the picture's colour indices, top row first
    // (the codes run bottom row first). No rows: the file must be refused.
    struct Case { const char* what; int bpp, width, height; std::vector<uint8_t> codes; std::vector<std::vector<int>> rows; };
    const Case cases[] = {
        {"4-bit run alternates its nibbles", 4, 5, 1, {0x05, 0x12, 0x00, 0x01}, {{1, 2, 1, 2, 1}}},
        {"4-bit literal of 5 pixels takes 3 bytes and a pad byte", 4, 6, 1,
         {0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x01, 0x90, 0x00, 0x01}, {{3, 4, 5, 6, 7, 9}}},
        {"8-bit literal of 3 pixels takes a pad byte", 8, 4, 1,
         {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00, 0x01, 0x0D, 0x00, 0x01}, {{10, 11, 12, 13}}},
        {"end of line leaves the rest at 0, rows go upwards", 8, 3, 2,
         {0x01, 0x05, 0x00, 0x00, 0x03, 0x06, 0x00, 0x01}, {{6, 6, 6}, {5, 0, 0}}},
        {"a move skips right and up", 4, 4, 3,
         {0x01, 0x11, 0x00, 0x02, 0x02, 0x01, 0x02, 0x22, 0x00, 0x01}, {{0, 0, 0, 0}, {0, 0, 0, 2}, {1, 0, 0, 0}}},
        {"runs and literals past the right edge are cut", 8, 2, 2,
         {0x05, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01}, {{1, 2}, {7, 7}}},
        {"data ending without its end code keeps what came", 8, 2, 2, {0x02, 0x04}, {{0, 0}, {4, 4}}},
        {"a literal cut short", 8, 4, 1, {0x00, 0x04, 0x01, 0x02}, {}},
        {"a move cut short", 8, 4, 1, {0x00, 0x02, 0x01}, {}},
        {"a lone byte", 8, 4, 1, {0x01}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = RleBmp(c.bpp, c.width, c.height, c.codes);
        auto bitmap = static_cast<HBITMAP>(platform::classlib::LoadImageFromMemory(bmp.data(), bmp.size(), IMAGE_BITMAP, 0, 0, 0));
        if (c.rows.empty()) {
            EXPECT_EQ(bitmap, nullptr) << c.what;
            // A bitmap returned despite the expected refusal is still deleted, so the failing case
            // does not leak.
            if (bitmap) DeleteObject(bitmap);
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << c.what;
        std::vector<uint32_t> expected;
        // Rows are listed top first, matching Pixels' order, so the expected colours are appended
        // row by row.
        for (const auto& row : c.rows)
            for (int index : row) expected.push_back(Colour(index));
        int w = 0, h = 0;
        EXPECT_EQ(Pixels(bitmap, &w, &h), expected) << c.what;
        DeleteObject(bitmap);
    }

    // Coded pixels come only with their own depth and bottom-up.
    std::vector<uint8_t> wrongDepth = RleBmp(8, 2, 1, {0x02, 0x01, 0x00, 0x01});
    // Byte 28 now says 4 bits while the compression stays RLE8, so depth and codes disagree.
    wrongDepth[28] = 4;
    std::vector<uint8_t> topDown = RleBmp(8, 2, 1, {0x02, 0x01, 0x00, 0x01});
    // A negative height marks a top-down bitmap, which coded pixels may not be.
    const int32_t up = -1;
    std::memcpy(&topDown[22], &up, 4);
    for (const auto& bad : {wrongDepth, topDown})
        EXPECT_EQ(platform::classlib::LoadImageFromMemory(bad.data(), bad.size(), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(LoadImageTest, BadFilesGiveNull) {
    std::vector<uint8_t> good = GreyBmp();
    // Copies the good file and overwrites bytes from offset `at`, leaving its length unchanged.
    auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> ico = ReadAll(Fixture("two.ico"));
    struct Case { const char* what; std::vector<uint8_t> bytes; UINT type; };
    // Patches are little-endian: a width of -1, a height of 0x40000000, 256 colours for a 4-bit
    // table, a 65535-byte info header, and 'X' in place of 'B'.
    const Case cases[] = {
        {"empty", {}, IMAGE_BITMAP},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30), IMAGE_BITMAP},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), IMAGE_BITMAP},
        {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF}), IMAGE_BITMAP},
        {"huge height", patched(22, {0, 0, 0, 0x40}), IMAGE_BITMAP},
        {"more colours than the depth", patched(46, {0, 1, 0, 0}), IMAGE_BITMAP},
        {"header size absurd", patched(14, {0xFF, 0xFF, 0, 0}), IMAGE_BITMAP},
        {"not a bitmap", patched(0, {'X'}), IMAGE_BITMAP},
        {"icon with no entries", {0, 0, 1, 0, 0, 0}, IMAGE_ICON},
        {"icon entry past the end", std::vector<uint8_t>(ico.begin(), ico.begin() + 40), IMAGE_ICON},
        {"icon bytes as a bitmap", ico, IMAGE_BITMAP},
    };
    for (const Case& c : cases) {
        // Each damaged file must give null, whichever part of it is broken.
        HANDLE h = platform::classlib::LoadImageFromMemory(c.bytes.data(), c.bytes.size(), c.type, 0, 0, 0);
        EXPECT_EQ(h, nullptr) << c.what;
    }
    // A path that does not exist gives null through the file-loading route too.
    EXPECT_EQ(LoadImageA(nullptr, "no\\such\\file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

}  // namespace
