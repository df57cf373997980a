// The sprite cache: sharing by name, reader choice by extension, release.
#include "FilesTestUtil.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/ZSprite.h"
#include "image/ZImage.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gfxtest;

void Copy(const std::string& from, const std::string& to) { WriteBytes(to, ReadBytes(from)); }

// A PNG of w x h whose column x is (r + 16x, g, b).
bool WritePng(const std::string& path, DWORD w, DWORD h, BYTE r, BYTE g, BYTE b) {
    ZImage img;
    if (!img.Create(w, h, 24)) return false;
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x)
            img.SetPixelColor(static_cast<long>(x), static_cast<long>(y), RGB(r + 16 * x, g, b));
    return img.Save(path.c_str(), ZIMAGE_FORMAT_PNG);
}

size_t FileSize(const std::string& path) { return ReadBytes(path).size(); }

WORD FirstPixel(ZSprite* s) { return SpriteRow16(s->GetData(), 0)[0]; }

// A picture replaced on disk under the same name is read anew, while the
// sprites made from the old one keep it; an unchanged file is a cache hit.
TEST(SpriteCache, AReplacedFileIsReadAgain) {
    // Both replacements change what the file's stamp holds whatever the
    // clock does: the size, or the file index.
    const struct {
        const char* name;
        bool moveOver;  // written beside it and moved over it, else rewritten in place
        DWORD w, h;
    } cases[] = {
        {"rewritten in place with another size", false, 12, 10},
        {"written anew and moved over it with the same size", true, 2, 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto g = MakeFileGraph();
        GdiSpriteManager* m = g->GetSpriteManager();
        ASSERT_TRUE(WritePng("pic.png", 2, 2, 255, 0, 0));
        const size_t oldSize = FileSize("pic.png");
        ZSprite* red = g->LoadPng("pic.png", OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, red) << c.name;
        if (c.moveOver) {
            ASSERT_TRUE(WritePng("new.png", c.w, c.h, 0, 0, 255));
            ASSERT_EQ(oldSize, FileSize("new.png")) << c.name;
            ASSERT_TRUE(MoveFileExA("new.png", "pic.png", MOVEFILE_REPLACE_EXISTING));
        } else {
            ASSERT_TRUE(WritePng("pic.png", c.w, c.h, 0, 0, 255));
            ASSERT_NE(oldSize, FileSize("pic.png")) << c.name;
        }
        ZSprite* blue = g->LoadPng("pic.png", OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, blue) << c.name;
        EXPECT_NE(red->GetData(), blue->GetData()) << c.name;
        EXPECT_EQ(c.w, blue->GetWidth()) << c.name;
        EXPECT_EQ(ColorPack565(0, 0, 255), FirstPixel(blue)) << c.name;
        EXPECT_EQ(ColorPack565(255, 0, 0), FirstPixel(red)) << c.name << ": the old holder keeps its picture";
        EXPECT_EQ(1u, m->GetCachedCount()) << c.name;

        // The old buffer going does not take the new entry with it, and the
        // unchanged file is now a hit: the same buffer, nothing decoded.
        g->ReleaseZSprite(red);
        const size_t created = m->GetCreatedCount();
        ZSprite* again = g->LoadPng("pic.png", OSTREL_COLOR_R5G6B5, 0);
        ASSERT_NE(nullptr, again) << c.name;
        EXPECT_EQ(blue->GetData(), again->GetData()) << c.name;
        EXPECT_EQ(2u, again->GetData()->dwUseCount) << c.name;
        EXPECT_EQ(created, m->GetCreatedCount()) << c.name;
        // Load by extension shares the same check.
        ZSprite* byName = g->Load("pic.png", 0);
        EXPECT_EQ(blue->GetData(), byName->GetData()) << c.name;
        for (ZSprite* s : {blue, again, byName}) {
            ZSprite* p = s;
            g->ReleaseZSprite(p);
        }
        EXPECT_EQ(0u, m->GetCachedCount()) << c.name;
    }
}

TEST(SpriteCache, SharesAndForgetsByName) {
    TempDir dir;
    auto g = MakeFileGraph();
    GdiSpriteManager* m = g->GetSpriteManager();
    Copy(Fixture("rgba4x3.png"), "bg.png");
    ZSprite* a = g->Load("bg.png", 0);
    ZSprite* b = g->Load("bg.png", 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    SPRITE_DATA* data = a->GetData();
    EXPECT_EQ(data, b->GetData());
    EXPECT_EQ(2u, data->dwUseCount);
    EXPECT_EQ(1u, m->GetCachedCount());
    g->ReleaseZSprite(a);
    EXPECT_EQ(1u, data->dwUseCount);
    EXPECT_EQ(1u, m->GetCachedCount());
    g->ReleaseZSprite(b);
    EXPECT_EQ(0u, m->GetCachedCount());
    EXPECT_FALSE(m->IsCreated(data));
    // Another flag word is another entry (a keyed buffer is never handed out unkeyed).
    ZSprite* plain = g->Load("bg.png", 0);
    ZSprite* keyed = g->Load("bg.png", 0x10);
    EXPECT_NE(plain->GetData(), keyed->GetData());
    g->ReleaseZSprite(plain);
    g->ReleaseZSprite(keyed);
}

TEST(SpriteCache, ReaderByExtension) {
    const struct {
        const char* name;
        bool known;
        ZImageReader reader;
    } cases[] = {
        {"a.bmp", true, ZImageReader::Bmp},     {"Img.BMP", true, ZImageReader::Bmp},
        {"picture.jpgx", true, ZImageReader::Jpg}, {"x.JPEG", true, ZImageReader::Jpg},
        {"a.b.zpc", true, ZImageReader::Zpc},   {"t.tga", true, ZImageReader::Tga},
        {"p.png", true, ZImageReader::Png},     {"g.gif", true, ZImageReader::Gif},
        {"noext", false, ZImageReader::Bmp},    {"abmp", true, ZImageReader::Bmp},
        {"x.tif", false, ZImageReader::Bmp},    {"x.", false, ZImageReader::Bmp},
        {"", false, ZImageReader::Bmp},         {"b", false, ZImageReader::Bmp},
    };
    for (const auto& c : cases) {
        ZImageReader r = ZImageReader::Gif;
        EXPECT_EQ(c.known, GdiSpriteManager::ReaderForName(c.name, r)) << c.name;
        if (c.known) {
            EXPECT_EQ(c.reader, r) << c.name;
        }
    }
}

TEST(SpriteCache, NamesFormatsAndPlanes) {
    TempDir dir;
    auto g = MakeFileGraph();
    Copy(Fixture("rgb3x2.bmp"), "Img.BMP");
    ZSprite* upper = g->Load("Img.BMP", 0);
    ASSERT_NE(nullptr, upper);
    // The cache compares names byte for byte: another entry, the same file.
    ZSprite* lower = g->Load("img.bmp", 0);
    ASSERT_NE(nullptr, lower);
    EXPECT_NE(upper->GetData(), lower->GetData());
    EXPECT_EQ(2u, g->GetSpriteManager()->GetCachedCount());

    Copy(Fixture("colour16x8.jpg"), "picture.jpgx");
    ZSprite* jpg = g->Load("picture.jpgx", 0);
    EXPECT_NE(nullptr, jpg);
    EXPECT_EQ(nullptr, g->Load("noext", 0));

    // A .png that is not a PNG: Load refuses it at once; LoadPng hands it
    // to the PNG reader, whose image library finds the BMP by its signature.
    Copy(Fixture("rgb3x2.bmp"), "fake.png");
    LogMark mark;
    EXPECT_EQ(nullptr, g->Load("fake.png", 0));
    EXPECT_TRUE(mark.Added().empty());
    ZSprite* pngReader = g->LoadPng("fake.png", OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, pngReader);
    EXPECT_EQ(3u, pngReader->GetWidth());
    // LoadBmp of a name ending in .png reads it as BMP, as its own entry.
    ZSprite* bmpByFormat = g->LoadBmp("fake.png", OSTREL_COLOR_R5G6B5, 0);
    EXPECT_NE(nullptr, bmpByFormat);

    // A TGA's alpha plane is shared on a cache hit as well.
    Copy(Fixture("rgba4x3.tga"), "a.tga");
    ZSprite* t1 = g->Load("a.tga", 0);
    ZSprite* t2 = g->Load("a.tga", 0);
    ASSERT_NE(nullptr, t1->GetAlpha());
    EXPECT_EQ(t1->GetAlpha(), t2->GetAlpha());
    EXPECT_EQ(2u, t1->GetAlpha()->dwUseCount);
    // A handle sharing only the pixels keeps them cached after the planes go.
    ZSprite* pixelsOnly = g->CreateSprite(t1->GetData());
    g->ReleaseZSprite(t1);
    g->ReleaseZSprite(t2);
    ZSprite* t3 = g->Load("a.tga", 0);
    EXPECT_EQ(pixelsOnly->GetData(), t3->GetData());
    EXPECT_EQ(nullptr, t3->GetAlpha()) << "the plane went with its last holder";

    const std::string longName = std::string(124, 'n') + ".bmp";
    EXPECT_EQ(nullptr, g->Load(longName.c_str(), 0));
    EXPECT_EQ(nullptr, g->Load("", 0));
    EXPECT_EQ(nullptr, g->Load(nullptr, 0));
    for (ZSprite* s : {upper, lower, jpg, pngReader, bmpByFormat, pixelsOnly, t3}) {
        ZSprite* p = s;
        g->ReleaseZSprite(p);
    }
    EXPECT_EQ(0u, g->GetSpriteManager()->GetCachedCount());
}

}  // namespace
