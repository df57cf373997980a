// Region algebra against set logic on a grid.
#include "GdiTestSupport.h"

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// The grid check is the real test: every point from -1 to 10 on both axes must be in the result
// exactly when the mode's truth function, applied to membership in a and b, says so.
TEST(Region, CombineMatchesSetLogicEverywhere) {
    // Each case pairs a CombineRgn mode with the same operation written as plain booleans; the
    // name appears in failure traces.
    struct Case {
        int mode;
        const char* name;
        std::function<bool(bool, bool)> keep;
    };
    const Case cases[] = {
        {RGN_AND, "and", [](bool a, bool b) { return a && b; }},
        {RGN_OR, "or", [](bool a, bool b) { return a || b; }},
        {RGN_XOR, "xor", [](bool a, bool b) { return a != b; }},
        {RGN_DIFF, "diff", [](bool a, bool b) { return a && !b; }},
    };
    // a is the rectangle x 0..6, y 0..4 (right and bottom exclusive), later joined with a disjoint
    // strip below it.
    HRGN a = CreateRectRgn(0, 0, 6, 4);
    // The 4x4 corner ellipses cut the corners, so b is not a plain rectangle.
    HRGN b = CreateRoundRectRgn(3, 2, 10, 9, 4, 4);
    HRGN extra = CreateRectRgn(1, 6, 2, 8);
    // The strip at y 6..8 leaves a gap at y 4..6, so a has two separate pieces and the modes must
    // handle a multi-band operand.
    CombineRgn(a, a, extra, RGN_OR);  // a is now two pieces
    // out starts empty; each CombineRgn call below replaces its contents, so one handle serves
    // every mode.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(CombineRgn(out, a, b, c.mode), ERROR);
        // The range reaches one past the furthest edge of either operand (x and y up to 10) and
        // one before the origin, so points just outside are checked too.
        for (int y = -1; y < 11; ++y)
            for (int x = -1; x < 11; ++x)
                EXPECT_EQ(bool(PtInRegion(out, x, y)), c.keep(PtInRegion(a, x, y), PtInRegion(b, x, y)))
                    << x << "," << y;
    }
    // Equal sets compare equal however they were built.
    HRGN left = CreateRectRgn(0, 0, 2, 2), right = CreateRectRgn(2, 0, 4, 2), whole = CreateRectRgn(0, 0, 4, 2);
    // The two halves touch at x = 2, so their union is one rectangle and is reported as
    // SIMPLEREGION, not COMPLEXREGION.
    EXPECT_EQ(CombineRgn(out, left, right, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(out, whole));
    RECT box;
    // The bounding box is still the full 3,2 to 10,9 rectangle, even though the cut corners make b
    // complex.
    EXPECT_EQ(GetRgnBox(b, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.bottom, 9);
    // Round corners are cut, the middle of each side is kept.
    EXPECT_FALSE(PtInRegion(b, 3, 2));
    // (6,2) lies midway along the top side, and (3,5) midway down the left side.
    EXPECT_TRUE(PtInRegion(b, 6, 2));
    EXPECT_TRUE(PtInRegion(b, 3, 5));
    // A region minus itself leaves nothing, which is reported as NULLREGION.
    EXPECT_EQ(CombineRgn(out, left, left, RGN_DIFF), NULLREGION);
    // whole shifts from x 0..4 to x 10..14, so its new left column includes x = 10.
    EXPECT_EQ(OffsetRgn(whole, 10, 0), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(whole, 10, 0));
    for (HRGN r : {a, b, extra, out, left, right, whole}) DeleteObject(r);
}

// Regions of many bands, where one operand's bands span several of the
// other's edges: every band of the result must still see all of both.
TEST(Region, CombineOfManyBandedRegionsMatchesSetLogic) {
    // With a fixed seed, a failure reported by round and point can be reproduced.
    std::mt19937 random(18);  // fixed: the same shapes on every run
    // Builds a region as the union of count random rectangles: x and y from 0 to 39, widths 1 to
    // 12 and heights 1 to 9, so nothing reaches past x 51 or y 48.
    auto scatter = [&](int count) {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % 40), y = int(random() % 40);
            HRGN piece = CreateRectRgn(x, y, x + 1 + int(random() % 12), y + 1 + int(random() % 9));
            // r is both the destination and a source here, so the union is built in place.
            CombineRgn(r, r, piece, RGN_OR);
            DeleteObject(piece);
        }
        return r;
    };
    // Each round takes fresh shapes from the same generator stream, giving six different pairs of
    // operands.
    for (int round = 0; round < 6; ++round) {
        HRGN a = scatter(25), b = scatter(25), out = CreateRectRgn(0, 0, 0, 0);
        for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
            ASSERT_NE(CombineRgn(out, a, b, mode), ERROR);
            // The scan runs past the largest possible right edge (51) and bottom edge (48), so
            // points outside every rectangle are covered too.
            for (int y = -1; y < 52; ++y)
                for (int x = -1; x < 53; ++x) {
                    const bool inA = PtInRegion(a, x, y), inB = PtInRegion(b, x, y);
                    const bool keep = mode == RGN_AND ? inA && inB
                                      : mode == RGN_OR ? inA || inB
                                      : mode == RGN_XOR ? inA != inB
                                                        : inA && !inB;
                    // ASSERT stops at the first wrong point, so a broken band does not produce
                    // thousands of messages.
                    ASSERT_EQ(bool(PtInRegion(out, x, y)), keep) << "round " << round << " mode " << mode << " at "
                                                                  << x << "," << y;
                }
        }
        for (HRGN r : {a, b, out}) DeleteObject(r);
    }
}

TEST(Region, ExtCreateRegionIsTheUnionOfItsRectanglesInAnyOrder) {
    // Overlapping, touching, unordered and empty rectangles.
    const std::vector<RECT> rects = {{4, 3, 9, 6}, {0, 0, 3, 2}, {3, 0, 5, 2}, {2, 1, 6, 4}, {7, 7, 7, 9}, {8, 8, 10, 10}};
    // The buffer uses the RGNDATA layout: the header, followed directly by nCount RECTs.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // The fields are the header size, the rectangle type, the count, a region size of 0 and an
    // all-zero bounding rectangle.
    RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(rects.size()), 0, {0, 0, 0, 0}};
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
    // No transform is given; the size is the whole buffer in bytes.
    HRGN made = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    ASSERT_NE(made, nullptr);
    // The reference region is built by OR-ing one rectangle at a time, so both construction paths
    // must reach the same set.
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(expected, expected, part, RGN_OR);
        DeleteObject(part);
    }
    EXPECT_TRUE(EqualRgn(made, expected));
    for (int y = -1; y < 11; ++y)
        for (int x = -1; x < 11; ++x) {
            bool inside = false;
            // Uses half-open containment, so the zero-width rectangle never counts as inside.
            for (const RECT& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            EXPECT_EQ(bool(PtInRegion(made, x, y)), inside) << x << "," << y;
        }
    // A count beyond the bytes given, a short header or a transform is refused.
    reinterpret_cast<RGNDATAHEADER*>(data.data())->nCount = DWORD(rects.size() + 1);
    EXPECT_EQ(ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data())), nullptr);
    // 16 bytes is shorter than an RGNDATAHEADER, so even the header is incomplete.
    EXPECT_EQ(ExtCreateRegion(nullptr, 16, reinterpret_cast<const RGNDATA*>(data.data())), nullptr);
    DeleteObject(made);
    DeleteObject(expected);
}

// Rectangles handed over in banded order (as a bitmap's rows give them)
// build the same region as the union built piece by piece: bands of equal
// spans merge, touching spans join, mixed bottoms still work.
TEST(Region, ExtCreateRegionOfRectanglesInBandOrderIsTheirUnion) {
    // complexity is the value GetRgnBox should return for the finished region.
    struct Case {
        const char* name;
        std::vector<RECT> rects;
        int complexity;
    };
    const Case cases[] = {
        {"rows of the same spans", {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 2, 2}, {4, 1, 6, 2}, {0, 2, 2, 3}, {4, 2, 6, 3}},
         COMPLEXREGION},
        {"touching spans in a row", {{0, 0, 2, 1}, {2, 0, 5, 1}, {0, 1, 5, 2}}, SIMPLEREGION},
        {"a gap between bands", {{1, 0, 3, 2}, {1, 4, 3, 5}}, COMPLEXREGION},
        {"one row's rectangles of two heights", {{0, 0, 2, 3}, {4, 0, 6, 1}, {0, 3, 6, 4}}, COMPLEXREGION},
        {"overlapping spans in a row", {{0, 0, 4, 1}, {3, 0, 6, 1}}, SIMPLEREGION},
        {"a single rectangle", {{2, 2, 5, 7}}, SIMPLEREGION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Same RGNDATA layout as the previous test: the header, then the rectangles.
        std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + c.rects.size() * sizeof(RECT));
        RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(c.rects.size()), 0, {0, 0, 0, 0}};
        std::memcpy(data.data(), &header, sizeof header);
        std::memcpy(data.data() + sizeof header, c.rects.data(), c.rects.size() * sizeof(RECT));
        HRGN made = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
        ASSERT_NE(made, nullptr);
        HRGN expected = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : c.rects) {
            HRGN part = CreateRectRgnIndirect(&r);
            CombineRgn(expected, expected, part, RGN_OR);
            DeleteObject(part);
        }
        EXPECT_TRUE(EqualRgn(made, expected));
        RECT box;
        // For example, the touching spans 0..2 and 2..5 in row 0, together with 0..5 in row 1,
        // merge into the single box 0,0 to 5,2, so the result is SIMPLEREGION.
        EXPECT_EQ(GetRgnBox(made, &box), c.complexity);
        DeleteObject(made);
        DeleteObject(expected);
    }
}

}  // namespace
