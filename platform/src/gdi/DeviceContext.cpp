// Device contexts: creation, state, selection and the virtual screen.
#include "gdi/DeviceContext.h"

#include "gdi/Palette.h"
#include "gdi/RegionObject.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform::gdi {

namespace {

// One virtual screen is shared by every screen DC, and the lock guards all of its fields. width
// and height hold the requested size; the surface is rebuilt to match only when Screen_Surface
// next runs.
struct Screen {
    std::mutex lock;
    SurfaceRef surface;
    int width = 1024;
    int height = 768;
};

// The screen is allocated on first use and never deleted.
Screen& TheScreen() {
    static auto* screen = new Screen;
    return *screen;
}

// This compares squared distances to black and to white, and ties go to black. For 0x808080,
// toBlack is 3*128*128=49152 and toWhite is 3*127*127=48387, so the pixel becomes white.
uint32_t NearestMono(uint32_t pixel) {
    uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Nearer to white than to black by the same distance the surfaces use.
    uint32_t toBlack = r * r + g * g + b * b;
    uint32_t toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
    return toWhite < toBlack ? 0xFFFFFF : 0;
}

}  // namespace

// After a resize, the next call makes a fresh surface filled with the desktop colour, while
// surfaces already handed out keep their old size. If creation fails it returns null and tries
// again on the next call.
SurfaceRef Screen_Surface() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.surface || s.surface->Width() != s.width || s.surface->Height() != s.height) {
        s.surface = Surface::Create(s.width, s.height, PixelFormat::Rgb32(), 4);
        if (s.surface) {
            // The classic desktop colour.
            uint32_t desktop = PixelFromColor(RGB(58, 110, 165));
            for (int32_t y = 0; y < s.height; ++y) std::fill_n(s.surface->Row32(y), s.width, desktop);
        }
    }
    return s.surface;
}

SIZE Screen_Size() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    return SIZE{s.width, s.height};
}

// Each side is clamped to 1..16384; no surface is touched until Screen_Surface is next called.
void Screen_Resize(int width, int height) {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    s.width = std::clamp(width, 1, 16384);
    s.height = std::clamp(height, 1, 16384);
}

namespace {
// Relaxed ordering is used because the depth is a lone value that no other data depends on.
std::atomic<int> g_screenDepth{32};
}

int Screen_Depth() { return g_screenDepth.load(std::memory_order_relaxed); }

void Screen_SetDepth(int bitsPerPixel) { g_screenDepth.store(bitsPerPixel, std::memory_order_relaxed); }

// This gives back the selection count held by the current state and by each saved state. It pairs
// with the increments in CreateCompatibleDC, SelectObject and SaveDC.
DeviceContext::~DeviceContext() {
    if (state.bitmap) --state.bitmap->surface->selectedCount;
    for (DcState& s : saved) {
        if (s.bitmap) --s.bitmap->surface->selectedCount;
    }
}

// The offset is viewport origin minus window origin plus the DC origin, summed in 64 bits before
// pinning. For example, with viewportOrg (0,0), windowOrg (10,10) and origin (100,0), the logical
// rectangle (20,20)-(30,30) becomes (110,10)-(120,20).
RECT DeviceContext::ToSurface(const RECT& r) const {
    const int64_t ox = int64_t(state.viewportOrg.x) - state.windowOrg.x + origin.x;
    const int64_t oy = int64_t(state.viewportOrg.y) - state.windowOrg.y + origin.y;
    return RECT{Coord_Pin(int64_t(std::min(r.left, r.right)) + ox), Coord_Pin(int64_t(std::min(r.top, r.bottom)) + oy),
                Coord_Pin(int64_t(std::max(r.left, r.right)) + ox), Coord_Pin(int64_t(std::max(r.top, r.bottom)) + oy)};
}

int32_t DeviceContext::SurfaceX(int64_t x) const { return Coord_Pin(x + OffsetX()); }
int32_t DeviceContext::SurfaceY(int64_t y) const { return Coord_Pin(y + OffsetY()); }

// The result stays cached while m_clipValid is set, and a DC with no surface gives an empty
// region. Otherwise the region starts as the surface bounds, is cut to systemClip when one is set,
// and is then intersected with the user clip shifted by origin.
const Region& DeviceContext::ClipRegion() {
    if (m_clipValid) return m_clip;
    m_clip = Region();
    m_clipValid = true;
    if (!surface) return m_clip;
    const RECT bounds{0, 0, surface->Width(), surface->Height()};
    Region visible = systemClip ? systemClip->Intersect(bounds) : Region(bounds);
    if (state.clip) {
        Region user = *state.clip;
        user.Offset(origin.x, origin.y);
        visible = Region::Combine(visible, user, RGN_AND);
    }
    m_clip = std::move(visible);
    return m_clip;
}

uint32_t DeviceContext::ResolveColor(COLORREF color) const {
    uint32_t pixel;
    // A high byte of 1 marks a palette index in the low 16 bits. An index past the palette's end
    // gives black.
    if ((color & 0xFF000000u) == 0x01000000u) {
        // PALETTEINDEX: an entry of the selected (or default) palette.
        PaletteRef pal = state.palette ? Gdi_Get<PaletteObject>(state.palette) : nullptr;
        if (!pal) pal = Palette_Default();
        size_t index = color & 0xFFFF;
        const PALETTEENTRY e = index < pal->entries.size() ? pal->entries[index] : PALETTEENTRY{0, 0, 0, 0};
        pixel = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    } else {
        // Any other high byte is masked off and the value is treated as a plain RGB colour.
        pixel = PixelFromColor(color & 0x00FFFFFF);
    }
    // Mono DCs snap every colour to black or white.
    return IsMono() ? NearestMono(pixel) : pixel;
}

// The DC brush colour takes precedence, then a system colour, then the brush's own colour.
uint32_t DeviceContext::BrushPixel(const BrushObject& brush) const {
    if (brush.dcBrush) return ResolveColor(state.dcBrushColor);
    if (brush.sysColor >= 0) return ResolveColor(GetSysColor(brush.sysColor));
    return ResolveColor(brush.color);
}

uint32_t DeviceContext::PenPixel(const PenObject& pen) const {
    return ResolveColor(pen.dcPen ? state.dcPenColor : pen.color);
}

DcRef Dc_Get(HDC hdc) { return Gdi_Get<DeviceContext>(hdc); }

HDC Dc_Insert(const DcRef& dc) { return static_cast<HDC>(Gdi_Insert(dc)); }

// This sets a white brush, a black pen, the system font and the default palette. It sets no
// bitmap, so no selection count is taken here.
void Dc_InitDefaults(DeviceContext& dc) {
    dc.state.brush = Brush_Stock(WHITE_BRUSH);
    dc.state.pen = Pen_Stock(BLACK_PEN);
    dc.state.font = Font_Stock(SYSTEM_FONT);
    dc.state.palette = static_cast<HPALETTE>(Palette_Default()->Handle());
}

// A screen DC has no bitmap, so selectedCount is never touched for it. It returns null if the
// screen surface or the handle insertion fails.
DcRef Dc_CreateScreen() {
    auto dc = std::make_shared<DeviceContext>(DcKind::Screen);
    Dc_InitDefaults(*dc);
    dc->surface = Screen_Surface();
    if (!dc->surface || !Dc_Insert(dc)) return nullptr;
    return dc;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

// The DC of `hdc` or a failure value; shortens the attribute entry points.
template <class T, class F>
T WithDc(HDC hdc, T failed, F&& f) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return failed;
    return f(*dc);
}

}  // namespace

// A null hdc is accepted, but an unknown non-null handle fails. The new DC starts on the default
// bitmap and takes one count on its surface, which the destructor gives back.
HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !Dc_Get(hdc)) return nullptr;
    auto dc = std::make_shared<DeviceContext>(DcKind::Memory);
    Dc_InitDefaults(*dc);
    dc->state.bitmap = Bitmap_Default();
    dc->surface = dc->state.bitmap->surface;
    ++dc->surface->selectedCount;
    return Dc_Insert(dc);
}

// This only removes the handle. The selection counts are returned by the destructor once the last
// DcRef is released.
BOOL DeleteDC(HDC hdc) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return FALSE;
    Gdi_Remove(hdc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return nullptr;
    ObjectRef obj = Gdi_Find(object);
    if (!obj) return nullptr;
    DcState& s = dc->state;
    switch (obj->Kind()) {
    case ObjectKind::Brush: {
        HGDIOBJ old = s.brush ? s.brush->Handle() : nullptr;
        s.brush = std::static_pointer_cast<BrushObject>(obj);
        return old;
    }
    case ObjectKind::Pen: {
        HGDIOBJ old = s.pen ? s.pen->Handle() : nullptr;
        s.pen = std::static_pointer_cast<PenObject>(obj);
        return old;
    }
    case ObjectKind::Font: {
        HGDIOBJ old = s.font ? s.font->Handle() : nullptr;
        s.font = std::static_pointer_cast<FontObject>(obj);
        return old;
    }
    case ObjectKind::Bitmap: {
        if (dc->kind != DcKind::Memory) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto bitmap = std::static_pointer_cast<BitmapObject>(obj);
        // Selecting the bitmap that is already selected returns its own handle and leaves the
        // counts unchanged.
        if (bitmap == s.bitmap) return object;
        // A bitmap lives in one DC at a time (the stock bitmap in any number),
        // claimed in one step so two threads cannot both take it.
        if (bitmap->IsStock()) {
            ++bitmap->surface->selectedCount;
        } else if (int free = 0; !bitmap->surface->selectedCount.compare_exchange_strong(free, 1)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The old bitmap's count is dropped only after the new one is claimed, so a rejected
        // selection leaves the DC unchanged.
        HGDIOBJ old = s.bitmap->Handle();
        --s.bitmap->surface->selectedCount;
        s.bitmap = bitmap;
        dc->surface = bitmap->surface;
        dc->ClipChanged();
        return old;
    }
    case ObjectKind::Region: {
        // The clip complexity is returned cast to a handle, as in Win32.
        int result = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result));
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    return WithDc(hdc, HGDIOBJ{nullptr}, [&](DeviceContext& dc) -> HGDIOBJ {
        switch (type) {
        case OBJ_PEN: return dc.state.pen ? dc.state.pen->Handle() : nullptr;
        case OBJ_BRUSH: return dc.state.brush ? dc.state.brush->Handle() : nullptr;
        case OBJ_FONT: return dc.state.font ? dc.state.font->Handle() : nullptr;
        case OBJ_PAL: return dc.state.palette;
        case OBJ_BITMAP: return dc.state.bitmap ? dc.state.bitmap->Handle() : nullptr;
        default: return nullptr;
        }
    });
}

// Each saved copy holds its own count on its bitmap, released by RestoreDC or the destructor. It
// returns the new depth, which is 1 for the first save.
int SaveDC(HDC hdc) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        dc.saved.push_back(dc.state);
        if (dc.state.bitmap) ++dc.state.bitmap->surface->selectedCount;
        return static_cast<int>(dc.saved.size());
    });
}

BOOL RestoreDC(HDC hdc, int savedIndex) {
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) -> BOOL {
        int depth = static_cast<int>(dc.saved.size());
        // A negative index counts back from the top. With depth 3, -1 gives 3 and -3 gives 1,
        // while -4 gives 0 and is rejected.
        int target = savedIndex < 0 ? depth + savedIndex + 1 : savedIndex;
        if (target < 1 || target > depth) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The current state's count is released before it is overwritten. The restored state
        // brings back the count taken when it was saved, and the loop below releases the counts of
        // the deeper states being discarded.
        if (dc.state.bitmap) --dc.state.bitmap->surface->selectedCount;
        dc.state = dc.saved[size_t(target - 1)];
        for (size_t i = size_t(target); i < dc.saved.size(); ++i) {
            if (dc.saved[i].bitmap) --dc.saved[i].bitmap->surface->selectedCount;
        }
        dc.saved.resize(size_t(target - 1));
        // Screen DCs have no bitmap and keep their current surface.
        if (dc.state.bitmap) dc.surface = dc.state.bitmap->surface;
        dc.ClipChanged();
        return TRUE;
    });
}

int GetDeviceCaps(HDC hdc, int index) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    SIZE screen = Screen_Size();
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // At 96 dpi a 1024-pixel width gives 1024*254/960 = 270 millimetres, rounded down.
    case HORZSIZE: return screen.cx * 254 / 960;  // millimetres at 96 dpi
    case VERTSIZE: return screen.cy * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES: return screen.cx;
    case VERTRES:
    case DESKTOPVERTRES: return screen.cy;
    case BITSPIXEL: return Screen_Depth();  // the device's depth, for memory DCs too
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.state.textColor, color); });
}
COLORREF GetTextColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return dc.state.textColor; });
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.state.bkColor, color); });
}
COLORREF GetBkColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return dc.state.bkColor; });
}
int SetBkMode(HDC hdc, int mode) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        if (mode != TRANSPARENT && mode != OPAQUE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return std::exchange(dc.state.bkMode, mode);
    });
}
int GetBkMode(HDC hdc) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) { return dc.state.bkMode; });
}
UINT SetTextAlign(HDC hdc, UINT align) {
    return WithDc(hdc, UINT{GDI_ERROR}, [&](DeviceContext& dc) { return std::exchange(dc.state.textAlign, align); });
}
UINT GetTextAlign(HDC hdc) {
    return WithDc(hdc, UINT{GDI_ERROR}, [&](DeviceContext& dc) { return dc.state.textAlign; });
}
int SetStretchBltMode(HDC hdc, int mode) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        if (mode < BLACKONWHITE || mode > HALFTONE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return std::exchange(dc.state.stretchMode, mode);
    });
}
int GetStretchBltMode(HDC hdc) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) { return dc.state.stretchMode; });
}
int SetROP2(HDC hdc, int rop2) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return std::exchange(dc.state.rop2, rop2);
    });
}
int GetROP2(HDC hdc) {
    return WithDc(hdc, 0, [&](DeviceContext& dc) { return dc.state.rop2; });
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.state.dcBrushColor, color); });
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.state.dcPenColor, color); });
}

namespace {

// The member pointer selects which point to change, and previous receives the old value before the
// change. In relative mode the offset is added in 64 bits before pinning.
BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT previous, bool relative) {
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) -> BOOL {
        POINT& p = dc.state.*field;
        if (previous) *previous = p;
        // Origins stay within +-2^28 so coordinate arithmetic cannot overflow.
        static constexpr int64_t kLimit = int64_t{1} << 28;
        auto pin = [](int64_t v) { return static_cast<LONG>(std::clamp(v, -kLimit, kLimit)); };
        if (relative) {
            p = POINT{pin(int64_t(p.x) + x), pin(int64_t(p.y) + y)};
        } else {
            p = POINT{pin(x), pin(y)};
        }
        return TRUE;
    });
}

BOOL GetPoint(HDC hdc, POINT DcState::*field, LPPOINT out) {
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) -> BOOL {
        // A null output pointer fails with ERROR_INVALID_PARAMETER.
        if (!out) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *out = dc.state.*field;
        return TRUE;
    });
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return SetPoint(hdc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) { return GetPoint(hdc, &DcState::viewportOrg, origin); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
    return SetPoint(hdc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return SetPoint(hdc, &DcState::windowOrg, x, y, previous, false);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin) { return GetPoint(hdc, &DcState::windowOrg, origin); }
// The brush origin passes through the same pinning as the window and viewport origins.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return SetPoint(hdc, &DcState::brushOrg, x, y, previous, false);
}
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position) { return GetPoint(hdc, &DcState::position, position); }
