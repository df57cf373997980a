// Pictures the lobby shell's skin generators draw: 0x00RRGGBB pixels and
// an uncompressed 24-bit BMP writer (bottom-up rows padded to 4 bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace hallskins {

constexpr uint32_t kKey = 0xFF00FF;

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first

    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
};

inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

inline bool WriteBmp(const std::filesystem::path& path, const Picture& p) {
    std::filesystem::create_directories(path.parent_path());
    const uint32_t row = (uint32_t(p.width) * 3 + 3) & ~3u, bits = row * uint32_t(p.height);
    std::vector<uint8_t> out(54 + bits, 0);
    auto put = [&out](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, uint32_t(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(p.width), 4);
    put(22, uint32_t(p.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    for (int y = 0; y < p.height; ++y) {
        const size_t base = 54 + size_t(p.height - 1 - y) * row;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            out[base + size_t(x) * 3] = uint8_t(c);
            out[base + size_t(x) * 3 + 1] = uint8_t(c >> 8);
            out[base + size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
    }
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// Blends a towards b by t (0-255).
inline uint32_t Mix(uint32_t a, uint32_t b, int t) {
    auto ch = [&](int s) { return uint32_t((int((a >> s) & 255) * (255 - t) + int((b >> s) & 255) * t) / 255) << s; };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace hallskins
