// Window geometry, visibility, enabling, z-order and window regions.
#include "user/RemoteWindow.h"
#include "user/InputCore.h"
#include "user/SizeMove.h"
#include "user/UserHooks.h"
#include "kernel/Fail.h"
#include "user/UserWindow.h"

#include "gdi/RegionObject.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "window/WindowHooks.h"

#include <algorithm>

namespace platform::user {

using namespace platform::window;

namespace {

// Half-open test: left and top are inside, right and bottom are not, so for a rectangle from 0 to
// 100 the x of 100 misses while 99 hits.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The window region is held relative to the window's own top-left corner, so the screen point is
// shifted by the screen rectangle first: a window at (50,20) tests (60,25) as (10,5). With no
// backend data or no region set, the whole rectangle counts.
bool InOwnRegion(const WindowRecord& w, POINT screen) {
    if (!w.backend) return true;
    const auto& data = static_cast<const WindowUser&>(*w.backend);
    if (!data.windowRegion) return true;
    RECT r = User_ScreenRectLocked(w);
    return data.windowRegion->Contains(screen.x - r.left, screen.y - r.top);
}

// A shown top-level window whose shape holds the point. Lock held.
bool TopLevelTakesLocked(const WindowRecord& w, POINT screen) {
    return User_ShownLocked(w) && Contains(User_ScreenRectLocked(w), screen) && InOwnRegion(w, screen);
}

// The deepest visible descendant of `hit` under the point (or `hit`). Lock held.
WindowRef DescendLocked(WindowRef hit, POINT screen, bool forInput) {
    // The walk goes at most 256 levels deep; whatever window it has reached by then is returned.
    for (int guard = 0; hit && guard < 256; ++guard) {
        // The point must lie in the current window's client area to go further down, so a point on
        // its frame or caption stays with this window.
        if (!Contains(User_ClientScreenLocked(*hit), screen)) break;
        WindowRef next;
        // Children are tried in the order of `children` and the first that holds the point wins,
        // so that order decides between overlapping siblings.
        for (HWND childHandle : hit->children) {
            WindowRef c = Window_FindLocked(childHandle);
            // For input, a WS_EX_TRANSPARENT child is passed over, letting a later sibling or the
            // parent take the point.
            if (!c || !(c->style & WS_VISIBLE) || (forInput && (c->exStyle & WS_EX_TRANSPARENT))) continue;
            if (!Contains(User_ScreenRectLocked(*c), screen) || !InOwnRegion(*c, screen)) continue;
            next = c;
            break;
        }
        // For input, a disabled child ends the walk at its parent: the parent gets the point, not
        // the disabled child.
        if (!next || (forInput && (next->style & WS_DISABLED))) break;
        hit = next;
    }
    return hit;
}

}  // namespace

// Top-level windows are tried in the order Window_TopLevelLocked gives them; the first whose
// rectangle and region hold the point is the one descended into.
WindowRef User_HitTestLocked(POINT screen, bool forInput) {
    for (HWND top : Window_TopLevelLocked()) {
        WindowRef w = Window_FindLocked(top);
        if (!w || !TopLevelTakesLocked(*w, screen)) continue;
        // A disabled top-level window under the point takes the input away from the windows
        // beneath it: the answer is null, not a lower window.
        if (forInput && (w->style & WS_DISABLED)) return nullptr;
        return DescendLocked(w, screen, forInput);
    }
    return nullptr;
}

WindowRef User_HitTestWithinLocked(const WindowRef& root, POINT screen, bool forInput) {
    // Confined to one tree: a child as `root`, a hidden root or a point outside its shape gives
    // null.
    if (!root || root->parent || !TopLevelTakesLocked(*root, screen)) return nullptr;
    if (forInput && (root->style & WS_DISABLED)) return nullptr;
    return DescendLocked(root, screen, forInput);
}

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;

namespace {

void Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A window destroyed in the meantime, for instance by the handler of an earlier message, is
    // skipped without a message.
    if (IsWindow(hwnd)) SendMessageW(hwnd, message, wParam, lParam);
}

// Applies a new rectangle (parent client coordinates) and tells the window.
BOOL Reposition(HWND hwnd, const RECT& target, bool redraw) {
    // The window rectangle is set under the lock; WM_MOVE, WM_SIZE and painting follow only after
    // the lock is released.
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    RECT before, clientBefore, clientAfter;
    bool shown;
    HWND parent;
    bool sized;
    {
        WindowLockGuard guard(Window_Lock());
        before = w->rect;
        clientBefore = User_ClientScreenLocked(*w);
        w->rect = target;
        // Sizes are compared width to width and height to height; a pure move leaves `sized` false
        // and the frame untouched.
        sized = (before.right - before.left) != (target.right - target.left) ||
                (before.bottom - before.top) != (target.bottom - target.top);
        // Only a change of size marks the frame dirty and, for a top-level window, calls
        // User_SurfaceLocked.
        if (sized) {
            User_DataLocked(*w).frameDirty = true;
            if (!w->parent) User_SurfaceLocked(w);
        }
    }
    // A new size may give a new client area: the window says which.
    if (sized) User_CalcClient(hwnd, true);
    {
        WindowLockGuard guard(Window_Lock());
        clientAfter = User_ClientScreenLocked(*w);
        shown = User_ShownLocked(*w);
        parent = w->parent;
    }
    // Both tests use the client area, not the window rectangle: moving a 200 by 100 window from
    // (0,0) to (10,0) sends WM_MOVE and no WM_SIZE, while a client area that changes at the same
    // window rectangle still sends WM_SIZE.
    const bool moved = clientBefore.left != clientAfter.left || clientBefore.top != clientAfter.top;
    const bool resized = (clientBefore.right - clientBefore.left) != (clientAfter.right - clientAfter.left) ||
                         (clientBefore.bottom - clientBefore.top) != (clientAfter.bottom - clientAfter.top);
    if (moved) {
        POINT origin{target.left, target.top};
        {
            WindowLockGuard guard(Window_Lock());
            // WM_MOVE carries the client origin relative to the parent's client area: parent
            // client at screen (100,50) and child client at (130,70) give (30,20). A top-level
            // window, or one whose parent is gone, gets screen coordinates.
            if (WindowRef p = parent ? Window_FindLocked(parent) : nullptr) {
                RECT pc = User_ClientScreenLocked(*p);
                origin = POINT{clientAfter.left - pc.left, clientAfter.top - pc.top};
            } else {
                origin = POINT{clientAfter.left, clientAfter.top};
            }
        }
        // MAKELPARAM keeps only the low 16 bits of each coordinate.
        Send(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    if (resized) {
        Send(hwnd, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(clientAfter.right - clientAfter.left, clientAfter.bottom - clientAfter.top));
    }
    // Painting happens only for a shown window when `redraw` is set. `before` is in parent client
    // coordinates, the same coordinates InvalidateRect on the parent takes.
    if (shown && redraw && (moved || resized)) {
        // A child leaves its old place in the parent's surface: repaint it there.
        if (parent) {
            InvalidateRect(parent, &before, TRUE);
        }
        // A top-level window that only moved is not repainted by this call.
        if (parent || resized) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    // TRUE even if a message handler destroyed the window along the way.
    return TRUE;
}

// Returns the visibility before the call; when nothing changes, no message is sent and nothing is
// repainted.
BOOL SetVisible(HWND hwnd, bool visible) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    bool was;
    RECT rect;
    HWND parent;
    {
        WindowLockGuard guard(Window_Lock());
        was = (w->style & WS_VISIBLE) != 0;
        if (was == visible) return was;
        if (visible) w->style |= WS_VISIBLE;
        else w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        rect = w->rect;
        parent = w->parent;
    }
    // WM_SHOWWINDOW is sent after the style bit has already flipped.
    Send(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (visible) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (parent) {
        InvalidateRect(parent, &rect, TRUE);
    }
    if (!visible) {
        // Focus and capture do not stay in a hidden window.
        HWND focus = GetFocus();
        WindowRef f = focus ? Window_Get(focus) : nullptr;
        bool inside = false;
        if (f) {
            WindowLockGuard guard(Window_Lock());
            // The focus counts as inside when it is on the hidden window or any descendant; it
            // then moves to the parent, which is null for a top-level window.
            inside = User_IsWithinLocked(*f, hwnd);
        }
        if (inside) SetFocus(parent);
        // Capture is released only when the hidden window itself holds it, not a descendant.
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    return was;
}

}  // namespace

namespace platform::user {

// Called as a window is destroyed: its state is read under the lock, then repainting, presenter,
// capture and activation are handled with the lock released.
void User_WindowDestroying(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return;
    RECT rect;
    HWND parent, owner;
    bool shown;
    {
        WindowLockGuard guard(Window_Lock());
        rect = w->rect;
        parent = w->parent;
        owner = w->owner;
        shown = User_ShownLocked(*w);
    }
    // The window disappears at once: its parent repaints where it was, and
    // the presenter drops a top-level one.
    if (parent && shown) InvalidateRect(parent, &rect, TRUE);
    // Every top-level window is reported to the presenter here, shown or not.
    if (!parent) Window_Present().windowGone(hwnd);
    // True for `hwnd` itself or any window inside it.
    auto inside = [&](HWND h) {
        WindowRef x = h ? Window_Get(h) : nullptr;
        if (!x) return false;
        WindowLockGuard guard(Window_Lock());
        return User_IsWithinLocked(*x, hwnd);
    };
    // Capture held by the dying window or any of its descendants is released.
    if (inside(GetCapture())) ReleaseCapture();
    // Only the active top-level window hands activation on; children and inactive windows stop
    // here.
    if (parent || GetActiveWindow() != hwnd) return;
    // Activation passes to the owner, else to the next shown, enabled
    // top-level window of this thread, as a closing dialog hands it back.
    HWND next = nullptr;
    {
        WindowLockGuard guard(Window_Lock());
        // A candidate must be another live, shown, enabled, activatable, non-message-only window
        // of the dying window's own thread.
        auto eligible = [&](const WindowRef& c) {
            return c && c->handle != hwnd && c->state == WindowState::Alive && c->threadId == w->threadId &&
                   !c->messageOnly && User_ShownLocked(*c) && !(c->style & WS_DISABLED) &&
                   !(c->exStyle & WS_EX_NOACTIVATE);
        };
        // The owner comes first; otherwise the first eligible window in Window_TopLevelLocked
        // order.
        if (WindowRef o = owner ? Window_FindLocked(owner) : nullptr; eligible(o)) {
            next = o->handle;
        } else {
            for (HWND top : Window_TopLevelLocked()) {
                if (WindowRef c = Window_FindLocked(top); eligible(c)) {
                    next = c->handle;
                    break;
                }
            }
        }
    }
    // With no eligible window, `next` stays null and activation is cleared.
    SetActiveWindow(next);
}

}  // namespace platform::user

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    // The handle is checked before the pointer, so a bad handle fails before a null `rect` is
    // looked at.
    if (!rect) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    WindowLockGuard guard(Window_Lock());
    *rect = User_ScreenRectLocked(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    // Controls ask for their size on nearly every message: one look-up under
    // the lock, and only the size (the screen position walks every parent).
    bool found = false;
    RECT client{};
    {
        WindowLockGuard guard(Window_Lock());
        if (const WindowRecord* w = Window_PeekLocked(hwnd)) {
            found = true;
            // Only width and height are kept, so the client rectangle always starts at (0,0): a
            // client area from (4,23) to (204,123) gives (0,0,200,100).
            const RECT c = User_ClientWithinLocked(*w, w->rect);
            client.right = c.right - c.left;
            client.bottom = c.bottom - c.top;
        }
    }
    // As in GetWindowRect, an unknown handle fails before a null pointer does.
    if (!found) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!rect) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    *rect = client;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    if (!point) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    WindowLockGuard guard(Window_Lock());
    *point = User_ScreenToClientLocked(*w, *point);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    if (!point) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    WindowLockGuard guard(Window_Lock());
    // Adds the client area's screen origin: a client at (100,50) turns (5,5) into (105,55).
    RECT c = User_ClientScreenLocked(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

// A null handle stands for screen coordinates, origin (0,0). From a client at (100,50) to one at
// (30,20), dx is 70 and dy is 30, and the return packs dx in the low word and dy in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT origin{0, 0}, target{0, 0};
    if (from && !ClientToScreen(from, &origin)) return 0;
    if (to && !ClientToScreen(to, &target)) return 0;
    const int dx = origin.x - target.x, dy = origin.y - target.y;
    // With a null `points` array, only the offset is returned.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The error is cleared so that a result of 0 (both offsets zero) can be told from a failed
    // handle through GetLastError.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(dx, dy);
}

// Grows a client rectangle by the frame insets for the style: with insets of 4, 23, 4 and 4 and no
// menu, (0,0,200,100) becomes (-4,-23,204,104); a menu adds 19 more at the top.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    RECT in = User_Insets(style, exStyle);
    rect->left -= in.left;
    rect->top -= in.top + (menu ? 19 : 0);
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return Reposition(hwnd, Window_PinnedRect(x, y, width, height), repaint != FALSE);
}

// The order is: stacking under the lock, the presenter told of a raise, the client area recomputed
// on a frame change, then the placement, the frame repaint, and last the show or hide.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    RECT current;
    bool raised = false;
    {
        WindowLockGuard guard(Window_Lock());
        current = w->rect;
        if (!(flags & SWP_NOZORDER)) {
            // HWND_TOPMOST sets the flag and also raises; HWND_NOTOPMOST only clears the flag.
            // Only HWND_BOTTOM, HWND_TOP and HWND_TOPMOST restack.
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
            if (insertAfter == HWND_BOTTOM) {
                Window_RestackLocked(w, false);
            } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
                Window_RestackLocked(w, true);
                // Only a top-level window's raise is passed on, and only while a presenter is
                // running.
                raised = !w->parent;
            }
        }
    }
    // The screen's stacking follows the window system's.
    if (raised && Window_Presenting()) Window_Present().windowRaised(hwnd, false);
    // SWP_NOMOVE and SWP_NOSIZE keep the current origin and size in the target.
    const bool move = !(flags & SWP_NOMOVE), size = !(flags & SWP_NOSIZE);
    const RECT target = Window_PinnedRect(move ? x : current.left, move ? y : current.top,
                                          size ? width : current.right - current.left,
                                          size ? height : current.bottom - current.top);
    if (flags & SWP_FRAMECHANGED) {
        // The frame changed (a style, or what the window answers for its
        // client area): ask again before placing the window.
        RECT clientBefore{};
        GetClientRect(hwnd, &clientBefore);
        User_CalcClient(hwnd, true);
        RECT clientAfter{};
        GetClientRect(hwnd, &clientAfter);
        // WM_SIZE is sent here only when the window rectangle keeps its size; otherwise Reposition
        // compares the client areas and sends it.
        const bool sameSize = target.right - target.left == current.right - current.left &&
                              target.bottom - target.top == current.bottom - current.top;
        if (sameSize && (clientAfter.right != clientBefore.right || clientAfter.bottom != clientBefore.bottom)) {
            Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientAfter.right, clientAfter.bottom));
        }
    }
    // Reposition runs even for an unchanged rectangle; it sends nothing unless the client area
    // moved or changed size.
    if (!Reposition(hwnd, target, !(flags & SWP_NOREDRAW))) return FALSE;
    if (flags & SWP_FRAMECHANGED) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    // When both flags are given, SWP_HIDEWINDOW runs last and the window ends up hidden.
    if (flags & SWP_SHOWWINDOW) SetVisible(hwnd, true);
    if (flags & SWP_HIDEWINDOW) SetVisible(hwnd, false);
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    if (platform::user::Remote_IsProxy(hwnd)) return platform::user::Remote_BringToFront(hwnd);
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int command) {
    // Another process's window may only be shown again (restored), never hidden.
    if (platform::user::Remote_IsProxy(hwnd)) {
        // Only SW_RESTORE, SW_SHOW and SW_SHOWNORMAL reach the other process; any other command
        // returns FALSE and does nothing.
        bool restore = command == SW_RESTORE || command == SW_SHOW || command == SW_SHOWNORMAL;
        return restore ? platform::user::Remote_Restore(hwnd) : FALSE;
    }
    return platform::user::User_ShowWindow(hwnd, command, platform::user::ActivatedBy::Program) ? TRUE : FALSE;
}

namespace platform::user {

// Returns whether the window was visible before. Children are never activated here, and `by`
// decides whether the window is placed and activated by this code or by the desktop.
bool User_ShowWindow(HWND hwnd, int command, ActivatedBy by) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return false;
    bool was, topLevel, iconic;
    {
        WindowLockGuard guard(Window_Lock());
        was = (w->style & WS_VISIBLE) != 0;
        topLevel = !w->parent;
        iconic = (w->style & WS_MINIMIZE) != 0;
    }
    // The rectangle is saved only while the window is neither maximised nor minimised, so
    // maximising twice, or minimising from maximised, keeps the normal rectangle.
    auto remember = [&] {
        WindowLockGuard guard(Window_Lock());
        WindowUser& data = User_DataLocked(*w);
        if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
            data.restoreRect = w->rect;
            data.hasRestoreRect = true;
        }
    };
    // Both state bits are cleared before the window is placed. The saved rectangle is used only if
    // one was saved and the window was maximised or minimised; an overlapped window (neither popup
    // nor child) counts as sizable even without WS_THICKFRAME.
    auto restore = [&] {
        RECT r;
        bool has, sizable;
        {
            WindowLockGuard guard(Window_Lock());
            WindowUser& data = User_DataLocked(*w);
            has = data.hasRestoreRect && (w->style & (WS_MAXIMIZE | WS_MINIMIZE));
            r = data.restoreRect;
            sizable = (w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD));
            w->style &= ~static_cast<DWORD>(WS_MAXIMIZE | WS_MINIMIZE);
        }
        if (has && sizable) {
            // A window the user may size comes back no smaller than its
            // limits (WM_GETMINMAXINFO) allow, as Windows places it: one
            // made with an empty rectangle and shown maximised at once (the
            // lobby's frames) is restored to its least size, not to nothing.
            const MINMAXINFO limits = User_MinMaxInfo(hwnd);
            // A saved width of 0 with a least tracking width of 112 comes back as 112; the left
            // and top edges stay where they were.
            r.right = r.left + std::clamp(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
            r.bottom = r.top + std::clamp(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
        }
        if (has) Reposition(hwnd, r, true);
        // `iconic` is the state on entry, read before the bits were cleared.
        if (iconic && IsWindow(hwnd)) {
            // Back from the task bar: its size is its own again, and it shows
            // what it draws now.
            RECT c;
            GetClientRect(hwnd, &c);
            Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
    };
    // A window minimised from maximised is restored to maximised, as
    // Windows restores it (from the task bar too).
    if (iconic && (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT)) {
        WindowLockGuard guard(Window_Lock());
        // restoreToMaximised is recorded as the window is minimised, in the case below.
        if (User_DataLocked(*w).restoreToMaximised) command = SW_SHOWMAXIMIZED;
    }
    switch (command) {
    case SW_HIDE:
        SetVisible(hwnd, false);
        break;
    case SW_SHOWMAXIMIZED: {
        remember();
        // Where the window's limits (WM_GETMINMAXINFO) put it; the desktop
        // tells where it put a window it maximised itself.
        const RECT area = User_MaximizedRect(hwnd);
        // The window may be destroyed while its limits are asked for; the call then ends with the
        // earlier visibility.
        if (!IsWindow(hwnd)) return was;
        {
            WindowLockGuard guard(Window_Lock());
            w->style = (w->style | WS_MAXIMIZE) & ~static_cast<DWORD>(WS_MINIMIZE);
        }
        // A window the desktop maximised keeps its rectangle here; the desktop reports its own
        // placement separately.
        if (by != ActivatedBy::Desktop) Reposition(hwnd, area, true);
        SetVisible(hwnd, true);
        RECT c;
        GetClientRect(hwnd, &c);
        // SIZE_MAXIMIZED is sent even after Reposition has already sent SIZE_RESTORED for the new
        // size.
        Send(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(c.right, c.bottom));
        if (iconic) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        break;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
        remember();
        {
            WindowLockGuard guard(Window_Lock());
            // Recorded only on the first minimise, so minimising an already minimised window keeps
            // the earlier answer.
            if (!iconic) User_DataLocked(*w).restoreToMaximised = (w->style & WS_MAXIMIZE) != 0;
            w->style = (w->style | WS_MINIMIZE) & ~static_cast<DWORD>(WS_MAXIMIZE);
        }
        // A minimised window keeps WS_VISIBLE, matching IsWindowVisible below.
        SetVisible(hwnd, true);
        Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        // Minimising the active window deactivates it, and the early return skips the activation
        // step, so a minimise never activates.
        if (GetActiveWindow() == hwnd) User_Activate(nullptr, by);
        return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        restore();
        SetVisible(hwnd, true);
        break;
    // Any command not listed above also just shows the window.
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
        SetVisible(hwnd, true);
        break;
    }
    // The desktop activates the windows it shows itself.
    const bool activates = command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                           by != ActivatedBy::Desktop;
    if (topLevel && activates) User_Activate(hwnd, by);
    return was;
}

}  // namespace platform::user

BOOL IsWindowVisible(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    WindowLockGuard guard(Window_Lock());
    // Visible itself and every ancestor; a minimised window still counts.
    const WindowRecord* r = w.get();
    // `hold` keeps the parent's record alive while `r` points into it.
    WindowRef hold;
    // A chain deeper than 256, or a parent that can no longer be found, gives FALSE.
    for (int i = 0; r && i < 256; ++i) {
        if (!(r->style & WS_VISIBLE)) return FALSE;
        if (!r->parent) return TRUE;
        hold = Window_FindLocked(r->parent);
        r = hold.get();
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    WindowLockGuard guard(Window_Lock());
    return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    WindowLockGuard guard(Window_Lock());
    return (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns the earlier disabled state, nonzero when the window was disabled, as Windows does; the
// style bit changes first.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        WindowLockGuard guard(Window_Lock());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable) w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else w->style |= WS_DISABLED;
    }
    // An unchanged state sends nothing and moves neither capture nor focus.
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable && GetCapture() == hwnd) ReleaseCapture();
    // The focus is cleared only when the window itself has it, not a descendant.
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return FALSE;
    WindowLockGuard guard(Window_Lock());
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

// The tree is copied under the lock and the callback runs without it, so it may create or destroy
// windows; windows already destroyed are skipped. A null parent walks every top-level window and
// its descendants.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> all;
    {
        WindowLockGuard guard(Window_Lock());
        std::vector<HWND> roots;
        if (parent) {
            WindowRef p = Window_FindLocked(parent);
            if (!p) {
                guard.unlock();
                return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
            }
            roots = p->children;
        } else {
            roots = Window_TopLevelLocked();
        }
        // Depth first: each child, then its own descendants.
        std::vector<HWND> stack(roots.rbegin(), roots.rend());
        // At most kMaxWindows handles are collected.
        while (!stack.empty() && all.size() < kMaxWindows) {
            HWND h = stack.back();
            stack.pop_back();
            WindowRef w = Window_FindLocked(h);
            if (!w) continue;
            all.push_back(h);
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    for (HWND h : all) {
        if (IsWindow(h) && !proc(h, lParam)) break;
    }
    // TRUE even when the callback stopped the walk early.
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    WindowLockGuard guard(Window_Lock());
    // Not for input, so disabled and WS_EX_TRANSPARENT windows are still found.
    WindowRef w = User_HitTestLocked(point, false);
    return w ? w->handle : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    WindowRef p = Window_Get(parent);
    if (!p) return nullptr;
    WindowLockGuard guard(Window_Lock());
    RECT c = User_ClientScreenLocked(*p);
    // The point is in the parent's client coordinates: for a 200 by 100 client area, (200,50)
    // gives null.
    if (point.x < 0 || point.y < 0 || point.x >= c.right - c.left || point.y >= c.bottom - c.top) return nullptr;
    // Children are compared by their rectangles in the same coordinates; hidden or disabled
    // children still count, and the first in list order wins; with none under the point the parent
    // is returned.
    for (HWND childHandle : p->children) {
        WindowRef child = Window_FindLocked(childHandle);
        if (!child) continue;
        const RECT& r = child->rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return child->handle;
    }
    return parent;
}

// Null, which MapWindowPoints above takes as screen coordinates.
HWND GetDesktopWindow() { return nullptr; }

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    WindowRef w = Window_Get(hwnd);
    if (!w) return 0;
    std::optional<platform::gdi::Region> copy;
    if (region) {
        platform::gdi::RegionRef r = platform::gdi::Gdi_Get<platform::gdi::RegionObject>(region);
        if (!r) return 0;
        copy = r->region;
        // On success the caller's handle is deleted, so the caller must not use it again; an
        // unknown region handle returns 0 and leaves it alone.
        DeleteObject(region);  // the system owns it now
    }
    RECT rect;
    HWND parent;
    {
        WindowLockGuard guard(Window_Lock());
        WindowUser& data = User_DataLocked(*w);
        // A null region removes the shape, and the whole rectangle takes the pointer again.
        data.windowRegion = copy;
        // Counted on every call, even when the region is removed.
        ++data.regionChanges;
        rect = w->rect;
        parent = w->parent;
    }
    if (redraw) {
        // The parent is repainted at the rectangle the window occupies, which is where its old
        // shape was drawn.
        if (parent) InvalidateRect(parent, &rect, TRUE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    WindowRef w = Window_Get(hwnd);
    platform::gdi::RegionRef out = w ? platform::gdi::Gdi_Get<platform::gdi::RegionObject>(region) : nullptr;
    if (!w || !out) return ERROR;
    WindowLockGuard guard(Window_Lock());
    const WindowUser& data = User_DataLocked(*w);
    if (!data.windowRegion) return ERROR;
    // The shape is copied into the caller's region, which the caller keeps owning; ERROR means no
    // shape is set or a handle is unknown.
    out->region = *data.windowRegion;
    return out->region.Complexity();
}
