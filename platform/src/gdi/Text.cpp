// TextOut, ExtTextOut and GetTextExtentPoint32.
#include "gdi/TextRender.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <algorithm>

using namespace platform::gdi;

namespace {

BOOL ExtTextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::u32string& text,
                    const INT* dx) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    FontInstanceRef font = Text_Font(*dc);
    // ETO_OPAQUE needs both a rectangle and a surface. The fill comes before the empty-text check,
    // so an opaque call with no characters still paints the rectangle.
    if ((options & ETO_OPAQUE) && rect && dc->surface) {
        // The rectangle is filled with the background colour whatever the mode.
        RECT r = dc->ToSurface(*rect);
        uint32_t color = dc->ResolveColor(dc->state.bkColor);
        std::vector<uint32_t> row;
        for (const RECT& c : dc->ClipRects()) {
            RECT f = Rect_Intersect(r, c);
            if (Rect_Empty(f)) continue;
            if (dc->surface->IsDirect32()) {
                for (int32_t yy = f.top; yy < f.bottom; ++yy) std::fill_n(dc->surface->Row32(yy) + f.left, f.right - f.left, color);
                continue;
            }
            row.assign(size_t(f.right - f.left), color);
            for (int32_t yy = f.top; yy < f.bottom; ++yy) dc->surface->StoreRow(f.left, yy, f.right - f.left, row.data());
        }
    }
    if (text.empty()) return TRUE;
    const UINT align = dc->state.textAlign;
    // With TA_UPDATECP the caller's x and y are ignored, and drawing starts at the DC's current
    // position.
    if (align & TA_UPDATECP) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    // 64-bit sums, pinned, so far positions and huge advances cannot overflow.
    int64_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) width += dx ? dx[i] : font->Advance(text[i]);
    int64_t left = x;
    // TA_CENTER contains the TA_RIGHT bit, so masking with it yields left, right or centre. For
    // example, width 30 at x 100 starts at 85 when centred and at 70 when right-aligned.
    switch (align & TA_CENTER) {
    case TA_CENTER: left = x - width / 2; break;
    case TA_RIGHT: left = x - width; break;
    default: break;
    }
    int64_t top = y;
    // TA_BASELINE contains the TA_BOTTOM bit, so it is tested as a whole first. Baseline alignment
    // lifts the cell top by the ascent; bottom alignment lifts it by the full height.
    if ((align & TA_BASELINE) == TA_BASELINE) {
        top = int64_t(y) - font->ascent;
    } else if (align & TA_BOTTOM) {
        top = int64_t(y) - font->Height();
    }
    const bool opaque = dc->state.bkMode == OPAQUE;
    // Only ETO_CLIPPED passes the rectangle on as a drawing limit. The background behind the
    // glyphs follows the DC's background mode, unlike the ETO_OPAQUE fill above.
    Text_Draw(*dc, *font, Coord_Pin(left), Coord_Pin(top), text, dx, opaque, (options & ETO_CLIPPED) ? rect : nullptr);
    // Left alignment moves the current position past the text and right alignment moves it back by
    // the width; centred text leaves it where it was.
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) == TA_LEFT) dc->state.position.x = Coord_Pin(x + width);
        if ((align & TA_CENTER) == TA_RIGHT) dc->state.position.x = Coord_Pin(x - width);
    }
    return TRUE;
}

BOOL Extent(HDC hdc, const std::u32string& text, SIZE* size) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    // The DC is checked before the output pointer; a null size is reported as
    // ERROR_INVALID_PARAMETER.
    if (!size) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    FontInstanceRef font = Text_Font(*dc);
    // The extent is the pinned sum of the font's per-character advances, with the font's full
    // height as cy.
    size->cx = Text_Width(*font, text);
    size->cy = font->Height();
    return TRUE;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    // A negative length is refused outright rather than read as NUL-terminated.
    if (length < 0) return FALSE;
    return ExtTextOutImpl(hdc, x, y, 0, nullptr, Text_FromAnsi(text, length), nullptr);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length) {
    if (length < 0) return FALSE;
    return ExtTextOutImpl(hdc, x, y, 0, nullptr, Text_FromWide(text, length), nullptr);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* dx) {
    // A null string becomes an empty text whatever length says.
    std::u32string t = Text_FromAnsi(text, text ? int(length) : 0);
    // Advances are given per byte; keep one per character (the first byte's).
    std::vector<INT> perChar;
    if (dx && text) {
        for (UINT i = 0; i < length; ++i) {
            auto b = static_cast<unsigned char>(text[i]);
            // A byte from 0x81 to 0xFE that has a following byte is taken as a double-byte lead,
            // and the two bytes' advances are summed. For example, bytes A, lead, trail with dx
            // {8, 7, 7} become {8, 14}.
            if (b >= 0x81 && b <= 0xFE && i + 1 < length) {
                perChar.push_back(dx[i] + dx[i + 1]);
                ++i;
            } else {
                perChar.push_back(dx[i]);
            }
        }
        // Padding with zeros or truncating leaves exactly one advance per decoded code point,
        // which is how ExtTextOutImpl and Text_Draw index dx.
        perChar.resize(t.size(), 0);
    }
    return ExtTextOutImpl(hdc, x, y, options, rect, t, dx ? perChar.data() : nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* dx) {
    return ExtTextOutImpl(hdc, x, y, options, rect, Text_FromWide(text, text ? int(length) : 0), dx);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
    // A null string is accepted only with length zero, which measures as width 0 and the font's
    // height.
    if (length < 0 || (!text && length > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return Extent(hdc, Text_FromAnsi(text, length), size);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, SIZE* size) {
    if (length < 0 || (!text && length > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return Extent(hdc, Text_FromWide(text, length), size);
}
