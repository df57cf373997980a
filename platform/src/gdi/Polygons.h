// Polygons on a DC: rings filled with the selected brush and outlined with
// the selected pen, and the ellipses and rounded rectangles drawn as such
// rings. Ellipse and RoundRect draw this way, and so do the metafile
// players for every shape they play.
//
// Points are the DC's logical coordinates. Each call walks only what lies
// near the DC's clip box and charges what it would touch (in pixels: a pen
// touches its width squared at every step) to a budget the caller holds; a
// shape that costs more than is left is skipped whole. A caller drawing
// shapes that outside input describes keeps its work bounded that way.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

// The widest pen the shapes account for, in device pixels.
constexpr int kPolygonMaxPen = 1024;

// What the drawing layer spends on each step of a line, each edge of a
// filled row and each character, beyond the pixels it touches.
constexpr uint64_t kPolygonStepCost = 128;

// Coordinates handed to the drawing calls stay within this, well inside int.
constexpr double kPolygonCoordinateLimit = 1 << 24;

// A coordinate computed in floating point, rounded and held within
// kPolygonCoordinateLimit (NaN gives 0).
int Polygon_Coordinate(double v);

// The most drawing work one shape on a real surface, or one metafile's
// play, may do, in pixels touched: no real drawing comes near it.
constexpr uint64_t kPolygonWorkBudget = uint64_t(1) << 28;

// Drawing work left to a caller, in pixels touched.
class DrawBudget {
public:
    explicit DrawBudget(uint64_t pixels) : m_left(pixels) {}

    // Takes `pixels` from what is left; false, taking nothing, when they
    // are more than that (the caller then skips its drawing).
    bool Spend(uint64_t pixels);

private:
    uint64_t m_left;
};

// The selected pen's width in pixels as the drawing layer strokes it (0 for
// the null pen), at most kPolygonMaxPen.
int64_t Polygon_PenWidth(HDC dc);

// The part of segment a-b near the clip box, with the selected pen: a line
// far outside would otherwise be walked point by point. The current
// position is moved.
void Polygon_Segment(HDC dc, POINT a, POINT b, DrawBudget& budget);

// Outlines `ring` with the selected pen, closing it when `closed`; the
// current position is left as it was.
void Polygon_Outline(HDC dc, const std::vector<POINT>& ring, bool closed, DrawBudget& budget);

// Fills the rings with the selected brush (unless it is the null brush), by
// the even-odd rule (ALTERNATE) or the winding rule (WINDING).
void Polygon_Fill(HDC dc, const std::vector<std::vector<POINT>>& rings, int fillMode, DrawBudget& budget);

// The ellipse, or the rectangle with corners rounded by ellipses of
// `cornerW` x `cornerH`, inside `r` (ordered; right and bottom outside, as
// Windows draws them): filled, then outlined.
void Polygon_Ellipse(HDC dc, const RECT& r, int fillMode, DrawBudget& budget);
void Polygon_RoundRect(HDC dc, const RECT& r, int cornerW, int cornerH, int fillMode, DrawBudget& budget);

}  // namespace platform::gdi
