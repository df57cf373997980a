/*
 * Decodes an encoded image held in memory into top-down rows of 32-bit pixels, packed as alpha,
 * red, green and blue from the high byte down.
 */
#include "image/ZImageArgb.h"

#include "image/ZImage.h"

bool ZImageDecodeArgb(const BYTE* data, size_t size, int& width, int& height, std::vector<uint32_t>& pixels) {
    // Empty input and sizes that do not fit in a DWORD are refused.
    if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
    ZImage image(const_cast<BYTE*>(data), static_cast<DWORD>(size), ZIMAGE_FORMAT_UNKNOWN);
    if (!image.IsValid()) return false;
    const long w = static_cast<long>(image.GetWidth()), h = static_cast<long>(image.GetHeight());
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const bool alpha = image.AlphaIsValid();
    for (long y = 0; y < h; ++y) {
        const long row = h - 1 - y;  // the library counts rows from the bottom
        for (long x = 0; x < w; ++x) {
            const RGBQUAD c = image.GetPixelColor(x, row, true);
            uint32_t a = alpha ? c.rgbReserved : 255;
            // A transparent pixel gets alpha 0 whatever its plane value.
            if (image.IsTransparent(x, row)) a = 0;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                (a << 24) | (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
        }
    }
    return true;
}
