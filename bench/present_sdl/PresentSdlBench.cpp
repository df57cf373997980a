// Frames of a 1024x768 window with a tenth of it drawn anew each frame:
// shown through the desktop presenter (the window system paints, the
// presenter's own thread puts the dirty part on the X server through SDL)
// beside XPutImage of the same rectangles from a plain buffer, both on one
// Xvfb of the benchmark's own, in alternating rounds, measured two ways:
//
// - streamed (the figure): frames drawn one after the other as fast as the
//   program goes, the round ending when its last frame is on the screen. A
//   presenter that falls behind shows the latest frame and drops the ones
//   it missed, as a person's screen only ever shows the latest.
// - frame by frame: each frame on the screen (a pixel of its band read
//   back) before the next is drawn, which no presenter can shorten by
//   dropping frames; XPutImage then waits for its pixels to cross the
//   connection every frame.
//
// Prints each way's frame rates and ratio (the presenter's over the plain
// one's, the median of the rounds; aim for the figure: 0.9 or more).
//
// BENCH_PRESENTER names the presenter to measure (the desktop one, "sdl",
// unless set), so the same benchmark measures another build's presenter.
#include "platform/Windows.h"
#include "platform/Presenter.h"
#include "platform/TestHooks.h"
#include "Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kBand = kHeight / 10;  // a tenth of the window per frame
constexpr int kFrames = 600;
constexpr int kRounds = 6;

int g_frame = 0;

RECT BandOf(int frame) {
    const int top = (frame * kBand) % (kHeight - kBand);
    return RECT{0, top, kWidth, top + kBand};
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(RGB(g_frame * 7 & 255, g_frame * 3 & 255, 128));
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    // Ends after the presenter has closed (at exit). Wide enough for both
    // windows side by side: neither covers the other.
    static xvfb::Xvfb server("2100x800x24");
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    const char* measured = std::getenv("BENCH_PRESENTER");
    setenv("OSTREL_PRESENTER", measured && *measured ? measured : "sdl", 1);
    Display* d = XOpenDisplay(server.display().c_str());
    if (!d) return 1;

    // Through the presenter.
    WNDCLASSW cls{};
    cls.lpfnWndProc = Proc;
    cls.lpszClassName = u"BenchPresentSdl";
    RegisterClassW(&cls);
    HWND hwnd = CreateWindowExW(0, u"BenchPresentSdl", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    platform::PumpMessages();

    // The same rectangles from a plain buffer, in a window beside it.
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    Window w = XCreateWindow(d, RootWindow(d, screen), kWidth + 16, 0, kWidth, kHeight, 0, DefaultDepth(d, screen),
                             InputOutput, DefaultVisual(d, screen), CWOverrideRedirect, &attrs);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), kWidth, kHeight, 32, kWidth * 4);
    XSync(d, False);

    // Whether frame `frame` is on the screen in the window at `left`.
    auto onScreen = [&](int left, int frame) {
        const RECT band = BandOf(frame);
        const unsigned long colour = (frame * 7 & 255) << 16 | (frame * 3 & 255) << 8 | 128;
        XImage* probe = XGetImage(d, DefaultRootWindow(d), left + 1, band.top + 1, 1, 1, AllPlanes, ZPixmap);
        const bool shown = probe && (XGetPixel(probe, 0, 0) & 0xFFFFFF) == colour;
        if (probe) XDestroyImage(probe);
        return shown;
    };
    // Waits for a frame on the screen; a minute only ends a hung run.
    auto waitShown = [&](int left, int frame, std::chrono::steady_clock::time_point since) {
        while (!onScreen(left, frame) && std::chrono::steady_clock::now() - since < std::chrono::seconds(60))
            platform::PumpMessages();
    };
    enum class Way { Streamed, FrameByFrame };
    auto throughPresenter = [&](Way way) {
        const auto t0 = std::chrono::steady_clock::now();
        for (g_frame = 0; g_frame < kFrames; ++g_frame) {
            const RECT band = BandOf(g_frame);
            InvalidateRect(hwnd, &band, FALSE);
            platform::PumpMessages();  // paints, then the presenter puts what was drawn
            if (way == Way::FrameByFrame) waitShown(0, g_frame, t0);
        }
        waitShown(0, kFrames - 1, t0);
        return Seconds(t0);
    };
    auto plainPuts = [&](Way way) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            const RECT band = BandOf(frame);
            const uint32_t colour = uint32_t((frame * 7 & 255) << 16 | (frame * 3 & 255) << 8 | 128);
            for (int y = band.top; y < band.bottom; ++y)
                std::fill_n(&pixels[size_t(y) * kWidth], kWidth, colour);
            XPutImage(d, w, gc, image, band.left, band.top, band.left, band.top, unsigned(band.right - band.left),
                      unsigned(band.bottom - band.top));
            XFlush(d);
            if (way == Way::FrameByFrame) waitShown(kWidth + 16, frame, t0);
        }
        waitShown(kWidth + 16, kFrames - 1, t0);
        return Seconds(t0);
    };

    std::printf("present (desktop presenter): %dx%d, %d%% dirty per frame, %d rounds of %d frames each\n", kWidth,
                kHeight, 100 * kBand / kHeight, kRounds, kFrames);
    // Rounds of each in turn, so a change in the machine's load meets both.
    auto measure = [&](Way way, const char* name) {
        double presenter = 0, plain = 0;
        std::vector<double> ratios;
        std::printf("%s:\n", name);
        for (int round = 0; round < kRounds; ++round) {
            double p, q;
            if (round % 2 == 0) {
                p = throughPresenter(way);
                q = plainPuts(way);
            } else {
                q = plainPuts(way);
                p = throughPresenter(way);
            }
            presenter += p;
            plain += q;
            ratios.push_back(q / p);
            std::printf("  round %d: presenter %8.1f, XPutImage %8.1f frames/s\n", round + 1, kFrames / p,
                        kFrames / q);
        }
        // A round where the machine stalled one side says little: the ratio
        // is the median round's.
        std::sort(ratios.begin(), ratios.end());
        const double ratio = (ratios[(kRounds - 1) / 2] + ratios[kRounds / 2]) / 2;
        std::printf("  presenter  %8.1f frames/s\n  XPutImage  %8.1f frames/s\n  ratio %.2f (median of the rounds)\n",
                    kRounds * kFrames / presenter, kRounds * kFrames / plain, ratio);
        return ratio;
    };
    const double byFrame = measure(Way::FrameByFrame, "frame by frame");
    const double streamed = measure(Way::Streamed, "streamed");
    DestroyWindow(hwnd);
    platform::PumpMessages();
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);

    std::printf("ratio %.2f streamed (aim 0.9 or more), %.2f frame by frame\n", streamed, byFrame);
    return 0;
}
