// Device contexts: where drawing goes and with what.
//
// A DC draws on a surface. Logical coordinates become device coordinates
// through the viewport and window origins; device coordinates become surface
// coordinates through `origin` (non-zero for a child window drawing into its
// top-level window's surface). The pixels a DC may touch are the system clip
// (the window's visible area, or the whole surface) intersected with the
// caller's clip region, which is kept in device coordinates as on Windows.
#pragma once

#include "gdi/Bitmap.h"
#include "gdi/Brush.h"
#include "gdi/Font.h"
#include "gdi/GdiObject.h"
#include "gdi/Region.h"

#include <optional>
#include <vector>

namespace platform::gdi {

enum class DcKind { Memory, Screen, Window };

// Everything SaveDC keeps.
struct DcState {
    BitmapRef bitmap;  // memory DCs only
    BrushRef brush;
    PenRef pen;
    FontRef font;
    HPALETTE palette = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int stretchMode = BLACKONWHITE;
    int rop2 = R2_COPYPEN;
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT brushOrg{0, 0};
    POINT position{0, 0};
    std::optional<Region> clip;  // device coordinates
};

class DeviceContext final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Dc;
    explicit DeviceContext(DcKind k) : GdiObject(kKind), kind(k) {}
    ~DeviceContext() override;

    const DcKind kind;
    HWND window = nullptr;  // window DCs
    DcState state;
    std::vector<DcState> saved;
    SurfaceRef surface;
    POINT origin{0, 0};                 // device (0,0) on the surface
    std::optional<Region> systemClip;   // surface coordinates; none = the whole surface

    // Logical to surface coordinates. Origins are kept within +-2^28, so
    // these sums stay far from overflowing.
    int32_t OffsetX() const { return state.viewportOrg.x - state.windowOrg.x + origin.x; }
    int32_t OffsetY() const { return state.viewportOrg.y - state.windowOrg.y + origin.y; }
    // Logical rectangle to surface coordinates, normalised.
    RECT ToSurface(const RECT& logical) const;
    // A logical coordinate on the surface, pinned (Coord_Pin) so that what
    // callers add to it stays far from overflowing.
    int32_t SurfaceX(int64_t x) const;
    int32_t SurfaceY(int64_t y) const;

    // The rectangles drawing may touch, in surface coordinates.
    const std::vector<RECT>& ClipRects() { return ClipRegion().Rects(); }
    // The same as a region.
    const Region& ClipRegion();
    void ClipChanged() { m_clipValid = false; }
    bool IsMono() const { return surface && surface->IsMono(); }

    // A colour as this DC's surface would show it (black or white on a
    // monochrome surface), as a 0x00RRGGBB pixel.
    uint32_t ResolveColor(COLORREF color) const;
    // The colour a brush paints here (solid brushes; null brushes paint nothing).
    uint32_t BrushPixel(const BrushObject& brush) const;
    uint32_t PenPixel(const PenObject& pen) const;

private:
    bool m_clipValid = false;
    Region m_clip;
};
using DcRef = std::shared_ptr<DeviceContext>;

// The DC of a handle, with ERROR_INVALID_HANDLE set when there is none.
DcRef Dc_Get(HDC hdc);
HDC Dc_Insert(const DcRef& dc);
// Gives a new DC the stock pen, brush, font and palette.
void Dc_InitDefaults(DeviceContext& dc);
// A DC on the virtual screen (GetDC(NULL)).
DcRef Dc_CreateScreen();

// The virtual screen's desktop surface (32-bit, the configured size).
SurfaceRef Screen_Surface();
SIZE Screen_Size();
void Screen_Resize(int width, int height);
// The depth the screen reports (GetDeviceCaps BITSPIXEL) and gives device
// bitmaps made for it; its own surface stays 32-bit.
int Screen_Depth();
void Screen_SetDepth(int bitsPerPixel);

}  // namespace platform::gdi
