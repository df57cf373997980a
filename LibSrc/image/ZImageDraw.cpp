// Putting an image on a device context: plain and blended drawing, the
// masked draw, stretching with a raster operation and tiling.
#include "image/ZImage.h"

#include "platform/Gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A device coordinate from a wide value.
int ToInt(int64_t v) { return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, v))); }

// Restores a DC's clip region (or its absence) when the draw ends.
class ClipRestorer {
public:
    // GetClipRgn returns 1 only when the DC has a clip region. m_had records that, so the
    // destructor reselects the saved copy or, with nullptr, removes clipping altogether; a failed
    // CreateRectRgn also ends with clipping removed.
    explicit ClipRestorer(HDC dc) : m_dc(dc), m_saved(CreateRectRgn(0, 0, 0, 0)) {
        m_had = m_saved != nullptr && GetClipRgn(dc, m_saved) == 1;
    }
    ~ClipRestorer() {
        SelectClipRgn(m_dc, m_had ? m_saved : nullptr);
        if (m_saved) DeleteObject(m_saved);
    }
    // Copies are refused because the destructor deletes the saved region.
    ClipRestorer(const ClipRestorer&) = delete;
    ClipRestorer& operator=(const ClipRestorer&) = delete;

private:
    HDC m_dc;
    HRGN m_saved;
    bool m_had = false;
};

// A 24-bit bottom-up DIB section in a memory DC compatible with `dc`.
class Section {
public:
    // Rows are padded to 4 bytes: width 5 needs 15 bytes and gets 16. The positive height makes
    // Row(0) the bottom row. Any failed step leaves Valid false, and the destructor undoes only
    // the steps that succeeded.
    Section(HDC dc, int width, int height) {
        std::memset(&m_info, 0, sizeof m_info);
        m_info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        m_info.bmiHeader.biWidth = width;
        m_info.bmiHeader.biHeight = height;
        m_info.bmiHeader.biPlanes = 1;
        m_info.bmiHeader.biBitCount = 24;
        m_info.bmiHeader.biCompression = BI_RGB;
        m_rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        m_dc = CreateCompatibleDC(dc);
        if (m_dc == nullptr) return;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &m_info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_bitmap == nullptr) return;
        m_bits = static_cast<BYTE*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Section() {
        // The previous bitmap is selected back before the section is deleted, because a bitmap
        // still selected into a DC cannot be deleted.
        if (m_old) SelectObject(m_dc, m_old);
        if (m_bitmap) DeleteObject(m_bitmap);
        if (m_dc) DeleteDC(m_dc);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    bool Valid() const { return m_bits != nullptr; }
    HDC Dc() const { return m_dc; }
    BYTE* Row(int k) const { return m_bits + m_rowBytes * static_cast<size_t>(k); }
    const BITMAPINFO* Info() const { return &m_info; }
    const void* Bits() const { return m_bits; }

private:
    BITMAPINFO m_info;
    size_t m_rowBytes = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    BYTE* m_bits = nullptr;
};

}  // namespace

// These overloads turn a rectangle into origin and size, with width right - left and height bottom
// - top.
long ZImage::Draw(HDC hdc, const RECT& rect, RECT* pClipRect) {
    return Draw(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, pClipRect);
}

long ZImage::Draw2(HDC hdc, const RECT& rect) {
    return Draw2(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

long ZImage::Stretch(HDC hdc, const RECT& rect, DWORD dwRop) {
    return Stretch(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dwRop);
}

// A negative cx or cy means the image's own size. A clip rectangle is ANDed with the DC's clip,
// and the restorer puts the old clip back when the function returns, after the final
// SetDIBitsToDevice.
long ZImage::Draw(HDC hdc, long x, long y, long cx, long cy, RECT* pClipRect) {
    if (!pDib || !hdc || cx == 0 || cy == 0 || !info.bEnabled) return 0;
    const long width = head.biWidth, height = head.biHeight;
    if (cx < 0) cx = width;
    if (cy < 0) cy = height;

    std::unique_ptr<ClipRestorer> restore;
    if (pClipRect != nullptr) {
        restore.reset(new ClipRestorer(hdc));
        HRGN clip = CreateRectRgnIndirect(pClipRect);
        if (clip) {
            ExtSelectClipRgn(hdc, clip, RGN_AND);
            DeleteObject(clip);
        }
    }

    const auto* bmi = static_cast<const BITMAPINFO*>(pDib);
    const bool sameSize = cx == width && cy == height;
    const bool blended = info.nBkgndIndex >= 0 || pAlpha != nullptr || info.bAlphaPaletteEnabled;
    // Without transparency or alpha at the image's own size, the DIB goes straight to the device.
    if (!blended && sameSize) {
        SetStretchBltMode(hdc, COLORONCOLOR);
        SetDIBitsToDevice(hdc, ToInt(x), ToInt(y), static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), info.pImage, bmi, DIB_RGB_COLORS);
        return 1;
    }

    // Only the destination rectangle's part inside the clip box is touched.
    RECT box;
    if (GetClipBox(hdc, &box) == ERROR) return 1;
    const int64_t left = std::max<int64_t>(x, box.left);
    const int64_t top = std::max<int64_t>(y, box.top);
    const int64_t right = std::min<int64_t>(int64_t(x) + cx, box.right);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + cy, box.bottom);
    if (right <= left || bottom <= top) return 1;
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);

    // Other cases compose into a section the size of the visible part. When blending, the section
    // first copies the current screen there, so skipped and transparent pixels keep what was
    // already drawn.
    Section section(hdc, w, h);
    if (!section.Valid()) return 1;
    if (blended) BitBlt(section.Dc(), 0, 0, w, h, hdc, static_cast<int>(left), static_cast<int>(top), SRCCOPY);

    // Source column of section column i and source row of section row k
    // (k = 0 the bottom row): nearest neighbour, or one to one.
    const float fx = static_cast<float>(width) / static_cast<float>(cx);
    const float fy = static_cast<float>(height) / static_cast<float>(cy);
    // For a scaled draw the column is floored: width 100 drawn at cx 200 gives fx 0.5, so
    // destination column 11 reads source column 5. Results are clamped into the image.
    auto sourceX = [&](int i) -> long {
        const long sx = sameSize ? static_cast<long>(left - x + i)
                                 : static_cast<long>(std::floor(static_cast<float>(left - x + i) * fx));
        return std::min(std::max(sx, 0L), width - 1);
    };
    // Section row k sits bottom - 1 - k on the device, and the source is bottom-up. For example,
    // with height 10, y 0 and bottom 10, k 0 reads source row 10 - 10 = 0, the bottom row.
    auto sourceY = [&](int k) -> long {
        long sy = sameSize ? static_cast<long>(height - (bottom - y - k))
                           : height - static_cast<long>(std::ceil(static_cast<float>(bottom - y - k) * fy));
        return std::min(std::max(sy, 0L), height - 1);
    };

    const RGBQUAD* pal = GetPalette();
    // Indexed pixels go through the palette, and an index at or past biClrUsed uses entry 0. Other
    // pixels are read as 3 bytes at the dwEffWidth row stride.
    const bool indexed = head.biClrUsed != 0 && pal != nullptr;
    const RGBQUAD key = GetTransColor();
    const long transIndex = info.nBkgndIndex;
    const int alphaMax = info.nAlphaMax;
    for (int k = 0; k < h; ++k) {
        BYTE* dst = section.Row(k);
        const long sy = sourceY(k);
        for (int i = 0; i < w; ++i, dst += 3) {
            const long sx = sourceX(i);
            RGBQUAD c;
            long index = -1;
            if (indexed) {
                index = BlindGetPixelIndex(sx, sy);
                c = pal[index < static_cast<long>(head.biClrUsed) ? index : 0];
            } else {
                const BYTE* p = info.pImage + static_cast<size_t>(sy) * info.dwEffWidth + 3 * static_cast<size_t>(sx);
                c.rgbBlue = p[0];
                c.rgbGreen = p[1];
                c.rgbRed = p[2];
                c.rgbReserved = 0;
            }
            if (!blended) {
                dst[0] = c.rgbBlue;
                dst[1] = c.rgbGreen;
                dst[2] = c.rgbRed;
                continue;
            }
            // The alpha plane has one byte per pixel in the same bottom-up row order. It is scaled
            // by nAlphaMax: with nAlphaMax 127, a pixel alpha of 255 becomes 128*255 >> 8 = 127.
            // Palette alpha scales it the same way.
            int a = pAlpha ? pAlpha[static_cast<size_t>(sy) * width + sx] : 255;
            a = ((alphaMax + 1) * a) >> 8;
            if (indexed && info.bAlphaPaletteEnabled) a = ((c.rgbReserved + 1) * a) >> 8;
            if (transIndex >= 0) {
                const bool match =
                    indexed ? index == transIndex
                            : (c.rgbBlue == key.rgbBlue && c.rgbGreen == key.rgbGreen && c.rgbRed == key.rgbRed);
                // Transparent pixels are skipped, so the copied screen shows through.
                if (match) continue;
            }
            if (a == 0) continue;
            if (a == 255) {
                dst[0] = c.rgbBlue;
                dst[1] = c.rgbGreen;
                dst[2] = c.rgbRed;
            } else {
                // The blend divides by 256 through the shift: colour 255 at a 128 over 0 gives
                // 32640 >> 8 = 127.
                dst[0] = static_cast<BYTE>((c.rgbBlue * a + dst[0] * (255 - a)) >> 8);
                dst[1] = static_cast<BYTE>((c.rgbGreen * a + dst[1] * (255 - a)) >> 8);
                dst[2] = static_cast<BYTE>((c.rgbRed * a + dst[2] * (255 - a)) >> 8);
            }
        }
    }
    SetDIBitsToDevice(hdc, static_cast<int>(left), static_cast<int>(top), static_cast<DWORD>(w), static_cast<DWORD>(h),
                      0, 0, 0, static_cast<UINT>(h), section.Bits(), section.Info(), DIB_RGB_COLORS);
    return 1;
}

// Draw2 reads no alpha plane, only the transparent colour. Without one it is a plain stretch; with
// one it builds a monochrome mask and draws through it.
long ZImage::Draw2(HDC hdc, long x, long y, long cx, long cy) {
    if (!pDib || !hdc || cx == 0 || cy == 0 || !info.bEnabled) return 0;
    const int width = head.biWidth, height = head.biHeight;
    if (cx < 0) cx = width;
    if (cy < 0) cy = height;
    const auto* bmi = static_cast<const BITMAPINFO*>(pDib);

    if (info.nBkgndIndex < 0) {
        SetStretchBltMode(hdc, COLORONCOLOR);
        StretchDIBits(hdc, ToInt(x), ToInt(y), ToInt(cx), ToInt(cy), 0, 0, width, height, info.pImage, bmi,
                      DIB_RGB_COLORS, SRCCOPY);
        return 1;
    }
    const RECT dest = {ToInt(x), ToInt(y), ToInt(int64_t(x) + cx), ToInt(int64_t(y) + cy)};
    if (!RectVisible(hdc, &dest)) return 1;

    HDC colorDc = CreateCompatibleDC(hdc);
    HDC maskDc = CreateCompatibleDC(hdc);
    HBITMAP color = CreateCompatibleBitmap(hdc, width, height);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (colorDc && maskDc && color && mask) {
        HGDIOBJ oldColor = SelectObject(colorDc, color);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        StretchDIBits(colorDc, 0, 0, width, height, 0, 0, width, height, info.pImage, bmi, DIB_RGB_COLORS, SRCCOPY);
        // Pixels of the key colour become 1 in the mask.
        const RGBQUAD key = GetTransColor();
        SetBkColor(colorDc, RGB(key.rgbRed, key.rgbGreen, key.rgbBlue));
        // When a colour DC is copied to a monochrome one, GDI turns pixels equal to the source
        // background colour into 1 and all others into 0.
        BitBlt(maskDc, 0, 0, width, height, colorDc, 0, 0, SRCCOPY);
        // The mask goes onto the target as white (1) and black (0) only with
        // these colours; the target's own are put back afterwards.
        const COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
        const COLORREF oldBk = SetBkColor(hdc, RGB(255, 255, 255));
        // XOR, AND with the mask, then XOR again: where the mask is 1 the target ends as
        // dst^img^img = dst, so it stays unchanged. Where it is 0, the AND clears the target and
        // the second XOR leaves the image.
        StretchBlt(hdc, dest.left, dest.top, ToInt(cx), ToInt(cy), colorDc, 0, 0, width, height, SRCINVERT);
        StretchBlt(hdc, dest.left, dest.top, ToInt(cx), ToInt(cy), maskDc, 0, 0, width, height, SRCAND);
        StretchBlt(hdc, dest.left, dest.top, ToInt(cx), ToInt(cy), colorDc, 0, 0, width, height, SRCINVERT);
        SetTextColor(hdc, oldText);
        SetBkColor(hdc, oldBk);
        SelectObject(colorDc, oldColor);
        SelectObject(maskDc, oldMask);
    }
    // If any DC or bitmap could not be made, nothing is drawn, yet 1 is still returned; whatever
    // was made is freed.
    if (color) DeleteObject(color);
    if (mask) DeleteObject(mask);
    if (colorDc) DeleteDC(colorDc);
    if (maskDc) DeleteDC(maskDc);
    return 1;
}

// The whole image is stretched with the caller's raster operation, ignoring transparency, alpha
// and the enabled flag.
long ZImage::Stretch(HDC hdc, long xoffset, long yoffset, long xsize, long ysize, DWORD dwRop) {
    if (!pDib || !hdc) return 0;
    SetStretchBltMode(hdc, COLORONCOLOR);
    StretchDIBits(hdc, ToInt(xoffset), ToInt(yoffset), ToInt(xsize), ToInt(ysize), 0, 0, head.biWidth, head.biHeight,
                  info.pImage, static_cast<const BITMAPINFO*>(pDib), DIB_RGB_COLORS, dwRop);
    return 1;
}

// Each tile is drawn at full size from its corner and clipped to the rectangle. A width of 250
// with a 100-pixel image puts tiles at 0, 100 and 200, and the last is cut to 50 pixels.
long ZImage::Tile(HDC hdc, RECT* rc) {
    if (!pDib || !hdc || !rc) return 0;
    const int64_t w = head.biWidth, h = head.biHeight;
    for (int64_t top = rc->top; top < rc->bottom; top += h) {
        for (int64_t left = rc->left; left < rc->right; left += w) {
            RECT clip = {static_cast<LONG>(left), static_cast<LONG>(top),
                         static_cast<LONG>(std::min<int64_t>(left + w, rc->right)),
                         static_cast<LONG>(std::min<int64_t>(top + h, rc->bottom))};
            Draw(hdc, static_cast<long>(left), static_cast<long>(top), -1, -1, &clip);
        }
    }
    return 1;
}
