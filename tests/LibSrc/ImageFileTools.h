// File helpers shared by the image codec suites: fixtures, whole-file reads
// and writes, a scratch working directory, decoding a fixture, and reading
// the PNM/PAM pictures the outside decoders write.
#pragma once

#include "image/ZImage.h"
#include "support/Scratch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

using Bytes = std::vector<uint8_t>;

// A file of the suite's fixtures folder (beside the test sources).
std::string FixturePath(const std::string& name);
Bytes ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const Bytes& data);
Bytes Fixture(const std::string& name);
// Decodes a fixture through ZImage::Decode with the given format id.
bool DecodeFixture(ZImage& img, const std::string& name, DWORD id);

// A decoded picture, rows from the top: `channels` samples a pixel (1 grey,
// 2 grey + alpha, 3 RGB, 4 RGBA) up to `maxval`.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    int maxval = 255;
    std::vector<uint16_t> data;

    // Red, green, blue, alpha of pixel (x, y from the top), scaled to 8 bits.
    void Get(int x, int y, uint8_t rgba[4]) const;
};

// P4, and P5, P6 and P7 with any maxval up to 65535.
bool ParsePnm(const Bytes& file, Pixels* out);

// Makes a fresh temporary directory the working directory for the life of
// the object, then goes back and removes it.
class ScopedTempDir : public testsupport::ScratchDir {
public:
    ScopedTempDir() : ScratchDir("image", Enter::Yes) {}
};

}  // namespace imagefiles
