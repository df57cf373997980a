// Reading a BITMAPINFO: the layout of the DIB bits it describes.
#pragma once

#include "gdi/Surface.h"

namespace platform::gdi {

struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;  // positive
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};  // BI_BITFIELDS only
    PixelFormat format;
    uint32_t rowBytes = 0;
    uint64_t imageBytes = 0;
};

// Checks the header (BITMAPINFOHEADER or a larger version, or a core
// header) and reads its colour table or masks. Only uncompressed and
// bit-field DIBs are accepted; RLE and embedded JPEG/PNG are refused.
// DIB_PAL_COLORS tables index the default palette.
bool Dib_Parse(const BITMAPINFO* info, UINT usage, DibLayout* out);

// A surface over caller memory holding the DIB's bits.
SurfaceRef Dib_Wrap(const DibLayout& layout, const void* bits);

// Fills a BITMAPINFOHEADER (and colour table or masks) describing `surface`
// at the depth the header asks for (0: the surface's own depth).
void Dib_Describe(const Surface& surface, BITMAPINFO* info);

}  // namespace platform::gdi
