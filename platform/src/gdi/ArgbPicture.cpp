/*
 * Turns an icon handle into a straight-alpha ARGB picture, and scales such pictures into a given
 * box. Icon_ArgbPicture reads the icon's mask and colour bitmaps through Words as top-down 32-bit
 * words. It then decides each pixel either from the colour bitmap's own alpha or from the AND
 * mask. Picture_Fit box-filters any picture, such as one from Icon_ArgbPicture, into a centred
 * frame padded with transparent pixels. Both index pixels row-major as y * width + x.
 */
#include "gdi/ArgbPicture.h"

#include "platform/Gdi.h"
#include "platform/Handles.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

namespace {

// A bitmap's pixels as 32-bit words, top row first; empty when it cannot be read.
std::vector<uint32_t> Words(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO bi{};
    // A negative height asks GetDIBits for top-down rows, and 32-bit BI_RGB rows need no padding,
    // so width * height words hold the whole bitmap; a short read empties the vector, the one
    // failure signal callers check.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> words(size_t(width) * size_t(height));
    if (GetDIBits(dc, bitmap, 0, UINT(height), words.data(), &bi, DIB_RGB_COLORS) != height) words.clear();
    return words;
}

}  // namespace

bool Icon_ArgbPicture(HICON icon, ArgbPicture* out) {
    ICONINFO info{};
    if (!out || !GetIconInfo(icon, &info)) return false;
    // GetIconInfo hands back both bitmaps for the caller to delete, so they go into holders before
    // the first early return.
    platform::UniqueGdiObject<HBITMAP> maskBitmap(info.hbmMask), colourBitmap(info.hbmColor);
    BITMAP mask{};
    if (!GetObjectW(info.hbmMask, sizeof mask, &mask) || mask.bmWidth <= 0 || mask.bmHeight <= 0) return false;
    // A monochrome icon's mask holds the AND mask over the XOR picture.
    const int width = mask.bmWidth, height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    // A monochrome mask one row high halves to zero rows.
    if (height <= 0) return false;
    platform::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    // The mask is read at its full height, so for a monochrome icon it holds the AND rows followed
    // by the XOR rows.
    const std::vector<uint32_t> andBits = Words(dc.get(), info.hbmMask, width, mask.bmHeight);
    if (andBits.empty()) return false;
    std::vector<uint32_t> colour;
    if (info.hbmColor) {
        BITMAP c{};
        if (!GetObjectW(info.hbmColor, sizeof c, &c) || c.bmWidth != width || c.bmHeight != height) return false;
        colour = Words(dc.get(), info.hbmColor, width, height);
        if (colour.empty()) return false;
    } else {
        // The XOR picture is the lower half: for a 32 x 64 mask, height is 32 and it starts at
        // word 32 * 32 = 1024.
        colour.assign(andBits.begin() + ptrdiff_t(size_t(width) * size_t(height)), andBits.end());
    }
    // One nonzero alpha byte anywhere makes the whole picture use its own alpha and ignore the
    // mask; an all-zero alpha channel falls back to the mask.
    const bool alpha = std::any_of(colour.begin(), colour.end(), [](uint32_t w) { return (w >> 24) != 0; });
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        const uint32_t rgb = colour[i] & 0xFFFFFFu;
        if (alpha) {
            out->pixels[i] = colour[i];
        } else if ((andBits[i] & 0xFFFFFFu) == 0) {
            // A clear mask bit reads as a black word here, and the picture's colour is shown fully
            // opaque.
            out->pixels[i] = 0xFF000000u | rgb;
        } else {
            // A set mask bit shows what lies behind; where the picture is not
            // black there Windows inverts the screen, which no tray can do:
            // such pixels show black.
            out->pixels[i] = rgb ? 0xFF000000u : 0;
        }
    }
    return true;
}

ArgbPicture Picture_Fit(const ArgbPicture& from, int width, int height) {
    ArgbPicture to;
    if (from.Empty() || width <= 0 || height <= 0) return to;
    to.width = width;
    to.height = height;
    to.pixels.assign(size_t(width) * size_t(height), 0);
    // Example: 32 x 32 into 22 x 24 gives scale min(0.6875, 0.75) = 0.6875, a 22 x 22 fit at left
    // 0, top 1, each target pixel covering about 1.45 source pixels a side.
    const double scale = std::min(double(width) / from.width, double(height) / from.height);
    const int fitW = std::max(1, int(std::lround(from.width * scale)));
    const int fitH = std::max(1, int(std::lround(from.height * scale)));
    const int left = (width - fitW) / 2, top = (height - fitH) / 2;
    const double stepX = double(from.width) / fitW, stepY = double(from.height) / fitH;
    for (int ty = 0; ty < fitH; ++ty) {
        const double y0 = ty * stepY, y1 = y0 + stepY;
        for (int tx = 0; tx < fitW; ++tx) {
            const double x0 = tx * stepX, x1 = x0 + stepX;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            // Visits each source pixel overlapping [x0, x1) x [y0, y1) and weights it by the
            // overlap area; the bounds checks keep a rounded-up edge inside the source.
            for (int sy = int(y0); sy < from.height && sy < y1; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = int(x0); sx < from.width && sx < x1; ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    if (w <= 0) continue;
                    const uint32_t p = from.At(sx, sy);
                    const double a = double(p >> 24);
                    // Colours are summed premultiplied by alpha; sum[0] is the alpha-weighted
                    // area.
                    sum[0] += w * a;
                    sum[1] += w * a * double((p >> 16) & 0xFF);
                    sum[2] += w * a * double((p >> 8) & 0xFF);
                    sum[3] += w * a * double(p & 0xFF);
                    area += w;
                }
            }
            // Where every covered pixel is transparent the target stays 0.
            if (area <= 0 || sum[0] <= 0) continue;
            // Dividing by sum[0] turns the premultiplied sums back into straight colour, while
            // alpha is the covered alpha averaged over the area.
            auto channel = [&](double v) { return uint32_t(std::clamp(std::lround(v / sum[0]), 0L, 255L)); };
            const uint32_t a = uint32_t(std::clamp(std::lround(sum[0] / area), 0L, 255L));
            to.pixels[size_t(top + ty) * size_t(width) + size_t(left + tx)] =
                a << 24 | channel(sum[1]) << 16 | channel(sum[2]) << 8 | channel(sum[3]);
        }
    }
    return to;
}

}  // namespace platform::gdi
