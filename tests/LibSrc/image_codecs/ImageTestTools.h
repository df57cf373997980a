// Helpers of the image codec tests: fixtures, outside tools as oracles
// (ImageMagick, libjpeg-turbo's djpeg, giflib), PNM/PAM parsing, pixel
// comparison with a tolerance, and a private working directory per test.
#pragma once

#include "LibSrc/ImageFileTools.h"
#include "image/ZImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imgtest {

using imagefiles::Bytes;
using imagefiles::DecodeFixture;
using imagefiles::Fixture;
using imagefiles::ParsePnm;
using imagefiles::FixturePath;
using imagefiles::Pixels;
using imagefiles::ReadFile;
using imagefiles::ScopedTempDir;
using imagefiles::WriteFile;

// Full path of an installed tool ("" when missing). /usr/bin comes first:
// a stand-in may shadow ImageMagick's convert elsewhere in PATH.
std::string ToolPath(const std::string& name);

// Runs argv[0] (a full path) with the arguments, feeding `input` on stdin,
// and collects stdout. False when it cannot start, exits non-zero or runs
// past `timeoutSeconds` (it is then killed).
bool RunTool(const std::vector<std::string>& argv, Bytes* out, const Bytes& input = Bytes(),
             int timeoutSeconds = 60);

// What ImageMagick decodes from `path` (frame index optional), as 8-bit PAM,
// with `extra` options applied after reading (such as "-coalesce").
bool ConvertDecode(const std::string& path, Pixels* out, const std::vector<std::string>& extra = {});
// What djpeg decodes, with extra arguments such as "-scale", "1/2".
bool DjpegDecode(const std::string& path, Pixels* out, const std::vector<std::string>& extra = {});

// Colour and alpha of pixel (x, y from the top) as the image shows it:
// alpha from the alpha plane, the palette's alpha, or the transparent
// index or colour.
void ImagePixel(ZImage& img, int x, int yFromTop, uint8_t rgba[4]);

// Compares every pixel within `tolerance` per channel; fully transparent
// pixels compare by alpha only, and alpha is compared only when the
// reference has it. Returns "" or a description of the first bad pixel.
std::string ComparePixels(ZImage& img, const Pixels& ref, int tolerance, bool compareAlpha = true);

// Mean and largest difference per channel between the image and the
// reference (colour only), for lossy round trips.
void Difference(ZImage& img, const Pixels& ref, double* mean, int* largest);

// Encodes into a new memory block; empty when the encoder fails.
Bytes EncodeToBytes(ZImage& img, DWORD id);

// Everything of an image a save must leave alone: palette, pixel rows,
// alpha plane, transparency and size.
Bytes Snapshot(ZImage& img);

// A test picture of the given depth (1, 4, 8 with a colour palette, or 24),
// each pixel different from its neighbours.
void MakePattern(ZImage& img, DWORD width, DWORD height, DWORD bpp);

} // namespace imgtest
