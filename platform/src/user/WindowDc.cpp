// Window DCs and snapshots of windows and of the virtual screen.
#include "user/WindowDc.h"
#include "kernel/Fail.h"
#include "window/WindowHooks.h"

#include "gdi/DeviceContext.h"
#include "gdi/PngWriter.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <cstring>

namespace platform::user {

using namespace platform::window;

// Reads the root's surface, the origin and the visible region together under one window lock. The
// result becomes the DC's system clip. Without a root surface the DC is dropped unregistered and
// null is returned with ERROR_NOT_ENOUGH_MEMORY.
HDC User_MakeWindowDc(const WindowRef& window, bool clientOnly, const gdi::Region* limit) {
    auto dc = std::make_shared<gdi::DeviceContext>(gdi::DcKind::Window);
    gdi::Dc_InitDefaults(*dc);
    dc->window = window->handle;
    {
        WindowLockGuard guard(Window_Lock());
        WindowRef root = User_RootLocked(window);
        dc->surface = User_SurfaceLocked(root);
        dc->origin = User_SurfaceOriginLocked(window, clientOnly);
        gdi::Region visible = User_VisibleRegionLocked(window, clientOnly);
        if (limit) {
            gdi::Region l = *limit;
            // Moves `limit` into surface coordinates to match `visible`; with origin (8,30), a
            // limit rect (0,0,10,10) becomes (8,30,18,40).
            l.Offset(dc->origin.x, dc->origin.y);
            visible = gdi::Region::Combine(visible, l, RGN_AND);
        }
        dc->systemClip = visible;
        // While presenting, the bounds of the whole visible area are noted on the root's data when
        // the DC is made, before anything is drawn.
        if (Window_Presenting()) User_NoteDrawnLocked(User_DataLocked(*root), visible.Bounds());
    }
    if (!dc->surface) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    return gdi::Dc_Insert(dc);
}

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;

// A null handle gives a screen DC; a handle that is not a window gives null.
HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        platform::gdi::DcRef screen = platform::gdi::Dc_CreateScreen();
        return screen ? static_cast<HDC>(screen->Handle()) : nullptr;
    }
    WindowRef window = Window_Get(hwnd);
    return window ? User_MakeWindowDc(window, true, nullptr) : nullptr;
}

// Same as GetDC but covering the whole window rather than only its client area.
HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return GetDC(nullptr);
    WindowRef window = Window_Get(hwnd);
    return window ? User_MakeWindowDc(window, false, nullptr) : nullptr;
}

// The window argument is ignored; memory DCs and unknown handles are refused with 0, and any other
// DC's handle is removed.
int ReleaseDC(HWND, HDC hdc) {
    platform::gdi::DcRef dc = platform::gdi::Dc_Get(hdc);
    if (!dc || dc->kind == platform::gdi::DcKind::Memory) return 0;
    platform::gdi::Gdi_Remove(hdc);
    return 1;
}

namespace platform {

// On the window's own thread pending paints run first so they reach the surface; from another
// thread the surface is captured as it stands.
bool SnapshotWindowPng(HWND hwnd, const std::string& path) {
    WindowRef window = Window_Get(hwnd);
    if (!window) return false;
    if (window->threadId == GetCurrentThreadId()) User_PaintTree(hwnd);
    gdi::SurfaceRef surface;
    RECT area;
    {
        WindowLockGuard guard(Window_Lock());
        surface = User_SurfaceLocked(User_RootLocked(window));
        POINT origin = User_SurfaceOriginLocked(window, false);
        RECT r = User_ScreenRectLocked(*window);
        // The window's extent placed at its origin on the root surface; origin (10,20) with a
        // 300x200 window gives (10,20,310,220).
        area = RECT{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)};
    }
    if (!surface) return false;
    // Clipped to the surface, so on a 200-wide surface that area's right edge becomes 200.
    area = gdi::Rect_Intersect(area, RECT{0, 0, surface->Width(), surface->Height()});
    if (gdi::Rect_Empty(area)) return Fail(ERROR_INVALID_PARAMETER, false);
    return gdi::Png_WriteRegion(*surface, area, path);
}

bool SnapshotScreenPng(const std::string& path) {
    gdi::SurfaceRef desktop = gdi::Screen_Surface();
    if (!desktop) return false;
    // A separate copy, so compositing windows never writes into the desktop's own surface.
    gdi::SurfaceRef screen = gdi::Surface::Create(desktop->Width(), desktop->Height(), gdi::PixelFormat::Rgb32(), 4);
    if (!screen) return false;
    for (int32_t y = 0; y < screen->Height(); ++y) {
        // Each row copies Width×4 bytes, one 32-bit pixel per column in both surfaces.
        std::memcpy(screen->Row32(y), desktop->Row32(y), size_t(screen->Width()) * 4);
    }
    const RECT bounds{0, 0, screen->Width(), screen->Height()};
    {
        WindowLockGuard guard(Window_Lock());
        const std::vector<HWND>& order = Window_TopLevelLocked();
        // Bottom first, so windows above cover those below.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            WindowRef w = Window_FindLocked(*it);
            if (!w || !User_ShownLocked(*w)) continue;
            gdi::SurfaceRef s = User_SurfaceLocked(w);
            if (!s) continue;
            const RECT r = User_ScreenRectLocked(*w);
            // The extent comes from the window's surface size, placed at its screen position.
            gdi::Region shows(RECT{r.left, r.top, r.left + s->Width(), r.top + s->Height()});
            const WindowUser& data = User_DataLocked(*w);
            if (data.windowRegion) {
                gdi::Region own = *data.windowRegion;
                // The window region is in window coordinates and is shifted to screen coordinates
                // here.
                own.Offset(r.left, r.top);
                shows = gdi::Region::Combine(shows, own, RGN_AND);
            }
            shows = shows.Intersect(bounds);
            for (const RECT& part : shows.Rects()) {
                for (int32_t y = part.top; y < part.bottom; ++y) {
                    // Source row and column are relative to the window; for a window at (100,50)
                    // and a part starting at (120,60), copying starts at source row 10, column 20.
                    std::memcpy(screen->Row32(y) + part.left, s->Row32(y - r.top) + (part.left - r.left),
                                size_t(part.right - part.left) * 4);
                }
            }
        }
    }
    return gdi::Png_WriteRegion(*screen, bounds, path);
}

}  // namespace platform
