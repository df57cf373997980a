// The kit's font: creation rules, widths, and the shortening rule of
// DrawTextL checked with exact (fixed) glyph widths and then on a real face.
#include "controls/CODFont.h"

#include "support/DibCanvas.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

using COD::CODFont;

// Widths per UTF-16 unit: wide glyphs 'W' and CJK, dots and blanks as given.
struct FixedFont {
    // Pixel widths for each kind of UTF-16 unit; the cases choose them so every expected result
    // can be worked out by hand.
    int normal, wide, dot, blank;
    int operator()(const std::u16string& s) const {
        int w = 0;
        // A unit is tested as a dot, then a blank, then a wide unit. Any unit at or above 0x4E00
        // counts as wide, and that includes both halves of a surrogate pair.
        for (char16_t c : s) w += c == u'.' ? dot : c == u' ' ? blank : (c == u'W' || c >= 0x4E00) ? wide : normal;
        return w;
    }
};

// The expected results fit one cut rule: cut (full width minus the room) divided by the blank
// width, plus 4 units. The CJK case gives (36 - 10) / 6 + 4 = 8, more than its 3 units, so all are
// cut. The "WWWWWW" case gives (120 - 60) / 100 + 4 = 4, which keeps "WW..." at 70 pixels; that is
// too wide, so one more is dropped. In the pair case, (100 - 95) / 10 + 4 = 4 keeps 6 units,
// ending on a high surrogate, so the whole pair goes.
TEST(KitFont, DrawTextLShortensToFitAndNeverSplitsASurrogatePair) {
    // font sets the unit widths, shown is the expected result, and why is printed when a case
    // fails.
    struct Case { const char16_t* text; int width; FixedFont font; const char16_t* shown; const char* why; };
    const Case cases[] = {
        {u"abc", 40, {12, 12, 4, 6}, u"abc", "fits: unchanged"},
        {u"abc", 36, {12, 12, 4, 6}, u"abc", "exactly as wide: unchanged"},
        {u"abcdefghij", 40, {6, 6, 6, 6}, u"abc...", "cut (60 - 40) / 6 + 4 = 7"},
        {u"\u795D\u795D\u795D", 10, {12, 12, 4, 6}, u"...", "the estimate (8) exceeds the text: clamped"},
        {u"WWWWWW", 60, {10, 20, 10, 100}, u"W...", "the estimate leaves it too wide: one more dropped"},
        {u"abcde\U0001D11Efgh", 95, {10, 10, 1, 10}, u"abcde...", "the cut falls inside a pair: the pair goes whole"},
        {u"WW", 2, {10, 20, 10, 10}, u"...", "nothing fits: the dots alone"},
    };
    for (const Case& c : cases) {
        // Ellipsize takes the measuring function as an argument, so the rule is checked with no
        // device context or real face.
        std::u16string shown = CODFont::Ellipsize(c.text, c.width, c.font);
        EXPECT_EQ(shown, std::u16string(c.shown)) << c.why;
    }
}

TEST(KitFont, CreationRulesAndWidths) {
    CODFont font;
    // Before any CreateFontW, the only requirement on GetFontWidth is that it gives the same
    // answer twice.
    EXPECT_EQ(font.GetFontWidth("abc"), font.GetFontWidth("abc"));
    // A refused creation returns 0 and leaves no GDI handle behind.
    EXPECT_EQ(font.CreateFontW("", 12, false, 0), 0) << "an empty face fails";
    EXPECT_EQ(font.GetSafeHandle(), nullptr);
    // The no-argument form builds the default font; the checks that follow fix its height,
    // underline, charset, face and colour.
    ASSERT_EQ(font.CreateFontW(), 1);
    EXPECT_EQ(font.GetColour(), 0xFFFFFFFFu);
    LOGFONTW lf{};
    ASSERT_TRUE(font.GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    // lfFaceName is 16-bit WCHAR on Windows, so it can be read as char16_t.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)), u"\u5B8B\u4F53");
    HGDIOBJ handle = font.GetSafeHandle();
    // A second CreateFontW still reports 1, but it keeps the first handle and ignores the new
    // face, size, underline and colour.
    EXPECT_EQ(font.CreateFontW("Arial", 30, true, 5), 1) << "an existing font stays";
    EXPECT_EQ(font.GetSafeHandle(), handle);

    EXPECT_EQ(font.GetFontWidth(""), 0u);
    EXPECT_EQ(font.GetFontWidth(nullptr), 0u);
    const UINT one = font.GetFontWidth("a");
    EXPECT_GT(one, 0u);
    EXPECT_GT(font.GetFontWidth("aaaa"), one);
    // A full-width character is square in the default font.
    std::string zhu = platform::Utf8ToGbk("祝");
    EXPECT_EQ(font.GetFontWidth(zhu.c_str()), 12u);

    CODFont underlined;
    // The face name is also passed in code page 936; underline true gives lfUnderline 1, and the
    // last argument becomes the colour.
    ASSERT_EQ(underlined.CreateFontW(platform::Utf8ToGbk("宋体").c_str(), 12, true, 0x123456), 1);
    ASSERT_TRUE(underlined.GetLogFont(&lf));
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(underlined.GetColour(), 0x123456u);
}

TEST(KitFont, DrawingOnAFaceStaysInItsRectangleAndRestoresTheDc) {
    CODFont font;
    ASSERT_EQ(font.CreateFontW(), 1);
    testsupport::DibCanvas canvas(120, 20, 0xFFFFFF);
    CDC* dc = CDC::FromHandle(canvas.dc());
    // A sentinel text colour, checked after drawing, shows that DrawTextL restores the colour it
    // changed.
    const COLORREF oldColour = dc->SetTextColor(RGB(1, 2, 3));
    (void)oldColour;
    // The font selected before drawing must be selected again once DrawTextL returns.
    HGDIOBJ oldFont = GetCurrentObject(canvas.dc(), OBJ_FONT);

    // The rectangle is 40 pixels wide and the caption is far wider. With DT_NOCLIP, any
    // unshortened overflow would show up in the ink bounds.
    CRect rect(10, 2, 50, 18);
    const char* text = "a long caption that cannot fit";
    ASSERT_EQ(font.DrawTextL(dc, text, rect, DT_LEFT | DT_SINGLELINE | DT_NOCLIP, RGB(0, 0, 0)), 1);
    // Ink is the bounding box of every pixel that differs from the white fill.
    RECT ink = canvas.Ink(0xFFFFFF);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 50) << "the shortened text fits";
    EXPECT_GT(canvas.CountNot(0xFFFFFF), 0);
    EXPECT_EQ(dc->GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), oldFont);

    canvas.Fill(0xFFFFFF);
    // Each of the three draw calls returns 0 for empty text and leaves the canvas untouched.
    EXPECT_EQ(font.DrawTextL(dc, "", rect, DT_LEFT, 0), 0);
    EXPECT_EQ(font.DrawTextA(dc, "", rect, DT_LEFT, 0), 0);
    EXPECT_EQ(font.DrawTextW(dc, "", 0, 0, 0), 0);
    EXPECT_EQ(canvas.CountNot(0xFFFFFF), 0);

    // DrawTextW draws at a point. The ink must start at x = 70 and reach no further than the
    // measured width plus one pixel.
    ASSERT_EQ(font.DrawTextW(dc, "ab", 70, 4, RGB(255, 0, 0)), 1);
    ink = canvas.Ink(0xFFFFFF);
    EXPECT_GE(ink.left, 70);
    EXPECT_LE(ink.right, 70 + LONG(font.GetFontWidth("ab")) + 1);
    // CDC::FromHandle made a temporary CDC, and this frees it before the canvas is destroyed.
    AfxDeleteTempDCMap();
}

}  // namespace
