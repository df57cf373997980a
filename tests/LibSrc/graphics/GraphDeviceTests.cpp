// The GDI device: the factory, the back screen, presentation, locking and
// teardown.
#include "GraphicsTestUtil.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZRenderEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

using gfxtest::MakeDevice;

// A device owns its engine, sprite manager and buffers: a copy would free
// them twice.
static_assert(!std::is_copy_constructible_v<ZGraph> && !std::is_copy_assignable_v<ZGraph>);
// Checked on the GDI device as well, so a copy constructor or assignment declared there would also
// fail the build.
static_assert(!std::is_copy_constructible_v<ZGraphGDI> && !std::is_copy_assignable_v<ZGraphGDI>);

// Each case gives render mode, colour mode, fallback flag and whether a device comes back: MODE3
// is made only with the fallback flag, an unknown mode with it is made too, while A1R5G5B5 or
// OSTREL_RENDER_NONE give none even with it.
TEST(GraphDevice, FactoryFallsBackToGdi) {
    gfxtest::TempDir dir;
    const struct {
        OSTREL_RENDER_MODE mode;
        OSTREL_COLOR_MODE colour;
        bool fallback;
        bool made;
    } cases[] = {
        {OSTREL_RENDER_GDI, OSTREL_COLOR_R5G6B5, false, true},
        {OSTREL_RENDER_GDI, OSTREL_COLOR_A1R5G5B5, true, false},  // Init fails: no back screen of mode 6
        {OSTREL_RENDER_MODE3, OSTREL_COLOR_R5G6B5, true, true},
        {OSTREL_RENDER_MODE3, OSTREL_COLOR_R5G6B5, false, false},
        {static_cast<OSTREL_RENDER_MODE>(1000000), OSTREL_COLOR_R5G6B5, true, true},
        {OSTREL_RENDER_NONE, OSTREL_COLOR_R5G6B5, true, false},
    };
    for (const auto& c : cases) {
        ZGraph* g = CreateZGraph(c.mode, false, 40, 30, c.colour, false, c.fallback);
        EXPECT_EQ(c.made, g != nullptr) << c.mode << " " << c.fallback;
        if (g) {
            EXPECT_TRUE(g->IsInited());
            EXPECT_EQ(40u, g->GetScreenW());
            EXPECT_EQ(OSTREL_COLOR_R5G6B5, g->GetBackScreenData()->nColorMode);
            ZGraph* copy = g;
            // ReleaseZGraph leaves the caller's pointer unchanged, so afterwards only its value is
            // compared, never dereferenced.
            ReleaseZGraph(g);
            EXPECT_EQ(copy, g) << "the caller's pointer is left as it is";
        }
    }
    gfxtest::LogMark mark;
    // A zero width fails in sprite creation; the log gets the inner failure first, then the one
    // reported by Init.
    EXPECT_EQ(nullptr, CreateZGraph(OSTREL_RENDER_GDI, false, 0, 30, OSTREL_COLOR_R5G6B5, false, false));
    const std::vector<std::string> expected = {"_createbackscreen_gdi:_createsprite", "_init_gdi:_createbackscreen"};
    EXPECT_EQ(expected, mark.Added());
}

TEST(GraphDevice, ResizeKeepsOrReplacesTheBackScreen) {
    auto g = MakeDevice(64, 48);
    SPRITE_DATA* first = g->GetBackScreenData();
    // Shrinking from 64 x 48 to 32 x 20 keeps the same buffer and only updates the sizes, and the
    // engine's cut sprite stays the back screen.
    g->ReSizeBackScreen(32, 20, OSTREL_COLOR_R5G6B5, false);
    EXPECT_EQ(first, g->GetBackScreenData());
    EXPECT_EQ(32u, g->GetScreenW());
    EXPECT_EQ(20u, g->GetScreenH());
    EXPECT_EQ(32u, g->GetBackScreen()->GetRectWidth());
    EXPECT_EQ(first, g->GetRenderEngine()->GetCutSpr());
    const size_t created = g->GetSpriteManager()->GetCreatedCount();
    // Growing the width to 100 needs a new buffer; the cut sprite moves to it and the manager's
    // count of created buffers stays the same.
    g->ReSizeBackScreen(100, 20, OSTREL_COLOR_R5G6B5, false);
    EXPECT_EQ(100, g->GetBackScreenData()->nWidth);
    EXPECT_EQ(g->GetBackScreenData(), g->GetRenderEngine()->GetCutSpr());
    EXPECT_TRUE(g->GetSpriteManager()->IsCreated(g->GetBackScreenData()));
    // The old back screen is freed, not kept beside the new one. (Its address
    // says nothing: the allocator may hand it straight to the new buffer.)
    EXPECT_EQ(created, g->GetSpriteManager()->GetCreatedCount());
}

TEST(GraphDevice, AFreedCutSpriteLeavesTheEngineDrawingInFull) {
    gfxtest::TempDir dir;
    auto g = MakeDevice(16, 16);
    ZRenderEngine* e = g->GetRenderEngine();
    ZSprite* layer = g->CreateSprite(8, 8, OSTREL_COLOR_R5G6B5, 0);
    g->SetCutSpr(layer->GetData());
    // Releasing the sprite set as cut sprite clears the engine's pointer to it, and Render then
    // returns 1 on every frame.
    g->ReleaseZSprite(layer);
    EXPECT_EQ(nullptr, e->GetCutSpr());
    for (int frame = 0; frame < 2; ++frame) {
        g->ClearBackScreen(1);
        EXPECT_EQ(1, e->Render()) << "every frame in full";
    }
    // A resize that cannot make its larger back screen gives up the old one.
    g->ReSizeBackScreen(SPRITE_MAX_DIMENSION + 1, 16, OSTREL_COLOR_R5G6B5, false);
    EXPECT_EQ(nullptr, g->GetBackScreenData());
    EXPECT_EQ(nullptr, e->GetCutSpr());
    EXPECT_EQ(0, g->Render());
    // Resizing back to 16 x 16 makes a new back screen, on which Render returns 1 on the first
    // frame and 0 on the second.
    g->ReSizeBackScreen(16, 16, OSTREL_COLOR_R5G6B5, false);
    for (int frame = 0; frame < 2; ++frame) {
        g->ClearBackScreen(2);
        EXPECT_EQ(1 - frame, e->Render()) << "incremental again on the new back screen";
    }
}

TEST(GraphDevice, RenderPresentsTheClientAreaInsideTheBackScreen) {
    std::vector<gfxtest::Presented> shown;
    auto g = std::make_unique<ZGraphGDI>();
    // A client area larger than the back screen.
    g->SetPresenter(std::make_unique<gfxtest::RecordingPresenter>(&shown, RECT{0, 0, 80, 20}));
    // A back screen of 40 x 30 against a client area of 80 x 20.
    ASSERT_EQ(0, g->Init(false, 40, 30, OSTREL_COLOR_R5G6B5, false));
    EXPECT_EQ(0, g->Render());
    EXPECT_TRUE(shown.empty()) << "nothing recorded, nothing presented";
    g->ClearBackScreen(0x1234);
    EXPECT_EQ(0, g->Render());
    ASSERT_EQ(1u, shown.size());
    // The presented rectangle is the overlap of client area and buffer: 40 wide, 20 high, 800
    // pixels.
    EXPECT_EQ(40, shown[0].src.right) << "clipped to the buffer";
    EXPECT_EQ(20, shown[0].src.bottom);
    EXPECT_EQ(40u * 20u, shown[0].pixels.size());
    EXPECT_EQ(0x1234, shown[0].pixels[0]);

    RECT part = {5, 6, 9, 8};
    // A 4 x 2 rectangle presents 8 pixels; one wholly outside the buffer still returns 0 but
    // presents nothing.
    EXPECT_EQ(0, g->RenderToScreen(part));
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(8u, shown[1].pixels.size());
    RECT outside = {50, 50, 60, 60};
    EXPECT_EQ(0, g->RenderToScreen(outside));
    EXPECT_EQ(2u, shown.size());
}

TEST(GraphDevice, FailedPresentationReportsFailure) {
    std::vector<gfxtest::Presented> shown;
    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<gfxtest::RecordingPresenter>(&shown, RECT{0, 0, 10, 10}, true));
    ASSERT_EQ(0, g->Init(false, 10, 10, OSTREL_COLOR_R5G6B5, false));
    g->ClearBackScreen(1);
    // The presenter's failure comes back as the HRESULT E_FAIL.
    EXPECT_EQ(static_cast<LONG>(0x80004005u), g->Render());
}

TEST(GraphDevice, LockingAndReleasing) {
    auto g = MakeDevice(16, 16);
    ZSprite* s = g->CreateSprite(12, 8, OSTREL_COLOR_R5G6B5, 0);
    void* bits = nullptr;
    DWORD pitch = 0;
    LONG w = 0, h = 0;
    RECT r = {3, 2, 10, 6};
    // Locking {3, 2, 10, 6} of a 12 x 8 sprite gives 7 x 4 pixels, a pitch of 24 bytes for a row
    // of 12 two-byte pixels, and a pointer at pixel 3 of row 2.
    ASSERT_EQ(0, g->_locksprite_r(s->GetData(), &r, &bits, pitch, w, h));
    EXPECT_EQ(7, w);
    EXPECT_EQ(4, h);
    EXPECT_EQ(24u, pitch);
    EXPECT_EQ(static_cast<void*>(SpriteRow16(s->GetData(), 2) + 3), bits);
    RECT bad = {3, 2, 13, 6};
    // A right edge of 13 passes the width of 12 and is refused.
    EXPECT_NE(0, g->_locksprite_r(s->GetData(), &bad, &bits, pitch, w, h));
    ASSERT_EQ(0, s->Lock(&bits, pitch, w, h));
    EXPECT_EQ(12, w);
    EXPECT_EQ(SpriteBits(s->GetData()), bits);
    EXPECT_EQ(0, s->Unlock());

    // A second sprite on the same buffer raises its use count to 2; each ReleaseZSprite sets the
    // caller's pointer to null.
    ZSprite* shared = g->CreateSprite(s->GetData());
    EXPECT_EQ(2u, s->GetData()->dwUseCount);
    g->ReleaseZSprite(shared);
    EXPECT_EQ(nullptr, shared);
    g->ReleaseZSprite(s);
    EXPECT_EQ(nullptr, s);
    ZFont* none = nullptr;
    g->ReleaseZFont(none);
    EXPECT_EQ(nullptr, g->CreateSprite(4, 4, OSTREL_COLOR_A1R5G5B5, 0));
}

TEST(GraphDevice, PrintAnythingAndTeardownWithLiveBuffers) {
    gfxtest::TempDir dir;
    auto g = MakeDevice(16, 16);
    gfxtest::LogMark mark;
    g->_printanything();
    const std::vector<std::string> expected = {"**********   printf everything for gdi   **********", "bIs555=false",
                                               "****************    printf end.    ****************"};
    EXPECT_EQ(expected, mark.Added());
    // Buffers left behind are freed with the device (and counted in the log).
    std::unique_ptr<ZSprite> a(g->CreateSprite(4, 4, OSTREL_COLOR_R5G6B5, 0));
    std::unique_ptr<ZSprite> b(g->CreateSprite(4, 4, OSTREL_COLOR_ALPHA8, 0));
    gfxtest::LogMark teardown;
    // Resetting the device before the unique_ptrs end makes it release while both buffers are
    // held, which it reports in one log line.
    g.reset();
    const std::vector<std::string> added = teardown.Added();
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("GdiSpriteManager: 2 buffers still in use when the device was released", added[0]);
    EXPECT_FALSE(a->IsInited()) << "the handles were left empty, and delete safely";
}

}  // namespace
