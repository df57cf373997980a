// Fills, frames, lines, edges and clipping.
#include "GdiTestSupport.h"

using namespace gditest;

namespace {

TEST(Shapes, FillAndFrameCoverExactlyTheirRectangles) {
    Canvas c(6, 6, 0);
    RECT r{1, 1, 4, 5};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(FillRect(c.dc(), &r, red));
    RECT ink = c.Ink(0);
    EXPECT_EQ(ink.left, 1);
    EXPECT_EQ(ink.top, 1);
    EXPECT_EQ(ink.right, 4);
    EXPECT_EQ(ink.bottom, 5);
    EXPECT_EQ(c.CountNot(0), 12);

    // A system colour index plus one stands for its brush.
    c.Fill(0);
    ASSERT_TRUE(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)));
    EXPECT_EQ(c.rgb(2, 2), Px(GetSysColor(COLOR_WINDOW)));

    c.Fill(0);
    ASSERT_TRUE(FrameRect(c.dc(), &r, red));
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
    ASSERT_TRUE(Rectangle(c.dc(), 1, 1, 5, 4));
    EXPECT_EQ(c.rgb(1, 1), 0x0000FFu);
    EXPECT_EQ(c.rgb(4, 3), 0x0000FFu);  // right and bottom edges are right-1, bottom-1
    EXPECT_EQ(c.rgb(2, 2), 0x00FF00u);
    EXPECT_EQ(c.rgb(5, 2), 0xFFFFFFu);
    EXPECT_EQ(c.rgb(2, 4), 0xFFFFFFu);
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
    ASSERT_TRUE(LineTo(c.dc(), 5, 0));
    EXPECT_EQ(c.CountNot(0), 5);
    EXPECT_EQ(c.rgb(5, 0), 0u);
    POINT pos;
    GetCurrentPositionEx(c.dc(), &pos);
    EXPECT_EQ(pos.x, 5);

    HPEN dash = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
    SelectObject(c.dc(), dash);
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 2, nullptr);
    LineTo(c.dc(), 40, 2);
    int on = 0;
    for (int x = 0; x < 40; ++x) on += c.rgb(x, 2) != 0;
    EXPECT_GT(on, 0);
    EXPECT_LT(on, 40);
    EXPECT_NE(c.rgb(0, 2), 0u);
    SelectObject(c.dc(), old);
    DeleteObject(white);
    DeleteObject(dash);
}

TEST(Shapes, RaisedEdgeIsLightAboveAndDarkBelow) {
    Canvas c(6, 6, 0);
    RECT r{0, 0, 6, 6};
    ASSERT_TRUE(DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    EXPECT_EQ(c.rgb(0, 2), Px(GetSysColor(COLOR_3DLIGHT)));
    EXPECT_EQ(c.rgb(5, 2), Px(GetSysColor(COLOR_3DDKSHADOW)));
    EXPECT_EQ(c.rgb(1, 2), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(c.rgb(4, 2), Px(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(c.rgb(2, 5), Px(GetSysColor(COLOR_3DDKSHADOW)));
    EXPECT_EQ(c.rgb(2, 2), Px(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 4);
}

TEST(Clip, ClipRegionsLimitDrawingAndAreReported) {
    Canvas c(10, 10, 0);
    RECT all{0, 0, 10, 10};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

    EXPECT_EQ(IntersectClipRect(c.dc(), 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(c.dc(), 4, 4, 6, 6), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 8);
    RECT hole{4, 4, 6, 6}, edge{7, 7, 9, 9}, outside{8, 8, 10, 10};
    EXPECT_FALSE(RectVisible(c.dc(), &hole));
    EXPECT_TRUE(RectVisible(c.dc(), &edge));
    EXPECT_FALSE(RectVisible(c.dc(), &outside));
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 36 - 4);
    EXPECT_EQ(c.rgb(5, 5), 0u);

    // A selected region replaces the clip; null removes it.
    HRGN rgn = CreateRectRgn(0, 0, 1, 10);
    EXPECT_EQ(SelectClipRgn(c.dc(), rgn), SIMPLEREGION);
    c.Fill(0);
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 10);
    // RGN_OR widens it.
    HRGN more = CreateRectRgn(9, 0, 10, 1);
    EXPECT_EQ(ExtSelectClipRgn(c.dc(), more, RGN_OR), COMPLEXREGION);
    c.Fill(0);
    FillRect(c.dc(), &all, white);
    EXPECT_EQ(c.CountNot(0), 11);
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
    EXPECT_EQ(GetPixel(c.dc(), 3, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc(), -1, 0, 0), CLR_INVALID);
    // On a monochrome bitmap a colour becomes black or white.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mem, mono);
    EXPECT_EQ(SetPixel(mem, 0, 0, RGB(200, 220, 210)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(mem, 1, 0, RGB(20, 60, 10)), RGB(0, 0, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(mono);
}

}  // namespace

namespace {

TEST(Extremes, FarCoordinatesAndSizesDrawNothingAndEndQuickly) {
    Canvas c(4, 4, 0);
    const int big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    RECT huge{small, small, big, big};
    EXPECT_TRUE(FillRect(c.dc(), &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(c.CountNot(0), 16);  // covers the canvas, nothing more
    c.Fill(0);
    EXPECT_TRUE(BitBlt(c.dc(), big, big, 100, 100, c.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(PatBlt(c.dc(), small, small, big, big, WHITENESS));
    EXPECT_TRUE(StretchBlt(c.dc(), 0, 0, big, big, c.dc(), 0, 0, 1, 1, SRCCOPY));
    SetViewportOrgEx(c.dc(), big, big, nullptr);
    RECT one{0, 0, 1, 1};
    EXPECT_TRUE(FillRect(c.dc(), &one, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    HRGN r = CreateRoundRectRgn(small, small, big, big, big, big);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    DeleteObject(r);
    HFONT f = CreateFontW(INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    SelectObject(c.dc(), f);
    TEXTMETRICW tm;
    EXPECT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_LE(tm.tmHeight, 4096);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

}  // namespace
