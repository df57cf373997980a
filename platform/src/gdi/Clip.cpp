// Clip regions of device contexts.
#include "gdi/DeviceContext.h"
#include "kernel/Fail.h"
#include "gdi/RegionObject.h"

#include "platform/Kernel.h"

#include <algorithm>

using namespace platform::gdi;

namespace {

// The DC's clip in device coordinates, or the whole visible area when it
// has none.
Region EffectiveClip(DeviceContext& dc) {
    // ClipRegion holds surface coordinates, which include the DC's origin; subtracting the origin
    // turns them into device coordinates. For example, with origin (10,20), a surface clip of
    // (10,20)-(110,70) becomes (0,0)-(100,50).
    Region visible = dc.ClipRegion();
    visible.Offset(-dc.origin.x, -dc.origin.y);
    return visible;
}

// ClipChanged is called before the clip is read, so the complexity returned is that of the clip
// just set.
int ClipResult(DeviceContext& dc) {
    dc.ClipChanged();
    return EffectiveClip(dc).Complexity();
}

// The corners are sorted, so a rectangle given right to left still works, and the sums are done in
// 64 bits before Coord_Pin. The DC origin is left out because state.clip is kept in device
// coordinates; ClipRegion adds the origin later.
RECT LogicalToDevice(const DeviceContext& dc, int left, int top, int right, int bottom) {
    const int64_t ox = int64_t(dc.state.viewportOrg.x) - dc.state.windowOrg.x;
    const int64_t oy = int64_t(dc.state.viewportOrg.y) - dc.state.windowOrg.y;
    return RECT{Coord_Pin(std::min(left, right) + ox), Coord_Pin(std::min(top, bottom) + oy),
                Coord_Pin(std::max(left, right) + ox), Coord_Pin(std::max(top, bottom) + oy)};
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return ERROR;
    // A null region removes the clip only with RGN_COPY; any other mode with a null region is an
    // error.
    if (!region) {
        if (mode != RGN_COPY) return Fail(ERROR_INVALID_PARAMETER, ERROR);
        dc->state.clip.reset();
        return ClipResult(*dc);
    }
    RegionRef r = Gdi_Get<RegionObject>(region);
    if (!r) return ERROR;
    if (mode == RGN_COPY) {
        // The DC keeps its own copy of the region's value, so later changes to the region object
        // do not affect the clip.
        dc->state.clip = r->region;
    } else if (mode >= RGN_AND && mode <= RGN_DIFF) {
        // Without a clip region the DC's whole area takes part.
        Region current = dc->state.clip ? *dc->state.clip : EffectiveClip(*dc);
        dc->state.clip = Region::Combine(current, r->region, mode);
    } else {
        return Fail(ERROR_INVALID_PARAMETER, ERROR);
    }
    return ClipResult(*dc);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return ERROR;
    Region current = dc->state.clip ? *dc->state.clip : EffectiveClip(*dc);
    dc->state.clip = Region::Combine(current, Region(LogicalToDevice(*dc, left, top, right, bottom)), RGN_DIFF);
    return ClipResult(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return ERROR;
    Region current = dc->state.clip ? *dc->state.clip : EffectiveClip(*dc);
    dc->state.clip = Region::Combine(current, Region(LogicalToDevice(*dc, left, top, right, bottom)), RGN_AND);
    return ClipResult(*dc);
}

// With no clip region set, only the result is recomputed.
int OffsetClipRgn(HDC hdc, int dx, int dy) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return ERROR;
    if (dc->state.clip) dc->state.clip->Offset(dx, dy);
    return ClipResult(*dc);
}

// This returns -1 for a bad DC or region, and 0 when no clip is set, leaving the region unchanged.
// Otherwise it copies the clip, in device coordinates, into the region and returns 1.
int GetClipRgn(HDC hdc, HRGN region) {
    DcRef dc = Dc_Get(hdc);
    RegionRef r = dc ? Gdi_Get<RegionObject>(region) : nullptr;
    if (!dc || !r) return -1;
    if (!dc->state.clip) return 0;
    r->region = *dc->state.clip;
    return 1;
}

int GetClipBox(HDC hdc, LPRECT rect) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !rect) return ERROR;
    Region visible = EffectiveClip(*dc);
    RECT box = visible.Bounds();
    // Device to logical.
    const int ox = dc->state.viewportOrg.x - dc->state.windowOrg.x;
    const int oy = dc->state.viewportOrg.y - dc->state.windowOrg.y;
    *rect = RECT{box.left - ox, box.top - oy, box.right - ox, box.bottom - oy};
    return visible.Complexity();
}

// ToSurface sorts the rectangle and adds the same offsets the clip rectangles carry. The first
// clip rectangle that overlaps it gives TRUE.
BOOL RectVisible(HDC hdc, const RECT* rect) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = dc->ToSurface(*rect);
    for (const RECT& clip : dc->ClipRects()) {
        if (!Rect_Empty(Rect_Intersect(clip, r))) return TRUE;
    }
    return FALSE;
}

// The right and bottom edges of each clip rectangle are exclusive.
BOOL PtVisible(HDC hdc, int x, int y) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    const int32_t sx = dc->SurfaceX(x), sy = dc->SurfaceY(y);
    for (const RECT& clip : dc->ClipRects()) {
        if (sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom) return TRUE;
    }
    return FALSE;
}
