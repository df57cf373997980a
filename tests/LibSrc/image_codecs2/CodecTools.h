// Helpers of the second image codec suite: fixtures, outside programs as
// oracles (ImageMagick, netpbm, libtiff's and OpenJPEG's tools), PNM/PAM
// parsing, pixel comparison with a tolerance, failing streams and a
// private working directory per test.
#pragma once

#include "LibSrc/ImageFileTools.h"
#include "image/ZImage.h"
#include "image/ZImgFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codec2 {

using imagefiles::Bytes;
using imagefiles::DecodeFixture;
using imagefiles::Fixture;
using imagefiles::ParsePnm;
using imagefiles::FixturePath;
using imagefiles::Pixels;
using imagefiles::ReadFile;
using imagefiles::ScopedTempDir;
using imagefiles::WriteFile;

// Runs a program (full path in argv[0]) with its arguments; its output goes
// to `stdoutPath` (discarded when empty), its errors are discarded. False
// when it cannot start, fails, or runs past the time limit (it is then
// killed).
bool Run(const std::vector<std::string>& argv, int timeoutSeconds = 60, const std::string& stdoutPath = "");

// What ImageMagick decodes from `path` (orientation applied, in sRGB), as PAM.
bool MagickDecode(const std::string& path, Pixels* out);
// What libtiff's tiff2rgba makes of `path` (read through ImageMagick).
bool TiffRgbaDecode(const std::string& path, Pixels* out);
// What OpenJPEG's opj_decompress decodes (into `ext`: "pgm" or "ppm").
bool OpjDecode(const std::string& path, const std::string& ext, Pixels* out);
// What netpbm's anytopnm-style converter `tool` (e.g. "rasttopnm") makes of `path`.
bool NetpbmDecode(const std::string& tool, const std::string& path, Pixels* out);

// Colour of pixel (x, y from the top) with the alpha plane's value (255
// without one).
void ImagePixel(ZImage& img, int x, int yFromTop, uint8_t rgba[4]);

// Every pixel within `tolerance` per channel (alpha only when asked; with
// alpha, pixels transparent in both compare by alpha alone).
// "" or a description of the first bad pixel.
std::string Compare(ZImage& img, const Pixels& ref, int tolerance, bool alpha = false);

// Test pictures made in code: a colour ramp (24 bits), an 8-bit grey ramp
// with the identity palette, and paletted images of the given depth.
void MakeRgb(ZImage& img, DWORD w, DWORD h);
void MakeGrey(ZImage& img, DWORD w, DWORD h);
void MakeIndexed(ZImage& img, DWORD w, DWORD h, DWORD bpp);

// A memory stream that accepts only the first `limit` bytes written.
class FailingFile : public ZImgFile {
public:
    explicit FailingFile(size_t limit) : m_limit(limit) {}
    bool Close() override { return true; }
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override { return m_pos; }
    long Size() override { return static_cast<long>(m_data.size()); }
    bool Flush() override { return true; }
    bool Eof() override { return true; }
    long Error() override { return 0; }
    long GetC() override { return -1; }

private:
    size_t m_limit;
    long m_pos = 0;
    Bytes m_data;
};

} // namespace codec2
