// The synthetic capture source and the choice of source.
#include "Capture.h"

#include "Codec.h"

#include "platform/Kernel.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dravel {

namespace {

// 3x5 digit glyphs, one row per 3 bits, top row first.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

// Writes one pixel in B, G, R order and ignores coordinates outside the frame, so drawing near an
// edge is clipped.
void SetPixel(uint8_t* frame, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    if (x < 0 || y < 0 || x >= kVideoWidth || y >= kVideoHeight) return;
    // Bottom-up rows: picture row y is stored at row (height - 1 - y).
    uint8_t* p = frame + (kVideoHeight - 1 - y) * kVideoWidth * 3 + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

class SyntheticCapture final : public CaptureSource {
public:
    ~SyntheticCapture() override { Stop(); }

    // A second Start while running keeps the first sink and returns true.
    bool Start(FrameSink sink) override {
        if (m_thread) return true;
        m_sink = std::move(sink);
        // Manual-reset event: once set it stays signalled, so every later wait in Run sees it.
        m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &SyntheticCapture::Run, this, 0, nullptr);
        return m_thread != nullptr;
    }

    void Stop() override {
        if (!m_thread) return;
        SetEvent(m_stop);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_stop);
        m_thread = m_stop = nullptr;
    }

private:
    // The 100 ms wait on the stop event paces frames at about ten a second and ends the loop as
    // soon as Stop sets the event; n counts frames from 0.
    static DWORD Run(LPVOID self) {
        auto* s = static_cast<SyntheticCapture*>(self);
        // The sink must copy whatever it keeps, because this buffer is redrawn for the next frame.
        uint8_t frame[kImageSize];
        for (uint32_t n = 0; WaitForSingleObject(s->m_stop, 100) == WAIT_TIMEOUT; ++n) {
            DrawTestPattern(n, frame);
            s->m_sink(GetTickCount(), frame, kImageSize);
        }
        return 0;
    }

    FrameSink m_sink;
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;
};

std::mutex g_factoryLock;
CaptureFactory g_factory;

}  // namespace

void DrawTestPattern(uint32_t n, uint8_t* frame) {
    // Eight vertical bars of fixed colours, shifted by 4 pixels a frame.
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int y = 0; y < kVideoHeight; ++y) {
        for (int x = 0; x < kVideoWidth; ++x) {
            // Each bar is 20 pixels wide and moves 4 pixels per frame, e.g. at n = 3 pixel x = 8
            // falls in bar (8 + 12) / 20 % 8 = 1.
            const uint8_t* c = bars[((x + 4 * n) / 20) % 8];
            SetPixel(frame, x, y, c[0], c[1], c[2]);
        }
    }
    // A grey band at the bottom with the frame number in black, 4x scale.
    for (int y = 96; y < kVideoHeight; ++y) {
        for (int x = 0; x < kVideoWidth; ++x) SetPixel(frame, x, y, 160, 160, 160);
    }
    char digits[12];
    // A 32-bit n has at most 10 decimal digits, so the 12-byte buffer always holds it with its
    // terminator.
    snprintf(digits, sizeof digits, "%u", n);
    for (int d = 0; digits[d]; ++d) {
        const uint16_t glyph = kDigits[digits[d] - '0'];
        for (int gy = 0; gy < 5; ++gy) {
            for (int gx = 0; gx < 3; ++gx) {
                // Cell (gx, gy) is bit 14 - (3 * gy + gx): the top-left cell is bit 14 and the
                // bottom-right cell is bit 0.
                if (!(glyph >> (14 - (gy * 3 + gx)) & 1)) continue;
                for (int sy = 0; sy < 4; ++sy) {
                    // Each lit cell becomes a 4x4 block. Digit d starts at x = 4 + 16 * d, which
                    // leaves 4 pixels after each 12-pixel glyph, and the glyph tops sit at y = 98
                    // inside the grey band.
                    for (int sx = 0; sx < 4; ++sx) SetPixel(frame, 4 + d * 16 + gx * 4 + sx, 98 + gy * 4 + sy, 0, 0, 0);
                }
            }
        }
    }
}

std::unique_ptr<CaptureSource> CreateSyntheticCapture() { return std::make_unique<SyntheticCapture>(); }

// A factory that is set takes precedence in CreateDefaultCapture; an empty one brings back the
// default choice.
void SetCaptureFactory(CaptureFactory factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<CaptureSource> CreateDefaultCapture() {
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        // The factory runs with the lock held, so it must not call SetCaptureFactory itself.
        if (g_factory) return g_factory();
    }
    // DRAVEL_CAPTURE set to synthetic selects the test pattern; otherwise /dev/video0 is opened
    // through the libv4l2 call table.
    const char* which = std::getenv("DRAVEL_CAPTURE");
    if (which && std::strcmp(which, "synthetic") == 0) return CreateSyntheticCapture();
    return CreateV4l2Capture("/dev/video0", LibV4l2Calls());
}

}  // namespace dravel
