// Window toolkit figure: ZWndBack_Ex::Update composing a 1920 x 1080
// background from nine 16 x 16 pieces (read from a table and a BMP, as a
// game ships them), against pixman clearing an r5g6b5 image and compositing
// the same nine pieces repeat-tiled over the same nine regions.
// OSTREL_BENCH_QUICK=1 runs briefly.
#include "Windows/ZWndBack.h"
#include "graphics/SpriteData.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Quick mode is on for any non-empty value whose first character is not '0', such as "1" or "yes";
// an unset variable, "" or "0" leave it off.
bool Quick() {
    const char* q = getenv("OSTREL_BENCH_QUICK");
    return q && *q && *q != '0';
}

// Runs `fn` `rounds` times and keeps the shortest wall-clock time in seconds, so rounds slowed by
// other work do not count; with zero rounds it returns 1e30.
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

// A 48 x 48 skin of nine 16 x 16 pieces, each with a pattern.
bool WriteSkin(const char* path) {
    // A 24-bit BMP with a 14-byte file header and a 40-byte info header; a row is 48 x 3 = 144
    // bytes, already a multiple of 4, so no row padding is needed.
    const int w = 48, h = 48, row = w * 3;
    std::vector<unsigned char> b(54 + static_cast<size_t>(row * h), 0);
    auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<unsigned>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // BMP rows are stored bottom-up, so image row y goes to file row h - 1 - y, with bytes
            // in blue, green, red order; each 16 x 16 cell gets its own base, e.g. x = 20 gives
            // blue 40 + 60 + 12 = 112.
            unsigned char* p = &b[54 + static_cast<size_t>((h - 1 - y) * row + x * 3)];
            p[0] = static_cast<unsigned char>(40 + (x / 16) * 60 + (x % 16) * 3);
            p[1] = static_cast<unsigned char>(40 + (y / 16) * 60 + (y % 16) * 3);
            p[2] = static_cast<unsigned char>(100 + ((x + y) % 16) * 8);
        }
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main() {
    char dir[] = "/tmp/ostrel_bench_wnd_XXXXXX";
    // Works inside a fresh temporary directory so that the relative names "skin.bmp" and
    // "nine.txt" are found there.
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    if (!WriteSkin("skin.bmp")) return 1;
    FILE* t = fopen("nine.txt", "wb");
    if (!t) return 1;
    // One tab-separated line per piece: the BMP, then left, top, right, bottom; piece i is column
    // i % 3 and row i / 3, e.g. i = 5 gives 32, 16, 48, 32.
    for (int i = 0; i < 9; ++i)
        fprintf(t, "skin.bmp\t%d\t%d\t%d\t%d\r\n", (i % 3) * 16, (i / 3) * 16, (i % 3) * 16 + 16, (i / 3) * 16 + 16);
    fclose(t);

    constexpr LONG W = 1920, H = 1080;
    ZGraph* g = CreateZGraph(OSTREL_RENDER_GDI, false, 64, 64, OSTREL_COLOR_R5G6B5, false, false);
    if (!g) return 1;
    const int rounds = Quick() ? 3 : 40;
    double ours = 0, ref = 0;
    {
        ZWndBack_Ex back(g, "nine.txt");
        // The first call is checked for failure and also warms up before the timed rounds.
        if (back.Update(W, H) != 0) return 1;
        ours = Best(rounds, [&] { back.Update(W, H); });

        // The same pieces as pixman images, repeat-tiled over the same regions.
        std::vector<pixman_image_t*> pieces;
        for (int i = 0; i < 9; ++i) {
            ZSprite* p = back.GetPiece(i);
            SPRITE_DATA* d = p->GetData();
            const RECT& r = p->GetRect();
            // Points into the sprite's own pixels, so each pixman image wraps a piece in place;
            // the images are released before `back` leaves this block.
            uint16* origin = SpriteRow16(d, r.top) + r.left;
            pixman_image_t* img = pixman_image_create_bits(PIXMAN_r5g6b5, 16, 16, reinterpret_cast<uint32_t*>(origin),
                                                           d->nPitchBytes);
            // Normal repeat tiles the 16 x 16 piece across whatever area it is composited into.
            pixman_image_set_repeat(img, PIXMAN_REPEAT_NORMAL);
            pieces.push_back(img);
        }
        std::vector<uint16_t> pixels(static_cast<size_t>(W * H));
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(pixels.data()),
                                                       W * 2);
        // Column and row edges of the nine regions: 16-pixel corners and borders, and a centre of
        // 1888 x 1048.
        const LONG x[4] = {0, 16, W - 16, W}, y[4] = {0, 16, H - 16, H};
        pixman_color_t zero = {0, 0, 0, 0};
        pixman_rectangle16_t all = {0, 0, static_cast<uint16_t>(W), static_cast<uint16_t>(H)};
        ref = Best(rounds, [&] {
            // Clears the whole image, then copies each piece over its region, e.g. i = 4 covers x
            // 16..1904 and y 16..1064.
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &zero, 1, &all);
            for (int i = 0; i < 9; ++i) {
                const int cx = i % 3, cy = i / 3;
                pixman_image_composite32(PIXMAN_OP_SRC, pieces[static_cast<size_t>(i)], nullptr, dst, 0, 0, 0, 0,
                                         static_cast<int32_t>(x[cx]), static_cast<int32_t>(y[cy]),
                                         static_cast<int32_t>(x[cx + 1] - x[cx]), static_cast<int32_t>(y[cy + 1] - y[cy]));
            }
        });
        // Both must have composed the same picture.
        const SPRITE_DATA* ours16 = back.GetBackSpr()->GetData();
        // Checked after timing; the first differing pixel ends the run with status 1.
        for (long yy = 0; yy < H; ++yy)
            for (long xx = 0; xx < W; ++xx)
                if (SpriteRow16(ours16, static_cast<LONG>(yy))[xx] != pixels[static_cast<size_t>(yy * W + xx)]) {
                    printf("pictures differ at %ld,%ld\n", xx, yy);
                    return 1;
                }
        pixman_image_unref(dst);
        for (pixman_image_t* p : pieces) pixman_image_unref(p);
    }
    ReleaseZGraph(g);
    // The directory is removed through the shell, its path in single quotes.
    std::string cmd = std::string("rm -rf '") + dir + "'";
    if (system(cmd.c_str()) != 0) return 1;
    // A ratio is our time over pixman's time.
    printf("ZWndBack_Ex::Update 1920x1080 from nine 16x16 pieces: %.3f ms; pixman repeat-tiled composite: %.3f ms; "
           "ratio %.2f (below 1 is faster than pixman)\n",
           ours * 1e3, ref * 1e3, ours / ref);
    return 0;
}
