// Helpers of the graphics tests: a temporary working directory (the
// process log "debug.log" lands there), the log's lines, a presenter that
// records what a device shows, buffers with random pixels, and a device
// on that presenter.
#pragma once

#include "graphics/SpriteData.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace gfxtest {

// chdir into a fresh directory for the life of the object.
class TempDir : public testsupport::ScratchDir {
public:
    TempDir() : ScratchDir("gfx", Enter::Yes) {}
    const std::string& path() const { return Path(); }
    std::string File(const std::string& name) const { return Path(name); }
};

// The texts of "debug.log" in the current directory (without the line
// number and thread id).
inline std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in("debug.log");
    std::string line;
    while (std::getline(in, line)) {
        size_t p = line.find(": ");
        p = p == std::string::npos ? std::string::npos : line.find(": ", p + 2);
        lines.push_back(p == std::string::npos ? line : line.substr(p + 2));
    }
    return lines;
}

// Counts log lines added since construction.
class LogMark {
public:
    LogMark() : m_start(LogLines().size()) {}
    std::vector<std::string> Added() const {
        std::vector<std::string> all = LogLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(m_start, all.size())), all.end());
    }

private:
    size_t m_start;
};

struct Presented {
    RECT src;
    std::vector<uint16_t> pixels;  // the rectangle's pixels, row by row
};

// A window surface that keeps what it was asked to show.
class RecordingPresenter : public ZGraphPresenter {
public:
    explicit RecordingPresenter(std::vector<Presented>* log, RECT client = {0, 0, 0, 0}, bool fail = false)
        : m_log(log), m_client(client), m_fail(fail) {}
    bool GetWindowRect(HWND, RECT& rect) override {
        rect = RECT{100, 50, 100 + m_client.right, 50 + m_client.bottom};
        return true;
    }
    bool GetClientRect(HWND, RECT& rect) override {
        rect = m_client;
        return true;
    }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA* buffer, const RECT& src) override {
        Presented p;
        p.src = src;
        for (LONG y = src.top; y < src.bottom; ++y)
            for (LONG x = src.left; x < src.right; ++x) p.pixels.push_back(SpriteRow16(buffer, y)[x]);
        m_log->push_back(std::move(p));
        return !m_fail;
    }

private:
    std::vector<Presented>* m_log;
    RECT m_client;
    bool m_fail;
};

// A GDI device of w x h on a recording presenter whose client area is the
// back screen's size.
inline std::unique_ptr<ZGraphGDI> MakeDevice(LONG w, LONG h, std::vector<Presented>* presented = nullptr) {
    static std::vector<Presented> sink;
    auto g = std::make_unique<ZGraphGDI>();
    g->SetPresenter(std::make_unique<RecordingPresenter>(presented ? presented : &sink, RECT{0, 0, w, h}));
    EXPECT_EQ(0, g->Init(false, static_cast<DWORD>(w), static_cast<DWORD>(h), OSTREL_COLOR_R5G6B5, false));
    return g;
}

// Owns a buffer made without a device.
struct BufferDeleter {
    void operator()(SPRITE_DATA* p) const { SpriteData_Free(p); }
};
using Buffer = std::unique_ptr<SPRITE_DATA, BufferDeleter>;

inline Buffer MakeBuffer(LONG w, LONG h, OSTREL_COLOR_MODE mode = OSTREL_COLOR_R5G6B5) {
    return Buffer(SpriteData_Create(w, h, mode, 0));
}

inline void FillRandom(SPRITE_DATA* p, std::mt19937& rng, int zeroPercent = 0) {
    for (LONG y = 0; y < p->nHeight; ++y) {
        BYTE* row = SpriteRow8(p, y);
        if (SpriteIs8(p)) {
            for (LONG x = 0; x < p->nPitch; ++x) row[x] = static_cast<BYTE>(rng());
        } else {
            uint16_t* r16 = SpriteRow16(p, y);
            for (LONG x = 0; x < p->nPitch; ++x)
                r16[x] = (zeroPercent && static_cast<int>(rng() % 100) < zeroPercent) ? 0 : static_cast<uint16_t>(rng());
        }
    }
}

inline void Fill(SPRITE_DATA* p, uint16_t value) {
    for (LONG y = 0; y < p->nHeight; ++y)
        for (LONG x = 0; x < p->nPitch; ++x) SpriteRow16(p, y)[x] = value;
}

// Compares two 16-bit buffers' visible pixels; reports the first difference.
inline ::testing::AssertionResult SamePixels(const SPRITE_DATA* a, const SPRITE_DATA* b) {
    if (a->nWidth != b->nWidth || a->nHeight != b->nHeight) return ::testing::AssertionFailure() << "sizes differ";
    for (LONG y = 0; y < a->nHeight; ++y)
        for (LONG x = 0; x < a->nWidth; ++x)
            if (SpriteRow16(a, y)[x] != SpriteRow16(b, y)[x])
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): "
                                                     << std::hex << SpriteRow16(a, y)[x] << " vs "
                                                     << SpriteRow16(b, y)[x];
    return ::testing::AssertionSuccess();
}

inline Buffer Clone(const SPRITE_DATA* p) {
    Buffer c(SpriteData_Create(p->nWidth, p->nHeight, p->nColorMode, p->dwFlags));
    for (LONG y = 0; y < p->nHeight; ++y) memcpy(SpriteRow8(c.get(), y), SpriteRow8(p, y), p->nPitchBytes);
    return c;
}

}  // namespace gfxtest
