// Reading and writing BITMAPINFO headers.
#include "gdi/DibLayout.h"

#include "gdi/Palette.h"

#include <cstring>

namespace platform::gdi {

// Reads the first DWORD as the header size to pick the header kind, builds the layout in a local,
// and writes `*out` only once every check passes, so `*out` is untouched whenever this returns
// false.
bool Dib_Parse(const BITMAPINFO* info, UINT usage, DibLayout* out) {
    if (!info || !out) return false;
    const auto* raw = reinterpret_cast<const uint8_t*>(info);
    DWORD size;
    std::memcpy(&size, raw, 4);
    const uint8_t* colors;
    DibLayout d;
    int entrySize = 4;
    // A core header has no compression, no top-down form and no used-colour count, and its table
    // holds 3-byte entries.
    if (size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, raw, sizeof core);
        d.width = core.bcWidth;
        d.height = core.bcHeight;
        d.bpp = core.bcBitCount;
        colors = raw + size;
        entrySize = 3;
    } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 1024) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // INT32_MIN is refused because negating it for the height would overflow.
        if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
        d.width = h.biWidth;
        d.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        d.topDown = h.biHeight < 0;
        d.bpp = h.biBitCount;
        d.compression = h.biCompression;
        colors = raw + size;
        if (d.compression == BI_BITFIELDS) {
            // Masks follow a plain header, and sit inside the larger versions.
            const uint8_t* masks = size >= 52 ? raw + 40 : raw + size;
            // With a header of 52 bytes or more, the masks are read at offset 40 inside it. After
            // a plain 40-byte header, the three mask DWORDs come first and the colour table starts
            // after them.
            std::memcpy(d.masks, masks, sizeof d.masks);
            if (size < 52) colors += sizeof d.masks;
        }
    } else {
        return false;
    }
    // This also catches zero sizes from a core header, which skips the earlier check.
    if (d.width <= 0 || d.height <= 0 || d.width > kMaxSurfaceDimension || d.height > kMaxSurfaceDimension) {
        return false;
    }
    switch (d.bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (d.compression != BI_RGB) return false;
        break;
    case 16:
    case 32:
        if (d.compression != BI_RGB && d.compression != BI_BITFIELDS) return false;
        break;
    default:
        return false;
    }

    d.format.bpp = d.bpp;
    if (d.bpp <= 8) {
        // For example, at 4 bpp the table has 16 entries. A biClrUsed of 6 reads only 6 entries,
        // while 0 or 300 reads all 16.
        uint32_t count = 1u << d.bpp;
        DWORD used = size >= sizeof(BITMAPINFOHEADER) ? info->bmiHeader.biClrUsed : 0;
        if (used != 0 && used < count) count = used;
        PaletteRef defaults = Palette_Default();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t pixel;
            // Each entry here is a 2-byte index into the default palette. An index beyond it
            // becomes black.
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colors + i * 2, 2);
                const auto& entries = defaults->entries;
                PALETTEENTRY e = index < entries.size() ? entries[index] : PALETTEENTRY{0, 0, 0, 0};
                pixel = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
            } else {
                // Entries are stored blue, green, red. The bytes 10 20 30 become 0x302010.
                const uint8_t* c = colors + size_t(i) * size_t(entrySize);
                pixel = uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
            }
            d.format.palette.push_back(pixel);
        }
    } else if (d.compression == BI_BITFIELDS) {
        // A zero mask is refused, and 16-bit masks must fit in 16 bits.
        if (!d.masks[0] || !d.masks[1] || !d.masks[2]) return false;
        d.format.redMask = d.masks[0];
        d.format.greenMask = d.masks[1];
        d.format.blueMask = d.masks[2];
        if (d.bpp == 16 && ((d.masks[0] | d.masks[1] | d.masks[2]) > 0xFFFF)) return false;
    } else if (d.bpp == 16) {
        d.format = PixelFormat::Rgb16_555();
    } else if (d.bpp == 24) {
        d.format = PixelFormat::Rgb24();
    }
    // Rows are padded to four bytes: 3 pixels at 24 bpp take 9 bytes, stored as 12.
    d.rowBytes = Surface_RowBytes(d.width, d.bpp, 4);
    d.imageBytes = uint64_t(d.rowBytes) * uint64_t(d.height);
    // The image size is computed in 64 bits so that width times height cannot wrap before the
    // limit check.
    if (d.rowBytes == 0 || d.imageBytes > kMaxSurfaceBytes) return false;
    *out = std::move(d);
    return true;
}

// Keeps the layout's orientation, whereas the blits in DibBlit wrap rows as top-down and mirror
// the result themselves.
SurfaceRef Dib_Wrap(const DibLayout& layout, const void* bits) {
    // The surface is only read through; the cast lets one type serve both.
    return Surface::Wrap(static_cast<uint8_t*>(const_cast<void*>(bits)), layout.width, layout.height,
                         layout.topDown, layout.rowBytes, layout.format);
}

void Dib_Describe(const Surface& surface, BITMAPINFO* info) {
    BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount ? h.biBitCount : surface.Bpp();
    // A top-down result is kept only when the caller named a depth and gave a negative height.
    // With biBitCount 0 the result is always bottom-up.
    bool topDown = h.biHeight < 0 && h.biBitCount != 0;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = surface.Width();
    h.biHeight = topDown ? -surface.Height() : surface.Height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biSizeImage = Surface_RowBytes(surface.Width(), bpp, 4) * uint32_t(surface.Height());
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrImportant = 0;
    if (bpp <= 8) {
        h.biCompression = BI_RGB;
        h.biClrUsed = 0;
        // At a depth other than the surface's own, the default indexed palette is written instead.
        PixelFormat f = surface.Bpp() == bpp ? surface.Format() : PixelFormat::DefaultIndexed(bpp);
        // The table runs past the declared one-entry array, as callers allocate it.
        auto* table = reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
        // Always writes 2^bpp entries, for example 256 entries taking 1024 bytes at 8 bpp. Entries
        // beyond the format's palette are black.
        for (size_t i = 0; i < (size_t(1) << bpp); ++i) {
            uint32_t p = i < f.palette.size() ? f.palette[i] : 0;
            const RGBQUAD q{BYTE(p), BYTE(p >> 8), BYTE(p >> 16), 0};
            std::memcpy(table + i * sizeof q, &q, sizeof q);
        }
    } else if (bpp == 16 && surface.Bpp() == 16 && surface.Format().greenMask == 0x07E0) {
        h.biCompression = BI_BITFIELDS;
        h.biClrUsed = 0;
        DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info->bmiColors, masks, sizeof masks);
    } else {
        h.biCompression = BI_RGB;
        h.biClrUsed = 0;
    }
}

}  // namespace platform::gdi
