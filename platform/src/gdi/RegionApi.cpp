// Region objects: creation, combination and queries.
#include "gdi/RegionObject.h"
#include "kernel/Fail.h"

#include "gdi/DeviceContext.h"
#include "gdi/Raster.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::gdi {

// Wraps the region in a new shared RegionObject and hands it to Gdi_Insert, whose result is
// returned as the HRGN.
HRGN Region_Insert(Region region) {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    return static_cast<HRGN>(Gdi_Insert(object));
}

}  // namespace platform::gdi

using namespace platform::gdi;

// Rect_Ordered makes corners given in any order yield the same rectangle.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return Region_Insert(Region(Rect_Ordered(left, top, right, bottom)));
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data) {
    // Any transform is refused. The header must fit within `size`, and nCount is checked by
    // division against the bytes after the header, so nCount times sizeof(RECT) cannot overflow.
    // For example, size 80 with dwSize 32 admits at most 3 RECTs of 16 bytes.
    if (transform || !data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
        data->rdh.dwSize > size || data->rdh.iType != RDH_RECTANGLES ||
        data->rdh.nCount > (size - data->rdh.dwSize) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECT> rects(data->rdh.nCount);
    if (!rects.empty())
        std::memcpy(rects.data(), reinterpret_cast<const uint8_t*>(data) + data->rdh.dwSize, rects.size() * sizeof(RECT));
    return Region_Insert(Region::FromRects(rects.data(), rects.size()));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    // A null rectangle fails with ERROR_INVALID_PARAMETER and no handle.
    if (!rect) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    return Region_Insert(Region::RoundRect(left, top, right, bottom, width, height));
}

// An ellipse is a round rectangle whose corner ellipses span the whole width and height.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return Region_Insert(Region::RoundRect(left, top, right, bottom, std::abs(right - left),
                                           std::abs(bottom - top)));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    RegionRef d = Gdi_Get<RegionObject>(dest);
    // src1 is looked up only once dest is valid.
    RegionRef a = d ? Gdi_Get<RegionObject>(src1) : nullptr;
    if (!d || !a) return ERROR;
    // RGN_COPY uses only src1; src2 is neither looked up nor checked.
    if (mode == RGN_COPY) {
        d->region = a->region;
        return d->region.Complexity();
    }
    // Relies on RGN_AND through RGN_DIFF being consecutive values.
    if (mode < RGN_AND || mode > RGN_DIFF) return Fail(ERROR_INVALID_PARAMETER, ERROR);
    RegionRef b = Gdi_Get<RegionObject>(src2);
    if (!b) return ERROR;
    // Combine builds a new region before the assignment, so dest may be the same handle as either
    // source.
    d->region = Region::Combine(a->region, b->region, mode);
    return d->region.Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    RegionRef r = Gdi_Get<RegionObject>(region);
    if (!r) return FALSE;
    r->region = Region(Rect_Ordered(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    RegionRef r = Gdi_Get<RegionObject>(region);
    if (!r) return ERROR;
    r->region.Offset(dx, dy);
    // The complexity is read after the move because pinning may change it.
    return r->region.Complexity();
}

int GetRgnBox(HRGN region, LPRECT rect) {
    RegionRef r = Gdi_Get<RegionObject>(region);
    if (!r || !rect) return ERROR;
    *rect = r->region.Bounds();
    return r->region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    RegionRef r = Gdi_Get<RegionObject>(region);
    // An invalid handle reads as FALSE, the same as a point outside the region.
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    RegionRef r = Gdi_Get<RegionObject>(region);
    if (!r || !rect) return FALSE;
    // The rectangle's corners are ordered first, and an empty rectangle never intersects.
    return r->region.Intersects(Rect_Ordered(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    RegionRef ra = Gdi_Get<RegionObject>(a);
    RegionRef rb = ra ? Gdi_Get<RegionObject>(b) : nullptr;
    // An invalid handle for either region returns ERROR rather than FALSE.
    if (!ra || !rb) return ERROR;
    return ra->region == rb->region ? TRUE : FALSE;
}

namespace {

BOOL FillRegionWith(HDC hdc, HRGN region, const BrushObject* brush) {
    DcRef dc = Dc_Get(hdc);
    RegionRef r = dc ? Gdi_Get<RegionObject>(region) : nullptr;
    if (!dc || !r) return FALSE;
    // A DC without a surface has nothing to paint, yet the call still succeeds.
    if (!dc->surface) return TRUE;
    // Index 0xF0 sets exactly the bits whose P input is 1, so each pixel takes the pattern (a
    // pattern copy). Each banded rectangle is mapped by the DC's ToSurface before filling.
    for (const RECT& rect : r->region.Rects()) Raster_Fill(*dc, dc->ToSurface(rect), brush, 0xF0);
    return TRUE;
}

}  // namespace

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    // The brush is checked before the DC, so an invalid brush fails without looking up the DC.
    BrushRef b = Gdi_Get<BrushObject>(brush);
    if (!b) return FALSE;
    return FillRegionWith(hdc, region, b.get());
}

BOOL PaintRgn(HDC hdc, HRGN region) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    // PaintRgn uses the brush currently selected into the DC.
    return FillRegionWith(hdc, region, dc->state.brush.get());
}
