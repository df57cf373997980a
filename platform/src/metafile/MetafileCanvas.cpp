#include "metafile/MetafileCanvas.h"

#include <algorithm>
#include <cmath>

namespace platform::metafile {
namespace {

// Coordinates handed to the drawing layer stay well inside int.
constexpr double kLimit = 1 << 24;

int Clamp(double v) {
    if (!(v == v)) return 0;  // NaN
    return static_cast<int>(std::lround(std::max(-kLimit, std::min(kLimit, v))));
}

// Largest number of objects a metafile may hold.
constexpr size_t kMaxSlots = 65536;

// What the drawing layer spends on each step of a line, each edge of a
// filled row and each character beyond the pixels it touches, counted in
// pixels.
constexpr uint64_t kStepCost = 128;

// The selected pen's width in pixels as the drawing layer strokes it (0 for
// the null pen).
int64_t PenWidth(HDC dc) {
    LOGPEN pen{};
    if (!GetObjectW(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen) || pen.lopnStyle == PS_NULL) return 0;
    return std::clamp<int64_t>(std::abs(int64_t(pen.lopnWidth.x)), 1, kMaxPen);
}

}  // namespace

bool Canvas::Spend(uint64_t pixels) {
    if (pixels > m_work) return false;
    m_work -= pixels;
    return true;
}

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
    const uint64_t height = GetTextMetricsW(m_dc, &tm) ? uint64_t(std::clamp<LONG>(tm.tmHeight, 1, 1 << 16)) : 1;
    const uint64_t clipArea = GetClipBox(m_dc, &clip) == ERROR ? 0
                                                               : uint64_t(std::max<int64_t>(0, int64_t(clip.right) - clip.left)) *
                                                                     uint64_t(std::max<int64_t>(0, int64_t(clip.bottom) - clip.top));
    const uint64_t glyphs = uint64_t(count) * (std::min(height * height, clipArea) + kStepCost);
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

Canvas::Canvas(HDC dc, const RECT& dest, const std::vector<PALETTEENTRY>& palette)
    : m_dc(dc), m_dest(dest), m_savedDc(SaveDC(dc)), m_palette(palette) {
    IntersectClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    m_pen = m_firstPen = GetCurrentObject(dc, OBJ_PEN);
    m_brush = m_firstBrush = GetCurrentObject(dc, OBJ_BRUSH);
    m_font = m_firstFont = GetCurrentObject(dc, OBJ_FONT);
}

Canvas::~Canvas() {
    if (m_firstPen) SelectObject(m_dc, m_firstPen);
    if (m_firstBrush) SelectObject(m_dc, m_firstBrush);
    if (m_firstFont) SelectObject(m_dc, m_firstFont);
    if (m_savedDc > 0) RestoreDC(m_dc, m_savedDc);
    for (Slot& s : m_slots) {
        if (s.object) DeleteObject(s.object);
    }
}

POINT Canvas::Point(double x, double y) const {
    return POINT{Clamp(m_map.a * x + m_map.c * y + m_map.e), Clamp(m_map.b * x + m_map.d * y + m_map.f)};
}

RECT Canvas::Rect(double l, double t, double r, double b) const {
    const POINT p = Point(l, t), q = Point(r, b);
    return RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

int Canvas::Width(double w) const {
    return Clamp(std::fabs(w * std::hypot(m_map.a, m_map.b)));
}

int Canvas::Height(double h) const {
    return Clamp(std::fabs(h * std::hypot(m_map.c, m_map.d)));
}

COLORREF Canvas::Color(DWORD c) const {
    if ((c >> 24) == 0x01) {
        const size_t i = c & 0xFFFF;
        if (i < m_palette.size()) return RGB(m_palette[i].peRed, m_palette[i].peGreen, m_palette[i].peBlue);
        return RGB(0, 0, 0);
    }
    return c & 0xFFFFFF;
}

void Canvas::Store(size_t index, HGDIOBJ object, DWORD kind) {
    if (index >= kMaxSlots) {
        if (object) DeleteObject(object);
        return;
    }
    if (index >= m_slots.size()) m_slots.resize(index + 1);
    Delete(index);
    m_slots[index].object = object;
    m_slots[index].kind = kind;
    m_slots[index].used = true;
}

size_t Canvas::FreeIndex() const {
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].used) return i;
    }
    return m_slots.size();
}

void Canvas::Select(size_t index) {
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
    if (m_stack.size() >= 1024) return;
    m_stack.push_back(Saved{m_map, m_fillMode, m_pen, m_brush, m_font});
    SaveDC(m_dc);
}

void Canvas::Restore(int relative) {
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

void Canvas::Segment(POINT a, POINT b) {
    RECT clip;
    if (GetClipBox(m_dc, &clip) == ERROR) return;
    LOGPEN pen{};
    GetObjectW(GetCurrentObject(m_dc, OBJ_PEN), sizeof pen, &pen);
    const double margin = 2.0 + std::min<double>(std::abs(pen.lopnWidth.x), kMaxPen);
    const double xmin = clip.left - margin, xmax = clip.right + margin;
    const double ymin = clip.top - margin, ymax = clip.bottom + margin;
    // Liang-Barsky: the part of a + t (b - a), 0 <= t <= 1, inside the box.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    const bool whole = t0 == 0 && t1 == 1;
    const POINT from = whole ? a : POINT{Clamp(a.x + t0 * dx), Clamp(a.y + t0 * dy)};
    const POINT to = whole ? b : POINT{Clamp(a.x + t1 * dx), Clamp(a.y + t1 * dy)};
    const int64_t width = PenWidth(m_dc);
    const int64_t steps = std::max(std::abs(int64_t(to.x) - from.x), std::abs(int64_t(to.y) - from.y)) + 1;
    if (width == 0 || !Spend(uint64_t(steps) * (uint64_t(width * width) + kStepCost))) return;
    MoveToEx(m_dc, from.x, from.y, nullptr);
    ::LineTo(m_dc, to.x, to.y);
}

void Canvas::LineTo(POINT to) {
    POINT from{};
    GetCurrentPositionEx(m_dc, &from);
    Segment(from, to);
    MoveToEx(m_dc, to.x, to.y, nullptr);
}

void Canvas::Outline(const std::vector<POINT>& ring, bool closed) {
    if (ring.size() < 2) return;
    POINT start{};
    GetCurrentPositionEx(m_dc, &start);
    for (size_t i = 0; i + 1 < ring.size(); ++i) Segment(ring[i], ring[i + 1]);
    if (closed) Segment(ring.back(), ring.front());
    MoveToEx(m_dc, start.x, start.y, nullptr);  // shapes leave the current position alone
}

void Canvas::Polyline(const std::vector<POINT>& points) {
    Outline(points, false);
}

// Scan-line fill of the rings with the selected brush: spans between edge
// crossings at each row's centre, by the even-odd or the winding rule. Only
// rows inside the clip box are visited.
void Canvas::Fill(const std::vector<std::vector<POINT>>& rings) {
    LOGBRUSH lb{};
    if (GetObjectW(GetCurrentObject(m_dc, OBJ_BRUSH), sizeof lb, &lb) && lb.lbStyle == BS_NULL) return;
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double top = kLimit, bottom = -kLimit;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const POINT& p = ring[i];
            const POINT& q = ring[(i + 1) % ring.size()];
            if (p.y == q.y) continue;
            edges.push_back(p.y < q.y ? Edge{double(p.x), double(p.y), double(q.x), double(q.y), 1}
                                      : Edge{double(q.x), double(q.y), double(p.x), double(p.y), -1});
            top = std::min(top, double(std::min(p.y, q.y)));
            bottom = std::max(bottom, double(std::max(p.y, q.y)));
        }
    }
    if (edges.empty()) return;
    RECT clip;
    if (GetClipBox(m_dc, &clip) == ERROR) return;
    const int yStart = std::max(static_cast<int>(top), static_cast<int>(clip.top));
    const int yEnd = std::min(static_cast<int>(bottom), static_cast<int>(clip.bottom));
    // Every row visits the edges and may fill the clip box's width.
    const int64_t rows = std::max(0, yEnd - yStart);
    const uint64_t perRow = uint64_t(std::max<int64_t>(0, int64_t(clip.right) - clip.left)) + kStepCost * edges.size();
    if (rows == 0 || !Spend(uint64_t(rows) * perRow)) return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    size_t next = 0;
    for (int y = yStart; y < yEnd; ++y) {
        const double cy = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= cy) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [cy](const Edge* e) { return e->y1 <= cy; }),
                     active.end());
        crossings.clear();
        for (const Edge* e : active) {
            if (e->y0 > cy) continue;
            const double x = e->x0 + (cy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            crossings.emplace_back(x, e->dir);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            const bool inside = m_fillMode == WINDING ? winding != 0 : (i % 2) == 0;
            if (!inside) continue;
            const int x0 = static_cast<int>(std::ceil(crossings[i].first - 0.5));
            const int x1 = static_cast<int>(std::ceil(crossings[i + 1].first - 0.5));
            const int from = std::max(x0, static_cast<int>(clip.left)), to = std::min(x1, static_cast<int>(clip.right));
            if (to > from) PatBlt(m_dc, from, y, to - from, 1, PATCOPY);
        }
    }
}

void Canvas::Polygons(const std::vector<std::vector<POINT>>& rings) {
    Fill(rings);
    for (const auto& ring : rings) Outline(ring, true);
}

void Canvas::Rectangle(const RECT& r) {
    // Edges beyond the clip box (and the widest pen) are not seen; cutting
    // them there keeps the drawing layer from walking them.
    RECT clip;
    if (GetClipBox(m_dc, &clip) == ERROR) return;
    const LONG m = 2 + kMaxPen;
    const RECT cut = {std::max(r.left, clip.left - m), std::max(r.top, clip.top - m), std::min(r.right, clip.right + m),
                      std::min(r.bottom, clip.bottom + m)};
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
    const int64_t pen = PenWidth(m_dc);
    const uint64_t outline =
        2 * (uint64_t(cut.right - cut.left) + uint64_t(cut.bottom - cut.top)) * (uint64_t(pen * pen) + kStepCost);
    if (!SpendArea(cut, outline)) return;
    ::Rectangle(m_dc, cut.left, cut.top, cut.right, cut.bottom);
}

namespace {

// Points of an ellipse's quarter arcs around a rectangle with rounded
// corners of the given radii (zero radii give the rectangle).
std::vector<POINT> RoundedRing(const RECT& r, double rx, double ry) {
    std::vector<POINT> ring;
    const double cx[4] = {r.right - rx, r.left + rx, r.left + rx, r.right - rx};
    const double cy[4] = {r.top + ry, r.top + ry, r.bottom - ry, r.bottom - ry};
    const int steps = static_cast<int>(std::min(64.0, std::max(2.0, (rx + ry) / 2)));
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= steps; ++i) {
            const double angle = (q + double(i) / steps) * M_PI / 2;
            ring.push_back(POINT{static_cast<LONG>(std::lround(cx[q] + rx * std::cos(angle))),
                                 static_cast<LONG>(std::lround(cy[q] - ry * std::sin(angle)))});
        }
    }
    return ring;
}

}  // namespace

void Canvas::Ellipse(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
    const RECT inner = {r.left, r.top, r.right - 1, r.bottom - 1};
    const std::vector<POINT> ring = RoundedRing(inner, rx, ry);
    Fill({ring});
    Outline(ring, true);
}

void Canvas::RoundRect(const RECT& r, int cornerW, int cornerH) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const double rx = std::min(std::abs(cornerW) / 2.0, (r.right - r.left - 1) / 2.0);
    const double ry = std::min(std::abs(cornerH) / 2.0, (r.bottom - r.top - 1) / 2.0);
    const RECT inner = {r.left, r.top, r.right - 1, r.bottom - 1};
    const std::vector<POINT> ring = RoundedRing(inner, rx, ry);
    Fill({ring});
    Outline(ring, true);
}

}  // namespace platform::metafile
