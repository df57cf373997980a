// CPoint, CSize and CRect: the structures with the class library's members.
// A CRect is a RECT (same layout), so it passes wherever an LPRECT goes.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <algorithm>

class PLATFORM_API CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(SIZE s) : SIZE(s) {}
    bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(SIZE o) const { return !(*this == o); }
    CSize& operator+=(SIZE o) { cx += o.cx; cy += o.cy; return *this; }
    CSize& operator-=(SIZE o) { cx -= o.cx; cy -= o.cy; return *this; }
    CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
    CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class PLATFORM_API CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(POINT p) : POINT(p) {}
    CPoint(SIZE s) : POINT{s.cx, s.cy} {}
    // A packed mouse position: low word x, high word y, both signed.
    explicit CPoint(LPARAM packed)
        : POINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}
    void Offset(int dx, int dy) { x += dx; y += dy; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    void SetPoint(int x0, int y0) { x = x0; y = y0; }
    bool operator==(POINT o) const { return x == o.x && y == o.y; }
    bool operator!=(POINT o) const { return !(*this == o); }
    CPoint& operator+=(SIZE s) { Offset(s); return *this; }
    CPoint& operator-=(SIZE s) { Offset(-s.cx, -s.cy); return *this; }
    CPoint& operator+=(POINT p) { Offset(p); return *this; }
    CPoint& operator-=(POINT p) { Offset(-p.x, -p.y); return *this; }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class PLATFORM_API CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // A null pointer gives the all-zero rectangle, so UnionRect and SubtractRect can take a null
    // operand and treat it as an empty one.
    CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    // The size is added to the point: point (10,20) with size (30,40) gives (10,20,40,60).
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Width and Height come straight from the edges, so an inverted rectangle such as (8,0,3,5)
    // has width -5 until NormalizeRect swaps its edges.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // The returned point aliases left/top (or right/bottom), so writing through it moves those
    // edges; this depends on the layout the static_asserts below hold.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division truncates toward zero, so (0,0,5,3) has its centre at (2,1).
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Empty: no area (width or height not positive). Null: all four zero.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Right and bottom edges are outside, as everywhere in the window system.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool EqualRect(const RECT* r) const {
        return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT* r) { if (r) *static_cast<RECT*>(this) = *r; }

    // Each side moves by the amount, so the width grows by twice dx: (0,0,10,10) inflated by 2,3
    // gives (-2,-3,12,13).
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    // Here the RECT's four fields are per-side amounts, not coordinates.
    void InflateRect(const RECT* r) { if (r) { left -= r->left; top -= r->top; right += r->right; bottom += r->bottom; } }
    void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(const RECT* r) { if (r) { left += r->left; top += r->top; right -= r->right; bottom -= r->bottom; } }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Width is read before left moves, so the size is kept: (2,0,7,5) moved to x 10 becomes
    // (10,0,15,5); setting left first would change the width.
    void MoveToX(int x) { right = x + Width(); left = x; }
    void MoveToY(int y) { bottom = y + Height(); top = y; }
    void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }

    // Intersection of two rectangles; an empty result is set to all zeros
    // and answers false, as the window system's IntersectRect does.
    inline bool IntersectRect(const RECT* a, const RECT* b);
    // Smallest rectangle holding both; an empty operand is ignored.
    inline bool UnionRect(const RECT* a, const RECT* b);
    // a minus b, when b covers a whole side of a; otherwise a.
    inline bool SubtractRect(const RECT* a, const RECT* b);

    bool operator==(const RECT& r) const { return EqualRect(&r); }
    bool operator!=(const RECT& r) const { return !EqualRect(&r); }
    CRect& operator+=(POINT p) { OffsetRect(p); return *this; }
    CRect& operator-=(POINT p) { OffsetRect(-p.x, -p.y); return *this; }
    CRect& operator+=(SIZE s) { OffsetRect(s); return *this; }
    CRect& operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); return *this; }
    // The current value is copied into a first, and the result is then written back into this
    // object.
    CRect& operator&=(const RECT& r) { CRect a(*this); IntersectRect(&a, &r); return *this; }
    CRect& operator|=(const RECT& r) { CRect a(*this); UnionRect(&a, &r); return *this; }
    CRect operator+(POINT p) const { CRect r(*this); r.OffsetRect(p); return r; }
    CRect operator-(POINT p) const { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
    CRect operator+(SIZE s) const { CRect r(*this); r.OffsetRect(s); return r; }
    CRect operator-(SIZE s) const { CRect r(*this); r.OffsetRect(-s.cx, -s.cy); return r; }
    // A result with no area comes back all zeros, so (0,0,5,5) & (10,10,20,20) is the null
    // rectangle.
    CRect operator&(const RECT& o) const { CRect r; r.IntersectRect(this, &o); return r; }
    CRect operator|(const RECT& o) const { CRect r; r.UnionRect(this, &o); return r; }
};

static_assert(sizeof(CRect) == sizeof(RECT), "CRect must keep RECT's layout");
static_assert(sizeof(CPoint) == sizeof(POINT), "CPoint must keep POINT's layout");

inline bool CRect::IntersectRect(const RECT* a, const RECT* b) {
    // Either pointer null gives the all-zero rectangle and false.
    if (!a || !b) { SetRectEmpty(); return false; }
    CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom));
    // Touching rectangles count as disjoint because the right and bottom edges are outside:
    // (0,0,5,5) and (5,0,9,5) give left 5 and right 5, which has no width.
    if (r.IsRectEmpty()) { SetRectEmpty(); return false; }
    *this = r;
    return true;
}

inline bool CRect::UnionRect(const RECT* a, const RECT* b) {
    CRect ra(a), rb(b);
    // When a is empty, b is copied; when both are empty the result is all zeros, and the answer
    // reports whether anything is left.
    if (ra.IsRectEmpty()) { *this = rb.IsRectEmpty() ? CRect() : rb; return !IsRectEmpty(); }
    if (rb.IsRectEmpty()) { *this = ra; return true; }
    // The bounding box includes any gap between the two: (0,0,2,2) and (5,5,6,6) give (0,0,6,6).
    SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
            std::max(ra.bottom, rb.bottom));
    return true;
}

inline bool CRect::SubtractRect(const RECT* a, const RECT* b) {
    CRect ra(a), rb(b);
    *this = ra;
    // An empty a gives all zeros and false, whatever b is.
    if (ra.IsRectEmpty()) { SetRectEmpty(); return false; }
    CRect cut;
    // No overlap leaves a unchanged, and the answer is true.
    if (!cut.IntersectRect(&ra, &rb)) return true;
    bool fullWidth = cut.left == ra.left && cut.right == ra.right;
    bool fullHeight = cut.top == ra.top && cut.bottom == ra.bottom;
    // When b covers all of a, nothing is left, so the result is zeros and false.
    if (fullWidth && fullHeight) { SetRectEmpty(); return false; }
    // A cut spanning the full width that touches neither the top nor the bottom leaves a whole,
    // because what remains would not be a single rectangle.
    if (fullWidth) {
        // For a = (0,0,10,10) and b = (-5,-5,15,4), the cut (0,0,10,4) spans the full width at the
        // top, so top becomes 4 and the result is (0,4,10,10).
        if (cut.top == ra.top) top = cut.bottom;
        else if (cut.bottom == ra.bottom) bottom = cut.top;
    } else if (fullHeight) {
        // The same trimming applies sideways: a cut spanning the full height at the left edge
        // moves left to the cut's right edge.
        if (cut.left == ra.left) left = cut.right;
        else if (cut.right == ra.right) right = cut.left;
    }
    // The answer is true whenever some area remains, even when a partial overlap left a unchanged.
    return true;
}
