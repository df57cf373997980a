/*
 * Builds test files byte by byte in little-endian order: Le32 and Name32 write every fixed field,
 * MapFile and the obj. builders put them in file order, and BmpFromPixels turns a colour list into
 * a 24-bit BMP. The obj. builders share ObjHead, so each object file starts with the magic, the
 * type size and the type. WriteFile and ReadFile move these bytes to and from the working
 * directory, and To565 gives the pixel values tests expect to read back.
 */
#include "MapFiles.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace maptest {

// Low byte first: 0x10020 becomes 20 00 01 00.
void Le32(Bytes& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void Name32(Bytes& v, const std::string& name, uint8_t pad) {
    // Names of 32 characters or more are cut to 32 with no terminator; shorter ones are padded.
    for (size_t i = 0; i < 32; ++i) v.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : pad);
}

Bytes MapFile(uint32_t width, uint32_t height, const std::vector<MapLayerSpec>& layers, uint32_t tileSize,
              uint32_t version, uint32_t headerSize) {
    // Every entry takes 40 bytes (32 name + state + cell size), and the cells of all layers follow
    // all entries, in layer order.
    Bytes v = {'.', 'M', 'A', 'P'};
    // Written as given, not computed; the default 20 equals the five dwords that follow.
    Le32(v, headerSize);
    Le32(v, version);
    Le32(v, static_cast<uint32_t>(layers.size()));
    Le32(v, tileSize);
    Le32(v, width);
    Le32(v, height);
    for (const MapLayerSpec& l : layers) {
        Name32(v, l.name);
        Le32(v, l.state);
        Le32(v, l.cellSize);
    }
    for (const MapLayerSpec& l : layers) v.insert(v.end(), l.cells.begin(), l.cells.end());
    return v;
}

// Keeps the low `bytes` bytes of each value: 0x1234 gives 34 with 1 byte and 34 12 with 2.
Bytes Cells(const std::vector<uint32_t>& values, int bytes) {
    Bytes v;
    for (uint32_t x : values)
        for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return v;
}

Bytes ObjHead(uint32_t type, uint32_t typeSize) {
    Bytes v = {'o', 'b', 'j', '.'};
    Le32(v, typeSize);
    Le32(v, type);
    return v;
}

// 60 bytes: the 12-byte header, the 32-byte name and four rect dwords.
Bytes ObjSpr(const std::string& image, int32_t l, int32_t t, int32_t r, int32_t b) {
    Bytes v = ObjHead(0x10000);
    Name32(v, image);
    for (int32_t x : {l, t, r, b}) Le32(v, static_cast<uint32_t>(x));
    return v;
}

Bytes ObjSprTile(const std::string& image, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t tileSize,
                 uint32_t w, uint32_t h, const Bytes& grid) {
    Bytes v = ObjHead(0x10001);
    Name32(v, image);
    for (int32_t x : {l, t, r, b}) Le32(v, static_cast<uint32_t>(x));
    Le32(v, tileSize);
    Le32(v, w);
    Le32(v, h);
    // The grid is appended as given, whatever w x h says, so tests can write grids that don't fit
    // their dimensions.
    v.insert(v.end(), grid.begin(), grid.end());
    return v;
}

Bytes ObjAni(const std::string& animation) {
    Bytes v = ObjHead(0x10010);
    Name32(v, animation);
    return v;
}

Bytes BmpFromPixels(int w, int h, const std::vector<uint32_t>& rgb) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, stored as 16; width 8
    // needs exactly 24.
    const uint32_t stride = static_cast<uint32_t>((w * 3 + 3) & ~3);
    const uint32_t pixels = stride * static_cast<uint32_t>(h);
    Bytes v = {'B', 'M'};
    // The file size is the 54-byte header (14 + 40) plus the pixel rows.
    Le32(v, 54 + pixels);
    Le32(v, 0);
    Le32(v, 54);
    Le32(v, 40);
    Le32(v, static_cast<uint32_t>(w));
    Le32(v, static_cast<uint32_t>(h));
    // One plane, 24 bits per pixel, then no compression.
    v.push_back(1), v.push_back(0), v.push_back(24), v.push_back(0);
    Le32(v, 0);
    Le32(v, pixels);
    Le32(v, 2835), Le32(v, 2835), Le32(v, 0), Le32(v, 0);
    // BMP rows run bottom-up, and each pixel is stored blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        size_t row = v.size();
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb[static_cast<size_t>(y * w + x)];
            v.push_back(static_cast<uint8_t>(c)), v.push_back(static_cast<uint8_t>(c >> 8)),
                v.push_back(static_cast<uint8_t>(c >> 16));
        }
        while (v.size() - row < stride) v.push_back(0);
    }
    return v;
}

bool WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // False when the file can't be opened or written.
    return out.good();
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint16_t To565(uint32_t rgb) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x100040 gives 2 << 11 | 8 = 0x1008.
    return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

}  // namespace maptest
