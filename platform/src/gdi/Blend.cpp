// TransparentBlt (colour key) and AlphaBlend (constant and per-pixel alpha).
#include "gdi/Blit.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PLATFORM_GDI_AVX2 1
#endif

namespace platform::gdi {

// Asks the processor once and keeps the answer in a function-local static; in a build without AVX2
// it is always false.
bool Cpu_HasAvx2() {
#if defined(PLATFORM_GDI_AVX2)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

namespace {

// x / 255 rounded to nearest, for two values up to 255 * 255 held in
// 16-bit lanes (0x00XX00YY layout): (x + 128 + ((x + 128) >> 8)) >> 8.
inline uint32_t Div255Lanes(uint32_t x) {
    x += 0x00800080;
    // One lane as an example: 255 * 255 = 65025 becomes 65153, adding 65153 >> 8 = 254 gives
    // 65407, and >> 8 gives 255. The mask keeps each lane's high byte from spilling into the other
    // lane.
    return ((x + ((x >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}

// Adds lanes and clamps each at 255.
inline uint32_t AddSaturateLanes(uint32_t a, uint32_t b) {
    uint32_t t = a + b;
    // Each lane holds at most 510, so bit 8 is its carry. A carry turns 0x100 into 0xFF and the OR
    // forces the low byte to 255: 200 + 100 = 0x12C becomes 0x1FF, masked to 255. Without a carry
    // the OR only sets bit 8, which the mask drops.
    t |= 0x01000100 - ((t >> 8) & 0x00010001);
    return t & 0x00FF00FF;
}

// Premultiplied source over destination: D = S + D * (255 - S.alpha) / 255.
inline uint32_t Over(uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24;
    // Shortcuts for an opaque source and an all-zero one, giving what the arithmetic below would.
    if (sa == 255) return s;
    if (s == 0) return d;
    const uint32_t ia = 255 - sa;
    // rb holds the red and blue lanes, ag the alpha and green lanes; each product is at most 255 *
    // 255, within a 16-bit lane.
    uint32_t rb = Div255Lanes((d & 0x00FF00FF) * ia);
    uint32_t ag = Div255Lanes(((d >> 8) & 0x00FF00FF) * ia);
    rb = AddSaturateLanes(s & 0x00FF00FF, rb);
    ag = AddSaturateLanes((s >> 8) & 0x00FF00FF, ag);
    return rb | (ag << 8);
}

// Every channel of `s` scaled by a / 255.
inline uint32_t Scale(uint32_t s, uint32_t a) {
    return Div255Lanes((s & 0x00FF00FF) * a) | (Div255Lanes(((s >> 8) & 0x00FF00FF) * a) << 8);
}

// Constant alpha: D = S * a / 255 + D * (255 - a) / 255, channel by channel.
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) {
    const uint32_t ia = 255 - a;
    // Since a + ia is 255, each lane sum stays at most 255 * 255, within what Div255Lanes handles.
    uint32_t rb = (s & 0x00FF00FF) * a + (d & 0x00FF00FF) * ia;
    uint32_t ag = ((s >> 8) & 0x00FF00FF) * a + ((d >> 8) & 0x00FF00FF) * ia;
    return Div255Lanes(rb) | (Div255Lanes(ag) << 8);
}

#if defined(__SSE2__)
// x / 255 rounded to nearest on 16-bit lanes holding at most 255 * 255:
// with t = x + 128, (t * 257) >> 16 equals (t + (t >> 8)) >> 8, the scalar
// form, for every such t, and takes one multiply instead of two shifts.
inline __m128i Div255Epi16(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Each pixel's alpha in all four of its 16-bit channel lanes.
inline __m128i AlphaLanes(__m128i unpacked) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(unpacked, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels of Over (and of Scale first, when `constant` is not 255), the
// same arithmetic as the scalar forms, so every pixel matches them exactly.
inline __m128i Over4(__m128i s, __m128i d, __m128i constant, bool scale) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    if (scale) {
        sLo = Div255Epi16(_mm_mullo_epi16(sLo, constant));
        sHi = Div255Epi16(_mm_mullo_epi16(sHi, constant));
        // The scaled source is repacked, so the final add uses scaled colours and alpha just as
        // Over(Scale(...)) does.
        s = _mm_packus_epi16(sLo, sHi);
    }
    // There are no shortcuts here, yet alpha 255 gives ia 0 and a zero source gives ia 255, so the
    // result matches those shortcuts anyway.
    const __m128i iaLo = _mm_sub_epi16(full, AlphaLanes(sLo)), iaHi = _mm_sub_epi16(full, AlphaLanes(sHi));
    const __m128i dLo = Div255Epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), iaLo));
    const __m128i dHi = Div255Epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iaHi));
    // Saturating byte adds do what AddSaturateLanes does per lane.
    return _mm_adds_epu8(s, _mm_packus_epi16(dLo, dHi));
}
#endif

#if defined(PLATFORM_GDI_AVX2)
#define PLATFORM_GDI_AVX2_FN __attribute__((target("avx2")))

PLATFORM_GDI_AVX2_FN inline __m256i Div255Epi16x2(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

PLATFORM_GDI_AVX2_FN inline __m256i AlphaLanesx2(__m256i unpacked) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(unpacked, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Eight pixels at a time where the processor has AVX2: the same lane
// arithmetic as Over4. Groups whose alphas are all 255 are the source, and
// groups whose pixels are all zero leave the destination as it is, exactly
// as the arithmetic would have them.
template <bool kScale>
PLATFORM_GDI_AVX2_FN int32_t BlendRowAvx2(const uint32_t* s, uint32_t* d, int32_t n, uint32_t constant) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i alphaBits = _mm256_set1_epi32(int32_t(0xFF000000u));
    // The constant alpha repeated in every 16-bit lane, for the scaling multiply.
    const __m256i c = _mm256_set1_epi16(static_cast<short>(constant));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i* dp = reinterpret_cast<__m256i*>(d + i);
        if (!kScale) {
            // Shortcuts only without scaling, since scaling changes the alpha that testc checks.
            // testz is true for eight zero pixels, and testc is true when all eight alphas are
            // 255.
            if (_mm256_testz_si256(sv, sv)) continue;
            if (_mm256_testc_si256(sv, alphaBits)) {
                _mm256_storeu_si256(dp, sv);
                continue;
            }
        }
        // The unpacks and packs work within each 128-bit half, so pixel order comes back
        // unchanged.
        __m256i sLo = _mm256_unpacklo_epi8(sv, zero), sHi = _mm256_unpackhi_epi8(sv, zero);
        if (kScale) {
            sLo = Div255Epi16x2(_mm256_mullo_epi16(sLo, c));
            sHi = Div255Epi16x2(_mm256_mullo_epi16(sHi, c));
            sv = _mm256_packus_epi16(sLo, sHi);
        }
        const __m256i dv = _mm256_loadu_si256(dp);
        const __m256i iaLo = _mm256_sub_epi16(full, AlphaLanesx2(sLo)), iaHi = _mm256_sub_epi16(full, AlphaLanesx2(sHi));
        const __m256i dLo = Div255Epi16x2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), iaLo));
        const __m256i dHi = Div255Epi16x2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), iaHi));
        _mm256_storeu_si256(dp, _mm256_adds_epu8(sv, _mm256_packus_epi16(dLo, dHi)));
    }
    // Returns how many pixels it handled, a multiple of eight, so the caller's narrower loops
    // start there.
    return i;
}

#endif

// Copies the source pixels whose colour is not `key` (alpha ignored); keyed
// pixels leave the destination as it is.
#if defined(PLATFORM_GDI_AVX2)
PLATFORM_GDI_AVX2_FN int32_t KeyRowAvx2(const uint32_t* s, uint32_t* d, int32_t n, uint32_t key) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i k = _mm256_set1_epi32(int32_t(key));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        // Alpha bits are masked off before the compare; each keyed pixel's lane becomes all ones.
        const __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(sv, colour), k);
        __m256i* dp = reinterpret_cast<__m256i*>(d + i);
        const int hits = _mm256_movemask_epi8(keyed);
        // movemask gives one bit per byte, so -1 means all eight pixels are keyed.
        if (hits == -1) continue;  // all keyed
        if (hits == 0) {
            _mm256_storeu_si256(dp, sv);
            continue;
        }
        // blendv takes the destination bytes where a lane is keyed and the source elsewhere.
        _mm256_storeu_si256(dp, _mm256_blendv_epi8(sv, _mm256_loadu_si256(dp), keyed));
    }
    return i;
}
#endif

// AVX2 takes groups of eight, SSE2 groups of four and the scalar loop the rest, each stage
// resuming at i.
void KeyRow(const uint32_t* s, uint32_t* d, int32_t n, uint32_t key) {
    int32_t i = 0;
#if defined(PLATFORM_GDI_AVX2)
    if (Cpu_HasAvx2()) i = KeyRowAvx2(s, d, n, key);
#endif
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i k = _mm_set1_epi32(int32_t(key));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(sv, colour), k);
        __m128i* dp = reinterpret_cast<__m128i*>(d + i);
        const int hits = _mm_movemask_epi8(keyed);
        // 0xFFFF means all four pixels are keyed.
        if (hits == 0xFFFF) continue;
        if (hits == 0) {
            _mm_storeu_si128(dp, sv);
            continue;
        }
        // SSE2 has no byte blend, so and, andnot and or select between destination and source.
        _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(keyed, _mm_loadu_si128(dp)), _mm_andnot_si128(keyed, sv)));
    }
#endif
    for (; i < n; ++i) {
        // Only the low 24 bits are compared, so the source alpha never prevents a match.
        if ((s[i] ^ key) & 0xFFFFFF) d[i] = s[i];
    }
}

// Blends a converted source row onto destination pixels.
void BlendRow(const uint32_t* s, uint32_t* d, int32_t n, uint32_t constant, bool perPixel) {
    // Without AC_SRC_ALPHA there is no vector path; every pixel goes through Mix.
    if (!perPixel) {
        for (int32_t i = 0; i < n; ++i) d[i] = Mix(s[i], d[i], constant);
        return;
    }
    int32_t i = 0;
#if defined(PLATFORM_GDI_AVX2)
    // The template parameter lets the unscaled variant take its zero and opaque shortcuts.
    if (Cpu_HasAvx2()) i = constant == 255 ? BlendRowAvx2<false>(s, d, n, constant) : BlendRowAvx2<true>(s, d, n, constant);
#endif
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi16(static_cast<short>(constant));
    const bool scale = constant != 255;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i* dp = reinterpret_cast<__m128i*>(d + i);
        _mm_storeu_si128(dp, Over4(sv, _mm_loadu_si128(dp), c, scale));
    }
#endif
    // The scalar tail finishes whatever the vector loops left, scaling by the constant first only
    // when it is below 255.
    if (constant == 255) {
        for (; i < n; ++i) d[i] = Over(s[i], d[i]);
        return;
    }
    for (; i < n; ++i) d[i] = Over(Scale(s[i], constant), d[i]);
}

bool SourceInside(const Surface& s, int sx, int sy, int sw, int sh) {
    // Sums are taken in 64 bits, so a large offset plus size cannot overflow int.
    return sx >= 0 && sy >= 0 && sw >= 0 && sh >= 0 && int64_t(sx) + sw <= s.Width() &&
           int64_t(sy) + sh <= s.Height();
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL TransparentBlt(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw,
                    int sh, UINT transparent) {
    DcRef dst = Dc_Get(hdcDest);
    DcRef src = dst ? Dc_Get(hdcSrc) : nullptr;
    // An invalid DC on either side returns FALSE with no error set; negative sizes go through Fail
    // with ERROR_INVALID_PARAMETER.
    if (!dst || !src) return FALSE;
    if (w < 0 || h < 0 || sw < 0 || sh < 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // A DC without a surface, or a Blit_Prepare that returns false, succeeds with nothing drawn.
    if (!dst->surface || !src->surface) return TRUE;
    RECT dest;
    BlitSource source;
    if (!Blit_Prepare(*dst, x, y, w, h, *src->surface, src->SurfaceX(sx), src->SurfaceY(sy), sw, sh,
                      &dest, &source)) {
        return TRUE;
    }
    Blit_SetConversion(&source, *dst, *src);
    // The key is put in the same word form as the converted source rows that KeyRow compares.
    const uint32_t key = PixelFromColor(transparent & 0xFFFFFF);
    Surface& surface = *dst->surface;
    // Raster_RunDirect is tried first; the row-by-row path below runs only when it returns false.
    if (Raster_RunDirect(*dst, dest, source, [key](uint32_t* d, const uint32_t* s, int32_t n) { KeyRow(s, d, n, key); }))
        return TRUE;
    std::vector<uint32_t> row;
    Raster_Run(*dst, dest, &source, [&](int32_t px, int32_t py, int32_t n, const uint32_t* s) {
        uint32_t* d;
        // A direct 32-bit surface is keyed in place; any other goes through a scratch row, reused
        // across rows, that is fetched, keyed and stored back.
        if (surface.IsDirect32()) {
            d = surface.Row32(py) + px;
        } else {
            row.resize(size_t(n));
            surface.FetchRow(px, py, n, row.data());
            d = row.data();
        }
        KeyRow(s, d, n, key);
        if (!surface.IsDirect32()) surface.StoreRow(px, py, n, d);
    });
    return TRUE;
}

BOOL AlphaBlend(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    DcRef dst = Dc_Get(hdcDest);
    DcRef src = dst ? Dc_Get(hdcSrc) : nullptr;
    if (!dst || !src) return FALSE;
    // Stricter than TransparentBlt: only AC_SRC_OVER is accepted, a source surface is required,
    // and the source rectangle must lie wholly inside it.
    if (blend.BlendOp != AC_SRC_OVER || w < 0 || h < 0 || sw < 0 || sh < 0 || !src->surface ||
        !SourceInside(*src->surface, src->SurfaceX(sx), src->SurfaceY(sy), sw, sh)) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    if (!dst->surface) return TRUE;
    RECT dest;
    BlitSource source;
    if (!Blit_Prepare(*dst, x, y, w, h, *src->surface, src->SurfaceX(sx), src->SurfaceY(sy), sw, sh,
                      &dest, &source)) {
        return TRUE;
    }
    Blit_SetConversion(&source, *dst, *src);
    const uint32_t constant = blend.SourceConstantAlpha;
    // With AC_SRC_ALPHA the source is taken as premultiplied and blended with Over, scaled first
    // by the constant; otherwise each channel is mixed by the constant alone.
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    Surface& surface = *dst->surface;
    std::vector<uint32_t> row;
    Raster_Run(*dst, dest, &source, [&](int32_t px, int32_t py, int32_t n, const uint32_t* s) {
        // Direct 32-bit rows are blended in place; other formats make a round trip through a
        // scratch row.
        if (surface.IsDirect32()) {
            BlendRow(s, surface.Row32(py) + px, n, constant, perPixel);
            return;
        }
        row.resize(size_t(n));
        surface.FetchRow(px, py, n, row.data());
        BlendRow(s, row.data(), n, constant, perPixel);
        surface.StoreRow(px, py, n, row.data());
    });
    return TRUE;
}
