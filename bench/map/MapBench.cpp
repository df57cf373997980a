// Tile-map figure: a 1920 x 1080 screen of 16-pixel tiles, an opaque ground
// layer and a colour-keyed layer above it, recorded through
// ZGameMapView_Tile::Draw and drawn by ZGraph::Render, beside pixman
// compositing the same tiles onto an r5g6b5 image (SRC for the ground, OVER
// through an a8 mask made from the colour key for the keyed layer).
// The map scrolls by one column a frame, so every frame is a full redraw
// for both. The ratio is pixman's time over ours (above 1: we are faster).
// OSTREL_BENCH_QUICK=1 runs a few frames only.
#include "graphics/SpriteData.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "graphics/ZSprite.h"
#include "map/ZGameMap.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1920, kScreenH = 1080, kTile = 16;
constexpr int kCols = kScreenW / kTile, kRows = (kScreenH + kTile - 1) / kTile;  // 120 x 68
constexpr int kSheet = 256;                                                      // 16 x 16 tiles a sheet
constexpr int kMapW = kCols + 64, kMapH = kRows;

bool Quick() {
    const char* q = getenv("OSTREL_BENCH_QUICK");
    return q && *q && *q != '0';
}

template <class F>
double Best(int rounds, F fn) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void Le(std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A 24-bit BMP of the R5G6B5 pixels (expanded to 8 bits per channel).
void WriteBmp(const std::string& path, const std::vector<uint16_t>& px, int w, int h) {
    std::vector<uint8_t> v = {'B', 'M'};
    const uint32_t stride = static_cast<uint32_t>(w * 3 + 3) & ~3u;
    Le(v, 54 + stride * static_cast<uint32_t>(h), 4);
    Le(v, 0, 4);
    Le(v, 54, 4);
    Le(v, 40, 4);
    Le(v, static_cast<uint32_t>(w), 4);
    Le(v, static_cast<uint32_t>(h), 4);
    Le(v, 1, 2);
    Le(v, 24, 2);
    for (int i = 0; i < 6; ++i) Le(v, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = v.size();
        for (int x = 0; x < w; ++x) {
            const uint16_t c = px[static_cast<size_t>(y * w + x)];
            v.push_back(static_cast<uint8_t>((c & 31) << 3));
            v.push_back(static_cast<uint8_t>(((c >> 5) & 63) << 2));
            v.push_back(static_cast<uint8_t>((c >> 11) << 3));
        }
        while (v.size() - start < stride) v.push_back(0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<long>(v.size()));
}

class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

}  // namespace

int main() {
    const bool quick = Quick();
    const int frames = quick ? 8 : 120;
    const int rounds = quick ? 2 : 5;

    char dir[] = "/tmp/ostrel_map_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        fprintf(stderr, "no scratch directory\n");
        return 1;
    }

    // The sheets: opaque tiles of noisy colours; keyed tiles with a round
    // body on transparent (0) ground, about half of each tile.
    std::mt19937 rng(7);
    std::vector<uint16_t> ground(kSheet * kSheet), things(kSheet * kSheet);
    for (int y = 0; y < kSheet; ++y)
        for (int x = 0; x < kSheet; ++x) {
            const size_t i = static_cast<size_t>(y * kSheet + x);
            ground[i] = static_cast<uint16_t>((rng() & 0xFFDF) | 0x20);
            const int dx = x % kTile - 8, dy = y % kTile - 8;
            things[i] = dx * dx + dy * dy < 40 ? static_cast<uint16_t>(rng() | 0x0821) : 0;
        }
    WriteBmp("ground.bmp", ground, kSheet, kSheet);
    WriteBmp("things.bmp", things, kSheet, kSheet);
    std::ofstream("sheets.txt") << "g\t1\tground.bmp\t0\t0\t256\t256\r\nt\t\tthings.bmp\t0\t0\t256\t256\r\n";

    // The map: a 16-bit ground layer over sheet 0, a 16-bit layer over sheet 1.
    std::vector<uint8_t> file = {'.', 'M', 'A', 'P'};
    for (uint32_t x : {20u, 0x10000u, 2u, 16u, static_cast<uint32_t>(kMapW), static_cast<uint32_t>(kMapH)}) Le(file, x, 4);
    for (const char* name : {"ground", "things"}) {
        std::string n(name);
        n.resize(32, '\0');
        file.insert(file.end(), n.begin(), n.end());
        Le(file, 1, 4);
        Le(file, 2, 4);
    }
    std::vector<uint16_t> cells[2];
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < kMapW * kMapH; ++i) {
            cells[l].push_back(static_cast<uint16_t>(rng() % 256 + 256 * l));
            Le(file, cells[l].back(), 2);
        }
    ZGameMap map;
    if (map.LoadMap(file.data(), file.size(), "bench") != 0) {
        fprintf(stderr, "map load failed\n");
        return 1;
    }

    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<NoPresenter>());
    if (g->Init(false, kScreenW, kScreenH, OSTREL_COLOR_R5G6B5, false) != 0) return 1;
    ZGameMapView_Tile view;
    view.SetGraph(g.get());
    if (view.Init("sheets.txt") != 0) {
        fprintf(stderr, "sheets failed\n");
        return 1;
    }

    RECT area = {0, 0, kScreenW, kScreenH};
    const double ours = Best(rounds, [&] {
        for (int f = 0; f < frames; ++f) {
            view.Draw(*g->GetBackScreen(), *map.GetLayer(0), area, 0, 0, f % 64, 0, false);
            view.Draw(*g->GetBackScreen(), *map.GetLayer(1), area, 0, 0, f % 64, 0, true);
            g->Render();
        }
    });

    // pixman: the same tiles from the same sheets onto an r5g6b5 image.
    std::vector<uint16_t> screen(static_cast<size_t>(kScreenW) * kScreenH);
    std::vector<uint8_t> keyMask(things.size());
    for (size_t i = 0; i < things.size(); ++i) keyMask[i] = things[i] ? 255 : 0;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kScreenW, kScreenH,
                                                   reinterpret_cast<uint32_t*>(screen.data()), kScreenW * 2);
    pixman_image_t* srcGround = pixman_image_create_bits(PIXMAN_r5g6b5, kSheet, kSheet,
                                                         reinterpret_cast<uint32_t*>(ground.data()), kSheet * 2);
    pixman_image_t* srcThings = pixman_image_create_bits(PIXMAN_r5g6b5, kSheet, kSheet,
                                                         reinterpret_cast<uint32_t*>(things.data()), kSheet * 2);
    pixman_image_t* mask =
        pixman_image_create_bits(PIXMAN_a8, kSheet, kSheet, reinterpret_cast<uint32_t*>(keyMask.data()), kSheet);
    const double reference = Best(rounds, [&] {
        for (int f = 0; f < frames; ++f) {
            const int column = f % 64;
            for (int l = 0; l < 2; ++l)
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < kCols; ++x) {
                        const int v = cells[l][static_cast<size_t>(y * kMapW + x + column)] - 256 * l;
                        const int sx = v % 16 * kTile, sy = v / 16 * kTile;
                        if (l == 0)
                            pixman_image_composite32(PIXMAN_OP_SRC, srcGround, nullptr, dst, sx, sy, 0, 0, x * kTile,
                                                     y * kTile, kTile, kTile);
                        else
                            pixman_image_composite32(PIXMAN_OP_OVER, srcThings, mask, dst, sx, sy, sx, sy, x * kTile,
                                                     y * kTile, kTile, kTile);
                    }
        }
    });
    // Both drew the same last frame: the pictures must agree, or the figure
    // compares different work.
    size_t differing = 0;
    const SPRITE_DATA* back = g->GetBackScreenData();
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            differing += SpriteRow16(back, y)[x] != screen[static_cast<size_t>(y * kScreenW + x)];
    pixman_image_unref(dst);
    pixman_image_unref(srcGround);
    pixman_image_unref(srcThings);
    pixman_image_unref(mask);

    view.Release();
    g.reset();
    for (const char* f : {"ground.bmp", "things.bmp", "sheets.txt", "debug.log", "output.log"}) unlink(f);
    if (chdir("/") == 0) rmdir(dir);

    const double tiles = 2.0 * kCols * kRows * frames;
    printf("tile map 1920x1080, 16-pixel tiles, opaque + colour-keyed layer (%d frames): ZGameMapView_Tile::Draw + "
           "Render %.1f ms/frame (%.1f Mtiles/s), pixman SRC + OVER with a8 key mask %.1f ms/frame: ratio %.2f\n",
           frames, ours * 1e3 / frames, tiles / ours / 1e6, reference * 1e3 / frames, reference / ours);
    if (differing) {
        fprintf(stderr, "the two last frames differ in %zu pixels\n", differing);
        return 1;
    }
    return 0;
}
