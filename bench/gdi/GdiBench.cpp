// Blits of 1024x768 32-bit surfaces beside pixman doing the same work:
// BitBlt SRCCOPY against a SRC composite, TransparentBlt against OVER of a
// source whose key-coloured pixels are fully transparent, and per-pixel
// AlphaBlend against OVER of the same premultiplied source. Printed as
// megapixels per second and as a ratio (ours / pixman's).
// OSTREL_BENCH_QUICK=1 runs each measurement briefly.
#include "platform/Windows.h"

#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    pixman_image_t* image = nullptr;

    explicit Surface(pixman_format_code_t format) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kWidth;
        bi.bmiHeader.biHeight = -kHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        // pixman works on the very same pixels.
        image = pixman_image_create_bits(format, kWidth, kHeight, bits, kWidth * 4);
    }
    ~Surface() {
        pixman_image_unref(image);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

// Megapixels per second of `op`, best of `rounds` rounds of about `seconds`.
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
        best = std::max(best, double(runs) * kWidth * kHeight / elapsed / 1e6);
    }
    return best;
}

void Report(const char* name, double ours, double reference) {
    std::printf("%-28s ours %8.1f Mpx/s   pixman %8.1f Mpx/s   ratio %.2f\n", name, ours, reference,
                ours / reference);
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const double seconds = quick ? 0.1 : 0.5;
    const int rounds = quick ? 2 : 5;

    Surface src(PIXMAN_a8r8g8b8), dst(PIXMAN_x8r8g8b8), keyed(PIXMAN_a8r8g8b8);
    // A source with every alpha level, premultiplied, and a magenta key on
    // one pixel in four for the colour-keyed copy.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t a = uint32_t((x + y) & 0xFF);
            uint32_t r = (uint32_t(x) * a / 1024) & 0xFF, g = (uint32_t(y) * a / 768) & 0xFF, b = a / 2;
            src.bits[y * kWidth + x] = a << 24 | r << 16 | g << 8 | b;
            dst.bits[y * kWidth + x] = 0x00406080u ^ uint32_t(x * 7 + y);
            const bool key = ((x ^ y) & 3) == 0;
            keyed.bits[y * kWidth + x] = key ? 0x00FF00FFu : (0xFF000000u | (uint32_t(x) << 8) | uint32_t(y & 0xFF));
        }
    }
    // pixman's stand-in for the key: the same pixels, transparent where keyed.
    Surface keyedAlpha(PIXMAN_a8r8g8b8);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        keyedAlpha.bits[i] = keyed.bits[i] == 0x00FF00FFu ? 0 : keyed.bits[i];
    }

    double ours = Rate([&] { BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY); }, seconds, rounds);
    double ref = Rate(
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        },
        seconds, rounds);
    Report("BitBlt SRCCOPY", ours, ref);

    ours = Rate(
        [&] { TransparentBlt(dst.dc, 0, 0, kWidth, kHeight, keyed.dc, 0, 0, kWidth, kHeight, RGB(255, 0, 255)); },
        seconds, rounds);
    ref = Rate(
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, keyedAlpha.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, kWidth,
                                     kHeight);
        },
        seconds, rounds);
    Report("TransparentBlt", ours, ref);

    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ours = Rate([&] { AlphaBlend(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight, blend); }, seconds,
                rounds);
    ref = Rate(
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        },
        seconds, rounds);
    Report("AlphaBlend per-pixel", ours, ref);
    return 0;
}
