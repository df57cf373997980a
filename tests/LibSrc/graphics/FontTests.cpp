// Fonts: the measuring and fitting rules, the glyph cache over made-up
// glyphs, the smooth font's atlas, and real faces through the platform.
#include "GraphicsTestUtil.h"
#include "TestFont.h"

#include "graphics/ZSmoothVectorFont.h"
#include "graphics/ZSprite.h"
#include "graphics/ZVectorFont.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using gfxtest::MakeDevice;

// Fonts own their DC, glyph bitmaps and atlas and are known to their
// device by address: a copy would free them twice.
static_assert(!std::is_copy_constructible_v<ZFont> && !std::is_copy_assignable_v<ZFont>);
static_assert(!std::is_copy_constructible_v<ZVectorFont> && !std::is_copy_assignable_v<ZVectorFont>);
static_assert(!std::is_copy_constructible_v<ZSmoothVectorFont> && !std::is_copy_assignable_v<ZSmoothVectorFont>);

TEST(FontText, MeasuringAndFitting) {
    gfxtest::TestFont f(12, false);
    const struct {
        const char* text;
        int width;
    } widths[] = {
        {"ab \xb0\xa1", 30},
        {"", 0},
        {"\x81\x40", 12},         // a GBK extension character is one wide character
        {"a\xb0", 6},             // a lead byte before the end is not a character
        {"\x81\x20x", 6 + 6 + 6}, // a lead byte without a valid trail stands alone
        {"\xff", 12},
    };
    for (const auto& c : widths) EXPECT_EQ(c.width, f.GetStringWidth(c.text)) << c.text;
    EXPECT_EQ(18, f.GetStringWidth("a b", 3));
    EXPECT_EQ(6, f.GetStringWidth("a b", 1));
    EXPECT_EQ(18, f.GetStringWidth("a\xb0\xa1", 2)) << "a character starting before n counts whole";

    EXPECT_EQ(2, f.GetStringEnd("abcd", 13));
    EXPECT_EQ(4, f.GetStringEnd("abcd", 100));
    EXPECT_EQ(1, f.GetStringEnd("a\xb0\xa1", 13));
    EXPECT_EQ(1, f.GetStringBegin("abc", 13));
    EXPECT_EQ(0, f.GetStringBegin("abc", 100));
    EXPECT_EQ(0, f.GetStringBegin("", 5));
    // Walking back never starts inside a two-byte character, GBK extension
    // trail bytes (below 0xA0) included.
    EXPECT_EQ(2, f.GetStringBegin("\x81\x40\x81\x40", 13));
    EXPECT_EQ(3, f.GetStringBegin("a\x81\x40\xb0\xa1", 13));
    EXPECT_EQ(0, f.GetStringBegin("\xb0", 13));
}

TEST(FontText, DrawingStopsAndWraps) {
    gfxtest::Buffer b = gfxtest::MakeBuffer(64, 40);
    gfxtest::TestFont f(12, false);
    f.DrawString(b.get(), 0, 0, 1, "abc", 5, false);
    EXPECT_EQ(0, f.draws) << "limit 5: the first character (6 wide) already passes it";
    f.DrawString(b.get(), 0, 0, 1, "abcd", 18, false);
    EXPECT_EQ(3, f.draws) << "x + width may reach the limit, not pass it";
    f.draws = 0;
    f.DrawString(b.get(), 10, 0, 1, "abcd", 22, true);
    EXPECT_EQ(4, f.draws);
    f.draws = 0;
    f.DrawString(b.get(), 0, 0, 1, "a \xb0");
    EXPECT_EQ(1, f.draws) << "blank not drawn, lone lead byte ends the text";
    f.draws = 0;
    f.Printf(b.get(), 0, 0, 1, "%s-%d", "x", 42);
    EXPECT_EQ(4, f.draws);
}

// The limit is an x on the destination: where the characters start counts,
// not only how wide each one is.
TEST(FontText, LimitIsWhereTheLineEnds) {
    class PlacingFont : public gfxtest::TestFont {
    public:
        PlacingFont() : TestFont(12, false) {}
        int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) override {
            placed.push_back(POINT{x, y});
            return TestFont::DrawChar(dst, x, y, colour, code);
        }
        std::vector<POINT> placed;
    };
    const struct {
        const char* name;
        LONG x;
        LONG limit;
        bool wrap;
        std::vector<std::pair<LONG, LONG>> placed;
    } cases[] = {
        {"starting right of 0, the limit cuts after two", 100, 113, false, {{100, 0}, {106, 0}}},
        {"a limit left of the start draws nothing", 100, 50, false, {}},
        {"wrapping goes back to the first x", 10, 22, true, {{10, 0}, {16, 0}, {10, 13}, {16, 13}}},
    };
    gfxtest::Buffer b = gfxtest::MakeBuffer(160, 40);
    for (const auto& c : cases) {
        PlacingFont f;
        f.DrawString(b.get(), c.x, 0, 1, "abcd", c.limit, c.wrap);
        std::vector<std::pair<LONG, LONG>> got;
        for (const POINT& p : f.placed) got.emplace_back(p.x, p.y);
        EXPECT_EQ(c.placed, got) << c.name;
    }
}

// Made-up glyphs: code c is (3 + c % 5) wide and (4 + c % 3) high, its
// origin one pixel right and at the ascent minus 1; bit (i, j) is set when
// (i + j + c) is even; grey levels are (7i + 5j + c) % 65.
class FakeGlyphs : public ZGlyphSource {
public:
    bool GetMetrics(int& height, int& ascent) override {
        height = 12;
        ascent = 10;
        return true;
    }
    DWORD GetGlyph(unsigned int code, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer) override {
        ++calls;
        if (code == 0xFE40) return GDI_ERROR;  // a character the face cannot give
        const int w = 3 + static_cast<int>(code % 5) + (code == 'W' ? 20 : 0), h = 4 + static_cast<int>(code % 3);
        const int stride = format == GGO_BITMAP ? ((w + 31) / 32) * 4 : (w + 3) & ~3;
        const DWORD need = static_cast<DWORD>(stride * h);
        gm->gmBlackBoxX = static_cast<UINT>(w);
        gm->gmBlackBoxY = static_cast<UINT>(h);
        gm->gmptGlyphOrigin = POINT{1, 9};
        gm->gmCellIncX = static_cast<SHORT>(w + 1);
        gm->gmCellIncY = 0;
        if (!buffer) return need;
        if (size < need) return GDI_ERROR;
        auto* out = static_cast<BYTE*>(buffer);
        std::memset(out, 0, need);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                if (format == GGO_BITMAP) {
                    if ((i + j + static_cast<int>(code)) % 2 == 0) out[j * stride + i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
                } else {
                    out[j * stride + i] = static_cast<BYTE>((7 * i + 5 * j + static_cast<int>(code)) % 65);
                }
            }
        return need;
    }
    int calls = 0;
};

TEST(VectorFont, CacheHitsMissesAndEviction) {
    auto* glyphs = new FakeGlyphs;
    ZVectorFont f(nullptr, std::unique_ptr<ZGlyphSource>(glyphs), 2);
    ASSERT_TRUE(f.IsInited());
    EXPECT_EQ(12, f.GetHeight());
    ZVectorFont::_node* a = f.GetData('a');
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(2, glyphs->calls) << "a size query, then the bitmap";
    EXPECT_EQ(a, f.GetData('a'));
    EXPECT_EQ(2, glyphs->calls) << "a hit asks nothing";
    ZVectorFont::_node* b = f.GetData('b');
    EXPECT_EQ(b, f.GetHead());
    EXPECT_EQ(a, f.GetData('a'));  // a is the most recent again
    // A third glyph refills the least recently used node: b's.
    ZVectorFont::_node* c = f.GetData('f');  // 'f' is smaller than 'b': the bitmap is reused
    EXPECT_EQ(b, c);
    EXPECT_EQ('f', static_cast<int>(c->code));
    const int before = glyphs->calls;
    f.GetData('a');
    EXPECT_EQ(before, glyphs->calls);
    f.GetData('b');
    EXPECT_EQ(before + 2, glyphs->calls) << "b was evicted";
    EXPECT_EQ(nullptr, f.GetData(0xFE40));
    EXPECT_EQ(12, f.GetWidth(0xB0A1));
    EXPECT_EQ(6, f.GetWidth('a'));
}

TEST(VectorFont, DrawCharPlotsTheGlyphClipped) {
    gfxtest::TempDir dir;
    ZVectorFont f(nullptr, std::make_unique<FakeGlyphs>(), 8);
    for (LONG x0 : {5L, -2L}) {
        for (LONG y0 : {3L, -3L}) {
            gfxtest::Buffer b = gfxtest::MakeBuffer(20, 16);
            gfxtest::Fill(b.get(), 0);
            const unsigned code = 'c';  // 99: 7 wide, 4 high
            EXPECT_EQ(6, f.DrawChar(b.get(), x0, y0, 0x1F0F, code));
            // Glyph top-left: (x + 1, y + (10 - 9)).
            const LONG gx = x0 + 1, gy = y0 + 1;
            for (LONG y = 0; y < 16; ++y)
                for (LONG x = 0; x < 20; ++x) {
                    const LONG i = x - gx, j = y - gy;
                    const bool on = i >= 0 && j >= 0 && i < 7 && j < 4 && (i + j + 99) % 2 == 0;
                    EXPECT_EQ(on ? 0x1F0F : 0, SpriteRow16(b.get(), y)[x]) << x0 << "," << y0 << " at " << x << "," << y;
                }
            RECT box;
            f.GetCharBox(code, x0, y0, box);
            EXPECT_EQ(gx, box.left);
            EXPECT_EQ(gy + 4, box.bottom);
        }
    }
    gfxtest::Buffer plane = gfxtest::MakeBuffer(8, 8, OSTREL_COLOR_ALPHA8);
    gfxtest::LogMark mark;
    f.DrawChar(plane.get(), 0, 0, 1, 'c');
    EXPECT_EQ(platform::Utf8ToGbk("ZVectorFont::DrawChar() 未定义的颜色模式！"), mark.Added().at(0));
    f.DrawChar(plane.get(), 0, 0, 1, 0xFE40);
    EXPECT_EQ(platform::Utf8ToGbk("ZVectorFont::GetData(c) 返回空指针！"), mark.Added().at(1));
}

TEST(SmoothFont, AtlasCellsAndBlackText) {
    auto g = MakeDevice(32, 32);
    ZSmoothVectorFont f(g.get(), std::make_unique<FakeGlyphs>(), 64, 32);
    ASSERT_TRUE(f.IsInited());
    EXPECT_EQ(12, f.GetCellSize());
    EXPECT_EQ(10u, f.GetCacheSize());  // 5 cells across, 2 down
    EXPECT_EQ(0x11u, f.GetAtlas()->GetData()->dwFlags);
    ZVectorFont::_node* n = f.GetData('d');  // 100: 3 wide, 5 high
    ASSERT_NE(nullptr, n);
    SPRITE_DATA* atlas = f.GetAtlas()->GetData();
    for (LONG j = 0; j < 12; ++j)
        for (LONG i = 0; i < 12; ++i) {
            const int level = (i < 3 && j < 5) ? (7 * i + 5 * j + 100) % 65 : 0;
            EXPECT_EQ(level ? (level - 1) * 4 : 0, SpriteRow8(atlas, n->cellY + j)[n->cellX + i]) << i << "," << j;
        }
    // Black is drawn as 1 through the atlas: a fully covered pixel becomes 1.
    ZSprite* dst = g->CreateSprite(16, 16, OSTREL_COLOR_R5G6B5, 0);
    gfxtest::Fill(dst->GetData(), 0xFFFF);
    f.DrawChar(dst->GetData(), 0, 0, 0, 'd');
    const BYTE a = SpriteRow8(atlas, n->cellY + 4)[n->cellX + 2];
    EXPECT_EQ(SpriteOps::BlendPixel(1, 0xFFFF, a), SpriteRow16(dst->GetData(), 1 + 4)[1 + 2]);
    // A glyph wider than its cell is cut to the cell.
    RECT box;
    f.GetCharBox('W', 0, 0, box);
    EXPECT_EQ(12, box.right - box.left);
    g->ReleaseZSprite(dst);
}

TEST(SmoothFont, FontsFollowTheLifeOfTheirDevice) {
    {
        // Deleted directly while the device lives: the device forgets them.
        auto g = MakeDevice(32, 32);
        delete new ZVectorFont(g.get(), std::make_unique<FakeGlyphs>(), 4);
        ZFont* smooth = new ZSmoothVectorFont(g.get(), std::make_unique<FakeGlyphs>(), 64, 32);
        g->SetDefaultFont(smooth);
        delete smooth;
        EXPECT_EQ(nullptr, g->GetDefaultFont());
    }
    // Made directly and outliving the device: detached, then deleted safely.
    ZSmoothVectorFont* smooth = nullptr;
    {
        auto g = MakeDevice(32, 32);
        smooth = new ZSmoothVectorFont(g.get(), std::make_unique<FakeGlyphs>(), 64, 32);
        ASSERT_TRUE(smooth->IsInited());
    }
    EXPECT_EQ(nullptr, smooth->GetGraph());
    EXPECT_EQ(nullptr, smooth->GetAtlas());
    delete smooth;
}

HFONT MakeFont(int height, const char* utf8Face) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       platform::Utf8ToGbk(utf8Face).c_str());
}

int CountNot(const SPRITE_DATA* p, WORD value) {
    int n = 0;
    for (LONG y = 0; y < p->nHeight; ++y)
        for (LONG x = 0; x < p->nWidth; ++x) n += SpriteRow16(p, y)[x] != value;
    return n;
}

TEST(RealFonts, AsciiAndChineseGlyphsAreDrawn) {
    auto g = MakeDevice(96, 32);
    HFONT latin = MakeFont(14, "DejaVu Sans");
    HFONT chinese = MakeFont(16, "宋体");
    ASSERT_NE(nullptr, latin);
    ASSERT_NE(nullptr, chinese);
    ZFont* plain = g->CreateFontW(latin);
    ZFont* smooth = g->CreateSmoothFont(chinese);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, smooth);
    EXPECT_GT(plain->GetHeight(), 10);
    ZSprite* back = g->GetBackScreen();
    g->ClearBackScreen(0);
    back->Printf(plain, 2, 2, 0xFFFF, "Hi");
    g->Render();
    const int ascii = CountNot(g->GetBackScreenData(), 0);
    EXPECT_GT(ascii, 8);
    g->ClearBackScreen(0);
    back->Printf(smooth, 2, 2, 0xFFFF, "%s", platform::Utf8ToGbk("汉字").c_str());
    g->Render();
    EXPECT_GT(CountNot(g->GetBackScreenData(), 0), 20);
    g->ReleaseZFont(plain);
    EXPECT_EQ(nullptr, plain);
    g->ReleaseZFont(smooth);
    DeleteObject(latin);
    DeleteObject(chinese);
}

TEST(RealFonts, FontsOutlivingTheirDeviceAreDetached) {
    HFONT face = MakeFont(12, "DejaVu Sans");
    ZFont* smooth = nullptr;
    {
        auto g = MakeDevice(16, 16);
        smooth = g->CreateSmoothFont(face);
        ASSERT_NE(nullptr, smooth);
    }
    EXPECT_EQ(nullptr, smooth->GetGraph());
    gfxtest::Buffer b = gfxtest::MakeBuffer(16, 16);
    smooth->DrawString(b.get(), 0, 0, 1, "x");  // draws nothing, touches nothing freed
    delete smooth;
    DeleteObject(face);
}

}  // namespace
