// Tile maps: ".MAP" files read and written, layer kinds, edge layers, the
// layer table, and crafted files.
#include "MapFiles.h"

#include "map/ZGameMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>

namespace {

using namespace maptest;

constexpr LONG kFail = static_cast<LONG>(0x80004005u);

// A layer's grid belongs to the class behind ZGameMapLayer: a copy through
// it would take the size without the cells.
static_assert(!std::is_copy_constructible_v<ZGameMapLayer> && !std::is_copy_assignable_v<ZGameMapLayer>);

std::vector<uint32_t> Seq(size_t n, uint32_t start, uint32_t step) {
    std::vector<uint32_t> v;
    for (size_t i = 0; i < n; ++i) v.push_back(start + step * static_cast<uint32_t>(i));
    return v;
}

// Every layer class, each with cells that use its whole width; the edge
// layers' cells are their terrain.
TEST(GameMap, EveryLayerClassRoundTrips) {
    ScratchDir dir;
    const uint32_t w = 3, h = 2;
    const std::vector<MapLayerSpec> layers = {
        {"ground", 1, 1, Cells(Seq(6, 250, 1), 1)},  // 250..255 in bytes
        {"walls", 2, 2, Cells(Seq(6, 0xFFF0, 3), 2)},
        {"items", 6, 4, Cells(Seq(6, 0xA1B2C3D0, 1), 4)},
        {"kind3", 3, 4, Cells(Seq(6, 7, 1000), 4)},
        {"kind5", 5, 4, Cells(Seq(6, 0x80000000u, 1), 4)},
        {"edge8", 7, 1, Cells({1, 1, 0, 1, 1, 2}, 1)},
        {"edge16", 7, 2, Cells({300, 300, 300, 300, 300, 300}, 2)},
        {"a name of exactly 31 bytes.....", 7, 4, Cells({0, 9, 9, 0, 9, 9}, 4)},
    };
    const Bytes file = MapFile(w, h, layers, 24);
    ASSERT_TRUE(WriteFile("in.map", file));

    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap("in.map"));
    ASSERT_EQ(8, map.GetLayerCount());
    EXPECT_EQ(24, map.GetTileSize());
    EXPECT_EQ(3, map.GetWidth());
    EXPECT_EQ(2, map.GetHeight());
    const int sizes[] = {1, 2, 4, 4, 4, 1, 2, 4};
    for (int i = 0; i < 8; ++i) {
        ZGameMapLayer* l = map.GetLayer(i);
        ASSERT_NE(nullptr, l);
        EXPECT_STREQ(layers[static_cast<size_t>(i)].name.c_str(), l->GetName());
        EXPECT_EQ(layers[static_cast<size_t>(i)].state, l->GetState());
        EXPECT_EQ(sizes[i], l->GetCellSize()) << i;
        EXPECT_TRUE(l->IsShow());
    }
    EXPECT_EQ(255u, map.GetLayer(0)->GetCell(2, 1));
    EXPECT_EQ(0xFFF0u + 3 * 4, map.GetLayer(1)->GetCell(1, 1));
    EXPECT_EQ(0xA1B2C3D5u, map.GetLayer(2)->GetCell(2, 1));
    EXPECT_EQ(0x80000003u, map.GetLayer(4)->GetCell(0, 1));
    // Edge layers show terrain + mask: the 1s of the left 2x2 block each
    // see one full corner.
    EXPECT_EQ(2u, map.GetLayer(5)->GetCell(0, 0));
    EXPECT_EQ(9u, map.GetLayer(5)->GetCell(1, 1));
    EXPECT_EQ(0u, map.GetLayer(5)->GetCell(2, 0));
    EXPECT_EQ(2u, map.GetLayer(5)->GetCell(2, 1));
    EXPECT_EQ(301u, map.GetLayer(6)->GetCell(0, 0));  // one corner
    EXPECT_EQ(303u, map.GetLayer(6)->GetCell(1, 0));  // two corners
    EXPECT_EQ(11u, map.GetLayer(7)->GetCell(2, 0));   // lower-left: 9 + 2

    ASSERT_EQ(0, map.SaveMap("out.map"));
    EXPECT_EQ(file, ReadFile("out.map")) << "the same bytes come back, edge layers as their terrain";

    // Loading again replaces what was there.
    ZGameMap again("out.map", true);
    EXPECT_EQ(8, again.GetLayerCount());
    EXPECT_EQ(0, again.LoadMap(file.data(), file.size(), "memory"));
    EXPECT_EQ(8, again.GetLayerCount());
}

TEST(GameMap, Kind4WithByteEntryReadsFourBytesACell) {
    // The entry says 1, but kind 4 is a 4-byte layer: its rows are w x 4
    // bytes and the next layer starts after them.
    const Bytes file = MapFile(2, 1, {{"a", 4, 1, Cells({0x01020304, 0x05060708}, 4)}, {"b", 1, 1, Cells({7, 8}, 1)}});
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), "k4"));
    EXPECT_EQ(4, map.GetLayer(0)->GetCellSize());
    EXPECT_EQ(0x05060708u, map.GetLayer(0)->GetCell(1, 0));
    EXPECT_EQ(8u, map.GetLayer(1)->GetCell(1, 0));
}

TEST(GameMap, CraftedFilesLeaveAnEmptyMap) {
    const MapLayerSpec one = {"a", 1, 1, Cells({1, 2, 3, 4}, 1)};
    const Bytes good = MapFile(2, 2, {one});
    Bytes unterminatedOk = good;
    auto at = [](Bytes b, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) b[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header cut", Bytes(good.begin(), good.begin() + 20)},
        {"header size 21", MapFile(2, 2, {one}, 16, 0x10000, 21)},
        {"header size 0", MapFile(2, 2, {one}, 16, 0x10000, 0)},
        {"no layers", MapFile(2, 2, {})},
        {"count 0x7fffffff", at(good, 12, 0x7FFFFFFF)},
        {"count negative", at(good, 12, 0xFFFFFFFF)},
        {"count beyond the entries", at(good, 12, 2)},
        {"tile size 0", MapFile(2, 2, {one}, 0)},
        {"width 0", at(good, 20, 0)},
        {"height negative", at(good, 24, 0x80000000u)},
        {"size overflowing 32 bits", at(at(good, 20, 0x10000), 24, 0x10000)},
        {"size larger than the file", at(at(good, 20, 20000), 24, 20000)},
        {"rows cut", Bytes(good.begin(), good.end() - 1)},
        {"entry cut", Bytes(good.begin(), good.begin() + 50)},
        {"state 0", MapFile(2, 2, {{"a", 0, 1, one.cells}})},
        {"state 8", MapFile(2, 2, {{"a", 8, 1, one.cells}})},
        {"cell size 3", MapFile(2, 2, {{"a", 2, 3, Cells({1, 2, 3, 4}, 3)}})},
        {"edge cell size 0", MapFile(2, 2, {{"a", 7, 0, one.cells}})},
        {"second layer cut",
         MapFile(2, 2, {one, {"b", 7, 4, Cells({1, 2, 3}, 4)}})},
    };
    for (const Case& c : cases) {
        ZGameMap map;
        ASSERT_EQ(0, map.LoadMap(good.data(), good.size(), "good"));
        EXPECT_EQ(kFail, map.LoadMap(c.bytes.data(), c.bytes.size(), c.what)) << c.what;
        EXPECT_EQ(0, map.GetLayerCount()) << c.what;
        EXPECT_EQ(nullptr, map.GetLayer(0)) << c.what;
        EXPECT_EQ(0, map.GetWidth()) << c.what;
    }

    // A name filling its whole field ends at 31 bytes; trailing bytes after
    // the last row are ignored.
    Bytes longName = MapFile(2, 2, {{std::string(40, 'n'), 1, 1, one.cells}});
    longName.push_back(0xEE);
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(longName.data(), longName.size(), "long name"));
    EXPECT_EQ(std::string(31, 'n'), map.GetLayer(0)->GetName());

    ScratchDir dir;
    EXPECT_EQ(kFail, map.LoadMap("missing.map"));
    EXPECT_EQ(0, map.GetLayerCount());
}

// A file of any version but 0x10000 loads as an empty map with result 0:
// whatever its header and layers say, nothing of it is taken, what the map
// held before is gone, and the tile size stays as it was.
TEST(GameMap, OtherVersionsLoadAsAnEmptyMap) {
    const MapLayerSpec one = {"a", 1, 1, Cells({1, 2, 3, 4}, 1)};
    const Bytes good = MapFile(2, 2, {one}, 24);
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"version 0", MapFile(2, 2, {one}, 32, 0)},
        {"version 1", MapFile(2, 2, {one}, 32, 1)},
        {"version 0xFFFF", MapFile(2, 2, {one}, 32, 0xFFFF)},
        {"version 0x10001", MapFile(2, 2, {one}, 32, 0x10001)},
        {"version 0x20000", MapFile(2, 2, {one}, 32, 0x20000)},
        {"version 0x1000000", MapFile(2, 2, {one}, 32, 0x1000000)},
        {"version 0xFFFFFFFF", MapFile(2, 2, {one}, 32, 0xFFFFFFFF)},
        {"version 0x20000, header size 0", MapFile(2, 2, {one}, 32, 0x20000, 0)},
        {"version 0x20000, header size 64", MapFile(2, 2, {one}, 32, 0x20000, 64)},
        {"version 0x10001, ends after the version", cut(MapFile(2, 2, {one}, 32, 0x10001), 12)},
        {"version 0x10001, bad state and short rows", MapFile(9, 9, {{"a", 0, 3, Bytes(1, 1)}}, 32, 0x10001)},
        {"version 0x10001, no layers", MapFile(2, 2, {}, 32, 0x10001)},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        ZGameMap map;
        ASSERT_EQ(0, map.LoadMap(good.data(), good.size(), "good"));
        ASSERT_EQ(1, map.GetLayerCount());
        EXPECT_EQ(0, map.LoadMap(c.bytes.data(), c.bytes.size(), c.what)) << c.what;
        EXPECT_EQ(0, map.GetLayerCount()) << c.what;
        EXPECT_EQ(nullptr, map.GetLayer(0)) << c.what;
        EXPECT_EQ(0, map.GetWidth()) << c.what;
        EXPECT_EQ(0, map.GetHeight()) << c.what;
        EXPECT_EQ(24, map.GetTileSize()) << c.what << ": the file's tile size is not taken";

        // The same from a file, and through the loading constructor.
        ASSERT_TRUE(WriteFile("other.map", c.bytes));
        ASSERT_EQ(0, map.LoadMap(good.data(), good.size(), "good"));
        EXPECT_EQ(0, map.LoadMap("other.map")) << c.what;
        EXPECT_EQ(0, map.GetLayerCount()) << c.what;
        ZGameMap loaded("other.map", true);
        EXPECT_EQ(0, loaded.GetLayerCount()) << c.what;
        EXPECT_EQ(16, loaded.GetTileSize()) << c.what;
        // An empty map is refused by the writer, so no file of it is made.
        EXPECT_EQ(kFail, loaded.SaveMap("again.map")) << c.what;
    }

    // Too short to hold a version at all is still an error.
    for (size_t n : {size_t{0}, size_t{8}, size_t{11}}) {
        const Bytes shortFile = cut(MapFile(2, 2, {one}, 32, 0x10001), n);
        ZGameMap map;
        EXPECT_EQ(kFail, map.LoadMap(shortFile.data(), shortFile.size(), "short")) << n;
        EXPECT_EQ(0, map.GetLayerCount()) << n;
    }
}

// The display of an edge layer, loaded from its terrain, cell by cell:
// each corner counts (8 upper left, 4 upper right, 2 lower left, 1 lower
// right) when the three cells toward it hold the same non-zero terrain.
TEST(GameMap, EdgeMasksOfNeighbourhoods) {
    struct Case {
        const char* what;
        uint32_t w, h, cellSize;
        std::vector<uint32_t> terrain, display;
    };
    const Case cases[] = {
        {"full 3x3", 3, 3, 1, {5, 5, 5, 5, 5, 5, 5, 5, 5}, {6, 8, 7, 10, 20, 15, 9, 17, 13}},
        {"lone centre", 3, 3, 1, {0, 0, 0, 0, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 5, 0, 0, 0, 0}},
        {"L block", 3, 3, 2, {1, 1, 0, 1, 1, 0, 0, 0, 0}, {2, 3, 0, 5, 9, 0, 0, 0, 0}},
        {"two terrains", 2, 2, 2, {3, 4, 3, 4}, {3, 4, 3, 4}},
        {"diagonal only", 2, 2, 4, {6, 0, 0, 6}, {6, 0, 0, 6}},
        {"single cell", 1, 1, 4, {9}, {9}},
        {"one row", 4, 1, 1, {2, 2, 2, 2}, {2, 2, 2, 2}},
        {"one column", 1, 3, 2, {7, 7, 7}, {7, 7, 7}},
        {"wraps in a byte", 2, 2, 1, {255, 255, 255, 255}, {0, 1, 3, 7}},
        {"wraps in 16 bits", 2, 1, 2, {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}},
        {"right border", 3, 2, 4, {0, 8, 8, 0, 8, 8}, {0, 9, 10, 0, 12, 16}},
    };
    for (const Case& c : cases) {
        const Bytes file = MapFile(c.w, c.h, {{"e", 7, c.cellSize, Cells(c.terrain, static_cast<int>(c.cellSize))}});
        ZGameMap map;
        ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), c.what)) << c.what;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                EXPECT_EQ(c.display[y * c.w + x], map.GetLayer(0)->GetCell(static_cast<LONG>(x), static_cast<LONG>(y)))
                    << c.what << " at " << x << "," << y;
    }
}

// After any SetCell the edge layer shows what a reload of the saved map
// shows: terrain + mask everywhere, neighbours included.
TEST(GameMap, EdgeSetCellMatchesAReload) {
    ScratchDir dir;
    for (int cellSize : {1, 2, 4}) {
        const uint32_t w = 5, h = 4;
        const Bytes file = MapFile(w, h, {{"e", 7, static_cast<uint32_t>(cellSize), Bytes(w * h * cellSize, 0)}});
        ZGameMap map;
        ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), "edge"));
        ZGameMapLayer* layer = map.GetLayer(0);
        std::mt19937 rng(19);
        for (int step = 0; step < 60; ++step) {
            const LONG x = static_cast<LONG>(rng() % w), y = static_cast<LONG>(rng() % h);
            const DWORD v = rng() % 3;  // few values, so neighbourhoods match often
            const DWORD stored = layer->SetCell(x, y, v);
            EXPECT_EQ(layer->GetCell(x, y), stored);
            ASSERT_EQ(0, map.SaveMap("e.map"));
            ZGameMap reloaded;
            ASSERT_EQ(0, reloaded.LoadMap("e.map"));
            for (LONG cy = 0; cy < static_cast<LONG>(h); ++cy)
                for (LONG cx = 0; cx < static_cast<LONG>(w); ++cx)
                    ASSERT_EQ(reloaded.GetLayer(0)->GetCell(cx, cy), layer->GetCell(cx, cy))
                        << "cell size " << cellSize << " step " << step << " at " << cx << "," << cy;
        }
    }

    // Clearing a cell: its own display goes to 0 and its neighbours lose
    // the corners it completed.
    const Bytes full = MapFile(3, 3, {{"e", 7, 1, Cells({5, 5, 5, 5, 5, 5, 5, 5, 5}, 1)}});
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(full.data(), full.size(), "full"));
    EXPECT_EQ(0u, map.GetLayer(0)->SetCell(1, 1, 0));
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 3; ++x) EXPECT_EQ(x == 1 && y == 1 ? 0u : 5u, map.GetLayer(0)->GetCell(x, y));
}

TEST(GameMap, CellsOutsideTheGridAndSettings) {
    const Bytes file = MapFile(2, 2, {{"a", 1, 1, Cells({1, 2, 3, 4}, 1)}, {"e", 7, 2, Cells({1, 1, 1, 1}, 2)}});
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), "m"));
    for (int i = 0; i < 2; ++i) {
        ZGameMapLayer* l = map.GetLayer(i);
        for (auto [x, y] : {std::pair<LONG, LONG>{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
            EXPECT_EQ(0u, l->SetCell(x, y, 9));
            EXPECT_EQ(0u, l->GetCell(x, y));
        }
        EXPECT_EQ(i == 0 ? 4u : 9u, l->GetCell(1, 1)) << "nothing stored out of the grid";
        l->SetShow(false);
        EXPECT_FALSE(l->IsShow());
        l->SetShow(true);
        EXPECT_TRUE(l->IsShow());
    }
    EXPECT_EQ(nullptr, map.GetLayer(-1));
    EXPECT_EQ(nullptr, map.GetLayer(2));
    map.SetTileSize(0);
    map.SetTileSize(-4);
    EXPECT_EQ(16, map.GetTileSize());
    map.SetTileSize(32);
    EXPECT_EQ(32, map.GetTileSize());

    // Init resizes and zeroes every layer; an impossible size empties the map.
    ASSERT_EQ(0, map.Init(4, 3));
    EXPECT_EQ(4, map.GetLayer(1)->GetWidth());
    EXPECT_EQ(0u, map.GetLayer(0)->GetCell(1, 1));
    EXPECT_EQ(kFail, map.Init(-1, 3));
    EXPECT_EQ(0, map.GetLayerCount());
}

TEST(GameMap, LayerTables) {
    ScratchDir dir;
    struct Case {
        const char* what;
        const char* table;
        LONG result;
        std::vector<int> cellSizes;
    };
    const Case cases[] = {
        {"every kind", "sky\t1\t1\r\nroad\t2\t2\r\nunits\t3\r\nfog\t6\t4\r\ncoast\t7\t2\r\n", 0, {1, 2, 4, 4, 2}},
        {"kind 4 ignores its size", "a\t4\t1\r\n", 0, {4}},
        {"state 0", "a\t0\t1\r\n", kFail, {}},
        {"state 8", "a\t8\t1\r\n", kFail, {}},
        {"state not a number", "a\tone\t1\r\n", kFail, {}},
        {"size 3", "a\t1\t3\r\n", kFail, {}},
        {"size missing", "a\t1\r\n", kFail, {}},
        {"edge size 0", "a\t7\t0\r\n", kFail, {}},
        {"bad second row", "a\t1\t1\r\nb\t-2\t1\r\n", kFail, {}},
        {"no rows", "", kFail, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile("layers.txt", Bytes(c.table, c.table + strlen(c.table))));
        ZGameMap map("layers.txt", false);
        EXPECT_EQ(static_cast<int>(c.cellSizes.size()), map.GetLayerCount()) << c.what;
        EXPECT_EQ(c.result, map.LoadLayer("layers.txt")) << c.what;
        ASSERT_EQ(static_cast<int>(c.cellSizes.size()), map.GetLayerCount()) << c.what;
        for (size_t i = 0; i < c.cellSizes.size(); ++i) {
            EXPECT_EQ(c.cellSizes[i], map.GetLayer(static_cast<int>(i))->GetCellSize()) << c.what;
            EXPECT_EQ(0, map.GetLayer(static_cast<int>(i))->GetWidth()) << "no grid before Init";
        }
    }

    // Layers from a table, sized, filled and saved: the writer cuts a long
    // name to 31 bytes and pads the field with zeros.
    const std::string table = std::string(40, 'L') + "\t7\t1\r\nb\t2\t2\r\n";
    ASSERT_TRUE(WriteFile("layers.txt", Bytes(table.begin(), table.end())));
    ZGameMap map;
    ASSERT_EQ(0, map.LoadLayer("layers.txt"));
    EXPECT_EQ(kFail, map.SaveMap("nogrid.map")) << "layers without grids are not saved";
    EXPECT_TRUE(ReadFile("nogrid.map").empty());
    ASSERT_EQ(0, map.Init(2, 1));
    map.GetLayer(0)->SetCell(1, 0, 3);
    map.GetLayer(1)->SetCell(0, 0, 0xBEEF);
    ASSERT_EQ(0, map.SaveMap("t.map"));
    Bytes expected = MapFile(2, 1, {{std::string(31, 'L'), 7, 1, Cells({0, 3}, 1)}, {"b", 2, 2, Cells({0xBEEF, 0}, 2)}});
    EXPECT_EQ(expected, ReadFile("t.map"));

    ZGameMap empty;
    EXPECT_EQ(kFail, empty.SaveMap("empty.map"));
    EXPECT_EQ(kFail, map.SaveMap("no/such/folder/x.map"));
}

}  // namespace
