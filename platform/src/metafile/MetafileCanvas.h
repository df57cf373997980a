// What the metafile players draw with: the target DC, the mapping from the
// metafile's coordinates to the DC's, the metafile's object table, and the
// shapes, drawn as the drawing layer's polygons (gdi/Polygons.h) within one
// budget of work for the whole play.
//
// The canvas saves the DC's state when it is made and puts it back, objects
// and clip included, when it goes; every object the metafile created is
// deleted then.
#pragma once

#include "gdi/Polygons.h"
#include "platform/Metafile.h"

#include <cstdint>
#include <vector>

namespace platform::metafile {

// The widest pen the players create, in device pixels: the widest the
// shapes account for.
constexpr int kMaxPen = gdi::kPolygonMaxPen;

// Drawing work one play may do, in pixels touched (a wide pen touches its
// width squared at every step). A file of a few kilobytes can ask for
// thousands of page-wide strokes or fills; past this the rest is skipped,
// so no metafile keeps its reader busy for more than a few seconds.
constexpr uint64_t kWorkBudget = gdi::kPolygonWorkBudget;

// An affine map: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This map applied after `first`.
    Affine After(const Affine& first) const;
};

class Canvas {
public:
    Canvas(HDC dc, const RECT& dest, const std::vector<PALETTEENTRY>& palette);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }
    const RECT& Dest() const { return m_dest; }

    // ---- mapping ----
    void SetMap(const Affine& map) { m_map = map; }
    const Affine& Map() const { return m_map; }
    // A point of the metafile on the DC (clamped to a safe range).
    POINT Point(double x, double y) const;
    // The DC rectangle of two corners, ordered.
    RECT Rect(double l, double t, double r, double b) const;
    // Lengths along x and y.
    int Width(double w) const;
    int Height(double h) const;

    // ---- colours ----
    // A COLORREF as the file gives it; palette indices name entries of the
    // metafile's palette.
    COLORREF Color(DWORD c) const;

    // ---- object table ----
    // Puts `object` (null for a kind the player does not draw) at `index`;
    // a previous object there is deleted.
    void Store(size_t index, HGDIOBJ object, DWORD kind);
    // The lowest free index (Windows metafiles fill the table that way).
    size_t FreeIndex() const;
    void Select(size_t index);
    void SelectStock(int stock);
    void Delete(size_t index);

    // ---- state stack ----
    void Save();
    void Restore(int relative);
    int PolyFillMode() const { return m_fillMode; }
    void SetPolyFillMode(int mode) { m_fillMode = mode == WINDING ? WINDING : ALTERNATE; }

    // ---- shapes (points already on the DC) ----
    // A line from the current position, which then moves to `to`.
    void LineTo(POINT to);
    void Polyline(const std::vector<POINT>& points);
    // Fills with the current brush (unless it is the null brush), then
    // outlines each ring with the current pen.
    void Polygons(const std::vector<std::vector<POINT>>& rings);
    void Rectangle(const RECT& r);
    void Ellipse(const RECT& r);
    void RoundRect(const RECT& r, int cornerW, int cornerH);

    // ---- work budget ----
    // Takes `pixels` from the work left for this play; false when they are
    // more than what is left (the caller then skips its drawing).
    bool Spend(uint64_t pixels);
    // The same for the part of `r` inside the clip box, plus `extra`.
    bool SpendArea(const RECT& r, uint64_t extra = 0);
    // Text of `count` characters in the selected font, with an opaque box.
    bool SpendText(size_t count, const RECT* box);

private:
    struct Slot {
        HGDIOBJ object = nullptr;
        DWORD kind = 0;
        bool used = false;
    };
    struct Saved {
        Affine map;
        int fillMode;
        HGDIOBJ pen, brush, font;
    };
    HDC m_dc;
    RECT m_dest;
    int m_savedDc;
    std::vector<PALETTEENTRY> m_palette;
    Affine m_map;
    int m_fillMode = ALTERNATE;
    std::vector<Slot> m_slots;
    std::vector<Saved> m_stack;
    HGDIOBJ m_pen, m_brush, m_font;  // current, as selected by the player
    HGDIOBJ m_firstPen, m_firstBrush, m_firstFont;
    gdi::DrawBudget m_work{kWorkBudget};
};

}  // namespace platform::metafile
