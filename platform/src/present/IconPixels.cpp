// An icon object's pixels through the drawing calls a program would use:
// GetIconInfo for its bitmaps, GetDIBits for their pixels.
#include "present/IconPixels.h"

#include "platform/Dib.h"
#include "platform/Gdi.h"
#include "platform/Handles.h"

#include <algorithm>

namespace platform::present {

namespace {

// Icons and cursors the desktop shows are small; a bigger picture is refused
// rather than copied.
constexpr LONG kMaxSide = 256;

// A bitmap's pixels as 0x00RRGGBB (or with the alpha its 32-bit pixels
// carry), top row first; false when it cannot be read.
bool ReadBitmap(HBITMAP bitmap, int width, int height, std::vector<uint32_t>* out) {
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out->assign(size_t(width) * size_t(height), 0);
    return GetDIBits(dc.get(), bitmap, 0, UINT(height), out->data(), &info, DIB_RGB_COLORS) == height;
}

}  // namespace

bool Present_ReadIcon(HICON icon, IconPixels* out) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return false;
    UniqueGdiObject<HBITMAP> mask(info.hbmMask), colour(info.hbmColor);
    BITMAP maskBits{};
    if (!mask || GetObjectW(mask.get(), sizeof maskBits, &maskBits) != int(sizeof maskBits)) return false;
    const int width = maskBits.bmWidth;
    // Without a colour bitmap the mask holds the AND rows above the XOR rows.
    const int height = colour ? maskBits.bmHeight : maskBits.bmHeight / 2;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    std::vector<uint32_t> andRows;
    if (!ReadBitmap(mask.get(), width, colour ? height : height * 2, &andRows)) return false;
    out->width = width;
    out->height = height;
    out->hotSpot = POINT{LONG(info.xHotspot), LONG(info.yHotspot)};
    out->argb.assign(size_t(width) * size_t(height), 0);
    const size_t count = out->argb.size();
    auto masked = [&](size_t i) { return (andRows[i] & 0xFFFFFF) != 0; };
    if (colour) {
        std::vector<uint32_t> pixels;
        if (!ReadBitmap(colour.get(), width, height, &pixels)) return false;
        const bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
        for (size_t i = 0; i < count; ++i) {
            const uint32_t alpha = hasAlpha ? (pixels[i] >> 24) : (masked(i) ? 0u : 0xFFu);
            out->argb[i] = alpha << 24 | (pixels[i] & 0xFFFFFF);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const bool white = (andRows[count + i] & 0xFFFFFF) != 0;
            // AND 1, XOR 0 leaves the screen; AND 1, XOR 1 inverts it, drawn black.
            if (masked(i) && !white) continue;
            out->argb[i] = masked(i) || !white ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return true;
}

}  // namespace platform::present
