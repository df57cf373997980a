// DrawState: prefix text, the embossed disabled look, bitmaps, icons and
// callbacks, plain or as a shape in one colour.
#include "platform/CodePage.h"
#include "platform/GdiExtras.h"
#include "platform/Windows.h"
#include "support/DibCanvas.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using testsupport::DibCanvas;
using testsupport::Px;

namespace {

constexpr uint32_t kFace = 0x336699;

using Pixels = std::set<std::pair<int, int>>;

Pixels InkOf(const DibCanvas& c, uint32_t background) {
    Pixels out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.rgb(x, y) != background) out.insert({x, y});
    return out;
}

// The embossed look: the shape in the shadow colour, and where the shape
// moved one pixel right and down does not cover it, the highlight.
void ExpectEmbossed(const DibCanvas& disabled, const Pixels& shape) {
    ASSERT_FALSE(shape.empty());
    const uint32_t shadow = Px(GetSysColor(COLOR_3DSHADOW)), light = Px(GetSysColor(COLOR_3DHILIGHT));
    Pixels expectLight;
    for (auto [x, y] : shape) {
        EXPECT_EQ(disabled.rgb(x, y), shadow) << x << "," << y;
        if (!shape.count({x + 1, y + 1})) expectLight.insert({x + 1, y + 1});
    }
    for (auto [x, y] : expectLight) EXPECT_EQ(disabled.rgb(x, y), light) << x << "," << y;
    EXPECT_EQ(InkOf(disabled, kFace).size(), shape.size() + expectLight.size());
}

HFONT Font() { return CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, u"Arial"); }

TEST(DrawState, PrefixTextIsUnderlinedAndDisabledTextEmbossed) {
    HFONT font = Font();
    auto draw = [&](DibCanvas& c, const char16_t* text, UINT flags) {
        SelectObject(c.dc(), font);
        SetTextColor(c.dc(), RGB(0, 0, 0));
        SetBkMode(c.dc(), OPAQUE);
        SetBkColor(c.dc(), RGB(255, 0, 0));  // never shows: text goes on transparently
        return DrawStateW(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(text), 0, 4, 3, 0, 0, flags);
    };
    DibCanvas prefix(80, 24, kFace), plain(80, 24, kFace), literal(80, 24, kFace), drawn(80, 24, kFace);
    ASSERT_TRUE(draw(prefix, u"&Open", DST_PREFIXTEXT));
    ASSERT_TRUE(draw(plain, u"Open", DST_TEXT));
    ASSERT_TRUE(draw(literal, u"&Open", DST_TEXT));
    // The same as the text drawn with its prefix at that place.
    SelectObject(drawn.dc(), font);
    SetBkMode(drawn.dc(), TRANSPARENT);
    RECT at{4, 3, 80, 24};
    DrawTextW(drawn.dc(), u"&Open", -1, &at, DT_SINGLELINE | DT_NOCLIP);
    const Pixels prefixInk = InkOf(prefix, kFace), plainInk = InkOf(plain, kFace);
    EXPECT_EQ(prefixInk, InkOf(drawn, kFace));
    // The underline adds ink below the letters; '&' as text widens it.
    EXPECT_GT(prefixInk.size(), plainInk.size());
    for (const auto& p : plainInk) EXPECT_TRUE(prefixInk.count(p));
    EXPECT_GT(literal.Ink(kFace).right, plain.Ink(kFace).right);
    for (auto [x, y] : prefixInk) EXPECT_EQ(prefix.rgb(x, y), 0u) << x << "," << y;

    // Greyed: the same shape, embossed.
    DibCanvas disabled(80, 24, kFace);
    ASSERT_TRUE(draw(disabled, u"&Open", DST_PREFIXTEXT | DSS_DISABLED));
    ExpectEmbossed(disabled, prefixInk);

    // 8-bit text is code page 936; a length takes that many bytes.
    DibCanvas narrow(80, 24, kFace), wide(80, 24, kFace);
    const std::string gbk = platform::Utf8ToGbk("确定&X");
    SelectObject(narrow.dc(), font);
    ASSERT_TRUE(DrawStateA(narrow.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(gbk.c_str()), 4, 4, 3, 0, 0,
                           DST_TEXT));
    ASSERT_TRUE(draw(wide, u"确定", DST_TEXT));
    EXPECT_EQ(InkOf(narrow, kFace), InkOf(wide, kFace));
    DeleteObject(font);
}

TEST(DrawState, BitmapsIconsAndCallbacks) {
    // A 4x4 white bitmap with a dark 2x2 block at (1,1).
    uint32_t bits[16];
    for (uint32_t& b : bits) b = 0xFFFFFF;
    for (int i : {5, 6, 9, 10}) bits[i] = 0x202020;
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, bits);
    const Pixels block{{11, 11}, {12, 11}, {11, 12}, {12, 12}};

    DibCanvas normal(20, 20, kFace);
    ASSERT_TRUE(DrawStateW(normal.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 10, 10, 0, 0, DST_BITMAP));
    EXPECT_EQ(normal.Ink(kFace).left, 10);
    EXPECT_EQ(normal.Ink(kFace).right, 14);  // natural size
    EXPECT_EQ(normal.rgb(11, 11), 0x202020u);
    EXPECT_EQ(normal.rgb(10, 10), 0xFFFFFFu);

    DibCanvas disabled(20, 20, kFace);
    ASSERT_TRUE(DrawStateW(disabled.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 10, 10, 0, 0,
                           DST_BITMAP | DSS_DISABLED));
    ExpectEmbossed(disabled, block);

    // As a shape in the brush's colour.
    DibCanvas mono(20, 20, kFace);
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    ASSERT_TRUE(DrawStateW(mono.dc(), green, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 10, 10, 0, 0,
                           DST_BITMAP | DSS_MONO));
    EXPECT_EQ(InkOf(mono, kFace), block);
    EXPECT_EQ(mono.rgb(12, 12), 0x00C800u);
    DeleteObject(green);

    // An icon as DrawIcon draws it.
    const BYTE maskBits[4] = {0x00, 0x00, 0xC0, 0x00};  // top row opaque, bottom row transparent
    const uint32_t colourBits[4] = {0x0000FF, 0x0000FF, 0, 0};
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
    HBITMAP colour = CreateBitmap(2, 2, 1, 32, colourBits);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DibCanvas viaState(8, 8, kFace), viaIcon(8, 8, kFace);
    ASSERT_TRUE(DrawStateW(viaState.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 3, 3, 0, 0, DST_ICON));
    ASSERT_TRUE(DrawIcon(viaIcon.dc(), 3, 3, icon));
    EXPECT_EQ(InkOf(viaState, kFace), InkOf(viaIcon, kFace));
    EXPECT_EQ(viaState.rgb(3, 3), 0x0000FFu);
    DestroyIcon(icon);
    DeleteObject(mask);
    DeleteObject(colour);

    // A callback draws at the origin of the place asked, at the size asked.
    static SIZE seen;
    DRAWSTATEPROC proc = [](HDC dc, LPARAM, WPARAM, int cx, int cy) -> BOOL {
        seen = SIZE{cx, cy};
        RECT r{0, 0, cx, cy};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    };
    DibCanvas complex(20, 20, kFace);
    ASSERT_TRUE(DrawStateW(complex.dc(), nullptr, proc, 0, 0, 5, 6, 3, 2, DST_COMPLEX));
    EXPECT_EQ(seen.cx, 3);
    EXPECT_EQ(seen.cy, 2);
    const RECT ink = complex.Ink(kFace);
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.top, 6);
    EXPECT_EQ(ink.right, 8);
    EXPECT_EQ(ink.bottom, 8);
    // Drawing into a DC leaves its origin where it was.
    POINT origin{1, 1};
    GetViewportOrgEx(complex.dc(), &origin);
    EXPECT_EQ(origin.x, 0);

    // What cannot be drawn is refused.
    DibCanvas none(20, 20, kFace);
    EXPECT_FALSE(DrawStateW(nullptr, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 0, 0, 0, 0, DST_BITMAP));
    EXPECT_FALSE(DrawStateW(none.dc(), nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_TEXT));
    EXPECT_FALSE(DrawStateW(none.dc(), nullptr, nullptr, 0, 0, 0, 0, 4, 4, DST_COMPLEX));
    EXPECT_FALSE(DrawStateW(none.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 0, 0, 1 << 20, 4,
                            DST_BITMAP | DSS_DISABLED));
    EXPECT_TRUE(DrawStateW(none.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(u""), 0, 0, 0, 0, 0, DST_PREFIXTEXT));
    EXPECT_EQ(none.CountNot(kFace), 0);
    DeleteObject(bitmap);
}

}  // namespace
