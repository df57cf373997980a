// Region algebra against set logic on a grid.
#include "GdiTestSupport.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

TEST(Region, CombineMatchesSetLogicEverywhere) {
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
    HRGN a = CreateRectRgn(0, 0, 6, 4);
    HRGN b = CreateRoundRectRgn(3, 2, 10, 9, 4, 4);
    HRGN extra = CreateRectRgn(1, 6, 2, 8);
    CombineRgn(a, a, extra, RGN_OR);  // a is now two pieces
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(CombineRgn(out, a, b, c.mode), ERROR);
        for (int y = -1; y < 11; ++y)
            for (int x = -1; x < 11; ++x)
                EXPECT_EQ(bool(PtInRegion(out, x, y)), c.keep(PtInRegion(a, x, y), PtInRegion(b, x, y)))
                    << x << "," << y;
    }
    // Equal sets compare equal however they were built.
    HRGN left = CreateRectRgn(0, 0, 2, 2), right = CreateRectRgn(2, 0, 4, 2), whole = CreateRectRgn(0, 0, 4, 2);
    EXPECT_EQ(CombineRgn(out, left, right, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(out, whole));
    RECT box;
    EXPECT_EQ(GetRgnBox(b, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.bottom, 9);
    // Round corners are cut, the middle of each side is kept.
    EXPECT_FALSE(PtInRegion(b, 3, 2));
    EXPECT_TRUE(PtInRegion(b, 6, 2));
    EXPECT_TRUE(PtInRegion(b, 3, 5));
    EXPECT_EQ(CombineRgn(out, left, left, RGN_DIFF), NULLREGION);
    EXPECT_EQ(OffsetRgn(whole, 10, 0), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(whole, 10, 0));
    for (HRGN r : {a, b, extra, out, left, right, whole}) DeleteObject(r);
}

TEST(Region, ExtCreateRegionIsTheUnionOfItsRectanglesInAnyOrder) {
    // Overlapping, touching, unordered and empty rectangles.
    const std::vector<RECT> rects = {{4, 3, 9, 6}, {0, 0, 3, 2}, {3, 0, 5, 2}, {2, 1, 6, 4}, {7, 7, 7, 9}, {8, 8, 10, 10}};
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(rects.size()), 0, {0, 0, 0, 0}};
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
    HRGN made = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    ASSERT_NE(made, nullptr);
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
            for (const RECT& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            EXPECT_EQ(bool(PtInRegion(made, x, y)), inside) << x << "," << y;
        }
    // A count beyond the bytes given, a short header or a transform is refused.
    reinterpret_cast<RGNDATAHEADER*>(data.data())->nCount = DWORD(rects.size() + 1);
    EXPECT_EQ(ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data())), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, 16, reinterpret_cast<const RGNDATA*>(data.data())), nullptr);
    DeleteObject(made);
    DeleteObject(expected);
}

}  // namespace
