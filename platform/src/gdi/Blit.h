// Shared preparation of blits between a destination DC and a source surface.
#pragma once

#include "gdi/Raster.h"

namespace platform::gdi {

// Maps the logical destination rectangle (x, y, w, h) of `dst` and the
// source rectangle (sx, sy, sw, sh), already in `src` surface coordinates,
// to a destination rectangle in surface coordinates and a source mapping.
// Negative extents mirror. False when there is nothing to draw.
bool Blit_Prepare(const DeviceContext& dst, int x, int y, int w, int h, const Surface& src, int sx,
                  int sy, int sw, int sh, RECT* dest, BlitSource* source);

// Whether the processor runs AVX2 (asked once).
bool Cpu_HasAvx2();

// Applies ternary `rop` with `dst`'s brush over `dest`, with `source` (may be
// null when the operation ignores the source).
void Blit_Rop(DeviceContext& dst, const RECT& dest, const BlitSource* source, uint8_t rop);

}  // namespace platform::gdi
