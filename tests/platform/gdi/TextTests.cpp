// Fonts, text drawing, DrawText layouts and glyph bitmaps.
#include "GdiTestSupport.h"

#include "platform/CodePage.h"

#include <memory>
#include <thread>
#include <vector>

using namespace gditest;

namespace {

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        m_song = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
        m_sans = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
        ASSERT_NE(m_song, nullptr);
        ASSERT_NE(m_sans, nullptr);
    }
    void TearDown() override {
        DeleteObject(m_song);
        DeleteObject(m_sans);
    }
    SIZE Extent(HDC dc, const char16_t* s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s, int(std::u16string(s).size()), &size);
        return size;
    }
    HFONT m_song = nullptr, m_sans = nullptr;
};

TEST_F(Text, SimSunStandInKeepsWindowsCellMetrics) {
    Canvas c(4, 4);
    SelectObject(c.dc(), m_song);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmAscent, 10);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    // "宋体" 12 as CreateFont(12, ...) asks for a 12-pixel cell too.
    HFONT cell = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, platform::Utf8ToGbk("宋体").c_str());
    SelectObject(c.dc(), cell);
    TEXTMETRICA tma{};
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &tma));
    EXPECT_EQ(tma.tmHeight, 12);
    char face[LF_FACESIZE];
    ASSERT_GT(GetTextFaceA(c.dc(), LF_FACESIZE, face), 0);
    EXPECT_EQ(std::string(face), platform::Utf8ToGbk("宋体"));
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(cell);

    // A Latin face: a larger cell than its em, as Windows reports.
    SelectObject(c.dc(), m_sans);
    ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_GE(tm.tmHeight, 16);
    EXPECT_LE(tm.tmHeight, 22);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 4);
}

TEST_F(Text, ExtentsOfAsciiAndGbkAgree) {
    Canvas c(4, 4);
    SelectObject(c.dc(), m_song);
    SIZE han = Extent(c.dc(), u"中");
    SIZE two = Extent(c.dc(), u"中文");
    SIZE ab = Extent(c.dc(), u"ab");
    EXPECT_GE(han.cx, 10);
    EXPECT_LE(han.cx, 14);
    EXPECT_EQ(two.cx, 2 * han.cx);
    EXPECT_LT(ab.cx, 2 * han.cx);
    EXPECT_EQ(han.cy, 12);
    // The same text in code page 936.
    std::string gbk = platform::Utf8ToGbk("中文ab");
    ASSERT_EQ(gbk.size(), 6u);
    SIZE a{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), gbk.data(), int(gbk.size()), &a));
    EXPECT_EQ(a.cx, two.cx + ab.cx);
    EXPECT_EQ(Extent(c.dc(), u"").cx, 0);
}

TEST_F(Text, TextOutInksInsideItsCellInTheTextColour) {
    Canvas c(60, 30, 0x00FFFFFF);
    SelectObject(c.dc(), m_song);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(0, 0, 0));
    ASSERT_TRUE(TextOutW(c.dc(), 5, 7, u"中A", 2));
    SIZE size = Extent(c.dc(), u"中A");
    RECT ink = c.Ink(0xFFFFFF);
    EXPECT_GE(ink.left, 5);
    EXPECT_GE(ink.top, 7);
    EXPECT_LE(ink.right, 5 + size.cx + 1);
    EXPECT_LE(ink.bottom, 7 + size.cy);
    EXPECT_GT(c.CountNot(0xFFFFFF), 20);
    bool black = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) black |= c.rgb(x, y) == 0;
    EXPECT_TRUE(black);

    // Opaque mode paints the whole cell in the background colour.
    c.Fill(0x00FFFFFF);
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), RGB(255, 0, 0));
    TextOutW(c.dc(), 0, 0, u"ab", 2);
    SIZE ab = Extent(c.dc(), u"ab");
    EXPECT_EQ(c.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(c.rgb(ab.cx - 1, ab.cy - 1), 0xFF0000u);
    EXPECT_EQ(c.rgb(ab.cx, 0), 0xFFFFFFu);

    // ETO_OPAQUE with no text is a fill; ETO_CLIPPED keeps text inside.
    c.Fill(0x00FFFFFF);
    RECT r{10, 10, 20, 15};
    SetBkColor(c.dc(), RGB(0, 255, 0));
    ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(c.CountNot(0xFFFFFF), 50);
    c.Fill(0x00FFFFFF);
    SetBkMode(c.dc(), TRANSPARENT);
    ExtTextOutW(c.dc(), 8, 8, ETO_CLIPPED, &r, u"中中中", 3, nullptr);
    RECT clipped = c.Ink(0xFFFFFF);
    EXPECT_GE(clipped.left, 10);
    EXPECT_LE(clipped.right, 20);
    EXPECT_LE(clipped.bottom, 15);
}

// Smoothed text over any background: each channel moves from the pixel's
// value towards the text colour's by the glyph's coverage, rounded half
// away from the pixel, v = d + ((t - d) * c +- 127) / 255, and the pixel's
// top byte stays; full coverage is the colour itself. The coverage is what
// white text leaves on black. Backgrounds vary pixel by pixel, so pixels
// next to each other blend apart, and the colours cover a channel above,
// below and equal to the background's, and both ends.
TEST_F(Text, SmoothedTextBlendsEachChannelByItsCoverage) {
    const int w = 90, h = 24;
    const char16_t text[] = u"Quick wavy 0@&%";
    const int length = int(std::u16string(text).size());
    auto draw = [&](Canvas& c, COLORREF colour) {
        SelectObject(c.dc(), m_sans);
        SetBkMode(c.dc(), TRANSPARENT);
        SetTextColor(c.dc(), colour);
        ASSERT_TRUE(TextOutW(c.dc(), 3, 2, text, length));
    };
    Canvas coverage(w, h, 0);
    draw(coverage, RGB(255, 255, 255));
    int partial = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = coverage.rgb(x, y);
            ASSERT_EQ(v, (v & 0xFF) * 0x010101u) << "white on black is grey";
            partial += (v & 0xFF) > 0 && (v & 0xFF) < 255;
        }
    ASSERT_GT(partial, 40) << "the font draws smoothed";

    auto background = [](int x, int y) {
        return uint32_t(x % 3 == 0 ? 0xFF000000u : 0) | uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
               uint32_t((x * 5 + y * 70) & 0xFF) << 8 | uint32_t((255 - x * 3 - y) & 0xFF);
    };
    auto blend = [](uint32_t d, uint32_t t, uint32_t c) {
        if (c == 0) return d;
        if (c == 255) return t;
        uint32_t out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int dv = int(d >> shift & 0xFF), tv = int(t >> shift & 0xFF);
            out |= uint32_t(dv + ((tv - dv) * int(c) + (tv > dv ? 127 : -127)) / 255) << shift;
        }
        return out;
    };
    for (COLORREF colour : {RGB(255, 255, 255), RGB(0, 0, 0), RGB(200, 40, 128), RGB(17, 250, 3)}) {
        SCOPED_TRACE(testing::Message() << "colour " << std::hex << colour);
        Canvas c(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) c.at(x, y) = background(x, y);
        draw(c, colour);
        const uint32_t t = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t expected = blend(background(x, y), t, coverage.rgb(x, y) & 0xFF);
                // The colour's own top byte is the surface's business where it is put whole.
                const uint32_t mask = (coverage.rgb(x, y) & 0xFF) == 255 ? 0xFFFFFFu : 0xFFFFFFFFu;
                if ((c.at(x, y) & mask) != (expected & mask)) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << c.at(x, y) << " not " << expected;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Text, DrawTextMeasuresWrapsAndAligns) {
    Canvas c(200, 100, 0x00FFFFFF);
    SelectObject(c.dc(), m_sans);
    SetBkMode(c.dc(), TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc(), &tm);
    const int line = tm.tmHeight;

    struct Case {
        const char16_t* text;
        UINT format;
        int width;  // of the rectangle given
        int lines;  // expected
    };
    const Case cases[] = {
        {u"Hello world", DT_SINGLELINE, 10, 1},
        {u"one\ntwo\r\nthree", DT_LEFT, 1000, 3},
        {u"one two three four five six", DT_WORDBREAK, 60, 0},  // 0: more than one, each fits
        {u"中文中文中文中文中文", DT_WORDBREAK, 50, 0},
        // A word wider than the line stays whole, unless an edit control's
        // breaking cuts it where the line is full.
        {u"http://example.com/a/rather/long/path", DT_WORDBREAK, 60, 1},
        {u"http://example.com/a/rather/long/path", DT_WORDBREAK | DT_EDITCONTROL, 60, 0},
        {u"", DT_LEFT, 100, 0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << "format " << cs.format << " width " << cs.width);
        RECT r{0, 0, cs.width, 0};
        int h = DrawTextW(c.dc(), cs.text, -1, &r, cs.format | DT_CALCRECT);
        EXPECT_EQ(h, r.bottom);
        EXPECT_EQ(h % line, 0);
        if (cs.lines > 0) {
            EXPECT_EQ(h / line, cs.lines);
        } else if (cs.text[0]) {
            EXPECT_GT(h / line, 1);
            EXPECT_LE(r.right, cs.width);
        } else {
            EXPECT_EQ(h, 0);
        }
    }
    // Without wrapping the rectangle takes the text's width.
    RECT r{5, 5, 6, 6};
    DrawTextW(c.dc(), u"Hello world", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(r.right - r.left, Extent(c.dc(), u"Hello world").cx);
    EXPECT_EQ(r.bottom - r.top, line);
    // Prefix marks vanish unless DT_NOPREFIX.
    RECT p{0, 0, 0, 0}, q{0, 0, 0, 0};
    DrawTextW(c.dc(), u"&File", -1, &p, DT_SINGLELINE | DT_CALCRECT);
    DrawTextW(c.dc(), u"&File", -1, &q, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(p.right, Extent(c.dc(), u"File").cx);
    EXPECT_EQ(q.right, Extent(c.dc(), u"&File").cx);

    // Centred both ways inside the rectangle.
    RECT box{0, 0, 200, 100};
    DrawTextW(c.dc(), u"Mid", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT ink = c.Ink(0xFFFFFF);
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 4);
    c.Fill(0x00FFFFFF);
    DrawTextW(c.dc(), u"Right", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    ink = c.Ink(0xFFFFFF);
    EXPECT_GE(ink.right, 195);
    EXPECT_LE(ink.right, 200);
    EXPECT_GE(ink.bottom, 100 - line);

    // A cut line ends in an ellipsis that stays inside even without clipping.
    c.Fill(0x00FFFFFF);
    RECT narrow{0, 0, 60, 30};
    DrawTextW(c.dc(), u"A rather long caption here", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    ink = c.Ink(0xFFFFFF);
    EXPECT_LE(ink.right, 60);
    EXPECT_GT(ink.right, 30);
    c.Fill(0x00FFFFFF);
    DrawTextW(c.dc(), u"A rather long caption here", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(c.Ink(0xFFFFFF).right, 60);
}

TEST_F(Text, GlyphOutlinesForAsciiAndGbk) {
    Canvas c(4, 4);
    SelectObject(c.dc(), m_song);
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    struct Case {
        UINT ch;
        UINT format;
        int maxLevel;
    };
    const Case cases[] = {{'A', GGO_BITMAP, 1}, {'A', GGO_GRAY8_BITMAP, 64}, {0xD6D0, GGO_BITMAP, 1},
                          {0xD6D0, GGO_GRAY8_BITMAP, 64}};  // 0xD6D0 is "中" in GBK
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << cs.ch << " format " << cs.format);
        GLYPHMETRICS gm{};
        DWORD size = GetGlyphOutlineA(c.dc(), cs.ch, cs.format, &gm, 0, nullptr, &identity);
        ASSERT_NE(size, GDI_ERROR);
        const DWORD stride = cs.format == GGO_BITMAP ? ((gm.gmBlackBoxX + 31) / 32) * 4 : (gm.gmBlackBoxX + 3) & ~3u;
        EXPECT_EQ(size, stride * gm.gmBlackBoxY);
        EXPECT_LE(gm.gmBlackBoxX, 14u);
        EXPECT_LE(gm.gmBlackBoxY, 14u);
        EXPECT_GE(gm.gmBlackBoxY, 5u);
        EXPECT_LE(gm.gmptGlyphOrigin.y, 12);
        if (cs.ch > 0xFF) {
            EXPECT_GE(gm.gmCellIncX, 10);
            EXPECT_GE(gm.gmBlackBoxX, 8u);
        } else {
            EXPECT_LT(gm.gmCellIncX, 10);
        }
        std::vector<BYTE> buf(size);
        ASSERT_EQ(GetGlyphOutlineA(c.dc(), cs.ch, cs.format, &gm, size, buf.data(), &identity), size);
        int covered = 0, top = 0;
        for (DWORD y = 0; y < gm.gmBlackBoxY; ++y) {
            for (DWORD x = 0; x < gm.gmBlackBoxX; ++x) {
                int v = cs.format == GGO_BITMAP ? (buf[y * stride + x / 8] >> (7 - x % 8)) & 1
                                                : buf[y * stride + x];
                EXPECT_LE(v, cs.maxLevel);
                covered += v > 0;
                top = std::max(top, v);
            }
        }
        EXPECT_GT(covered, int(gm.gmBlackBoxX * gm.gmBlackBoxY) / 8);
        // Smoothed glyphs need not reach full coverage; the 1-bit form does.
        if (cs.maxLevel == 1) EXPECT_EQ(top, 1);
        else EXPECT_GE(top, cs.maxLevel / 2);
        EXPECT_EQ(GetGlyphOutlineA(c.dc(), cs.ch, cs.format, &gm, size - 1, buf.data(), &identity), GDI_ERROR);
    }
    GLYPHMETRICS gm{};
    EXPECT_EQ(GetGlyphOutlineW(c.dc(), u' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_GT(gm.gmCellIncX, 0);
    const MAT2 twice{{0, 2}, {0, 0}, {0, 0}, {0, 2}};
    EXPECT_EQ(GetGlyphOutlineW(c.dc(), u'A', GGO_BITMAP, &gm, 0, nullptr, &twice), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(c.dc(), u'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

// A font's ASCII glyphs are made once and then drawn without taking its lock.
// The smoothed and the one-bit form of a character stay apart whichever is
// made first, and text drawn by several threads at once, while its glyphs are
// still being made, comes out as one thread draws it afterwards.
TEST_F(Text, AsciiGlyphsKeepTheirRenderingAndDrawAlikeOnAnyThread) {
    const char16_t text[] = u"Wag1 中x";
    const int length = 7;
    auto font = [](int height) {
        return CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    };
    auto draw = [&](HDC dc, HFONT f) {
        HGDIOBJ old = SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutW(dc, 2, 2, text, length);
        SelectObject(dc, old);
    };
    auto same = [](const Canvas& a, const Canvas& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.rgb(x, y) != b.rgb(x, y)) return false;
        return true;
    };

    // Smoothed only, on a font made afresh.
    HFONT first = font(-17);
    Canvas reference(90, 30, 0x00FFFFFF);
    draw(reference.dc(), first);
    DeleteObject(first);
    int grey = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x) grey += reference.rgb(x, y) != 0xFFFFFF && reference.rgb(x, y) != 0;
    EXPECT_GT(grey, 10);

    // Afresh again: the one-bit forms first (a monochrome bitmap), then colour.
    HFONT second = font(-17);
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP bits = CreateBitmap(90, 30, 1, 1, nullptr);
    HGDIOBJ previous = SelectObject(mono, bits);
    PatBlt(mono, 0, 0, 90, 30, WHITENESS);
    draw(mono, second);
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x) inked += GetPixel(mono, x, y) == RGB(0, 0, 0);
    EXPECT_GT(inked, 20);
    Canvas after(90, 30, 0x00FFFFFF);
    draw(after.dc(), second);
    EXPECT_TRUE(same(after, reference));
    SelectObject(mono, previous);
    DeleteObject(bits);
    DeleteDC(mono);
    DeleteObject(second);

    // Four threads on one new font at once.
    HFONT shared = font(-19);
    std::vector<std::unique_ptr<Canvas>> canvases;
    for (int t = 0; t < 4; ++t) canvases.push_back(std::make_unique<Canvas>(90, 30, 0x00FFFFFF));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                canvases[size_t(t)]->Fill(0x00FFFFFF);
                draw(canvases[size_t(t)]->dc(), shared);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    Canvas single(90, 30, 0x00FFFFFF);
    draw(single.dc(), shared);
    EXPECT_GT(single.CountNot(0xFFFFFF), 20);
    for (const auto& c : canvases) EXPECT_TRUE(same(*c, single));
    DeleteObject(shared);
}

}  // namespace
