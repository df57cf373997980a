// What every build-time skin generator shares, whichever deliverable its
// pictures belong to (the control kit, the lobby, the updater and the web
// control, the test games): pictures of 0x00RRGGBB pixels, colour blending,
// a few shapes the skins repeat, and the writers of the installation's file
// formats (uncompressed 24-bit BMP with bottom-up rows padded to 4 bytes, a
// one-image icon, plain bytes for INI and text files).
//
// Nothing here knows any deliverable: a generator includes this folder and
// its own, never another deliverable's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace skintools {

// Pixels of this colour are cut away by the skins' colour keys.
constexpr uint32_t kKey = 0xFF00FF;

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first

    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    // The pixel at (x, y), which must lie inside.
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Set and Fill clip to the picture, so shapes may run over its edges.
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
    // Replaces every pixel by f(x, y, its colour).
    void Each(const std::function<uint32_t(int, int, uint32_t)>& f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = f(x, y, at(x, y));
    }
};

inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Blends a towards b by t (0-255).
inline uint32_t Mix(uint32_t a, uint32_t b, int t) {
    auto ch = [&](int s) { return uint32_t((int((a >> s) & 255) * (255 - t) + int((b >> s) & 255) * t) / 255) << s; };
    return ch(16) | ch(8) | ch(0);
}

// A filled disc of radius r (whole pixels) round (cx, cy).
inline void Disc(Picture& p, int cx, int cy, int r, uint32_t c) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) p.Set(cx + x, cy + y, c);
}

// A strip of four button cells (normal, hover, pressed, disabled) with a
// vertical gradient from `top` to `bottom`, rounded corners keyed out.
inline Picture ButtonStrip(int cellW, int h, uint32_t top, uint32_t bottom, uint32_t border) {
    Picture p(cellW * 4, h, kKey);
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t t = top, b = bottom;
        if (cell == 1) t = Mix(top, 0xFFFFFF, 90), b = Mix(bottom, 0xFFFFFF, 60);
        if (cell == 2) t = bottom, b = top;
        if (cell == 3) t = Rgb(230, 230, 230), b = Rgb(200, 200, 200);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cellW; ++x) {
                const bool corner = (x == 0 || x == cellW - 1) && (y == 0 || y == h - 1);
                if (corner) continue;
                const bool edge = x == 0 || y == 0 || x == cellW - 1 || y == h - 1;
                p.Set(cell * cellW + x, y,
                      edge ? (cell == 3 ? Rgb(170, 170, 170) : border) : Mix(t, b, y * 255 / (h - 1)));
            }
    }
    return p;
}

// Stores v as `bytes` little-endian bytes at `at`.
inline void PutLE(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Writes the file whole, making its folder first; false when any of that fails.
inline bool WriteBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(path, bytes.data(), bytes.size());
}

inline bool WriteBmp(const std::filesystem::path& path, const Picture& p) {
    const uint32_t row = (uint32_t(p.width) * 3 + 3) & ~3u, bits = row * uint32_t(p.height);
    std::vector<uint8_t> out(54 + bits, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLE(out, 2, uint32_t(out.size()), 4);
    PutLE(out, 10, 54, 4);
    PutLE(out, 14, 40, 4);
    PutLE(out, 18, uint32_t(p.width), 4);
    PutLE(out, 22, uint32_t(p.height), 4);
    PutLE(out, 26, 1, 2);
    PutLE(out, 28, 24, 2);
    PutLE(out, 34, bits, 4);
    for (int y = 0; y < p.height; ++y) {
        const size_t base = 54 + size_t(p.height - 1 - y) * row;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            out[base + size_t(x) * 3] = uint8_t(c);
            out[base + size_t(x) * 3 + 1] = uint8_t(c >> 8);
            out[base + size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
    }
    return WriteBytes(path, out);
}

// An icon file of one square picture (at most 256 pixels wide): one 32-bit
// image with its AND mask; key-coloured pixels are transparent.
inline bool WriteIcon(const std::filesystem::path& path, const Picture& p) {
    if (p.width != p.height || p.width <= 0 || p.width > 256) return false;
    const uint32_t n = uint32_t(p.width), maskRow = ((n + 31) / 32) * 4;
    const uint32_t xorBytes = n * n * 4, andBytes = maskRow * n, imageBytes = 40 + xorBytes + andBytes;
    std::vector<uint8_t> out(6 + 16 + imageBytes, 0);
    PutLE(out, 2, 1, 2);   // icon
    PutLE(out, 4, 1, 2);   // one image
    out[6] = uint8_t(n);  // 256 is written as 0
    out[7] = uint8_t(n);
    PutLE(out, 10, 1, 2);  // planes
    PutLE(out, 12, 32, 2);
    PutLE(out, 14, imageBytes, 4);
    PutLE(out, 18, 22, 4);
    PutLE(out, 22, 40, 4);
    PutLE(out, 26, n, 4);
    PutLE(out, 30, 2 * n, 4);  // XOR and AND halves
    PutLE(out, 34, 1, 2);
    PutLE(out, 36, 32, 2);
    PutLE(out, 42, xorBytes + andBytes, 4);
    const size_t bits = 22 + 40, mask = bits + xorBytes;
    for (uint32_t y = 0; y < n; ++y) {
        const uint32_t row = n - 1 - y;
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t c = p.pixels[size_t(y) * n + x];
            const bool clear = c == kKey;
            PutLE(out, bits + (size_t(row) * n + x) * 4, clear ? 0 : (c | 0xFF000000u), 4);
            if (clear) out[mask + size_t(row) * maskRow + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return WriteBytes(path, out);
}

}  // namespace skintools
