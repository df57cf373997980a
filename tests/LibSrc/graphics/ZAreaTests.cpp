// Rectangle sets: the exact piece order, and random additions and
// subtractions against a bitmap of the covered pixels.
#include "GraphicsTestUtil.h"

#include "graphics/ZArea.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

// The private cutting steps, for the four-way cut nothing else calls.
struct ZAreaInternals {
    // Thin wrappers so the tests can reach ZArea's cutting, segment test, debug log and first
    // record.
    static bool CutArea(ZArea& a, void*& pos, ZAreaData*& rec, LONG x, LONG y, BYTE q) { return a.CutArea(pos, rec, x, y, q); }
    static bool Segment(const RECT& r, LONG x1, LONG y1, LONG x2, LONG y2) { return ZArea::IsInRect(r, x1, y1, x2, y2); }
    static void DebugLink(ZArea& a) { a.DebugLink(); }
    static ZAreaData* First(ZArea& a) {
        ZAreaData* rec = nullptr;
        void* pos = nullptr;
        a.GetData(rec, pos);
        return rec;
    }
};

namespace {

// One record copied out of a ZArea: its rectangle, its data word and its state byte.
struct Rec {
    RECT r;
    DWORD data;
    BYTE state;
};

// GetData with a null position starts at the first record and moves the position on; the loop
// stops when the position comes back null, and an empty set yields a null record, which is
// skipped.
std::vector<Rec> Records(ZArea& a) {
    std::vector<Rec> out;
    ZAreaData* rec = nullptr;
    void* pos = nullptr;
    do {
        a.GetData(rec, pos);
        if (rec) out.push_back(Rec{*rec->GetRect(), rec->GetData_DWord(), rec->GetState()});
    } while (pos);
    return out;
}

std::vector<RECT> Rects(ZArea& a) {
    std::vector<RECT> out;
    for (const Rec& r : Records(a)) out.push_back(r.r);
    return out;
}

// Compares both the order and the exact coordinates of the rectangles, so a matching set in a
// different order fails.
MATCHER_P(RectsAre, expected, "") {
    const std::vector<RECT>& got = arg;
    if (got.size() != expected.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].left != expected[i].left || got[i].top != expected[i].top || got[i].right != expected[i].right ||
            got[i].bottom != expected[i].bottom)
            return false;
    return true;
}

// Each case replays its adds and subtracts on a fresh set and expects the pieces in exactly this
// order: earlier pieces keep their place and new parts follow.
TEST(ZArea, AddAndSubtractKeepTheDefinedOrder) {
    struct Step {
        bool add;
        RECT r;
        DWORD data;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<RECT> result;
    } cases[] = {
        {"overlapping add", {{true, {0, 0, 10, 10}, 1}, {true, {5, 0, 15, 10}, 2}}, {{0, 0, 10, 10}, {10, 0, 15, 10}}},
        {"inside add", {{true, {0, 0, 10, 10}, 1}, {true, {2, 2, 5, 5}, 2}}, {{0, 0, 10, 10}}},
        {"hole", {{true, {0, 0, 10, 10}, 1}, {false, {2, 2, 4, 4}, 0}},
         {{0, 0, 2, 10}, {4, 0, 10, 10}, {2, 0, 4, 2}, {2, 4, 4, 10}}},
        {"edge touch", {{true, {0, 0, 10, 10}, 1}, {false, {10, 0, 20, 10}, 0}}, {{0, 0, 10, 10}}},
        {"cover", {{true, {0, 0, 10, 10}, 1}, {false, {-1, -1, 11, 11}, 0}}, {}},
        {"corner", {{true, {0, 0, 10, 10}, 1}, {false, {5, 5, 20, 20}, 0}}, {{0, 0, 5, 10}, {5, 0, 10, 5}}},
        {"empty sub", {{true, {0, 0, 10, 10}, 1}, {false, {3, 0, 3, 10}, 0}, {false, {0, 4, 10, 4}, 0}}, {{0, 0, 10, 10}}},
        {"empty add", {{true, {0, 0, 0, 5}, 1}, {true, {2, 2, 1, 9}, 1}}, {}},
        {"add around", {{true, {2, 2, 4, 4}, 1}, {true, {0, 0, 6, 6}, 2}},
         {{2, 2, 4, 4}, {0, 0, 2, 6}, {4, 0, 6, 6}, {2, 0, 4, 2}, {2, 4, 4, 6}}},
    };
    for (const auto& c : cases) {
        ZArea a;
        for (Step s : c.steps) {
            if (s.add)
                a.Add(s.r, s.data, 0);
            else
                a.Sub(s.r);
        }
        EXPECT_THAT(Rects(a), RectsAre(c.result)) << c.name;
    }
}

TEST(ZArea, PiecesCarryTheirRecordsDataAndState) {
    ZArea a;
    RECT r1 = {0, 0, 10, 10}, r2 = {5, 0, 15, 10}, hole = {6, 2, 8, 4};
    a.Add(r1, DWORD{11}, 3);
    a.Add(r2, DWORD{22}, 4);
    // The hole {6, 2, 8, 4} lies inside r1, while r2 only added {10, 0, 15, 10}, so pieces within
    // x 0..10 keep data 11 and state 3, and the others keep 22 and 4.
    a.Sub(hole);
    for (const Rec& rec : Records(a)) {
        const bool first = rec.r.right <= 10 && rec.r.left >= 0 && rec.r.left < 10;
        EXPECT_EQ(first ? 11u : 22u, rec.data);
        EXPECT_EQ(first ? 3 : 4, rec.state);
    }
    // Pointers keep their full width in the data word.
    ZArea p;
    int target = 0;
    // A pointer stored as data must read back unchanged.
    p.Add(r1, static_cast<void*>(&target), 0);
    EXPECT_EQ(&target, ZAreaInternals::First(p)->GetData_pVoid());
}

TEST(ZArea, RandomEditsMatchABitmap) {
    // Each pixel's owner is the first record that covered it; removed
    // pixels have none. The set must cover exactly the owned pixels, with
    // disjoint records carrying their owner's data.
    constexpr int N = 24;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        ZArea a;
        std::vector<int> owner(N * N, 0);
        // Each step adds or (about one in three) subtracts a random rectangle up to 11 pixels
        // wide, possibly empty, clamped to the 24x24 grid.
        for (int step = 1; step <= 120; ++step) {
            RECT r;
            r.left = static_cast<LONG>(rng() % N);
            r.top = static_cast<LONG>(rng() % N);
            r.right = std::min<LONG>(N, r.left + static_cast<LONG>(rng() % 12));
            r.bottom = std::min<LONG>(N, r.top + static_cast<LONG>(rng() % 12));
            const bool add = rng() % 3 != 0;
            if (add)
                a.Add(r, static_cast<DWORD>(step), static_cast<BYTE>(step));
            else
                a.Sub(r);
            for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, N); ++y)
                for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, N); ++x) {
                    int& o = owner[y * N + x];
                    // An add only claims pixels that have no owner, and a subtract clears them,
                    // mirroring how the set keeps the first record that covered each pixel.
                    if (add && o == 0) o = step;
                    if (!add) o = 0;
                }
            std::vector<int> seen(N * N, 0);
            for (const Rec& rec : Records(a)) {
                ASSERT_LT(rec.r.left, rec.r.right);
                ASSERT_LT(rec.r.top, rec.r.bottom);
                for (LONG y = rec.r.top; y < rec.r.bottom; ++y)
                    for (LONG x = rec.r.left; x < rec.r.right; ++x) {
                        ASSERT_TRUE(x >= 0 && y >= 0 && x < N && y < N) << "outside anything added";
                        ASSERT_EQ(0, seen[y * N + x]) << "records overlap at " << x << "," << y;
                        seen[y * N + x] = static_cast<int>(rec.data);
                        // State is passed as BYTE(step) and data as step; with at most 120 steps
                        // the two are equal.
                        ASSERT_EQ(rec.state, static_cast<BYTE>(rec.data));
                    }
            }
            ASSERT_EQ(owner, seen) << "seed " << seed << " step " << step;
        }
    }
}

TEST(ZArea, IterationCopiesAndRelease) {
    ZArea a;
    ZAreaData* rec = reinterpret_cast<ZAreaData*>(1);
    void* pos = reinterpret_cast<void*>(1);
    // On an empty set GetData must overwrite both outputs with null, even when they held non-null
    // values.
    a.GetData(rec, pos);
    EXPECT_EQ(nullptr, rec);
    EXPECT_EQ(nullptr, pos);
    EXPECT_TRUE(a.IsEmpty());

    RECT r1 = {0, 0, 4, 4}, r2 = {2, 0, 8, 4};
    a.Add(r1, DWORD{1}, 0);
    a.Add(r2, DWORD{2}, 0);
    ZArea copy(a);
    ZArea assigned;
    assigned = a;
    // After Release the set still lists its two pieces; only Clear empties it, and the copy and
    // the assigned set are unaffected.
    a.Release();  // drops the temporary set only
    EXPECT_EQ(2u, Rects(a).size());
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(2u, Rects(copy).size());
    EXPECT_EQ(2u, Rects(assigned).size());
    // Subtracting or adding a set from itself.
    copy.Sub(copy);
    EXPECT_TRUE(copy.IsEmpty());
    assigned.Add(assigned);
    EXPECT_EQ(2u, Rects(assigned).size());
}

TEST(ZArea, SegmentsAndFourWayCut) {
    const RECT r = {0, 0, 10, 10};
    const struct {
        LONG x1, y1, x2, y2;
        bool inside;
    } segments[] = {{-5, 5, 5, 5, true}, {0, 0, 10, 0, false}, {5, -5, 5, 3, true}, {0, 2, 0, 8, false},
                    {10, 1, 10, 9, false}, {1, 1, 4, 4, false}, {3, 5, 3, 5, true}};
    // Segments that cross the interior, or a point inside it, count as inside; segments lying on
    // the border, and the diagonal {1, 1, 4, 4}, are expected to count as outside.
    for (const auto& s : segments) EXPECT_EQ(s.inside, ZAreaInternals::Segment(r, s.x1, s.y1, s.x2, s.y2)) << s.x1 << "," << s.y1;

    // Cutting {0, 0, 10, 10} at (4, 6) gives four quadrants; the chosen quadrant q must come last,
    // and rec must be left pointing at it.
    for (BYTE q = 0; q < 4; ++q) {
        ZArea a;
        RECT whole = {0, 0, 10, 10};
        a.Add(whole, DWORD{7}, 0);
        ZAreaData* rec = ZAreaInternals::First(a);
        // The position starts as the record itself.
        void* pos = reinterpret_cast<void*>(rec);
        ASSERT_TRUE(ZAreaInternals::CutArea(a, pos, rec, 4, 6, q));
        const RECT parts[4] = {{0, 0, 4, 6}, {4, 0, 10, 6}, {0, 6, 4, 10}, {4, 6, 10, 10}};
        std::vector<RECT> expected;
        for (int i = 0; i < 4; ++i)
            if (i != q) expected.push_back(parts[i]);
        expected.push_back(parts[q]);
        EXPECT_THAT(Rects(a), RectsAre(expected)) << int(q);
        EXPECT_EQ(parts[q].left, rec->GetRect()->left);
        EXPECT_EQ(parts[q].top, rec->GetRect()->top);
    }
    ZArea a;
    RECT whole = {0, 0, 10, 10};
    a.Add(whole, DWORD{7}, 0);
    ZAreaData* rec = ZAreaInternals::First(a);
    void* pos = rec;
    EXPECT_FALSE(ZAreaInternals::CutArea(a, pos, rec, 9, 5, 0));  // x not below right - 1
    EXPECT_FALSE(ZAreaInternals::CutArea(a, pos, rec, 5, 5, 4));  // no fifth quadrant
}

TEST(ZArea, DebugLinkLogsTheRecords) {
    gfxtest::TempDir dir;
    ZArea a;
    RECT r1 = {1, 2, 3, 4};
    a.Add(r1, DWORD{0}, 0);
    gfxtest::LogMark mark;
    ZAreaInternals::DebugLink(a);
    const std::vector<std::string> expected = {"------------------------------------------------>", "1 2 3 4",
                                               "<------------------------------------------------"};
    // LogMark gathers only the lines logged after it was made: a header, the record's left, top,
    // right and bottom, and a footer.
    EXPECT_EQ(expected, mark.Added());
}

}  // namespace
