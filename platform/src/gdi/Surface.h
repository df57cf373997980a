// Pixel surfaces: the memory every DC draws on.
//
// A surface is rows of pixels in one of the layouts GDI knows: 1, 4 and 8
// bits through a colour table, 16 bits by masks (5-5-5 unless told
// otherwise), 24-bit BGR and 32-bit BGRX (or masked). Rows are addressed top
// row first through a signed pitch, so a bottom-up DIB is a surface with a
// negative pitch over the caller's memory.
//
// Drawing code never touches a layout directly: it fetches a run of pixels
// as 0xAARRGGBB words (what a 32-bit DIB holds), works on them, and stores
// them back. 32-bit surfaces with the standard layout take fast paths.
#pragma once

#include "platform/Gdi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gdi {

// Largest width or height of any surface, and largest pixel buffer.
constexpr int32_t kMaxSurfaceDimension = 65535;
constexpr uint64_t kMaxSurfaceBytes = uint64_t{1} << 30;

// 0x00BBGGRR colour to a 0x00RRGGBB pixel and back.
inline uint32_t PixelFromColor(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorFromPixel(uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

struct PixelFormat {
    int bpp = 32;
    // Channel masks of 16- and 32-bit layouts.
    uint32_t redMask = 0x00FF0000;
    uint32_t greenMask = 0x0000FF00;
    uint32_t blueMask = 0x000000FF;
    // Colour table of 1, 4 and 8-bit layouts, as 0x00RRGGBB.
    std::vector<uint32_t> palette;

    bool IsDirect32() const {
        return bpp == 32 && redMask == 0x00FF0000 && greenMask == 0x0000FF00 && blueMask == 0xFF;
    }
    static PixelFormat Rgb32() { return PixelFormat{}; }
    static PixelFormat Mono();  // black, white
    static PixelFormat Rgb16_565();
    static PixelFormat Rgb16_555();
    static PixelFormat Rgb24();
    // The colour table GDI gives a 4- or 8-bit bitmap without one of its own.
    static PixelFormat DefaultIndexed(int bpp);
};

// Bytes in one row of `width` pixels padded to `alignBytes` (2 for device
// bitmaps, 4 for DIBs); 0 when it would not fit in 31 bits.
uint32_t Surface_RowBytes(int32_t width, int bpp, uint32_t alignBytes);

class Surface {
public:
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Zero-filled, top-down rows aligned to `alignBytes`. Null on a bad
    // size or when the memory cannot be had.
    static std::shared_ptr<Surface> Create(int32_t width, int32_t height, PixelFormat format,
                                           uint32_t alignBytes);
    // A DIB section: rows aligned to 4 bytes, bottom-up unless `topDown`.
    static std::shared_ptr<Surface> CreateDib(int32_t width, int32_t height, bool topDown,
                                              PixelFormat format);
    // A view of memory someone else owns (a DIB handed to SetDIBitsToDevice).
    static std::shared_ptr<Surface> Wrap(uint8_t* firstRowInMemory, int32_t width, int32_t height,
                                         bool topDown, uint32_t rowBytes, PixelFormat format);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const PixelFormat& Format() const { return m_format; }
    PixelFormat& MutableFormat() { return m_format; }
    int Bpp() const { return m_format.bpp; }
    bool IsMono() const { return m_format.bpp == 1; }
    bool IsDirect32() const { return m_direct32; }
    uint32_t RowBytes() const { return m_rowBytes; }
    bool TopDown() const { return m_pitch > 0; }
    // The lowest address of the pixel memory (what a DIB section hands out).
    uint8_t* Memory() const { return m_memory; }
    size_t MemoryBytes() const { return static_cast<size_t>(m_rowBytes) * m_height; }

    uint8_t* Row(int32_t y) const { return m_top + static_cast<ptrdiff_t>(y) * m_pitch; }
    uint32_t* Row32(int32_t y) const { return reinterpret_cast<uint32_t*>(Row(y)); }

    // Pixels [x, x+count) of row y as 0xAARRGGBB (alpha 0 unless the layout has it).
    void FetchRow(int32_t x, int32_t y, int32_t count, uint32_t* out) const;
    // Writes them back in this layout (nearest colour for a colour table).
    void StoreRow(int32_t x, int32_t y, int32_t count, const uint32_t* in);
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t pixel);

    // Index of the colour-table entry nearest to `pixel`.
    uint32_t NearestIndex(uint32_t pixel) const;

    // Number of DCs this surface's bitmap is selected into. Atomic: the
    // stock bitmap every new memory DC starts with is shared by DCs of any
    // thread.
    std::atomic<int> selectedCount{0};
    // A DIB (section or caller memory) rather than a device bitmap: a 1-bit
    // DIB shows its colour table, a 1-bit device bitmap takes the DC's
    // text and background colours.
    bool isDib = false;

private:
    Surface() = default;
    static std::shared_ptr<Surface> Make(int32_t width, int32_t height, PixelFormat format,
                                         uint32_t rowBytes, bool topDown, uint8_t* external);

    int32_t m_width = 0;
    int32_t m_height = 0;
    PixelFormat m_format;
    bool m_direct32 = true;
    uint32_t m_rowBytes = 0;
    ptrdiff_t m_pitch = 0;
    uint8_t* m_memory = nullptr;
    uint8_t* m_top = nullptr;
    std::unique_ptr<uint8_t[]> m_owned;
};

using SurfaceRef = std::shared_ptr<Surface>;

}  // namespace platform::gdi
