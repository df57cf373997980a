// The tile view: sheet tables, cell values to tiles, and the pixels a
// drawn layer leaves on the back screen; a snapshot of a drawn map.
#include "MapFiles.h"

#include "graphics/SpriteData.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "graphics/ZSprite.h"
#include "map/ZGameMap.h"
#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using namespace maptest;

// The value Init returns in each failure checked here.
constexpr LONG kFail = static_cast<LONG>(0x80004005u);

// Headless presenter: no window rects, while display queries and presenting succeed.
class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

// Device with a back screen of w x h pixels in R5G6B5; a non-zero Init result is recorded as a
// failure.
std::unique_ptr<ZGraphGDI> Device(LONG w, LONG h) {
    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<NoPresenter>());
    EXPECT_EQ(0, g->Init(false, static_cast<DWORD>(w), static_cast<DWORD>(h), OSTREL_COLOR_R5G6B5, false));
    return g;
}

// A subclass only to make the protected GetTileSrc callable.
class View : public ZGameMapView_Tile {
public:
    using ZGameMapView_Tile::GetTileSrc;
};

// Two images: "a.bmp" 40x32 and "b.bmp" 64x16, every pixel a colour of
// its position; b has black (transparent) pixels where (x + y) % 5 == 0.
uint32_t PixelA(int x, int y) { return static_cast<uint32_t>((x & 31) * 8) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x08; }
// Blue 0xF8 keeps b's other pixels non-black, and PixelA's blue 0x08 does the same, so only these
// pixels match the key colour; red repeats every 32 columns through x & 31.
uint32_t PixelB(int x, int y) {
    if ((x + y) % 5 == 0) return 0;
    return static_cast<uint32_t>((x & 31) * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0xF8;
}

// Sheets: a's left 32x32 (2 per row, 4 tiles), b's {8, 0, 56, 16} (3 per
// row, 3 tiles), a's left 8 columns (one tile's area, narrower than a
// tile, so no tile is ever drawn from it).
const char* kSheets =
    "sheet\t1\ta.bmp\t0\t0\t32\t32\r\n"
    "sheet\t\tb.bmp\t8\t0\t56\t16\r\n"
    "sheet\t\ta.bmp\t0\t0\t8\t32\r\n";

// Writes both images and the sheet table into the scratch directory.
void WriteSheets() {
    ASSERT_TRUE(WriteFile("a.bmp", Bmp(40, 32, PixelA)));
    ASSERT_TRUE(WriteFile("b.bmp", Bmp(64, 16, PixelB)));
    ASSERT_TRUE(WriteFile("sheets.txt", Bytes(kSheets, kSheets + strlen(kSheets))));
}

struct Source {
    bool b;  // image b, else a
    int left, top;
};
// Where each value's tile lies, worked out by hand from the sheets above.
std::optional<Source> TileOf(uint32_t value) {
    // Values run through the sheets in order: 0-3 are a's 2x2 tiles row by row, and 4-6 are b's
    // three tiles at lefts 8, 24 and 40; 7 belongs to the narrow sheet, which has no drawable
    // tile, and other values have none.
    static const std::map<uint32_t, Source> tiles = {
        {0, {false, 0, 0}}, {1, {false, 16, 0}}, {2, {false, 0, 16}}, {3, {false, 16, 16}},
        {4, {true, 8, 0}},  {5, {true, 24, 0}},  {6, {true, 40, 0}},
    };
    auto it = tiles.find(value);
    return it == tiles.end() ? std::nullopt : std::optional<Source>(it->second);
}

TEST(MapView, CellValuesToTiles) {
    ScratchDir dir;
    WriteSheets();
    auto g = Device(16, 16);
    View view;
    view.SetGraph(g.get());
    ASSERT_EQ(0, view.Init("sheets.txt"));
    ASSERT_EQ(3, view.GetSheetCount());
    struct Case {
        DWORD value;
        int sheet;
        LONG x, y;
    };
    // GetTileSrc returns the sheet index and sets the tile's column and row within it, counted in
    // tiles: value 1 is column 1 of sheet 0, value 6 is column 2 of sheet 1, and -1 means no tile.
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 1, 1}, {4, 1, 0, 0}, {6, 1, 2, 0},
        {7, -1, 0, 0},  // the narrow sheet's one tile
        {8, -1, 0, 0}, {0xFFFFFFFF, -1, 0, 0},
    };
    for (const Case& c : cases) {
        LONG x = 0, y = 0;
        EXPECT_EQ(c.sheet, view.GetTileSrc(c.value, x, y)) << c.value;
        if (c.sheet >= 0) {
            EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(x, y)) << c.value;
        }
    }
    // GetBeginTileData gives each sheet's first value: 0 below the range, and past the end the
    // total 8 = 4 + 3 + 1, the narrow sheet counting one tile by area.
    EXPECT_EQ(0u, view.GetBeginTileData(-1));
    EXPECT_EQ(0u, view.GetBeginTileData(0));
    EXPECT_EQ(4u, view.GetBeginTileData(1));
    EXPECT_EQ(7u, view.GetBeginTileData(2));
    EXPECT_EQ(8u, view.GetBeginTileData(9));
    // Tiles per row: 32 / 16 = 2, 48 / 16 = 3 and 8 / 16 = 0; a sheet past the end also gives 0.
    EXPECT_EQ(2, view.GetTileNums_W(0));
    EXPECT_EQ(3, view.GetTileNums_W(1));
    EXPECT_EQ(0, view.GetTileNums_W(2));
    EXPECT_EQ(0, view.GetTileNums_W(3));

    // After Release no sheets remain, and every value maps to no tile.
    view.Release();
    EXPECT_EQ(0, view.GetSheetCount());
    LONG x = 0, y = 0;
    EXPECT_EQ(-1, view.GetTileSrc(0, x, y));
}

// Draws a 4x3 layer with several start cells, opaque and keyed, and
// compares every pixel of the back screen with the tiles worked out by hand.
TEST(MapView, DrawPixels) {
    ScratchDir dir;
    WriteSheets();
    // 7 lies on the narrow sheet, and 8 and 255 lie past the last sheet, so those cells stay
    // background.
    const uint32_t cells[3][4] = {{0, 3, 4, 6}, {7, 8, 1, 2}, {5, 0, 255, 3}};
    std::vector<uint32_t> values;
    for (auto& row : cells) values.insert(values.end(), row, row + 4);
    // One layer of 4x3 one-byte cells, loaded from memory under the name "view".
    const Bytes file = MapFile(4, 3, {{"ground", 1, 1, Cells(values, 1)}});
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), "view"));

    struct Case {
        LONG column, row;
        RECT area;
        bool keyed;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 96, 64}, false},    // the whole layer; the area is larger
        {1, 1, {10, 5, 42, 37}, false},   // 2x2 tiles from (1, 1)
        {-1, -1, {3, 2, 99, 63}, false},  // a row and a column before the layer
        {2, 0, {20, 4, 52, 30}, true},    // keyed; the area ends inside a tile row
        {0, 0, {0, 0, 96, 64}, true},
    };
    constexpr WORD kBack = 0x0841;
    for (const Case& c : cases) {
        // A fresh device per case, so the back screen holds only this case's draw.
        auto g = Device(96, 64);
        View view;
        view.SetGraph(g.get());
        ASSERT_EQ(0, view.Init("sheets.txt"));
        g->ClearBackScreen(kBack);
        RECT area = c.area;
        // column and row pick the layer cell whose tile goes at the area's top-left corner.
        view.Draw(*g->GetBackScreen(), *map.GetLayer(0), area, 0, 0, c.column, c.row, c.keyed);
        g->RenderToBack();

        std::vector<WORD> expected(96 * 64, kBack);
        // Expected model: tiles start every 16 pixels from the area's corner while the start lies
        // inside the area, and each is drawn whole, clipped only at the 96x64 screen. For {20, 4,
        // 52, 30}, tile rows start at y = 4 and 20, and the second runs to y = 35, past the area's
        // bottom.
        for (LONG j = 0; c.area.top + 16 * j < c.area.bottom; ++j)
            for (LONG i = 0; c.area.left + 16 * i < c.area.right; ++i) {
                const LONG cx = c.column + i, cy = c.row + j;
                // Cells outside the layer, such as column -1 in the third case, leave the
                // background.
                if (cx < 0 || cy < 0 || cx >= 4 || cy >= 3) continue;
                const auto tile = TileOf(cells[cy][cx]);
                if (!tile) continue;
                for (int py = 0; py < 16; ++py)
                    for (int px = 0; px < 16; ++px) {
                        const LONG dx = c.area.left + 16 * i + px, dy = c.area.top + 16 * j + py;
                        if (dx >= 96 || dy >= 64) continue;
                        const int sx = tile->left + px, sy = tile->top + py;
                        const uint32_t rgb = tile->b ? PixelB(sx, sy) : PixelA(sx, sy);
                        // Keyed drawing skips black source pixels, which only b has.
                        if (c.keyed && rgb == 0) continue;
                        expected[static_cast<size_t>(dy * 96 + dx)] = To565(rgb);
                    }
            }
        const SPRITE_DATA* back = g->GetBackScreenData();
        int bad = 0;
        // Reports at most five wrong pixels per case to keep the output short.
        for (LONG y = 0; y < 64 && bad < 5; ++y)
            for (LONG x = 0; x < 96 && bad < 5; ++x)
                if (SpriteRow16(back, y)[x] != expected[static_cast<size_t>(y * 96 + x)]) {
                    ADD_FAILURE() << "start " << c.column << "," << c.row << (c.keyed ? " keyed" : "") << ": pixel "
                                  << x << "," << y << " is " << SpriteRow16(back, y)[x] << ", expected "
                                  << expected[static_cast<size_t>(y * 96 + x)];
                    ++bad;
                }
    }
}

TEST(MapView, SheetTablesThatFail) {
    ScratchDir dir;
    WriteSheets();
    struct Case {
        const char* what;
        const char* table;
        const char* log;
    };
    // Each table must fail with kFail, leave no sheets and log the given reason; in the last case
    // the first row is valid, yet Init still ends with no sheets.
    const Case cases[] = {
        {"state 2", "s\t2\ta.bmp\t0\t0\t32\t32\r\n", "state error!"},
        {"state text", "s\tx\ta.bmp\t0\t0\t32\t32\r\n", "file error!"},
        {"too few columns", "s\t1\ta.bmp\t0\t0\t32\r\n", "file error!"},
        {"no rows", "", "file error!"},
        {"rect text", "s\t1\ta.bmp\t0\tz\t32\t32\r\n", "rect error!"},
        {"rect negative", "s\t1\ta.bmp\t0\t-1\t32\t32\r\n", "rect error!"},
        {"rect reversed", "s\t1\ta.bmp\t32\t0\t0\t32\r\n", "rect error!"},
        {"rect too large", "s\t1\ta.bmp\t0\t0\t4294967295\t32\r\n", "rect error!"},
        {"missing image", "s\t1\ta.bmp\t0\t0\t32\t32\r\ns\t\tnone.bmp\t0\t0\t16\t16\r\n", "file error!"},
    };
    auto g = Device(16, 16);
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile("t.txt", Bytes(c.table, c.table + strlen(c.table))));
        ZGameMapView_Tile view;
        view.SetGraph(g.get());
        EXPECT_EQ(kFail, view.Init("t.txt")) << c.what;
        EXPECT_EQ(0, view.GetSheetCount()) << c.what;
        // The log is read back whole and searched for the table name followed by the reason.
        const Bytes log = ReadFile("debug.log");
        const std::string text(log.begin(), log.end());
        EXPECT_NE(std::string::npos, text.rfind(std::string("ZGameMapView_Tile::Init(t.txt) ") + c.log)) << c.what;
    }
    // A view given no device fails even on the good table.
    ZGameMapView_Tile noDevice;
    EXPECT_EQ(kFail, noDevice.Init("sheets.txt"));
}

// Paints a small map (an opaque ground layer and a keyed layer of trees and
// rocks) into a headless window and saves the window as a PNG beside the
// test's working directory, for a person to look at.
TEST(MapView, SnapshotOfADrawnMap) {
    char cwd[PATH_MAX];
    // The working directory is read before ScratchDir enters its own, so the PNG is saved outside
    // the scratch directory unless OSTREL_SNAPSHOT_DIR names another, non-empty one.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    const char* outDir = getenv("OSTREL_SNAPSHOT_DIR");
    const std::string png = std::string(outDir && *outDir ? outDir : cwd) + "/map_view.png";
    ScratchDir dir;

    // Ground tiles: grass, water, sand, stone path; overlay: tree and rock
    // on black (transparent) ground.
    auto ground = [](int x, int y) -> uint32_t {
        // Four 16x16 ground tiles side by side: tile = x / 16, with (u, v) the position inside
        // that tile.
        const int tile = x / 16, u = x % 16, v = y % 16;
        switch (tile) {
        case 0: return (u * 7 + v * 3) % 11 == 0 ? 0x58B030 : 0x409828;
        case 1: return (v + (u / 4) % 2 * 2) % 6 == 0 ? 0x80B8F8 : 0x3070D0;
        case 2: return (u * v) % 13 == 0 ? 0xC8A860 : 0xE0C880;
        default: return (u == 0 || v == 0) ? 0x686868 : 0x989090;
        }
    };
    auto overlay = [](int x, int y) -> uint32_t {
        // u and v are measured from the tile centre; outside the tree or rock shapes the pixel is
        // black, which keyed drawing leaves out.
        const int tile = x / 16, u = x % 16 - 8, v = y % 16 - 8;
        if (tile == 0) {
            if (u * u + (v + 2) * (v + 2) < 30) return (u + v) % 3 == 0 ? 0x207018 : 0x185810;
            if (u >= -1 && u <= 0 && v >= 3 && v <= 7) return 0x704820;
            return 0;
        }
        return u * u + 2 * (v - 2) * (v - 2) < 28 ? ((u - v) % 4 == 0 ? 0xB0B0B0 : 0x787878) : 0;
    };
    ASSERT_TRUE(WriteFile("ground.bmp", Bmp(64, 16, ground)));
    ASSERT_TRUE(WriteFile("overlay.bmp", Bmp(32, 16, overlay)));
    // The ground sheet gives values 0-3 and the overlay sheet values 4 and 5.
    const char* table = "g\t1\tground.bmp\t0\t0\t64\t16\r\no\t\toverlay.bmp\t0\t0\t32\t16\r\n";
    ASSERT_TRUE(WriteFile("tiles.txt", Bytes(table, table + strlen(table))));

    constexpr int W = 20, H = 12;
    std::vector<uint32_t> g0, g1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // An ellipse around cell (13, 4): dx * dx + 2 * dy * dy below 18 is lake (1), below 32
            // shore (2); row 8 and column 5 are path (3) and the rest grass (0). Trees go on some
            // grass cells and rocks on some shore cells, and 99 lies past the six tile values, so
            // it draws nothing.
            const int dx = x - 13, dy = y - 4;
            const bool lake = dx * dx + 2 * dy * dy < 18;
            const bool shore = !lake && dx * dx + 2 * dy * dy < 32;
            g0.push_back(lake ? 1 : shore ? 2 : (y == 8 || x == 5) ? 3 : 0);
            const bool tree = !lake && !shore && y != 8 && x != 5 && (x * 7 + y * 13) % 9 == 0;
            const bool rock = !lake && shore && (x + y) % 4 == 0;
            g1.push_back(tree ? 4 : rock ? 5 : 99);  // 99: no tile
        }
    // The ground layer has one-byte cells and the things layer two-byte cells.
    const Bytes file = MapFile(W, H, {{"ground", 1, 1, Cells(g0, 1)}, {"things", 2, 2, Cells(g1, 2)}});
    ZGameMap map;
    ASSERT_EQ(0, map.LoadMap(file.data(), file.size(), "snapshot"));

    testsupport::RegisterTestClass("OstrelMapTestWindow", DefWindowProcA);
    HWND hwnd = CreateWindowExA(0, "OstrelMapTestWindow", "map", WS_POPUP | WS_VISIBLE, 0, 0, W * 16, H * 16,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);
    // The device size matches the window's W * 16 by H * 16 = 320x192.
    ZGraph* g = CreateZGraph(OSTREL_RENDER_GDI, false, W * 16, H * 16, OSTREL_COLOR_R5G6B5, false, false);
    ASSERT_NE(nullptr, g);
    g->SetHWND(hwnd);
    g->GetRenderRect();
    {
        // The view lives in this inner block, so it is destroyed before ReleaseZGraph releases its
        // device.
        ZGameMapView_Tile view;
        view.SetGraph(g);
        ASSERT_EQ(0, view.Init("tiles.txt"));
        RECT area = {0, 0, W * 16, H * 16};
        // Ground first and opaque, then the things layer keyed, so trees and rocks sit on the
        // ground without their black surround.
        view.Draw(*g->GetBackScreen(), *map.GetLayer(0), area, 0, 0, 0, 0, false);
        view.Draw(*g->GetBackScreen(), *map.GetLayer(1), area, 0, 0, 0, 0, true);
        EXPECT_EQ(0, g->Render());
        HDC dc = GetDC(hwnd);
        // The lake's middle is water.
        auto near = [](COLORREF c, int r, int gr, int b) {
            return std::abs(GetRValue(c) - r) < 8 && std::abs(GetGValue(c) - gr) < 8 && std::abs(GetBValue(c) - b) < 8;
        };
        // Pixel (213, 69) lies in cell (13, 4), the lake centre, at tile offset (5, 5): there (5 +
        // 2) % 6 is not 0, so the water tile gives 0x3070D0; the tolerance of 8 covers the R5G6B5
        // rounding.
        EXPECT_TRUE(near(GetPixel(dc, 13 * 16 + 5, 4 * 16 + 5), 0x30, 0x70, 0xD0));
        ReleaseDC(hwnd, dc);
        // The PNG is written to the path chosen at the start of the test.
        EXPECT_TRUE(platform::SnapshotWindowPng(hwnd, png)) << png;
    }
    ReleaseZGraph(g);
    DestroyWindow(hwnd);
}

}  // namespace
