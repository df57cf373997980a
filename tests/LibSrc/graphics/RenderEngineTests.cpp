// The render engine: what each call records, and frames: unchanged frames
// replay nothing, changes replay what they touch, and the incremental
// picture is always the picture of a full redraw.
#include "GraphicsTestUtil.h"
#include "TestFont.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using gfxtest::MakeDevice;

bool RectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

// presented is declared before g, so its address is valid when MakeDevice runs. e and back point
// into g and are usable only while g lives.
struct Fixture {
    std::vector<gfxtest::Presented> presented;
    std::unique_ptr<ZGraphGDI> g = MakeDevice(64, 48, &presented);
    ZRenderEngine* e = g->GetRenderEngine();
    SPRITE_DATA* back = g->GetBackScreenData();
};

// The sprite comes from the device, so the caller must hand it back with ReleaseZSprite.
ZSprite* SolidSprite(ZGraph* g, LONG w, LONG h, WORD colour) {
    ZSprite* s = g->CreateSprite(w, h, OSTREL_COLOR_R5G6B5, 0);
    gfxtest::Fill(s->GetData(), colour);
    return s;
}

// Each of the 13 calls adds one record, in call order, and the checks below read them back by
// index.
TEST(RenderEngineRecording, EachKindRecordsItsRectangles) {
    Fixture f;
    ZSprite* src = SolidSprite(f.g.get(), 40, 30, 0x1234);
    ZSprite* plane = f.g->CreateSprite(40, 30, OSTREL_COLOR_ALPHA8, 0);
    gfxtest::TestFont font(12, false);
    SPRITE_DATA* s = src->GetData();

    // The destination box takes the source rectangle's size: 20 by 10 from (3, 4) gives (3,
    // 4)-(23, 14).
    f.e->Blt(f.back, 3, 4, s, 10, 10, 30, 20);
    // The endpoints are stored swapped so y grows, giving src_rc (0, 5)-(10, 20). The box reaches
    // one past the far point on each axis: (0, 5)-(11, 21).
    f.e->Line(f.back, 10, 20, 0, 5, 0x55);
    // Here y already grows from (10, 0) to (0, 10), so src_rc keeps the points in the order given.
    f.e->Line(f.back, 10, 0, 0, 10, 0x66);
    f.e->Clear(f.back, 1, 2, 3, 4, 0x77);
    // Both rectangles are stored as origin plus size: destination (2, 3) + 10x5 gives (2, 3)-(12,
    // 8), and source (1, 1) + 4x4 gives (1, 1)-(5, 5).
    f.e->Blt_zoom(f.back, 2, 3, 10, 5, s, 1, 1, 4, 4);
    // With a 12-pixel font the box is 12 rows high, 6 to 18, and the expected width is 6 + 6 + 12.
    f.e->Printf(f.back, &font, 5, 6, 0x88, "ab\xb0\xa1");
    // A length argument makes the record kind 9 and keeps the length in a ZRE_TEXTPARAM, but the
    // box still spans all four characters: 4 × 6 = 24.
    f.e->Printf(f.back, &font, 5, 6, 0x88, "abcd", 3);
    f.g->SetDefaultFont(&font);
    // In this form, with the default font set, the first number is the height: 20 rows from y = 2
    // give bottom 22, and "a" is 6 wide from x = 1.
    f.e->Printf(f.back, 20, 1, 2, 0x99, "a");
    f.e->Blt_alpha(f.back, 0, 0, s, 0, 0, 5, 5, BYTE{128});
    f.e->Blt_additive(f.back, 0, 0, s, 0, 0, 5, 5, BYTE{9});
    f.e->Blt_alpha_ck(f.back, 0, 0, s, 0, 0, 5, 5, BYTE{200});
    // The plane form is kind 13; its ZRE_PLANEPARAM keeps the plane and the plane origin (7, 8).
    f.e->Blt_alpha(f.back, 1, 1, s, 2, 2, 6, 6, plane->GetData(), 7, 8);
    // The colour form is kind 15, carries the colour in the node and has no source buffer.
    f.e->Blt_alpha(f.back, 1, 1, DWORD{0xABCD}, 2, 2, 6, 6, plane->GetData(), 3, 4);

    ASSERT_EQ(13u, f.e->GetRecordCount());
    const rectlist_node* n = f.e->GetRecordNode(0);
    EXPECT_EQ(1u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 3, 4, 23, 14));
    EXPECT_TRUE(RectIs(n->src_rc, 10, 10, 30, 20));
    n = f.e->GetRecordNode(1);
    EXPECT_EQ(6u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 0, 5, 11, 21));
    EXPECT_TRUE(RectIs(n->src_rc, 0, 5, 10, 20));  // replayed from (0, 5) to (10, 20)
    n = f.e->GetRecordNode(2);
    EXPECT_TRUE(RectIs(n->rc, 0, 0, 11, 11)) << "an anti-diagonal's box is normalised";
    EXPECT_TRUE(RectIs(n->src_rc, 10, 0, 0, 10));
    n = f.e->GetRecordNode(3);
    EXPECT_EQ(2u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 1, 2, 3, 4));
    EXPECT_EQ(0x77u, n->param);
    n = f.e->GetRecordNode(4);
    EXPECT_EQ(7u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 2, 3, 12, 8));
    EXPECT_TRUE(RectIs(n->src_rc, 1, 1, 5, 5));
    n = f.e->GetRecordNode(5);
    EXPECT_EQ(5u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 5, 6, 5 + 6 + 6 + 12, 18));
    n = f.e->GetRecordNode(6);
    EXPECT_EQ(9u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 5, 6, 5 + 24, 18)) << "the whole text's width, whatever the length";
    EXPECT_EQ(3, reinterpret_cast<const ZRE_TEXTPARAM*>(n->param)->nLength);
    n = f.e->GetRecordNode(7);
    EXPECT_EQ(5u, n->kind);
    EXPECT_TRUE(RectIs(n->rc, 1, 2, 7, 22)) << "the height argument with the default font";
    EXPECT_EQ(8u, f.e->GetRecordNode(8)->kind);
    EXPECT_EQ(128u, f.e->GetRecordNode(8)->param);
    EXPECT_EQ(10u, f.e->GetRecordNode(9)->kind);
    EXPECT_EQ(12u, f.e->GetRecordNode(10)->kind);
    n = f.e->GetRecordNode(11);
    EXPECT_EQ(13u, n->kind);
    const auto* block = reinterpret_cast<const ZRE_PLANEPARAM*>(n->param);
    EXPECT_EQ(plane->GetData(), block->pPlane);
    EXPECT_EQ(7, block->x);
    EXPECT_EQ(8, block->y);
    n = f.e->GetRecordNode(12);
    EXPECT_EQ(15u, n->kind);
    EXPECT_EQ(0xABCDu, n->colour);
    EXPECT_EQ(nullptr, n->src);

    // Every named buffer is pending until the frame is rendered.
    EXPECT_EQ(13u, f.back->dwPendingCount);
    // The back screen is named by all 13 records, s by the six that read it (the Blt, the zoom and
    // the four alpha and additive copies) and the plane by the last two.
    EXPECT_EQ(6u, s->dwPendingCount);
    EXPECT_EQ(2u, plane->GetData()->dwPendingCount);
    f.g->Render();
    EXPECT_EQ(0u, f.back->dwPendingCount);
    EXPECT_EQ(0u, s->dwPendingCount);
    EXPECT_EQ(0u, plane->GetData()->dwPendingCount);
    // The default font is unset before the local font is destroyed at the end of the scope.
    f.g->SetDefaultFont(nullptr);
    f.g->ReleaseZSprite(src);
    f.g->ReleaseZSprite(plane);
}

// Every text is copied into the engine's parameter storage, 40 × 5000 bytes and then one
// 150000-byte text. The checks read each copy back intact, and with cut mode off all 41 records
// are replayed.
TEST(RenderEngineRecording, LongTextsChainParameterBuffers) {
    Fixture f;
    gfxtest::TestFont font(4, false);
    std::string text(5000, 'x');
    f.g->SetCutMode(false);
    for (int i = 0; i < 40; ++i) f.e->Printf(f.back, &font, 0, i, 0x1, text.c_str());
    std::string huge(150000, 'y');  // larger than one buffer
    f.e->Printf(f.back, &font, 0, 0, 0x2, huge.c_str());
    ASSERT_EQ(41u, f.e->GetRecordCount());
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(0, std::strcmp(text.c_str(), reinterpret_cast<const ZRE_TEXTPARAM*>(f.e->GetRecordNode(i)->param)->pText));
    EXPECT_EQ(huge.size(), reinterpret_cast<const ZRE_TEXTPARAM*>(f.e->GetRecordNode(40)->param)->nTextBytes);
    EXPECT_EQ(41, f.e->Render());
}

// Each frame records three nodes: the clear, a and b. The second identical frame replays none and
// presents nothing. Moving a replays only the clear and a: the pixel at x = 14 shows a, x = 4 is
// background again, and b is unchanged.
TEST(RenderEngineFrames, UnchangedFramesReplayNothing) {
    Fixture f;
    ZSprite* a = SolidSprite(f.g.get(), 8, 8, 0x1111);
    ZSprite* b = SolidSprite(f.g.get(), 8, 8, 0x2222);
    auto frame = [&](LONG ax) {
        f.g->ClearBackScreen(0x0F0F);
        a->Draw(ax, 4);
        b->Draw(50, 30);
    };
    frame(4);
    EXPECT_EQ(3, f.e->Render());
    frame(4);
    f.presented.clear();
    EXPECT_EQ(0, f.g->Render());
    EXPECT_TRUE(f.presented.empty()) << "nothing replayed, nothing presented";

    // Moving a by 10 pixels redraws the background and a; b, far away, stays.
    frame(14);
    EXPECT_EQ(2, f.e->Render());
    EXPECT_EQ(0x1111, SpriteRow16(f.back, 4)[14]);
    EXPECT_EQ(0x0F0F, SpriteRow16(f.back, 4)[4]);
    EXPECT_EQ(0x2222, SpriteRow16(f.back, 30)[50]);

    frame(14);
    // Redraw forces a full replay even though every record matches the last frame.
    f.g->Redraw();
    EXPECT_EQ(3, f.e->Render()) << "after Redraw every node is replayed";

    // Dropped recordings are not replayed.
    frame(20);
    // Clear drops the frame's recordings, so Render has nothing to replay and returns 0.
    f.g->Clear();
    EXPECT_EQ(0, f.e->Render());

    // With cut mode off, records are not compared with the last frame's, so the second identical
    // frame is still replayed in full.
    f.g->SetCutMode(false);
    for (int i = 0; i < 2; ++i) {
        frame(14);
        EXPECT_EQ(3, f.e->Render()) << "without cut mode every node is replayed";
    }
    f.g->ReleaseZSprite(a);
    f.g->ReleaseZSprite(b);
}

// Writing a's pixels directly leaves the records unchanged, so the next frame replays nothing and
// the back screen keeps 0x1111. Updata marks a as changed, and the nodes that read it are replayed
// with 0x3333.
TEST(RenderEngineFrames, UpdateRedrawsTheReadersOfAChangedSprite) {
    Fixture f;
    ZSprite* a = SolidSprite(f.g.get(), 8, 8, 0x1111);
    auto frame = [&] {
        f.g->ClearBackScreen(0);
        a->Draw(4, 4);
    };
    frame();
    f.e->Render();
    gfxtest::Fill(a->GetData(), 0x3333);
    frame();
    EXPECT_EQ(0, f.e->Render()) << "a direct change is not seen without Updata";
    EXPECT_EQ(0x1111, SpriteRow16(f.back, 5)[5]);
    a->Updata();
    frame();
    EXPECT_GE(f.e->Render(), 1);
    EXPECT_EQ(0x3333, SpriteRow16(f.back, 5)[5]);
    f.g->ReleaseZSprite(a);
}

TEST(RenderEngineFrames, ABufferIsKnownByIdentityNotByAddress) {
    // A buffer freed and another made at the same address with the same
    // size must not pass for the old one: nodes compare serial numbers.
    Fixture f;
    ZSprite* a = SolidSprite(f.g.get(), 8, 8, 0x1111);
    auto frame = [&] {
        f.g->ClearBackScreen(0);
        a->Draw(4, 4);
    };
    frame();
    f.e->Render();
    // What a reused address looks like: same pointer, new pixels, new identity.
    gfxtest::Fill(a->GetData(), 0x4444);
    // The pointer stays the same but the serial differs, so the node no longer matches last
    // frame's and the new pixels are drawn.
    a->GetData()->qwSerial += 1000000;
    frame();
    EXPECT_GE(f.e->Render(), 1);
    EXPECT_EQ(0x4444, SpriteRow16(f.back, 5)[5]);
    f.g->ReleaseZSprite(a);
}

// ReleaseZSprite nulls the caller's pointer, but the data stays in the manager while a recorded
// node still names it. It is freed by the Render that drew it, which brings the count back to its
// starting value.
TEST(RenderEngineFrames, ABufferReleasedBeforeTheFrameIsDrawnThenFreed) {
    Fixture f;
    GdiSpriteManager* m = f.g->GetSpriteManager();
    const size_t before = m->GetCreatedCount();
    ZSprite* temp = SolidSprite(f.g.get(), 6, 6, 0x5555);
    SPRITE_DATA* data = temp->GetData();
    f.g->ClearBackScreen(0);
    temp->Draw(1, 1);
    f.g->ReleaseZSprite(temp);
    EXPECT_EQ(nullptr, temp);
    EXPECT_TRUE(m->IsCreated(data)) << "kept while the frame names it";
    f.e->Render();
    EXPECT_EQ(0x5555, SpriteRow16(f.back, 2)[2]);
    EXPECT_EQ(before, m->GetCreatedCount()) << "freed once the frame was rendered";
}

// The layer's two records (its clear and the copy of a) are replayed before the back screen's two,
// 4 in all. A new layer colour next frame makes the back screen's Draw of the layer replay too.
TEST(RenderEngineFrames, OtherSurfacesAreDrawnFirstAndTheirReadersRedrawn) {
    Fixture f;
    ZSprite* layer = f.g->CreateSprite(16, 16, OSTREL_COLOR_R5G6B5, 0);
    ZSprite* a = SolidSprite(f.g.get(), 4, 4, 0x1111);
    auto frame = [&](WORD layerColour) {
        layer->Clear(layerColour);
        layer->Blt(2, 2, a, 0, 0, 4, 4);
        f.g->ClearBackScreen(0);
        layer->Draw(10, 10);
    };
    frame(0x0202);
    EXPECT_EQ(4, f.e->Render());
    EXPECT_EQ(0x0202, SpriteRow16(f.back, 10)[10]);
    EXPECT_EQ(0x1111, SpriteRow16(f.back, 12)[12]);
    frame(0x0303);
    f.e->Render();
    EXPECT_EQ(0x0303, SpriteRow16(f.back, 10)[10]) << "the back screen follows the layer's new content";
    f.g->ReleaseZSprite(layer);
    f.g->ReleaseZSprite(a);
}

// The text's record is made while the font exists and the font is deleted before Render. Only the
// clear is replayed and counted, and the text's area keeps the background.
TEST(RenderEngineFrames, ATextWhoseFontIsDeletedBeforeItsFrameDrawsNothing) {
    Fixture f;
    auto* font = new gfxtest::TestFont(8, false);
    font->SetGraph(f.g.get());
    f.g->ClearBackScreen(0x0101);
    f.g->GetBackScreen()->Printf(font, 4, 4, 0xFFFF, "ab");
    delete font;
    EXPECT_EQ(1, f.e->Render());
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 20; ++x) ASSERT_EQ(0x0101, SpriteRow16(f.back, y)[x]) << x << "," << y;
}

// In frame 0 the layer is cleared after the back screen recorded its Draw, so that frame still
// shows 0x0202. Frames 1 and 2 record the same back-screen nodes, yet show the layer's new 0x0303.
TEST(RenderEngineFrames, ASurfaceDrawnAfterItWasReadIsShownNextFrame) {
    Fixture f;
    ZSprite* layer = SolidSprite(f.g.get(), 8, 8, 0x0202);
    for (int frame = 0; frame < 3; ++frame) {
        f.g->ClearBackScreen(0);
        layer->Draw(10, 10);
        if (frame == 0) layer->Clear(0x0303);  // after the back screen read it
        f.e->Render();
        EXPECT_EQ(frame == 0 ? 0x0202 : 0x0303, SpriteRow16(f.back, 12)[12]) << "frame " << frame;
    }
    f.g->ReleaseZSprite(layer);
}

// With the layer set as the cut sprite, its nodes are not replayed when unchanged. An identical
// second frame replays only the back screen's 2 nodes. Moving a to x = 8 on the layer shows at
// back-screen x = 18, and layer background shows at x = 12.
TEST(RenderEngineFrames, ALayerAsCutSpriteIsUpdatedBeforeItIsRead) {
    Fixture f;
    ZSprite* layer = f.g->CreateSprite(16, 16, OSTREL_COLOR_R5G6B5, 0);
    ZSprite* a = SolidSprite(f.g.get(), 4, 4, 0x1111);
    f.g->SetCutSpr(layer->GetData());
    auto frame = [&](LONG ax) {
        layer->Clear(0x0202);
        layer->Blt(ax, 2, a, 0, 0, 4, 4);
        f.g->ClearBackScreen(0x0707);
        layer->Draw(10, 10);
    };
    frame(2);
    EXPECT_EQ(4, f.e->Render());
    EXPECT_EQ(0x1111, SpriteRow16(f.back, 12)[12]);
    frame(2);
    EXPECT_EQ(2, f.e->Render()) << "the back screen's nodes are replayed in full, the layer's not at all";
    frame(8);
    f.e->Render();
    EXPECT_EQ(0x0202, SpriteRow16(f.back, 12)[12]);
    EXPECT_EQ(0x1111, SpriteRow16(f.back, 12)[18]);
    // RenderCut returns the number of cut-sprite nodes brought up to date, and after Render no
    // frame is open.
    EXPECT_EQ(0, f.e->RenderCut()) << "outside a frame there is nothing to bring up to date";
    f.g->ReleaseZSprite(layer);
    f.g->ReleaseZSprite(a);
}

// Only the first glyph drawn throws. Render catches the exception, writes three log lines, counts
// only the clear replayed before the throw and still clears the pending counts. The next frame is
// replayed whole, 3 nodes, although its records match.
TEST(RenderEngineFrames, AFaultDuringReplayIsLoggedAndTheNextFrameRecovers) {
    gfxtest::TempDir dir;
    Fixture f;
    // A font whose glyphs fault once, as a host's fault translator would report.
    struct FaultyFont : gfxtest::TestFont {
        FaultyFont() : TestFont(8, false) {}
        int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) override {
            if (fault) {
                fault = false;
                throw SE_Exception{0xC0000005u, nullptr, nullptr};
            }
            return TestFont::DrawChar(dst, x, y, colour, code);
        }
        bool fault = true;
    } font;
    auto frame = [&] {
        f.g->ClearBackScreen(0x0101);
        f.g->GetBackScreen()->Printf(&font, 4, 4, 0xFFFF, "ab");
        f.g->ClearBackScreen(40, 30, 8, 8, 0x0202);
    };
    frame();
    gfxtest::LogMark mark;
    EXPECT_EQ(1, f.e->Render()) << "the nodes before the fault were replayed";
    const std::vector<std::string> expected = {"---<<Exception>>---", "ZRenderEngine::Render()", "--->>Exception<<---"};
    EXPECT_EQ(expected, mark.Added());
    EXPECT_EQ(0u, f.back->dwPendingCount);
    frame();
    EXPECT_EQ(3, f.e->Render()) << "after a fault the next frame is drawn whole";
    EXPECT_EQ(0x0202, SpriteRow16(f.back, 31)[41]);
}

// A frame's nodes are compared with the last frame's as they are recorded.
// Whatever happens after that and before the frame is rendered must still
// be seen, exactly as a full redraw sees it.
TEST(RenderEngineFrames, WhatHappensBetweenRecordingAndRenderIsSeen) {
    // For each event, two devices record the same frame, render it, record it again and then meet
    // the event. inc uses cut mode and full does not, and the two back screens must then be equal
    // pixel for pixel.
    enum class Between { SpriteUpdated, Redraw, FontDeleted, CutSpriteChanged };
    struct Side {
        std::unique_ptr<ZGraphGDI> g = MakeDevice(64, 48);
        ZSprite* a = SolidSprite(g.get(), 8, 8, 0x1111);
        ZSprite* layer = SolidSprite(g.get(), 16, 16, 0x0606);
        gfxtest::TestFont* font = new gfxtest::TestFont(8, false);
        Side() { font->SetGraph(g.get()); }
        // font may already be null after the FontDeleted case; delete on null does nothing.
        ~Side() {
            delete font;
            g->ReleaseZSprite(a);
            g->ReleaseZSprite(layer);
        }
        void Record() {
            g->ClearBackScreen(0x0101);
            a->Draw(4, 4);
            if (font) g->GetBackScreen()->Printf(font, 20, 20, 0xFFFF, "ab");
            a->Draw(40, 8);
        }
    };
    for (Between what : {Between::SpriteUpdated, Between::Redraw, Between::FontDeleted, Between::CutSpriteChanged}) {
        SCOPED_TRACE(static_cast<int>(what));
        Side inc, full;
        full.g->SetCutMode(false);
        for (Side* s : {&inc, &full}) {
            s->Record();
            s->g->Render();
            s->Record();  // the same frame again: every node in step
            switch (what) {
            case Between::SpriteUpdated:
                gfxtest::Fill(s->a->GetData(), 0x3333);
                s->a->Updata();
                break;
            case Between::Redraw:
                s->g->Redraw();
                break;
            case Between::FontDeleted:
                delete s->font;
                s->font = nullptr;
                break;
            case Between::CutSpriteChanged:
                s->g->SetCutSpr(s->layer->GetData());
                break;
            }
        }
        // The record count is read before Render, since Render consumes the frame.
        const size_t recorded = inc.g->GetRenderEngine()->GetRecordCount();
        const int replayed = inc.g->GetRenderEngine()->Render();
        full.g->Render();
        EXPECT_TRUE(gfxtest::SamePixels(full.g->GetBackScreenData(), inc.g->GetBackScreenData()));
        if (what == Between::SpriteUpdated) { EXPECT_EQ(0x3333, SpriteRow16(inc.g->GetBackScreenData(), 5)[5]); }
        // After Redraw, every recorded node must have been replayed.
        if (what == Between::Redraw) { EXPECT_EQ(recorded, static_cast<size_t>(replayed)); }
        // The text was drawn at (20, 20), so (21, 22) lies inside it and keeps the background once
        // the font is gone.
        if (what == Between::FontDeleted) { EXPECT_EQ(0x0101, SpriteRow16(inc.g->GetBackScreenData(), 22)[21]); }
    }
}

// ---- the decisive test: incremental equals full ----

struct World {
    std::unique_ptr<ZGraphGDI> g;
    std::vector<ZSprite*> sprites;  // 16-bit images
    ZSprite* plane = nullptr;       // 8-bit alpha plane / mask
    ZSprite* layer = nullptr;       // a second surface
    std::unique_ptr<gfxtest::TestFont> solid, blended;
    // The destructor body runs before the members are destroyed, so g is still alive when each
    // sprite is released.
    ~World() {
        for (ZSprite*& s : sprites) g->ReleaseZSprite(s);
        g->ReleaseZSprite(plane);
        g->ReleaseZSprite(layer);
    }
};

// Object positions below range from -30 to kW + 5 and -30 to kH + 5, so objects can start past any
// edge of the screen.
constexpr LONG kW = 160, kH = 120;

// Everything here comes from one generator seeded with seed, so two worlds built with the same
// seed have identical sprites and plane.
std::unique_ptr<World> MakeWorld(unsigned seed) {
    auto w = std::make_unique<World>();
    w->g = MakeDevice(kW, kH);
    std::mt19937 rng(seed);
    for (int i = 0; i < 6; ++i) {
        ZSprite* s = w->g->CreateSprite(8 + static_cast<LONG>(rng() % 40), 6 + static_cast<LONG>(rng() % 30),
                                        OSTREL_COLOR_R5G6B5, 0);
        gfxtest::FillRandom(s->GetData(), rng, i % 2 ? 30 : 0);
        w->sprites.push_back(s);
    }
    w->plane = w->g->CreateSprite(48, 40, OSTREL_COLOR_ALPHA8, 0);
    gfxtest::FillRandom(w->plane->GetData(), rng);
    w->layer = w->g->CreateSprite(40, 30, OSTREL_COLOR_R5G6B5, 0);
    w->solid = std::make_unique<gfxtest::TestFont>(12, false);
    w->blended = std::make_unique<gfxtest::TestFont>(10, true);
    return w;
}

struct Obj {
    int kind;
    LONG x, y, w, h;
    int sprite;
    LONG l, t;
    BYTE level;
    WORD colour;
    std::string text;
};

// pick returns a value in the inclusive range [lo, hi]. w and h can be -2 to 0, so some source
// rectangles are empty or inverted.
Obj RandomObj(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return static_cast<LONG>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
    Obj o;
    o.kind = pick(0, 13);
    o.x = pick(-30, kW + 5);
    o.y = pick(-30, kH + 5);
    o.w = pick(-2, 60);
    o.h = pick(-2, 50);
    o.sprite = pick(0, 5);
    o.l = pick(-3, 10);
    o.t = pick(-3, 10);
    o.level = static_cast<BYTE>(rng());
    o.colour = static_cast<WORD>(rng());
    static const char* texts[] = {"ab", "a b\xb0\xa1", "\xb0\xa1\xb0\xa2x", "long text here", "q"};
    o.text = texts[rng() % 5];
    return o;
}

// r and b close the source rectangle: l = 3 with w = 10 gives r = 13.
void DrawObj(World& w, const Obj& o) {
    ZSprite* back = w.g->GetBackScreen();
    ZSprite* s = w.sprites[static_cast<size_t>(o.sprite)];
    const LONG r = o.l + o.w, b = o.t + o.h;
    switch (o.kind) {
    case 0:
        back->Blt(o.x, o.y, s, o.l, o.t, r, b);
        break;
    case 1:
        back->Blt_ck(o.x, o.y, s, o.l, o.t, r, b);
        break;
    case 2:
        back->Blt_alpha(o.x, o.y, s, o.l, o.t, r, b, o.level);
        break;
    case 3:
        back->Blt_alpha_ck(o.x, o.y, s, o.l, o.t, r, b, o.level);
        break;
    case 4:
        back->Blt_additive(o.x, o.y, s, o.l, o.t, r, b, o.level);
        break;
    case 5:
        back->Blt_alpha(o.x, o.y, s, o.l, o.t, r, b, w.plane);
        break;
    case 6:
        back->Blt_alpha(o.x, o.y, DWORD{o.colour}, o.l + 2, o.t + 2, r, b, w.plane);
        break;
    case 7:
        // The zoom source size comes from level and colour: level 40 gives width 3 + 10 = 13.
        back->Blt_zoom(o.x, o.y, o.w, o.h, s, o.l, o.t, 3 + o.level % 30, 2 + o.colour % 25);
        break;
    case 8:
        // The -30 and -25 offsets let lines run in either direction: w = 0 gives x2 = x - 30.
        back->Line(o.x, o.y, o.x + o.w - 30, o.y + o.h - 25, o.colour);
        break;
    case 9:
        // The low bit of level chooses between the solid and the blended font.
        back->Printf(o.level & 1 ? w.blended.get() : w.solid.get(), o.x, o.y, o.colour, "%s", o.text.c_str());
        break;
    case 10:
        back->Clear(o.x, o.y, o.w, o.h, o.colour);
        break;
    case 11:
        // A second surface drawn during the frame and then shown.
        w.layer->Clear(o.colour);
        w.layer->Blt_ck(o.l, o.t, s, 0, 0, 20, 20);
        back->Blt(o.x, o.y, w.layer, 0, 0, 40, 30);
        break;
    case 12:
        // The back screen copying a part of itself, as composed so far.
        back->Blt(o.x, o.y, back, o.l * 8, o.t * 6, o.l * 8 + o.w, o.t * 6 + o.h);
        break;
    case 13:
        // A second surface taking a part of the back screen, then shown.
        w.layer->Blt(0, 0, back, o.l * 8, o.t * 6, o.l * 8 + 40, o.t * 6 + 30);
        back->Blt(o.x, o.y, w.layer, 0, 0, o.w, o.h);
        break;
    }
}

// Two worlds built from the same seed draw the same objects for 70 frames, and only inc uses cut
// mode. Both are given each change, and their back screens are compared after every frame.
// GFX_RENDER_SEEDS adds that many seeds, starting at 1000.
TEST(RenderEngineFrames, IncrementalFramesEqualFullRedraws) {
    const char* many = getenv("GFX_RENDER_SEEDS");  // for longer local runs
    std::vector<unsigned> seeds = {11u, 22u, 33u, 44u, 55u};
    if (many)
        for (unsigned i = 0; i < static_cast<unsigned>(atoi(many)); ++i) seeds.push_back(1000 + i);
    size_t replayed = 0, recorded = 0;
    for (unsigned seed : seeds) {
        std::unique_ptr<World> inc = MakeWorld(seed), full = MakeWorld(seed);
        full->g->SetCutMode(false);
        // This separate generator drives the objects and changes; it is distinct from the one
        // MakeWorld used for the pixels.
        std::mt19937 rng(seed * 7919u);
        std::vector<Obj> objs;
        for (int i = 0; i < 14; ++i) objs.push_back(RandomObj(rng));
        WORD background = 0x0841;
        for (int frame = 0; frame < 70; ++frame) {
            // Changes between frames.
            const int changes = static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                const unsigned what = rng() % 10;
                // o is chosen before the branch, so each change draws from rng even when o goes
                // unused.
                Obj& o = objs[rng() % objs.size()];
                if (what < 4) {
                    o.x += static_cast<LONG>(rng() % 21) - 10;
                    o.y += static_cast<LONG>(rng() % 21) - 10;
                } else if (what == 4) {
                    o = RandomObj(rng);
                } else if (what == 5 && objs.size() > 3) {
                    objs.erase(objs.begin() + static_cast<long>(rng() % objs.size()));
                } else if (what == 6) {
                    objs.insert(objs.begin() + static_cast<long>(rng() % objs.size()), RandomObj(rng));
                } else if (what == 7) {
                    // Pixels changed directly, and announced.
                    const size_t i = rng() % 6;
                    // Reseeding with the same value gives both worlds the same new pixels, and
                    // both sprites are announced with Updata.
                    std::mt19937 pixels(static_cast<unsigned>(frame * 31 + i));
                    gfxtest::FillRandom(inc->sprites[i]->GetData(), pixels, 20);
                    pixels.seed(static_cast<unsigned>(frame * 31 + i));
                    gfxtest::FillRandom(full->sprites[i]->GetData(), pixels, 20);
                    inc->sprites[i]->Updata();
                    full->sprites[i]->Updata();
                } else if (what == 8) {
                    std::swap(objs[rng() % objs.size()], objs[rng() % objs.size()]);
                } else if (rng() % 4 == 0) {
                    background = static_cast<WORD>(rng());
                } else {
                    o.level = static_cast<BYTE>(rng());
                    o.colour = static_cast<WORD>(rng());
                }
            }
            for (World* w : {inc.get(), full.get()}) {
                w->g->ClearBackScreen(background);
                for (const Obj& o : objs) DrawObj(*w, o);
            }
            // Both totals are summed over all seeds for the check after the loop.
            recorded += inc->g->GetRenderEngine()->GetRecordCount();
            replayed += static_cast<size_t>(inc->g->GetRenderEngine()->Render());
            full->g->Render();
            ASSERT_TRUE(gfxtest::SamePixels(full->g->GetBackScreenData(), inc->g->GetBackScreenData()))
                << "seed " << seed << " frame " << frame;
        }
    }
    // The frames were drawn incrementally, not redrawn whole.
    EXPECT_LT(replayed, recorded * 3 / 4);
}

}  // namespace
