// Rectangles, lines, edges and single pixels.
#include "gdi/Raster.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstdlib>

using namespace platform::gdi;

namespace {

// FillRect and class backgrounds accept COLOR_x + 1 in place of a brush.
BrushRef BrushArgument(HBRUSH brush) {
    // The handle's numeric value decides: 1 through 31 is read as a system colour index plus one,
    // so a value of 6 picks the brush of colour index 5. Any other value is looked up as an
    // ordinary brush handle.
    auto value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= 31) return Gdi_Get<BrushObject>(GetSysColorBrush(int(value - 1)));
    return Gdi_Get<BrushObject>(brush);
}

// Applies `rop` with a constant colour to a run of surface pixels (clipped).
void PaintRect(DeviceContext& dc, const RECT& surfaceRect, uint32_t color, uint8_t rop) {
    // Raster_Run hands back only the clipped pieces of surfaceRect, one row segment per call. pat
    // and row are reused across calls, so they only grow when a run is longer than any before it.
    Surface& surface = *dc.surface;
    std::vector<uint32_t> pat, row;
    Raster_Run(dc, surfaceRect, nullptr, [&](int32_t x, int32_t y, int32_t n, const uint32_t*) {
        // Rop 0xF0 copies the colour as is, so a standard 32-bit layout is written straight into
        // the row with no fetch or conversion.
        if (rop == 0xF0 && surface.IsDirect32()) {
            std::fill_n(surface.Row32(y) + x, n, color);
            return;
        }
        pat.assign(size_t(n), color);
        row.resize(size_t(n));
        // When Rop_UsesDest says the rop ignores the destination, the fetch is skipped and Rop_Row
        // overwrites row without reading it.
        if (Rop_UsesDest(rop)) surface.FetchRow(x, y, n, row.data());
        Rop_Row(rop, pat.data(), nullptr, row.data(), n);
        surface.StoreRow(x, y, n, row.data());
    });
}

// Dash patterns of cosmetic pens, in pixels: on, off, on, off...
const std::vector<int>& DashPattern(UINT style) {
    // The empty pattern stands for a solid line: PenLine tests empty() to skip all dash
    // bookkeeping.
    static const std::vector<int> solid;
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
    }
}

// The rectangle covering every pixel drawing on `dc` may touch (empty when none).
RECT ClipBounds(DeviceContext& dc) {
    const std::vector<RECT>& clips = dc.ClipRects();
    if (clips.empty()) return RECT{0, 0, 0, 0};
    // Starting from the first rectangle rather than a zero rect keeps the origin out of the union.
    RECT b = clips.front();
    for (const RECT& r : clips) {
        b = RECT{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                 std::max(b.bottom, r.bottom)};
    }
    return b;
}

// Draws a pen line from (x0, y0) up to, not including, (x1, y1); logical
// coordinates. The walk is the integer midpoint line; only the steps whose
// dot can reach the clip are walked, starting from the exact state the walk
// would have there, so a line from far away costs what its visible part does.
void PenLine(DeviceContext& dc, int x0, int y0, int x1, int y1) {
    const PenObject* pen = dc.state.pen.get();
    if (!pen || pen->style == PS_NULL || !dc.surface) return;
    const uint8_t rop = Rop_FromRop2(dc.state.rop2);
    const uint32_t color = dc.PenPixel(*pen);
    const uint32_t gapColor = dc.ResolveColor(dc.state.bkColor);
    const bool opaqueGaps = dc.state.bkMode == OPAQUE;
    // A width of zero or less still draws a 1-pixel dot. The upper clamp keeps width additions to
    // coordinates within int range.
    const int width = std::clamp(pen->width, 1, 1 << 16);
    // Only 1-pixel pens are dashed; wider pens draw solid whatever their style.
    const std::vector<int>& dashes = width <= 1 ? DashPattern(pen->style) : DashPattern(PS_SOLID);

    const int64_t ox = dc.OffsetX(), oy = dc.OffsetY();
    const int64_t a = std::abs(int64_t(x1) - x0), b = std::abs(int64_t(y1) - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int64_t steps = std::max(a, b);
    // half centres the square on the line point. Width 3 gives half 1 and covers x-1..x+1; width 4
    // also gives half 1 and covers x-1..x+2.
    const int half = (width - 1) / 2;
    const RECT bounds = ClipBounds(dc);
    // A zero-length line draws nothing, which also keeps minorSteps below from dividing by zero.
    if (steps == 0 || Rect_Empty(bounds)) return;

    // Steps whose major coordinate puts the dot within reach of the clip.
    const bool xMajor = a >= b;
    const int64_t start = xMajor ? int64_t(x0) + ox : int64_t(y0) + oy;
    const int64_t dir = xMajor ? sx : sy;
    // The clip bounds are widened by the pen width on the major axis, so squares that only partly
    // overlap the clip are still painted.
    const int64_t lo = (xMajor ? bounds.left : bounds.top) - width, hi = (xMajor ? bounds.right : bounds.bottom) + width;
    // Distances are measured in steps along the walk's direction. For example, x-major rightwards
    // with start 0 and widened bounds -5..105 gives first -5 and last 105, which are then clamped
    // to 0 and steps-1.
    int64_t first = dir > 0 ? lo - start : start - hi;
    int64_t last = dir > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(first, 0);
    // Capping at steps-1 leaves out the end point itself.
    last = std::min<int64_t>(last, steps - 1);
    if (first > last) return;

    // After k steps the major axis has moved k times and the minor axis
    // floor((2 * minor * k + major) / (2 * major)) times.
    const auto minorSteps = [](int64_t major, int64_t minor, int64_t k) {
        // The 128-bit product keeps 2*minor*k from overflowing over long lines. For example, major
        // 10, minor 3, k 5 gives (30+10)/20 = 2 minor steps.
        return int64_t((__int128(2) * minor * k + major) / (__int128(2) * major));
    };
    const int64_t nx = xMajor ? first : minorSteps(b, a, first);
    const int64_t ny = xMajor ? minorSteps(a, b, first) : first;
    int64_t x = x0 + sx * nx, y = y0 + sy * ny;
    const int64_t dx = a, dy = -b;
    // err starts at dx+dy, and each x step adds dy and each y step adds dx. After nx and ny steps
    // it is therefore dx+dy+nx*dy+ny*dx.
    int64_t err = dx + dy + nx * dy + ny * dx;

    size_t dashIndex = 0;
    int dashLeft = 0;
    if (!dashes.empty()) {
        int64_t period = 0;
        for (int d : dashes) period += d;
        // Step `first` lies first mod period into the pattern. With {18, 6} and first 50, at is 2,
        // the index stays 0, and dashLeft is 16.
        int64_t at = first % period;
        while (at >= dashes[dashIndex]) at -= dashes[dashIndex++];
        dashLeft = dashes[dashIndex] - int(at);
    }

    for (int64_t k = first; k <= last; ++k) {
        bool on = true;
        if (!dashes.empty()) {
            // Even entries of the pattern are dashes and odd entries are gaps.
            on = (dashIndex % 2) == 0;
            // dashLeft counts the steps left in the current entry. At zero it moves to the next
            // entry, wrapping to the first.
            if (--dashLeft == 0) {
                dashIndex = (dashIndex + 1) % dashes.size();
                dashLeft = dashes[dashIndex];
            }
        }
        // Gaps are painted in the background colour only in OPAQUE mode; otherwise they are left
        // untouched.
        if (on || opaqueGaps) {
            const LONG left = Coord_Pin(x + ox - half), top = Coord_Pin(y + oy - half);
            PaintRect(dc, RECT{left, top, left + width, top + width}, on ? color : gapColor, rop);
        }
        const int64_t e2 = 2 * err;
        // This is the usual error step: a diagonal move fires both branches.
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    BrushRef b = BrushArgument(brush);
    if (!b || !rect) return 0;
    // An empty or inverted rectangle, or a DC with no surface, still succeeds with nothing drawn.
    // 0 is returned only for a bad DC, a bad brush or a null rect.
    if (rect->right <= rect->left || rect->bottom <= rect->top || !dc->surface) return 1;
    // The brush is always copied with 0xF0, whatever the DC's ROP2.
    Raster_Fill(*dc, dc->ToSurface(*rect), b.get(), 0xF0);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    BrushRef b = BrushArgument(brush);
    if (!b || !rect) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top || !dc->surface) return 1;
    RECT r = dc->ToSurface(*rect);
    // The top and bottom sides span the full width, while the left and right sides skip the rows
    // those already cover, so no pixel is filled twice.
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                           {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                           {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    for (const RECT& side : sides) Raster_Fill(*dc, side, b.get(), 0xF0);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !rect) return FALSE;
    // Rop 0x55 inverts the destination, so no brush is passed.
    if (dc->surface) Raster_Fill(*dc, dc->ToSurface(*rect), nullptr, 0x55);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    if (!dc->surface) return TRUE;
    RECT r = dc->ToSurface(RECT{left, top, right, bottom});
    const uint8_t rop = Rop_FromRop2(dc->state.rop2);
    const PenObject* pen = dc->state.pen.get();
    const bool noPen = !pen || pen->style == PS_NULL;
    if (noPen) {
        // Without a pen the inside takes the whole rectangle less its right and bottom edges.
        Raster_Fill(*dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, dc->state.brush.get(), rop);
        return TRUE;
    }
    const int w = std::clamp(pen->width, 1, 1 << 16);  // wider than any surface either way
    // The interior is inset by the pen width on every side, so the border below surrounds it
    // without overlap.
    Raster_Fill(*dc, RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, dc->state.brush.get(), rop);
    // Thin or styled pens trace the outline with PenLine in logical coordinates, so dashes apply.
    // Each segment leaves out its end point, and the next segment starts there, so each corner is
    // drawn once. rr and b are the last column and row inside the rectangle.
    if (w == 1 || pen->style != PS_SOLID) {
        const int l = left, t = top, rr = std::max(left, right) - 1, b = std::max(top, bottom) - 1;
        PenLine(*dc, l, t, rr, t);
        PenLine(*dc, rr, t, rr, b);
        PenLine(*dc, rr, b, l, b);
        PenLine(*dc, l, b, l, t);
    } else {
        const uint32_t color = dc->PenPixel(*pen);
        // A wide solid pen paints the border as four bands w pixels thick, inside the rectangle.
        // The left and right bands exclude the rows the top and bottom bands cover.
        const RECT sides[4] = {{r.left, r.top, r.right, r.top + w},
                               {r.left, r.bottom - w, r.right, r.bottom},
                               {r.left, r.top + w, r.left + w, r.bottom - w},
                               {r.right - w, r.top + w, r.right, r.bottom - w}};
        for (const RECT& side : sides) PaintRect(*dc, side, color, rop);
    }
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    // The old position is reported before it is overwritten. Nothing is drawn.
    if (previous) *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    // The end point is not drawn, and the position moves there, so chained LineTo calls paint each
    // joint once.
    PenLine(*dc, dc->state.position.x, dc->state.position.y, x, y);
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    if (!points || count < 2) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Each segment leaves out its end point, which is the next segment's start, so shared vertices
    // are painted once and the final point is not drawn.
    for (int i = 0; i + 1 < count; ++i) PenLine(*dc, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = *rect;
    struct Layer {
        UINT raised, sunken;
        int raisedTL, raisedBR, sunkenTL, sunkenBR;
    };
    // Entry 0 is the outer ring and entry 1 the inner ring. A ring uses its raised colours if its
    // raised bit is set, otherwise its sunken colours, and is skipped if neither bit is set.
    const Layer layers[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
    };
    for (int i = 0; i < 2; ++i) {
        const Layer& layer = layers[i];
        int tl, br;
        if (edge & layer.raised) {
            tl = layer.raisedTL;
            br = layer.raisedBR;
        } else if (edge & layer.sunken) {
            tl = layer.sunkenTL;
            br = layer.sunkenBR;
        } else {
            continue;
        }
        // BF_MONO takes precedence over BF_FLAT, and either one replaces both colours of the ring.
        if (flags & BF_MONO) {
            tl = br = i == 0 ? COLOR_WINDOWFRAME : COLOR_WINDOW;
        } else if (flags & BF_FLAT) {
            tl = br = i == 0 ? COLOR_BTNSHADOW : COLOR_BTNFACE;
        }
        if (r.right <= r.left || r.bottom <= r.top) break;
        if (dc->surface) {
            const RECT s = dc->ToSurface(r);
            const uint32_t light = dc->ResolveColor(GetSysColor(tl));
            const uint32_t dark = dc->ResolveColor(GetSysColor(br));
            // Dark edges take the corners they share with light ones.
            if (flags & BF_RIGHT) PaintRect(*dc, RECT{s.right - 1, s.top, s.right, s.bottom}, dark, 0xF0);
            if (flags & BF_BOTTOM) PaintRect(*dc, RECT{s.left, s.bottom - 1, s.right, s.bottom}, dark, 0xF0);
            if (flags & BF_LEFT) PaintRect(*dc, RECT{s.left, s.top, s.left + 1, s.bottom - 1}, light, 0xF0);
            if (flags & BF_TOP) PaintRect(*dc, RECT{s.left, s.top, s.right - 1, s.top + 1}, light, 0xF0);
        }
        // Each ring shrinks the rectangle by one on every flagged side, so the inner ring sits
        // inside the outer one and BF_MIDDLE fills what is left. The shrinking happens even
        // without a surface, so BF_ADJUST still reports it.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && dc->surface && r.right > r.left && r.bottom > r.top) {
        PaintRect(*dc, dc->ToSurface(r), dc->ResolveColor(GetSysColor(flags & BF_MONO ? COLOR_WINDOW : COLOR_BTNFACE)), 0xF0);
    }
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !rect) return FALSE;
    if (!dc->surface) return TRUE;
    const RECT r = dc->ToSurface(*rect);
    // Every other pixel of the border, inverted, so drawing twice erases it.
    auto dot = [&](int32_t x, int32_t y) {
        // The (x + y) parity anchors the checkerboard to surface coordinates.
        if (((x + y) & 1) == 0) PaintRect(*dc, RECT{x, y, x + 1, y + 1}, 0, 0x55);
    };
    // Only the stretch of each side that can reach the clip is walked.
    const RECT b = ClipBounds(*dc);
    for (int32_t x = std::max(r.left, b.left); x < std::min(r.right, b.right); ++x) {
        dot(x, r.top);
        // A rectangle one row tall skips the bottom row, because a second inversion would undo the
        // first.
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    // The side columns skip the top and bottom rows, whose corners the loop above already
    // inverted.
    for (int32_t y = std::max(r.top + 1, b.top); y < std::min(r.bottom - 1, b.bottom); ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !dc->surface) return CLR_INVALID;
    const int32_t sx = dc->SurfaceX(x), sy = dc->SurfaceY(y);
    for (const RECT& clip : dc->ClipRects()) {
        if (sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom) {
            // Only a point inside one of the clip rectangles is read. The mask drops alpha before
            // converting the pixel back to a colour.
            return ColorFromPixel(dc->surface->GetPixel(sx, sy) & 0xFFFFFF);
        }
    }
    return CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !dc->surface) return CLR_INVALID;
    const int32_t sx = dc->SurfaceX(x), sy = dc->SurfaceY(y);
    for (const RECT& clip : dc->ClipRects()) {
        if (sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom) {
            dc->surface->SetPixel(sx, sy, dc->ResolveColor(color));
            // The returned colour is the one actually stored, which may differ from the request
            // after 16-bit packing or the nearest palette entry.
            return ColorFromPixel(dc->surface->GetPixel(sx, sy) & 0xFFFFFF);
        }
    }
    return CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}
