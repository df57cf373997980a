// The raster engine under every blit and fill.
//
// Raster_Run walks the destination rectangle through the DC's clip, row by
// row, handing each run of destination pixels to a row function together
// with the matching source pixels: fetched (or pointed at, when the layout
// allows), stretched by nearest neighbour, and converted between colour and
// monochrome as Windows does. Row functions apply a raster operation, a
// colour key or alpha blending.
#pragma once

#include "gdi/DeviceContext.h"
#include "gdi/Region.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace platform::gdi {

// ---- Ternary raster operations ------------------------------------------------
// `rop` is the operation's index byte (bits 16..23 of the code). Bit
// (P << 2 | S << 1 | D) of the index is the result for those input bits.
inline bool Rop_UsesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
inline bool Rop_UsesPattern(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }
inline bool Rop_UsesDest(uint8_t rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }
uint32_t Rop_Eval(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);
// d[i] = rop(p[i], s[i], d[i]); `p` and `s` may be null when unused.
void Rop_Row(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int32_t n);
// The ternary index of a binary (pen) operation R2_*.
uint8_t Rop_FromRop2(int rop2);

// ---- Patterns -------------------------------------------------------------------
// What a brush paints at each surface pixel of a DC.
class PatternSource {
public:
    PatternSource(const DeviceContext& dc, const BrushObject* brush);
    bool IsNull() const { return m_null; }
    bool IsSolid() const { return !m_pattern; }
    uint32_t Solid() const { return m_solid; }
    void Fill(int32_t x, int32_t y, int32_t n, uint32_t* out) const;

private:
    bool m_null = false;
    uint32_t m_solid = 0;
    SurfaceRef m_pattern;
    uint32_t m_fg = 0, m_bg = 0;
    int32_t m_orgX = 0, m_orgY = 0;
};

// ---- Sources ----------------------------------------------------------------------
enum class SourceConvert { None, MonoToColor, ColorToMono };

struct BlitSource {
    const Surface* surface = nullptr;
    // Unstretched: source = destination + (dx, dy) in surface coordinates.
    int32_t dx = 0, dy = 0;
    // Stretched: source column and row of each destination column and row,
    // counted from the destination rectangle's corner.
    bool stretched = false;
    std::vector<int32_t> xs, ys;
    SourceConvert convert = SourceConvert::None;
    uint32_t fg = 0, bg = 0;  // MonoToColor: 0 bits and 1 bits
    uint32_t key = 0;         // ColorToMono: the source background colour
};

// How a source of DC `src` reaches DC `dst`.
void Blit_SetConversion(BlitSource* source, DeviceContext& dst, DeviceContext& src);
// Nearest-neighbour tables for a stretch of `srcExtent` onto `dstExtent`
// pixels (both positive), mirrored when asked.
std::vector<int32_t> Blit_StretchTable(int32_t srcStart, int32_t srcExtent, int32_t dstExtent, bool mirror);

// x, y: the run's first surface pixel; src: n converted source pixels (null
// without a source). A row function may read `src` until it returns.
// Raster_Run calls the caller's function object where it stands (no copy,
// nothing allocated): it must outlive the call, as a lambda passed in does.
class RowFn {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RowFn>>>
    RowFn(F&& f)  // NOLINT: converts from any callable, as std::function would
        : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call([](void* object, int32_t x, int32_t y, int32_t n, const uint32_t* src) {
              (*static_cast<std::remove_reference_t<F>*>(object))(x, y, n, src);
          }) {}
    void operator()(int32_t x, int32_t y, int32_t n, const uint32_t* src) const { m_call(m_object, x, y, n, src); }

private:
    void* m_object;
    void (*m_call)(void*, int32_t, int32_t, int32_t, const uint32_t*);
};

// Runs `fn` over `dest` (surface coordinates) within the DC's clip and, when
// there is a source, within the source surface.
void Raster_Run(DeviceContext& dc, const RECT& dest, const BlitSource* source, const RowFn& fn);

// Raster_Run's shortcut for the commonest blit: a source neither stretched
// nor converted, on another surface of 32-bit pixels, onto a surface of
// 32-bit pixels. Calls `row(d, s, n)` with the destination and source
// pixels of each run Raster_Run would hand over, without a call through a
// RowFn per row; false (nothing done) for any other source.
template <typename Row>
bool Raster_RunDirect(DeviceContext& dc, const RECT& dest, const BlitSource& source, Row&& row) {
    const Surface* to = dc.surface.get();
    const Surface& from = *source.surface;
    if (!to || !to->IsDirect32() || source.stretched || source.convert != SourceConvert::None || &from == to ||
        !from.IsDirect32()) {
        return false;
    }
    const RECT within =
        Rect_Intersect(dest, RECT{-source.dx, -source.dy, from.Width() - source.dx, from.Height() - source.dy});
    if (Rect_Empty(within)) return true;
    for (const RECT& clip : dc.ClipRects()) {
        const RECT r = Rect_Intersect(clip, within);
        if (Rect_Empty(r)) continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
            row(to->Row32(y) + r.left, from.Row32(y + source.dy) + (r.left + source.dx), r.right - r.left);
    }
    return true;
}

// Applies `rop` with the DC's brush over `dest` (surface coordinates).
void Raster_Fill(DeviceContext& dc, const RECT& dest, const BrushObject* brush, uint8_t rop);

}  // namespace platform::gdi
