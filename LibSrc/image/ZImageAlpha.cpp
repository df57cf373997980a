// The alpha plane: one opacity byte per pixel, row 0 at the bottom, no padding.
#include "image/ZImage.h"

#include <cstdlib>
#include <cstring>

namespace {

// The plane is width times height bytes, with no row padding.
size_t PlaneSize(const BITMAPINFOHEADER& h) { return static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight); }

}  // namespace

// A plane is made only when pixels exist and there is none yet; every byte starts at 255. A failed
// allocation leaves pAlpha null with no error text.
void ZImage::AlphaCreate() {
    if (pAlpha || !pDib) return;
    const size_t n = PlaneSize(head);
    pAlpha = static_cast<BYTE*>(malloc(n));
    if (pAlpha) memset(pAlpha, 255, n);
}

void ZImage::AlphaDelete() {
    free(pAlpha);
    pAlpha = nullptr;
}

void ZImage::AlphaClear() {
    if (pAlpha) memset(pAlpha, 0, PlaneSize(head));
}

void ZImage::AlphaSet(BYTE level) {
    if (pAlpha) memset(pAlpha, level, PlaneSize(head));
}

void ZImage::AlphaInvert() {
    if (!pAlpha) return;
    const size_t n = PlaneSize(head);
    for (size_t i = 0; i < n; ++i) pAlpha[i] = static_cast<BYTE>(255 - pAlpha[i]);
}

void ZImage::AlphaSet(long x, long y, BYTE level) {
    // The index is y times the width plus x; points outside the image are ignored.
    if (pAlpha && IsInside(x, y)) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = level;
}

BYTE ZImage::AlphaGet(long x, long y) {
    // Points outside the image, or a missing plane, read as 0.
    if (pAlpha && IsInside(x, y)) return pAlpha[static_cast<size_t>(y) * head.biWidth + x];
    return 0;
}

bool ZImage::AlphaCopy(ZImage& from) {
    // Copying onto itself only reports whether a plane exists.
    if (&from == this) return pAlpha != nullptr;
    // The sizes must match. The plane is made if missing, and nAlphaMax is carried along.
    if (!from.pAlpha || from.head.biWidth != head.biWidth || from.head.biHeight != head.biHeight) return false;
    const size_t n = PlaneSize(head);
    if (!pAlpha) {
        pAlpha = static_cast<BYTE*>(malloc(n));
        if (!pAlpha) return false;
    }
    memcpy(pAlpha, from.pAlpha, n);
    info.nAlphaMax = from.info.nAlphaMax;
    return true;
}

bool ZImage::AlphaSet(ZImage& from) {
    // The source must be an 8-bit gray image of the same size. Its padded rows are copied without
    // the padding, width bytes each, and nAlphaMax is left as it is.
    if (!from.IsGrayScale() || from.GetBpp() != 8 || from.head.biWidth != head.biWidth ||
        from.head.biHeight != head.biHeight || !pDib)
        return false;
    const size_t w = static_cast<size_t>(head.biWidth);
    if (!pAlpha) {
        pAlpha = static_cast<BYTE*>(malloc(PlaneSize(head)));
        if (!pAlpha) return false;
    }
    for (long y = 0; y < head.biHeight; ++y)
        memcpy(pAlpha + static_cast<size_t>(y) * w, from.GetBits(static_cast<DWORD>(y)), w);
    return true;
}

bool ZImage::AlphaFlip() {
    if (!pAlpha) return false;
    const size_t w = static_cast<size_t>(head.biWidth);
    const long h = head.biHeight;
    // A new plane is built and swapped in, so a failed allocation leaves the old plane untouched.
    BYTE* flipped = static_cast<BYTE*>(malloc(PlaneSize(head)));
    if (!flipped) return false;
    for (long y = 0; y < h; ++y)
        memcpy(flipped + static_cast<size_t>(h - 1 - y) * w, pAlpha + static_cast<size_t>(y) * w, w);
    free(pAlpha);
    pAlpha = flipped;
    return true;
}

bool ZImage::AlphaMirror() {
    if (!pAlpha) return false;
    const size_t w = static_cast<size_t>(head.biWidth);
    BYTE* mirrored = static_cast<BYTE*>(malloc(PlaneSize(head)));
    if (!mirrored) return false;
    for (long y = 0; y < head.biHeight; ++y) {
        const BYTE* s = pAlpha + static_cast<size_t>(y) * w;
        BYTE* d = mirrored + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) d[w - 1 - x] = s[x];
    }
    free(pAlpha);
    pAlpha = mirrored;
    return true;
}

void ZImage::AlphaStrip() {
    const bool paletteAlpha = AlphaPaletteIsValid();
    // There is nothing to do without pixels, or without any alpha in either a plane or the
    // palette.
    if (!pDib || (!pAlpha && !paletteAlpha)) return;
    const RGBQUAD bg = info.nBkgndColor;
    const long w = head.biWidth, h = head.biHeight;
    const long amax = info.nAlphaMax;

    auto blend = [&](long x, long y) {
        RGBQUAD c = GetPixelColor(x, y, false);
        // Plane values are scaled by nAlphaMax: 255 with a maximum of 128 gives 128. Without a
        // plane, the maximum itself is used.
        long a = pAlpha ? (static_cast<long>(AlphaGet(x, y)) * amax) / 255 : amax;
        // Palette alpha is the entry's own fourth byte (not the plane's value).
        if (paletteAlpha) a = (static_cast<long>(c.rgbReserved) * a) / 255;
        const long na = 255 - a;
        RGBQUAD o;
        // Each channel mixes colour and background by a/255: a channel of 200 at a = 128 over a
        // background of 0 gives 25600 / 255 = 100.
        o.rgbBlue = static_cast<BYTE>((c.rgbBlue * a + bg.rgbBlue * na) / 255);
        o.rgbGreen = static_cast<BYTE>((c.rgbGreen * a + bg.rgbGreen * na) / 255);
        o.rgbRed = static_cast<BYTE>((c.rgbRed * a + bg.rgbRed * na) / 255);
        o.rgbReserved = 0;
        return o;
    };

    // 24-bit pixels are blended in place and the plane is dropped.
    if (head.biBitCount == 24) {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) SetPixelColor(x, y, blend(x, y), false);
        AlphaDelete();
        return;
    }
    // Other depths are redrawn into a new 24-bit image, which then replaces this one, palette and
    // plane included.
    ZImage tmp(static_cast<DWORD>(w), static_cast<DWORD>(h), 24, 0);
    if (!tmp.IsValid()) {
        SetLastError(tmp.GetLastError());
        return;
    }
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) tmp.SetPixelColor(x, y, blend(x, y), false);
    Transfer(tmp);
}

bool ZImage::AlphaSplit(ZImage* dest) {
    if (!pAlpha || !dest || !pDib) return false;
    // The plane becomes an 8-bit gray image that is moved into dest.
    ZImage tmp(static_cast<DWORD>(head.biWidth), static_cast<DWORD>(head.biHeight), 8, 0);
    if (!tmp.IsValid()) return false;
    const size_t w = static_cast<size_t>(head.biWidth);
    for (long y = 0; y < head.biHeight; ++y)
        memcpy(tmp.GetBits(static_cast<DWORD>(y)), pAlpha + static_cast<size_t>(y) * w, w);
    tmp.SetGrayPalette();
    return dest->Transfer(tmp);
}

void ZImage::AlphaPaletteClear() {
    RGBQUAD* pal = GetPalette();
    if (!pal) return;
    // Only the biClrUsed entries are touched.
    for (DWORD i = 0; i < head.biClrUsed; ++i) pal[i].rgbReserved = 0;
}

bool ZImage::AlphaPaletteIsValid() const {
    const RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    for (DWORD i = 0; i < head.biClrUsed; ++i)
        if (pal[i].rgbReserved != 0) return true;
    return false;
}

bool ZImage::AlphaPaletteSplit(ZImage* dest) {
    if (!AlphaPaletteIsValid() || !dest) return false;
    ZImage tmp(static_cast<DWORD>(head.biWidth), static_cast<DWORD>(head.biHeight), 8, 0);
    if (!tmp.IsValid()) return false;
    for (long y = 0; y < head.biHeight; ++y)
        for (long x = 0; x < head.biWidth; ++x) tmp.BlindSetPixelIndex(x, y, GetPixelColor(x, y, false).rgbReserved);
    tmp.SetGrayPalette();
    return dest->Transfer(tmp);
}
