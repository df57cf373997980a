/*
 * Compares pictures pixel by pixel with a tolerance per channel. On a mismatch it writes the
 * actual picture as a PNG into the failure folder, along with the expected picture and a
 * difference picture when one is given, and returns a gtest failure that names those files.
 * Pictures are 0x00RRGGBB in memory and 8-bit RGB in files, handled through libpng's simplified
 * API. BitmapImage brings any GDI bitmap into that form through a top-down DIB. WindowMatchesPng
 * snapshots a window into a scratch PNG and reads it back before comparing.
 */
#include "support/ImageCompare.h"

#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "support/DibHeader.h"
#include "support/Scratch.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

std::string Hex(uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(pixel & 0xFFFFFF));
    return text;
}

// The largest absolute difference among the three 8-bit channels; the top byte is ignored.
// Example: 0x102030 against 0x152025 differs by 5, 0 and 11 per channel, giving 11.
int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        if (d > worst) worst = d;
    }
    return worst;
}

// Differing pixels in red over a dimmed expected picture; where the sizes
// differ, the area outside the overlap is red as well.
Image Difference(const Image& actual, const Image& expected, int tolerance) {
    Image diff;
    diff.width = std::max(actual.width, expected.width);
    diff.height = std::max(actual.height, expected.height);
    // Every pixel starts red, so differing pixels and any area outside the overlap stay red.
    diff.pixels.assign(size_t(diff.width) * size_t(diff.height), 0xFF0000);
    for (int y = 0; y < std::min(actual.height, expected.height); ++y)
        for (int x = 0; x < std::min(actual.width, expected.width); ++x) {
            const uint32_t e = expected.at(x, y);
            if (ChannelDistance(actual.at(x, y), e) > tolerance) continue;
            // Matching pixels are washed toward white, each channel becoming a quarter of itself
            // plus 0xC0: 0x00 gives 0xC0 and 0xFF gives 0xFF.
            const uint32_t r = ((e >> 16) & 0xFF) / 4 + 0xC0, g = ((e >> 8) & 0xFF) / 4 + 0xC0, b = (e & 0xFF) / 4 + 0xC0;
            diff.at(x, y) = r << 16 | g << 8 | b;
        }
    return diff;
}

::testing::AssertionResult Fail(const std::string& name, const Image& actual, const Image* expected,
                                const std::string& why, int tolerance) {
    const std::string folder = FailureFolder();
    std::error_code ec;
    // A failure to create the folder is ignored; the writes below then produce no files, but the
    // message still names the paths.
    std::filesystem::create_directories(folder, ec);
    const std::string base = folder + "/" + name;
    std::ostringstream message;
    message << name << ": " << why << "; wrote " << base << "-actual.png";
    WritePng(base + "-actual.png", actual);
    if (expected) {
        WritePng(base + "-expected.png", *expected);
        WritePng(base + "-difference.png", Difference(actual, *expected, tolerance));
        message << ", -expected.png and -difference.png";
    }
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace

bool ReadPng(const std::string& path, Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read, so the buffer holds 3 bytes per pixel whatever the file
    // stores.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    // Row stride 0 means packed rows of width*3 bytes, which is the layout the loop below indexes.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    for (size_t i = 0; i < out->pixels.size(); ++i)
        out->pixels[i] = uint32_t(buffer[i * 3]) << 16 | uint32_t(buffer[i * 3 + 1]) << 8 | buffer[i * 3 + 2];
    return true;
}

bool WritePng(const std::string& path, const Image& image) {
    // An empty picture is refused before libpng is called.
    if (image.width <= 0 || image.height <= 0) return false;
    std::vector<png_byte> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // The png_byte casts keep the low byte of each shift, so the pixel's top byte is dropped.
        rgb[i * 3] = png_byte(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = png_byte(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = png_byte(image.pixels[i]);
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(image.width);
    out.height = png_uint_32(image.height);
    out.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&out, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool BitmapImage(HBITMAP bitmap, Image* out) {
    BITMAP info{};
    // GetObjectW must fill a whole BITMAP. A negative height, as a top-down DIB reports it, is
    // accepted and its magnitude is used.
    if (GetObjectW(bitmap, sizeof info, &info) != int(sizeof info) || info.bmWidth <= 0 || info.bmHeight == 0)
        return false;
    const int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    BITMAPINFO bi = TopDownDibInfo(width, height);
    std::vector<uint32_t> bits(size_t(width) * size_t(height));
    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBits converts whatever the bitmap holds into the top-down 32-bit layout; getting fewer
    // rows than the height counts as failure.
    const int rows = GetDIBits(dc, bitmap, 0, UINT(height), bits.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows != height) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) out->pixels[i] = bits[i] & 0xFFFFFF;
    return true;
}

std::string FailureFolder() {
    const char* folder = std::getenv("OSTREL_SNAPSHOT_FAILURES");
    // An unset or empty OSTREL_SNAPSHOT_FAILURES gives snapshot-failures, relative to the current
    // directory.
    return folder && *folder ? folder : "snapshot-failures";
}

::testing::AssertionResult ImagesMatch(const std::string& name, const Image& actual, const Image& expected,
                                       int tolerance) {
    // A size mismatch fails before any pixel is compared; the difference picture then covers the
    // larger width and the larger height.
    if (actual.width != expected.width || actual.height != expected.height) {
        std::ostringstream why;
        why << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
            << expected.height;
        return Fail(name, actual, &expected, why.str(), tolerance);
    }
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (ChannelDistance(actual.at(x, y), expected.at(x, y)) > tolerance) {
                // Only the first differing pixel in reading order (row by row) is reported; the
                // rest are only counted.
                if (differing++ == 0) firstX = x, firstY = y;
            }
    if (differing == 0) return ::testing::AssertionSuccess();
    std::ostringstream why;
    why << "first differing pixel (" << firstX << ", " << firstY << ") is " << Hex(actual.at(firstX, firstY))
        << ", expected " << Hex(expected.at(firstX, firstY)) << " (tolerance " << tolerance << "); "
        << differing << " of " << actual.width * actual.height << " pixels differ";
    return Fail(name, actual, &expected, why.str(), tolerance);
}

::testing::AssertionResult MatchesPng(const std::string& name, const Image& actual,
                                      const std::string& expectedPath, int tolerance) {
    Image expected;
    if (!ReadPng(expectedPath, &expected))
        return Fail(name, actual, nullptr, "cannot read the expected picture " + expectedPath, tolerance);
    return ImagesMatch(name, actual, expected, tolerance);
}

::testing::AssertionResult WindowMatchesPng(const std::string& name, HWND hwnd,
                                            const std::string& expectedPath, int tolerance) {
    // The snapshot goes to a scratch folder and is read back, so the window is compared in the
    // same PNG form as the expected file.
    ScratchDir scratch("snapshot");
    const std::string path = scratch.Path("window.png");
    Image actual;
    if (!platform::SnapshotWindowPng(hwnd, path) || !ReadPng(path, &actual))
        return ::testing::AssertionFailure() << name << ": cannot snapshot the window";
    return MatchesPng(name, actual, expectedPath, tolerance);
}

}  // namespace testsupport
