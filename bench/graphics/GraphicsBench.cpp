// Graphics figures, each beside a reference measured in the same run:
//  1. colour-keyed copy and per-pixel alpha blend of 64 x 64 R5G6B5 sprites
//     onto a 1024 x 768 R5G6B5 surface, against pixman compositing the same
//     sprites OVER the surface through an a8 mask (0/255 from the key, or
//     the alpha plane);
//  2. a frame where about 1% of the screen changes, against a full redraw
//     of the same frame;
//  3. incremental frame time as the number of nodes grows.
// OSTREL_BENCH_QUICK=1 runs each part briefly.
#include "graphics/SpriteOps.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool Quick() {
    const char* q = getenv("OSTREL_BENCH_QUICK");
    // True only when the variable is set, non-empty and does not start with '0': unset, "" and "0"
    // run the full bench, while "1" runs the short one.
    return q && *q && *q != '0';
}

// Best time in seconds of `rounds` runs of fn.
template <class F>
double Best(int rounds, F fn) {
    // Starts far above any real time, so the first run always replaces it; with zero rounds the
    // 1e30 comes back as the result.
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Lets a Buffer release its sprite data through SpriteData_Free when it goes out of scope.
struct BufferDeleter {
    void operator()(SPRITE_DATA* p) const { SpriteData_Free(p); }
};
using Buffer = std::unique_ptr<SPRITE_DATA, BufferDeleter>;

// The pixman image draws on the sprite's own pixel memory and row pitch, so it must be unreffed
// before the Buffer frees that memory, as the end of Blitters does.
pixman_image_t* Wrap(SPRITE_DATA* p, pixman_format_code_t format) {
    return pixman_image_create_bits(format, p->nWidth, p->nHeight, reinterpret_cast<uint32_t*>(SpriteBits(p)),
                                    p->nPitchBytes);
}

void Blitters() {
    // The positions below range over 0..W-S-1 and 0..H-S-1, so every 64 x 64 sprite lies wholly on
    // the surface: the largest x is 959, and 959 + 64 = 1023.
    constexpr LONG W = 1024, H = 768, S = 64;
    const int sprites = Quick() ? 2000 : 20000;
    const int rounds = Quick() ? 2 : 5;
    std::mt19937 rng(1);
    Buffer surface(SpriteData_Create(W, H, OSTREL_COLOR_R5G6B5, 0));
    Buffer sprite(SpriteData_Create(S, S, OSTREL_COLOR_R5G6B5, 0));
    Buffer keyMask(SpriteData_Create(S, S, OSTREL_COLOR_ALPHA8, 0));
    Buffer plane(SpriteData_Create(S, S, OSTREL_COLOR_ALPHA8, 0));
    for (LONG y = 0; y < S; ++y)
        for (LONG x = 0; x < S; ++x) {
            // A round opaque body with a transparent surround (about 25%), and
            // an alpha plane with opaque, clear and partial areas.
            const LONG dx = x - S / 2, dy = y - S / 2;
            // Radius 32: the disc covers about 3,217 of the 4,096 pixels.
            const bool inside = dx * dx + dy * dy < (S / 2) * (S / 2);
            // OR-ing in 1 keeps every inside colour non-zero, so zero marks only the surround, and
            // the key mask below is 255 exactly where the colour is non-zero.
            const uint16_t c = inside ? static_cast<uint16_t>(rng() | 1) : 0;
            SpriteRow16(sprite.get(), y)[x] = c;
            SpriteRow8(keyMask.get(), y)[x] = c ? 255 : 0;
            // Opaque within radius 20 (400 is 20 squared); between 20 and 32 the alpha is x * 4,
            // from 0 at x = 0 to 252 at x = 63.
            SpriteRow8(plane.get(), y)[x] = inside ? (dx * dx + dy * dy < 400 ? 255 : static_cast<BYTE>(x * 4)) : 0;
        }
    // Drawn once and shared by every timed side, so each side blits the same sprites at the same
    // places.
    std::vector<std::pair<LONG, LONG>> at(static_cast<size_t>(sprites));
    for (auto& p : at) p = {static_cast<LONG>(rng() % (W - S)), static_cast<LONG>(rng() % (H - S))};

    pixman_image_t* dst = Wrap(surface.get(), PIXMAN_r5g6b5);
    pixman_image_t* src = Wrap(sprite.get(), PIXMAN_r5g6b5);
    pixman_image_t* key = Wrap(keyMask.get(), PIXMAN_a8);
    pixman_image_t* alpha = Wrap(plane.get(), PIXMAN_a8);

    const double ourCk = Best(rounds, [&] {
        for (auto& p : at) SpriteOps::BltCk(surface.get(), p.first, p.second, sprite.get(), 0, 0, S, S);
    });
    const double pixCk = Best(rounds, [&] {
        for (auto& p : at)
            pixman_image_composite32(PIXMAN_OP_OVER, src, key, dst, 0, 0, 0, 0, p.first, p.second, S, S);
    });
    // A plain copy with no mask, printed as a second ratio to set the keyed copy beside the
    // cheapest pixman path.
    const double pixSrc = Best(rounds, [&] {
        for (auto& p : at) pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, p.first, p.second, S, S);
    });
    const double ourAlpha = Best(rounds, [&] {
        for (auto& p : at)
            SpriteOps::BltAlphaPlane(surface.get(), p.first, p.second, sprite.get(), 0, 0, S, S, plane.get(), 0, 0);
    });
    const double pixAlpha = Best(rounds, [&] {
        for (auto& p : at)
            pixman_image_composite32(PIXMAN_OP_OVER, src, alpha, dst, 0, 0, 0, 0, p.first, p.second, S, S);
    });
    // Pixels per round: 20,000 sprites of 4,096 pixels give 81.92 Mpixel. A ratio above 1 means
    // ours took less time.
    const double mpix = static_cast<double>(sprites) * S * S / 1e6;
    printf("colour-keyed copy 64x64 onto 1024x768 r5g6b5: %.0f Mpixel/s, pixman OVER with a8 key mask %.0f Mpixel/s: "
           "ratio %.2f (pixman plain SRC copy: ratio %.2f)\n",
           mpix / ourCk, mpix / pixCk, pixCk / ourCk, pixSrc / ourCk);
    printf("per-pixel alpha blend 64x64 onto 1024x768 r5g6b5: %.0f Mpixel/s, pixman OVER with a8 mask %.0f Mpixel/s: "
           "ratio %.2f\n",
           mpix / ourAlpha, mpix / pixAlpha, pixAlpha / ourAlpha);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    pixman_image_unref(key);
    pixman_image_unref(alpha);
}

// Window queries fail and presenting does nothing, so frames are only rendered into the device's
// back buffer.
class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

// The device renders 16-bit R5G6B5 at w x h and presents through NoPresenter.
std::unique_ptr<ZGraphGDI> Device(LONG w, LONG h) {
    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<NoPresenter>());
    g->Init(false, static_cast<DWORD>(w), static_cast<DWORD>(h), OSTREL_COLOR_R5G6B5, false);
    return g;
}

// A table scene: a background picture, `nodes` keyed sprites of 32 x 32
// spread over the screen, and one 88 x 88 sprite (about 1% of 1024 x 768)
// that moves a little every frame.
struct Scene {
    std::unique_ptr<ZGraphGDI> g;
    ZSprite* background = nullptr;
    ZSprite* small = nullptr;
    ZSprite* mover = nullptr;
    std::vector<std::pair<LONG, LONG>> at;
    // The same seed gives the same pictures and node positions, which is why the two 400-node
    // scenes in Frames match.
    Scene(int nodes, unsigned seed) : g(Device(1024, 768)) {
        std::mt19937 rng(seed);
        background = g->CreateSprite(1024, 768, OSTREL_COLOR_R5G6B5, 0);
        small = g->CreateSprite(32, 32, OSTREL_COLOR_R5G6B5, 0);
        mover = g->CreateSprite(88, 88, OSTREL_COLOR_R5G6B5, 0);
        for (ZSprite* s : {background, small, mover})
            for (LONG y = 0; y < s->GetData()->nHeight; ++y)
                for (LONG x = 0; x < s->GetData()->nWidth; ++x)
                    SpriteRow16(s->GetData(), y)[x] = (x + y) % 7 ? static_cast<uint16_t>(rng()) : 0;
        // The ranges keep each 32 x 32 node wholly on the 1024 x 768 screen.
        for (int i = 0; i < nodes; ++i)
            at.emplace_back(static_cast<LONG>(rng() % (1024 - 32)), static_cast<LONG>(rng() % (768 - 32)));
    }
    ~Scene() {
        g->ReleaseZSprite(background);
        g->ReleaseZSprite(small);
        g->ReleaseZSprite(mover);
    }
    // Per frame: the full background, every node, then the mover, whose x alternates between 400
    // and 408 with the frame's parity.
    void Record(int frame) {
        background->Draw(0, 0);
        for (auto& p : at) small->Draw_ck(p.first, p.second);
        mover->Draw_ck(400 + (frame % 2) * 8, 300);
    }
};

// Frame 0 is recorded and rendered before any timing, so each timed frame follows one that is
// already on the back screen.
double FrameTime(Scene& s, bool incremental, int frames) {
    s.g->SetCutMode(incremental);
    if (incremental) s.g->SetCutSpr(s.g->GetBackScreenData());
    s.Record(0);
    s.g->GetRenderEngine()->Render();
    return Best(frames, [&] {
        // One counter shared by every call of FrameTime, so it keeps counting from one scene to
        // the next; only its parity moves the mover.
        static int frame = 1;
        s.Record(frame++);
        s.g->GetRenderEngine()->Render();
    });
}

void Frames() {
    const int frames = Quick() ? 20 : 60;
    // Same node count and seed, so the two scenes differ only in the mode FrameTime gives them.
    Scene inc(400, 7), full(400, 7);
    const double tInc = FrameTime(inc, true, frames);
    const double tFull = FrameTime(full, false, frames);
    printf("frame with ~1%% of 1024x768 changed (402 nodes): incremental %.3f ms, full redraw %.3f ms: ratio %.3f\n",
           tInc * 1e3, tFull * 1e3, tInc / tFull);

    // The 100-node time. The per-node figure is (t / base) / (n / 100): for example, 500 nodes at
    // 3 times the base gives 3 / 5 = 0.6.
    double base = 0;
    const int counts[] = {100, 500, 1000, 2000, 5000};
    for (int n : counts) {
        Scene s(n, 11);
        const double t = FrameTime(s, true, frames);
        if (n == counts[0]) base = t;
        // Printed counts add 2 for the background and the mover.
        printf("incremental frame, %d nodes: %.3f ms: ratio to %d nodes %.2f, per node %.2f of the %d-node frame's\n",
               n + 2, t * 1e3, counts[0] + 2, t / base, (t / base) / (static_cast<double>(n) / counts[0]), counts[0] + 2);
    }
}

}  // namespace

int main() {
    Blitters();
    Frames();
    return 0;
}
