// GetGlyphOutline: glyph metrics and 1-bit or grey-level glyph bitmaps.
#include "gdi/TextRender.h"
#include "kernel/Fail.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi;

namespace {

// A null matrix counts as not the identity, so a caller passing none gets ERROR_NOT_SUPPORTED.
// Each element must match 1 or 0 exactly, with a zero fraction.
bool IsIdentity(const MAT2* m) {
    auto is = [](FIXED f, SHORT value) { return f.value == value && f.fract == 0; };
    return m && is(m->eM11, 1) && is(m->eM12, 0) && is(m->eM21, 0) && is(m->eM22, 1);
}

// This serves both entry points. It turns the format into a number of grey levels (0 for metrics
// only, 1 for a 1-bit bitmap), fills the metrics when asked, and then sizes or draws the bitmap.
DWORD Outline(HDC hdc, char32_t ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
              const MAT2* matrix) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return GDI_ERROR;
    int levels;
    switch (format) {
    case GGO_METRICS: levels = 0; break;
    case GGO_BITMAP: levels = 1; break;
    case GGO_GRAY2_BITMAP: levels = 4; break;
    case GGO_GRAY4_BITMAP: levels = 16; break;
    case GGO_GRAY8_BITMAP: levels = 64; break;
    default:
        // Outlines, glyph indices and transforms are not produced.
        return Fail(ERROR_NOT_SUPPORTED, GDI_ERROR);
    }
    if (!IsIdentity(matrix)) return Fail(ERROR_NOT_SUPPORTED, GDI_ERROR);
    FontInstanceRef font = Text_Font(*dc);
    // Only the 1-bit format asks for a mono rendering. The three grey formats share the smooth
    // rendering and differ only in how its coverage is scaled below.
    auto glyph = font->Glyph(ch, levels == 1 ? GlyphRender::Mono : GlyphRender::Smooth);
    GlyphImage blank;
    // When the font gives no image, a blank one carrying just the advance stands in, so the
    // metrics are still filled and the glyph counts as empty.
    if (!glyph) {
        blank.advance = font->Advance(ch);
    }
    const GlyphImage& g = glyph ? *glyph : blank;
    // A glyph with no ink (a space) has a 1x1 black box and no bitmap.
    const bool empty = g.width == 0 || g.height == 0 ||
                       std::all_of(g.coverage.begin(), g.coverage.end(), [](uint8_t v) { return v == 0; });
    if (metrics) {
        metrics->gmBlackBoxX = empty ? 1 : UINT(g.width);
        metrics->gmBlackBoxY = empty ? 1 : UINT(g.height);
        metrics->gmptGlyphOrigin = empty ? POINT{0, font->ascent} : POINT{g.left, g.top};
        metrics->gmCellIncX = SHORT(g.advance);
        metrics->gmCellIncY = 0;
    }
    if (levels == 0) return 0;
    // A metrics-only call, or a glyph with no ink, answers 0 and leaves the buffer untouched.
    if (empty) return 0;
    // A 1-bit row is padded to whole DWORDs and a grey row to 4 bytes. For example, a
    // 40-pixel-wide glyph takes 8 bytes per row at 1 bit and 40 bytes in grey.
    const uint32_t stride = levels == 1 ? ((uint32_t(g.width) + 31) / 32) * 4 : (uint32_t(g.width) + 3) & ~3u;
    const DWORD needed = stride * uint32_t(g.height);
    // With no buffer or a zero size, the call only reports the bytes needed.
    if (!buffer || size == 0) return needed;
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER, GDI_ERROR);
    auto* out = static_cast<uint8_t*>(buffer);
    // Zeroing first is needed because the 1-bit loop only sets bits; it also clears the row
    // padding.
    std::memset(out, 0, needed);
    for (int32_t y = 0; y < g.height; ++y) {
        uint8_t* row = out + size_t(y) * stride;
        const uint8_t* cov = g.coverage.data() + size_t(y) * size_t(g.width);
        for (int32_t x = 0; x < g.width; ++x) {
            if (levels == 1) {
                if (cov[x] >= 128) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
            } else {
                // This scales coverage 0..255 to 0..levels with rounding. Coverage 128 at 64
                // levels gives (8192 + 127) / 255 = 32, and 255 gives 64.
                row[x] = uint8_t((uint32_t(cov[x]) * uint32_t(levels) + 127) / 255);
            }
        }
    }
    return needed;
}

}  // namespace

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
    return Outline(hdc, char32_t(ch), format, metrics, size, buffer, matrix);
}

DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
    char bytes[2];
    size_t n = 0;
    // A code above 0xFF is taken as a double-byte character, lead byte first. If the ANSI
    // conversion yields nothing, '?' is drawn instead.
    if (ch > 0xFF) bytes[n++] = char((ch >> 8) & 0xFF);
    bytes[n++] = char(ch & 0xFF);
    std::u32string text = Text_FromAnsi(bytes, int(n));
    char32_t code = text.empty() ? U'?' : text[0];
    return Outline(hdc, code, format, metrics, size, buffer, matrix);
}
