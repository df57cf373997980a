// The sprite cache: sharing by name, reader choice by extension, release.
#include "FilesTestUtil.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/ZSprite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gfxtest;

void Copy(const std::string& from, const std::string& to) { WriteBytes(to, ReadBytes(from)); }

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
