// Measuring and drawing runs of text.
#include "gdi/TextRender.h"

#include "gdi/Raster.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gdi {

namespace {

std::u32string FromUtf16(std::u16string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Only a high surrogate followed by a low one is combined; a lone surrogate passes through
        // as its own code point. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

uint32_t BlendChannelwise(uint32_t d, uint32_t t, uint32_t c) {
    // Full coverage returns the text colour whole, alpha byte included. Otherwise only the three
    // low channels are blended and the pixel keeps its own alpha.
    if (c >= 255) return t;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int dv = int((d >> shift) & 0xFF), tv = int((t >> shift) & 0xFF);
        // Adding 127 with the sign of the step before the truncating division rounds to the
        // nearest value. For example, d 0, t 255, c 128 gives (32640 + 127) / 255 = 128.
        int v = dv + ((tv - dv) * int(c) + (tv > dv ? 127 : -127)) / 255;
        out |= uint32_t(std::clamp(v, 0, 255)) << shift;
    }
    return out | (d & 0xFF000000u);
}

// Surface-coordinate rectangles drawing may touch: the DC clip, cut to
// `clip`. Without `clip` these are the DC's own (nothing is copied);
// otherwise they are made in `cut`.
const std::vector<RECT>& ClipFor(DeviceContext& dc, const RECT* clip, std::vector<RECT>* cut) {
    const std::vector<RECT>& rects = dc.ClipRects();
    // The returned reference is either the DC's list or *cut, so the caller's cut vector must
    // outlive every use of the result.
    if (!clip) return rects;
    const RECT limit = dc.ToSurface(*clip);
    cut->clear();
    for (const RECT& r : rects) {
        const RECT x = Rect_Intersect(r, limit);
        if (!Rect_Empty(x)) cut->push_back(x);
    }
    return *cut;
}

void FillSurfaceRect(DeviceContext& dc, const std::vector<RECT>& clips, RECT r, uint32_t color) {
    Surface& s = *dc.surface;
    std::vector<uint32_t> row;
    for (const RECT& c : clips) {
        RECT x = Rect_Intersect(r, c);
        if (Rect_Empty(x)) continue;
        // Direct 32-bit surfaces are written in place; other surfaces get a row of the colour
        // handed to StoreRow for each line.
        if (s.IsDirect32()) {
            for (int32_t y = x.top; y < x.bottom; ++y) std::fill_n(s.Row32(y) + x.left, x.right - x.left, color);
            continue;
        }
        row.assign(size_t(x.right - x.left), color);
        for (int32_t y = x.top; y < x.bottom; ++y) s.StoreRow(x.left, y, x.right - x.left, row.data());
    }
}

// Puts one row of glyph coverage onto pixels: solid where a monochrome
// glyph has ink, blended by coverage otherwise.
inline void InkRow(uint32_t* d, const uint8_t* cov, int32_t n, uint32_t color, bool mono) {
    if (mono) {
        for (int32_t i = 0; i < n; ++i) {
            // Monochrome glyphs ink a pixel only at coverage 128 or more, so no blending happens
            // for them.
            if (cov[i] >= 128) d[i] = color;
        }
        return;
    }
    int32_t i = 0;
#if defined(__SSE2__)
    // Two pixels a turn, each channel as BlendChannelwise works it out:
    // with a = |t - d| * c + 127 (below 65,536, so 16-bit lanes hold it),
    // (a + 1 + (a >> 8)) >> 8 is a / 255 exactly, added when the text's
    // channel is above the pixel's and taken off otherwise. No coverage
    // leaves a pixel as it was, full coverage makes it the colour, alpha
    // and all, as BlendChannelwise does.
    const __m128i zero = _mm_setzero_si128();
    // set1 fills four 32-bit lanes with the colour; unpacking the low half spreads two copies of
    // its channels over eight 16-bit lanes, one copy per pixel.
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    // Selects the fourth 16-bit lane of each pixel, which holds its alpha byte.
    const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i round = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
    for (; i + 2 <= n; i += 2) {
        const uint32_t c0 = cov[i], c1 = cov[i + 1];
        // Pairs with no coverage are skipped, so transparent parts of a glyph cost no load or
        // store.
        if ((c0 | c1) == 0) continue;
        uint32_t* p = d + i;
        const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i c = _mm_set_epi16(short(c1), short(c1), short(c1), short(c1), short(c0), short(c0), short(c0),
                                        short(c0));
        const __m128i up = _mm_cmpgt_epi16(ink, px);
        const __m128i diff = _mm_sub_epi16(ink, px);
        // This is the absolute channel difference, so the product and the shift-based division
        // work on unsigned 16-bit values.
        const __m128i size = _mm_max_epi16(diff, _mm_sub_epi16(zero, diff));
        const __m128i a = _mm_add_epi16(_mm_mullo_epi16(size, c), round);
        const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, one), _mm_srli_epi16(a, 8)), 8);
        // Where the text channel is higher the quotient is added, elsewhere it is subtracted,
        // matching the signed rounding in BlendChannelwise.
        __m128i v = _mm_or_si128(_mm_and_si128(up, _mm_add_epi16(px, q)), _mm_andnot_si128(up, _mm_sub_epi16(px, q)));
        v = _mm_or_si128(_mm_andnot_si128(alpha, v), _mm_and_si128(alpha, px));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, zero));
        // Full coverage overwrites the whole pixel with the colour, replacing the alpha that the
        // vector path kept.
        if (c0 >= 255) p[0] = color;
        if (c1 >= 255) p[1] = color;
    }
#endif
    // This finishes an odd last pixel, or the whole row when SSE2 is not compiled in; zero
    // coverage leaves a pixel untouched.
    for (; i < n; ++i) {
        if (cov[i]) d[i] = BlendChannelwise(d[i], color, cov[i]);
    }
}

void DrawGlyph(DeviceContext& dc, const std::vector<RECT>& clips, const GlyphImage& g, int32_t penX,
               int32_t baseline, uint32_t color, bool mono, std::vector<uint32_t>* row) {
    Surface& s = *dc.surface;
    // The glyph box hangs from the pen and baseline by its bearings. For example, pen 10, left 1,
    // baseline 20, top 12 and size 6 by 14 give {11, 8, 17, 22}.
    const RECT box{penX + g.left, baseline - g.top, penX + g.left + g.width, baseline - g.top + g.height};
    for (const RECT& c : clips) {
        RECT x = Rect_Intersect(box, c);
        if (Rect_Empty(x)) continue;
        const int32_t n = x.right - x.left;
        for (int32_t y = x.top; y < x.bottom; ++y) {
            // Coverage is row-major from the box's top-left corner, offset by how far the clip cut
            // into the box from the top and left.
            const uint8_t* cov = g.coverage.data() + size_t(y - box.top) * size_t(g.width) + size_t(x.left - box.left);
            if (s.IsDirect32()) {
                InkRow(s.Row32(y) + x.left, cov, n, color, mono);
                continue;
            }
            // Non-direct surfaces are read, inked and written back one clipped row at a time
            // through the shared scratch row.
            row->resize(size_t(n));
            s.FetchRow(x.left, y, n, row->data());
            InkRow(row->data(), cov, n, color, mono);
            s.StoreRow(x.left, y, n, row->data());
        }
    }
}

}  // namespace

std::u32string Text_FromAnsi(const char* text, int length) {
    if (!text) return {};
    // Any negative length measures up to the NUL. The bytes are decoded as code page 936 to
    // UTF-16, then to code points.
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    return FromUtf16(GbkToUtf16(std::string_view(text, n)));
}

std::u32string Text_FromWide(const WCHAR* text, int length) {
    if (!text) return {};
    size_t n = 0;
    if (length < 0) {
        while (text[n]) ++n;
    } else {
        n = size_t(length);
    }
    return FromUtf16(std::u16string_view(text, n));
}

FontInstanceRef Text_Font(DeviceContext& dc) {
    // With no font selected, the stock SYSTEM_FONT's instance is used.
    FontRef font = dc.state.font ? dc.state.font : Font_Stock(SYSTEM_FONT);
    return font->Instance();
}

int32_t Text_Width(FontInstance& font, std::u32string_view text) {
    int64_t width = 0;
    for (char32_t c : text) width += font.Advance(c);
    return Coord_Pin(width);
}

int32_t Text_Draw(DeviceContext& dc, FontInstance& font, int x, int y, std::u32string_view text,
                  const INT* dx, bool opaque, const RECT* clip) {
    // Sums run in 64 bits and surface positions are pinned, so far
    // coordinates or huge advances cannot overflow.
    int64_t total = 0;
    // The advance is totalled before the surface check, so a DC without a surface still reports
    // how far the text would move.
    for (size_t i = 0; i < text.size(); ++i) total += dx ? dx[i] : font.Advance(text[i]);
    const int32_t advance = Coord_Pin(total);
    if (!dc.surface) return advance;
    std::vector<RECT> cut;
    const std::vector<RECT>& clips = ClipFor(dc, clip, &cut);
    const int32_t left = dc.SurfaceX(x), top = dc.SurfaceY(y);
    const int32_t right = Coord_Pin(int64_t(left) + advance);
    if (opaque) {
        // The opaque background spans the full advance and the font's height from the cell top,
        // clipped like the glyphs.
        FillSurfaceRect(dc, clips, RECT{left, top, right, top + font.Height()}, dc.ResolveColor(dc.state.bkColor));
    }
    const uint32_t color = dc.ResolveColor(dc.state.textColor);
    // Threshold inking is used for every glyph when either the font asks for monochrome or the DC
    // is monochrome.
    const bool mono = font.monoByDefault || dc.IsMono();
    const int32_t baseline = top + font.ascent;
    const GlyphRender render = mono ? GlyphRender::Mono : GlyphRender::Smooth;
    std::shared_ptr<const GlyphImage> held;
    std::vector<uint32_t> row;
    int64_t pen = left;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Spaces, control characters and glyphs whose pen is beyond the coordinate limit draw
        // nothing. The pen still advances for them, so later glyphs land in the right place.
        if (c != U' ' && c >= 0x20 && pen > -kCoordinateLimit && pen < kCoordinateLimit) {
            if (const GlyphImage* glyph = font.GlyphForDrawing(c, render, &held)) {
                DrawGlyph(dc, clips, *glyph, int32_t(pen), baseline, color, mono, &row);
            }
        }
        pen += dx ? dx[i] : font.Advance(c);
    }
    if (font.underline) {
        int32_t y0 = baseline + font.underlineOffset;
        // Underline and strike-out span the same range as the text advance, in the text colour.
        FillSurfaceRect(dc, clips, RECT{left, y0, right, y0 + font.lineThickness}, color);
    }
    if (font.strikeOut) {
        // Strike-out sits a third of the ascent above the baseline; for example, ascent 12 puts it
        // 4 pixels up.
        int32_t y0 = baseline - font.ascent / 3;
        FillSurfaceRect(dc, clips, RECT{left, y0, right, y0 + font.lineThickness}, color);
    }
    return advance;
}

void Text_Underline(DeviceContext& dc, FontInstance& font, int x, int y, int width, const RECT* clip) {
    if (!dc.surface) return;
    const int32_t left = dc.SurfaceX(x);
    // y is the cell top, so adding the ascent reaches the baseline, giving the same underline row
    // as Text_Draw.
    const int32_t y0 = dc.SurfaceY(y) + font.ascent + font.underlineOffset;
    std::vector<RECT> cut;
    FillSurfaceRect(dc, ClipFor(dc, clip, &cut), RECT{left, y0, Coord_Pin(int64_t(left) + width), y0 + font.lineThickness},
                    dc.ResolveColor(dc.state.textColor));
}

}  // namespace platform::gdi
