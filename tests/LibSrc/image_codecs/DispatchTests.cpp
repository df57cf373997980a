// Format dispatch: codec choice by id, the retry over every decoder, error
// texts, memory and file forms, and saves that never lose an old file.
#include "ImageTestTools.h"

#include "image/ZImage.h"
#include "image/ZImgMemFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace imgtest;

namespace {

// Counts the names in a directory other than "." and "..", and gives 0 when the directory cannot
// be opened. The save tests use it to show that no temporary or partial file is left beside the
// target.
int CountEntries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ++n;
        closedir(d);
    }
    return n;
}

TEST(ImageDispatch, LoadFallsBackToEveryDecoderAndKeepsTheFirstFailureText)
{
    ScopedTempDir dir;
    // A PNG asked for as GIF: the retry finds it.
    ASSERT_TRUE(WriteFile("skin.png", Fixture("rgb8.png")));
    ZImage asGif;
    // The GIF id is wrong for this file, so success here comes only from the retry over the other
    // decoders. GetType then reports the format that actually decoded.
    EXPECT_TRUE(asGif.Load("skin.png", ZIMAGE_FORMAT_GIF)) << asGif.GetLastError();
    EXPECT_EQ(asGif.GetType(), static_cast<DWORD>(ZIMAGE_FORMAT_PNG));
    EXPECT_EQ(asGif.GetWidth(), 37u);

    // A damaged PNG asked for as PNG: the PNG decoder's text, not the retry's.
    Bytes damaged = Fixture("rgb8.png");
    // Cutting the fixture to 60 bytes keeps its start but drops the rest, so the PNG decoder
    // itself fails and its own text must outlive the retry that follows.
    damaged.resize(60);
    ASSERT_TRUE(WriteFile("broken.png", damaged));
    ZImage broken;
    EXPECT_FALSE(broken.Load("broken.png", ZIMAGE_FORMAT_PNG));
    EXPECT_STREQ(broken.GetLastError(), "Read Error");

    // Junk with id 0: the unknown-format text.
    ASSERT_TRUE(WriteFile("junk.bin", Bytes(100, 0x5A)));
    ZImage junk;
    EXPECT_FALSE(junk.Load("junk.bin", ZIMAGE_FORMAT_UNKNOWN));
    EXPECT_STREQ(junk.GetLastError(), "Decode: Unknown or wrong format");

    // A missing file changes nothing, the text included.
    EXPECT_FALSE(junk.Load("missing.png", ZIMAGE_FORMAT_PNG));
    EXPECT_STREQ(junk.GetLastError(), "Decode: Unknown or wrong format");

    // System paths use backslashes.
    ASSERT_EQ(mkdir("skins", 0755), 0);
    ASSERT_TRUE(WriteFile("skins/a.gif", Fixture("plain.gif")));
    ZImage viaBackslash;
    EXPECT_TRUE(viaBackslash.Load("skins\\a.gif", ZIMAGE_FORMAT_GIF)) << viaBackslash.GetLastError();
}

TEST(ImageDispatch, UnknownFormatIdsAreRefused)
{
    Bytes png = Fixture("rgb8.png");
    // Ids 16, 17 and the largest DWORD lie outside the known formats, so Decode is expected to
    // refuse them even though the bytes are a valid PNG.
    for (DWORD id : {16u, 17u, 0xFFFFFFFFu}) {
        ZImage img;
        EXPECT_FALSE(img.Decode(png.data(), static_cast<DWORD>(png.size()), id)) << id;
        EXPECT_STREQ(img.GetLastError(), "Decode: Unknown or wrong format") << id;
    }
    ZImage src;
    MakePattern(src, 8, 8, 24);
    // Encode refuses 0 as well as the out-of-range ids, and must leave the output buffer null so
    // the free below has nothing to release.
    for (DWORD id : {0u, 16u, 0xFFFFFFFFu}) {
        BYTE* buffer = nullptr;
        long size = 0;
        EXPECT_FALSE(src.Encode(buffer, size, id)) << id;
        EXPECT_EQ(buffer, nullptr);
        free(buffer);
        EXPECT_STREQ(src.GetLastError(), "Encode: Unknown format") << id;
    }
    // An id the file does not match (or one beyond the list) still finds
    // the file through the retry.
    ScopedTempDir dir;
    ASSERT_TRUE(WriteFile("skin.png", png));
    // Unlike Decode above, Load with the out-of-range id 16 still succeeds, because the retry
    // still reaches the PNG decoder.
    for (DWORD id : {DWORD(ZIMAGE_FORMAT_TIF), DWORD(ZIMAGE_FORMAT_TGA), 16u}) {
        ZImage img;
        EXPECT_TRUE(img.Load("skin.png", id)) << id;
        EXPECT_EQ(img.GetType(), static_cast<DWORD>(ZIMAGE_FORMAT_PNG)) << id;
    }
}

TEST(ImageDispatch, RetryReturnsToTheStartingPositionOfTheStream)
{
    Bytes png = Fixture("rgb8.png");
    // Seven filler bytes come before the PNG and the stream is placed just past them. With id 0
    // several decoders may read before the PNG one, so each attempt must start again at offset 7,
    // not at 0 or where the last decoder stopped.
    Bytes data(7, 0xEE);
    data.insert(data.end(), png.begin(), png.end());
    ZImgMemFile mem(data.data(), static_cast<DWORD>(data.size()));
    ASSERT_TRUE(mem.Seek(7, SEEK_SET));
    ZImage img;
    EXPECT_TRUE(img.Decode(&mem, ZIMAGE_FORMAT_UNKNOWN)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), static_cast<DWORD>(ZIMAGE_FORMAT_PNG));
}

TEST(ImageDispatch, FailedDecodeKeepsThePictureAndReportsFrames)
{
    ZImage img;
    ASSERT_TRUE(DecodeFixture(img, "rgb8.png", ZIMAGE_FORMAT_PNG));
    Bytes before = Snapshot(img);
    Bytes junk(64, 0x11);
    EXPECT_FALSE(img.Decode(junk.data(), static_cast<DWORD>(junk.size()), ZIMAGE_FORMAT_UNKNOWN));
    // Snapshot covers size, transparency, palette, pixel and alpha bytes, so equality shows the
    // failed decode left every part of the earlier picture in place.
    EXPECT_EQ(Snapshot(img), before);

    // A frame past the end fails, and the count tells how many there are.
    for (const char* name : {"anim.gif", "multi.ico"}) {
        ZImage frames;
        // Frame 3 lies past the end of both fixtures. The decode fails, yet GetNumFrames is still
        // expected to report the three frames it found.
        frames.SetFrame(3);
        EXPECT_FALSE(DecodeFixture(frames, name, std::strstr(name, ".gif") ? ZIMAGE_FORMAT_GIF : ZIMAGE_FORMAT_ICO))
            << name;
        EXPECT_EQ(frames.GetNumFrames(), 3) << name;
    }
}

TEST(ImageDispatch, EncodeFormsAndTheirRefusals)
{
    ZImage img;
    MakePattern(img, 10, 6, 24);

    BYTE marker = 0;
    BYTE* buffer = &marker;
    long size = 1234;
    // buffer points at a local byte instead of null, and Encode is expected to refuse it without
    // touching either the pointer or the size.
    EXPECT_FALSE(img.Encode(buffer, size, ZIMAGE_FORMAT_BMP));
    EXPECT_EQ(buffer, &marker);
    EXPECT_EQ(size, 1234);

    ZImage* pages[2] = {&img, &img};
    ZImgMemFile mem;
    ASSERT_TRUE(mem.Open());
    // JPG has no multipage form, so the two-page encode must fail with this text. The same image
    // twice is enough as input.
    EXPECT_FALSE(img.Encode(&mem, pages, 2, ZIMAGE_FORMAT_JPG));
    EXPECT_STREQ(img.GetLastError(), "Multipage Encode, Unsupported operation for this format");

    ZImage empty;
    ScopedTempDir dir;
    // An image that was never created holds no pixels, so the save must fail before any file
    // appears in the temporary directory.
    EXPECT_FALSE(empty.Save("empty.bmp", ZIMAGE_FORMAT_BMP));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");
    EXPECT_EQ(CountEntries(dir.Path()), 0) << "a failed save leaves no file behind";

    EXPECT_FALSE(img.Encode(static_cast<ZImgFile*>(nullptr), ZIMAGE_FORMAT_PNG));
    EXPECT_STREQ(img.GetLastError(), "null file handler");
}

TEST(ImageDispatch, SaveReplacesTheFileOnlyWhenTheEncoderSucceeds)
{
    ScopedTempDir dir;
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFile("icon.ico", old));
    ZImage big;
    MakePattern(big, 300, 20, 24);
    // A 300-pixel-wide picture cannot be stored as an icon. The old three bytes must remain, and
    // no second file may appear next to them.
    EXPECT_FALSE(big.Save("icon.ico", ZIMAGE_FORMAT_ICO));
    EXPECT_STREQ(big.GetLastError(), "Can't save this image as icon");
    EXPECT_EQ(ReadFile("icon.ico"), old);
    EXPECT_EQ(CountEntries(dir.Path()), 1);

    ZImage small;
    MakePattern(small, 30, 20, 8);
    // The 30 x 20 paletted picture fits, so this save replaces the old file in place and still
    // leaves exactly one entry. Load then reads the new width back.
    ASSERT_TRUE(small.Save("icon.ico", ZIMAGE_FORMAT_ICO)) << small.GetLastError();
    EXPECT_EQ(CountEntries(dir.Path()), 1);
    ZImage back;
    ASSERT_TRUE(back.Load("icon.ico", ZIMAGE_FORMAT_ICO)) << back.GetLastError();
    EXPECT_EQ(back.GetWidth(), 30u);
}

// Every encoder reports a write that fails (a full disk) and leaves the
// picture it was given exactly as it was.
TEST(ImageDispatch, EncodersReportFailedWritesAndNeverChangeTheImage)
{
    struct Case {
        DWORD id;
        DWORD bpp;
        bool transparent;
    };
    // Paletted and true-colour input goes to BMP, GIF, PNG and ICO, plus JPG, and some cases add
    // transparency, so each encoder sees both kinds of picture.
    const Case cases[] = {
        {ZIMAGE_FORMAT_BMP, 24, false}, {ZIMAGE_FORMAT_BMP, 4, false}, {ZIMAGE_FORMAT_GIF, 8, true},
        {ZIMAGE_FORMAT_GIF, 24, false}, {ZIMAGE_FORMAT_JPG, 24, false}, {ZIMAGE_FORMAT_PNG, 8, true},
        {ZIMAGE_FORMAT_PNG, 24, true},  {ZIMAGE_FORMAT_ICO, 8, true},  {ZIMAGE_FORMAT_ICO, 24, false},
    };
    for (const Case& c : cases) {
        ZImage img;
        MakePattern(img, 120, 90, c.bpp);
        if (c.transparent) {
            // Transparent cases mark palette index 5 and take the colour at (3, 3) as the
            // transparent colour, so Snapshot also covers those fields.
            img.SetTransIndex(5);
            RGBQUAD t = img.GetPixelColor(3, 3, false);
            img.SetTransColor(t);
        }
        Bytes before = Snapshot(img);

        // Every write to /dev/full fails with ENOSPC, so each encoder must notice a write that
        // does not succeed.
        FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        EXPECT_FALSE(img.Encode(full, c.id)) << "id " << c.id << " bpp " << c.bpp;
        EXPECT_STRNE(img.GetLastError(), "") << c.id;
        std::fclose(full);

        // Encoding again to memory after the failure must still work. Only after both encodes is
        // the picture compared with the copy taken before them.
        EXPECT_FALSE(EncodeToBytes(img, c.id).empty()) << c.id << ": " << img.GetLastError();
        EXPECT_EQ(Snapshot(img), before) << "id " << c.id << " bpp " << c.bpp;
    }
}

} // namespace
