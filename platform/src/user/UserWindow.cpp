// Per-window data and shared geometry of the window layer.
#include "user/UserWindow.h"

#include "gdi/DeviceContext.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::user {

using namespace platform::window;

namespace {

// Dirty rectangles a window keeps between two looks of the presenter;
// beyond that they merge into one.
constexpr size_t kDirtyRectLimit = 32;

}  // namespace

// The backend is cast to WindowUser without a check, so a record's backend must be one.
WindowUser& User_DataLocked(WindowRecord& window) {
    if (!window.backend) window.backend = std::make_unique<WindowUser>();
    return static_cast<WindowUser&>(*window.backend);
}

// A thick frame (4) wins over a caption or dialog frame (3), which wins over a border (1); the
// edge adds 2 or 1 on every side and the caption 18 on top only, e.g. thick frame, caption and
// client edge give {6,24,6,6}.
RECT User_Insets(DWORD style, DWORD exStyle) {
    int frame = 0;
    if (style & WS_THICKFRAME) {
        frame = 4;
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        frame = 3;
    } else if (style & WS_BORDER) {
        frame = 1;
    }
    int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 18 : 0;
    return RECT{frame + edge, frame + edge + caption, frame + edge, frame + edge};
}

RECT User_StyleInsets(DWORD style, DWORD exStyle) {
    RECT in = User_Insets(style, exStyle);
    if (style & WS_VSCROLL) in.right += kScrollBarSize;
    if (style & WS_HSCROLL) in.bottom += kScrollBarSize;
    return in;
}

// A child's rectangle is relative to its parent's client area, and User_ClientScreenLocked
// recurses through each ancestor; if the parent is not found the rectangle is taken as it stands.
RECT User_ScreenRectLocked(const WindowRecord& window) {
    RECT r = window.rect;
    if (window.parent) {
        if (WindowRef parent = Window_FindLocked(window.parent)) {
            RECT pc = User_ClientScreenLocked(*parent);
            r.left += pc.left;
            r.right += pc.left;
            r.top += pc.top;
            r.bottom += pc.top;
        }
    }
    return r;
}

// A stored WM_NCCALCSIZE answer wins over the widths of the style.
RECT User_WindowInsetsLocked(const WindowRecord& window) {
    if (window.backend) {
        const auto& data = static_cast<const WindowUser&>(*window.backend);
        if (data.ncInsets) return *data.ncInsets;
    }
    return User_StyleInsets(window.style, window.exStyle);
}

// The lock is held only while the parameters are built and again to store the answer; it is
// dropped around the send, during which the window procedure runs.
void User_CalcClient(HWND hwnd, bool validRects) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    NCCALCSIZE_PARAMS params{};
    WINDOWPOS pos{};
    {
        WindowLockGuard guard(Window_Lock());
        const RECT r = w->rect;  // parent client coordinates
        const RECT in = User_WindowInsetsLocked(*w);
        params.rgrc[0] = r;
        params.rgrc[1] = r;
        // rgrc[2] is the client area the current insets give, in parent client coordinates.
        params.rgrc[2] = RECT{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
        pos = WINDOWPOS{hwnd, nullptr, int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top), 0};
        // pos is on the stack; lppos points to it only for the length of the send.
        params.lppos = &pos;
    }
    const RECT proposed = params.rgrc[0];
    SendMessageW(hwnd, WM_NCCALCSIZE, validRects ? TRUE : FALSE, reinterpret_cast<LPARAM>(&params));
    WindowLockGuard guard(Window_Lock());
    // A window destroyed during the send keeps no answer.
    if (w->state != WindowState::Alive) return;
    // The answer is kept as widths, so moving the window keeps its client
    // area; an answer outside the window is pinned to it.
    const RECT c = params.rgrc[0];
    const LONG width = std::max<LONG>(proposed.right - proposed.left, 0);
    const LONG height = std::max<LONG>(proposed.bottom - proposed.top, 0);
    // E.g. proposed {0,0,200,100} and answer {4,23,196,96} give insets {4,23,4,4}; an answer
    // reaching outside the window, such as left -10, gives 0 on that side.
    RECT in{std::clamp<LONG>(c.left - proposed.left, 0, width), std::clamp<LONG>(c.top - proposed.top, 0, height),
            std::clamp<LONG>(proposed.right - c.right, 0, width), std::clamp<LONG>(proposed.bottom - c.bottom, 0, height)};
    // Opposite sides together never exceed the size, e.g. width 50 with left 40 and right 30 makes
    // right 10.
    if (in.left + in.right > width) in.right = width - in.left;
    if (in.top + in.bottom > height) in.bottom = height - in.top;
    const RECT byStyle = User_StyleInsets(w->style, w->exStyle);
    const bool sameAsStyle = EqualRect(&in, &byStyle);
    WindowUser& data = User_DataLocked(*w);
    // An answer equal to the style's widths follows later style changes.
    if (sameAsStyle) data.ncInsets.reset();
    else data.ncInsets = in;
}

RECT User_ClientWithinLocked(const WindowRecord& window, const RECT& outer) {
    const RECT in = User_WindowInsetsLocked(window);
    RECT c{outer.left + in.left, outer.top + in.top, outer.right - in.right, outer.bottom - in.bottom};
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

RECT User_ClientScreenLocked(const WindowRecord& window) {
    return User_ClientWithinLocked(window, User_ScreenRectLocked(window));
}

// Stops at a parent that cannot be found or after 256 steps, so the window returned may still have
// a parent handle.
WindowRef User_RootLocked(const WindowRef& window) {
    WindowRef w = window;
    for (int guard = 0; w && w->parent && guard < 256; ++guard) {
        WindowRef up = Window_FindLocked(w->parent);
        if (!up) break;
        w = up;
    }
    return w;
}

// A missing parent, or more than 256 levels, counts as not shown; the minimised bit matters only
// on the top-level window.
bool User_ShownLocked(const WindowRecord& window) {
    const WindowRecord* w = &window;
    for (int guard = 0; w && guard < 256; ++guard) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!w->parent) return !(w->style & WS_MINIMIZE);
        WindowRef up = Window_FindLocked(w->parent);
        if (!up) return false;
        w = up.get();
    }
    return false;
}

// Counts ancestors that can be found, stopping at a missing one or at 256.
int User_DepthLocked(const WindowRecord& window) {
    int depth = 0;
    HWND p = window.parent;
    while (p && depth < 256) {
        WindowRef up = Window_FindLocked(p);
        if (!up) break;
        p = up->parent;
        ++depth;
    }
    return depth;
}

bool User_IsWithinLocked(const WindowRecord& window, HWND ancestor) {
    if (!ancestor) return false;
    const WindowRecord* w = &window;
    // Holds the found parent alive while w points into it.
    WindowRef hold;
    for (int guard = 0; w && guard < 256; ++guard) {
        if (w->handle == ancestor) return true;
        if (!w->parent) return false;
        hold = Window_FindLocked(w->parent);
        w = hold.get();
    }
    return false;
}

namespace {

RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A window's own region (SetWindowRgn) in surface coordinates, if any.
std::optional<gdi::Region> OwnRegion(const WindowRecord& w, POINT windowOriginOnSurface) {
    if (!w.backend) return std::nullopt;
    const auto& data = static_cast<const WindowUser&>(*w.backend);
    if (!data.windowRegion) return std::nullopt;
    gdi::Region r = *data.windowRegion;
    r.Offset(windowOriginOnSurface.x, windowOriginOnSurface.y);
    return r;
}

}  // namespace

POINT User_SurfaceOriginLocked(const WindowRef& window, bool clientOnly) {
    WindowRef root = User_RootLocked(window);
    RECT rootRect = User_ScreenRectLocked(*root);
    RECT r = clientOnly ? User_ClientScreenLocked(*window) : User_ScreenRectLocked(*window);
    return POINT{r.left - rootRect.left, r.top - rootRect.top};
}

// Starts from the window's area moved onto the surface (the root's screen origin subtracted) and
// narrows it at each level up.
gdi::Region User_VisibleRegionLocked(const WindowRef& window, bool clientOnly) {
    if (!User_ShownLocked(*window)) return gdi::Region();
    WindowRef root = User_RootLocked(window);
    const RECT rootRect = User_ScreenRectLocked(*root);
    const int dx = -rootRect.left, dy = -rootRect.top;
    RECT area = clientOnly ? User_ClientScreenLocked(*window) : User_ScreenRectLocked(*window);
    gdi::Region visible(Offset(area, dx, dy));
    // Inside every ancestor's client area, and each one's own region.
    WindowRef w = window;
    for (int guard = 0; guard < 256; ++guard) {
        RECT wr = User_ScreenRectLocked(*w);
        // A window's own region is laid where its origin lies on the surface before it is
        // intersected.
        if (auto own = OwnRegion(*w, POINT{wr.left + dx, wr.top + dy})) {
            visible = gdi::Region::Combine(visible, *own, RGN_AND);
        }
        if (!w->parent) break;
        WindowRef parent = Window_FindLocked(w->parent);
        if (!parent) break;
        visible = visible.Intersect(Offset(User_ClientScreenLocked(*parent), dx, dy));
        // Siblings above a WS_CLIPSIBLINGS window cover it.
        if (w->style & WS_CLIPSIBLINGS) {
            // The loop stops at w itself, so only the siblings listed before it in the parent's
            // children are taken off.
            for (HWND sibling : parent->children) {
                if (sibling == w->handle) break;
                WindowRef s = Window_FindLocked(sibling);
                if (s && (s->style & WS_VISIBLE)) {
                    visible = gdi::Region::Combine(visible, gdi::Region(Offset(User_ScreenRectLocked(*s), dx, dy)), RGN_DIFF);
                }
            }
        }
        w = parent;
    }
    // Only for client drawing with WS_CLIPCHILDREN: each visible child's whole rectangle is taken
    // off.
    if (clientOnly && (window->style & WS_CLIPCHILDREN)) {
        for (HWND childHandle : window->children) {
            WindowRef child = Window_FindLocked(childHandle);
            if (child && (child->style & WS_VISIBLE)) {
                visible = gdi::Region::Combine(visible, gdi::Region(Offset(User_ScreenRectLocked(*child), dx, dy)), RGN_DIFF);
            }
        }
    }
    return visible;
}

gdi::SurfaceRef User_SurfaceLocked(const WindowRef& root) {
    WindowUser& data = User_DataLocked(*root);
    const RECT r = root->rect;
    // An empty or inverted rectangle still gets a 1x1 surface, and no side exceeds
    // kMaxSurfaceDimension.
    const int32_t w = std::clamp<int32_t>(r.right - r.left, 1, gdi::kMaxSurfaceDimension);
    const int32_t h = std::clamp<int32_t>(r.bottom - r.top, 1, gdi::kMaxSurfaceDimension);
    if (data.surface && data.surface->Width() == w && data.surface->Height() == h) return data.surface;
    gdi::SurfaceRef fresh = gdi::Surface::Create(w, h, gdi::PixelFormat::Rgb32(), 4);
    if (!fresh) return data.surface;  // keep drawing on the old size rather than nowhere
    if (data.surface) {
        const int32_t cw = std::min(w, data.surface->Width()), ch = std::min(h, data.surface->Height());
        // Copies the overlapping top-left part row by row, 4 bytes a pixel, so what was shown
        // survives a resize.
        for (int32_t y = 0; y < ch; ++y) std::memcpy(fresh->Row32(y), data.surface->Row32(y), size_t(cw) * 4);
    }
    data.surface = fresh;
    return fresh;
}

void User_NoteDrawnLocked(WindowUser& root, const RECT& rect) {
    if (gdi::Rect_Empty(rect)) return;
    std::vector<RECT>& dirty = root.presentDirty;
    // Up to 32 rectangles are kept apart; from the 33rd on, all of them and the new one merge into
    // their bounding rectangle.
    if (dirty.size() < kDirtyRectLimit) {
        dirty.push_back(rect);
        return;
    }
    RECT all = rect;
    for (const RECT& r : dirty) {
        all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom)};
    }
    dirty.assign(1, all);
}

// E.g. a client area whose top-left is at (100,50) on screen turns screen point (110,60) into
// (10,10).
POINT User_ScreenToClientLocked(const WindowRecord& window, POINT screen) {
    RECT c = User_ClientScreenLocked(window);
    return POINT{screen.x - c.left, screen.y - c.top};
}

}  // namespace platform::user
