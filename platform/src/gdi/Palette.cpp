// Palettes: kept, selected and returned; at 32 bits realizing maps nothing.
#include "gdi/Palette.h"
#include "kernel/Fail.h"

#include "gdi/DeviceContext.h"

#include "platform/Kernel.h"

namespace platform::gdi {

// Built once on the first call and inserted as a stock object, so DeleteObject leaves it alone.
// Every call returns the same record.
PaletteRef Palette_Default() {
    static PaletteRef palette = [] {
        auto p = std::make_shared<PaletteObject>();
        // The 20 static colours.
        static const BYTE kColors[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (const auto& c : kColors) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        Gdi_Insert(p, true);
        return p;
    }();
    return palette;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // Only version 0x300 with at least one entry is accepted.
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    auto p = std::make_shared<PaletteObject>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(Gdi_Insert(p));
}

// Only checks that the palette handle names a palette, stores it in the DC's state and returns the
// one it replaces. The background flag is ignored.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !Gdi_Get<PaletteObject>(palette)) return nullptr;
    HPALETTE old = dc->state.palette;
    dc->state.palette = palette;
    return old;
}

UINT RealizePalette(HDC hdc) {
    if (!Dc_Get(hdc)) return GDI_ERROR;
    return 0;  // nothing to map on a true-colour device
}

// With no output array it returns the palette's entry count. Otherwise it copies up to `count`
// entries from `start`, and a start at or past the end gives 0.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    PaletteRef p = Gdi_Get<PaletteObject>(palette);
    if (!p) return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    // For example, 20 entries with start 18 and count 5 copy 2.
    UINT n = std::min(count, size - start);
    for (UINT i = 0; i < n; ++i) entries[i] = p->entries[start + i];
    return n;
}

// Picks the entry with the smallest squared RGB distance. On a tie the lower index stays, since
// only a strictly smaller distance replaces it. For example, (130, 0, 0) in the default palette is
// 4 away from entry 1 (128, 0, 0).
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    PaletteRef p = Gdi_Get<PaletteObject>(palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    // The largest possible distance, 3 × 255² = 195075, fits easily in an int.
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        int dr = int(e.peRed) - int(GetRValue(color)), dg = int(e.peGreen) - int(GetGValue(color)),
            db = int(e.peBlue) - int(GetBValue(color));
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = UINT(i);
        }
    }
    return best;
}
