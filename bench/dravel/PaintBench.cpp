// The video window's paint path: a 160x120 24-bit bottom-up frame stretched
// to a 640x480 client with StretchDIBits, beside pixman's nearest-neighbour
// scaled composite of the same frame in the same run. Prints our time per
// frame as a ratio to pixman's (aim: 1.0 or below).
#include "platform/Gdi.h"
#include "platform/User.h"

#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 160 × 120 × 3 = 57,600 bytes. Each row is 480 bytes, already a multiple of 4, so the DIB needs
// no row padding.
std::vector<uint8_t> Frame() {
    std::vector<uint8_t> f(160 * 120 * 3);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 31 / 7);
    return f;
}

// Mean milliseconds per stretch into a 640x480 32-bit DIB section. Its negative height makes it
// top-down, while the bottom-up source has positive height. DC setup and teardown fall outside the
// timed loop.
double OursMs(const std::vector<uint8_t>& frame, int frames) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO target{};
    // 40 is the size of a BITMAPINFOHEADER.
    target.bmiHeader.biSize = 40;
    target.bmiHeader.biWidth = 640;
    target.bmiHeader.biHeight = -480;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 160;
    info.bmiHeader.biHeight = 120;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        StretchDIBits(dc, 0, 0, 640, 480, 0, 0, 160, 120, frame.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ms;
}

// Mean milliseconds per scaled composite of the same frame into a 640x480 x8r8g8b8 buffer that
// pixman writes in place.
double PixmanMs(const std::vector<uint8_t>& frame, int frames) {
    std::vector<uint32_t> out(640 * 480);
    // Bottom-up rows: start at the last row with a negative stride.
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_r8g8b8, 160, 120,
        reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(frame.data()) + 119 * 480), -480);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, out.data(), 640 * 4);
    pixman_transform_t t;
    // The transform maps each destination pixel back to the source, so a scale of 0.25 takes
    // destination x = 400 to source x = 100, spreading 160 columns over 640.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        // PIXMAN_OP_SRC replaces destination pixels, as SRCCOPY does on the GDI side.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 640, 480);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return ms;
}

}  // namespace

int main() {
    // Quick mode is on whenever the variable is set, whatever its value.
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int frames = quick ? 50 : 2000;
    const auto frame = Frame();
    double ours = 1e9, pixman = 1e9;
    // Each round runs pixman and then ours, and each side keeps its lowest time per frame across
    // the rounds.
    for (int r = 0; r < (quick ? 2 : 5); ++r) {
        pixman = std::min(pixman, PixmanMs(frame, frames));
        ours = std::min(ours, OursMs(frame, frames));
    }
    std::printf("dravel paint: %.3f ms per 640x480 stretch, pixman %.3f ms, ratio %.2f (aim <= 1.0)\n", ours, pixman,
                ours / pixman);
    return 0;
}
