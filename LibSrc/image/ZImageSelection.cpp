// The selection mask (one byte per pixel, row 0 at the bottom) and its box.
#include "image/ZImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One mask byte per pixel, multiplied in size_t so that a large image, say 4000 by 3000 =
// 12,000,000, does not overflow int.
size_t PlaneSize(const BITMAPINFOHEADER& h) { return static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight); }

long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Value written for a selected pixel; SelectionIsInside treats any nonzero byte as selected, and
// SelectionInvert turns this value into 0.
constexpr BYTE kSelected = 255;

// Crossing-number test of a point against the polygon.
bool InsidePolygon(const POINT* pts, long n, double x, double y) {
    // Each edge that straddles the horizontal line through y and crosses it to the right of x
    // flips the result, so an odd count means inside. Straddling guarantees yi != yj, so the
    // division is never by zero. For the square (0,0) (10,0) (10,10) (0,10) and the point (5,5),
    // only the edge at x = 10 flips, giving inside.
    bool inside = false;
    for (long i = 0, j = n - 1; i < n; j = i++) {
        const double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

}  // namespace

// The old mask and box go first, so on failure (no image or no memory) pSelection is null; a new
// mask starts all zero.
bool ZImage::SelectionCreate() {
    SelectionDelete();
    if (!pDib) return false;
    pSelection = static_cast<BYTE*>(calloc(1, PlaneSize(head)));
    return pSelection != nullptr;
}

bool ZImage::SelectionDelete() {
    free(pSelection);
    pSelection = nullptr;
    ResetSelectionBox();
    return true;
}

// The box is reset even when there is no mask, though false is returned then.
bool ZImage::SelectionClear() {
    ResetSelectionBox();
    if (!pSelection) return false;
    memset(pSelection, 0, PlaneSize(head));
    return true;
}

bool ZImage::SelectionInvert() {
    if (!pSelection) return false;
    const size_t n = PlaneSize(head);
    // Mirrors each value, so 255 becomes 0, 0 becomes 255 and 100 becomes 155; the box is left as
    // it was.
    for (size_t i = 0; i < n; ++i) pSelection[i] = static_cast<BYTE>(255 - pSelection[i]);
    return true;
}

bool ZImage::SelectionIsInside(long x, long y) {
    if (!IsInside(x, y)) return false;
    // With no mask, every pixel inside the image counts as selected.
    if (!pSelection) return true;
    return pSelection[static_cast<size_t>(y) * head.biWidth + x] != 0;
}

bool ZImage::SelectionCopy(ZImage& from) {
    // Copying from itself only reports whether a mask exists. The new buffer is filled before the
    // old one is freed, so a failed allocation leaves the current mask in place.
    if (&from == this) return pSelection != nullptr;
    if (!from.pSelection || from.head.biWidth != head.biWidth || from.head.biHeight != head.biHeight) return false;
    const size_t n = PlaneSize(head);
    BYTE* mask = static_cast<BYTE*>(malloc(n));
    if (!mask) return false;
    memcpy(mask, from.pSelection, n);
    free(pSelection);
    pSelection = mask;
    info.rSelectionBox = from.info.rSelectionBox;
    return true;
}

bool ZImage::SelectionAddRect(RECT r) {
    if (!pDib || (!pSelection && !SelectionCreate())) return false;
    const long w = head.biWidth, h = head.biHeight;
    // Corners may come in either order and are clamped to 0..w and 0..h, which act as exclusive
    // ends: left 10, right 2, top 5, bottom 8 fills columns 2 to 9 of rows 5 to 7.
    const long x0 = Clamp(std::min(r.left, r.right), 0, w);
    const long x1 = Clamp(std::max(r.left, r.right), 0, w);
    const long y0 = Clamp(std::min(r.top, r.bottom), 0, h);
    const long y1 = Clamp(std::max(r.top, r.bottom), 0, h);
    // The box only grows: left and bottom take the minimum and right and top the maximum, with
    // right and top exclusive.
    RECT& box = info.rSelectionBox;
    box.left = static_cast<LONG>(std::min<long>(box.left, x0));
    box.top = static_cast<LONG>(std::max<long>(box.top, y1));
    box.right = static_cast<LONG>(std::max<long>(box.right, x1));
    box.bottom = static_cast<LONG>(std::min<long>(box.bottom, y0));
    for (long y = y0; y < y1; ++y)
        if (x1 > x0) memset(pSelection + static_cast<size_t>(y) * w + x0, kSelected, static_cast<size_t>(x1 - x0));
    return true;
}

bool ZImage::SelectionAddEllipse(RECT r) {
    if (!pDib) return false;
    // 64-bit: the rectangle comes from a caller and may hold extreme values.
    const long long xr = std::llabs(static_cast<long long>(r.right) - r.left) / 2;
    const long long yr = std::llabs(static_cast<long long>(r.top) - r.bottom) / 2;
    // Radii are half the sides, truncated, so a side of 1 gives radius 0 and nothing is selected;
    // this is checked before any mask is made.
    if (xr == 0 || yr == 0) return false;
    if (!pSelection && !SelectionCreate()) return false;
    const long long w = head.biWidth, h = head.biHeight;
    const long long xc = (static_cast<long long>(r.left) + r.right) / 2;
    const long long yc = (static_cast<long long>(r.top) + r.bottom) / 2;
    auto clampX = [&](long long v) { return v < 0 ? 0 : (v > w ? w : v); };
    auto clampY = [&](long long v) { return v < 0 ? 0 : (v > h ? h : v); };

    RECT& box = info.rSelectionBox;
    box.left = static_cast<LONG>(std::min<long long>(box.left, clampX(xc - xr)));
    box.top = static_cast<LONG>(std::max<long long>(box.top, clampY(yc + yr)));
    box.right = static_cast<LONG>(std::max<long long>(box.right, clampX(xc + xr)));
    box.bottom = static_cast<LONG>(std::min<long long>(box.bottom, clampY(yc - yr)));

    const long long xStart = clampX(xc - xr), xEnd = clampX(xc + xr);
    // The lower half fills rows from yc - yr up to yc and the upper half fills rows from yc up to
    // yc + yr, each kept inside the image.
    const long long lowStart = clampY(yc - yr), lowEnd = std::min(yc, h);
    const long long highStart = std::max<long long>(yc, 0), highEnd = clampY(yc + yr);
    for (long long x = xStart; x < xEnd; ++x) {
        // Half-height of the ellipse in this column. With xr 10, yr 5, yc 20 and x - xc = 6, f =
        // 0.6, rest is 0.64 and s is 4, so the lower loop selects rows 17 to 19 (16 < y) and the
        // upper loop selects rows 20 to 23 (24 > y).
        const float f = static_cast<float>(x - xc) / static_cast<float>(xr);
        float rest = 1.0f - f * f;
        // Guards the square root against a slightly negative value from float rounding at the
        // ends.
        if (rest < 0.0f) rest = 0.0f;
        const float s = std::sqrt(rest) * static_cast<float>(yr);
        for (long long y = lowStart; y < lowEnd; ++y)
            if (static_cast<long long>(static_cast<float>(yc) - s) < y)
                pSelection[static_cast<size_t>(y * w + x)] = kSelected;
        for (long long y = highStart; y < highEnd; ++y)
            if (static_cast<long long>(s + static_cast<float>(yc)) > y)
                pSelection[static_cast<size_t>(y * w + x)] = kSelected;
    }
    return true;
}

// Draws the edges into a scratch plane, floods the outside from the border of the vertices'
// bounding box, and selects every pixel of that box the flood did not reach, the outline included.
bool ZImage::SelectionAddPolygon(const POINT* points, long npoints) {
    if (!points || npoints < 3 || !pDib) return false;
    if (!pSelection && !SelectionCreate()) return false;
    const long w = head.biWidth, h = head.biHeight;
    const size_t plane = PlaneSize(head);

    // Scratch plane: 0 unreached, kOutline on an edge, kOutside flooded.
    constexpr BYTE kOutline = 255;
    constexpr BYTE kOutside = 1;
    BYTE* work = static_cast<BYTE*>(calloc(1, plane));
    if (!work) return false;
    // Edge points outside the image are dropped.
    auto mark = [&](long long x, long long y) {
        if (x >= 0 && y >= 0 && x < w && y < h) work[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = kOutline;
    };

    long long minx = points[0].x, maxx = points[0].x, miny = points[0].y, maxy = points[0].y;
    for (long i = 0; i < npoints; ++i) {
        const POINT& a = points[i];
        // The modulo joins the last vertex back to the first.
        const POINT& b = points[(i + 1) % npoints];
        minx = std::min<long long>(minx, a.x);
        maxx = std::max<long long>(maxx, a.x);
        miny = std::min<long long>(miny, a.y);
        maxy = std::max<long long>(maxy, a.y);
        const long long dx = static_cast<long long>(b.x) - a.x;
        const long long dy = static_cast<long long>(b.y) - a.y;
        // Walk the longer axis, limited to the stretch inside the image.
        if (std::llabs(dx) > std::llabs(dy)) {
            const long long lo = std::max<long long>(std::min<long long>(a.x, b.x), 0);
            const long long hi = std::min<long long>(std::max<long long>(a.x, b.x), w - 1);
            for (long long x = lo; x <= hi; ++x) {
                // t is the fraction along the edge, and the other coordinate is interpolated and
                // truncated: from (0,0) to (10,4), x = 5 gives t = 0.5 and y = 2.
                const double t = static_cast<double>(x - a.x) / static_cast<double>(dx);
                mark(x, static_cast<long long>(a.y + t * static_cast<double>(dy)));
            }
        } else if (dy != 0) {
            const long long lo = std::max<long long>(std::min<long long>(a.y, b.y), 0);
            const long long hi = std::min<long long>(std::max<long long>(a.y, b.y), h - 1);
            for (long long y = lo; y <= hi; ++y) {
                const double t = static_cast<double>(y - a.y) / static_cast<double>(dy);
                mark(static_cast<long long>(a.x + t * static_cast<double>(dx)), y);
            }
        } else {
            mark(a.x, a.y);
        }
    }

    // The work area is the vertices' bounding box clamped into the image, with inclusive ends.
    const long x0 = Clamp(static_cast<long>(minx), 0, w - 1);
    const long x1 = Clamp(static_cast<long>(maxx), 0, w - 1);
    const long y0 = Clamp(static_cast<long>(miny), 0, h - 1);
    const long y1 = Clamp(static_cast<long>(maxy), 0, h - 1);
    const size_t areaW = static_cast<size_t>(x1 - x0 + 1);
    const size_t area = areaW * static_cast<size_t>(y1 - y0 + 1);

    // Flood the outside of the outline, four-connected, from every unmarked
    // pixel of the work area's border that lies outside the polygon. The
    // corners alone miss outside pockets of concave shapes that touch the
    // border, and where the shape reaches past the image the clamped border
    // can lie inside it. Pixels are marked when they are queued, so each
    // enters the queue at most once and a queue of the area's size never
    // overruns.
    size_t* queue = static_cast<size_t*>(malloc(area * sizeof(size_t)));
    if (!queue) {
        free(work);
        return false;
    }
    // head_, which is kept apart from the member head, is where entries are taken; tail is where
    // they are added. Both wrap modulo area.
    size_t head_ = 0, tail = 0, pending = 0;
    auto push = [&](long x, long y) {
        BYTE& v = work[static_cast<size_t>(y) * w + x];
        if (v != 0) return;
        v = kOutside;
        // Stored as an offset inside the work area, not inside the whole image.
        queue[tail] = static_cast<size_t>(y - y0) * areaW + static_cast<size_t>(x - x0);
        tail = (tail + 1) % area;
        ++pending;
    };
    auto seed = [&](long x, long y) {
        if (work[static_cast<size_t>(y) * w + x] == 0 && !InsidePolygon(points, npoints, x, y)) push(x, y);
    };
    for (long x = x0; x <= x1; ++x) {
        seed(x, y0);
        seed(x, y1);
    }
    for (long y = y0; y <= y1; ++y) {
        seed(x0, y);
        seed(x1, y);
    }
    // Breadth-first flood kept inside the work area; a push stops at any pixel already marked as
    // outline or as outside.
    while (pending > 0) {
        const size_t q = queue[head_];
        head_ = (head_ + 1) % area;
        --pending;
        const long x = x0 + static_cast<long>(q % areaW);
        const long y = y0 + static_cast<long>(q / areaW);
        if (x > x0) push(x - 1, y);
        if (x < x1) push(x + 1, y);
        if (y > y0) push(x, y - 1);
        if (y < y1) push(x, y + 1);
    }
    free(queue);

    // Pixels outside the work area stay as they were.
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x)
            if (work[static_cast<size_t>(y) * w + x] != kOutside)
                pSelection[static_cast<size_t>(y) * w + x] = kSelected;
    free(work);

    RECT& box = info.rSelectionBox;
    box.left = std::min<LONG>(box.left, x0);
    // The +1 keeps right and top exclusive, as in SelectionAddRect.
    box.top = std::max<LONG>(box.top, y1 + 1);
    box.right = std::max<LONG>(box.right, x1 + 1);
    box.bottom = std::min<LONG>(box.bottom, y0);
    return true;
}

bool ZImage::SelectionAddColor(RGBQUAD c) {
    if (!pDib || (!pSelection && !SelectionCreate())) return false;
    const long w = head.biWidth, h = head.biHeight;
    // Sentinels: maxx stays -1 when nothing matches, and then the box is left alone.
    long minx = w, maxx = -1, miny = h, maxy = -1;
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            const RGBQUAD p = BlindGetPixelColor(x, y, true);
            // Only blue, green and red are compared; rgbReserved is ignored.
            if (p.rgbBlue == c.rgbBlue && p.rgbGreen == c.rgbGreen && p.rgbRed == c.rgbRed) {
                pSelection[static_cast<size_t>(y) * w + x] = kSelected;
                minx = std::min(minx, x);
                maxx = std::max(maxx, x);
                miny = std::min(miny, y);
                maxy = std::max(maxy, y);
            }
        }
    }
    if (maxx >= 0) {
        // Here right and top name the last selected column and row.
        RECT& box = info.rSelectionBox;
        box.left = std::min<LONG>(box.left, minx);
        box.top = std::max<LONG>(box.top, maxy);
        box.right = std::max<LONG>(box.right, maxx);
        box.bottom = std::min<LONG>(box.bottom, miny);
    }
    return true;
}

bool ZImage::SelectionAddPixel(int x, int y) {
    if (!pDib || !IsInside(x, y)) return false;
    if (!pSelection && !SelectionCreate()) return false;
    // A single pixel does not update the box.
    pSelection[static_cast<size_t>(y) * head.biWidth + x] = kSelected;
    return true;
}
