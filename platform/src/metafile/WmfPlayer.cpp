// Playing a Windows metafile: 16-bit records of (size in words, function,
// parameters), drawn through the canvas. The metafile's window (origin and
// extent) is mapped onto the destination rectangle.
#include "metafile/MetafilePlay.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::metafile {
namespace {

// Record function numbers as they appear in the 16-bit function word of each record; a number
// missing from this list falls to the default case and is skipped.
enum : uint16_t {
    META_EOF = 0x0000,
    META_REALIZEPALETTE = 0x0035,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SAVEDC = 0x001E,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_OFFSETWINDOWORG = 0x020F,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEPALETTE = 0x00F7,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// Fixed size in bytes of the Windows metafile header; records never start before this offset.
constexpr size_t kHeaderBytes = 18;

// Logical window state: origin and extent from SETWINDOWORG/SETWINDOWEXT, kept as doubles so
// SCALEWINDOWEXT can scale without truncating.
struct Window {
    double ox = 0, oy = 0, ex = 0, ey = 0;
};

// The metafile's window onto the destination rectangle; without an extent,
// metafile units are device pixels from the rectangle's corner.
Affine WindowMap(const Window& w, const RECT& dest) {
    // The scale is the destination size over the window extent, and the offset puts the window
    // origin on the rectangle's corner: dest 0..200 wide with extent 100 gives 200/100 = 2, and
    // origin x 10 maps to 0 - 10*2 = -20 for x 0, so x 10 lands on dest.left.
    Affine m;
    // A zero extent on either axis would divide by zero, so the scale is left as Affine sets it by
    // default.
    if (w.ex != 0 && w.ey != 0) {
        m.a = (dest.right - dest.left) / w.ex;
        m.d = (dest.bottom - dest.top) / w.ey;
    }
    m.e = dest.left - w.ox * m.a;
    m.f = dest.top - w.oy * m.d;
    return m;
}

// `count` points of (x, y) 16-bit pairs at `at`.
bool Points(Fields& f, size_t at, size_t count, const Canvas& canvas, std::vector<POINT>& out) {
    // Checks that all count*4 bytes exist before reading any, so a truncated record draws nothing
    // rather than part of the points.
    if (f.Bytes(at, count * 4) == nullptr) return false;
    out.clear();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out.push_back(canvas.Point(f.I16(at + 4 * i), f.I16(at + 4 * i + 2)));
    return true;
}

// Draws `count` single-byte characters at the mapped (x, y); returns without drawing when the
// bytes run past the record or canvas.SpendText refuses them.
void Text(Canvas& canvas, Fields& f, size_t textAt, size_t count, int x, int y, UINT options, const RECT* rect) {
    const BYTE* text = f.Bytes(textAt, count);
    if (text == nullptr) return;
    const POINT p = canvas.Point(x, y);
    // The rectangle counts toward SpendText only when it is filled (ETO_OPAQUE).
    if (!canvas.SpendText(count, (options & ETO_OPAQUE) ? rect : nullptr)) return;
    std::string s(reinterpret_cast<const char*>(text), count);
    // Only the opaque and clipped options are passed on, and no spacing array is given.
    ExtTextOutA(canvas.Dc(), p.x, p.y, options & (ETO_OPAQUE | ETO_CLIPPED), rect, s.data(),
                static_cast<UINT>(s.size()), nullptr);
}

}  // namespace

void Metafile_PlayWindows(Canvas& canvas, const Metafile& metafile) {
    const BYTE* data = metafile.bytes.data();
    const size_t size = metafile.bytes.size();
    // Too short to hold a header: nothing is played.
    if (size < kHeaderBytes) return;
    HDC dc = canvas.Dc();
    Window window;
    std::vector<Window> saved;
    // Until the metafile sets a window, its units are mapped with a zero extent.
    canvas.SetMap(WindowMap(window, canvas.Dest()));
    std::vector<POINT> points;

    // Bytes 2-3 hold the header size in 16-bit words, little-endian; 9 words gives byte 18, where
    // the first record starts. A smaller value is raised to 18 so records are never read from
    // inside the header.
    size_t pos = static_cast<size_t>(data[2] | data[3] << 8) * 2;  // header size in words
    if (pos < kHeaderBytes) pos = kHeaderBytes;
    // Each record needs at least its 4-byte size and 2-byte function.
    while (pos + 6 <= size) {
        Fields rec(data + pos, size - pos);
        // The size is in words and is doubled in 64 bits so a huge count cannot wrap; a record of
        // 5 words is 10 bytes, 4 of them parameters.
        const uint64_t bytes = uint64_t(rec.U32(0)) * 2;
        const uint16_t function = rec.U16(4);
        // A record shorter than its own header or longer than what remains ends playback, as does
        // the end-of-file record.
        if (bytes < 6 || bytes > size - pos || function == META_EOF) break;
        // Parameters start after the 6-byte record header, and pos already points at the next
        // record, so each case only has to break.
        Fields f(data + pos + 6, static_cast<size_t>(bytes - 6));
        pos += static_cast<size_t>(bytes);

        switch (function) {
        case META_SETBKCOLOR:
            SetBkColor(dc, canvas.Color(f.U32(0)));
            break;
        case META_SETTEXTCOLOR:
            SetTextColor(dc, canvas.Color(f.U32(0)));
            break;
        case META_SETBKMODE:
            SetBkMode(dc, f.U16(0) == TRANSPARENT ? TRANSPARENT : OPAQUE);
            break;
        case META_SETROP2:
            SetROP2(dc, f.U16(0));
            break;
        case META_SETPOLYFILLMODE:
            canvas.SetPolyFillMode(f.U16(0));
            break;
        case META_SETSTRETCHBLTMODE:
            SetStretchBltMode(dc, f.U16(0));
            break;
        case META_SETTEXTALIGN:
            SetTextAlign(dc, f.U16(0) & (TA_UPDATECP | TA_CENTER | TA_BASELINE));
            break;
        case META_SETMAPMODE:
            break;  // the window is always mapped onto the destination
        case META_SETWINDOWORG:
            // Parameters are stored last-first: y comes before x.
            window.oy = f.I16(0);
            window.ox = f.I16(2);
            canvas.SetMap(WindowMap(window, canvas.Dest()));
            break;
        case META_SETWINDOWEXT:
            window.ey = f.I16(0);
            window.ex = f.I16(2);
            canvas.SetMap(WindowMap(window, canvas.Dest()));
            break;
        case META_OFFSETWINDOWORG:
            window.oy += f.I16(0);
            window.ox += f.I16(2);
            canvas.SetMap(WindowMap(window, canvas.Dest()));
            break;
        case META_SCALEWINDOWEXT: {
            // Order in the record is y denominator, y numerator, x denominator, x numerator;
            // extent 100 with x 3/2 becomes 150. A zero denominator leaves the window unchanged.
            const int yDen = f.I16(0), yNum = f.I16(2), xDen = f.I16(4), xNum = f.I16(6);
            if (xDen != 0 && yDen != 0) {
                window.ex = window.ex * xNum / xDen;
                window.ey = window.ey * yNum / yDen;
                canvas.SetMap(WindowMap(window, canvas.Dest()));
            }
            break;
        }
        case META_SAVEDC:
            // The window stack is capped at 1024 entries, while canvas.Save is still called for
            // every SAVEDC.
            if (saved.size() < 1024) saved.push_back(window);
            canvas.Save();
            break;
        case META_RESTOREDC: {
            const int n = f.I16(0);
            // A negative n pops -n saved windows (n = -2 pops two); any other n pops one. Popping
            // stops early on an empty stack, and canvas.Restore gets n as read.
            for (int i = 0; i < (n < 0 ? -n : 1) && !saved.empty(); ++i) {
                window = saved.back();
                saved.pop_back();
            }
            canvas.Restore(n);
            // The restored window may differ, so the map is rebuilt.
            canvas.SetMap(WindowMap(window, canvas.Dest()));
            break;
        }
        case META_MOVETO: {
            // y at offset 0, x at offset 2.
            const POINT p = canvas.Point(f.I16(2), f.I16(0));
            MoveToEx(dc, p.x, p.y, nullptr);
            break;
        }
        case META_LINETO: {
            canvas.LineTo(canvas.Point(f.I16(2), f.I16(0)));
            break;
        }
        case META_POLYLINE:
        case META_POLYGON: {
            // A point count, then the points from offset 2.
            const size_t count = f.U16(0);
            if (!Points(f, 2, count, canvas, points)) break;
            if (function == META_POLYLINE)
                canvas.Polyline(points);
            else
                canvas.Polygons({points});
            break;
        }
        case META_POLYPOLYGON: {
            const size_t rings = f.U16(0);
            // Layout: ring count, one point count per ring, then all points. With 2 rings the
            // counts sit at offsets 2 and 4 and the points begin at 6.
            size_t at = 2 + 2 * rings;
            if (f.Bytes(2, 2 * rings) == nullptr) break;
            std::vector<std::vector<POINT>> shape;
            for (size_t r = 0; r < rings; ++r) {
                const size_t count = f.U16(2 + 2 * r);
                // A ring whose points run past the record stops the loop, and the rings read so
                // far are still drawn.
                if (!Points(f, at, count, canvas, points)) break;
                shape.push_back(points);
                at += 4 * count;
            }
            canvas.Polygons(shape);
            break;
        }
        case META_RECTANGLE:
        case META_ELLIPSE: {
            // The record holds bottom, right, top, left; they are passed as left, top, right,
            // bottom.
            const RECT r = canvas.Rect(f.I16(6), f.I16(4), f.I16(2), f.I16(0));
            if (function == META_RECTANGLE)
                canvas.Rectangle(r);
            else
                canvas.Ellipse(r);
            break;
        }
        case META_ROUNDRECT: {
            // Corner height at 0, corner width at 2, then the rectangle reversed as above.
            const RECT r = canvas.Rect(f.I16(10), f.I16(8), f.I16(6), f.I16(4));
            canvas.RoundRect(r, canvas.Width(f.I16(2)), canvas.Height(f.I16(0)));
            break;
        }
        case META_SETPIXEL: {
            // The 4-byte colour comes first, then y at 4 and x at 6.
            const POINT p = canvas.Point(f.I16(6), f.I16(4));
            SetPixelV(dc, p.x, p.y, canvas.Color(f.U32(0)));
            break;
        }
        case META_PATBLT: {
            // Layout: 4-byte raster op, height 4, width 6, y 8, x 10; right and bottom are
            // position plus size. The blit happens only when canvas.SpendArea accepts the mapped
            // rectangle.
            const DWORD rop = f.U32(0);
            const RECT r = canvas.Rect(f.I16(10), f.I16(8), f.I16(10) + f.I16(6), f.I16(8) + f.I16(4));
            if (canvas.SpendArea(r)) PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, rop);
            break;
        }
        case META_EXCLUDECLIPRECT:
        case META_INTERSECTCLIPRECT: {
            const RECT r = canvas.Rect(f.I16(6), f.I16(4), f.I16(2), f.I16(0));
            if (function == META_EXCLUDECLIPRECT)
                ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
            else
                IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            break;
        }
        case META_TEXTOUT: {
            const size_t count = f.U16(0);
            // The string is padded to an even byte count, and y and x follow it: count 5 takes 6
            // bytes, so y is at 8 and x at 10.
            const size_t after = 2 + ((count + 1) & ~size_t(1));
            Text(canvas, f, 2, count, f.I16(after + 2), f.I16(after), 0, nullptr);
            break;
        }
        case META_EXTTEXTOUT: {
            // y, x, character count, options, then an 8-byte rectangle only when opaque or clipped
            // is set, then the string.
            const int y = f.I16(0), x = f.I16(2);
            const size_t count = f.U16(4);
            const UINT options = f.U16(6);
            size_t at = 8;
            RECT clip{};
            const RECT* rect = nullptr;
            if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
                clip = canvas.Rect(f.I16(8), f.I16(10), f.I16(12), f.I16(14));
                rect = &clip;
                at += 8;
            }
            Text(canvas, f, at, count, x, y, options, rect);
            break;
        }
        case META_SELECTOBJECT:
            canvas.Select(f.U16(0));
            break;
        case META_DELETEOBJECT:
            canvas.Delete(f.U16(0));
            break;
        case META_CREATEPENINDIRECT: {
            // Only the style bits are kept; the width is scaled and capped at kMaxPen, and the
            // colour follows the width's two words at offset 6.
            const UINT style = f.U16(0) & PS_STYLE_MASK;
            const int width = std::min(canvas.Width(f.I16(2)), kMaxPen);
            // Every create record takes an index from FreeIndex, so SELECTOBJECT and DELETEOBJECT
            // refer to objects by the order they were made.
            canvas.Store(canvas.FreeIndex(), CreatePen(static_cast<int>(style), width, canvas.Color(f.U32(6))),
                         OBJ_PEN);
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            // Style at 0, colour at 2, hatch at 6.
            LOGBRUSH lb{f.U16(0), canvas.Color(f.U32(2)), f.U16(6)};
            HBRUSH brush = CreateBrushIndirect(&lb);
            // A brush that cannot be made falls back to a solid one of its colour unless it is the
            // null style; a null handle is still stored to keep indices in step.
            if (brush == nullptr && lb.lbStyle != BS_NULL) brush = CreateSolidBrush(lb.lbColor);
            canvas.Store(canvas.FreeIndex(), brush, OBJ_BRUSH);
            break;
        }
        case META_CREATEFONTINDIRECT: {
            LOGFONTA lf{};
            const int height = f.I16(0);
            // The sign of the height is kept and only its magnitude scaled: -12 becomes
            // -canvas.Height(12).
            lf.lfHeight = height < 0 ? -canvas.Height(-height) : canvas.Height(height);
            lf.lfWidth = canvas.Width(f.I16(2));
            lf.lfEscapement = f.I16(4);
            lf.lfOrientation = f.I16(6);
            lf.lfWeight = f.I16(8);
            // Eight single-byte fields at offsets 10 to 17; when the record is too short they stay
            // zero.
            const BYTE* rest = f.Bytes(10, 8);
            if (rest) {
                lf.lfItalic = rest[0];
                lf.lfUnderline = rest[1];
                lf.lfStrikeOut = rest[2];
                lf.lfCharSet = rest[3];
                lf.lfOutPrecision = rest[4];
                lf.lfClipPrecision = rest[5];
                lf.lfQuality = rest[6];
                lf.lfPitchAndFamily = rest[7];
            }
            // The face name starts at 18 and ends at a zero byte, the record's end or
            // LF_FACESIZE-1 characters; lf was zeroed, so the name stays terminated.
            for (size_t i = 0; i + 1 < LF_FACESIZE && 18 + i < f.Size(); ++i) {
                const BYTE* c = f.Bytes(18 + i, 1);
                if (!c || *c == 0) break;
                lf.lfFaceName[i] = static_cast<CHAR>(*c);
            }
            canvas.Store(canvas.FreeIndex(), CreateFontIndirectA(&lf), OBJ_FONT);
            break;
        }
        case META_CREATEPALETTE: {
            // Entry count at offset 2, 4-byte entries from offset 4.
            const size_t count = f.U16(2);
            const BYTE* entries = f.Bytes(4, 4 * count);
            HPALETTE pal = nullptr;
            // Outside 1..256 entries, or with entries past the record, a null palette is stored so
            // the object index is still taken.
            if (entries && count > 0 && count <= 256) {
                // Two header words plus the entries: 3 entries need 16 bytes.
                std::vector<BYTE> block(4 + 4 * count);
                LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
                lp->palVersion = 0x300;
                lp->palNumEntries = static_cast<WORD>(count);
                std::memcpy(lp->palPalEntry, entries, 4 * count);
                pal = CreatePalette(lp);
            }
            canvas.Store(canvas.FreeIndex(), pal, OBJ_PAL);
            break;
        }
        case META_SELECTPALETTE:
            canvas.Select(f.U16(0));
            break;
        case META_REALIZEPALETTE:
            RealizePalette(dc);
            break;
        case META_CREATEREGION:
        // These records still take an index, so later objects keep the numbers the metafile
        // expects.
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
            // Not drawn, but they take their place in the object table.
            canvas.Store(canvas.FreeIndex(), nullptr, 0);
            break;
        case META_DIBSTRETCHBLT:
        case META_STRETCHDIB:
        case META_DIBBITBLT: {
            // rop, [usage], then the source and destination rectangles in
            // reverse order, then the DIB.
            const DWORD rop = f.U32(0);
            // STRETCHDIB has a 2-byte usage word after the raster op.
            size_t at = 4 + (function == META_STRETCHDIB ? 2 : 0);
            int srcH = 0, srcW = 0, ySrc, xSrc, destH, destW, yDest, xDest;
            // BITBLT has no source size: the destination size is used for both.
            if (function == META_DIBBITBLT) {
                ySrc = f.I16(at);
                xSrc = f.I16(at + 2);
                destH = srcH = f.I16(at + 4);
                destW = srcW = f.I16(at + 6);
                yDest = f.I16(at + 8);
                xDest = f.I16(at + 10);
                at += 12;
            } else {
                srcH = f.I16(at);
                srcW = f.I16(at + 2);
                ySrc = f.I16(at + 4);
                xSrc = f.I16(at + 6);
                destH = f.I16(at + 8);
                destW = f.I16(at + 10);
                yDest = f.I16(at + 12);
                xDest = f.I16(at + 14);
                at += 16;
            }
            // Records too short for their rectangles, or with no bytes left for a bitmap, are
            // skipped.
            if (!f.ok() || at >= f.Size()) break;  // the forms without a bitmap are not drawn
            const RECT dest = canvas.Rect(xDest, yDest, xDest + destW, yDest + destH);
            const BYTE* dib = f.Bytes(at, f.Size() - at);
            const size_t dibSize = f.Size() - at;
            if (dib == nullptr || dibSize < sizeof(BITMAPINFOHEADER)) break;
            BITMAPINFOHEADER bih;
            std::memcpy(&bih, dib, sizeof bih);
            // Colour table entries: biClrUsed, or 2^bits for 8 bits or fewer; an 8-bit DIB with 0
            // used and a 40-byte header gives 40 + 4*256 = 1064 header bytes. BI_BITFIELDS with a
            // 40-byte header adds 12 bytes of masks.
            uint64_t colors = bih.biClrUsed;
            if (colors == 0 && bih.biBitCount <= 8) colors = 1u << bih.biBitCount;
            const uint64_t headerSize =
                uint64_t(bih.biSize) + 4 * colors + (bih.biCompression == BI_BITFIELDS && bih.biSize == 40 ? 12 : 0);
            // Pixels start after header and colours; a header longer than the DIB is not drawn.
            if (headerSize > dibSize) break;
            Metafile_StretchDib(canvas, dest, xSrc, ySrc, srcW, srcH, dib, static_cast<size_t>(headerSize),
                                dib + headerSize, static_cast<size_t>(dibSize - headerSize), rop);
            break;
        }
        default:
            break;  // a record the player does not draw
        }
    }
}

}  // namespace platform::metafile
