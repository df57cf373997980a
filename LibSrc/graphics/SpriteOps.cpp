// Pixel operations on 16-bit buffers.
//
// Every operation first reduces its arguments to a block of w x h pixels
// whose every source, destination and plane pixel lies inside its buffer
// (ClipBlock), then runs a row kernel over the block. The row kernels use
// SSE2 where the compiler offers it; each lane computes exactly the scalar
// formula (all intermediates of the blend fit 16-bit lanes), so the results
// never depend on the path taken.
#include "graphics/SpriteOps.h"

#include "Base/ZDebug.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SpriteOps {
namespace {

// Slots of t_lastClipped; BltAlpha, BltAlphaPlane and BltAlphaColour share kOpAlpha and so one
// remembered call, and kOpCount sizes the table.
enum OpId { kOpBlt, kOpAlpha, kOpAlphaCk, kOpAdditive, kOpCount };

// The last clipped-to-nothing call per operation and thread: an identical
// call is not logged again.
struct LastClipped {
    bool valid = false;
    // x, y, l, t, r, b of that call, as passed to ShouldLog.
    LONG args[6] = {};
};
thread_local LastClipped t_lastClipped[kOpCount];

// True, and remembers the arguments, unless they equal the ones remembered for op; a clipped-away
// Blt repeated every frame with the same arguments logs once, and again only after a clipped-away
// Blt with other arguments.
bool ShouldLog(OpId op, LONG x, LONG y, LONG l, LONG t, LONG r, LONG b) {
    LastClipped& last = t_lastClipped[op];
    const LONG args[6] = {x, y, l, t, r, b};
    if (last.valid && std::equal(args, args + 6, last.args)) return false;
    last.valid = true;
    std::copy(args, args + 6, last.args);
    return true;
}

// The block left after clipping: w x h pixels from destination (x, y),
// source (l, t) and plane (ax, ay).
struct Block {
    LONG x, y, l, t, ax, ay, w, h;
};

// Lower bounds first (a negative destination, source or plane offset moves
// all of them along), then the upper bounds of source, plane and
// destination. Returns false when nothing is left.
bool ClipBlock(Block& k, LONG dstW, LONG dstH, bool srcBounded, LONG srcW, LONG srcH, bool planeBounded,
               LONG planeW, LONG planeH) {
    // Each lower bound asks for its own shift; the largest is taken and applied to destination,
    // source and plane alike so they stay in step. Worked: x=-3, l=2, w=10, destination width 100,
    // source width 8: skipX=3, so x=0, l=5, w=7, then 8-5 caps w at 3. In 64 bits, so negating
    // INT32_MIN cannot overflow.
    int64 skipX = std::max<int64>(0, -static_cast<int64>(k.x));
    int64 skipY = std::max<int64>(0, -static_cast<int64>(k.y));
    // A source or plane that isn't bounded neither forces a shift nor caps the size;
    // BltAlphaColour clips without a source.
    if (srcBounded) {
        skipX = std::max<int64>(skipX, -static_cast<int64>(k.l));
        skipY = std::max<int64>(skipY, -static_cast<int64>(k.t));
    }
    if (planeBounded) {
        skipX = std::max<int64>(skipX, -static_cast<int64>(k.ax));
        skipY = std::max<int64>(skipY, -static_cast<int64>(k.ay));
    }
    int64 w = static_cast<int64>(k.w) - skipX;
    int64 h = static_cast<int64>(k.h) - skipY;
    const int64 x = k.x + skipX, y = k.y + skipY;
    const int64 l = k.l + skipX, t = k.t + skipY;
    const int64 ax = k.ax + skipX, ay = k.ay + skipY;
    if (srcBounded) {
        w = std::min<int64>(w, srcW - l);
        h = std::min<int64>(h, srcH - t);
    }
    if (planeBounded) {
        w = std::min<int64>(w, planeW - ax);
        h = std::min<int64>(h, planeH - ay);
    }
    // The destination cap comes last and always applies.
    w = std::min<int64>(w, dstW - x);
    h = std::min<int64>(h, dstH - y);
    if (w < 1 || h < 1) {
        // Report the shifted position (saturated into 32 bits) as the log does.
        k.x = static_cast<LONG>(std::min<int64>(x, INT32_MAX));
        k.y = static_cast<LONG>(std::min<int64>(y, INT32_MAX));
        k.l = static_cast<LONG>(std::min<int64>(l, INT32_MAX));
        k.t = static_cast<LONG>(std::min<int64>(t, INT32_MAX));
        return false;
    }
    k.x = static_cast<LONG>(x);
    k.y = static_cast<LONG>(y);
    k.l = static_cast<LONG>(l);
    k.t = static_cast<LONG>(t);
    k.ax = static_cast<LONG>(ax);
    k.ay = static_cast<LONG>(ay);
    k.w = static_cast<LONG>(w);
    k.h = static_cast<LONG>(h);
    return true;
}

// Size is the source rectangle's r-l by b-t, taken in 64 bits and saturated to 32: l=INT32_MIN,
// r=INT32_MAX gives 2^32-1, clamped to INT32_MAX. An inverted rectangle gives zero or less, which
// ClipBlock turns into an empty block.
Block MakeBlock(LONG x, LONG y, LONG l, LONG t, LONG r, LONG b, LONG ax = 0, LONG ay = 0) {
    const int64 w = static_cast<int64>(r) - l, h = static_cast<int64>(b) - t;
    auto clamp = [](int64 v) { return static_cast<LONG>(std::clamp<int64>(v, INT32_MIN, INT32_MAX)); };
    return Block{x, y, l, t, ax, ay, clamp(w), clamp(h)};
}

// ---- row kernels ----

void RowCk(uint16* d, const uint16* s, LONG n) {
    // Colour key: a zero source pixel keeps the destination pixel. The SSE2 loop handles eight
    // pixels a step, the scalar loop the rest.
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Lanes are all ones where the source is 0; (key & d) | (~key & s) keeps d there and takes
        // s elsewhere.
        const __m128i key = _mm_cmpeq_epi16(sv, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_and_si128(key, dv), _mm_andnot_si128(key, sv)));
    }
#endif
    for (; i < n; ++i)
        if (s[i]) d[i] = s[i];
}

#if defined(__SSE2__)
// Eight blends at once; `a` holds the eight alpha values in 16-bit lanes.
inline __m128i Blend8(__m128i s, __m128i d, __m128i a) {
    // Red and blue weigh by a>>3 (0 to 31), green by a>>2 (0 to 63), against 31 or 63 minus the
    // weight. Every product and sum stays under 2^16, so mullo and logical shifts give exact
    // unsigned results.
    const __m128i c31 = _mm_set1_epi16(31), c63 = _mm_set1_epi16(63);
    const __m128i c16 = _mm_set1_epi16(16), c512 = _mm_set1_epi16(512);
    const __m128i a5 = _mm_srli_epi16(a, 3), a6 = _mm_srli_epi16(a, 2);
    const __m128i na5 = _mm_sub_epi16(c31, a5), na6 = _mm_sub_epi16(c63, a6);

    __m128i u = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(s, 11), a5),
                                            _mm_mullo_epi16(_mm_srli_epi16(d, 11), na5)),
                              c16);
    // (u + (u>>5)) >> 5 approximates division by 31, the +16 rounding it: red 31 over 0 at a=255
    // gives u = 31*31+16 = 977, and (977+30)>>5 = 31.
    const __m128i red = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 5)), 5);
    u = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, c31), a5),
                                    _mm_mullo_epi16(_mm_and_si128(d, c31), na5)),
                      c16);
    const __m128i blue = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, 5)), 5);
    __m128i g = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(s, 5), c63), a6),
                              _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(d, 5), c63), na6));
    // Green is scaled by 16 and 512 added before (g + (g>>6)) >> 10, which approximates division
    // by 63: green 63 at full weight gives 3969*16+512 = 64016, then (64016+1000)>>10 = 63, and
    // 65016 still fits 16 bits.
    g = _mm_add_epi16(_mm_slli_epi16(g, 4), c512);
    const __m128i green = _mm_srli_epi16(_mm_add_epi16(g, _mm_srli_epi16(g, 6)), 10);
    // Repacked as 5-6-5: red in bits 11 to 15, green 5 to 10, blue 0 to 4.
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
}

#endif

// At a >= 252 both weights are full (252>>3 = 31, 252>>2 = 63), below 4 both are 0, so the rows
// are copied or left. memmove, since source and destination may be the same buffer.
void RowAlphaConst(uint16* d, const uint16* s, LONG n, unsigned a) {
    if (a >= 252) {  // the formula gives the source
        std::memmove(d, s, static_cast<size_t>(n) * 2);
        return;
    }
    if (a < 4) return;  // the formula gives the destination
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i av = _mm_set1_epi16(static_cast<short>(a));
    for (; i + 8 <= n; i += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Blend8(sv, dv, av));
    }
#endif
    for (; i < n; ++i) d[i] = BlendPixel(s[i], d[i], a);
}

// The thresholds of RowAlphaConst with the colour key kept: at full weight this is RowCk, and in
// between zero source pixels leave the destination.
void RowAlphaCk(uint16* d, const uint16* s, LONG n, unsigned a) {
    if (a >= 252) {
        RowCk(d, s, n);
        return;
    }
    if (a < 4) return;
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i av = _mm_set1_epi16(static_cast<short>(a));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i key = _mm_cmpeq_epi16(sv, zero);
        const __m128i blended = Blend8(sv, dv, av);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_and_si128(key, dv), _mm_andnot_si128(key, blended)));
    }
#endif
    for (; i < n; ++i)
        if (s[i]) d[i] = BlendPixel(s[i], d[i], a);
}

// The weight of each pixel is its plane byte. A group of eight all 255 is copied, all 0 skipped;
// both match the formula at those weights. _mm_unpacklo_epi8 with zero widens the eight bytes into
// 16-bit lanes.
void RowAlphaPlane(uint16* d, const uint16* s, const BYTE* alpha, LONG n) {
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 8 <= n; i += 8) {
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i));
        // loadl fills only the low eight bytes, so & 0xFF keeps their eight mask bits.
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(a8, full)) & 0xFF;
        if (opaque == 0xFF) {
            std::memcpy(d + i, s + i, 16);
            continue;
        }
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(a8, zero)) & 0xFF;
        if (clear == 0xFF) continue;
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Blend8(sv, dv, _mm_unpacklo_epi8(a8, zero)));
    }
#endif
    for (; i < n; ++i) d[i] = BlendPixel(s[i], d[i], alpha[i]);
}

// Blends one colour over the destination, weighted by each mask byte; an all-zero group of eight
// is skipped.
void RowAlphaColour(uint16* d, uint16 colour, const BYTE* mask, LONG n) {
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i sv = _mm_set1_epi16(static_cast<short>(colour));
    for (; i + 8 <= n; i += 8) {
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, zero)) & 0xFF) == 0xFF) continue;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Blend8(sv, dv, _mm_unpacklo_epi8(a8, zero)));
    }
#endif
    for (; i < n; ++i) d[i] = BlendPixel(colour, d[i], mask[i]);
}

// Scalar only; AdditivePixel combines each source pixel with the destination using grey.
void RowAdditive(uint16* d, const uint16* s, LONG n, WORD grey) {
    for (LONG i = 0; i < n; ++i) d[i] = AdditivePixel(s[i], d[i], grey);
}

// No bounds check: callers pass coordinates that their clipping kept inside the buffer.
inline uint16* DstRow(SPRITE_DATA* p, LONG y, LONG x) { return SpriteRow16(p, y) + x; }
inline const uint16* SrcRow(const SPRITE_DATA* p, LONG y, LONG x) { return SpriteRow16(p, y) + x; }

}  // namespace

// Fills [l, r) x [t, b), cut to the buffer, with the low 16 bits of colour. Negative r or b fails;
// a rectangle empty after the cut returns 0. Worked: l=-5, r=10 on width 8 gives l=0 and w=8.
LONG Clear(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    if (r < 0 || b < 0) return ZFAIL;
    if (!SpriteIs16(dst)) return ZFAIL;
    l = std::max<LONG>(l, 0);
    t = std::max<LONG>(t, 0);
    const LONG w = std::min(r, dst->nWidth) - l;
    const LONG h = std::min(b, dst->nHeight) - t;
    if (w < 1 || h < 1) return 0;
    const uint16 c = static_cast<uint16>(colour);
    for (LONG j = 0; j < h; ++j) std::fill_n(DstRow(dst, t + j, l), w, c);
    return 0;
}

// Copies rows with memmove. An empty source rectangle is not screened first, so it too takes the
// clipped-away path: return 2, logged only when the arguments differ from the last clipped-away
// Blt.
LONG Blt(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b);
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, false, 0, 0)) {
        if (!ShouldLog(kOpBlt, x, y, l, t, r, b)) return 2;
        // The log shows the position after ClipBlock's shift, with r and b as passed.
        return ZRet(2, "bltsprite_gdi %d %d - %d %d %d %d", k.x, k.y, k.l, k.t, r, b);
    }
    const size_t bytes = static_cast<size_t>(k.w) * 2;
    for (LONG j = 0; j < k.h; ++j) std::memmove(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), bytes);
    return 0;
}

// Colour-keyed copy; a block clipped to nothing returns 0 and is not logged.
LONG BltCk(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b);
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, false, 0, 0)) return 0;
    for (LONG j = 0; j < k.h; ++j) RowCk(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), k.w);
    return 0;
}

// Nearest-pixel scaling of the sw x sh source at (sx, sy) onto the w x h destination at (x, y),
// cut to the buffer and to clip when given; any empty size returns 0.
LONG BltZoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, const SPRITE_DATA* src, LONG sx, LONG sy,
             LONG sw, LONG sh, const RECT* clip) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    if (w < 1 || h < 1 || sw < 1 || sh < 1) return 0;
    // Visible destination block, in 64 bits (x + w may pass 2^31).
    int64 x0 = std::max<int64>(x, 0), y0 = std::max<int64>(y, 0);
    int64 x1 = std::min<int64>(static_cast<int64>(x) + w, dst->nWidth);
    int64 y1 = std::min<int64>(static_cast<int64>(y) + h, dst->nHeight);
    if (clip) {
        x0 = std::max<int64>(x0, clip->left);
        y0 = std::max<int64>(y0, clip->top);
        x1 = std::min<int64>(x1, clip->right);
        y1 = std::min<int64>(y1, clip->bottom);
    }
    if (x0 >= x1 || y0 >= y1) return 0;

    // Source column of each visible destination column (-1: outside the
    // source buffer, left as it is). Column i of the copy reads
    // sx + i * sw / w.
    thread_local std::vector<int32> columns;
    // Kept per thread, so repeated calls reuse its storage.
    columns.resize(static_cast<size_t>(x1 - x0));
    for (int64 px = x0; px < x1; ++px) {
        // Worked: x=0, w=4, sx=0, sw=2 gives columns 0, 0, 1, 1. px - x is never negative because
        // x0 >= x.
        const int64 c = sx + (px - x) * sw / w;
        columns[static_cast<size_t>(px - x0)] = (c >= 0 && c < src->nWidth) ? static_cast<int32>(c) : -1;
    }
    for (int64 py = y0; py < y1; ++py) {
        // Rows are picked the same way; a row outside the source leaves that destination row as it
        // is.
        const int64 row = sy + (py - y) * sh / h;
        if (row < 0 || row >= src->nHeight) continue;
        const uint16* s = SpriteRow16(src, static_cast<LONG>(row));
        uint16* d = SpriteRow16(dst, static_cast<LONG>(py)) + x0;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] >= 0) d[i] = s[columns[i]];
    }
    return 0;
}

// One weight for all pixels. An empty rectangle returns 0 quietly; one clipped to nothing returns
// 2, logged under kOpAlpha.
LONG BltAlpha(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
              BYTE alpha) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b);
    if (k.w <= 0 || k.h <= 0) return 0;
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, false, 0, 0))
        return ShouldLog(kOpAlpha, x, y, l, t, r, b) ? ZRet(2, "_bltsprite_alpha") : 2;
    for (LONG j = 0; j < k.h; ++j)
        RowAlphaConst(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), k.w, alpha);
    return 0;
}

// Per-pixel weights from the 8-bit plane read at (ax, ay), which ClipBlock moves and caps together
// with source and destination.
LONG BltAlphaPlane(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                   const SPRITE_DATA* alpha, LONG ax, LONG ay) {
    if (!SpriteIs16(dst) || !SpriteIs16(src) || !SpriteIs8(alpha)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b, ax, ay);
    if (k.w <= 0 || k.h <= 0) return 0;
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, true, alpha->nWidth,
                   alpha->nHeight))
        return ShouldLog(kOpAlpha, x, y, l, t, r, b) ? ZRet(2, "_bltsprite_alpha") : 2;
    for (LONG j = 0; j < k.h; ++j)
        RowAlphaPlane(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), SpriteRow8(alpha, k.ay + j) + k.ax,
                      k.w);
    return 0;
}

LONG BltAlphaColour(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                    const SPRITE_DATA* mask, LONG ax, LONG ay) {
    if (!SpriteIs16(dst) || !SpriteIs8(mask)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b, ax, ay);
    if (k.w <= 0 || k.h <= 0) return 0;
    // The rectangle's own position only limits the size (against the
    // mask's size, as the source size); the mask is read at (ax, ay).
    int64 w = std::min<int64>(k.w, static_cast<int64>(mask->nWidth) - l);
    int64 h = std::min<int64>(k.h, static_cast<int64>(mask->nHeight) - t);
    // Worked: l=2, r=12 and a mask 8 wide give w = min(10, 8-2) = 6; a negative result becomes 0.
    k.w = static_cast<LONG>(std::max<int64>(w, 0));
    k.h = static_cast<LONG>(std::max<int64>(h, 0));
    // The clip bounds only the destination and the mask; there is no source buffer.
    if (k.w < 1 || k.h < 1 ||
        !ClipBlock(k, dst->nWidth, dst->nHeight, false, 0, 0, true, mask->nWidth, mask->nHeight))
        return ShouldLog(kOpAlpha, x, y, l, t, r, b) ? ZRet(2, "_bltsprite_alpha") : 2;
    const uint16 c = static_cast<uint16>(colour);
    for (LONG j = 0; j < k.h; ++j) RowAlphaColour(DstRow(dst, k.y + j, k.x), c, SpriteRow8(mask, k.ay + j) + k.ax, k.w);
    return 0;
}

// Constant weight with the colour key: zero source pixels never change the destination.
LONG BltAlphaCk(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                BYTE alpha) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b);
    if (k.w <= 0 || k.h <= 0) return 0;
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, false, 0, 0))
        return ShouldLog(kOpAlphaCk, x, y, l, t, r, b) ? ZRet(2, "_bltsprite_alpha_ck") : 2;
    for (LONG j = 0; j < k.h; ++j) RowAlphaCk(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), k.w, alpha);
    return 0;
}

LONG BltAdditive(SPRITE_DATA* dst, LONG x, LONG y, const SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                 BYTE level) {
    if (!SpriteIs16(dst) || !SpriteIs16(src)) return ZFAIL;
    Block k = MakeBlock(x, y, l, t, r, b);
    if (k.w <= 0 || k.h <= 0) return 0;
    if (!ClipBlock(k, dst->nWidth, dst->nHeight, true, src->nWidth, src->nHeight, false, 0, 0))
        return ShouldLog(kOpAdditive, x, y, l, t, r, b) ? ZRet(2, "_bltsprite_additive") : 2;
    // The level becomes one grey value once per call, used for every pixel.
    const WORD grey = AdditiveGrey(level);
    for (LONG j = 0; j < k.h; ++j) RowAdditive(DstRow(dst, k.y + j, k.x), SrcRow(src, k.t + j, k.l), k.w, grey);
    return 0;
}

// Endpoints are swapped so y never falls; x then moves by stepX, which is 0 for a vertical line.
void Line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour, const RECT* clip) {
    if (!SpriteIs16(dst)) return;
    int64 ax = x1, ay = y1, bx = x2, by = y2;
    if (by < ay) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int64 dx = bx >= ax ? bx - ax : ax - bx;
    const int64 stepX = bx > ax ? 1 : (bx < ax ? -1 : 0);
    const int64 dy = by - ay;
    // n steps give n+1 pixels. Worked: (0,0) to (4,2) gives n=4 and pixels (0,0), (1,0), (2,1),
    // (3,1), (4,2).
    const int64 n = std::max(dx, dy);

    // The drawable area is the buffer, narrowed by clip when given.
    int64 cx0 = 0, cy0 = 0, cx1 = dst->nWidth, cy1 = dst->nHeight;
    if (clip) {
        cx0 = std::max<int64>(cx0, clip->left);
        cy0 = std::max<int64>(cy0, clip->top);
        cx1 = std::min<int64>(cx1, clip->right);
        cy1 = std::min<int64>(cy1, clip->bottom);
    }
    if (cx0 >= cx1 || cy0 >= cy1) return;
    const uint16 c = static_cast<uint16>(colour);
    // Both endpoints equal: one pixel, drawn only inside the area.
    if (n == 0) {
        if (ax >= cx0 && ax < cx1 && ay >= cy0 && ay < cy1) SpriteRow16(dst, static_cast<LONG>(ay))[ax] = c;
        return;
    }
    // Pixel i of the stepped line is (ax + stepX * (i*dx/n), ay + i*dy/n):
    // both coordinates move monotonically, so the pixels inside the clip
    // form one run of i, found by bisection.
    // The products need 128 bits: |dx| and n may reach 2^32.
    auto px = [&](int64 i) { return ax + stepX * static_cast<int64>(static_cast<__int128>(i) * dx / n); };
    auto py = [&](int64 i) { return ay + static_cast<int64>(static_cast<__int128>(i) * dy / n); };
    auto inside = [&](int64 i) {
        const int64 X = px(i), Y = py(i);
        return X >= cx0 && X < cx1 && Y >= cy0 && Y < cy1;
    };
    // "Before the run": y above the clip, or x not yet inside in the
    // direction of travel.
    auto before = [&](int64 i) {
        // before() holds for a leading run of i and then never again, which the bisection below
        // needs.
        const int64 X = px(i), Y = py(i);
        if (Y < cy0) return true;
        if (stepX > 0) return X < cx0;
        if (stepX < 0) return X >= cx1;
        return false;
    };
    // Smallest i in [0, n] that is not before the run.
    int64 lo = 0, hi = n + 1;
    // About log2(n) tests instead of walking every pixel; lo = n+1 means the whole line lies
    // before the area.
    while (lo < hi) {
        const int64 mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    // Stops at the first pixel outside; when lo is past n or its pixel is outside, nothing is
    // drawn.
    for (int64 i = lo; i <= n && inside(i); ++i)
        SpriteRow16(dst, static_cast<LONG>(py(i)))[px(i)] = c;
}

}  // namespace SpriteOps
