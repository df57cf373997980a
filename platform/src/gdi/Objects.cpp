// Object-generic calls: stock objects, deletion, type and description.
#include "gdi/Bitmap.h"
#include "kernel/Fail.h"
#include "gdi/Brush.h"
#include "gdi/DeviceContext.h"
#include "gdi/Font.h"
#include "gdi/Palette.h"
#include "gdi/RegionObject.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi;

namespace {

// With no buffer it answers the record's full size. Otherwise it copies at most `size` bytes and
// returns the count, so a short buffer gets a cut-off record.
int CopyOut(const void* record, int recordSize, int size, LPVOID buffer) {
    if (!buffer) return recordSize;
    int n = std::min(size, recordSize);
    if (n <= 0) return 0;
    std::memcpy(buffer, record, size_t(n));
    return n;
}

BITMAP DescribeBitmap(const BitmapObject& bm) {
    const Surface& s = *bm.surface;
    BITMAP out{};
    out.bmType = 0;
    out.bmWidth = s.Width();
    out.bmHeight = s.Height();
    out.bmPlanes = 1;
    out.bmBitsPixel = WORD(s.Bpp());
    // A DIB's row width is computed with 4 and its pixel memory is exposed. A device bitmap's row
    // width is computed with 2 and bmBits stays null.
    if (bm.isDib) {
        out.bmWidthBytes = LONG(Surface_RowBytes(s.Width(), s.Bpp(), 4));
        out.bmBits = s.Memory();
    } else {
        out.bmWidthBytes = LONG(Surface_RowBytes(s.Width(), s.Bpp(), 2));
    }
    return out;
}

// Finds the live record and copies the description record for its kind; `wide` picks LOGFONTW over
// LOGFONTA for fonts. A DC, or any kind without a case, fails with ERROR_INVALID_HANDLE.
int GetObjectImpl(HGDIOBJ object, int size, LPVOID buffer, bool wide) {
    ObjectRef obj = Gdi_Find(object);
    if (!obj) return 0;
    // A buffer with no room is an error (0), not a size query.
    if (buffer && size <= 0) return 0;
    switch (obj->Kind()) {
    case ObjectKind::Bitmap: {
        auto& bm = static_cast<BitmapObject&>(*obj);
        // A DIB section is described as a full DIBSECTION only when the buffer holds all of it. A
        // smaller buffer gets just the leading BITMAP.
        if (bm.isDib && (size >= int(sizeof(DIBSECTION)) || !buffer)) {
            // A size query on a DIB section answers sizeof(BITMAP), not sizeof(DIBSECTION).
            if (!buffer) return int(sizeof(BITMAP));
            DIBSECTION ds{};
            ds.dsBm = DescribeBitmap(bm);
            ds.dsBmih = bm.dibHeader;
            std::copy(bm.dibMasks, bm.dibMasks + 3, ds.dsBitfields);
            return CopyOut(&ds, int(sizeof ds), size, buffer);
        }
        BITMAP b = DescribeBitmap(bm);
        return CopyOut(&b, int(sizeof b), size, buffer);
    }
    case ObjectKind::Pen: {
        auto& pen = static_cast<PenObject&>(*obj);
        // The pen width goes in the POINT's x; y is always 0.
        LOGPEN lp{pen.style, POINT{pen.width, 0}, pen.color};
        return CopyOut(&lp, int(sizeof lp), size, buffer);
    }
    case ObjectKind::Brush: {
        auto& brush = static_cast<BrushObject&>(*obj);
        // A brush made from a system colour reports that colour's current value rather than a
        // stored one.
        COLORREF color = brush.sysColor >= 0 ? GetSysColor(brush.sysColor) : brush.color;
        LOGBRUSH lb{brush.style, color, 0};
        return CopyOut(&lb, int(sizeof lb), size, buffer);
    }
    case ObjectKind::Font: {
        auto& font = static_cast<FontObject&>(*obj);
        if (wide) return CopyOut(&font.lf, int(sizeof font.lf), size, buffer);
        LOGFONTA a;
        // The fields before the face name are copied unchanged. Only the face is converted, from
        // UTF-16 to GBK, and cut to LF_FACESIZE - 1 bytes so a terminating zero stays.
        std::memcpy(&a, &font.lf, offsetof(LOGFONTA, lfFaceName));
        std::u16string face;
        for (int i = 0; i < LF_FACESIZE && font.lf.lfFaceName[i]; ++i) face.push_back(font.lf.lfFaceName[i]);
        std::string narrow = platform::Utf16ToGbk(face);
        std::memset(a.lfFaceName, 0, sizeof a.lfFaceName);
        std::memcpy(a.lfFaceName, narrow.data(), std::min(narrow.size(), size_t(LF_FACESIZE - 1)));
        return CopyOut(&a, int(sizeof a), size, buffer);
    }
    case ObjectKind::Palette: {
        auto& pal = static_cast<PaletteObject&>(*obj);
        // A palette is described only by its entry count, as a WORD.
        WORD count = WORD(pal.entries.size());
        return CopyOut(&count, int(sizeof count), size, buffer);
    }
    default:
        return Fail(ERROR_INVALID_HANDLE, 0);
    }
}

}  // namespace

// Tries brushes, pens, fonts and then the default palette; the first family that knows the index
// wins. An index no family knows gives null.
HGDIOBJ GetStockObject(int index) {
    if (BrushRef b = Brush_Stock(index)) return b->Handle();
    if (PenRef p = Pen_Stock(index)) return p->Handle();
    if (FontRef f = Font_Stock(index)) return f->Handle();
    if (index == DEFAULT_PALETTE) return Palette_Default()->Handle();
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    ObjectRef obj = Gdi_Find(object);
    if (!obj) return FALSE;
    // A stock object reports success but keeps its handle.
    if (obj->IsStock()) return TRUE;
    switch (obj->Kind()) {
    case ObjectKind::Dc:
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    case ObjectKind::Bitmap:
        // A bitmap whose surface is still selected into a DC is refused and keeps its handle.
        if (static_cast<BitmapObject&>(*obj).surface->selectedCount > 0) return FALSE;
        break;
    default:
        break;
    }
    // Removing the handle drops only the table's reference. A DC that holds the object keeps the
    // record alive.
    Gdi_Remove(object);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
    ObjectRef obj = Gdi_Find(object);
    if (!obj) return 0;
    if (obj->Kind() == ObjectKind::Dc) {
        // Memory DCs answer OBJ_MEMDC. Every other kind answers its enum value, which is defined
        // as the matching OBJ_ constant.
        return static_cast<DeviceContext&>(*obj).kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    return static_cast<DWORD>(obj->Kind());
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectImpl(object, size, buffer, false); }
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectImpl(object, size, buffer, true); }
