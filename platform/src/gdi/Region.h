// Region algebra: a set of pixels kept as y-x banded rectangles.
//
// Rectangles are sorted by top, then left; the rectangles of one band share
// top and bottom, never overlap or touch horizontally, and vertically
// adjacent bands with the same spans are merged. So two equal sets have
// equal lists, and the list is empty exactly when the set is.
#pragma once

#include "platform/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// Coordinates far off any surface are pinned to +-2^30 (regions, surface
// coordinates), so the offsets added to them can never overflow.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;
inline LONG Coord_Pin(int64_t v) { return static_cast<LONG>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

// The rectangle between two corners given in any order.
inline RECT Rect_Ordered(int left, int top, int right, int bottom) {
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

class Region {
public:
    Region() = default;
    // Coordinates are pinned (Coord_Pin).
    explicit Region(const RECT& rect);

    static Region RoundRect(int left, int top, int right, int bottom, int width, int height);
    // The union of `count` rectangles in any order (empty ones ignored),
    // built in one sweep down their edges.
    static Region FromRects(const RECT* rects, size_t count);
    // mode is RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
    static Region Combine(const Region& a, const Region& b, int mode);

    const std::vector<RECT>& Rects() const { return m_rects; }
    bool Empty() const { return m_rects.empty(); }
    RECT Bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const;
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& rect) const;
    // Moves the region; parts pushed past the coordinate limit are pinned there.
    void Offset(int dx, int dy);
    bool operator==(const Region& other) const;

    Region Intersect(const RECT& rect) const { return Combine(*this, Region(rect), RGN_AND); }

private:
    std::vector<RECT> m_rects;
};

inline bool Rect_Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Rect_Intersect(const RECT& a, const RECT& b);

}  // namespace platform::gdi
