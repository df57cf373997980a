// A drawing fixture: a top-down 32-bit DIB section selected into its own
// memory DC, whose pixels a test reads and writes directly.
#pragma once

#include "platform/Handles.h"
#include "platform/Windows.h"

#include <cstdint>

namespace testsupport {

struct Image;

class DibCanvas {
public:
    // Every pixel starts as `fill` (0x00RRGGBB, as the DIB holds it).
    DibCanvas(int width, int height, uint32_t fill = 0);
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return m_dc.get(); }
    HBITMAP bitmap() const { return m_bitmap.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t& at(int x, int y) { return m_bits[y * m_width + x]; }
    uint32_t at(int x, int y) const { return m_bits[y * m_width + x]; }
    // The pixel without the unused top byte.
    uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFF; }
    void Fill(uint32_t value);
    // Bounding box of the pixels whose RGB differs from `background` (empty when none).
    RECT Ink(uint32_t background) const;
    // How many pixels' RGB differs from `background`.
    int CountNot(uint32_t background) const;
    // A copy of the pixels, for comparing and saving.
    Image ToImage() const;

private:
    int m_width;
    int m_height;
    platform::UniqueGdiObject<HBITMAP> m_bitmap;
    platform::UniqueMemoryDc m_dc;
    HGDIOBJ m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

// 0x00RRGGBB of a COLORREF, as a 32-bit DIB stores it.
inline uint32_t Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace testsupport
