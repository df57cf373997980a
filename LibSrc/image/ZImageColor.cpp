// Colour and bit-depth transformations: greyscale, negative, reducing the
// depth to a palette (optionally with error diffusion), raising the depth and
// dithering to one bit.
#include "image/ZImage.h"

#include <cstring>

namespace {

// Returns false as soon as the escape flag is set, so each row loop stops there; otherwise it
// reports the percentage of rows done. For example, done 50 of total 200 gives 25. A total of zero
// reports 0, and the 100LL product cannot overflow a long.
bool Proceed(ZImage& img, long done, long total) {
    if (img.GetEscape()) return false;
    img.SetProgress(total > 0 ? static_cast<long>((100LL * done) / total) : 0);
    return true;
}

// The weights 117 + 601 + 306 sum to 1024, so the shift by 10 is a weighted mean that keeps white
// at 255. Pure red (b 0, g 0, r 255) gives 306*255 >> 10 = 76.
BYTE Gray(BYTE b, BYTE g, BYTE r) { return static_cast<BYTE>((117 * b + 601 * g + 306 * r) >> 10); }

BYTE ClampByte(long v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// Above 8 bits, each row is read as blue-green-red triplets stepping 3 bytes into a fresh 8-bit
// grey copy. Otherwise the palette itself is turned grey and the indices are mapped through it.
bool ZImage::GrayScale() {
    if (!pDib) return false;
    const long w = head.biWidth, h = head.biHeight;
    if (head.biBitCount > 8) {
        ZImage tmp;
        if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), 8)) return false;
        tmp.SetGrayPalette();
        tmp.SelectionCopy(*this);
        tmp.AlphaCopy(*this);
        for (long y = 0; y < h; ++y) {
            const BYTE* s = GetBits(static_cast<DWORD>(y));
            BYTE* d = tmp.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < w; ++x, s += 3) d[x] = Gray(s[0], s[1], s[2]);
        }
        // A transparent colour stays transparent: its grey level names it.
        if (info.nBkgndIndex >= 0)
            tmp.info.nBkgndIndex = Gray(info.nBkgndColor.rgbBlue, info.nBkgndColor.rgbGreen, info.nBkgndColor.rgbRed);
        return Deliver(tmp, nullptr);
    }

    // The transparent index is remapped before the loop below overwrites the entries, because it
    // must read the entry's original colour.
    RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    const DWORD n = head.biClrUsed;
    if (info.nBkgndIndex >= 0 && static_cast<DWORD>(info.nBkgndIndex) < n) {
        const RGBQUAD& t = pal[info.nBkgndIndex];
        info.nBkgndIndex = Gray(t.rgbBlue, t.rgbGreen, t.rgbRed);
    }
    // Each entry's grey level is stored in its blue byte, so the palette becomes a lookup table
    // from old index to grey level.
    for (DWORD i = 0; i < n; ++i) pal[i].rgbBlue = Gray(pal[i].rgbBlue, pal[i].rgbGreen, pal[i].rgbRed);
    // The palette entries have just changed, so this flag is cleared.
    info.last_c_isvalid = false;

    // At 8 bits the pixels are rewritten in place over the whole biSizeImage, padding bytes
    // included. Each byte takes its entry's grey level, and the grey palette then makes index g
    // mean grey g.
    if (head.biBitCount == 8) {
        BYTE* p = info.pImage;
        for (DWORD i = 0; i < head.biSizeImage; ++i) p[i] = pal[p[i]].rgbBlue;
        SetGrayPalette();
        return true;
    }

    // At 1 and 4 bits a new 8-bit image is built; an index at or past biClrUsed becomes black (0).
    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), 8)) return false;
    tmp.SetGrayPalette();
    tmp.SelectionCopy(*this);
    tmp.AlphaCopy(*this);
    for (long y = 0; y < h; ++y) {
        BYTE* d = tmp.GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < w; ++x) {
            const BYTE idx = BlindGetPixelIndex(x, y);
            d[x] = idx < n ? pal[idx].rgbBlue : 0;
        }
    }
    return Deliver(tmp, nullptr);
}

// At more than 8 bits the pixel bytes are inverted: the selection box is walked from bottom to
// top, or every byte of the block when there is no selection, since ~p equals 255 - p. The
// background colour is inverted as well, so a transparent key keeps naming the same pixels.
bool ZImage::Negative() {
    if (!pDib) return false;
    const long w = head.biWidth, h = head.biHeight;
    if (head.biBitCount > 8) {
        if (pSelection) {
            const RECT& box = info.rSelectionBox;
            for (long y = box.bottom; y < box.top; ++y)
                for (long x = box.left; x < box.right; ++x)
                    if (SelectionIsInside(x, y)) {
                        RGBQUAD c = BlindGetPixelColor(x, y, false);
                        c.rgbBlue = static_cast<BYTE>(255 - c.rgbBlue);
                        c.rgbGreen = static_cast<BYTE>(255 - c.rgbGreen);
                        c.rgbRed = static_cast<BYTE>(255 - c.rgbRed);
                        SetPixelColor(x, y, c, false);
                    }
        } else {
            BYTE* p = info.pImage;
            for (DWORD i = 0; i < head.biSizeImage; ++i) p[i] = static_cast<BYTE>(~p[i]);
        }
        info.nBkgndColor.rgbBlue = static_cast<BYTE>(255 - info.nBkgndColor.rgbBlue);
        info.nBkgndColor.rgbGreen = static_cast<BYTE>(255 - info.nBkgndColor.rgbGreen);
        info.nBkgndColor.rgbRed = static_cast<BYTE>(255 - info.nBkgndColor.rgbRed);
        return true;
    }
    RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    // A palette that is not grey is inverted entry by entry and the indices stay. A grey palette
    // keeps its entries, and the indices inside the selection box (or the whole image) are
    // inverted instead.
    if (!IsGrayScale()) {
        for (DWORD i = 0; i < head.biClrUsed; ++i) {
            pal[i].rgbBlue = static_cast<BYTE>(255 - pal[i].rgbBlue);
            pal[i].rgbGreen = static_cast<BYTE>(255 - pal[i].rgbGreen);
            pal[i].rgbRed = static_cast<BYTE>(255 - pal[i].rgbRed);
        }
        info.last_c_isvalid = false;
        return true;
    }
    long x0 = 0, x1 = w, y0 = 0, y1 = h;
    if (pSelection) {
        x0 = info.rSelectionBox.left;
        x1 = info.rSelectionBox.right;
        y0 = info.rSelectionBox.bottom;
        y1 = info.rSelectionBox.top;
    }
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            if (SelectionIsInside(x, y)) BlindSetPixelIndex(x, y, static_cast<BYTE>(~BlindGetPixelIndex(x, y)));
    return true;
}

// When the depth already matches, nothing happens unless important colours are requested and the
// image does not already have fewer of them. Otherwise the pixels are re-quantised into a new 1-,
// 4- or 8-bit image with the given palette (2, 16 or 256 entries read from ppal) or a default one.
bool ZImage::DecreaseBpp(DWORD nbit, bool errordiffusion, const RGBQUAD* ppal, DWORD clrimportant) {
    if (!pDib) return false;
    const DWORD bpp = head.biBitCount;
    if (bpp < nbit) return false;
    if (bpp == nbit) {
        if (clrimportant == 0) return true;
        if (head.biClrImportant && head.biClrImportant < clrimportant) return true;
    }
    if (nbit != 1 && nbit != 4 && nbit != 8) return false;

    const long w = head.biWidth, h = head.biHeight;
    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), nbit)) return false;
    tmp.SetClrImportant(clrimportant);
    if (nbit == 1) {
        if (ppal) {
            tmp.SetPalette(ppal, 2);
        } else {
            tmp.SetPaletteColor(0, 0, 0, 0);
            tmp.SetPaletteColor(1, 255, 255, 255);
        }
    } else if (ppal) {
        tmp.SetPalette(ppal, nbit == 4 ? 16 : 256);
    } else {
        tmp.SetStdPalette();
    }
    tmp.SelectionCopy(*this);
    tmp.AlphaCopy(*this);

    for (long y = 0; y < h; ++y) {
        // Escaping leaves the remaining rows as MakeResult created them, and that partial image is
        // still delivered.
        if (!Proceed(*this, y, h)) break;
        for (long x = 0; x < w; ++x) {
            if (!errordiffusion) {
                tmp.SetPixelColor(x, y, BlindGetPixelColor(x, y, false), false);
                continue;
            }
            const RGBQUAD c = BlindGetPixelColor(x, y, false);
            tmp.SetPixelColor(x, y, c, false);
            // The colour actually stored is read back to get the quantisation error, which is
            // added to this image's own pixels that are not yet visited. For example, red 200
            // stored as 128 gives er 72, and the right neighbour gains 72*7/16 = 31.
            const RGBQUAD stored = tmp.BlindGetPixelColor(x, y, false);
            const long er = static_cast<long>(c.rgbRed) - stored.rgbRed;
            const long eg = static_cast<long>(c.rgbGreen) - stored.rgbGreen;
            const long eb = static_cast<long>(c.rgbBlue) - stored.rgbBlue;
            // Weights 7, 2, 4, 1 over 16, as this library has always spread
            // the error (2/16 of it is dropped).
            static const struct { int dx, dy, weight; } kSpread[4] = {{1, 0, 7}, {-1, 1, 2}, {0, 1, 4}, {1, 1, 1}};
            for (const auto& sp : kSpread) {
                const long nx = x + sp.dx, ny = y + sp.dy;
                if (!IsInside(nx, ny)) continue;
                RGBQUAD t = BlindGetPixelColor(nx, ny, false);
                t.rgbRed = ClampByte(t.rgbRed + er * sp.weight / 16);
                t.rgbGreen = ClampByte(t.rgbGreen + eg * sp.weight / 16);
                t.rgbBlue = ClampByte(t.rgbBlue + eb * sp.weight / 16);
                SetPixelColor(nx, ny, t, false);
            }
        }
    }
    return Deliver(tmp, nullptr);
}

// Only 4, 8 and 24 bits are accepted; an equal depth succeeds unchanged, and a lower one fails.
// For 24 bits the transparent colour is carried over, and an alpha plane is created when the
// palette holds valid alpha. For 4 and 8 bits the palette and indices are copied unchanged,
// because every index fits the wider depth.
bool ZImage::IncreaseBpp(DWORD nbit) {
    if (!pDib) return false;
    const DWORD bpp = head.biBitCount;
    const long w = head.biWidth, h = head.biHeight;
    if (nbit != 4 && nbit != 8 && nbit != 24) return false;
    if (bpp == nbit) return true;
    if (bpp > nbit) return false;

    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), nbit)) return false;
    tmp.SelectionCopy(*this);
    tmp.AlphaCopy(*this);
    if (nbit == 24) {
        if (info.nBkgndIndex >= 0) tmp.SetTransColor(GetTransColor());
        if (AlphaPaletteIsValid() && !pAlpha) tmp.AlphaCreate();
    } else {
        tmp.SetPalette(GetPalette(), GetNumColors());
    }
    for (long y = 0; y < h; ++y) {
        if (!Proceed(*this, y, h)) break;
        for (long x = 0; x < w; ++x) {
            if (nbit == 24)
                tmp.SetPixelColor(x, y, BlindGetPixelColor(x, y, true), true);
            else
                tmp.BlindSetPixelIndex(x, y, BlindGetPixelIndex(x, y));
        }
    }
    return Deliver(tmp, nullptr);
}

// GrayScale runs first, so this image is greyscaled even if the dither fails afterwards; its
// indices then equal grey levels.
bool ZImage::Dither(long method) {
    if (!pDib) return false;
    if (head.biBitCount == 1) return true;
    if (!GrayScale()) return false;
    const long w = head.biWidth, h = head.biHeight;
    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), 1)) return false;
    tmp.SetPaletteColor(0, 0, 0, 0);
    tmp.SetPaletteColor(1, 255, 255, 255);
    tmp.SelectionCopy(*this);
    tmp.AlphaCopy(*this);

    if (method == 1) {
        static const BYTE kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        for (long y = 0; y < h; ++y) {
            if (!Proceed(*this, y, h)) break;
            for (long x = 0; x < w; ++x) {
                // The level runs 0..16. For g 128 the level is 2048/255 = 8, so the 8 matrix cells
                // below 8 are white, half the 4x4 block; g 255 gives level 16 and is always white.
                const long level = BlindGetPixelIndex(x, y) * 16 / 255;
                const bool white = level >= 16 || kMatrix[y & 3][x & 3] < level;
                tmp.BlindSetPixelIndex(x, y, white ? 1 : 0);
            }
        }
    } else {
        for (long y = 0; y < h; ++y) {
            if (!Proceed(*this, y, h)) break;
            for (long x = 0; x < w; ++x) {
                const long g = BlindGetPixelIndex(x, y);
                long error;
                // Error diffusion uses the threshold 128 on this image's own grey indices. For
                // example, g 200 turns white with error -55, and the right neighbour gets -55*7/16
                // = -24, since the division truncates toward zero.
                if (g > 128) {
                    tmp.BlindSetPixelIndex(x, y, 1);
                    error = g - 255;
                } else {
                    tmp.BlindSetPixelIndex(x, y, 0);
                    error = g;
                }
                static const struct { int dx, dy, weight; } kSpread[4] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
                for (const auto& sp : kSpread) {
                    const long nx = x + sp.dx, ny = y + sp.dy;
                    if (IsInside(nx, ny))
                        BlindSetPixelIndex(nx, ny, ClampByte(BlindGetPixelIndex(nx, ny) + error * sp.weight / 16));
                }
            }
        }
    }
    return Deliver(tmp, nullptr);
}
