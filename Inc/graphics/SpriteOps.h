// The pixel operations of the GDI back end, on 16-bit R5G6B5 buffers in
// memory, destination first.
//
// Copies take a destination point (x, y), a source buffer and a source
// rectangle {l, t, r, b} (right and bottom exclusive): source pixel
// (l + i, t + j) goes to destination pixel (x + i, y + j). Alpha values are
// 8-bit (0 keeps the destination, 255 takes the source); alpha planes and
// masks are 8-bit buffers addressed from their own offset (ax, ay).
//
// Clipping: a pixel is drawn exactly when its destination lies in the
// destination buffer, its source (and alpha or mask byte) lies in its
// buffer, and it lies inside the given rectangle. So a copy trimmed to a
// sub-rectangle draws exactly the pixels of the whole copy that fall in it,
// which the render engine relies on when it redraws parts of a frame.
// Nothing is ever read or written outside a buffer.
//
// Results (LONG): 0; 2 for a copy, blend or additive copy clipped to
// nothing (after one log line; a call repeating the previous clipped call
// of the same operation exactly is not logged again, so a sprite parked off
// screen cannot flood the log); 0x80004005 for a fill with r < 0 or b < 0
// and for a buffer of the wrong kind (the copies need 16-bit buffers, the
// alpha plane and the mask 8-bit ones). The colour-keyed copy is silent.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

namespace SpriteOps {

// Fills {l, t, r, b} (clamped to the buffer) with colour's low 16 bits.
OSTREL_API LONG Clear(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour);

// Opaque copy.
OSTREL_API LONG Blt(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b);
// Colour-keyed copy: source pixels of value 0 keep the destination.
OSTREL_API LONG BltCk(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b);

// Nearest-neighbour scaled copy of the source rectangle {sx, sy, sw, sh}
// (origin and size) onto {x, y, w, h}: destination pixel (x + i, y + j)
// takes source pixel (sx + i * sw / w, sy + j * sh / h) (integer division),
// which is what stepping with an error accumulator gives. A size below 1
// draws nothing. With `clip`, only destination pixels inside it are drawn.
OSTREL_API LONG BltZoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, const SPRITE_DATA* src, LONG sx, LONG sy,
             LONG sw, LONG sh, const RECT* clip = nullptr);

// Blend of one R5G6B5 pixel: the engine's exact formula.
inline WORD BlendPixel(WORD s, WORD d, unsigned a) {
    const unsigned a5 = a >> 3, a6 = a >> 2;
    unsigned u = (s >> 11) * a5 + (d >> 11) * (31 - a5) + 16;
    const unsigned red = (u + (u >> 5)) >> 5;
    u = (s & 31u) * a5 + (d & 31u) * (31 - a5) + 16;
    const unsigned blue = (u + (u >> 5)) >> 5;
    const unsigned g = 16 * (((s >> 5) & 63u) * a6 + ((d >> 5) & 63u) * (63 - a6)) + 512;
    const unsigned green = (g + (g >> 6)) >> 10;
    return static_cast<WORD>(red << 11 | green << 5 | blue);
}

// Additive blend of one pixel at level k (K is the grey of level k).
inline WORD AdditiveGrey(unsigned k) {
    return static_cast<WORD>((k & 0xF0) << 8 | (k & 0xF8) << 3 | k >> 3);
}
inline WORD AdditivePixel(WORD src, WORD dst, WORD grey) {
    unsigned s = src & 0xF7DFu;
    unsigned d = dst & 0xF7DFu;
    const bool borrow = s < grey;
    s = (s - grey) & 0xFFFFu;
    if (borrow) s &= 0x08FFu;
    if (s & 0x0800u) s &= 0xF03Fu;
    if (s & 0x0020u) s &= 0xFFC0u;
    d += s;
    if (d > 0xFFFFu) d = (d & 0xFFFFu) | 0xF800u;
    if (d & 0x0800u) d |= 0x07E0u;
    if (d & 0x0020u) d |= 0x001Fu;
    return static_cast<WORD>(d);
}

// Constant alpha.
OSTREL_API LONG BltAlpha(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
              BYTE alpha);
// Alpha per pixel from an 8-bit plane at (ax + i, ay + j).
OSTREL_API LONG BltAlphaPlane(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                   const SPRITE_DATA* alpha, LONG ax, LONG ay);
// One colour (low 16 bits) through an 8-bit mask at (ax + i, ay + j);
// {l, t, r, b} gives the size and is clipped against the mask.
OSTREL_API LONG BltAlphaColour(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                    const SPRITE_DATA* mask, LONG ax, LONG ay);
// Constant alpha where the source is not 0; 0 pixels keep the destination.
OSTREL_API LONG BltAlphaCk(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                BYTE alpha);
// Saturating add of the source dimmed by `level`.
OSTREL_API LONG BltAdditive(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                 BYTE level);

// Line between two inclusive endpoints, drawn with the engine's stepping:
// the endpoints are ordered by y (on equal y as given), n = max(|dx|, dy)
// and n + 1 pixels are plotted, x stepping whenever its error reaches n.
// Only the pixels of that line inside the buffer (and inside `clip` when
// given) are plotted, so a line leaving the buffer keeps its slope.
OSTREL_API void Line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour, const RECT* clip = nullptr);

}  // namespace SpriteOps
