// BitBlt, StretchBlt and PatBlt.
#include "gdi/Blit.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PLATFORM_GDI_STREAM_AVX2 1
#endif

namespace platform::gdi {

namespace {

// Large copies into a surface far bigger than the caches (a whole window's
// back buffer, its cells) use stores that bypass them: what they write is
// evicted long before anything reads it again, and such stores save reading
// every line before overwriting it. The pixels are the same either way.
constexpr uint64_t kStreamSurfaceBytes = uint64_t{16} << 20;
constexpr int64_t kStreamRectBytes = int64_t{64} << 10;

#if defined(PLATFORM_GDI_STREAM_AVX2)
// Eight pixels per store where the processor has AVX2: `d` is 32-byte
// aligned. Returns how many pixels were copied.
__attribute__((target("avx2"))) int32_t StreamRowAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    // Four stores a turn: a window's rows are long, and the loop's own
    // count and test would otherwise cost as much as the copy.
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 8));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 24));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i + 8), b);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i + 16), c);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i + 24), e);
    }
    for (; i + 8 <= n; i += 8) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    }
    return i;
}
#endif

// Copies a row of pixels with stores that bypass the caches (rows that
// overlap take memmove).
void StreamRow(uint32_t* d, const uint32_t* s, int32_t n) {
#if defined(__SSE2__)
    const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
    const uintptr_t bytes = uintptr_t(n) * 4;
    if (da + bytes <= sa || sa + bytes <= da) {
        int32_t i = 0;
#if defined(PLATFORM_GDI_STREAM_AVX2)
        if (Cpu_HasAvx2()) {
            for (; i < n && (reinterpret_cast<uintptr_t>(d + i) & 31); ++i) d[i] = s[i];
            i += StreamRowAvx2(d + i, s + i, n - i);
        }
#endif
        for (; i < n && (reinterpret_cast<uintptr_t>(d + i) & 15); ++i) d[i] = s[i];
        for (; i + 4 <= n; i += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        }
        for (; i < n; ++i) d[i] = s[i];
        return;
    }
#endif
    std::memmove(d, s, size_t(n) * 4);
}

// Normalises a signed extent; true when it mirrors.
bool Normalise(int* origin, int* extent) {
    if (*extent >= 0) return false;
    *origin = *origin + *extent + 1;
    *extent = -*extent;
    return true;
}

}  // namespace

bool Blit_Prepare(const DeviceContext& dst, int x, int y, int w, int h, const Surface& src, int sx,
                  int sy, int sw, int sh, RECT* dest, BlitSource* source) {
    // Rectangles far off any surface draw nothing (and must not overflow).
    constexpr int kFar = 1 << 29;
    for (int v : {x, y, sx, sy}) {
        if (v < -kFar || v > kFar) return false;
    }
    for (int v : {w, h, sw, sh}) {
        if (v < -kMaxSurfaceDimension * 2 || v > kMaxSurfaceDimension * 2) return false;
    }
    const bool mirrorX = Normalise(&x, &w) != Normalise(&sx, &sw);
    const bool mirrorY = Normalise(&y, &h) != Normalise(&sy, &sh);
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return false;
    const int32_t left = x + dst.OffsetX(), top = y + dst.OffsetY();
    *dest = RECT{left, top, left + w, top + h};
    source->surface = &src;
    if (!mirrorX && !mirrorY && w == sw && h == sh) {
        source->stretched = false;
        source->dx = sx - left;
        source->dy = sy - top;
    } else {
        // Only the part of the destination on the surface needs a table.
        source->stretched = true;
        source->xs = Blit_StretchTable(sx, sw, w, mirrorX);
        source->ys = Blit_StretchTable(sy, sh, h, mirrorY);
    }
    return true;
}

void Blit_Rop(DeviceContext& dst, const RECT& dest, const BlitSource* source, uint8_t rop) {
    PatternSource pattern(dst, dst.state.brush.get());
    const bool usesPattern = Rop_UsesPattern(rop);
    const bool usesDest = Rop_UsesDest(rop);
    if (usesPattern && pattern.IsNull()) {
        // A null brush paints as black would not; Windows leaves the pixels.
        return;
    }
    Surface& surface = *dst.surface;
    const bool direct = surface.IsDirect32();
    std::vector<uint32_t> pat, row;
    const bool stream = direct && rop == 0xCC && source && surface.MemoryBytes() >= kStreamSurfaceBytes &&
                        int64_t(dest.right - dest.left) * (dest.bottom - dest.top) * 4 >= kStreamRectBytes;
    // A plain copy between two surfaces of 32-bit pixels (a back buffer to
    // its window, a picture to a cell) is rows of memory.
    if (direct && rop == 0xCC && source &&
        Raster_RunDirect(dst, dest, *source, [&](uint32_t* d, const uint32_t* s, int32_t n) {
            if (stream)
                StreamRow(d, s, n);
            else
                std::memmove(d, s, size_t(n) * 4);
        })) {
#if defined(__SSE2__)
        if (stream) _mm_sfence();
#endif
        return;
    }
    Raster_Run(dst, dest, source, [&](int32_t x, int32_t y, int32_t n, const uint32_t* src) {
        if (stream) {
            StreamRow(surface.Row32(y) + x, src, n);
            return;
        }
        if (direct && rop == 0xCC) {
            std::memmove(surface.Row32(y) + x, src, size_t(n) * 4);
            return;
        }
        if (usesPattern) {
            pat.resize(size_t(n));
            pattern.Fill(x, y, n, pat.data());
        }
        uint32_t* d;
        if (direct) {
            d = surface.Row32(y) + x;
        } else {
            row.resize(size_t(n));
            if (usesDest) surface.FetchRow(x, y, n, row.data());
            d = row.data();
        }
        Rop_Row(rop, usesPattern ? pat.data() : nullptr, src, d, n);
        if (!direct) surface.StoreRow(x, y, n, d);
    });
#if defined(__SSE2__)
    // Streamed stores are ordered before whatever the caller does next.
    if (stream) _mm_sfence();
#endif
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

uint8_t RopIndex(DWORD rop) { return uint8_t((rop >> 16) & 0xFF); }

LONG SaturatedSum(int a, int b) {
    return static_cast<LONG>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

BOOL StretchImpl(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw, int sh,
                 DWORD rop) {
    DcRef dst = Dc_Get(hdcDest);
    if (!dst) return FALSE;
    const uint8_t index = RopIndex(rop);
    if (!dst->surface) return TRUE;
    if (!Rop_UsesSource(index)) {
        RECT dest = dst->ToSurface(RECT{x, y, SaturatedSum(x, w), SaturatedSum(y, h)});
        Blit_Rop(*dst, dest, nullptr, index);
        return TRUE;
    }
    DcRef src = Dc_Get(hdcSrc);
    if (!src) return FALSE;
    if (!src->surface) return TRUE;
    RECT dest;
    BlitSource source;
    if (!Blit_Prepare(*dst, x, y, w, h, *src->surface, src->SurfaceX(sx), src->SurfaceY(sy), sw,
                      sh, &dest, &source)) {
        return TRUE;
    }
    Blit_SetConversion(&source, *dst, *src);
    Blit_Rop(*dst, dest, &source, index);
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    return StretchImpl(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
    return StretchImpl(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (Rop_UsesSource(RopIndex(rop))) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return StretchImpl(hdc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}
