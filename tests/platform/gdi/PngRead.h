// Reads a PNG back through libpng, as an independent check of snapshots.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gditest {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool ReadPng(const std::string& path, PngImage* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return false;
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        out->pixels[i] = uint32_t(buffer[i * 3]) << 16 | uint32_t(buffer[i * 3 + 1]) << 8 | buffer[i * 3 + 2];
    }
    return true;
}

}  // namespace gditest
