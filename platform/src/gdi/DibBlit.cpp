// Drawing DIBs from caller memory: SetDIBitsToDevice and StretchDIBits.
//
// The caller's rows are viewed in memory order (first row in memory on
// top). A bottom-up DIB is then upside down, and its source coordinates are
// exactly the DIB's own (origin at the lower-left corner), so drawing it
// upright is a vertical mirror onto the destination.
#include "gdi/Blit.h"
#include "kernel/Fail.h"
#include "gdi/DibLayout.h"

#include "platform/Kernel.h"

#include <cstdlib>

using namespace platform::gdi;

namespace {

// Mirrors the destination's vertical extent in place.
void FlipVertically(int* y, int* h) {
    *y = *h > 0 ? *y + *h - 1 : *y + *h + 1;
    *h = -*h;
}

bool Draw(DeviceContext& dc, int x, int y, int w, int h, const Surface& rows, int sx, int sy, int sw,
          int sh, bool bottomUp, uint8_t rop) {
    if (bottomUp) FlipVertically(&y, &h);
    RECT dest;
    BlitSource source;
    if (!Blit_Prepare(dc, x, y, w, h, rows, sx, sy, sw, sh, &dest, &source)) return false;
    Blit_Rop(dc, dest, &source, rop);
    return true;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    DibLayout layout;
    if (!bits || !Dib_Parse(info, usage, &layout) || width > uint32_t(kMaxSurfaceDimension) ||
        height > uint32_t(kMaxSurfaceDimension)) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    if (lines == 0 || startScan >= UINT(layout.height)) return 0;
    const int32_t given = int32_t(std::min<uint64_t>(lines, uint64_t(layout.height) - startScan));
    layout.height = given;
    SurfaceRef rows = Surface::Wrap(static_cast<uint8_t*>(const_cast<void*>(bits)), layout.width, given,
                                    true, layout.rowBytes, layout.format);
    if (!rows || !dc->surface) return 0;
    const int w = int(width), h = int(height);
    // Source rows count from the first scan line given; pinned, as a far
    // ySrc less the start scan must not overflow.
    Draw(*dc, xDest, yDest, w, h, *rows, xSrc, Coord_Pin(int64_t(ySrc) - startScan), w, h, !layout.topDown, 0xCC);
    return given;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    DibLayout layout;
    if (!bits || !Dib_Parse(info, usage, &layout)) return Fail(ERROR_INVALID_PARAMETER, 0);
    SurfaceRef rows = Surface::Wrap(static_cast<uint8_t*>(const_cast<void*>(bits)), layout.width,
                                    layout.height, true, layout.rowBytes, layout.format);
    if (!rows || !dc->surface) return 0;
    const uint8_t index = uint8_t((rop >> 16) & 0xFF);
    if (!Draw(*dc, xDest, yDest, destWidth, destHeight, *rows, xSrc, ySrc, srcWidth, srcHeight,
              !layout.topDown, index)) {
        return 0;
    }
    return std::abs(srcHeight);
}
