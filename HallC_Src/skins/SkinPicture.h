// Pictures the lobby shell's skin generators draw: 0x00RRGGBB pixels, an
// uncompressed 24-bit BMP writer (bottom-up rows padded to 4 bytes) and a
// one-image icon writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace hallskins {

// The colour key: WriteIcon makes exactly this value transparent, and the drawing code fills the
// background it leaves empty with it.
constexpr uint32_t kKey = 0xFF00FF;

// A picture held in memory: width × height pixels stored row by row, top row first, so (x, y) sits
// at index y × width + x.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first

    // Every pixel starts as `fill`; the size is multiplied as size_t so large sizes do not
    // overflow int.
    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Set(int x, int y, uint32_t c) {
        // Points outside the picture are dropped without error, so shapes may be drawn across the
        // edges and come out clipped.
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // Fills the half-open rectangle [x0, x1) × [y0, y1), clipped by Set; nothing is drawn when x1
    // ≤ x0 or y1 ≤ y0.
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
};

// Packs the channels as 0x00RRGGBB with no clamping, so each value must already lie in 0–255.
inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

inline bool WriteBmp(const std::filesystem::path& path, const Picture& p) {
    std::filesystem::create_directories(path.parent_path());
    // Each stored row is padded up to a multiple of 4 bytes: a width of 5 needs 15 bytes, stored
    // as 16.
    const uint32_t row = (uint32_t(p.width) * 3 + 3) & ~3u, bits = row * uint32_t(p.height);
    // The pixels start after the 14-byte file header and the 40-byte info header; zero-filling
    // leaves the compression field at 0 and the padding bytes blank.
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
    // A positive height tells readers that the rows are stored bottom-up.
    put(22, uint32_t(p.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    for (int y = 0; y < p.height; ++y) {
        // Picture row y goes to stored row height − 1 − y, so the top row comes last in the file.
        const size_t base = 54 + size_t(p.height - 1 - y) * row;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            // BMP stores each pixel as blue, green, red, which is the 0x00RRGGBB value's bytes
            // from the low end up.
            out[base + size_t(x) * 3] = uint8_t(c);
            out[base + size_t(x) * 3 + 1] = uint8_t(c >> 8);
            out[base + size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
    }
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose runs even after a short write; false comes back when the write or the close fails.
    return std::fclose(f) == 0 && ok;
}

// An icon file of one square picture (at most 256 pixels wide): one 32-bit
// image with its AND mask; key-coloured pixels are transparent.
inline bool WriteIcon(const std::filesystem::path& path, const Picture& p) {
    // Only square pictures from 1 to 256 pixels wide are accepted; anything else is refused before
    // any folder is made.
    if (p.width != p.height || p.width <= 0 || p.width > 256) return false;
    std::filesystem::create_directories(path.parent_path());
    // The AND mask holds one bit per pixel, with rows padded to 32 bits: n = 20 gives (51 / 32) ×
    // 4 = 4 bytes a row.
    const uint32_t n = uint32_t(p.width), maskRow = ((n + 31) / 32) * 4;
    const uint32_t xorBytes = n * n * 4, andBytes = maskRow * n, imageBytes = 40 + xorBytes + andBytes;
    // The 6-byte directory and one 16-byte entry come first, then the 40-byte header, the colour
    // pixels and the mask.
    std::vector<uint8_t> out(6 + 16 + imageBytes, 0);
    auto put = [&out](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(2, 1, 2);   // icon
    put(4, 1, 2);   // one image
    out[6] = uint8_t(n);  // 256 is written as 0
    out[7] = uint8_t(n);
    put(10, 1, 2);  // planes
    put(12, 32, 2);
    put(14, imageBytes, 4);
    // The image data starts right after the directory and its single entry, at byte 22.
    put(18, 22, 4);
    put(22, 40, 4);
    put(26, n, 4);
    put(30, 2 * n, 4);  // XOR and AND halves
    put(34, 1, 2);
    put(36, 32, 2);
    put(42, xorBytes + andBytes, 4);
    // Offsets into `out`: the pixels follow the 40-byte header at 62, and the mask follows the
    // pixels.
    const size_t bits = 22 + 40, mask = bits + xorBytes;
    for (uint32_t y = 0; y < n; ++y) {
        const uint32_t row = n - 1 - y;
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t c = p.pixels[size_t(y) * n + x];
            const bool clear = c == kKey;
            // Key pixels are written fully transparent (alpha 0); every other pixel gets alpha
            // 0xFF.
            put(bits + (size_t(row) * n + x) * 4, clear ? 0 : (c | 0xFF000000u), 4);
            // Mask bits run from the most significant bit first: x = 9 sets bit 0x40 of the row's
            // second byte.
            if (clear) out[mask + size_t(row) * maskRow + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// Blends a towards b by t (0-255).
inline uint32_t Mix(uint32_t a, uint32_t b, int t) {
    // Each channel is an integer weighted average, a × (255 − t) + b × t, divided by 255: t = 0
    // gives a, t = 255 gives b, and Mix(0, 0xFFFFFF, 128) gives 0x808080.
    auto ch = [&](int s) { return uint32_t((int((a >> s) & 255) * (255 - t) + int((b >> s) & 255) * t) / 255) << s; };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace hallskins
