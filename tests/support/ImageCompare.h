// Pictures for tests: PNG read and write, and snapshot comparison with a
// tolerance. A failed comparison writes what it saw beside what it wanted
// and their difference, and names the first differing pixel, so the failure
// can be looked at rather than guessed at.
#pragma once

#include "platform/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// 0x00RRGGBB pixels, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // A `w` x `h` picture of one colour.
    static Image Solid(int w, int h, uint32_t colour) {
        Image image;
        image.width = w;
        image.height = h;
        image.pixels.assign(size_t(w) * size_t(h), colour);
        return image;
    }
};

// An 8-bit RGB(A) PNG of any kind, alpha dropped. False when unreadable.
bool ReadPng(const std::string& path, Image* out);
bool WritePng(const std::string& path, const Image& image);
// The pixels of a bitmap of any depth (through GetDIBits at 32 bits).
bool BitmapImage(HBITMAP bitmap, Image* out);

// The folder failed comparisons write into: $OSTREL_SNAPSHOT_FAILURES, else
// "snapshot-failures" in the current directory.
std::string FailureFolder();

// Succeeds when both have one size and every channel of every pixel is
// within `tolerance`. Otherwise writes "<name>-actual.png",
// "<name>-expected.png" and "<name>-difference.png" (differing pixels red
// on a dimmed copy of the expected picture) into FailureFolder() and fails
// naming the first differing pixel, both values and how many pixels differ.
::testing::AssertionResult ImagesMatch(const std::string& name, const Image& actual, const Image& expected,
                                       int tolerance = 0);

// Compares `actual` with the PNG at `expectedPath`. A missing expected file
// fails, with the actual picture written so it can be reviewed and added.
::testing::AssertionResult MatchesPng(const std::string& name, const Image& actual,
                                      const std::string& expectedPath, int tolerance = 0);

// Snapshots the window (painting what is pending) and compares it.
::testing::AssertionResult WindowMatchesPng(const std::string& name, HWND hwnd,
                                            const std::string& expectedPath, int tolerance = 0);

}  // namespace testsupport
