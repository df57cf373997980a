// Images to and from the device: packed DIBs in global memory (the
// clipboard's form), device bitmaps and DIB sections, and the selection as
// a region.
#include "image/ZImage.h"

#include "platform/Windows.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

long DpiFromPelsPerMeter(LONG ppm) { return ppm == 0 ? 96 : static_cast<long>(std::floor(ppm * 0.0254 + 0.5)); }

// Unlocks a global block when leaving.
class BlockLock {
public:
    explicit BlockLock(HANDLE h) : m_handle(h), m_data(static_cast<const BYTE*>(GlobalLock(h))) {}
    ~BlockLock() {
        if (m_data) GlobalUnlock(m_handle);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    const BYTE* Data() const { return m_data; }

private:
    HANDLE m_handle;
    const BYTE* m_data;
};

}  // namespace

HANDLE ZImage::CopyToHandle() {
    if (!pDib) return nullptr;
    const size_t size = static_cast<size_t>(GetSize());
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (block == nullptr) return nullptr;
    void* dst = GlobalLock(block);
    if (dst == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(dst, pDib, size);
    GlobalUnlock(block);
    return block;
}

bool ZImage::CreateFromHANDLE(HANDLE hMem) {
    if (!Destroy()) return false;
    const SIZE_T size = hMem ? GlobalSize(hMem) : 0;
    if (size == 0) return false;
    BlockLock lock(hMem);
    const BYTE* block = lock.Data();
    if (block == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;

    // The block comes from another program: every read below is bounded
    // by its size.
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, block, sizeof bih);
    if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biSize > size || bih.biWidth <= 0 || bih.biHeight <= 0)
        return false;
    if (Create(static_cast<DWORD>(bih.biWidth), static_cast<DWORD>(bih.biHeight), bih.biBitCount, info.dwType) ==
        nullptr)
        return false;
    SetXDPI(DpiFromPelsPerMeter(bih.biXPelsPerMeter));
    SetYDPI(DpiFromPelsPerMeter(bih.biYPelsPerMeter));

    uint64_t offset = bih.biSize;
    DWORD masks[3] = {0, 0, 0};
    if (bih.biCompression == BI_BITFIELDS) {
        // Masks follow a 40-byte header and sit inside the longer ones.
        const uint64_t at = sizeof(BITMAPINFOHEADER);
        if (at + 12 <= size) std::memcpy(masks, block + at, 12);
        if (bih.biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
    }
    uint64_t colors = bih.biClrUsed;
    if (colors == 0 && bih.biBitCount <= 8) colors = 1u << bih.biBitCount;
    if (IsIndexed()) {
        RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; i < colors && i < GetNumColors() && offset + 4 * (i + 1) <= size; ++i) {
            std::memcpy(&pal[i], block + offset + 4 * i, 4);
            pal[i].rgbReserved = 0;
        }
        info.last_c_isvalid = false;
    }
    offset += 4 * colors;
    const BYTE* src = offset < size ? block + offset : nullptr;
    const uint64_t available = offset < size ? size - offset : 0;
    BYTE* bits = info.pImage;
    const DWORD width = head.biWidth, height = head.biHeight;

    switch (bih.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (bih.biCompression == BI_RGB) {
            const uint64_t n = available < head.biSizeImage ? available : head.biSizeImage;
            if (n) std::memcpy(bits, src, static_cast<size_t>(n));
            return true;
        }
        if (bih.biBitCount == 24) {
            // This reader unpacks no compressed form of 24-bit pixels.
            // Keeping the pixels Create gave (all black) and answering true
            // would report a picture the block never held as read; like the
            // BMP reader, refuse the header with the same text.
            SetLastError("unknown compression");
            Destroy();
            return false;
        }
        if (bih.biCompression == BI_RLE8 || bih.biCompression == BI_RLE4) {
            // Either run form is unpacked at any palette depth; each index
            // keeps the bits of the depth, as every pixel write does.
            const bool rle4 = bih.biCompression == BI_RLE4;
            uint64_t pos = 0, x = 0, y = 0;
            auto next = [&]() -> int { return pos < available ? src[pos++] : -1; };
            auto put = [&](BYTE v) {
                if (x < width && y < height) BlindSetPixelIndex(static_cast<long>(x), static_cast<long>(y), v);
                ++x;
            };
            for (;;) {
                const int count = next();
                if (count < 0) break;
                if (count > 0) {
                    const int v = next();
                    if (v < 0) break;
                    for (int i = 0; i < count; ++i) put(static_cast<BYTE>(rle4 ? ((i & 1) ? v & 0x0F : v >> 4) : v));
                    continue;
                }
                const int esc = next();
                if (esc < 0 || esc == 1) break;
                if (esc == 0) {
                    x = 0;
                    ++y;
                } else if (esc == 2) {
                    const int dx = next(), dy = next();
                    if (dx < 0 || dy < 0) break;
                    x += static_cast<uint64_t>(dx);
                    y += static_cast<uint64_t>(dy);
                } else {
                    // Literal pixels, their bytes padded to an even length.
                    const int bytes = rle4 ? (esc + 1) / 2 : esc;
                    BYTE literal[255];
                    int got = 0;
                    for (; got < bytes; ++got) {
                        const int b = next();
                        if (b < 0) break;
                        literal[got] = static_cast<BYTE>(b);
                    }
                    if (got < bytes) break;
                    for (int i = 0; i < esc; ++i)
                        put(rle4 ? static_cast<BYTE>((i & 1) ? literal[i / 2] & 0x0F : literal[i / 2] >> 4)
                                 : literal[i]);
                    if (bytes & 1) next();
                }
                if (y >= height) break;
            }
            return true;
        }
        SetLastError("compression type not supported");
        Destroy();
        return false;
    case 16:
    case 32: {
        if (bih.biBitCount == 32 && bih.biCompression != BI_BITFIELDS && bih.biCompression != BI_RGB) {
            SetLastError("unknown compression");
            Destroy();
            return false;
        }
        if (bih.biCompression == BI_RGB) {
            masks[0] = masks[1] = masks[2] = 0;  // 5-5-5, or blue, green, red, unused
        } else if (bih.biCompression != BI_BITFIELDS) {
            SetLastError("unknown compression");
            Destroy();
            return false;
        }
        const uint64_t rowBytes = bih.biBitCount == 16 ? uint64_t((width + 1) / 2) * 4 : uint64_t(width) * 4;
        std::vector<BYTE> pixels(static_cast<size_t>(rowBytes * height), 0);
        const uint64_t n = available < pixels.size() ? available : pixels.size();
        if (n) std::memcpy(pixels.data(), src, static_cast<size_t>(n));
        Bitfield2RGB(pixels.data(), masks[0], masks[1], masks[2], static_cast<BYTE>(bih.biBitCount));
        return true;
    }
    default:
        return true;  // other depths keep the pixels Create gave
    }
}

HBITMAP ZImage::MakeBitmap(HDC hdc) {
    if (!pDib) return nullptr;
    const auto* bmi = static_cast<const BITMAPINFO*>(pDib);
    if (hdc) return CreateDIBitmap(hdc, &head, CBM_INIT, info.pImage, bmi, DIB_RGB_COLORS);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP section = mem ? CreateDIBSection(mem, bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (section && bits) std::memcpy(bits, info.pImage, head.biSizeImage);
    if (mem) DeleteDC(mem);
    if (screen) ReleaseDC(nullptr, screen);
    return section;
}

bool ZImage::CreateFromHBITMAP(HBITMAP hbitmap, HPALETTE hpal) {
    if (!Destroy()) return false;
    if (hbitmap == nullptr) return false;
    BITMAP bm;
    if (GetObject(hbitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight == 0) return false;
    const LONG height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    if (Create(static_cast<DWORD>(bm.bmWidth), static_cast<DWORD>(height), bm.bmBitsPixel, info.dwType) == nullptr)
        return false;
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return false;
    HPALETTE oldPal = nullptr;
    if (hpal) {
        oldPal = SelectPalette(dc, hpal, FALSE);
        RealizePalette(dc);
    }
    const int lines = GetDIBits(dc, hbitmap, 0, static_cast<UINT>(height), info.pImage, static_cast<BITMAPINFO*>(pDib),
                                DIB_RGB_COLORS);
    if (oldPal) SelectPalette(dc, oldPal, FALSE);
    ReleaseDC(nullptr, dc);
    // The block's header stays the image's own.
    std::memcpy(pDib, &head, sizeof head);
    info.last_c_isvalid = false;
    if (lines == 0) {
        SetLastError("GetDIBits failed");
        return false;
    }
    return true;
}

bool ZImage::SelectionToHRGN(HRGN& region) {
    if (!pSelection || region == nullptr) return false;
    const long width = head.biWidth, height = head.biHeight;
    for (long y = 0; y < height; ++y) {
        const BYTE* row = pSelection + static_cast<size_t>(y) * width;
        long x = 0;
        while (x < width) {
            if (row[x] <= 254) {
                ++x;
                continue;
            }
            const long x0 = x;
            while (x < width && row[x] > 254) ++x;
            // Mask row y (from the bottom) is region row y (from the top).
            HRGN run =
                CreateRectRgn(static_cast<int>(x0), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y + 1));
            if (run) {
                CombineRgn(region, region, run, RGN_OR);
                DeleteObject(run);
            }
        }
    }
    return true;
}

bool ZImage::CreateFromHICON(HICON hicon) {
    if (!Destroy()) return false;
    if (hicon == nullptr) return false;
    ICONINFO icon{};
    if (!GetIconInfo(hicon, &icon)) return false;
    // GetIconInfo hands out copies; they are ours to delete on every path.
    const platform::UniqueGdiObject<HBITMAP> colour(icon.hbmColor), maskBits(icon.hbmMask);
    if (!CreateFromHBITMAP(icon.hbmColor)) return false;
    // The mask is 1 where the screen shows through: grey, then inverted,
    // it is the alpha plane. A mask that does not fit the colour bitmap
    // would leave the transparent area opaque, so it fails the call.
    ZImage mask;
    if (!mask.CreateFromHBITMAP(icon.hbmMask) || !mask.GrayScale() || !mask.Negative() || !AlphaSet(mask)) {
        Destroy();
        return false;
    }
    return true;
}
