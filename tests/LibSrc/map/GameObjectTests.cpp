// Map objects: "obj." files of each type written and read, drawing, the
// animation's frame timing, and crafted files.
#include "MapFiles.h"

#include "graphics/SpriteData.h"
#include "graphics/ZAni.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "graphics/ZSprite.h"
#include "map/ZGameObject.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace maptest;

// Presenter for a device with no window: both rect queries report failure, while QueryDisplay and
// Present report success, so Init and rendering can run headless.
class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

// Builds a 32x32 R5G6B5 device around that presenter; a non-zero Init result is recorded as a test
// failure, but the device is still returned.
std::unique_ptr<ZGraphGDI> Device() {
    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<NoPresenter>());
    EXPECT_EQ(0, g->Init(false, 32, 32, OSTREL_COLOR_R5G6B5, false));
    return g;
}

// Each f.bmp pixel's colour encodes its position: red is x * 8 + 8 and green y * 8, with blue
// fixed at 0x40, so no pixel is ever black; for example (1, 0) gives 0x100040.
uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(x * 8 + 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40; }

// A "ZAni" file: two frames of 100 ms, the left and right 4x4 halves of
// "f.bmp".
Bytes AniFile() {
    Bytes v = {'Z', 'A', 'n', 'i'};
    Le32(v, 12);
    Le32(v, 0);
    Le32(v, 1);
    Le32(v, 2);
    // The image name sits in a 64-byte zero-padded field, wider than the 32-byte name fields of
    // obj. files.
    Bytes name(64, 0);
    memcpy(name.data(), "f.bmp", 5);
    v.insert(v.end(), name.begin(), name.end());
    // Each frame writes six dwords: 0, the 100 ms time, then its rect; left 0 and 4 give {0, 0, 4,
    // 4} and {4, 0, 8, 4}.
    for (uint32_t left : {0u, 4u}) {
        Le32(v, 0);
        Le32(v, 100);
        Le32(v, left);
        Le32(v, 0);
        Le32(v, left + 4);
        Le32(v, 4);
    }
    return v;
}

// Writes the 8x4 image and the animation into the current scratch directory; a failed ASSERT here
// ends only this helper, not the calling test.
void WriteImages() {
    ASSERT_TRUE(WriteFile("f.bmp", Bmp(8, 4, Pixel)));
    ASSERT_TRUE(WriteFile("walk.ani", AniFile()));
}

// A 16x16 target filled with `fill`, through its own pixels.
ZSprite* Target(ZGraph* g, WORD fill) {
    // The fill goes in row by row through SpriteRow16, so the expected background never depends on
    // how the device creates or clears sprites.
    ZSprite* t = g->CreateSprite(16, 16, OSTREL_COLOR_R5G6B5, 0);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) SpriteRow16(t->GetData(), y)[x] = fill;
    return t;
}

// True when the target holds f.bmp's {l, t, l + w, t + h} at (x, y) and
// `fill` everywhere else.
bool Shows(ZSprite* target, LONG x, LONG y, int l, int t, int w, int h, WORD fill) {
    // Walks all 256 pixels and returns at the first mismatch; a zero width or height makes every
    // pixel expect `fill`, which is how the tests check that nothing was drawn.
    for (LONG py = 0; py < 16; ++py)
        for (LONG px = 0; px < 16; ++px) {
            const bool in = px >= x && px < x + w && py >= y && py < y + h;
            // Inside the rect the pixel is the image pixel at the same offset from {l, t}: with x
            // = 2, y = 3, l = 1, t = 0, target (2, 3) must hold To565(Pixel(1, 0)).
            const WORD want = in ? To565(Pixel(l + static_cast<int>(px - x), t + static_cast<int>(py - y))) : fill;
            if (SpriteRow16(target->GetData(), py)[px] != want) return false;
        }
    return true;
}

TEST(GameObject, SpriteWrittenReadAndDrawn) {
    ScratchDir dir;
    WriteImages();
    RECT rect = {1, 0, 6, 3};
    ZGameObject_Spr writer("s.obj", "f.bmp", rect);
    // A zero result means s.obj was written.
    EXPECT_EQ(0, writer.GetResult());
    EXPECT_EQ(nullptr, writer.GetSprite()) << "the writer holds no image";
    // The written bytes must match ObjSpr's field-by-field layout exactly.
    EXPECT_EQ(ObjSpr("f.bmp", 1, 0, 6, 3), ReadFile("s.obj"));

    auto g = Device();
    ZGameObjecManager manager(g.get());
    // Flag 0 reads the whole record; the tiles test below shows that flag 1 leaves out the tile
    // grid.
    ZGameObject* obj = manager.Load("s.obj", 0);
    ASSERT_NE(nullptr, obj);
    EXPECT_FALSE(obj->IsAni());
    EXPECT_FALSE(obj->HasTileData());
    // Width and height come from the rect: 6 - 1 = 5 and 3 - 0 = 3.
    EXPECT_EQ(5, obj->GetWidth());
    EXPECT_EQ(3, obj->GetHeight());
    // Without a tile grid, the tile size and any tile lookup read as 0.
    EXPECT_EQ(0u, obj->GetRectTileSize());
    EXPECT_EQ(0u, obj->GetTileData(0, 0));

    ZSprite* target = Target(g.get(), 0x1111);
    obj->Draw(*target, 2, 3);
    // Pixels are compared only after RenderToBack, here and in every later drawing check.
    g->RenderToBack();
    EXPECT_TRUE(Shows(target, 2, 3, 1, 0, 5, 3, 0x1111));
    ZSprite* part = Target(g.get(), 0x2222);
    // The last two arguments limit the part drawn to 2x2 from the object's top-left, so image
    // pixels (1, 0) to (2, 1) land at (0, 1) to (1, 2).
    obj->Draw(*part, 0, 1, 2, 2);
    g->RenderToBack();
    EXPECT_TRUE(Shows(part, 0, 1, 1, 0, 2, 2, 0x2222));

    // An object made from an image directly is the same picture.
    ZGameObject_Spr direct("f.bmp", rect, g.get());
    EXPECT_EQ(5, direct.GetWidth());

    // ReleaseObject takes the pointer by reference and nulls it.
    manager.ReleaseObject(obj);
    EXPECT_EQ(nullptr, obj);
    g->ReleaseZSprite(target);
    g->ReleaseZSprite(part);

    // Long names are cut to 31 bytes and the field zero-padded.
    ZGameObject_Spr longName("l.obj", std::string(40, 'n').c_str(), rect);
    // The expected bytes hold exactly 31 characters, so the field's last byte must be the zero
    // pad.
    EXPECT_EQ(ObjSpr(std::string(31, 'n'), 1, 0, 6, 3), ReadFile("l.obj"));
    ZGameObject_Spr noFolder("no/such/dir/x.obj", "f.bmp", rect);
    // A path whose folder doesn't exist makes the writer report this failure value instead of 0.
    EXPECT_EQ(static_cast<LONG>(0x80004005u), noFolder.GetResult());
}

TEST(GameObject, SpriteWithTilesRoundTrips) {
    ScratchDir dir;
    WriteImages();
    // Cells are one byte each, row by row: cell (x, y) is grid[y * 3 + x].
    const Bytes grid = {1, 2, 3, 4, 5, 6};  // 3 x 2
    ASSERT_TRUE(WriteFile("t.obj", ObjSprTile("f.bmp", 0, 0, 8, 4, 0x10020, 3, 2, grid)));
    auto g = Device();
    ZGameObjecManager manager(g.get());

    ZGameObject* obj = manager.Load("t.obj", 0);
    ASSERT_NE(nullptr, obj);
    EXPECT_TRUE(obj->HasTileData());
    EXPECT_FALSE(obj->IsAni());
    EXPECT_EQ(0x20u, obj->GetRectTileSize()) << "the low 16 bits";
    EXPECT_EQ(3, obj->GetWidth_Tile());
    EXPECT_EQ(2, obj->GetHeight_Tile());
    EXPECT_EQ(8, obj->GetWidth());
    // (2, 1) is grid[1 * 3 + 2] = 6; x = 3 is past the width and reads 0.
    EXPECT_EQ(6u, obj->GetTileData(2, 1));
    EXPECT_EQ(0u, obj->GetTileData(3, 0));
    // Cells hold one byte, so 0x1FF is kept as 0xFF in grid[3]; the negative x changes nothing, as
    // the saved grid below shows.
    obj->SetTileData(0, 1, 0x1FF);
    obj->SetTileData(-1, 0, 9);
    EXPECT_EQ(0xFFu, obj->GetTileData(0, 1));

    ZGameObjectRecord_SprTile record{};
    strcpy(record.spr.szName, "g.bmp");
    record.spr.right = 8;
    record.spr.bottom = 4;
    record.dwTileSize = 16;
    record.dwWidth = 50;  // the object's own grid size is what gets written
    record.dwHeight = 50;
    // Save takes the name, rect and tile size from the record, but the grid and its dimensions
    // from the object, giving 3x2 with the one changed cell.
    ASSERT_EQ(0, obj->Save("t2.obj", &record));
    EXPECT_EQ(ObjSprTile("g.bmp", 0, 0, 8, 4, 16, 3, 2, {1, 2, 3, 0xFF, 5, 6}), ReadFile("t2.obj"));
    manager.ReleaseObject(obj);

    // Sprite-only: the same file gives a plain sprite.
    obj = manager.Load("t.obj", 1);
    ASSERT_NE(nullptr, obj);
    EXPECT_FALSE(obj->HasTileData());
    EXPECT_EQ(8, obj->GetWidth());
    EXPECT_EQ(0, obj->GetWidth_Tile());
    manager.ReleaseObject(obj);
}

TEST(GameObject, AnimationDrawsOnlyOnANewFrame) {
    ScratchDir dir;
    WriteImages();
    ZGameObject_Ani writer("a.obj", "walk.ani");
    EXPECT_EQ(0, writer.GetResult());
    EXPECT_EQ(ObjAni("walk.ani"), ReadFile("a.obj"));

    // The steps below move this clock by hand, so frame changes fall at exact times.
    platform::ScopedManualClock clock;
    auto g = Device();
    ZGameObjecManager manager(g.get());
    ZGameObject* obj = manager.Load("a.obj", 0);
    ASSERT_NE(nullptr, obj);
    EXPECT_TRUE(obj->IsAni());
    EXPECT_FALSE(obj->HasTileData());
    // The size is one frame's, 4x4, not the 8x4 image's.
    EXPECT_EQ(4, obj->GetWidth());
    EXPECT_EQ(4, obj->GetHeight());

    struct Step {
        DWORD advance;
        bool drawn;
        int left;  // of the frame shown
    };
    // Cumulative times after each step are 0, 99, 100, 100, 200 and 250: the frame changes at 100
    // (to the right half, left 4) and at 200 (back to left 0), and a draw happens only on those
    // two calls.
    const Step steps[] = {
        {0, false, 0},    // the first call starts the clock
        {99, false, 0},   // between frame times
        {1, true, 4},     // frame 2
        {0, false, 0},
        {100, true, 0},   // wraps to frame 1
        {50, false, 0},
    };
    for (const Step& s : steps) {
        clock->Advance(s.advance);
        // A fresh target each step, so a step that draws nothing must leave the whole fill intact.
        ZSprite* target = Target(g.get(), 0x3333);
        obj->Draw(*target, 5, 6);
        g->RenderToBack();
        if (s.drawn)
            EXPECT_TRUE(Shows(target, 5, 6, s.left, 0, 4, 4, 0x3333)) << "after " << s.advance;
        else
            EXPECT_TRUE(Shows(target, 0, 0, 0, 0, 0, 0, 0x3333)) << "after " << s.advance;
        g->ReleaseZSprite(target);
    }
    manager.ReleaseObject(obj);

    // Built straight from the animation file with the device and a false third argument.
    ZGameObject_Ani direct("walk.ani", g.get(), false);
    EXPECT_TRUE(direct.IsAni());
    EXPECT_EQ(4, direct.GetWidth());
}

TEST(GameObject, CraftedFilesGiveNull) {
    const Bytes spr = ObjSpr("f.bmp", 0, 0, 4, 4);
    const Bytes tile = ObjSprTile("f.bmp", 0, 0, 4, 4, 16, 3, 2, {1, 2, 3, 4, 5, 6});
    // A header claiming an 8-byte type field, followed by an extra zero dword before an otherwise
    // normal sprite record.
    Bytes typeSize8 = ObjHead(0x10000, 8);
    Le32(typeSize8, 0);
    Name32(typeSize8, "f.bmp");
    for (int i = 0; i < 4; ++i) Le32(typeSize8, 4);
    const Bytes ani = ObjAni("walk.ani");
    Bytes magic = spr;
    // The same sprite file with its first magic byte changed.
    magic[0] = 'O';
    struct Case {
        const char* what;
        Bytes bytes;
        bool spriteOnlyLoads = false;  // the grid is not read
    };
    // Record sizes behind the cuts: the header is 12 bytes, the sprite record 32 + 16 = 48, and
    // the tile record 60 before its grid, so 12 + 59 stops one byte short. The four grid cases
    // fail only on the grid: a cut grid, a 0xFFFFFFFF square whose size overflows, a 5000-wide
    // row, and 1000 x 1000 = 1,000,000 cells against 10 bytes.
    const Case cases[] = {
        {"empty", {}},
        {"magic", magic},
        {"type size 8", typeSize8},
        {"type size 0", ObjHead(0x10000, 0)},
        {"type cut", Bytes(spr.begin(), spr.begin() + 10)},
        {"type 0x10002", ObjHead(0x10002)},
        {"sprite record cut", Bytes(spr.begin(), spr.end() - 1)},
        {"tile record cut", Bytes(tile.begin(), tile.begin() + 12 + 59)},
        {"grid cut", Bytes(tile.begin(), tile.end() - 1), true},
        {"grid overflowing", ObjSprTile("f.bmp", 0, 0, 4, 4, 16, 0xFFFFFFFF, 0xFFFFFFFF, {1, 2}), true},
        {"grid wider than allowed", ObjSprTile("f.bmp", 0, 0, 4, 4, 16, 5000, 1, Bytes(5000, 1)), true},
        {"grid larger than the file", ObjSprTile("f.bmp", 0, 0, 4, 4, 16, 1000, 1000, Bytes(10, 1)), true},
        {"animation record cut", Bytes(ani.begin(), ani.end() - 1)},
    };
    ScratchDir dir;
    auto g = Device();
    ZGameObjecManager manager(g.get());
    for (const Case& c : cases) {
        for (DWORD spriteOnly : {0u, 1u}) {
            // Loads from memory with the case name as the file name; each case is tried with the
            // whole record and sprite-only.
            ZGameObject* obj = manager.Load(c.bytes.data(), c.bytes.size(), c.what, spriteOnly);
            // Only sprite-only loads of the grid-damaged files may succeed; every other
            // combination must give null.
            EXPECT_EQ(spriteOnly && c.spriteOnlyLoads, obj != nullptr) << c.what << " sprite-only " << spriteOnly;
            // ReleaseObject is also called with the null results.
            manager.ReleaseObject(obj);
        }
    }
    // A file that doesn't exist also gives null.
    EXPECT_EQ(nullptr, manager.Load("missing.obj", 0));

    // A name filling its whole field, naming no image: an object that
    // draws nothing.
    Bytes longName = ObjHead(0x10000);
    // 32 characters fill the field with no terminating zero; the rect {2, 2, 2, 2} that follows is
    // empty.
    Name32(longName, std::string(32, 'x'));
    for (int i = 0; i < 4; ++i) Le32(longName, 2);
    ZGameObject* obj = manager.Load(longName.data(), longName.size(), "long", 0);
    ASSERT_NE(nullptr, obj);
    // The empty rect gives width 0.
    EXPECT_EQ(0, obj->GetWidth());
    ZSprite* target = Target(g.get(), 0x4444);
    obj->Draw(*target, 0, 0);
    // Both Draw overloads are called, and the target must keep its fill.
    obj->Draw(0, 0);
    g->RenderToBack();
    EXPECT_TRUE(Shows(target, 0, 0, 0, 0, 0, 0, 0x4444));
    g->ReleaseZSprite(target);
    manager.ReleaseObject(obj);
}

}  // namespace
