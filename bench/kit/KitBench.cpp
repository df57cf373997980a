// The skin kit's hot paths beside outside libraries doing the same work in
// the same run:
//  - theme tinting of a 1920 x 1080 32-bit skin (RenderTheme: read the
//    bits, convert every pixel to HSL, re-hue the accent band, write a new
//    bitmap) beside ImageMagick's Magick++ rotating the hue of the same
//    pixels (Image::modulate, one thread);
//  - the window shape of a 1024 x 768 skin with keyed corners and holes
//    (GetBitmapRgn) beside pixman building a region from the same pixels'
//    runs (scan, then pixman_region32_init_rects).
// Each figure is printed as a ratio, ours / reference (above 1: faster).
// OSTREL_BENCH_QUICK=1 runs each measurement briefly.
#include "controls/CODBitmap.h"

#include <Magick++.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs per second of `op`, best of `rounds` rounds of about `seconds`.
double Rate(const std::function<void()>& op, double seconds, int rounds) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        size_t runs = 0;
        auto start = Clock::now();
        double elapsed = 0;
        do {
            op();
            ++runs;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        best = std::max(best, double(runs) / elapsed);
    }
    return best;
}

// A bottom-up 24-bit BMP of 0x00RRGGBB pixels (rows top first).
bool WriteBmp(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
    const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u, bits = row * uint32_t(height);
    std::vector<uint8_t> out(54 + bits, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, bits);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = out.data() + 54 + size_t(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
            *p++ = uint8_t(c);
            *p++ = uint8_t(c >> 8);
            *p++ = uint8_t(c >> 16);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// A skin-like picture: flat panels of a few colours (greens of the accent
// band among them), gradients across the title and frame, and noise-free
// edges, so about half the pixels repeat their neighbour.
std::vector<uint32_t> SkinPixels(int width, int height) {
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    const uint32_t panels[] = {0x2E8B57, 0x55FF00, 0xE0E0E0, 0x3C9A3C, 0xFF00FF, 0x204020, 0x9ACD32, 0xFFFFFF};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c;
            if (y < height / 4 || x < width / 8) {
                c = uint32_t((x * 255) / width) << 16 | uint32_t(128 + (y * 127) / height) << 8 | uint32_t((x + y) & 0xFF);
            } else {
                c = panels[size_t((x / 64 + y / 48) % 8)];
            }
            out[size_t(y) * size_t(width) + size_t(x)] = c;
        }
    }
    return out;
}

void Report(const char* name, double ours, const char* refName, double reference) {
    std::printf("%-34s ours %9.2f/s   %s %9.2f/s   ratio %.2f\n", name, ours, refName, reference, ours / reference);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const double seconds = quick ? 0.1 : 1.0;
    const int rounds = quick ? 1 : 3;
    char folder[] = "/tmp/kit-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string skinPath = std::string(folder) + "/skin.bmp", shapePath = std::string(folder) + "/shape.bmp";

    // ---- RenderTheme -------------------------------------------------------------------
    const int w = 1920, h = 1080;
    std::vector<uint32_t> skin = SkinPixels(w, h);
    if (!WriteBmp(skinPath, w, h, skin)) return 1;
    COD::CODThemeBitmap themed;
    if (!themed.Init(skinPath.c_str(), 0, 0)) return 1;
    const DWORD themes[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 128, 0), RGB(128, 0, 255)};
    size_t next = 0;
    const double ours = Rate([&] { themed.RenderTheme(themes[next++ % 4]); }, seconds, rounds);

    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(1);  // one thread, as RenderTheme runs
    std::vector<uint8_t> bgra(skin.size() * 4);
    for (size_t i = 0; i < skin.size(); ++i) {
        bgra[i * 4] = uint8_t(skin[i]);
        bgra[i * 4 + 1] = uint8_t(skin[i] >> 8);
        bgra[i * 4 + 2] = uint8_t(skin[i] >> 16);
        bgra[i * 4 + 3] = 0;
    }
    const double hues[] = {40.0, 160.0, 70.0, 130.0};
    std::vector<uint8_t> outBgra(bgra.size());
    const double magick = Rate(
        [&] {
            // Same work: pixels in, every pixel re-hued, pixels out.
            Magick::Image image(size_t(w), size_t(h), "BGRA", Magick::CharPixel, bgra.data());
            image.modulate(100.0, 100.0, hues[next++ % 4]);
            image.write(0, 0, size_t(w), size_t(h), "BGRA", Magick::CharPixel, outBgra.data());
        },
        seconds, rounds);
    Report("RenderTheme 1920x1080 32-bit", ours, "Magick++", magick);

    // ---- GetBitmapRgn ------------------------------------------------------------------
    const int rw = 1024, rh = 768;
    const uint32_t key = 0xFF00FF;
    std::vector<uint32_t> shape(size_t(rw) * size_t(rh), 0x336699);
    for (int y = 0; y < rh; ++y) {
        for (int x = 0; x < rw; ++x) {
            // Rounded corners of radius 12, and round holes on a grid.
            auto outside = [](int dx, int dy) { return dx * dx + dy * dy > 144; };
            bool cut = (x < 12 && y < 12 && outside(12 - x, 12 - y)) || (x >= rw - 12 && y < 12 && outside(x - (rw - 13), 12 - y)) ||
                       (x < 12 && y >= rh - 12 && outside(12 - x, y - (rh - 13))) ||
                       (x >= rw - 12 && y >= rh - 12 && outside(x - (rw - 13), y - (rh - 13)));
            const int hx = x % 64 - 32, hy = y % 64 - 32;
            if (hx * hx + hy * hy < 100) cut = true;
            if (cut) shape[size_t(y) * size_t(rw) + size_t(x)] = key;
        }
    }
    if (!WriteBmp(shapePath, rw, rh, shape)) return 1;
    COD::CODThemeBitmap shaped;
    if (!shaped.Init(shapePath.c_str(), 0, RGB(255, 0, 255))) return 1;
    const double oursRgn = Rate(
        [&] {
            CRgn rgn;
            shaped.GetBitmapRgn(rgn);
        },
        seconds, rounds);
    std::vector<pixman_box32_t> boxes;
    const double pixmanRgn = Rate(
        [&] {
            boxes.clear();
            for (int y = 0; y < rh; ++y) {
                const uint32_t* row = shape.data() + size_t(y) * size_t(rw);
                int x = 0;
                while (x < rw) {
                    while (x < rw && row[x] == key) ++x;
                    const int x0 = x;
                    while (x < rw && row[x] != key) ++x;
                    if (x > x0) boxes.push_back({x0, y, x, y + 1});
                }
            }
            pixman_region32_t region;
            pixman_region32_init_rects(&region, boxes.data(), int(boxes.size()));
            pixman_region32_fini(&region);
        },
        seconds, rounds);
    Report("GetBitmapRgn 1024x768 keyed", oursRgn, "pixman", pixmanRgn);

    std::remove(skinPath.c_str());
    std::remove(shapePath.c_str());
    rmdir(folder);
    return 0;
}
