/*
 * Draws polygons, ellipses and rounded rectangles on a DC with the Win32 calls MoveToEx, LineTo
 * and PatBlt, after GetClipBox tells what is visible. Ellipses and rounded rectangles become a
 * point ring built by RoundedRing; Polygon_Fill fills rings by scan lines with the brush, then
 * Polygon_Outline strokes them segment by segment through Polygon_Segment with the pen. Each
 * segment, and each fill as a whole, first charges its estimated pixel work to the caller's
 * DrawBudget and is skipped when that budget cannot cover it. Segments are clipped to a widened
 * clip box and fill rows to the clip box, so far-off coordinates cost only what lies near the
 * visible area.
 */
#include "gdi/Polygons.h"

#include "platform/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform::gdi {
namespace {

// Points of an ellipse's quarter arcs around a rectangle with rounded
// corners of the given radii (zero radii give the rectangle).
std::vector<POINT> RoundedRing(const RECT& r, double rx, double ry) {
    std::vector<POINT> ring;
    // Corner centres in the order top-right, top-left, bottom-left, bottom-right. Quarter q sweeps
    // angles q*90 to (q+1)*90 degrees, and y is subtracted because device y grows downward.
    // Consecutive quarters end and start on the same side, so the segment joining them forms that
    // straight edge.
    const double cx[4] = {r.right - rx, r.left + rx, r.left + rx, r.right - rx};
    const double cy[4] = {r.top + ry, r.top + ry, r.bottom - ry, r.bottom - ry};
    // Points per quarter follow the mean radius, between 2 and 64 steps. For example, rx = ry = 10
    // gives 10 steps, 11 points a quarter and 44 in all; zero radii give 2 steps whose points all
    // fall on the corner.
    const int steps = static_cast<int>(std::min(64.0, std::max(2.0, (rx + ry) / 2)));
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= steps; ++i) {
            const double angle = (q + double(i) / steps) * M_PI / 2;
            ring.push_back(POINT{static_cast<LONG>(std::lround(cx[q] + rx * std::cos(angle))),
                                 static_cast<LONG>(std::lround(cy[q] - ry * std::sin(angle)))});
        }
    }
    return ring;
}

}  // namespace

int Polygon_Coordinate(double v) {
    // NaN is the only value unequal to itself.
    if (!(v == v)) return 0;  // NaN
    // The value is clamped before rounding, so 3e9 gives 16777216 (2^24) rather than overflowing
    // int.
    return static_cast<int>(std::lround(std::max(-kPolygonCoordinateLimit, std::min(kPolygonCoordinateLimit, v))));
}

bool DrawBudget::Spend(uint64_t pixels) {
    // Comparing before subtracting keeps m_left from wrapping; spending exactly what is left
    // succeeds and leaves 0.
    if (pixels > m_left) return false;
    m_left -= pixels;
    return true;
}

int64_t Polygon_PenWidth(HDC dc) {
    LOGPEN pen{};
    // A failed GetObjectW or the null pen gives 0. A negative width counts by its magnitude, width
    // 0 counts as 1, and 5000 is capped to 1024.
    if (!GetObjectW(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen) || pen.lopnStyle == PS_NULL) return 0;
    return std::clamp<int64_t>(std::abs(int64_t(pen.lopnWidth.x)), 1, kPolygonMaxPen);
}

void Polygon_Segment(HDC dc, POINT a, POINT b, DrawBudget& budget) {
    RECT clip;
    if (GetClipBox(dc, &clip) == ERROR) return;
    LOGPEN pen{};
    GetObjectW(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen);
    // The box is widened by the pen width plus 2, so a wide stroke whose centre line passes just
    // outside the clip box is still drawn.
    const double margin = 2.0 + std::min<double>(std::abs(pen.lopnWidth.x), kPolygonMaxPen);
    const double xmin = clip.left - margin, xmax = clip.right + margin;
    const double ymin = clip.top - margin, ymax = clip.bottom + margin;
    // Liang-Barsky: the part of a + t (b - a), 0 <= t <= 1, inside the box.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        // A zero p means the segment is parallel to that side; if it lies outside that side (q <
        // 0), nothing is drawn.
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double t = q[i] / p[i];
        // Sides the segment enters through raise t0, and sides it leaves through lower t1. For
        // example, a=(-100,5), b=(100,5) against x in [-2,12] gives t0 = 98/200 = 0.49 and t1 =
        // 112/200 = 0.56, so the segment is drawn from x=-2 to x=12.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    // An unclipped segment keeps its exact endpoints; clipped ends are recomputed and rounded.
    const bool whole = t0 == 0 && t1 == 1;
    const POINT from = whole ? a : POINT{Polygon_Coordinate(a.x + t0 * dx), Polygon_Coordinate(a.y + t0 * dy)};
    const POINT to = whole ? b : POINT{Polygon_Coordinate(a.x + t1 * dx), Polygon_Coordinate(a.y + t1 * dy)};
    const int64_t width = Polygon_PenWidth(dc);
    // Cost is the longer axis span plus one, with each step charged width squared plus
    // kPolygonStepCost. For example, a 10-pixel horizontal line with a 1-pixel pen costs
    // 11*(1+128) = 1419; the null pen (width 0) draws nothing.
    const int64_t steps = std::max(std::abs(int64_t(to.x) - from.x), std::abs(int64_t(to.y) - from.y)) + 1;
    if (width == 0 || !budget.Spend(uint64_t(steps) * (uint64_t(width * width) + kPolygonStepCost))) return;
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

void Polygon_Outline(HDC dc, const std::vector<POINT>& ring, bool closed, DrawBudget& budget) {
    if (ring.size() < 2) return;
    POINT start{};
    // The current position is saved because each Polygon_Segment moves it.
    GetCurrentPositionEx(dc, &start);
    for (size_t i = 0; i + 1 < ring.size(); ++i) Polygon_Segment(dc, ring[i], ring[i + 1], budget);
    if (closed) Polygon_Segment(dc, ring.back(), ring.front(), budget);
    MoveToEx(dc, start.x, start.y, nullptr);  // shapes leave the current position alone
}

// Scan-line fill: spans between edge crossings at each row's centre. Only
// rows inside the clip box are visited.
void Polygon_Fill(HDC dc, const std::vector<std::vector<POINT>>& rings, int fillMode, DrawBudget& budget) {
    LOGBRUSH lb{};
    if (GetObjectW(GetCurrentObject(dc, OBJ_BRUSH), sizeof lb, &lb) && lb.lbStyle == BS_NULL) return;
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double top = kPolygonCoordinateLimit, bottom = -kPolygonCoordinateLimit;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const POINT& p = ring[i];
            const POINT& q = ring[(i + 1) % ring.size()];
            // Horizontal edges never cross a row centre and are dropped. The others are stored top
            // to bottom, with dir +1 when the ring runs downward and -1 when upward, for the
            // winding count.
            if (p.y == q.y) continue;
            edges.push_back(p.y < q.y ? Edge{double(p.x), double(p.y), double(q.x), double(q.y), 1}
                                      : Edge{double(q.x), double(q.y), double(p.x), double(p.y), -1});
            top = std::min(top, double(std::min(p.y, q.y)));
            bottom = std::max(bottom, double(std::max(p.y, q.y)));
        }
    }
    if (edges.empty()) return;
    RECT clip;
    if (GetClipBox(dc, &clip) == ERROR) return;
    // Rows run from the higher of the shape's top and the clip top to the lower of the two
    // bottoms, with the end exclusive.
    const int yStart = std::max(static_cast<int>(top), static_cast<int>(clip.top));
    const int yEnd = std::min(static_cast<int>(bottom), static_cast<int>(clip.bottom));
    // Every row visits the edges and may fill the clip box's width.
    const int64_t rows = std::max(0, yEnd - yStart);
    // For example, a 100-pixel-wide clip box and 4 edges cost 100 + 4*128 = 612 per row, so 50
    // rows cost 30600, charged before any row is drawn.
    const uint64_t perRow =
        uint64_t(std::max<int64_t>(0, int64_t(clip.right) - clip.left)) + kPolygonStepCost * edges.size();
    if (rows == 0 || !budget.Spend(uint64_t(rows) * perRow)) return;
    // Sorting by top edge lets `next` add each edge exactly once, as the rows reach it.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    size_t next = 0;
    for (int y = yStart; y < yEnd; ++y) {
        // Rows are sampled at their centre. An edge counts while y0 <= cy < y1, so a vertex shared
        // by two edges is crossed once.
        const double cy = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= cy) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [cy](const Edge* e) { return e->y1 <= cy; }),
                     active.end());
        crossings.clear();
        for (const Edge* e : active) {
            if (e->y0 > cy) continue;
            const double x = e->x0 + (cy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            crossings.emplace_back(x, e->dir);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            // WINDING fills where the running dir sum is non-zero. ALTERNATE fills between
            // crossings 0-1, 2-3, and so on.
            const bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
            if (!inside) continue;
            // ceil(x - 0.5) gives the first pixel whose centre lies at or right of the crossing.
            // For example, crossings 2.3 and 7.5 give 2 and 7, so pixels 2 to 6 are filled.
            const int x0 = static_cast<int>(std::ceil(crossings[i].first - 0.5));
            const int x1 = static_cast<int>(std::ceil(crossings[i + 1].first - 0.5));
            const int from = std::max(x0, static_cast<int>(clip.left)), to = std::min(x1, static_cast<int>(clip.right));
            // PatBlt with PATCOPY paints the span one row high with the selected brush.
            if (to > from) PatBlt(dc, from, y, to - from, 1, PATCOPY);
        }
    }
}

void Polygon_Ellipse(HDC dc, const RECT& r, int fillMode, DrawBudget& budget) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The radii span the pixel centres of the rectangle without its outside right and bottom
    // edges. For example, {0,0,11,7} gives inner {0,0,10,6} with rx=5 and ry=3, all four corner
    // centres fall on (5,3), and the ring is a plain ellipse.
    const double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
    const RECT inner = {r.left, r.top, r.right - 1, r.bottom - 1};
    const std::vector<POINT> ring = RoundedRing(inner, rx, ry);
    // The fill comes before the outline, so the pen is drawn over the fill's edge pixels.
    Polygon_Fill(dc, {ring}, fillMode, budget);
    Polygon_Outline(dc, ring, true, budget);
}

void Polygon_RoundRect(HDC dc, const RECT& r, int cornerW, int cornerH, int fillMode, DrawBudget& budget) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // Radii are half the corner size, capped at half the inner size. For example, cornerW 40 on a
    // 21-wide rectangle gives min(20, 10) = 10.
    const double rx = std::min(std::abs(cornerW) / 2.0, (r.right - r.left - 1) / 2.0);
    const double ry = std::min(std::abs(cornerH) / 2.0, (r.bottom - r.top - 1) / 2.0);
    const RECT inner = {r.left, r.top, r.right - 1, r.bottom - 1};
    const std::vector<POINT> ring = RoundedRing(inner, rx, ry);
    Polygon_Fill(dc, {ring}, fillMode, budget);
    Polygon_Outline(dc, ring, true, budget);
}

}  // namespace platform::gdi
