// The skin files the kit ships: every picture the default skin names loads
// from the installation folder, strips split into four cells, the progress
// bar stays out of the tinted band, and the lobby's templates and hand
// cursor are there.
#include "controls/CODBitmap.h"
#include "controls/CODINIScript.h"
#include "controls/KitResources.h"

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using COD::CODINIScript;
using COD::CODThemeBitmap;

// Every path is relative, so the default skin and the pictures it names are read from the
// installation folder while `here` is alive; InitINIFile must return exactly 1.
TEST(KitSkinFiles, TheDefaultSkinNamesPicturesThatLoad) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    CODINIScript ini;
    ASSERT_EQ(ini.InitINIFile("common\\default.ini"), 1);
    struct Key { const char* key; bool strip; };
    // Keys marked strip are button pictures whose width must split evenly into four cells, e.g. a
    // 60-pixel strip gives four 15-pixel cells.
    for (Key k : {Key{"TitlePath", false}, Key{"FramePath", false}, Key{"ButtonClosePath", true}, Key{"ButtonMaxPath", true},
                  Key{"ButtonMinPath", true}, Key{"ButtonRstPath", true}, Key{"ButtondefaultPath", true}}) {
        char path[255] = {};
        // A result above 0 means the key was found with a non-empty value; sizeof path passes the
        // whole 255-character buffer.
        ASSERT_GT(ini.GetProfileStringW("GeneralInfo", k.key, path, sizeof path), 0) << k.key;
        CODThemeBitmap bitmap;
        // Red is passed as the theme colour and magenta as the key colour, the same argument order
        // as the progress test below.
        ASSERT_EQ(bitmap.Init(path, RGB(255, 0, 0), RGB(255, 0, 255)), 1) << path;
        if (k.strip) {
            EXPECT_EQ(bitmap.GetBitmapW() % 4, 0) << path;
        }
    }
    for (const char* key : {"IsButtonCloseExist", "IsButtonMaxExist", "IsButtonMinExist", "IsTitleRect"})
        EXPECT_EQ(ini.GetProfileIntW("GeneralInfo", key), 1u) << key;
    // T1 and T2 are read as unsigned values and must rise strictly while staying inside the title
    // picture, e.g. a 300-pixel title accepts 40 and 260.
    const UINT t1 = ini.GetProfileIntW("GeneralInfo", "T1"), t2 = ini.GetProfileIntW("GeneralInfo", "T2");
    CODThemeBitmap title;
    ASSERT_EQ(title.Init("common\\title.bmp", 0, 0), 1);
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, UINT(title.GetBitmapW()));
    // These pictures are not named in the INI, so this only checks that each one loads.
    for (const char* extra : {"common\\info.bmp", "common\\droparrow.bmp", "common\\progress.bmp"}) {
        CODThemeBitmap bitmap;
        EXPECT_EQ(bitmap.Init(extra, 0, 0), 1) << extra;
    }
}

TEST(KitSkinFiles, TheProgressBarIsTheSameTintedOrNot) {
    // It is loaded with theme 0xFF00FF and no key: with nothing magenta and
    // nothing in the tinted band, every reading draws it alike.
    testsupport::InFolder here(KIT_INSTALL_DIR);
    CODThemeBitmap plain, tinted;
    ASSERT_EQ(plain.Init("common\\progress.bmp", 0, 0), 1);
    ASSERT_EQ(tinted.Init("common\\progress.bmp", RGB(255, 0, 255), 0), 1);
    BITMAP bm{};
    // The buffer is sized from bmWidthBytes, which includes row padding, so one read covers the
    // whole bitmap; the tinted copy comes from the same file and is read with the same size.
    GetObjectW(plain.GetThemeBitmap(), sizeof bm, &bm);
    std::vector<uint8_t> a(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight)), b(a.size());
    GetBitmapBits(plain.GetThemeBitmap(), LONG(a.size()), a.data());
    GetBitmapBits(tinted.GetThemeBitmap(), LONG(b.size()), b.data());
    EXPECT_EQ(a, b);
}

TEST(KitSkinFiles, TemplatesAndTheHandCursorAreTheLobbysResources) {
    testsupport::InFolder here(KIT_INSTALL_DIR);
    COD::RegisterKitResources();
    // The second registration must leave lookups working.
    COD::RegisterKitResources();
    const platform::classlib::DialogTemplate* box = platform::classlib::FindDialogTemplate(nullptr, 131);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->cx, 202);
    EXPECT_EQ(box->cy, 87);
    EXPECT_TRUE(box->items.empty());
    const platform::classlib::DialogTemplate* popup = platform::classlib::FindDialogTemplate(nullptr, 102);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->style & WS_POPUP);
    EXPECT_TRUE(popup->items.empty());
    HCURSOR hand = COD::LoadHandCursor();
    ASSERT_NE(hand, nullptr);
    ICONINFO info{};
    // GetIconInfo hands back its own mask and colour bitmaps, which the caller must delete; fIcon
    // false marks a cursor rather than an icon.
    ASSERT_TRUE(GetIconInfo(hand, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 7u);
    EXPECT_EQ(info.yHotspot, 0u);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DestroyIcon(hand);
}

}  // namespace
