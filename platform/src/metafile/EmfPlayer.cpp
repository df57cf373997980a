// Playing an enhanced metafile: 32-bit records of (type, size, parameters).
// Points go through the world transform, the mapping mode with its window
// and viewport, and then the picture frame is fitted to the destination
// rectangle.
#include "metafile/MetafilePlay.h"

#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

namespace platform::metafile {
namespace {

// Record types the switch in Play handles; any other type reaches the default case and is skipped.
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_REALIZEPALETTE = 52,
    EMR_LINETO = 54,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_EXTCREATEPEN = 95,
};

// A selected object index with this bit set names a stock object; the remaining bits are its
// number.
constexpr uint32_t kStockFlag = 0x80000000u;

// The mapping state that EMR_SAVEDC pushes and EMR_RESTOREDC pops. wox and woy are set by
// EMR_SETWINDOWORGEX, wex and wey by EMR_SETWINDOWEXTEX, and the v fields by the two viewport
// records; the extents start at 1, so the first Update needs no zero case.
struct Page {
    int mapMode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    Affine world;
};

// Holds references to the canvas and the metafile, which must outlive it.
class Player {
public:
    // Builds m_frame, the scale and offset that fit the picture frame onto canvas.Dest(). Example:
    // szlDevice.cx 1024 over szlMillimeters.cx 320 gives 3.2 px/mm; a frame from 0 to 10000
    // hundredths of a millimetre spans 320 reference pixels; with a 640-pixel destination, a is 2
    // and e is dest.left.
    Player(Canvas& canvas, const Metafile& metafile) : m_canvas(canvas), m_metafile(metafile) {
        const ENHMETAHEADER& h = metafile.header;
        // Device pixels per millimetre of the reference device.
        m_pxPerMmX = h.szlMillimeters.cx > 0 && h.szlDevice.cx > 0 ? double(h.szlDevice.cx) / h.szlMillimeters.cx : 96 / 25.4;
        m_pxPerMmY = h.szlMillimeters.cy > 0 && h.szlDevice.cy > 0 ? double(h.szlDevice.cy) / h.szlMillimeters.cy : 96 / 25.4;
        // The frame (hundredths of a millimetre) in reference pixels, or the
        // bounds when the frame is empty.
        double l = h.rclFrame.left * m_pxPerMmX / 100, t = h.rclFrame.top * m_pxPerMmY / 100;
        double r = h.rclFrame.right * m_pxPerMmX / 100, b = h.rclFrame.bottom * m_pxPerMmY / 100;
        // The bounds are inclusive, hence the +1 on the right and bottom edges.
        if (!(r > l && b > t)) {
            l = h.rclBounds.left;
            t = h.rclBounds.top;
            r = h.rclBounds.right + 1.0;
            b = h.rclBounds.bottom + 1.0;
        }
        const RECT& dest = canvas.Dest();
        // When both frame and bounds are empty, a and d keep their Affine defaults and only the
        // offsets are set.
        if (r > l && b > t) {
            m_frame.a = (dest.right - dest.left) / (r - l);
            m_frame.d = (dest.bottom - dest.top) / (b - t);
        }
        m_frame.e = dest.left - l * m_frame.a;
        m_frame.f = dest.top - t * m_frame.d;
        // Sets a map on the canvas before any record is played.
        Update();
    }

    void Play();

private:
    // Composes world first, then page, then frame, and gives the result to the canvas. Example in
    // MM_ANISOTROPIC: window extent 100, viewport extent 200, window origin 10, viewport origin 0
    // give kx 2 and e = 0 - 10 * 2 = -20, so x = 10 maps to 0. MM_ISOTROPIC takes both ratios as
    // they are, a zero window extent falls back to a ratio of 1, and MM_TEXT or any unknown mode
    // keeps scale 1 with only the origins applied.
    void Update() {
        Affine page;
        const Page& p = m_page;
        double kx = 1, ky = 1;
        switch (p.mapMode) {
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            kx = p.wex != 0 ? p.vex / p.wex : 1;
            ky = p.wey != 0 ? p.vey / p.wey : 1;
            break;
        // The metric and English modes scale units to reference pixels through the millimetre
        // ratios and negate ky, so y grows upward.
        case MM_LOMETRIC: kx = 0.1 * m_pxPerMmX, ky = -0.1 * m_pxPerMmY; break;
        case MM_HIMETRIC: kx = 0.01 * m_pxPerMmX, ky = -0.01 * m_pxPerMmY; break;
        case MM_LOENGLISH: kx = 0.254 * m_pxPerMmX, ky = -0.254 * m_pxPerMmY; break;
        case MM_HIENGLISH: kx = 0.0254 * m_pxPerMmX, ky = -0.0254 * m_pxPerMmY; break;
        case MM_TWIPS: kx = 25.4 / 1440 * m_pxPerMmX, ky = -25.4 / 1440 * m_pxPerMmY; break;
        default: break;
        }
        page.a = kx;
        page.d = ky;
        page.e = p.vox - p.wox * kx;
        page.f = p.voy - p.woy * ky;
        m_canvas.SetMap(m_frame.After(page.After(p.world)));
    }

    // Points of a record: `count` at `at`, 16-bit pairs or 32-bit pairs.
    bool Points(Fields& f, size_t at, size_t count, bool small, std::vector<POINT>& out) {
        // The count is tested by division before count * each is formed, so the product cannot
        // overflow; a null from Bytes means the points run past the record. Each point goes
        // through m_canvas.Point into device space.
        const size_t each = small ? 4 : 8;
        if (count > f.Size() / each || f.Bytes(at, count * each) == nullptr) return false;
        out.clear();
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t p = at + i * each;
            out.push_back(small ? m_canvas.Point(f.I16(p), f.I16(p + 2)) : m_canvas.Point(f.I32(p), f.I32(p + 4)));
        }
        return true;
    }

    // A cubic Bezier path (start point, then triples) as line segments.
    static std::vector<POINT> Flatten(const std::vector<POINT>& pts) {
        // Each segment spans 16 steps from the previous segment's last point. Four points give 1 +
        // 16 = 17; five or six also give 17, since points that do not make a full triple are left
        // out.
        std::vector<POINT> out;
        if (pts.empty()) return out;
        out.push_back(pts[0]);
        for (size_t i = 1; i + 2 < pts.size(); i += 3) {
            const double x0 = pts[i - 1].x, y0 = pts[i - 1].y;
            for (int s = 1; s <= 16; ++s) {
                const double t = s / 16.0, u = 1 - t;
                // The cubic Bernstein form at t, rounded to the nearest device unit.
                const double x = u * u * u * x0 + 3 * u * u * t * pts[i].x + 3 * u * t * t * pts[i + 1].x + t * t * t * pts[i + 2].x;
                const double y = u * u * u * y0 + 3 * u * u * t * pts[i].y + 3 * u * t * t * pts[i + 1].y + t * t * t * pts[i + 2].y;
                out.push_back(POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
            }
        }
        return out;
    }

    void PolyRecord(uint32_t type, Fields& f);
    void PolyPolyRecord(uint32_t type, Fields& f);
    void Text(uint32_t type, Fields& f);
    void Blit(uint32_t type, Fields& f);
    // If any element is not finite, the default Affine is returned instead, the same value mode 1
    // of EMR_MODIFYWORLDTRANSFORM installs.
    Affine ReadXform(Fields& f, size_t at) {
        Affine x;
        x.a = f.F32(at);
        x.b = f.F32(at + 4);
        x.c = f.F32(at + 8);
        x.d = f.F32(at + 12);
        x.e = f.F32(at + 16);
        x.f = f.F32(at + 20);
        if (!std::isfinite(x.a) || !std::isfinite(x.b) || !std::isfinite(x.c) || !std::isfinite(x.d) ||
            !std::isfinite(x.e) || !std::isfinite(x.f))
            return Affine{};
        return x;
    }

    Canvas& m_canvas;
    const Metafile& m_metafile;
    double m_pxPerMmX, m_pxPerMmY;
    Affine m_frame;
    Page m_page;
    // Saved pages; EMR_SAVEDC stops pushing at 1024.
    std::vector<Page> m_saved;
    // Scratch buffer reused by every poly record, so each record does not allocate a new vector.
    std::vector<POINT> m_points;
};

void Player::PolyRecord(uint32_t type, Fields& f) {
    // rclBounds (16 bytes), count, points.
    const size_t count = f.U32(16);
    // Every 16-bit variant is numbered from EMR_POLYBEZIER16 up, and only poly types reach this
    // method.
    const bool small = type >= EMR_POLYBEZIER16;
    if (!Points(f, 20, count, small, m_points)) return;
    HDC dc = m_canvas.Dc();
    const bool from = type == EMR_POLYLINETO || type == EMR_POLYLINETO16 || type == EMR_POLYBEZIERTO ||
                      type == EMR_POLYBEZIERTO16;
    // The TO variants start at the DC's current position, which is prepended. POLYLINETO with 2
    // points draws a 3-point line, then MoveToEx leaves the position at the last point so the next
    // TO record continues from there.
    if (from) {
        POINT cp{};
        GetCurrentPositionEx(dc, &cp);
        m_points.insert(m_points.begin(), cp);
    }
    const bool bezier = type == EMR_POLYBEZIER || type == EMR_POLYBEZIER16 || type == EMR_POLYBEZIERTO ||
                        type == EMR_POLYBEZIERTO16;
    const std::vector<POINT> line = bezier ? Flatten(m_points) : m_points;
    if (type == EMR_POLYGON || type == EMR_POLYGON16) {
        m_canvas.Polygons({line});
    } else {
        m_canvas.Polyline(line);
        if (from && !line.empty()) MoveToEx(dc, line.back().x, line.back().y, nullptr);
    }
}

// Example: 2 polys with counts 3 and 4 and a total of 7 put the points at 24 + 8 = 32 and make
// rings [0,3) and [3,7). With counts 3 and 5, the second needs 5 of the 4 points left, so the loop
// stops and only the first ring is drawn.
void Player::PolyPolyRecord(uint32_t type, Fields& f) {
    // rclBounds, number of polys, total points, counts, points.
    const size_t polys = f.U32(16);
    const size_t total = f.U32(20);
    // Division before multiplication, as in Points, keeps polys * 4 from overflowing.
    if (polys > f.Size() / 4 || f.Bytes(24, polys * 4) == nullptr) return;
    const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
    size_t at = 24 + polys * 4;
    if (!Points(f, at, total, small, m_points)) return;
    std::vector<std::vector<POINT>> rings;
    size_t used = 0;
    for (size_t i = 0; i < polys; ++i) {
        const size_t n = f.U32(24 + 4 * i);
        if (n > total - used) break;
        rings.emplace_back(m_points.begin() + static_cast<long>(used), m_points.begin() + static_cast<long>(used + n));
        used += n;
    }
    if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) {
        m_canvas.Polygons(rings);
    } else {
        for (const auto& ring : rings) m_canvas.Polyline(ring);
    }
}

// f starts 8 bytes into the record while offString counts from the record's start, so it must be
// at least 8 before 8 is subtracted. The count is capped at 65536, and only ETO_OPAQUE and
// ETO_CLIPPED are kept; the rectangle is passed only when one of them is set.
void Player::Text(uint32_t type, Fields& f) {
    // rclBounds, graphics mode, x and y scale, then the text record:
    // reference point, count, string offset (from the record's start),
    // options, rectangle, offset of the advances.
    const int x = f.I32(28), y = f.I32(32);
    const size_t count = f.U32(36);
    const size_t offString = f.U32(40);
    const UINT options = f.U32(44) & (ETO_OPAQUE | ETO_CLIPPED);
    if (!f.ok() || offString < 8 || count > 65536) return;
    const RECT r = m_canvas.Rect(f.I32(48), f.I32(52), f.I32(56), f.I32(60));
    const POINT p = m_canvas.Point(x, y);
    HDC dc = m_canvas.Dc();
    // Nothing is drawn when m_canvas.SpendText returns false.
    if (!m_canvas.SpendText(count, options ? &r : nullptr)) return;
    // Offsets count from the record's start; the fields start 8 bytes in.
    if (type == EMR_EXTTEXTOUTW) {
        const BYTE* text = f.Bytes(offString - 8, count * 2);
        if (!text) return;
        std::u16string s(count, u'\0');
        // Each unit is assembled from two little-endian bytes, so alignment does not matter: 0x41
        // then 0x00 give u'A'.
        for (size_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8);
        ExtTextOutW(dc, p.x, p.y, options, options ? &r : nullptr, reinterpret_cast<LPCWSTR>(s.data()),
                    static_cast<UINT>(count), nullptr);
    } else {
        const BYTE* text = f.Bytes(offString - 8, count);
        if (!text) return;
        std::string s(reinterpret_cast<const char*>(text), count);
        ExtTextOutA(dc, p.x, p.y, options, options ? &r : nullptr, s.data(), static_cast<UINT>(count), nullptr);
    }
}

// part returns null for an offset below 8 or a size of 0, so Metafile_StretchDib gets null instead
// of a pointer into the header. The right and bottom edges are summed in double, so a large x plus
// width cannot overflow int.
void Player::Blit(uint32_t type, Fields& f) {
    // Offsets inside the record count from its start, 8 bytes before the fields.
    auto part = [&](uint32_t off, uint32_t size) -> const BYTE* {
        if (off < 8 || size == 0) return nullptr;
        return f.Bytes(off - 8, size);
    };
    if (type == EMR_STRETCHDIBITS) {
        const int xDest = f.I32(16), yDest = f.I32(20), xSrc = f.I32(24), ySrc = f.I32(28);
        const int cxSrc = f.I32(32), cySrc = f.I32(36);
        const uint32_t offBmi = f.U32(40), cbBmi = f.U32(44), offBits = f.U32(48), cbBits = f.U32(52);
        const DWORD rop = f.U32(60);
        const int cxDest = f.I32(64), cyDest = f.I32(68);
        if (!f.ok()) return;
        const RECT dest = m_canvas.Rect(xDest, yDest, double(xDest) + cxDest, double(yDest) + cyDest);
        Metafile_StretchDib(m_canvas, dest, xSrc, ySrc, cxSrc, cySrc, part(offBmi, cbBmi), cbBmi, part(offBits, cbBits),
                            cbBits, rop);
        return;
    }
    // BITBLT and STRETCHBLT: rclBounds, destination, rop, source point,
    // source transform and colour, usage, then the DIB (none: a pattern blit).
    const int xDest = f.I32(16), yDest = f.I32(20), cxDest = f.I32(24), cyDest = f.I32(28);
    const DWORD rop = f.U32(32);
    const int xSrc = f.I32(36), ySrc = f.I32(40);
    const uint32_t offBmi = f.U32(72), cbBmi = f.U32(76), offBits = f.U32(80), cbBits = f.U32(84);
    int cxSrc = cxDest, cySrc = cyDest;
    // Only STRETCHBLT carries a source size; BITBLT uses the destination size for both.
    if (type == EMR_STRETCHBLT) {
        cxSrc = f.I32(88);
        cySrc = f.I32(92);
    }
    if (!f.ok()) return;
    const RECT dest = m_canvas.Rect(xDest, yDest, double(xDest) + cxDest, double(yDest) + cyDest);
    // With no bitmap info the record is a pattern blit, done with PatBlt only when
    // m_canvas.SpendArea accepts the rectangle.
    if (cbBmi == 0) {
        if (m_canvas.SpendArea(dest))
            PatBlt(m_canvas.Dc(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, rop);
        return;
    }
    Metafile_StretchDib(m_canvas, dest, xSrc, ySrc, cxSrc, cySrc, part(offBmi, cbBmi), cbBmi, part(offBits, cbBits),
                        cbBits, rop);
}

// Walks the records in order. A size under 8, not a multiple of 4 or past the end, or an EMR_EOF,
// ends the walk. pos is advanced before dispatch, and f covers only the parameters after the
// 8-byte type and size: a record of 24 bytes gives f 16 bytes.
void Player::Play() {
    const BYTE* data = m_metafile.bytes.data();
    const size_t size = m_metafile.bytes.size();
    HDC dc = m_canvas.Dc();
    size_t pos = 0;
    while (pos + 8 <= size) {
        Fields rec(data + pos, size - pos);
        const uint32_t type = rec.U32(0);
        const uint32_t bytes = rec.U32(4);
        // Written as bytes > size - pos rather than pos + bytes > size, so it cannot overflow; the
        // loop test keeps size - pos at 8 or more.
        if (bytes < 8 || bytes % 4 != 0 || bytes > size - pos || type == EMR_EOF) break;
        Fields f(data + pos + 8, bytes - 8);
        pos += bytes;

        switch (type) {
        case EMR_SETWINDOWEXTEX:
            // Every change to the page state calls Update, so the canvas map always matches
            // m_page.
            m_page.wex = f.I32(0);
            m_page.wey = f.I32(4);
            Update();
            break;
        case EMR_SETWINDOWORGEX:
            m_page.wox = f.I32(0);
            m_page.woy = f.I32(4);
            Update();
            break;
        case EMR_SETVIEWPORTEXTEX:
            m_page.vex = f.I32(0);
            m_page.vey = f.I32(4);
            Update();
            break;
        case EMR_SETVIEWPORTORGEX:
            m_page.vox = f.I32(0);
            m_page.voy = f.I32(4);
            Update();
            break;
        case EMR_SETMAPMODE:
            m_page.mapMode = f.I32(0);
            Update();
            break;
        case EMR_SETWORLDTRANSFORM:
            m_page.world = ReadXform(f, 0);
            Update();
            break;
        case EMR_MODIFYWORLDTRANSFORM: {
            const Affine x = ReadXform(f, 0);
            // 1 resets to the default Affine, 2 applies x before the current transform, 3 applies
            // it after, 4 replaces it; any other mode leaves the world unchanged, though Update
            // still runs.
            switch (f.U32(24)) {
            case 1: m_page.world = Affine{}; break;
            case 2: m_page.world = m_page.world.After(x); break;  // left multiply: x first
            case 3: m_page.world = x.After(m_page.world); break;
            case 4: m_page.world = x; break;
            default: break;
            }
            Update();
            break;
        }
        case EMR_SETBKMODE:
            // Any value other than TRANSPARENT sets OPAQUE.
            SetBkMode(dc, f.U32(0) == TRANSPARENT ? TRANSPARENT : OPAQUE);
            break;
        case EMR_SETPOLYFILLMODE:
            m_canvas.SetPolyFillMode(f.I32(0));
            break;
        case EMR_SETROP2:
            SetROP2(dc, f.I32(0));
            break;
        case EMR_SETSTRETCHBLTMODE:
            SetStretchBltMode(dc, f.I32(0));
            break;
        case EMR_SETTEXTALIGN:
            // Only TA_UPDATECP, TA_CENTER and TA_BASELINE are passed through; other alignment bits
            // are dropped.
            SetTextAlign(dc, f.U32(0) & (TA_UPDATECP | TA_CENTER | TA_BASELINE));
            break;
        case EMR_SETTEXTCOLOR:
            SetTextColor(dc, m_canvas.Color(f.U32(0)));
            break;
        case EMR_SETBKCOLOR:
            SetBkColor(dc, m_canvas.Color(f.U32(0)));
            break;
        case EMR_MOVETOEX:
        case EMR_LINETO: {
            const POINT p = m_canvas.Point(f.I32(0), f.I32(4));
            if (type == EMR_MOVETOEX)
                MoveToEx(dc, p.x, p.y, nullptr);
            else
                m_canvas.LineTo(p);
            break;
        }
        case EMR_SETPIXELV: {
            const POINT p = m_canvas.Point(f.I32(0), f.I32(4));
            SetPixelV(dc, p.x, p.y, m_canvas.Color(f.U32(8)));
            break;
        }
        case EMR_EXCLUDECLIPRECT:
        case EMR_INTERSECTCLIPRECT: {
            const RECT r = m_canvas.Rect(f.I32(0), f.I32(4), f.I32(8), f.I32(12));
            if (type == EMR_EXCLUDECLIPRECT)
                ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
            else
                IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            break;
        }
        // The page stack stops growing at 1024 entries, while m_canvas.Save is called every time.
        case EMR_SAVEDC:
            if (m_saved.size() < 1024) m_saved.push_back(m_page);
            m_canvas.Save();
            break;
        case EMR_RESTOREDC: {
            const int n = f.I32(0);
            // A negative n pops -n saved pages (n = -2 pops two); any other value pops one. The
            // loop stops early on an empty stack, and the canvas receives n unchanged.
            for (int i = 0; i < (n < 0 ? -n : 1) && !m_saved.empty(); ++i) {
                m_page = m_saved.back();
                m_saved.pop_back();
            }
            m_canvas.Restore(n);
            // Reapplies the mapping of the restored page.
            Update();
            break;
        }
        case EMR_SELECTOBJECT:
        // Palette selection shares this path, including the stock-object flag.
        case EMR_SELECTPALETTE: {
            const uint32_t index = f.U32(0);
            if (index & kStockFlag)
                m_canvas.SelectStock(static_cast<int>(index & ~kStockFlag));
            else
                m_canvas.Select(index);
            break;
        }
        case EMR_DELETEOBJECT:
            m_canvas.Delete(f.U32(0));
            break;
        case EMR_CREATEPEN: {
            const uint32_t index = f.U32(0);
            const UINT style = f.U32(4) & PS_STYLE_MASK;
            // The width is scaled into device units before the kMaxPen cap is applied.
            const int width = std::min(m_canvas.Width(f.I32(8)), kMaxPen);
            // The pen is stored only when f.ok() holds after the reads.
            if (f.ok()) m_canvas.Store(index, CreatePen(static_cast<int>(style), width, m_canvas.Color(f.U32(16))), OBJ_PEN);
            break;
        }
        case EMR_EXTCREATEPEN: {
            // index, DIB offsets and sizes, then style, width, brush style, colour.
            const uint32_t index = f.U32(0);
            const UINT style = f.U32(20) & PS_STYLE_MASK;
            const int width = std::min(m_canvas.Width(f.U32(24)), kMaxPen);
            const uint32_t brushStyle = f.U32(28);
            const COLORREF color = m_canvas.Color(f.U32(32));
            // A pen whose brush style is BS_NULL is made as PS_NULL, whatever its own style.
            if (f.ok())
                m_canvas.Store(index, CreatePen(brushStyle == BS_NULL ? PS_NULL : static_cast<int>(style), width, color),
                               OBJ_PEN);
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            const uint32_t index = f.U32(0);
            LOGBRUSH lb{f.U32(4), m_canvas.Color(f.U32(8)), f.U32(12)};
            if (!f.ok()) break;
            HBRUSH brush = CreateBrushIndirect(&lb);
            // If CreateBrushIndirect returns null for any style other than BS_NULL, a solid brush
            // of the same colour is stored instead.
            if (brush == nullptr && lb.lbStyle != BS_NULL) brush = CreateSolidBrush(lb.lbColor);
            m_canvas.Store(index, brush, OBJ_BRUSH);
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            const uint32_t index = f.U32(0);
            const BYTE* raw = f.Bytes(4, sizeof(LOGFONTW));
            if (!raw) break;
            LOGFONTW lf;
            // Copied out of the record bytes rather than read in place, since the record gives no
            // alignment for LOGFONTW.
            std::memcpy(&lf, raw, sizeof lf);
            // Forces the face name to end within its array, whatever the record holds.
            lf.lfFaceName[LF_FACESIZE - 1] = 0;
            // A negative height keeps its sign; only the magnitude is scaled, so it stays
            // negative.
            lf.lfHeight = lf.lfHeight < 0 ? -m_canvas.Height(-double(lf.lfHeight)) : m_canvas.Height(lf.lfHeight);
            lf.lfWidth = m_canvas.Width(lf.lfWidth);
            m_canvas.Store(index, CreateFontIndirectW(&lf), OBJ_FONT);
            break;
        }
        case EMR_CREATEPALETTE: {
            const uint32_t index = f.U32(0);
            // The entry count is the 16-bit field at offset 6; the entries follow at 8, four bytes
            // each.
            const size_t count = f.U16(6);
            const BYTE* entries = f.Bytes(8, 4 * count);
            HPALETTE pal = nullptr;
            // A LOGPALETTE is built in a byte buffer of 4 + 4 * count bytes, so 1 to 256 entries
            // fit after the two header words.
            if (entries && count > 0 && count <= 256) {
                std::vector<BYTE> block(4 + 4 * count);
                LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
                lp->palVersion = 0x300;
                lp->palNumEntries = static_cast<WORD>(count);
                std::memcpy(lp->palPalEntry, entries, 4 * count);
                pal = CreatePalette(lp);
            }
            // When the entries are missing or out of range, a null palette is still stored under
            // the index as long as f.ok() holds.
            if (f.ok()) m_canvas.Store(index, pal, OBJ_PAL);
            break;
        }
        case EMR_REALIZEPALETTE:
            RealizePalette(dc);
            break;
        case EMR_RECTANGLE:
        case EMR_ELLIPSE: {
            const RECT r = m_canvas.Rect(f.I32(0), f.I32(4), f.I32(8), f.I32(12));
            if (type == EMR_RECTANGLE)
                m_canvas.Rectangle(r);
            else
                m_canvas.Ellipse(r);
            break;
        }
        case EMR_ROUNDRECT: {
            const RECT r = m_canvas.Rect(f.I32(0), f.I32(4), f.I32(8), f.I32(12));
            // The corner ellipse's width and height are scaled separately.
            m_canvas.RoundRect(r, m_canvas.Width(f.I32(16)), m_canvas.Height(f.I32(20)));
            break;
        }
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            PolyRecord(type, f);
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            PolyPolyRecord(type, f);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            Text(type, f);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_STRETCHDIBITS:
            Blit(type, f);
            break;
        default:
            break;  // a record the player does not draw (the header too)
        }
    }
}

}  // namespace

// A new Player for each call, so no page, saved-state or point-buffer state carries from one
// playback to the next.
void Metafile_PlayEnhanced(Canvas& canvas, const Metafile& metafile) {
    Player player(canvas, metafile);
    player.Play();
}

}  // namespace platform::metafile
