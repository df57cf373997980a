// Ellipses and rounded rectangles as polygons, and icons on a DC.
#include "platform/GdiExtras.h"

#include "gdi/Polygons.h"
#include "gdi/Region.h"
#include "platform/CodePage.h"
#include "platform/Metafile.h"
#include "platform/User.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Builds the ellipse as a polygon through Polygon_Ellipse with ALTERNATE filling and a fresh work
// budget. It reports TRUE for any non-null DC.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc) return FALSE;
    platform::gdi::DrawBudget budget(platform::gdi::kPolygonWorkBudget);
    platform::gdi::Polygon_Ellipse(hdc, platform::gdi::Rect_Ordered(left, top, right, bottom), ALTERNATE, budget);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (!hdc) return FALSE;
    platform::gdi::DrawBudget budget(platform::gdi::kPolygonWorkBudget);
    // The corner width and height are passed through unchanged, with the same fill mode and a
    // fresh budget.
    platform::gdi::Polygon_RoundRect(hdc, platform::gdi::Rect_Ordered(left, top, right, bottom), cornerWidth,
                                     cornerHeight, ALTERNATE, budget);
    return TRUE;
}

// Draws an icon from its mask and colour bitmaps. Colour images with any alpha are alpha-blended;
// other images are masked with AND and then combined with XOR. The step and brush arguments are
// ignored.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    ICONINFO info{};
    if (!hdc || !GetIconInfo(icon, &info)) return FALSE;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    int width = mask.bmWidth;
    // A monochrome icon's mask holds the AND mask on top and the XOR image below, so the icon is
    // half the bitmap's height.
    int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    if (cx <= 0) cx = width;
    if (cy <= 0) cy = height;
    // DI_NORMAL is DI_MASK together with DI_IMAGE. Flags with neither bit get both, while flags
    // with one keep what was asked.
    if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
    HDC src = CreateCompatibleDC(hdc);
    bool blended = false;
    if (info.hbmColor && (flags & DI_IMAGE)) {
        // An image with any alpha is blended with it (premultiplied first).
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        BITMAPINFO bi{};
        bi.bmiHeader =
            BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), colour.bmWidth, -colour.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint8_t> px(size_t(colour.bmWidth) * size_t(colour.bmHeight) * 4);
        GetDIBits(src, info.hbmColor, 0, UINT(colour.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
        bool alpha = false;
        // A single nonzero alpha byte makes the whole image blended.
        for (size_t i = 3; i < px.size() && !alpha; i += 4) alpha = px[i] != 0;
        if (alpha) {
            for (size_t i = 0; i + 3 < px.size(); i += 4)
                for (int c = 0; c < 3; ++c) px[i + size_t(c)] = uint8_t(px[i + size_t(c)] * px[i + 3] / 255);
            void* bits = nullptr;
            HBITMAP pre = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (pre && bits) {
                std::copy(px.begin(), px.end(), static_cast<uint8_t*>(bits));
                HGDIOBJ old = SelectObject(src, pre);
                BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                AlphaBlend(hdc, x, y, cx, cy, src, 0, 0, colour.bmWidth, colour.bmHeight, blend);
                SelectObject(src, old);
                blended = true;
            }
            if (pre) DeleteObject(pre);
        }
    }
    // Reached when there is no colour bitmap, DI_IMAGE is off, the image has no alpha, or the
    // premultiplied bitmap could not be created.
    if (!blended) {
        HGDIOBJ old = SelectObject(src, info.hbmMask);
        if (flags & DI_MASK) StretchBlt(hdc, x, y, cx, cy, src, 0, 0, width, height, SRCAND);
        if (flags & DI_IMAGE) {
            if (info.hbmColor) {
                SelectObject(src, info.hbmColor);
                StretchBlt(hdc, x, y, cx, cy, src, 0, 0, width, height, SRCINVERT);
            } else {
                // The XOR half of a monochrome mask starts at row height of the same bitmap.
                StretchBlt(hdc, x, y, cx, cy, src, 0, height, width, height, SRCINVERT);
            }
        }
        SelectObject(src, old);
    }
    DeleteDC(src);
    // GetIconInfo creates these bitmaps for the caller, so they are deleted here.
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return TRUE;
}

// Draws at the icon's natural size with both mask and image.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

namespace {

// What DrawState draws, in the target's font.
struct StateImage {
    // One of the DST_ values, taken from the low four bits of the DrawState flags; text is filled
    // only for the two text types.
    UINT type;
    std::u16string text;
    LPARAM lData;
    WPARAM wData;
    DRAWSTATEPROC proc;
};

// Text is drawn on one line and unclipped. DST_TEXT shows '&' literally, while DST_PREFIXTEXT
// underlines the following character unless DSS_HIDEPREFIX or DSS_PREFIXONLY change that.
UINT TextFormat(UINT type, UINT flags) {
    UINT format = DT_SINGLELINE | DT_NOCLIP | DT_LEFT | DT_TOP;
    if (type == DST_TEXT) format |= DT_NOPREFIX;
    if (flags & DSS_HIDEPREFIX) format |= DT_HIDEPREFIX;
    if (flags & DSS_PREFIXONLY) format |= DT_PREFIXONLY;
    return format;
}

// Gives the unscaled size of the image, used when cx or cy is zero or less; complex and unknown
// types measure as zero.
SIZE NaturalSize(HDC hdc, const StateImage& image) {
    SIZE size{0, 0};
    switch (image.type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT only measures into r and draws nothing.
        DrawTextW(hdc, image.text.c_str(), int(image.text.size()), &r, TextFormat(image.type, 0) | DT_CALCRECT);
        size = SIZE{r.right - r.left, r.bottom - r.top};
        break;
    }
    case DST_BITMAP: {
        BITMAP bm{};
        if (GetObjectW(reinterpret_cast<HGDIOBJ>(image.lData), sizeof bm, &bm)) size = SIZE{bm.bmWidth, bm.bmHeight};
        break;
    }
    case DST_ICON: {
        ICONINFO info{};
        if (GetIconInfo(reinterpret_cast<HICON>(image.lData), &info)) {
            BITMAP bm{};
            GetObjectW(info.hbmMask, sizeof bm, &bm);
            // Monochrome icons are halved here too, as in DrawIconEx.
            size = SIZE{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
        }
        break;
    }
    default:
        break;
    }
    return size;
}

// Draws the image with its top left at (x, y) of `dc`.
void Render(HDC dc, const StateImage& image, int x, int y, int cx, int cy, UINT flags) {
    // Text is drawn with a transparent background so only glyph pixels change, and the old mode is
    // restored. Bitmaps are copied unscaled and cropped to cx by cy.
    switch (image.type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
        RECT r{x, y, x + cx, y + cy};
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, image.text.c_str(), int(image.text.size()), &r, TextFormat(image.type, flags));
        SetBkMode(dc, oldMode);
        break;
    }
    case DST_BITMAP: {
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, reinterpret_cast<HGDIOBJ>(image.lData));
        BitBlt(dc, x, y, cx, cy, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        break;
    }
    case DST_ICON:
        DrawIconEx(dc, x, y, reinterpret_cast<HICON>(image.lData), cx, cy, 0, nullptr, DI_NORMAL);
        break;
    default:
        if (image.proc) {
            POINT old;
            // The viewport origin is shifted so the callback draws from (0, 0) within its cx by cy
            // area, and is then restored.
            OffsetViewportOrgEx(dc, x, y, &old);
            image.proc(dc, image.lData, image.wData, cx, cy);
            SetViewportOrgEx(dc, old.x, old.y, nullptr);
        }
        break;
    }
}

// Returns a solid brush's colour, or the fallback for a null, unreadable or non-solid brush.
COLORREF BrushColour(HBRUSH brush, COLORREF fallback) {
    LOGBRUSH lb{};
    if (brush && GetObjectW(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID) return lb.lbColor;
    return fallback;
}

// The image's shape (what it draws on white, in black for text) painted in
// `colour` at (x, y).
void PaintShape(HDC hdc, const std::vector<bool>& shape, int x, int y, int cx, int cy, COLORREF colour) {
    // Only pixels set in the row-major shape, cx per row, are painted; the rest of the target
    // stays as it was.
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            if (shape[size_t(j) * size_t(cx) + size_t(i)]) SetPixelV(hdc, x + i, y + j, colour);
}

// Draws directly when no effect flag is set. Otherwise it renders into a white scratch bitmap,
// reduces that to a shape, and repaints the shape in the effect's colours.
BOOL DrawStateImpl(HDC hdc, HBRUSH fore, const StateImage& image, int x, int y, int cx, int cy, UINT flags) {
    if (!hdc) return FALSE;
    const UINT type = image.type;
    // Types above DST_BITMAP are rejected, and so is DST_COMPLEX without a callback.
    if (type > DST_BITMAP || (type == DST_COMPLEX && !image.proc)) return FALSE;
    if (cx <= 0 || cy <= 0) {
        const SIZE natural = NaturalSize(hdc, image);
        if (cx <= 0) cx = natural.cx;
        if (cy <= 0) cy = natural.cy;
    }
    // When the size is still zero, text counts as success and any other type as failure.
    if (cx <= 0 || cy <= 0) return type == DST_TEXT || type == DST_PREFIXTEXT;  // empty text draws nothing
    constexpr int kMaxSide = 4096;
    // The cap bounds the scratch bitmap and the per-pixel loops to at most 4096 by 4096 pixels.
    if (cx > kMaxSide || cy > kMaxSide) return FALSE;
    if (!(flags & (DSS_DISABLED | DSS_MONO | DSS_UNION))) {
        Render(hdc, image, x, y, cx, cy, flags);
        return TRUE;
    }
    // The shape: rendered black-on-white into a scratch bitmap.
    HDC scratch = CreateCompatibleDC(hdc);
    HBITMAP bits = CreateCompatibleBitmap(hdc, cx, cy);
    if (!scratch || !bits) {
        if (scratch) DeleteDC(scratch);
        if (bits) DeleteObject(bits);
        return FALSE;
    }
    HGDIOBJ oldBits = SelectObject(scratch, bits);
    // Selecting the target's font makes scratch text lay out as it would on the target.
    HGDIOBJ oldFont = SelectObject(scratch, GetCurrentObject(hdc, OBJ_FONT));
    RECT all{0, 0, cx, cy};
    FillRect(scratch, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(scratch, RGB(0, 0, 0));
    Render(scratch, image, 0, 0, cx, cy, flags);
    // Pictures count every pixel that is not white; smoothed text only where
    // it is more ink than paper.
    const bool text = type == DST_TEXT || type == DST_PREFIXTEXT;
    std::vector<bool> shape(size_t(cx) * size_t(cy));
    for (int j = 0; j < cy; ++j) {
        for (int i = 0; i < cx; ++i) {
            const COLORREF c = GetPixel(scratch, i, j);
            // Luminance is weighted 30/59/11. Mid grey (128, 128, 128) gives 128, which is not
            // under 128, so a half-covered text pixel counts as paper.
            const int level = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
            shape[size_t(j) * size_t(cx) + size_t(i)] = text ? level < 128 : c != RGB(255, 255, 255);
        }
    }
    // The old objects are selected back before the bitmap and DC are deleted.
    SelectObject(scratch, oldFont);
    SelectObject(scratch, oldBits);
    DeleteObject(bits);
    DeleteDC(scratch);
    // The highlight is painted one pixel down and right first, then the shadow over it at the
    // original place, so the highlight shows only along the lower right edges.
    if (flags & DSS_DISABLED) {
        PaintShape(hdc, shape, x + 1, y + 1, cx, cy, GetSysColor(COLOR_3DHILIGHT));
        PaintShape(hdc, shape, x, y, cx, cy, GetSysColor(COLOR_3DSHADOW));
    } else {
        // DSS_MONO and DSS_UNION both paint the shape in one colour: the solid brush's, or else
        // the DC's text colour.
        PaintShape(hdc, shape, x, y, cx, cy, BrushColour(fore, GetTextColor(hdc)));
    }
    return TRUE;
}

}  // namespace

BOOL DrawStateW(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
    // The type comes from the low four bits, and the remaining flags go on with those bits
    // cleared.
    StateImage image{flags & 0x000F, {}, lData, wData, proc};
    if (image.type == DST_TEXT || image.type == DST_PREFIXTEXT) {
        const auto* text = reinterpret_cast<const WCHAR*>(lData);
        if (!text) return FALSE;
        // wData gives the length in UTF-16 units; zero means read to the terminator.
        image.text = wData ? std::u16string(text, wData) : std::u16string(text);
    }
    return DrawStateImpl(hdc, fore, image, x, y, cx, cy, flags & ~0x000Fu);
}

BOOL DrawStateA(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags) {
    StateImage image{flags & 0x000F, {}, lData, wData, proc};
    if (image.type == DST_TEXT || image.type == DST_PREFIXTEXT) {
        const auto* text = reinterpret_cast<const char*>(lData);
        if (!text) return FALSE;
        // wData counts GBK bytes, with zero meaning read to the terminator. Converting to UTF-16
        // lets both variants draw through the same path.
        image.text = platform::GbkToUtf16(wData ? std::string_view(text, wData) : std::string_view(text));
    }
    return DrawStateImpl(hdc, fore, image, x, y, cx, cy, flags & ~0x000Fu);
}
