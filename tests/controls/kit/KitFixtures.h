// Small picture files for the kit's tests, written into a scratch folder:
// PNGs through libpng and uncompressed 24-bit BMPs byte by byte.
#pragma once

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "platform/Windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kittest {

// A picture from 0x00RRGGBB pixels, rows top first.
inline testsupport::Image Picture(int width, int height, std::vector<uint32_t> pixels) {
    testsupport::Image image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

// A bottom-up 24-bit BMP file (rows padded to 4 bytes), as paint programs write it.
inline std::string Bmp24(const testsupport::Image& image) {
    const uint32_t row = (uint32_t(image.width) * 3 + 3) & ~3u;
    const uint32_t bits = row * uint32_t(image.height);
    std::string out(54 + bits, '\0');
    auto put16 = [&](size_t at, uint32_t v) { out[at] = char(v); out[at + 1] = char(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(image.width));
    put32(22, uint32_t(image.height));
    put16(26, 1);
    put16(28, 24);
    put32(34, bits);
    for (int y = 0; y < image.height; ++y) {
        size_t at = 54 + size_t(image.height - 1 - y) * row;
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y);
            out[at++] = char(p);
            out[at++] = char(p >> 8);
            out[at++] = char(p >> 16);
        }
    }
    return out;
}

// Sets the virtual screen's depth for one test and puts 32 back after.
class ScreenDepth {
public:
    explicit ScreenDepth(int bpp) { platform::SetVirtualScreen(1024, 768, nullptr, bpp); }
    ~ScreenDepth() { platform::SetVirtualScreen(1024, 768, nullptr, 32); }
    ScreenDepth(const ScreenDepth&) = delete;
    ScreenDepth& operator=(const ScreenDepth&) = delete;
};

// The raw device bits of a bitmap (rows as GetBitmapBits gives them).
inline std::vector<uint8_t> DeviceBits(HBITMAP bitmap) {
    LONG size = GetBitmapBits(bitmap, 0, nullptr);
    std::vector<uint8_t> bits(size_t(size > 0 ? size : 0), 0xCD);
    if (size > 0) GetBitmapBits(bitmap, size, bits.data());
    return bits;
}

}  // namespace kittest
