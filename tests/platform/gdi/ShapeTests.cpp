// Fills, frames, lines, edges and clipping.
#include "GdiTestSupport.h"

using namespace gditest;

namespace {

TEST(Shapes, FillAndFrameCoverExactlyTheirRectangles) {
    // In this file, rgb(x, y) gives red in the high byte, so RGB(0, 0, 255) reads back as
    // 0x0000FF.
    Canvas c(6, 6, 0);
    RECT r{1, 1, 4, 5};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(FillRect(c.dc(), &r, red));
    RECT ink = c.Ink(0);
    EXPECT_EQ(ink.left, 1);
    EXPECT_EQ(ink.top, 1);
    EXPECT_EQ(ink.right, 4);
    EXPECT_EQ(ink.bottom, 5);
    // The rectangle spans 3 columns by 4 rows, which is 12 pixels, and no pixel outside it is
    // touched.
    EXPECT_EQ(c.CountNot(0), 12);

    // A system colour index plus one stands for its brush.
    c.Fill(0);
    // Instead of a brush handle, FillRect receives a system colour index plus one.
    ASSERT_TRUE(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)));
    EXPECT_EQ(c.rgb(2, 2), Px(GetSysColor(COLOR_WINDOW)));

    c.Fill(0);
    ASSERT_TRUE(FrameRect(c.dc(), &r, red));
    // The frame covers all 12 pixels except the 1x2 interior, leaving 10.
    EXPECT_EQ(c.CountNot(0), 3 * 4 - 1 * 2);  // border of a 3x4 rectangle
    EXPECT_EQ(c.rgb(2, 2), 0u);
    DeleteObject(red);
}

TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Canvas c(6, 6, 0x00FFFFFF);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(c.dc(), pen);
    SelectObject(c.dc(), brush);
    // The outline covers x 1..4 and y 1..3; the brush fills only x 2..3 on row 2.
    ASSERT_TRUE(Rectangle(c.dc(), 1, 1, 5, 4));
    EXPECT_EQ(c.rgb(1, 1), 0x0000FFu);
    EXPECT_EQ(c.rgb(4, 3), 0x0000FFu);  // right and bottom edges are right-1, bottom-1
    EXPECT_EQ(c.rgb(2, 2), 0x00FF00u);
    // x = 5 and y = 4 are the exclusive right and bottom bounds, so they stay white.
    EXPECT_EQ(c.rgb(5, 2), 0xFFFFFFu);
    EXPECT_EQ(c.rgb(2, 4), 0xFFFFFFu);
    // The stock objects are selected back in so that pen and brush are no longer selected when
    // they are deleted.
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(Shapes, LinesStopBeforeTheirEndAndDashesLeaveGaps) {
    Canvas c(40, 3, 0);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(c.dc(), white);
    MoveToEx(c.dc(), 0, 0, nullptr);
    // The end point is excluded, so pixels x 0..4 are drawn and (5,0) stays black.
    ASSERT_TRUE(LineTo(c.dc(), 5, 0));
    EXPECT_EQ(c.CountNot(0), 5);
    EXPECT_EQ(c.rgb(5, 0), 0u);
    POINT pos;
    GetCurrentPositionEx(c.dc(), &pos);
    // LineTo leaves the current position at the end point, even though that point is not drawn.
    EXPECT_EQ(pos.x, 5);

    HPEN dash = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
    SelectObject(c.dc(), dash);
    // In transparent mode the gaps keep the canvas colour, so counting non-black pixels separates
    // dashes from gaps.
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 2, nullptr);
    LineTo(c.dc(), 40, 2);
    int on = 0;
    for (int x = 0; x < 40; ++x) on += c.rgb(x, 2) != 0;
    EXPECT_GT(on, 0);
    EXPECT_LT(on, 40);
    // The pattern starts with a dash at the start point.
    EXPECT_NE(c.rgb(0, 2), 0u);
    SelectObject(c.dc(), old);
    DeleteObject(white);
    DeleteObject(dash);
}

TEST(Shapes, RaisedEdgeIsLightAboveAndDarkBelow) {
    Canvas c(6, 6, 0);
    RECT r{0, 0, 6, 6};
    // EDGE_RAISED draws two rings: light and dark shadow on the outside, highlight and shadow
    // inside. BF_MIDDLE fills the rest with the face colour.
    ASSERT_TRUE(DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    EXPECT_EQ(c.rgb(0, 2), Px(GetSysColor(COLOR_3DLIGHT)));
    EXPECT_EQ(c.rgb(5, 2), Px(GetSysColor(COLOR_3DDKSHADOW)));
    EXPECT_EQ(c.rgb(1, 2), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(c.rgb(4, 2), Px(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(c.rgb(2, 5), Px(GetSysColor(COLOR_3DDKSHADOW)));
    EXPECT_EQ(c.rgb(2, 2), Px(GetSysColor(COLOR_BTNFACE)));
    // BF_ADJUST shrinks r by the two-pixel border on each side, so 0..6 becomes 2..4.
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 4);
}

TEST(Clip, ClipRegionsLimitDrawingAndAreReported) {
    Canvas c(10, 10, 0);
    RECT all{0, 0, 10, 10};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

    // Clipping to 2..8 leaves a 6x6 square of 36 pixels; cutting out the 2x2 hole at 4..6 makes it
    // complex.
    EXPECT_EQ(IntersectClipRect(c.dc(), 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(c.dc(), 4, 4, 6, 6), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 8);
    RECT hole{4, 4, 6, 6}, edge{7, 7, 9, 9}, outside{8, 8, 10, 10};
    // hole lies entirely in the excluded area, edge overlaps the square at (7,7), and outside
    // starts at x 8, the exclusive edge.
    EXPECT_FALSE(RectVisible(c.dc(), &hole));
    EXPECT_TRUE(RectVisible(c.dc(), &edge));
    EXPECT_FALSE(RectVisible(c.dc(), &outside));
    FillRect(c.dc(), &all, white);
    // FillRect over the whole canvas paints only the clipped area: 36 minus 4.
    EXPECT_EQ(c.CountNot(0), 36 - 4);
    EXPECT_EQ(c.rgb(5, 5), 0u);

    // A selected region replaces the clip; null removes it.
    HRGN rgn = CreateRectRgn(0, 0, 1, 10);
    // The clip becomes just the column x = 0, so the fill paints 10 pixels.
    EXPECT_EQ(SelectClipRgn(c.dc(), rgn), SIMPLEREGION);
    c.Fill(0);
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 10);
    // RGN_OR widens it.
    HRGN more = CreateRectRgn(9, 0, 10, 1);
    // Adding the single pixel (9,0) gives two separate pieces and 11 pixels.
    EXPECT_EQ(ExtSelectClipRgn(c.dc(), more, RGN_OR), COMPLEXREGION);
    c.Fill(0);
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 11);
    // With no clip region, the full 100-pixel canvas is painted.
    EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
    c.Fill(0);
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 100);
    // The viewport origin moves drawing, not the device clip.
    SetViewportOrgEx(c.dc(), 3, 0, nullptr);
    c.Fill(0);
    RECT one{0, 0, 1, 1};
    FillRect(c.dc(), &one, white);
    EXPECT_EQ(c.rgb(3, 0), 0xFFFFFFu);
    DeleteObject(rgn);
    DeleteObject(more);
}

TEST(Pixels, SetAndGetPixelRespectTheSurface) {
    Canvas c(3, 3, 0);
    EXPECT_EQ(SetPixel(c.dc(), 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc(), 1, 1), RGB(1, 2, 3));
    EXPECT_EQ(c.rgb(1, 1), 0x010203u);
    // x = 3 is one past the right edge of the 3-wide canvas.
    EXPECT_EQ(GetPixel(c.dc(), 3, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc(), -1, 0, 0), CLR_INVALID);
    // On a monochrome bitmap a colour becomes black or white.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mem, mono);
    EXPECT_EQ(SetPixel(mem, 0, 0, RGB(200, 220, 210)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(mem, 1, 0, RGB(20, 60, 10)), RGB(0, 0, 0));
    // The bitmap is deselected before the DC and bitmap are deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(mono);
}

}  // namespace

namespace {

TEST(Extremes, FarCoordinatesAndSizesDrawNothingAndEndQuickly) {
    Canvas c(4, 4, 0);
    // These values sit 15 inside the int limits, so most coordinate additions come close to
    // overflowing.
    const int big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    RECT huge{small, small, big, big};
    EXPECT_TRUE(FillRect(c.dc(), &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    // All 16 canvas pixels are painted and nothing else; the fill is limited to the surface.
    EXPECT_EQ(c.CountNot(0), 16);  // covers the canvas, nothing more
    c.Fill(0);
    // These calls check only that they return TRUE and finish, even with far destinations and huge
    // stretch factors.
    EXPECT_TRUE(BitBlt(c.dc(), big, big, 100, 100, c.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(PatBlt(c.dc(), small, small, big, big, WHITENESS));
    EXPECT_TRUE(StretchBlt(c.dc(), 0, 0, big, big, c.dc(), 0, 0, 1, 1, SRCCOPY));
    // With this origin, logical (0,0) maps to device coordinates near INT32_MAX.
    SetViewportOrgEx(c.dc(), big, big, nullptr);
    RECT one{0, 0, 1, 1};
    EXPECT_TRUE(FillRect(c.dc(), &one, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    HRGN r = CreateRoundRectRgn(small, small, big, big, big, big);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    DeleteObject(r);
    // A height of INT32_MIN cannot be negated as an int; the resulting cell height must still be
    // bounded.
    HFONT f = CreateFontW(INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    SelectObject(c.dc(), f);
    TEXTMETRICW tm;
    EXPECT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_LE(tm.tmHeight, 4096);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

}  // namespace

namespace {

// Every sum of a coordinate and an origin or extent stays defined (the
// sanitizers abort on a signed overflow), and far calls answer sensibly.
TEST(Extremes, FarCoordinatesBesideOriginsStayDefined) {
    const int big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    Canvas c(4, 4, 0), src(4, 4, 0x00FFFFFF);
    // An origin of 100 means logical -100 maps to device 0, and adding 100 to big would go past
    // INT32_MAX.
    SetViewportOrgEx(c.dc(), 100, 100, nullptr);
    SetViewportOrgEx(src.dc(), 100, 100, nullptr);
    EXPECT_EQ(GetPixel(c.dc(), big, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc(), big, small, 0), CLR_INVALID);
    EXPECT_FALSE(PtVisible(c.dc(), big, 0));
    EXPECT_TRUE(BitBlt(c.dc(), -100, -100, 4, 4, src.dc(), big, 0, SRCCOPY));
    EXPECT_TRUE(TransparentBlt(c.dc(), -100, -100, 4, 4, src.dc(), big, 0, 4, 4, 0));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
    // BitBlt and TransparentBlt still report success, but AlphaBlend refuses a source outside the
    // bitmap.
    EXPECT_FALSE(AlphaBlend(c.dc(), -100, -100, 4, 4, src.dc(), big, 0, 4, 4, bf));  // source leaves the bitmap
    EXPECT_EQ(c.CountNot(0), 0);
    EXPECT_TRUE(TextOutA(c.dc(), big, big, "ab", 2));
    RECT whole{small, small, big, big};
    EXPECT_GT(DrawTextA(c.dc(), "ab", 2, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    EXPECT_EQ(c.CountNot(0), 0);  // the text is centred far from the canvas

    // Clip rectangles and regions reaching past the limits, moved by origins.
    EXPECT_EQ(IntersectClipRect(c.dc(), small, small, big, big), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(c.dc(), small, small, big, -98), SIMPLEREGION);  // leaves device rows 2 and 3
    RECT all{-100, -100, -96, -96};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Only device rows 2 and 3 remain, and each is 4 pixels wide.
    EXPECT_EQ(c.CountNot(0), 8);
    // A pen of INT32_MAX width must not overflow when its half-width is added to the corners.
    HPEN fat = CreatePen(PS_SOLID, INT32_MAX, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(c.dc(), fat);
    EXPECT_TRUE(Rectangle(c.dc(), -99, -99, -96, -96));
    SelectObject(c.dc(), oldPen);
    DeleteObject(fat);
    HRGN everything = CreateRectRgn(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(SelectClipRgn(c.dc(), everything), SIMPLEREGION);
    // The shift pushes the full-range clip entirely off the canvas.
    EXPECT_EQ(OffsetClipRgn(c.dc(), big, big), NULLREGION);  // moved off the canvas
    // After the first shift, the region starts above x = 0 yet still reaches (1 << 30) - 1.
    EXPECT_EQ(OffsetRgn(everything, big, 0), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(everything, (1 << 30) - 1, 0));
    EXPECT_FALSE(PtInRegion(everything, 0, 0));
    EXPECT_EQ(OffsetRgn(everything, big, 0), NULLREGION);  // pushed past the limit: nothing left
    DeleteObject(everything);
}

// A line from far off the surface walks only its visible part, and that
// part has the very pixels (dashes included) the whole walk would give.
TEST(Shapes, FarLinesDrawTheirVisiblePartExactly) {
    struct LineCase {
        POINT from, to;
        int style, bkMode;
    };
    const LineCase cases[] = {
        {{-1500, -900}, {20, 13}, PS_SOLID, OPAQUE},       // shallow, down-right
        {{-700, -1400}, {9, 19}, PS_DASH, TRANSPARENT},    // steep
        {{1100, 1300}, {-3, 2}, PS_DASHDOT, OPAQUE},       // steep, up-left
        {{-1300, 1000}, {18, -4}, PS_DOT, TRANSPARENT},    // shallow, up-right
        {{-1200, -1200}, {30, 30}, PS_DASHDOTDOT, OPAQUE}, // diagonal
    };
    for (const LineCase& lc : cases) {
        SCOPED_TRACE(testing::Message() << lc.from.x << "," << lc.from.y << " style " << lc.style);
        Canvas near(16, 16, 0), whole(1600, 1500, 0);
        // Pixel (x,y) of near is compared with pixel (x + shift.x, y + shift.y) of whole.
        const POINT shift{1500, 1450};  // puts every case wholly on `whole`
        SetViewportOrgEx(whole.dc(), shift.x, shift.y, nullptr);
        HPEN pen = CreatePen(lc.style, 1, RGB(255, 255, 255));
        // Both DCs get the same pen, background mode and colour, and end point, so any difference
        // comes from the clipped walk alone.
        for (HDC dc : {near.dc(), whole.dc()}) {
            SelectObject(dc, pen);
            SetBkMode(dc, lc.bkMode);
            SetBkColor(dc, RGB(0, 0, 255));
            MoveToEx(dc, lc.from.x, lc.from.y, nullptr);
            LineTo(dc, lc.to.x, lc.to.y);
            // The stock pen is selected back in so the new pen can be deleted.
            SelectObject(dc, GetStockObject(BLACK_PEN));
        }
        DeleteObject(pen);
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) differing += near.rgb(x, y) != whole.rgb(x + shift.x, y + shift.y);
        EXPECT_EQ(differing, 0);
        // The line must actually cross near, or the equality check above would pass trivially.
        EXPECT_GT(near.CountNot(0), 0);
    }

    // Across two hundred million pixels: only the canvas row is walked.
    Canvas c(8, 8, 0);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
    SelectObject(c.dc(), white);
    // The line runs across row 3, and only its 8 on-canvas pixels may be drawn.
    MoveToEx(c.dc(), -100000000, 3, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), 100000000, 3));
    EXPECT_EQ(c.CountNot(0), 8);
    // The full-range diagonal and the huge shapes below are checked only for success and for
    // finishing.
    MoveToEx(c.dc(), INT32_MIN, INT32_MIN, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), INT32_MAX, INT32_MAX));
    SelectObject(c.dc(), dashed);
    EXPECT_TRUE(Rectangle(c.dc(), -200000000, -200000000, 200000000, 200000000));
    RECT focus{-1000000000, -1000000000, 1000000000, 1000000000};
    EXPECT_TRUE(DrawFocusRect(c.dc(), &focus));
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(white);
    DeleteObject(dashed);
}

}  // namespace
