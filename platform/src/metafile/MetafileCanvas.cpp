/*
 * Implements Canvas. Construction saves the DC and clips it to the destination, and the destructor
 * undoes this and deletes every object the metafile stored. Points go through m_map and are
 * clamped by Polygon_Coordinate. Objects created by the players live in a table of slots by index.
 * A stack of Saved entries runs alongside the DC's own SaveDC levels. The shapes either pass
 * m_work to the drawing layer or spend from it before drawing, so a play stops drawing once the
 * budget is used up.
 */
#include "metafile/MetafileCanvas.h"

#include <algorithm>
#include <cmath>

namespace platform::metafile {
namespace {

// Largest number of objects a metafile may hold.
constexpr size_t kMaxSlots = 65536;

}  // namespace

bool Canvas::Spend(uint64_t pixels) { return m_work.Spend(pixels); }

// Only the part of r inside the clip box is charged: r (0,0,100,100) with clip (50,50,200,200)
// costs 50*50 = 2500 plus `extra`. If no clip box can be read, only `extra` is charged.
bool Canvas::SpendArea(const RECT& r, uint64_t extra) {
    RECT clip;
    if (GetClipBox(m_dc, &clip) == ERROR) return Spend(extra);
    const int64_t w = std::min<int64_t>(r.right, clip.right) - std::max<int64_t>(r.left, clip.left);
    const int64_t h = std::min<int64_t>(r.bottom, clip.bottom) - std::max<int64_t>(r.top, clip.top);
    return Spend((w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0) + extra);
}

bool Canvas::SpendText(size_t count, const RECT* box) {
    // Each character is drawn as a cell of about the font's height squared,
    // never more than the clip box.
    TEXTMETRICW tm{};
    RECT clip{};
    // The height is clamped to 1..65536, so a font 20 high costs 400 plus the step cost per
    // character when the clip box is larger than that.
    const uint64_t height = GetTextMetricsW(m_dc, &tm) ? uint64_t(std::clamp<LONG>(tm.tmHeight, 1, 1 << 16)) : 1;
    // With no clip box the area is 0, so each character costs only the step cost.
    const uint64_t clipArea = GetClipBox(m_dc, &clip) == ERROR
                                  ? 0
                                  : uint64_t(std::max<int64_t>(0, int64_t(clip.right) - clip.left)) *
                                        uint64_t(std::max<int64_t>(0, int64_t(clip.bottom) - clip.top));
    const uint64_t glyphs = uint64_t(count) * (std::min(height * height, clipArea) + gdi::kPolygonStepCost);
    return box ? SpendArea(*box, glyphs) : Spend(glyphs);
}

Affine Affine::After(const Affine& first) const {
    Affine r;
    r.a = a * first.a + c * first.b;
    r.b = b * first.a + d * first.b;
    r.c = a * first.c + c * first.d;
    r.d = b * first.c + d * first.d;
    r.e = a * first.e + c * first.f + e;
    r.f = b * first.e + d * first.f + f;
    return r;
}

// SaveDC runs before the clip is narrowed, so the destructor's RestoreDC removes that clip as
// well.
Canvas::Canvas(HDC dc, const RECT& dest, const std::vector<PALETTEENTRY>& palette)
    : m_dc(dc), m_dest(dest), m_savedDc(SaveDC(dc)), m_palette(palette) {
    IntersectClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    // The objects selected at the start are kept, so that Delete and the destructor can select
    // them back.
    m_pen = m_firstPen = GetCurrentObject(dc, OBJ_PEN);
    m_brush = m_firstBrush = GetCurrentObject(dc, OBJ_BRUSH);
    m_font = m_firstFont = GetCurrentObject(dc, OBJ_FONT);
}

Canvas::~Canvas() {
    // Selecting the starting objects first means no stored object is still selected in the DC when
    // the loop below deletes it.
    if (m_firstPen) SelectObject(m_dc, m_firstPen);
    if (m_firstBrush) SelectObject(m_dc, m_firstBrush);
    if (m_firstFont) SelectObject(m_dc, m_firstFont);
    if (m_savedDc > 0) RestoreDC(m_dc, m_savedDc);
    for (Slot& s : m_slots) {
        if (s.object) DeleteObject(s.object);
    }
}

POINT Canvas::Point(double x, double y) const {
    // The transform runs in doubles; Polygon_Coordinate brings the result into the range the DC
    // takes.
    return POINT{gdi::Polygon_Coordinate(m_map.a * x + m_map.c * y + m_map.e),
                 gdi::Polygon_Coordinate(m_map.b * x + m_map.d * y + m_map.f)};
}

RECT Canvas::Rect(double l, double t, double r, double b) const {
    const POINT p = Point(l, t), q = Point(r, b);
    return RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

// A length is scaled by the length of the mapped unit vector: a=3 and b=4 scale by 5, so a width
// of 2 becomes 10.
int Canvas::Width(double w) const { return gdi::Polygon_Coordinate(std::fabs(w * std::hypot(m_map.a, m_map.b))); }

int Canvas::Height(double h) const { return gdi::Polygon_Coordinate(std::fabs(h * std::hypot(m_map.c, m_map.d))); }

COLORREF Canvas::Color(DWORD c) const {
    // A top byte of 0x01 marks a palette index in the low 16 bits, and an index past the palette
    // gives black. Otherwise the top byte is dropped: 0x02FF0000 becomes 0xFF0000.
    if ((c >> 24) == 0x01) {
        const size_t i = c & 0xFFFF;
        if (i < m_palette.size()) return RGB(m_palette[i].peRed, m_palette[i].peGreen, m_palette[i].peBlue);
        return RGB(0, 0, 0);
    }
    return c & 0xFFFFFF;
}

void Canvas::Store(size_t index, HGDIOBJ object, DWORD kind) {
    // An index past the table's limit is refused; the object is deleted so that nothing leaks.
    if (index >= kMaxSlots) {
        if (object) DeleteObject(object);
        return;
    }
    // The table grows to fit. Delete first drops any object already in the slot, deselecting it if
    // it is in use. The slot is marked used even for a null object, so FreeIndex skips it.
    if (index >= m_slots.size()) m_slots.resize(index + 1);
    Delete(index);
    m_slots[index].object = object;
    m_slots[index].kind = kind;
    m_slots[index].used = true;
}

size_t Canvas::FreeIndex() const {
    // The scan is linear; a result equal to the table's size means every slot is used and the next
    // one goes at the end.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].used) return i;
    }
    return m_slots.size();
}

void Canvas::Select(size_t index) {
    // Unused or empty slots are ignored, so a record naming them draws nothing new.
    if (index >= m_slots.size() || !m_slots[index].object) return;
    const Slot& s = m_slots[index];
    SelectObject(m_dc, s.object);
    if (s.kind == OBJ_PEN) m_pen = s.object;
    if (s.kind == OBJ_BRUSH) m_brush = s.object;
    if (s.kind == OBJ_FONT) m_font = s.object;
    if (s.kind == OBJ_PAL) {
        SelectPalette(m_dc, static_cast<HPALETTE>(s.object), FALSE);
    }
}

void Canvas::SelectStock(int stock) {
    // Stock objects are not put in the table and so are never deleted.
    HGDIOBJ object = GetStockObject(stock);
    if (!object) return;
    SelectObject(m_dc, object);
    const DWORD kind = GetObjectType(object);
    if (kind == OBJ_PEN) m_pen = object;
    if (kind == OBJ_BRUSH) m_brush = object;
    if (kind == OBJ_FONT) m_font = object;
}

void Canvas::Delete(size_t index) {
    if (index >= m_slots.size()) return;
    Slot& s = m_slots[index];
    if (s.object) {
        // An object in use is put back to the one the DC started with first.
        if (s.object == m_pen) SelectObject(m_dc, m_pen = m_firstPen);
        if (s.object == m_brush) SelectObject(m_dc, m_brush = m_firstBrush);
        if (s.object == m_font) SelectObject(m_dc, m_font = m_firstFont);
        DeleteObject(s.object);
    }
    s = Slot{};
}

void Canvas::Save() {
    // Past 1024 levels nothing is saved and SaveDC is not called, so the two stacks stay in step.
    if (m_stack.size() >= 1024) return;
    m_stack.push_back(Saved{m_map, m_fillMode, m_pen, m_brush, m_font});
    SaveDC(m_dc);
}

void Canvas::Restore(int relative) {
    // A negative value pops that many levels (-3 pops three); zero or positive pops one. After
    // each RestoreDC the current objects are read back from the DC.
    int levels = relative < 0 ? -relative : 1;
    while (levels-- > 0 && !m_stack.empty()) {
        const Saved s = m_stack.back();
        m_stack.pop_back();
        RestoreDC(m_dc, -1);
        m_map = s.map;
        m_fillMode = s.fillMode;
        m_pen = GetCurrentObject(m_dc, OBJ_PEN);
        m_brush = GetCurrentObject(m_dc, OBJ_BRUSH);
        m_font = GetCurrentObject(m_dc, OBJ_FONT);
    }
}

void Canvas::LineTo(POINT to) {
    POINT from{};
    // The line starts from the DC's own current position, and the position is then moved to `to`.
    GetCurrentPositionEx(m_dc, &from);
    gdi::Polygon_Segment(m_dc, from, to, m_work);
    MoveToEx(m_dc, to.x, to.y, nullptr);
}

void Canvas::Polyline(const std::vector<POINT>& points) { gdi::Polygon_Outline(m_dc, points, false, m_work); }

void Canvas::Polygons(const std::vector<std::vector<POINT>>& rings) {
    // All rings are filled together under the fill mode, then each is outlined as a closed ring.
    gdi::Polygon_Fill(m_dc, rings, m_fillMode, m_work);
    for (const auto& ring : rings) gdi::Polygon_Outline(m_dc, ring, true, m_work);
}

void Canvas::Rectangle(const RECT& r) {
    // Edges beyond the clip box (and the widest pen) are not seen; cutting
    // them there keeps the drawing layer from walking them.
    RECT clip;
    if (GetClipBox(m_dc, &clip) == ERROR) return;
    // The margin of 2 + kMaxPen keeps the widest pen's outline of the cut edges outside the
    // visible area.
    const LONG m = 2 + kMaxPen;
    const RECT cut = {std::max(r.left, clip.left - m), std::max(r.top, clip.top - m), std::min(r.right, clip.right + m),
                      std::min(r.bottom, clip.bottom + m)};
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
    const int64_t pen = gdi::Polygon_PenWidth(m_dc);
    // The cost is the perimeter times the pen's square plus the step cost: a 100x50 cut with pen 1
    // costs 2*150*(1 + step).
    const uint64_t outline = 2 * (uint64_t(cut.right - cut.left) + uint64_t(cut.bottom - cut.top)) *
                             (uint64_t(pen * pen) + gdi::kPolygonStepCost);
    if (!SpendArea(cut, outline)) return;
    ::Rectangle(m_dc, cut.left, cut.top, cut.right, cut.bottom);
}

void Canvas::Ellipse(const RECT& r) { gdi::Polygon_Ellipse(m_dc, r, m_fillMode, m_work); }

void Canvas::RoundRect(const RECT& r, int cornerW, int cornerH) {
    gdi::Polygon_RoundRect(m_dc, r, cornerW, cornerH, m_fillMode, m_work);
}

}  // namespace platform::metafile
