// Region algebra over banded rectangles.
#include "gdi/Region.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

namespace {

// A half-open run [left, right) of pixels in one band, holding just the two x edges because the
// band supplies top and bottom.
struct Span {
    LONG left;
    LONG right;
};

// The spans of `rects` in the band starting at y (bands never straddle y).
// `cursor` remembers where the bands below earlier edges end: callers ask
// for increasing y, so each rectangle is passed over once in all.
void SpansAt(const std::vector<RECT>& rects, LONG y, size_t* cursor, std::vector<Span>* out) {
    // Clearing first lets the same buffer be reused band after band. Rectangles that end at or
    // above y are skipped through the cursor. The loop below stops at the first rectangle starting
    // under y, since the list is sorted by top.
    out->clear();
    while (*cursor < rects.size() && rects[*cursor].bottom <= y) ++*cursor;
    for (size_t i = *cursor; i < rects.size() && rects[i].top <= y; ++i) {
        if (rects[i].bottom > y) out->push_back(Span{rects[i].left, rects[i].right});
    }
}

// Decides whether an elementary x interval belongs to the result, from whether `a` and `b` cover
// it; an unknown mode keeps nothing.
bool Keep(bool inA, bool inB, int mode) {
    switch (mode) {
    case RGN_AND: return inA && inB;
    case RGN_OR: return inA || inB;
    case RGN_XOR: return inA != inB;
    case RGN_DIFF: return inA && !inB;
    default: return false;
    }
}

// Cuts the x axis at every edge of both span lists, so that within each cut neither input changes.
// For example, a = [0,4) and b = [2,6) under RGN_XOR give cuts 0, 2, 4, 6; [0,2) is only in a and
// is kept, [2,4) is in both and is dropped, [4,6) is kept.
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode,
                  std::vector<Span>* out) {
    out->clear();
    std::vector<LONG> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const Span& s : a) xs.insert(xs.end(), {s.left, s.right});
    for (const Span& s : b) xs.insert(xs.end(), {s.left, s.right});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // Both inputs are sorted and disjoint and x0 only grows, so each index moves forward only; a
    // span covers the cut exactly when it starts at or before x0 after the spans ending by x0 are
    // skipped.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].right <= x0) ++ia;
        while (ib < b.size() && b[ib].right <= x0) ++ib;
        bool inA = ia < a.size() && a[ia].left <= x0;
        bool inB = ib < b.size() && b[ib].left <= x0;
        if (!Keep(inA, inB, mode)) continue;
        // Joining a kept cut to one that ends where it starts keeps spans from touching; for
        // example, OR of [0,2) and [2,5) yields one span [0,5).
        if (!out->empty() && out->back().right == x0) {
            out->back().right = x1;
        } else {
            out->push_back(Span{x0, x1});
        }
    }
}

// Compares the rectangles from bandStart to the end of the list, so bandStart must be the last
// band appended.
bool SameSpans(const std::vector<RECT>& rects, size_t bandStart, const std::vector<Span>& spans) {
    if (rects.size() - bandStart != spans.size()) return false;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (rects[bandStart + i].left != spans[i].left || rects[bandStart + i].right != spans[i].right) {
            return false;
        }
    }
    return true;
}

// Appends a band, merging it into the previous one when it continues it.
void AppendBand(std::vector<RECT>* rects, size_t* lastBandStart, LONG top, LONG bottom,
                const std::vector<Span>& spans) {
    // An empty band adds nothing and leaves lastBandStart on the band above. The bottom == top
    // test below then stops that band from merging across the gap.
    if (spans.empty()) return;
    // lastBandStart starts at SIZE_MAX, which fails the size test, so the first band is always
    // appended rather than merged.
    if (*lastBandStart < rects->size() && (*rects)[*lastBandStart].bottom == top &&
        SameSpans(*rects, *lastBandStart, spans)) {
        for (size_t i = *lastBandStart; i < rects->size(); ++i) (*rects)[i].bottom = bottom;
        return;
    }
    *lastBandStart = rects->size();
    for (const Span& s : spans) rects->push_back(RECT{s.left, top, s.right, bottom});
}

}  // namespace

// An empty overlap is returned as an all-zero rectangle, so every empty result compares the same.
RECT Rect_Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (Rect_Empty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

// An inverted or zero-size rectangle gives the empty region; callers order the corners first with
// Rect_Ordered.
Region::Region(const RECT& in) {
    const RECT rect{Coord_Pin(in.left), Coord_Pin(in.top), Coord_Pin(in.right), Coord_Pin(in.bottom)};
    if (!Rect_Empty(rect)) m_rects.push_back(rect);
}

// Between two consecutive edges of either input, neither region changes. Each such interval is
// therefore one band of the result, combined span by span. Two empty inputs give no edges and so
// an empty result.
Region Region::Combine(const Region& a, const Region& b, int mode) {
    std::vector<LONG> ys;
    for (const RECT& r : a.m_rects) ys.insert(ys.end(), {r.top, r.bottom});
    for (const RECT& r : b.m_rects) ys.insert(ys.end(), {r.top, r.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    // SIZE_MAX marks that no band has been appended yet.
    size_t lastBand = SIZE_MAX;
    std::vector<Span> sa, sb, sc;
    // Per-input cursors for SpansAt, which advance only because ys increases.
    size_t ca = 0, cb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        SpansAt(a.m_rects, ys[i], &ca, &sa);
        SpansAt(b.m_rects, ys[i], &cb, &sb);
        CombineSpans(sa, sb, mode, &sc);
        AppendBand(&out.m_rects, &lastBand, ys[i], ys[i + 1], sc);
    }
    return out;
}

Region Region::FromRects(const RECT* rects, size_t count) {
    std::vector<RECT> in;
    in.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const RECT r{Coord_Pin(rects[i].left), Coord_Pin(rects[i].top), Coord_Pin(rects[i].right),
                     Coord_Pin(rects[i].bottom)};
        if (!Rect_Empty(r)) in.push_back(r);
    }
    // Rectangles already in banded order (bands top to bottom, each band's
    // rectangles left to right, apart) need no sweep: their bands are
    // taken as they come, merged with a band above of the same spans.
    bool banded = true;
    for (size_t i = 1; i < in.size() && banded; ++i) {
        const RECT& p = in[i - 1];
        const RECT& r = in[i];
        // A rectangle continues the banded order only if it shares its predecessor's band and lies
        // strictly right of it, or if it starts at or below that band's bottom. Touching or
        // overlapping rectangles fall through to the sweep, which joins them.
        banded = (r.top == p.top && r.bottom == p.bottom && r.left > p.right) || r.top >= p.bottom;
    }
    if (banded) {
        Region out;
        size_t lastBand = SIZE_MAX;
        std::vector<Span> spans;
        for (size_t i = 0; i < in.size();) {
            spans.clear();
            size_t j = i;
            // The banded test guarantees that rectangles sharing a top also share a bottom, so
            // grouping by top yields whole bands.
            for (; j < in.size() && in[j].top == in[i].top; ++j) spans.push_back(Span{in[j].left, in[j].right});
            AppendBand(&out.m_rects, &lastBand, in[i].top, in[i].bottom, spans);
            i = j;
        }
        return out;
    }
    // Sorting by top lets `next` admit each rectangle once, exactly at the edge where it begins,
    // since every top is among ys.
    std::sort(in.begin(), in.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    std::vector<LONG> ys;
    ys.reserve(in.size() * 2);
    for (const RECT& r : in) ys.insert(ys.end(), {r.top, r.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    // Sweep the bands between consecutive edges, keeping the rectangles
    // that cover the current band.
    Region out;
    size_t lastBand = SIZE_MAX, next = 0;
    std::vector<RECT> active;
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG y = ys[i];
        active.erase(std::remove_if(active.begin(), active.end(), [y](const RECT& r) { return r.bottom <= y; }),
                     active.end());
        while (next < in.size() && in[next].top <= y) active.push_back(in[next++]);
        // A gap between rectangles yields no band. AppendBand's bottom == top test then keeps the
        // bands on either side apart.
        if (active.empty()) continue;
        spans.clear();
        for (const RECT& r : active) spans.push_back(Span{r.left, r.right});
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
        size_t kept = 0;
        // Merges spans that overlap or touch (<=), keeping the no-touching rule. For example,
        // [0,3), [2,5), [5,7) and [9,10) become [0,7) and [9,10).
        for (size_t k = 1; k < spans.size(); ++k) {
            if (spans[k].left <= spans[kept].right) {
                spans[kept].right = std::max(spans[kept].right, spans[k].right);
            } else {
                spans[++kept] = spans[k];
            }
        }
        spans.resize(kept + 1);
        AppendBand(&out.m_rects, &lastBand, y, ys[i + 1], spans);
    }
    return out;
}

Region Region::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    // Corners beyond +-2^20 are pinned: no surface is that large, and the
    // rows of the corner ellipses stay bounded.
    static constexpr int kLimit = 1 << 20;
    // The corners are pinned to ±2^20 and the diameters to ±2^21, twice that, so w and h cannot
    // overflow an int.
    auto pin = [](int v) { return std::clamp(v, -kLimit, kLimit); };
    left = pin(left);
    top = pin(top);
    right = pin(right);
    bottom = pin(bottom);
    width = std::clamp(width, -2 * kLimit, 2 * kLimit);
    height = std::clamp(height, -2 * kLimit, 2 * kLimit);
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    Region out;
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return out;
    // The sign of a diameter is ignored, and a diameter larger than the rectangle is cut down to
    // it.
    int ew = std::min(std::abs(width), w), eh = std::min(std::abs(height), h);
    // Corner ellipses under 2 pixels across leave nothing to round, so the plain rectangle is
    // returned.
    if (ew < 2 || eh < 2) return Region(RECT{left, top, right, bottom});
    // Each row keeps the part inside the corner ellipses, measured at the
    // row's centre; rows between the corners are one band.
    const double rx = ew / 2.0, ry = eh / 2.0;
    // cornerRows is eh/2 rounded up: the rows at the top and at the bottom that may be inset.
    const int cornerRows = (eh + 1) / 2;
    size_t lastBand = SIZE_MAX;
    std::vector<Span> span(1);
    for (int row = 0; row < h; ++row) {
        if (row >= cornerRows && row < h - cornerRows) {
            span[0] = Span{left, right};
            AppendBand(&out.m_rects, &lastBand, top + row, top + (h - cornerRows), span);
            // Jumps to the last middle row so the loop's increment lands on the first bottom
            // corner row.
            row = h - cornerRows - 1;
            continue;
        }
        // dy is the vertical distance from the row's centre to the nearest corner-ellipse centre;
        // it is zero when the row is level with the straight sides.
        double cy = row + 0.5;
        double dy = 0;
        if (cy < ry) dy = ry - cy;
        else if (cy > h - ry) dy = cy - (h - ry);
        int inset = 0;
        if (dy > 0) {
            // The ellipse's half-width at height dy is rx·sqrt(1 − dy²/ry²), and the inset is rx
            // minus that, rounded. For example, with w = h = ew = eh = 4, row 0 has dy = 1.5, dx ≈
            // 1.32 and inset 1, while row 1 has dy = 0.5, dx ≈ 1.94 and inset 0.
            double t = 1.0 - (dy * dy) / (ry * ry);
            double dx = t > 0 ? rx * std::sqrt(t) : 0;
            inset = static_cast<int>(std::lround(rx - dx));
        }
        // A row whose insets meet or cross leaves no pixels and adds no band.
        if (2 * inset >= w) continue;
        span[0] = Span{left + inset, right - inset};
        AppendBand(&out.m_rects, &lastBand, top + row, top + row + 1, span);
    }
    return out;
}

RECT Region::Bounds() const {
    if (m_rects.empty()) return RECT{0, 0, 0, 0};
    // The first rectangle has the smallest top, since the list is sorted by top; left, right and
    // bottom still need the full scan.
    RECT b = m_rects.front();
    for (const RECT& r : m_rects) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::Complexity() const {
    // One rectangle is SIMPLEREGION; the empty list is NULLREGION.
    if (m_rects.empty()) return NULLREGION;
    return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
    for (const RECT& r : m_rects) {
        // The rectangles are sorted by top, so none after one starting below y can contain the
        // point.
        if (r.top > y) break;
        if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

bool Region::Intersects(const RECT& rect) const {
    if (Rect_Empty(rect)) return false;
    for (const RECT& r : m_rects) {
        // The rectangles are sorted by top, so the scan stops at the first one starting at or
        // below the rectangle's bottom.
        if (r.top >= rect.bottom) break;
        if (!Rect_Empty(Rect_Intersect(r, rect))) return true;
    }
    return false;
}

void Region::Offset(int dx, int dy) {
    bool pinned = false;
    auto move = [&](LONG v, int d) {
        // Adding in 64 bits cannot overflow, and a result changed by Coord_Pin marks that pinning
        // took place.
        const int64_t moved = int64_t(v) + d;
        const LONG out = Coord_Pin(moved);
        pinned = pinned || out != moved;
        return out;
    };
    for (RECT& r : m_rects) r = RECT{move(r.left, dx), move(r.top, dy), move(r.right, dx), move(r.bottom, dy)};
    // A plain shift keeps the banded form as it is; only pinning can break it.
    if (!pinned) return;
    // Pinning may have flattened or joined rectangles: band them afresh.
    Region rebuilt;
    // Each moved rectangle is OR'ed in turn, which restores sorted, merged bands.
    for (const RECT& r : m_rects) rebuilt = Combine(rebuilt, Region(r), RGN_OR);
    *this = std::move(rebuilt);
}

// Comparing the lists rectangle by rectangle is enough because the banded form is canonical.
bool Region::operator==(const Region& other) const {
    if (m_rects.size() != other.m_rects.size()) return false;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const RECT &a = m_rects[i], &b = other.m_rects[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) return false;
    }
    return true;
}

}  // namespace platform::gdi
