// The raster engine: raster operations, patterns, sources and clipped runs.
#include "gdi/Raster.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

// Bit k of the ternary code is the result for pattern bit (k&4), source bit (k&2) and dest bit
// (k&1). The minterms are ORed bitwise over all 32 bits; for example, 0xCC sets bits 2, 3, 6 and
// 7, all with k&2, so the result is S.
uint32_t Rop_Eval(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t result = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((rop >> k) & 1)) continue;
        result |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return result;
}

// Common codes take a direct loop and all others go pixel by pixel through Rop_Eval. The direct
// cases read p and s as given, whereas the general loop reads a null p or s as zero.
void Rop_Row(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int32_t n) {
    switch (rop) {
    case 0x00: std::fill_n(d, n, 0u); return;                                   // BLACKNESS
    case 0xFF: std::fill_n(d, n, 0xFFFFFFFFu); return;                          // WHITENESS
    case 0xAA: return;                                                          // D
    // memmove because d and s may overlap.
    case 0xCC: std::memmove(d, s, size_t(n) * 4); return;                       // SRCCOPY
    case 0xF0: std::memcpy(d, p, size_t(n) * 4); return;                        // PATCOPY
    case 0x66: for (int32_t i = 0; i < n; ++i) d[i] ^= s[i]; return;            // SRCINVERT
    case 0x88: for (int32_t i = 0; i < n; ++i) d[i] &= s[i]; return;            // SRCAND
    case 0xEE: for (int32_t i = 0; i < n; ++i) d[i] |= s[i]; return;            // SRCPAINT
    case 0x33: for (int32_t i = 0; i < n; ++i) d[i] = ~s[i]; return;            // NOTSRCCOPY
    case 0x55: for (int32_t i = 0; i < n; ++i) d[i] = ~d[i]; return;            // DSTINVERT
    case 0x5A: for (int32_t i = 0; i < n; ++i) d[i] ^= p[i]; return;            // PATINVERT
    case 0xC0: for (int32_t i = 0; i < n; ++i) d[i] = p[i] & s[i]; return;      // MERGECOPY
    case 0xBB: for (int32_t i = 0; i < n; ++i) d[i] |= ~s[i]; return;           // MERGEPAINT
    case 0x44: for (int32_t i = 0; i < n; ++i) d[i] = s[i] & ~d[i]; return;     // SRCERASE
    case 0x11: for (int32_t i = 0; i < n; ++i) d[i] = ~(s[i] | d[i]); return;   // NOTSRCERASE
    case 0xB8: for (int32_t i = 0; i < n; ++i) d[i] = ((d[i] ^ p[i]) & s[i]) ^ p[i]; return;
    case 0xE2: for (int32_t i = 0; i < n; ++i) d[i] = ((p[i] ^ d[i]) & s[i]) ^ d[i]; return;
    default: break;
    }
    for (int32_t i = 0; i < n; ++i) d[i] = Rop_Eval(rop, p ? p[i] : 0, s ? s[i] : 0, d[i]);
}

// For example, R2_COPYPEN (13) gives table 12 = 0b1100, which is set only where P is 1. Spreading
// that over k = 4 to 7 yields 0xF0, PATCOPY. R2_BLACK (1) gives 0.
uint8_t Rop_FromRop2(int rop2) {
    // R2 code - 1 is a 4-bit table over (P << 1 | D); spread it over S.
    const unsigned table = unsigned(rop2 - 1) & 0xF;
    uint8_t rop = 0;
    for (int k = 0; k < 8; ++k) {
        int p = (k >> 2) & 1, d = k & 1;
        if ((table >> (p << 1 | d)) & 1) rop = uint8_t(rop | (1u << k));
    }
    return rop;
}

// A null or BS_NULL brush marks the source null. A pattern brush keeps its bitmap, the text and
// background colours for mono patterns, and an origin in surface coordinates. Any other brush
// becomes one solid pixel.
PatternSource::PatternSource(const DeviceContext& dc, const BrushObject* brush) {
    if (!brush || brush->style == BS_NULL) {
        m_null = true;
        return;
    }
    if (brush->style == BS_PATTERN && brush->pattern) {
        m_pattern = brush->pattern;
        m_fg = dc.ResolveColor(dc.state.textColor);
        m_bg = dc.ResolveColor(dc.state.bkColor);
        m_orgX = dc.origin.x + dc.state.brushOrg.x;
        m_orgY = dc.origin.y + dc.state.brushOrg.y;
        return;
    }
    m_solid = dc.BrushPixel(*brush);
}

void PatternSource::Fill(int32_t x, int32_t y, int32_t n, uint32_t* out) const {
    if (!m_pattern) {
        std::fill_n(out, n, m_solid);
        return;
    }
    const int32_t w = m_pattern->Width(), h = m_pattern->Height();
    // The modulo is corrected for negatives so the pattern tiles seamlessly. For example, h=8 and
    // y-org=-3 give -3, which becomes row 5.
    int32_t py = (y - m_orgY) % h;
    if (py < 0) py += h;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    m_pattern->FetchRow(0, py, w, row.data());
    if (m_pattern->IsMono()) {
        // In a mono pattern, set pixels take the background colour and clear ones the text colour.
        for (uint32_t& v : row) v = (v & 0xFFFFFF) ? m_bg : m_fg;
    }
    int32_t px = (x - m_orgX) % w;
    if (px < 0) px += w;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = row[size_t(px)];
        if (++px == w) px = 0;
    }
}

void Blit_SetConversion(BlitSource* source, DeviceContext& dst, DeviceContext& src) {
    // A mono source only counts as a device bitmap when it is not a DIB, so mono DIB sources are
    // left unconverted.
    const bool srcMonoDevice = src.surface->IsMono() && !src.surface->isDib;
    if (dst.IsMono() && !src.surface->IsMono()) {
        source->convert = SourceConvert::ColorToMono;
        // Going to a mono destination, source pixels equal to the source's background colour
        // become white and all others black (see Convert).
        source->key = PixelFromColor(src.state.bkColor & 0xFFFFFF);
    } else if (srcMonoDevice && !dst.IsMono()) {
        source->convert = SourceConvert::MonoToColor;
        source->fg = dst.ResolveColor(dst.state.textColor);
        source->bg = dst.ResolveColor(dst.state.bkColor);
    }
}

// Each destination index maps to srcStart + floor(m*srcExtent/dstExtent), computed in 64 bits so
// the product cannot overflow. For example, srcExtent 4 and dstExtent 8 give offsets
// 0,0,1,1,2,2,3,3, or the reverse when mirrored; a non-positive dstExtent gives an empty table.
std::vector<int32_t> Blit_StretchTable(int32_t srcStart, int32_t srcExtent, int32_t dstExtent, bool mirror) {
    std::vector<int32_t> table(size_t(std::max(dstExtent, 0)));
    for (int32_t i = 0; i < dstExtent; ++i) {
        int64_t m = mirror ? dstExtent - 1 - i : i;
        table[size_t(i)] = srcStart + int32_t(m * srcExtent / dstExtent);
    }
    return table;
}

namespace {

// The sub-range [first, last) of a monotonic table whose values fall in [0, limit).
void ValidRange(const std::vector<int32_t>& table, int32_t limit, int32_t* first, int32_t* last) {
    // Only the two ends are trimmed, which finds the valid run because the table is monotonic.
    int32_t n = int32_t(table.size());
    int32_t a = 0, b = n;
    while (a < n && (table[size_t(a)] < 0 || table[size_t(a)] >= limit)) ++a;
    while (b > a && (table[size_t(b - 1)] < 0 || table[size_t(b - 1)] >= limit)) --b;
    *first = a;
    *last = b;
}

void Convert(const BlitSource& s, uint32_t* px, int32_t n) {
    switch (s.convert) {
    case SourceConvert::None: return;
    case SourceConvert::MonoToColor:
        // Mono to colour: set pixels become the destination's background colour and clear pixels
        // its text colour.
        for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFFFFFF) ? s.bg : s.fg;
        return;
    case SourceConvert::ColorToMono:
        for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFFFFFF) == s.key ? 0xFFFFFF : 0;
        return;
    }
}

}  // namespace

namespace {

// The source rectangle (surface coordinates) a clipped run over `dest` reads.
RECT SourceBounds(const BlitSource& source, const RECT& dest, const RECT& destIn) {
    if (!source.stretched) {
        // Unstretched, the source is the destination offset by dx and dy. Stretched, it is the
        // smallest box holding the table entries of the destination's columns and rows, indexed
        // from destIn's corner, with +1 making right and bottom exclusive.
        return RECT{dest.left + source.dx, dest.top + source.dy, dest.right + source.dx, dest.bottom + source.dy};
    }
    auto span = [](const std::vector<int32_t>& table, int32_t from, int32_t to, LONG* lo, LONG* hi) {
        *lo = INT32_MAX;
        *hi = INT32_MIN;
        for (int32_t i = from; i < to; ++i) {
            *lo = std::min<LONG>(*lo, table[size_t(i)]);
            *hi = std::max<LONG>(*hi, table[size_t(i)] + 1);
        }
    };
    RECT r;
    span(source.xs, dest.left - destIn.left, dest.right - destIn.left, &r.left, &r.right);
    span(source.ys, dest.top - destIn.top, dest.bottom - destIn.top, &r.top, &r.bottom);
    return r;
}

}  // namespace

// The destination is clipped to where the source has pixels and then to each clip rectangle, and
// fn is called once per row with that row's source pixels, or null when there is no source.
void Raster_Run(DeviceContext& dc, const RECT& destIn, const BlitSource* sourceIn, const RowFn& fn) {
    if (!dc.surface) return;
    const BlitSource* source = sourceIn;
    RECT dest = destIn;
    if (source) {
        const Surface& s = *source->surface;
        if (source->stretched) {
            int32_t x0, x1, y0, y1;
            ValidRange(source->xs, s.Width(), &x0, &x1);
            ValidRange(source->ys, s.Height(), &y0, &y1);
            // For example, entries 3 to 9 of xs in range give destination columns destIn.left+3 to
            // destIn.left+10, exclusive.
            RECT valid{destIn.left + x0, destIn.top + y0, destIn.left + x1, destIn.top + y1};
            dest = Rect_Intersect(dest, valid);
        } else {
            // Unstretched, destination x is usable when x+dx lies in [0, width).
            RECT valid{-source->dx, -source->dy, s.Width() - source->dx, s.Height() - source->dy};
            dest = Rect_Intersect(dest, valid);
        }
    }
    if (Rect_Empty(dest)) return;

    // A blit within one surface reads from a copy of what it reads, so
    // whatever the overlap, the clip's shape and the order of its pieces,
    // every pixel comes out as if the whole source were read first.
    BlitSource copied;
    SurfaceRef copy;
    if (source && source->surface == dc.surface.get()) {
        // The bounding box of all clip rectangles limits the copy to what the run can read.
        RECT reach{0, 0, 0, 0};
        for (const RECT& c : dc.ClipRects()) {
            reach = Rect_Empty(reach) ? c
                                      : RECT{std::min(reach.left, c.left), std::min(reach.top, c.top),
                                             std::max(reach.right, c.right), std::max(reach.bottom, c.bottom)};
        }
        dest = Rect_Intersect(dest, reach);
        if (Rect_Empty(dest)) return;
        const RECT area = SourceBounds(*source, dest, destIn);
        copy = Surface::Create(area.right - area.left, area.bottom - area.top, PixelFormat::Rgb32(), 4);
        // If the copy cannot be made, nothing is drawn.
        if (!copy) return;
        for (int32_t y = area.top; y < area.bottom; ++y) {
            source->surface->FetchRow(area.left, y, copy->Width(), copy->Row32(y - area.top));
        }
        copied = *source;
        copied.surface = copy.get();
        // The tables or offsets are rebased so they index the copy instead of the original
        // surface.
        if (copied.stretched) {
            for (int32_t& v : copied.xs) v -= area.left;
            for (int32_t& v : copied.ys) v -= area.top;
        } else {
            copied.dx -= area.left;
            copied.dy -= area.top;
        }
        source = &copied;
    }

    const Surface* src = source ? source->surface : nullptr;
    // Direct reading points straight into the source rows without a buffer. It needs an
    // unstretched 32-bit source with no conversion.
    const bool direct = source && !source->stretched && src->IsDirect32() && source->convert == SourceConvert::None;
    std::vector<uint32_t> buffer, sourceRow;
    int32_t cachedRow = INT32_MIN;
    // rowMin and rowMax bound the in-range source columns that xs uses (rowMax < rowMin while
    // unset), so each fetched source row covers only that span.
    int32_t rowMin = 0, rowMax = -1;
    if (source && source->stretched) {
        for (int32_t v : source->xs) {
            if (v >= 0 && v < src->Width()) {
                rowMin = rowMax < rowMin ? v : std::min(rowMin, v);
                rowMax = std::max(rowMax, v);
            }
        }
        if (rowMax >= rowMin) sourceRow.resize(size_t(rowMax - rowMin + 1));
    }

    for (const RECT& clip : dc.ClipRects()) {
        const RECT r = Rect_Intersect(clip, dest);
        if (Rect_Empty(r)) continue;
        const int32_t n = r.right - r.left;
        if (source && !direct) buffer.resize(size_t(n));
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint32_t* pixels = nullptr;
            if (source) {
                if (direct) {
                    pixels = src->Row32(y + source->dy) + (r.left + source->dx);
                } else if (!source->stretched) {
                    src->FetchRow(r.left + source->dx, y + source->dy, n, buffer.data());
                    Convert(*source, buffer.data(), n);
                    pixels = buffer.data();
                } else {
                    int32_t sy = source->ys[size_t(y - destIn.top)];
                    // Destination rows mapping to the same source row, as when enlarging, reuse
                    // the row already fetched and converted.
                    if (sy != cachedRow) {
                        src->FetchRow(rowMin, sy, rowMax - rowMin + 1, sourceRow.data());
                        Convert(*source, sourceRow.data(), rowMax - rowMin + 1);
                        cachedRow = sy;
                    }
                    const int32_t* xs = source->xs.data() + (r.left - destIn.left);
                    // Entries of xs are offsets into the full source row, so rowMin is subtracted
                    // to index the fetched span.
                    for (int32_t k = 0; k < n; ++k) buffer[size_t(k)] = sourceRow[size_t(xs[k] - rowMin)];
                    pixels = buffer.data();
                }
            }
            fn(r.left, y, n, pixels);
        }
    }
}

void Raster_Fill(DeviceContext& dc, const RECT& dest, const BrushObject* brush, uint8_t rop) {
    PatternSource pattern(dc, brush);
    // A code that reads the pattern with a null brush draws nothing.
    if (Rop_UsesPattern(rop) && pattern.IsNull()) return;
    Surface& surface = *dc.surface;
    const bool usesDest = Rop_UsesDest(rop);
    std::vector<uint32_t> pat, row;
    Raster_Run(dc, dest, nullptr, [&](int32_t x, int32_t y, int32_t n, const uint32_t*) {
        // A solid PATCOPY on a 32-bit direct surface is written straight into the row.
        if (surface.IsDirect32() && rop == 0xF0 && pattern.IsSolid()) {
            std::fill_n(surface.Row32(y) + x, n, pattern.Solid());
            return;
        }
        pat.resize(size_t(n));
        row.resize(size_t(n));
        pattern.Fill(x, y, n, pat.data());
        // The destination is fetched only when the code reads it.
        if (usesDest) surface.FetchRow(x, y, n, row.data());
        Rop_Row(rop, pat.data(), nullptr, row.data(), n);
        surface.StoreRow(x, y, n, row.data());
    });
}

}  // namespace platform::gdi
