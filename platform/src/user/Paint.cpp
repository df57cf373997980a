// Invalidation, the WM_PAINT cycle and redrawing.
#include "user/UserHooks.h"
#include "kernel/Fail.h"
#include "user/WindowDc.h"

#include "gdi/RegionObject.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "window/MessageQueue.h"
#include "window/Timer.h"
#include "window/WindowHooks.h"

#include <algorithm>
#include <set>

namespace platform::user {

using namespace platform::window;

namespace {

// Converts the screen-space client rectangle to client coordinates. The origin becomes 0,0 and
// only the size is kept. For example, a screen client of {100,50,400,250} gives {0,0,300,200}.
RECT ClientBoundsLocked(const WindowRecord& w) {
    RECT c = User_ClientScreenLocked(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

// Callers collect these queues while holding the window lock, then call this only after releasing
// it.
void Wake(const std::set<std::shared_ptr<MessageQueue>>& queues) {
    for (const auto& q : queues) q->Touch();
}

// Adds `area` (client coordinates; null for all of it) to the window's update
// region, and the parts over its visible children to theirs. Lock held.
void InvalidateLocked(const WindowRef& w, const gdi::Region* area, bool erase, bool children,
                      std::set<std::shared_ptr<MessageQueue>>* wake) {
    const RECT client = ClientBoundsLocked(*w);
    // Clipping to the client bounds first means an area wholly outside the client leaves the
    // window and its children untouched and wakes no queue.
    gdi::Region add = area ? area->Intersect(client) : gdi::Region(client);
    if (add.Empty()) return;
    WindowUser& data = User_DataLocked(*w);
    // The update region grows by union. The erase flag, once set, stays set until validation or
    // BeginPaint clears it.
    data.update = gdi::Region::Combine(data.update, add, RGN_OR);
    data.erase = data.erase || erase;
    // The queue is only collected here; the caller wakes it after the lock is released.
    if (w->queue) wake->insert(w->queue);
    if (!children) return;
    const RECT clientScreen = User_ClientScreenLocked(*w);
    for (HWND childHandle : w->children) {
        WindowRef child = Window_FindLocked(childHandle);
        if (!child || !(child->style & WS_VISIBLE)) continue;
        const RECT cc = User_ClientScreenLocked(*child);
        gdi::Region part = add;
        // Moves the area from the parent's client coordinates into the child's. With the parent's
        // client at screen (100,100) and the child's at (130,120), the point (40,30) becomes
        // (10,10). The recursive call then clips it to the child's client bounds.
        part.Offset(clientScreen.left - cc.left, clientScreen.top - cc.top);
        // The child's frame is repainted with its client area.
        if (!part.Empty()) {
            User_DataLocked(*child).frameDirty = true;
            InvalidateLocked(child, &part, erase, true, wake);
        }
    }
}

// A null area clears the whole update region along with the erase and internal-paint flags. A
// given area is subtracted instead: internalPaint is kept, and erase is dropped only once nothing
// is left.
void ValidateLocked(const WindowRef& w, const gdi::Region* area) {
    WindowUser& data = User_DataLocked(*w);
    if (!area) {
        data.update = gdi::Region();
        data.erase = false;
        data.internalPaint = false;
        return;
    }
    data.update = gdi::Region::Combine(data.update, *area, RGN_DIFF);
    if (data.update.Empty()) data.erase = false;
}

// Applies `f` to the window, or to every top-level window for null.
template <class F>
BOOL ForWindows(HWND hwnd, F&& f) {
    // Queues are gathered under the lock and woken only after the guarded scope ends.
    std::set<std::shared_ptr<MessageQueue>> wake;
    {
        WindowLockGuard guard(Window_Lock());
        if (hwnd) {
            WindowRef w = Window_FindLocked(hwnd);
            if (!w) {
                // The lock is released before Fail records the error.
                guard.unlock();
                return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
            }
            f(w, &wake);
        } else {
            // A null handle applies the action to every top-level window. Handles that no longer
            // resolve are skipped, and TRUE is still returned.
            for (HWND top : Window_TopLevelLocked()) {
                if (WindowRef w = Window_FindLocked(top)) f(w, &wake);
            }
        }
    }
    Wake(wake);
    return TRUE;
}

// Yields a copy of the region. A null handle and a handle naming no region object both give
// nullopt, so callers check the handle as well to tell the two apart.
std::optional<gdi::Region> RegionArgument(HRGN region) {
    if (!region) return std::nullopt;
    gdi::RegionRef r = gdi::Gdi_Get<gdi::RegionObject>(region);
    if (!r) return std::nullopt;
    return r->region;
}

// A window with no backend never needs painting. Otherwise it needs painting when it has a
// non-empty update region or a pending internal paint, and is shown.
bool NeedsPaintLocked(const WindowRecord& w) {
    if (!w.backend) return false;
    const auto& data = static_cast<const WindowUser&>(*w.backend);
    return (!data.update.Empty() || data.internalPaint) && User_ShownLocked(w);
}

}  // namespace

// WM_PAINT is produced here, not queued. Among this thread's live windows that need painting and
// match the filter, the one with the smallest User_DepthLocked value wins. The comparison is
// strict, so the first one found wins ties. The message reappears on every call until BeginPaint
// or validation clears the window's state. When nothing qualifies, `out` is left untouched.
bool User_NextPaintMessage(HWND filter, UINT filterMin, UINT filterMax, MSG* out) {
    const DWORD thread = GetCurrentThreadId();
    HWND best = nullptr;
    int bestDepth = INT32_MAX;
    {
        WindowLockGuard guard(Window_Lock());
        Window_ForEachLocked([&](const WindowRef& w) {
            if (w->threadId != thread || w->state != WindowState::Alive || !NeedsPaintLocked(*w)) return;
            if (!Message_Matches(w->handle, WM_PAINT, filter, filterMin, filterMax)) return;
            int depth = User_DepthLocked(*w);
            if (depth < bestDepth) {
                bestDepth = depth;
                best = w->handle;
            }
        });
    }
    if (!best) return false;
    *out = MSG{best, WM_PAINT, 0, 0, Queue_MessageTime(), User_CursorPos()};
    return true;
}

// The WM_PAINT is sent synchronously without holding the lock, because the handler calls back into
// this layer.
void User_PaintTree(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    bool paint;
    std::vector<HWND> children;
    {
        WindowLockGuard guard(Window_Lock());
        paint = NeedsPaintLocked(*w);
    }
    if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
    {
        // Children are read only after painting, since the handler may destroy the window or
        // change its children. A window that is no longer alive paints no children.
        WindowLockGuard guard(Window_Lock());
        if (w->state == WindowState::Alive) children = w->children;
    }
    // Bottom of the z-order first, so children above paint last.
    for (auto it = children.rbegin(); it != children.rend(); ++it) User_PaintTree(*it);
}

void User_WindowCreated(HWND hwnd) {
    Window_Present().start();
    bool topLevel = false;
    {
        std::set<std::shared_ptr<MessageQueue>> wake;
        WindowLockGuard guard(Window_Lock());
        WindowRef w = Window_FindLocked(hwnd);
        // Hidden and message-only windows get no initial invalidation and no activation.
        if (!w || !(w->style & WS_VISIBLE) || w->messageOnly) return;
        // The whole client area is invalidated with erase, including visible children.
        InvalidateLocked(w, nullptr, true, true, &wake);
        topLevel = !w->parent && !(w->exStyle & WS_EX_NOACTIVATE);
        // The lock is dropped before waking queues; activation also runs outside it.
        guard.unlock();
        Wake(wake);
    }
    if (topLevel) SetActiveWindow(hwnd);
}

void User_ChildReparented(HWND hwnd, HWND oldParent, const RECT& oldRect) {
    // The rectangle the child used to occupy is repainted with erase in the old parent, then the
    // child is repainted in full.
    if (oldParent) InvalidateRect(oldParent, &oldRect, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;
using platform::gdi::Region;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::optional<Region> area;
    // Normalizes a reversed rectangle, so {50,50,10,10} becomes {10,10,50,50}.
    if (rect) area = Region(RECT{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                                 std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)});
    return ForWindows(hwnd, [&](const WindowRef& w, auto* wake) {
        InvalidateLocked(w, area ? &*area : nullptr, erase != FALSE, true, wake);
    });
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    std::optional<Region> area = RegionArgument(region);
    // A handle that names no region fails without invalidating anything. A null region invalidates
    // the whole client area.
    if (region && !area) return FALSE;
    return ForWindows(hwnd, [&](const WindowRef& w, auto* wake) {
        InvalidateLocked(w, area ? &*area : nullptr, erase != FALSE, true, wake);
    });
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::optional<Region> area;
    // With a null rect, ValidateLocked clears the whole update region and the internal-paint flag
    // too.
    if (rect) area = Region(*rect);
    return ForWindows(hwnd, [&](const WindowRef& w, auto*) { ValidateLocked(w, area ? &*area : nullptr); });
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    std::optional<Region> area = RegionArgument(region);
    if (region && !area) return FALSE;
    return ForWindows(hwnd, [&](const WindowRef& w, auto*) { ValidateLocked(w, area ? &*area : nullptr); });
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    WindowLockGuard guard(Window_Lock());
    const Region& update = User_DataLocked(*w).update;
    // Reports the bounds of the stored update region. The third argument is unnamed, so no erase
    // is triggered here.
    if (rect) *rect = update.Bounds();
    return update.Empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    WindowRef w = Window_Get(hwnd);
    // ERROR is returned for an unknown window or for a handle that is not a region object.
    platform::gdi::RegionRef out = w ? platform::gdi::Gdi_Get<platform::gdi::RegionObject>(region) : nullptr;
    if (!w || !out) return ERROR;
    WindowLockGuard guard(Window_Lock());
    // Overwrites the caller's region with the update region and returns its complexity code.
    out->region = User_DataLocked(*w).update;
    return out->region.Complexity();
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return nullptr;
    if (!paint) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    Region update;
    bool erase, frame;
    {
        WindowLockGuard guard(Window_Lock());
        WindowUser& data = User_DataLocked(*w);
        // The painting state is taken and cleared in one locked step. Invalidations made while
        // painting then build a new update region and cause another WM_PAINT.
        update = data.update.Intersect(ClientBoundsLocked(*w));
        erase = data.erase;
        const RECT insets = User_StyleInsets(w->style, w->exStyle);
        // WM_NCPAINT is sent only when the style yields a non-zero inset. frameDirty is cleared in
        // either case.
        frame = data.frameDirty && (insets.left || insets.top || insets.right || insets.bottom);
        data.frameDirty = false;
        data.update = Region();
        data.erase = false;
        data.internalPaint = false;
    }
    if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    // The device context is clipped to the update region captured above.
    HDC hdc = User_MakeWindowDc(w, true, &update);
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    paint->rcPaint = update.Bounds();
    paint->fErase = FALSE;
    // fErase ends up TRUE only when WM_ERASEBKGND returns zero, meaning the background was not
    // erased and the painter must do it.
    if (hdc && erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    // Releases the device context that BeginPaint made; the window argument is ignored.
    if (paint->hdc) ReleaseDC(nullptr, paint->hdc);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!Window_Get(hwnd)) return FALSE;
    // Paints the window and its descendants synchronously before returning.
    User_PaintTree(hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    // A valid region handle takes precedence over the rectangle.
    std::optional<Region> area = RegionArgument(region);
    if (!area && rect) area = Region(*rect);
    BOOL ok = ForWindows(hwnd, [&](const WindowRef& w, auto* wake) {
        if (flags & RDW_INVALIDATE) {
            // Children are included with RDW_ALLCHILDREN. Otherwise they are included unless
            // RDW_NOCHILDREN is set or the window has WS_CLIPCHILDREN. For example, a
            // WS_CLIPCHILDREN window with neither flag set invalidates only itself.
            const bool children = (flags & RDW_ALLCHILDREN) ||
                                  (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
            InvalidateLocked(w, area ? &*area : nullptr, (flags & RDW_ERASE) != 0, children, wake);
            // The frame is marked only on the target window, not on its children.
            if (flags & RDW_FRAME) User_DataLocked(*w).frameDirty = true;
        }
        if (flags & RDW_INTERNALPAINT) {
            User_DataLocked(*w).internalPaint = true;
            if (w->queue) wake->insert(w->queue);
        }
        // The steps run in a fixed order: invalidate, internal paint, validate, then
        // RDW_NOINTERNALPAINT. So RDW_INVALIDATE|RDW_VALIDATE ends with the area removed, and both
        // internal-paint flags end with none pending.
        if (flags & RDW_VALIDATE) ValidateLocked(w, area ? &*area : nullptr);
        if (flags & RDW_NOINTERNALPAINT) User_DataLocked(*w).internalPaint = false;
    });
    if (!ok) return FALSE;
    // With a null handle, only top-level windows of the calling thread are painted. Their list is
    // copied under the lock and painted after releasing it.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        if (hwnd) {
            User_PaintTree(hwnd);
        } else {
            std::vector<HWND> tops;
            {
                WindowLockGuard guard(Window_Lock());
                tops = Window_TopLevelLocked();
            }
            for (HWND top : tops) {
                WindowRef w = Window_Get(top);
                if (w && w->threadId == GetCurrentThreadId()) User_PaintTree(top);
            }
        }
    }
    return TRUE;
}
