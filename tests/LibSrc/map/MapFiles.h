// Bytes of ".MAP" and "obj." files and small images, built here from the
// file layouts field by field (not through the engine's writers), and a
// scratch working directory for the suites.
#pragma once

#include "support/Scratch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace maptest {

using Bytes = std::vector<uint8_t>;

void Le32(Bytes& v, uint32_t x);
// A 32-byte name field: the text, then `pad` bytes up to 32.
void Name32(Bytes& v, const std::string& name, uint8_t pad = 0);

struct MapLayerSpec {
    std::string name;
    uint32_t state;
    uint32_t cellSize;  // as written in the entry
    Bytes cells;        // the rows as they stand in the file
};

// ".MAP": magic, header size, version, count, tile size, width, height,
// the 40-byte entries, then every layer's cells.
Bytes MapFile(uint32_t width, uint32_t height, const std::vector<MapLayerSpec>& layers, uint32_t tileSize = 16,
              uint32_t version = 0x10000, uint32_t headerSize = 20);

// Cells of width x height, `bytes` each, little-endian, from the values
// row by row.
Bytes Cells(const std::vector<uint32_t>& values, int bytes);

// "obj." files.
Bytes ObjHead(uint32_t type, uint32_t typeSize = 4);
Bytes ObjSpr(const std::string& image, int32_t l, int32_t t, int32_t r, int32_t b);
Bytes ObjSprTile(const std::string& image, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t tileSize,
                 uint32_t w, uint32_t h, const Bytes& grid);
Bytes ObjAni(const std::string& animation);

// A 24-bit bottom-up BMP of w x h whose pixel (x, y) is rgb(x, y) (0xRRGGBB).
template <class F>
Bytes Bmp(int w, int h, F rgb);
Bytes BmpFromPixels(int w, int h, const std::vector<uint32_t>& rgb);

bool WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// The engine's R5G6B5 value of 0xRRGGBB.
uint16_t To565(uint32_t rgb);

// chdir into a fresh directory for the life of the object.
class ScratchDir : public testsupport::ScratchDir {
public:
    ScratchDir() : testsupport::ScratchDir("map", Enter::Yes) {}
};

template <class F>
Bytes Bmp(int w, int h, F rgb) {
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(rgb(x, y));
    return BmpFromPixels(w, h, px);
}

}  // namespace maptest
