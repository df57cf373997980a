// Sprite handles: sharing and releasing buffers, what the recorded members
// record, colour keys and masks.
#include "GraphicsTestUtil.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/ZFont.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using gfxtest::MakeDevice;

// The child's RECT {2, 3, 6, 8} gives a rectangle of 6-2 = 4 by 8-3 = 5, while GetWidth still
// reports the shared buffer's width of 10.
TEST(Sprite, SubSpritesShareAndOutliveTheirParent) {
    auto g = MakeDevice(32, 32);
    ZSprite* parent = g->CreateSprite(10, 10, OSTREL_COLOR_R5G6B5, 0);
    // Give the parent an alpha plane the way the loaders do.
    ZSprite* plane = g->CreateSprite(10, 10, OSTREL_COLOR_ALPHA8, 0);
    // The use counts are raised before the plane handle is released and before Attach, so that
    // after Attach both buffers report exactly one user, as the two asserts require.
    SPRITE_DATA* planeData = plane->GetData();
    planeData->dwUseCount++;
    g->ReleaseZSprite(plane);
    parent->GetData()->dwUseCount++;
    parent->Attach(parent->GetData(), planeData);
    SPRITE_DATA* data = parent->GetData();
    SPRITE_DATA* alpha = parent->GetAlpha();
    ASSERT_EQ(1u, data->dwUseCount);
    ASSERT_EQ(1u, alpha->dwUseCount);
    gfxtest::Fill(data, 0x2468);

    RECT r = {2, 3, 6, 8};
    // Building a child from a parent takes one more use of both the colour buffer and the alpha
    // plane, so both counts go from 1 to 2.
    auto* child = new ZSprite(*parent, r);
    EXPECT_EQ(2u, data->dwUseCount);
    EXPECT_EQ(2u, alpha->dwUseCount);
    EXPECT_EQ(4u, child->GetRectWidth());
    EXPECT_EQ(5u, child->GetRectHeight());
    EXPECT_EQ(10u, child->GetWidth());

    // Releasing the parent only drops the shared count to 1, and the child still draws the 0x2468
    // fill onto the back screen.
    g->ReleaseZSprite(parent);
    EXPECT_EQ(1u, data->dwUseCount);
    g->ClearBackScreen(0);
    child->Draw(0, 0);
    g->Render();
    EXPECT_EQ(0x2468, SpriteRow16(g->GetBackScreenData(), 0)[0]);

    // Assignment gives back the target's old buffers first.
    ZSprite* other = g->CreateSprite(4, 4, OSTREL_COLOR_R5G6B5, 0);
    // Assigning into `other` is expected to give back its own 4x4 buffer (one fewer created
    // buffer) and take a use of the child's buffer (count 2).
    const size_t created = g->GetSpriteManager()->GetCreatedCount();
    *other = *child;
    EXPECT_EQ(created - 1, g->GetSpriteManager()->GetCreatedCount());
    EXPECT_EQ(2u, data->dwUseCount);
    *other = *other;
    EXPECT_EQ(2u, data->dwUseCount);
    g->ReleaseZSprite(other);
    // The child was made with new, so it is released and then deleted; once both users are gone
    // the manager no longer reports the buffer as created.
    child->Release();
    delete child;
    EXPECT_FALSE(g->GetSpriteManager()->IsCreated(data));
}

TEST(Sprite, RecordedMembersRecordTheirRectangles) {
    auto g = MakeDevice(32, 32);
    ZRenderEngine* e = g->GetRenderEngine();
    ZSprite* s = g->CreateSprite(20, 20, OSTREL_COLOR_R5G6B5, 0);
    s->SetRect(2, 2, 4, 4);
    s->Clear(10, 10, 5, 5, 1);
    s->Clear(RECT{1, 2, 3, 4}, 2);
    s->Clear(3);
    s->Rect(0, 0, 10, 10, 4);
    // 3 clear records plus 4 line records from Rect; Clear(x, y, w, h) records right/bottom as x+w
    // and y+h (10+5 = 15), and Clear(colour) records the rectangle set by SetRect.
    ASSERT_EQ(7u, e->GetRecordCount());
    const RECT expected[] = {{10, 10, 15, 15}, {1, 2, 3, 4}, {2, 2, 4, 4}};
    for (size_t i = 0; i < 3; ++i) {
        const RECT& r = e->GetRecordNode(i)->rc;
        EXPECT_EQ(expected[i].left, r.left);
        EXPECT_EQ(expected[i].top, r.top);
        EXPECT_EQ(expected[i].right, r.right);
        EXPECT_EQ(expected[i].bottom, r.bottom);
    }
    // Top, left, right and bottom edges of Rect(0, 0, 10, 10): the right and bottom lines sit at
    // 10-1 = 9.
    const RECT lines[] = {{0, 0, 10, 0}, {0, 0, 0, 10}, {9, 0, 9, 10}, {0, 9, 10, 9}};
    for (size_t i = 0; i < 4; ++i) {
        const RECT& ends = e->GetRecordNode(3 + i)->src_rc;
        EXPECT_TRUE(ends.left == lines[i].left && ends.top == lines[i].top && ends.right == lines[i].right &&
                    ends.bottom == lines[i].bottom)
            << i;
    }
    // Empties the record list so the next part counts from zero.
    g->Clear();

    // Draw_alpha without a plane draws opaque.
    s->SetRect();
    s->Draw_alpha(1, 1);
    s->Draw_zoom(0, 0, 40, 40);
    ASSERT_EQ(2u, e->GetRecordCount());
    // Kind 1 with the back screen as target, the kind Draw_alpha records when the sprite has no
    // alpha plane; Draw_zoom records kind 7.
    EXPECT_EQ(1u, e->GetRecordNode(0)->kind);
    EXPECT_EQ(g->GetBackScreenData(), e->GetRecordNode(0)->dst);
    EXPECT_EQ(7u, e->GetRecordNode(1)->kind);
    g->Clear();
    g->ReleaseZSprite(s);
}

TEST(Sprite, RectPatternIsClippedToTheBuffer) {
    auto g = MakeDevice(32, 32);
    ZSprite* s = g->CreateSprite(12, 8, OSTREL_COLOR_R5G6B5, 0);
    s->_clear(0);
    // A 10x10 outline on a 12x8 buffer: the bottom line at y = 9 falls off the buffer, the top
    // line covers x = 0..10 and the side columns sit at x = 0 and x = 9.
    s->_rect(0, 0, 10, 10, 0x7);
    SPRITE_DATA* p = s->GetData();
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 12; ++x) {
            const bool on = (y == 0 && x <= 10) || (x == 0) || (x == 9);
            EXPECT_EQ(on ? 7 : 0, SpriteRow16(p, y)[x]) << x << "," << y;
        }
    g->ReleaseZSprite(s);
}

TEST(Sprite, ColourKeysAndMasks) {
    auto g = MakeDevice(16, 16);
    ZSprite* s = g->CreateSprite(4, 2, OSTREL_COLOR_R5G6B5, 0);
    SPRITE_DATA* p = s->GetData();
    const WORD pixels[2][4] = {{0x1234, 0x0000, 0x1234, 0x00FF}, {0x0001, 0x1234, 0x0000, 0xFFFF}};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) SpriteRow16(p, y)[x] = pixels[y][x];
    // The pixel at (0, 0), 0x1234, becomes the key: pixels equal to it turn into 0, and pixels
    // that were already 0 become 1 so they stay visible.
    s->SetColorKey(0, 0);
    EXPECT_TRUE(p->dwFlags & SPRITE_FLAG_COLORKEY);
    const WORD keyed[2][4] = {{0, 1, 0, 0x00FF}, {1, 0, 1, 0xFFFF}};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(keyed[y][x], SpriteRow16(p, y)[x]) << x << "," << y;
    s->SetColorKey(99, 99);  // outside: nothing happens
    EXPECT_EQ(1, SpriteRow16(p, 0)[1]);

    // With the rectangle at (1, 1), IsColorKey(0, 0) reads buffer pixel (1, 1) = 0 (keyed), and
    // (1, 0) reads (2, 1) = 1; coordinates outside the rectangle return false.
    s->SetRect(1, 1, 4, 2);
    EXPECT_TRUE(s->IsColorKey(0, 0)) << "counted from the rectangle: buffer pixel (1, 1)";
    EXPECT_FALSE(s->IsColorKey(1, 0));
    EXPECT_FALSE(s->IsColorKey(-5, 0));
    EXPECT_FALSE(s->IsColorKey(50, 50));

    // The mask covers only the rectangle, 4-1 = 3 wide, and row 0 is buffer row 1: the keyed pixel
    // gives 0, the pixel holding 1 gives 255.
    ZSprite* mask = s->ChangeToMask();
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(OSTREL_COLOR_ALPHA8, mask->GetData()->nColorMode);
    EXPECT_EQ(3u, mask->GetWidth());
    EXPECT_EQ(0, SpriteRow8(mask->GetData(), 0)[0]);
    EXPECT_EQ(255, SpriteRow8(mask->GetData(), 0)[1]);
    ZSprite* maskEx = s->ChangeToMaskEx();
    // ChangeToMaskEx keeps the low 5 bits shifted up by 3: 0xFFFF gives 0xF8 and 1 gives 8.
    EXPECT_EQ((0xFFFF & 0x1F) << 3, SpriteRow8(maskEx->GetData(), 0)[2]);
    EXPECT_EQ((1 & 0x1F) << 3, SpriteRow8(maskEx->GetData(), 0)[1]);

    // The test expects no pixel to be zero once the key is removed.
    s->SetNoColorKey();
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_NE(0, SpriteRow16(p, y)[x]);
    EXPECT_FALSE(mask->IsColorKey(0, 0)) << "an 8-bit buffer has no colour key";
    g->ReleaseZSprite(mask);
    g->ReleaseZSprite(maskEx);
    g->ReleaseZSprite(s);
}

TEST(Sprite, HandlesOutlivingTheirDeviceAreLeftEmpty) {
    gfxtest::TempDir dir;
    ZSprite kept;
    ZSprite* loose = nullptr;
    {
        auto g = MakeDevice(16, 16);
        ZSprite* s = g->CreateSprite(4, 4, OSTREL_COLOR_R5G6B5, 0);
        kept = *s;
        loose = s;  // never released through the device
        g->GetBackScreen()->Blt(0, 0, s, 0, 0, 4, 4);  // recorded, never rendered
    }
    // Once the device is gone, both a copied handle and a never-released pointer report that they
    // are not inited; the pointer still has to be released and deleted.
    EXPECT_FALSE(kept.IsInited());
    EXPECT_FALSE(loose->IsInited());
    loose->Release();
    delete loose;
    kept.Draw(0, 0);  // records nothing, touches nothing
}

TEST(Sprite, PrintfCutsLongTexts) {
    auto g = MakeDevice(16, 16);
    struct CountFont : ZFont {
        CountFont() { m_nHeight = 2; }
        int GetWidth(unsigned int) override { return 1; }
        int DrawChar(void*, LONG, LONG, DWORD, unsigned int) override { return 1; }
    } font;
    std::string big(1000, 'z');
    // Two 1000-character strings give 2000 bytes of text, but the single record holds only 255
    // bytes.
    g->GetBackScreen()->Printf(&font, 0, 0, 1, "%s%s", big.c_str(), big.c_str());
    ASSERT_EQ(1u, g->GetRenderEngine()->GetRecordCount());
    EXPECT_EQ(255u, reinterpret_cast<const ZRE_TEXTPARAM*>(g->GetRenderEngine()->GetRecordNode(0)->param)->nTextBytes);
    // The test expects _printf to return 0 for a 1000-character text.
    EXPECT_EQ(0, g->GetBackScreen()->_printf(&font, 0, 0, 1, "%s", big.c_str()));
    g->Clear();
}

}  // namespace
