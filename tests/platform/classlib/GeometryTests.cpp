/*
 * Checks CRect's overlap, union and subtraction, its measures, moves and hit tests, and CPoint
 * built from a packed LPARAM, each against worked coordinates.
 */
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

namespace {

TEST(CRectTest, IntersectionUnionAndSubtraction) {
    struct Case { CRect a, b, intersect, unite; bool overlaps; };
    // Rectangles whose edges only touch do not overlap, so IntersectRect returns false and leaves
    // r all zeros. An empty rectangle drops out of the union.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, false},  // edges touch only
        {{0, 0, 10, 10}, {2, 2, 4, 4}, {2, 2, 4, 4}, {0, 0, 10, 10}, true},
        {{0, 0, 0, 0}, {2, 2, 4, 4}, {0, 0, 0, 0}, {2, 2, 4, 4}, false},          // empty is ignored by union
        {{-5, -5, 5, 5}, {0, -10, 1, 10}, {0, -5, 1, 5}, {-5, -10, 5, 10}, true},
    };
    for (const Case& c : cases) {
        CRect r;
        EXPECT_EQ(r.IntersectRect(&c.a, &c.b), c.overlaps);
        EXPECT_EQ(r, c.intersect);
        EXPECT_EQ(c.a & c.b, c.intersect);
        EXPECT_EQ(c.a | c.b, c.unite);
    }

    struct Sub { CRect a, b, result; };
    // SubtractRect shrinks a only when b covers a whole band across one side. A hole inside a
    // leaves a unchanged, and full cover leaves it empty.
    const Sub subs[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 4}, {0, 4, 10, 10}},   // top band removed
        {{0, 0, 10, 10}, {6, -1, 12, 11}, {0, 0, 6, 10}},  // right band removed
        {{0, 0, 10, 10}, {2, 2, 4, 4}, {0, 0, 10, 10}},    // a hole cannot be cut
        {{0, 0, 10, 10}, {-1, -1, 11, 11}, {0, 0, 0, 0}},
    };
    for (const Sub& s : subs) {
        CRect r;
        r.SubtractRect(&s.a, &s.b);
        EXPECT_EQ(r, s.result);
    }
}

TEST(CRectTest, MovesSizesAndHitTests) {
    CRect r(10, 20, 40, 60);
    EXPECT_EQ(r.Width(), 30);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.CenterPoint(), CPoint(25, 40));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(40, 59)));  // right edge is outside
    r.MoveToXY(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 30, 40));
    // DeflateRect takes left, top, right, bottom: 0+1, 0+2, 30-3, 40-4.
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(1, 2, 27, 36));
    r.InflateRect(1, 1);
    EXPECT_EQ(r, CRect(0, 1, 28, 37));
    r += CPoint(5, 5);
    EXPECT_EQ(r.TopLeft(), CPoint(5, 6));
    // BottomRight returns a reference, so assigning to it moves right and bottom from 33,42 to
    // 7,8.
    r.BottomRight() = CPoint(7, 8);
    EXPECT_EQ(r, CRect(5, 6, 7, 8));
    CRect flipped(10, 10, 0, 0);
    EXPECT_TRUE(flipped.IsRectEmpty());
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
    EXPECT_TRUE(CRect().IsRectNull());
    // The low word 0xFFFD must come back as x = -3, so each word of the LPARAM is read as signed.
    EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-3), 7))), CPoint(-3, 7));
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
}

}  // namespace
