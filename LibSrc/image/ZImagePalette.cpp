// Palette entries, colour conversion and single-pixel access.
#include "image/ZImage.h"

#include <cstdlib>
#include <cstring>

namespace {

// The palette starts directly after the BITMAPINFOHEADER at the front of the pDib block, so this
// size is the palette's byte offset.
constexpr DWORD kHeaderSize = sizeof(BITMAPINFOHEADER);

// rgbReserved is cleared, so every entry built here carries zero alpha.
RGBQUAD Quad(BYTE r, BYTE g, BYTE b) {
    RGBQUAD q;
    q.rgbBlue = b;
    q.rgbGreen = g;
    q.rgbRed = r;
    q.rgbReserved = 0;
    return q;
}

// Only the three colour channels are compared; two entries that differ only in rgbReserved count
// as the same colour.
bool SameColor(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// Position and width of a colour mask's bits.
struct MaskField {
    int shift;
    int width;
};

// The trailing zero bits give the shift and the run of ones above them gives the width: 0x03E0
// yields shift 5, width 5. Only the lowest contiguous run of ones is counted. A zero mask gives
// {0, 0}.
MaskField FieldOf(DWORD mask) {
    MaskField f{0, 0};
    if (!mask) return f;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++f.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++f.width;
    }
    return f;
}

// A masked field scaled to 8 bits: narrower fields move up (5 bits: v << 3),
// wider ones keep their top 8 bits.
BYTE Extract(DWORD pixel, DWORD mask, MaskField f) {
    // A zero-width field, which a zero mask produces, reads as 0 instead of being shifted.
    if (f.width == 0) return 0;
    DWORD v = (pixel & mask) >> f.shift;
    if (f.width > 8)
        v >>= (f.width - 8);
    else
        v <<= (8 - f.width);
    return static_cast<BYTE>(v & 0xFF);
}

}  // namespace

// ---- Palette ---------------------------------------------------------------

DWORD ZImage::GetPaletteSize() const { return head.biClrUsed * static_cast<DWORD>(sizeof(RGBQUAD)); }

// Returns null both when no DIB exists and when biClrUsed is 0, so every palette method below
// returns early on truecolor images.
RGBQUAD* ZImage::GetPalette() const {
    if (pDib && head.biClrUsed) return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(pDib) + kHeaderSize);
    return nullptr;
}

// No palette or an index at or past biClrUsed yields all-zero black rather than an error.
RGBQUAD ZImage::GetPaletteColor(BYTE idx) const {
    RGBQUAD c{0, 0, 0, 0};
    RGBQUAD* pal = GetPalette();
    if (pal && idx < head.biClrUsed) c = pal[idx];
    return c;
}

// On failure the outputs are left untouched; any null output pointer is skipped.
bool ZImage::GetPaletteColor(BYTE idx, BYTE* r, BYTE* g, BYTE* b) const {
    RGBQUAD* pal = GetPalette();
    if (!pal || idx >= head.biClrUsed) return false;
    if (r) *r = pal[idx].rgbRed;
    if (g) *g = pal[idx].rgbGreen;
    if (b) *b = pal[idx].rgbBlue;
    return true;
}

// Every palette write clears last_c_isvalid because the index cached by GetNearestIndex may no
// longer be the nearest one.
void ZImage::SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha) {
    RGBQUAD* pal = GetPalette();
    if (!pal || idx >= head.biClrUsed) return;
    pal[idx].rgbBlue = b;
    pal[idx].rgbGreen = g;
    pal[idx].rgbRed = r;
    pal[idx].rgbReserved = alpha;
    info.last_c_isvalid = false;
}

void ZImage::SetPaletteColor(BYTE idx, RGBQUAD c) {
    RGBQUAD* pal = GetPalette();
    if (!pal || idx >= head.biClrUsed) return;
    pal[idx] = c;
    info.last_c_isvalid = false;
}

// COLORREF carries no alpha, so the entry's rgbReserved becomes 0.
void ZImage::SetPaletteColor(BYTE idx, COLORREF cr) {
    SetPaletteColor(idx, GetRValue(cr), GetGValue(cr), GetBValue(cr), 0);
}

// A null g reuses r and a null b reuses g, so one array gives a grey palette. Only min(n,
// biClrUsed) entries are written; the rest keep their colours.
void ZImage::SetPalette(DWORD n, const BYTE* r, const BYTE* g, const BYTE* b) {
    RGBQUAD* pal = GetPalette();
    if (!r || !pal) return;
    if (!g) g = r;
    if (!b) b = g;
    const DWORD m = n < head.biClrUsed ? n : head.biClrUsed;
    for (DWORD i = 0; i < m; ++i) pal[i] = Quad(r[i], g[i], b[i]);
    info.last_c_isvalid = false;
}

void ZImage::SetPalette(const rgb_color* rgb, DWORD nColors) {
    RGBQUAD* pal = GetPalette();
    if (!rgb || !pal) return;
    const DWORD m = nColors < head.biClrUsed ? nColors : head.biClrUsed;
    for (DWORD i = 0; i < m; ++i) pal[i] = Quad(rgb[i].r, rgb[i].g, rgb[i].b);
    info.last_c_isvalid = false;
}

// memmove keeps the copy correct even if pPal points into this palette.
void ZImage::SetPalette(const RGBQUAD* pPal, DWORD nColors) {
    RGBQUAD* pal = GetPalette();
    if (!pPal || !pal) return;
    const DWORD m = nColors < head.biClrUsed ? nColors : head.biClrUsed;
    memmove(pal, pPal, m * sizeof(RGBQUAD));
    info.last_c_isvalid = false;
}

// Spreads n grey levels from 0 by the integer step 255 / (n - 1). With n = 16 the step is 17,
// giving 0, 17, ..., 255; with n = 256 the levels run 0 ... 255. rgbReserved is left as it was.
void ZImage::SetGrayPalette() {
    RGBQUAD* pal = GetPalette();
    const DWORD n = head.biClrUsed;
    if (!pal || n < 2) return;
    const DWORD step = 255 / (n - 1);
    for (DWORD i = 0; i < n; ++i) {
        const BYTE v = static_cast<BYTE>(step * i);
        pal[i].rgbBlue = v;
        pal[i].rgbGreen = v;
        pal[i].rgbRed = v;
    }
    info.last_c_isvalid = false;
}

// perc, clamped to 0 ... 100, is the weight of cr. With perc 25, an old blue of 200 and a cr blue
// of 0, the result is (200 * 75 + 0 * 25) / 100 = 150, truncated by integer division.
void ZImage::BlendPalette(COLORREF cr, long perc) {
    RGBQUAD* pal = GetPalette();
    if (!pal) return;
    if (perc > 100) perc = 100;
    if (perc < 0) perc = 0;
    const long r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
    const long keep = 100 - perc;
    for (DWORD i = 0; i < head.biClrUsed; ++i) {
        pal[i].rgbBlue = static_cast<BYTE>((pal[i].rgbBlue * keep + b * perc) / 100);
        pal[i].rgbGreen = static_cast<BYTE>((pal[i].rgbGreen * keep + g * perc) / 100);
        pal[i].rgbRed = static_cast<BYTE>((pal[i].rgbRed * keep + r * perc) / 100);
    }
    info.last_c_isvalid = false;
}

// Entry i must be exactly grey level i, so only an identity ramp passes. A 16-entry ramp from
// SetGrayPalette fails at entry 1, which holds 17.
bool ZImage::IsGrayScale() const {
    RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    for (DWORD i = 0; i < head.biClrUsed; ++i) {
        if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i) return false;
    }
    return true;
}

// Swaps two entries and rewrites every pixel holding either index, so the picture looks the same
// while the indices trade places; this visits all width * height pixels.
bool ZImage::SwapIndex(BYTE idx1, BYTE idx2) {
    RGBQUAD* pal = GetPalette();
    // Indices may come from a file or a caller: never past the palette.
    if (!pal || idx1 >= head.biClrUsed || idx2 >= head.biClrUsed) return false;
    if (idx1 == idx2) return true;
    const RGBQUAD t = pal[idx1];
    pal[idx1] = pal[idx2];
    pal[idx2] = t;
    const long w = head.biWidth, h = head.biHeight;
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            const BYTE i = BlindGetPixelIndex(x, y);
            if (i == idx1)
                BlindSetPixelIndex(x, y, idx2);
            else if (i == idx2)
                BlindSetPixelIndex(x, y, idx1);
        }
    }
    info.last_c_isvalid = false;
    return true;
}

// 0 or more than 256 resets the field to 0. Otherwise 1-bit images cap it at 2, 4-bit images at
// 16, 8-bit images take ncolors as given, and other depths leave it unchanged.
void ZImage::SetClrImportant(DWORD ncolors) {
    if (ncolors == 0 || ncolors > 256) {
        head.biClrImportant = 0;
    } else {
        switch (head.biBitCount) {
        case 1:
            head.biClrImportant = ncolors < 2 ? ncolors : 2;
            break;
        case 4:
            head.biClrImportant = ncolors < 16 ? ncolors : 16;
            break;
        case 8:
            head.biClrImportant = ncolors;
            break;
        default:
            break;
        }
    }
    // The stored header inside pDib is updated too, so it agrees with head.
    if (pDib) static_cast<BITMAPINFOHEADER*>(pDib)->biClrImportant = head.biClrImportant;
    info.last_c_isvalid = false;
}

// Only a 16-entry 4-bit palette or a 256-entry 8-bit palette is filled; any other shape returns
// unchanged.
void ZImage::SetStdPalette() {
    RGBQUAD* pal = GetPalette();
    if (!pal) return;
    if (head.biBitCount == 4 && head.biClrUsed == 16) {
        static const BYTE k16[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) pal[i] = Quad(k16[i][0], k16[i][1], k16[i][2]);
    } else if (head.biBitCount == 8 && head.biClrUsed == 256) {
        static const BYTE kLow[10][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                         {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                         {192, 220, 192}, {166, 202, 240}};
        static const BYTE kHigh[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                          {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                          {0, 255, 255},   {255, 255, 255}};
        // 18 hues; the pure primaries and secondaries are stored with 254.
        static const BYTE kHues[18][3] = {{255, 170, 0}, {255, 85, 0},  {254, 0, 0},   {255, 0, 85}, {255, 0, 170},
                                          {254, 0, 254}, {170, 0, 255}, {85, 0, 255},  {0, 0, 254},  {0, 85, 255},
                                          {0, 170, 255}, {0, 254, 254}, {0, 255, 170}, {0, 255, 85}, {0, 254, 0},
                                          {85, 255, 0},  {170, 255, 0}, {254, 254, 0}};
        // The first ramp as the palette has always had it; the other ramps
        // approach white in sevenths and darken by 220 ... 80 / 255.
        static const BYTE kFirstRamp[12][3] = {{255, 240, 212}, {255, 226, 177}, {255, 212, 142}, {255, 198, 107},
                                               {255, 184, 72},  {255, 170, 37},  {255, 170, 0},   {220, 146, 0},
                                               {185, 122, 0},   {150, 98, 0},    {115, 74, 0},    {80, 50, 0}};
        static const int kShade[5] = {220, 185, 150, 115, 80};
        // The 8-bit layout is entries 0-9 from kLow, 10-225 as 18 ramps of 12, 226-245 greys and
        // 246-255 from kHigh.
        for (int i = 0; i < 10; ++i) {
            pal[i] = Quad(kLow[i][0], kLow[i][1], kLow[i][2]);
            pal[246 + i] = Quad(kHigh[i][0], kHigh[i][1], kHigh[i][2]);
        }
        for (int i = 0; i < 12; ++i) pal[10 + i] = Quad(kFirstRamp[i][0], kFirstRamp[i][1], kFirstRamp[i][2]);
        // Ramp h starts at entry 10 + 12 * h and holds six tints, the hue itself at slot 6, then
        // five shades. Ramp 0 comes from kFirstRamp, so the loop starts at 1.
        for (int h = 1; h < 18; ++h) {
            RGBQUAD* ramp = pal + 10 + h * 12;
            int full[3];
            // Stored 254 channels become 255 for the tints and shades, while slot 6 keeps the
            // stored value.
            for (int k = 0; k < 3; ++k) full[k] = kHues[h][k] == 254 ? 255 : kHues[h][k];
            for (int t = 0; t < 6; ++t) {
                BYTE c[3];
                // t = 0 is the lightest tint. For red {255, 0, 0}, green and blue become 255 * 6 /
                // 7 = 218 there and 255 / 7 = 36 at t = 5.
                for (int k = 0; k < 3; ++k) c[k] = static_cast<BYTE>(full[k] + (255 - full[k]) * (6 - t) / 7);
                ramp[t] = Quad(c[0], c[1], c[2]);
            }
            ramp[6] = Quad(kHues[h][0], kHues[h][1], kHues[h][2]);
            // The shades scale the full hue: a red channel of 255 becomes 220, 185, 150, 115 and
            // 80.
            for (int s = 0; s < 5; ++s)
                ramp[7 + s] =
                    Quad(static_cast<BYTE>(full[0] * kShade[s] / 255), static_cast<BYTE>(full[1] * kShade[s] / 255),
                         static_cast<BYTE>(full[2] * kShade[s] / 255));
        }
        for (int i = 0; i < 20; ++i) {
            // The greys run 242, 230, ... down to 242 - 12 * 19 = 14.
            const BYTE v = static_cast<BYTE>(242 - 12 * i);
            pal[226 + i] = Quad(v, v, v);
        }
    } else {
        return;
    }
    info.last_c_isvalid = false;
}

// The answer is cached in info.last_c and last_c_index, so a repeated query for the same RGB skips
// the search. The palette writers above clear the cache.
BYTE ZImage::GetNearestIndex(RGBQUAD c) {
    RGBQUAD* pal = GetPalette();
    if (!pal) return 0;
    if (info.last_c_isvalid && SameColor(info.last_c, c)) return info.last_c_index;
    info.last_c = c;
    info.last_c_isvalid = true;

    // A nonzero biClrImportant narrows the search to the first entries, never past biClrUsed.
    DWORD n = head.biClrImportant ? head.biClrImportant : head.biClrUsed;
    if (n > head.biClrUsed) n = head.biClrUsed;
    BYTE best = 0;
    // 200000 exceeds the largest possible squared distance, 3 * 255 * 255 = 195075, so entry 0
    // always becomes the first best.
    long bestDistance = 200000;
    for (DWORD i = 0; i < n; ++i) {
        const long db = static_cast<long>(pal[i].rgbBlue) - c.rgbBlue;
        const long dg = static_cast<long>(pal[i].rgbGreen) - c.rgbGreen;
        const long dr = static_cast<long>(pal[i].rgbRed) - c.rgbRed;
        const long d = db * db + dg * dg + dr * dr;
        // An exact match ends the search. Because the comparison is strict, equal distances keep
        // the lower index.
        if (d == 0) {
            best = static_cast<BYTE>(i);
            break;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<BYTE>(i);
        }
    }
    info.last_c_index = best;
    return best;
}

// ---- Colour conversion -------------------------------------------------------

RGBQUAD ZImage::RGBtoRGBQUAD(COLORREF cr) { return Quad(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

COLORREF ZImage::RGBQUADtoRGB(RGBQUAD c) { return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue); }

// Only images without a palette are handled. The first and third bytes of each complete triple
// within min(length, dwEffWidth) are swapped; for length 8 that means offsets 0 and 3, leaving the
// last two bytes alone.
void ZImage::RGBtoBGR(BYTE* buffer, int length) {
    if (!buffer || head.biClrUsed != 0 || length <= 0) return;
    const DWORD n = static_cast<DWORD>(length) < info.dwEffWidth ? static_cast<DWORD>(length) : info.dwEffWidth;
    for (DWORD i = 0; i + 2 < n; i += 3) {
        const BYTE t = buffer[i];
        buffer[i] = buffer[i + 2];
        buffer[i + 2] = t;
    }
}

// Fills an image that must already be 24-bit from 16- or 32-bit packed pixels; other bpp values do
// nothing. All-zero masks select the default layout for that depth.
void ZImage::Bitfield2RGB(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask, BYTE bpp) {
    if (!src || !pDib || head.biBitCount != 24) return;
    const long w = head.biWidth, h = head.biHeight;
    const size_t eff = info.dwEffWidth;
    if (bpp == 16) {
        if (!redmask && !greenmask && !bluemask) {
            redmask = 0x7C00;
            greenmask = 0x03E0;
            bluemask = 0x001F;
        }
        const MaskField fr = FieldOf(redmask), fg = FieldOf(greenmask), fb = FieldOf(bluemask);
        // Two bytes per pixel, rounded up to a multiple of 4: w = 3 gives 8-byte rows, of which 6
        // are used.
        const size_t srcRow = static_cast<size_t>((w + 1) / 2) * 4;
        // Destination offsets are never below the source offsets, so going
        // from the last pixel back lets the conversion run in place.
        for (long y = h - 1; y >= 0; --y) {
            const BYTE* s = src + static_cast<size_t>(y) * srcRow;
            BYTE* d = info.pImage + static_cast<size_t>(y) * eff;
            for (long x = w - 1; x >= 0; --x) {
                // The pixel bytes are assembled low byte first.
                const DWORD p = static_cast<DWORD>(s[2 * x]) | (static_cast<DWORD>(s[2 * x + 1]) << 8);
                const BYTE b = Extract(p, bluemask, fb);
                const BYTE g = Extract(p, greenmask, fg);
                const BYTE r = Extract(p, redmask, fr);
                d[3 * x] = b;
                d[3 * x + 1] = g;
                d[3 * x + 2] = r;
            }
        }
    } else if (bpp == 32) {
        if (!redmask && !greenmask && !bluemask) {
            redmask = 0x00FF0000;
            greenmask = 0x0000FF00;
            bluemask = 0x000000FF;
        }
        const MaskField fr = FieldOf(redmask), fg = FieldOf(greenmask), fb = FieldOf(bluemask);
        // Four bytes per pixel, so the rows are already 4-byte aligned.
        const size_t srcRow = static_cast<size_t>(w) * 4;
        // Here destination offsets are never above the source offsets:
        // first pixel first keeps an in-place conversion correct.
        for (long y = 0; y < h; ++y) {
            const BYTE* s = src + static_cast<size_t>(y) * srcRow;
            BYTE* d = info.pImage + static_cast<size_t>(y) * eff;
            for (long x = 0; x < w; ++x) {
                const DWORD p = static_cast<DWORD>(s[4 * x]) | (static_cast<DWORD>(s[4 * x + 1]) << 8) |
                                (static_cast<DWORD>(s[4 * x + 2]) << 16) | (static_cast<DWORD>(s[4 * x + 3]) << 24);
                d[3 * x] = Extract(p, bluemask, fb);
                d[3 * x + 1] = Extract(p, greenmask, fg);
                d[3 * x + 2] = Extract(p, redmask, fr);
            }
        }
    }
}

// ---- Pixels --------------------------------------------------------------------

BYTE ZImage::BlindGetPixelIndex(long x, long y) const {
    // No bounds, pDib or palette checks are made; callers must pass coordinates inside the image.
    const BYTE* row = info.pImage + static_cast<size_t>(y) * info.dwEffWidth;
    switch (head.biBitCount) {
    case 8:
        return row[x];
    case 4: {
        // Two pixels share a byte, with even x in the high nibble: x = 5 reads the low nibble of
        // byte 2.
        const BYTE v = row[x >> 1];
        return (x & 1) ? (v & 0x0F) : static_cast<BYTE>(v >> 4);
    }
    case 1:
        // Pixels are packed most significant bit first: x = 10 reads bit 5 of byte 1.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default:
        return 0;
    }
}

// Only the low bits of i that fit the depth are stored, and the neighbouring pixels in the byte
// are preserved.
void ZImage::BlindSetPixelIndex(long x, long y, BYTE i) {
    BYTE* row = info.pImage + static_cast<size_t>(y) * info.dwEffWidth;
    switch (head.biBitCount) {
    case 8:
        row[x] = i;
        break;
    case 4: {
        BYTE& v = row[x >> 1];
        if (x & 1)
            v = static_cast<BYTE>((v & 0xF0) | (i & 0x0F));
        else
            v = static_cast<BYTE>((v & 0x0F) | ((i & 0x0F) << 4));
        break;
    }
    case 1: {
        BYTE& v = row[x >> 3];
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        if (i & 1)
            v |= bit;
        else
            v &= static_cast<BYTE>(~bit);
        break;
    }
    default:
        break;
    }
}

// Palette images go through GetPaletteColor, so an index past biClrUsed reads black. Truecolor
// pixels are stored B, G, R and take their alpha byte from the background colour. The alpha plane
// holds one byte per pixel, biWidth bytes per row.
RGBQUAD ZImage::BlindGetPixelColor(long x, long y, bool bGetAlpha) const {
    RGBQUAD c;
    if (head.biClrUsed) {
        c = GetPaletteColor(BlindGetPixelIndex(x, y));
    } else {
        const BYTE* p = info.pImage + static_cast<size_t>(y) * info.dwEffWidth + static_cast<size_t>(x) * 3;
        c.rgbBlue = p[0];
        c.rgbGreen = p[1];
        c.rgbRed = p[2];
        c.rgbReserved = info.nBkgndColor.rgbReserved;
    }
    if (bGetAlpha && pAlpha) c.rgbReserved = pAlpha[static_cast<size_t>(y) * head.biWidth + x];
    return c;
}

// Returns 0 for truecolor images or when no image exists. Outside the image it gives the
// background index if one is set, otherwise the first byte of pixel data.
BYTE ZImage::GetPixelIndex(long x, long y) {
    if (!pDib || head.biClrUsed == 0) return 0;
    if (!IsInside(x, y)) {
        if (info.nBkgndIndex >= 0) return static_cast<BYTE>(info.nBkgndIndex);
        return *info.pImage;
    }
    return BlindGetPixelIndex(x, y);
}

RGBQUAD ZImage::GetPixelColor(long x, long y, bool bGetAlpha) {
    RGBQUAD c{0, 0, 0, 0};
    if (!pDib) return c;
    if (IsInside(x, y)) return BlindGetPixelColor(x, y, bGetAlpha);
    // Without a background index, points outside the image report pixel (0, 0), including its
    // alpha.
    if (info.nBkgndIndex < 0) return BlindGetPixelColor(0, 0, true);
    if (head.biBitCount < 24) return GetPaletteColor(static_cast<BYTE>(info.nBkgndIndex));
    return info.nBkgndColor;
}

BYTE ZImage::GetPixelGray(long x, long y) {
    const RGBQUAD c = GetPixelColor(x, y, true);
    // The weights sum to 1024, so the shift divides by 1024: white 255 comes out as 255.
    return static_cast<BYTE>((601 * c.rgbGreen + 306 * c.rgbRed + 117 * c.rgbBlue) >> 10);
}

void ZImage::SetPixelIndex(long x, long y, BYTE i) {
    if (!pDib || head.biClrUsed == 0 || !IsInside(x, y)) return;
    BlindSetPixelIndex(x, y, i);
}

// Off-image points are ignored. Palette images store the nearest entry, so the written colour may
// differ from c. The alpha plane is written only when asked.
void ZImage::SetPixelColor(long x, long y, RGBQUAD c, bool bSetAlpha) {
    if (!pDib || !IsInside(x, y)) return;
    if (head.biClrUsed) {
        BlindSetPixelIndex(x, y, GetNearestIndex(c));
    } else {
        BYTE* p = info.pImage + static_cast<size_t>(y) * info.dwEffWidth + static_cast<size_t>(x) * 3;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
    }
    if (bSetAlpha && pAlpha) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = c.rgbReserved;
}

void ZImage::SetPixelColor(long x, long y, COLORREF cr) { SetPixelColor(x, y, RGBtoRGBQUAD(cr), false); }

// A pixel is transparent when it matches the background index (palette images) or the background
// RGB (truecolor), otherwise when the alpha value from AlphaGet is 0. Points outside the image
// follow the background rules of GetPixelIndex and GetPixelColor.
bool ZImage::IsTransparent(long x, long y) {
    if (!pDib) return false;
    if (info.nBkgndIndex >= 0) {
        if (head.biClrUsed) {
            if (GetPixelIndex(x, y) == info.nBkgndIndex) return true;
        } else if (SameColor(GetPixelColor(x, y, false), info.nBkgndColor)) {
            return true;
        }
    }
    if (pAlpha) return AlphaGet(x, y) == 0;
    return false;
}

// Bresenham line that includes both end points; pixels falling outside the image are dropped by
// SetPixelColor. From (0,0) to (4,2) it sets (0,0), (1,1), (2,1), (3,2) and (4,2).
void ZImage::DrawLine(int x0, int y0, int x1, int y1, RGBQUAD color, bool bSetAlpha) {
    if (!pDib) return;
    // 64-bit arithmetic: far-away end points must not overflow.
    const long long dx = x1 > x0 ? static_cast<long long>(x1) - x0 : static_cast<long long>(x0) - x1;
    const long long dy = y1 > y0 ? static_cast<long long>(y1) - y0 : static_cast<long long>(y0) - y1;
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    long long x = x0, y = y0;
    // x is the major axis here, with y stepping each time err reaches dx; the else branch swaps
    // the roles.
    if (dx >= dy) {
        long long err = dx / 2;
        for (long long i = 0; i <= dx; ++i) {
            SetPixelColor(static_cast<long>(x), static_cast<long>(y), color, bSetAlpha);
            x += sx;
            err += dy;
            if (err >= dx) {
                err -= dx;
                y += sy;
            }
        }
    } else {
        long long err = dy / 2;
        for (long long i = 0; i <= dy; ++i) {
            SetPixelColor(static_cast<long>(x), static_cast<long>(y), color, bSetAlpha);
            y += sy;
            err += dx;
            if (err >= dy) {
                err -= dy;
                x += sx;
            }
        }
    }
}

void ZImage::DrawLine(int x0, int y0, int x1, int y1, COLORREF cr) {
    DrawLine(x0, y0, x1, y1, RGBtoRGBQUAD(cr), false);
}
