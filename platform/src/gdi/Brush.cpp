// Brushes, pens, system colours and their stock objects.
#include "gdi/Brush.h"
#include "kernel/Fail.h"

#include "gdi/Bitmap.h"

#include "platform/Kernel.h"

#include <array>

namespace platform::gdi {

namespace {

// GetSysColor and GetSysColorBrush accept only indices 0 to 30 and return 0 or null outside that
// range. Both kSysColors and Stock::sysBrushes are sized by this count, so an initialiser list
// with too many colours will not compile, and one with too few leaves the trailing entries black.
constexpr int kSysColorCount = 31;

// The classic Windows scheme.
const std::array<COLORREF, kSysColorCount> kSysColors = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25 (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

// Every stock object is built together by TheStock, on the heap, and is never deleted, so the
// objects last for the whole process.
struct Stock {
    // This array is indexed directly by the GetStockObject brush index, so Brush_Stock depends on
    // WHITE_BRUSH being 0 and NULL_BRUSH being 5.
    std::array<BrushRef, 6> brushes;  // WHITE..NULL
    BrushRef dcBrush;
    // This array is indexed by the pen index minus WHITE_PEN, so WHITE_PEN, BLACK_PEN and NULL_PEN
    // map to 0, 1 and 2.
    std::array<PenRef, 3> pens;  // WHITE, BLACK, NULL
    PenRef dcPen;
    // Entry i is given sysColor i. BrushPixel then paints it through GetSysColor rather than
    // through its stored colour.
    std::array<BrushRef, kSysColorCount> sysBrushes;
};

// The brush returned here has no handle yet; each caller shown passes it to Gdi_Insert before
// handing it out.
BrushRef MakeBrush(UINT style, COLORREF color) {
    auto b = std::make_shared<BrushObject>();
    b->style = style;
    b->color = color;
    return b;
}

PenRef MakePen(UINT style, COLORREF color) {
    auto p = std::make_shared<PenObject>();
    p->style = style;
    p->color = color;
    return p;
}

// The lambda runs only on the first call. C++ makes a static local's initialisation thread-safe,
// so callers racing on that first call all see the same Stock.
Stock& TheStock() {
    static Stock* stock = [] {
        auto* s = new Stock;
        // The greys follow the order of the WHITE, LTGRAY, GRAY, DKGRAY and BLACK brush indices, 0
        // to 4.
        const COLORREF greys[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                   RGB(64, 64, 64), RGB(0, 0, 0)};
        for (int i = 0; i < 5; ++i) s->brushes[size_t(i)] = MakeBrush(BS_SOLID, greys[i]);
        s->brushes[5] = MakeBrush(BS_NULL, 0);
        // This colour is never painted, because the dcBrush flag makes BrushPixel use the DC's
        // dcBrushColor instead.
        s->dcBrush = MakeBrush(BS_SOLID, RGB(255, 255, 255));
        s->dcBrush->dcBrush = true;
        s->pens[0] = MakePen(PS_SOLID, RGB(255, 255, 255));
        s->pens[1] = MakePen(PS_SOLID, RGB(0, 0, 0));
        s->pens[2] = MakePen(PS_NULL, 0);
        // As with the DC brush, the dcPen flag makes PenPixel use the DC's dcPenColor rather than
        // this colour.
        s->dcPen = MakePen(PS_SOLID, 0);
        s->dcPen->dcPen = true;
        for (int i = 0; i < kSysColorCount; ++i) {
            s->sysBrushes[size_t(i)] = MakeBrush(BS_SOLID, kSysColors[size_t(i)]);
            s->sysBrushes[size_t(i)]->sysColor = i;
        }
        // Registration sits inside the one-time initialiser, so each stock object is inserted
        // exactly once however often TheStock is called.
        for (auto& b : s->brushes) Gdi_Insert(b, true);
        for (auto& p : s->pens) Gdi_Insert(p, true);
        for (auto& b : s->sysBrushes) Gdi_Insert(b, true);
        Gdi_Insert(s->dcBrush, true);
        Gdi_Insert(s->dcPen, true);
        return s;
    }();
    return *stock;
}

}  // namespace

// DC_BRUSH lies outside the 0..5 range, so it is checked separately. Pen, font and any other
// indices give null.
BrushRef Brush_Stock(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return TheStock().brushes[size_t(index)];
    if (index == DC_BRUSH) return TheStock().dcBrush;
    return nullptr;
}

// Subtracting WHITE_PEN turns the three pen indices into array slots; BLACK_PEN, for example,
// lands on pens[1].
PenRef Pen_Stock(int index) {
    if (index >= WHITE_PEN && index <= NULL_PEN) return TheStock().pens[size_t(index - WHITE_PEN)];
    if (index == DC_PEN) return TheStock().dcPen;
    return nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;

// The table is const, so a system colour brush always paints exactly this value. An out-of-range
// index gives 0, which is black.
DWORD GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    return kSysColors[size_t(index)];
}

// This returns the shared stock brush for the index rather than a new brush; an out-of-range index
// gives null.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColorCount) return nullptr;
    return static_cast<HBRUSH>(TheStock().sysBrushes[size_t(index)]->Handle());
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(Gdi_Insert(MakeBrush(BS_SOLID, color)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    switch (brush->lbStyle) {
    case BS_SOLID:
    case BS_HATCHED:  // FIXME: hatches paint solid in their colour.
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
        return static_cast<HBRUSH>(Gdi_Insert(MakeBrush(BS_NULL, 0)));
    case BS_PATTERN:
        // For BS_PATTERN, lbHatch carries the bitmap handle.
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    // A handle that Gdi_Get does not resolve to a bitmap gives null without setting an error.
    if (!bm) return nullptr;
    // The brush keeps its own copy, so the bitmap may be deleted afterwards.
    const Surface& src = *bm->surface;
    // A mono source stays mono; every other source format is copied as 32-bit RGB.
    SurfaceRef copy = Surface::Create(src.Width(), src.Height(),
                                      src.IsMono() ? PixelFormat::Mono() : PixelFormat::Rgb32(), 4);
    if (!copy) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    // A single buffer, one source row wide, is reused as each row goes through FetchRow and then
    // StoreRow.
    std::vector<uint32_t> row(size_t(src.Width()));
    for (int32_t y = 0; y < src.Height(); ++y) {
        src.FetchRow(0, y, src.Width(), row.data());
        copy->StoreRow(0, y, src.Width(), row.data());
    }
    auto brush = MakeBrush(BS_PATTERN, 0);
    brush->pattern = copy;
    return static_cast<HBRUSH>(Gdi_Insert(brush));
}

// Bits outside PS_STYLE_MASK are dropped, and any style above PS_INSIDEFRAME is rejected. A width
// below 1, including 0 and negative values, becomes 1.
HPEN CreatePen(int style, int width, COLORREF color) {
    int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    auto pen = MakePen(UINT(kind), color);
    pen->width = width < 1 ? 1 : width;
    return static_cast<HPEN>(Gdi_Insert(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // Only lopnWidth.x is used as the pen width; lopnWidth.y is ignored.
    return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}
