// Moving a window by its caption and sizing it by its borders with the
// mouse, the sizing limits (WM_GETMINMAXINFO) and maximising through them.
#include "user/SizeMove.h"

#include "user/InputState.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"

#include "platform/Kernel.h"
#include "platform/ModalLoop.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"

#include <algorithm>

namespace platform::user {

using namespace platform::window;

namespace {

// The client mouse messages; the non-client ones lie in a separate range, so MouseMessagePending
// and IsMouseMessage test that range as well.
constexpr UINT kMouseFirst = WM_MOUSEMOVE, kMouseLast = WM_MOUSEHWHEEL;

// Which edges a border hit code moves.
struct Edges {
    bool left, top, right, bottom;
};

// Only the eight sizing hit codes name edges; any other code, as in a move, gives none, and follow
// then offsets the whole rectangle instead.
Edges EdgesOf(int hit) {
    switch (hit) {
    case HTLEFT: return {true, false, false, false};
    case HTRIGHT: return {false, false, true, false};
    case HTTOP: return {false, true, false, false};
    case HTBOTTOM: return {false, false, false, true};
    case HTTOPLEFT: return {true, true, false, false};
    case HTTOPRIGHT: return {false, true, true, false};
    case HTBOTTOMLEFT: return {true, false, false, true};
    case HTBOTTOMRIGHT: return {false, false, true, true};
    default: return {false, false, false, false};
    }
}

// The window whose client area a window's rectangle is relative to.
HWND PlacementParent(HWND hwnd) {
    // Null when the handle no longer names a window; the parent is read under the window lock.
    WindowRef w = Window_Get(hwnd);
    if (!w) return nullptr;
    WindowLockGuard guard(Window_Lock());
    return w->parent;
}

// The rectangle a window is placed by (parent client coordinates for a
// child, screen coordinates otherwise) from a screen rectangle.
RECT ToPlacement(HWND hwnd, RECT screen) {
    // The RECT is read as its two corner POINTs, both mapped into the parent's client coordinates;
    // a top-level window keeps screen coordinates.
    if (HWND parent = PlacementParent(hwnd)) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&screen), 2);
    }
    return screen;
}

// Reads the button as the input state last recorded it, under the input lock, not as the queued
// messages report it.
bool LeftButtonDown() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.keyDown[VK_LBUTTON];
}

// PM_NOREMOVE only looks, leaving every message in the queue for the modal loop's filter.
bool MouseMessagePending() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, kMouseFirst, kMouseLast, PM_NOREMOVE) ||
           PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_NOREMOVE);
}

bool IsMouseMessage(UINT m) {
    return (m >= kMouseFirst && m <= kMouseLast) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

}  // namespace

MINMAXINFO User_MinMaxInfo(HWND hwnd) {
    MINMAXINFO info{};
    RECT area = User_WorkArea();
    // A child is maximised over its parent's client area, which GetClientRect gives from 0,0, so
    // the maximised position lands in parent client coordinates.
    if (HWND parent = PlacementParent(hwnd)) GetClientRect(parent, &area);
    info.ptMaxSize = POINT{area.right - area.left, area.bottom - area.top};
    info.ptMaxPosition = POINT{area.left, area.top};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Limits that contradict each other: the least size wins.
    info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, 0);
    info.ptMinTrackSize.y = std::max<LONG>(info.ptMinTrackSize.y, 0);
    info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
    info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
    return info;
}

RECT User_MaximizedRect(HWND hwnd) {
    const MINMAXINFO info = User_MinMaxInfo(hwnd);
    // The maximised size is held within the tracking limits, e.g. ptMaxSize.x 1024 with
    // ptMaxTrackSize.x 800 gives 800 wide.
    const LONG w = std::clamp(info.ptMaxSize.x, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
    const LONG h = std::clamp(info.ptMaxSize.y, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
    return RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + w, info.ptMaxPosition.y + h};
}

void User_SizeMove(HWND hwnd, UINT command) {
    // The low four bits of the command carry the hit code; the rest names the command.
    const bool sizing = (command & 0xFFF0) == SC_SIZE;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    if (IsZoomed(hwnd) || IsIconic(hwnd)) return;
    int hit = static_cast<int>(command & 0x000F);
    if (sizing) {
        if (!(style & WS_THICKFRAME)) return;
        // SC_SIZE+1 gives 1 + HTLEFT - 1 = HTLEFT and SC_SIZE+8 gives HTBOTTOMRIGHT; a low nibble
        // of 0 or 9..15 falls outside and nothing happens.
        hit += HTLEFT - 1;  // SC_SIZE + 1..8 carries HTLEFT..HTBOTTOMRIGHT
        if (hit < HTLEFT || hit > HTBOTTOMRIGHT) return;
    }
    RECT start;
    if (!GetWindowRect(hwnd, &start)) return;
    // Each later position is measured from this cursor point and the start rectangle, so deltas
    // never accumulate across moves.
    const POINT origin = User_CursorPos();
    // Only sizing asks the window for its limits; a move sends no WM_GETMINMAXINFO.
    const MINMAXINFO limits = sizing ? User_MinMaxInfo(hwnd) : MINMAXINFO{};
    const Edges edges = EdgesOf(hit);

    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    bool ended = false;
    auto follow = [&](POINT at) {
        const LONG dx = at.x - origin.x, dy = at.y - origin.y;
        RECT r = start;
        if (!sizing) {
            OffsetRect(&r, dx, dy);
            SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
            if (edges.left) r.left += dx;
            if (edges.right) r.right += dx;
            if (edges.top) r.top += dy;
            if (edges.bottom) r.bottom += dy;
            // Within the limits, keeping the edge that does not move.
            const LONG w = std::clamp(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
            const LONG h = std::clamp(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
            if (edges.left) r.left = r.right - w;
            else r.right = r.left + w;
            if (edges.top) r.top = r.bottom - h;
            else r.bottom = r.top + h;
            // HTLEFT..HTBOTTOMRIGHT and WMSZ_LEFT..WMSZ_BOTTOMRIGHT list the edges in the same
            // order, so the offset maps one onto the other; the window may amend r in WM_SIZING or
            // WM_MOVING before it is applied.
            SendMessageW(hwnd, WM_SIZING, static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&r));
        }
        // The window's handling of WM_MOVING or WM_SIZING may destroy it.
        if (!IsWindow(hwnd)) return;
        const RECT place = ToPlacement(hwnd, r);
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto done = [&] {
        // The loop also ends when the window is gone or another window took the capture.
        if (ended || !IsWindow(hwnd) || GetCapture() != hwnd) return true;
        // The button went up while nothing about it is left to read.
        return !LeftButtonDown() && !MouseMessagePending();
    };
    // Claims every mouse message and every key-down, so none of them reaches the window during the
    // drag; anything else is left to the loop.
    auto filter = [&](MSG& msg) {
        if (IsMouseMessage(msg.message)) {
            switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_NCMOUSEMOVE:
                follow(msg.pt);
                break;
            case WM_LBUTTONUP:
            case WM_NCLBUTTONUP:
                follow(msg.pt);
                ended = true;
                break;
            default:
                break;
            }
            return true;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            if (msg.wParam == VK_ESCAPE) {
                // Back where it started.
                const RECT place = ToPlacement(hwnd, start);
                SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left,
                             place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
                ended = true;
            } else if (msg.wParam == VK_RETURN) {
                // Enter keeps the rectangle the last followed position gave.
                ended = true;
            }
            return true;
        }
        return false;
    };
    platform::RunModalLoop(hwnd, done, filter);
    // Releases only a capture the window still holds; another window's capture is left alone.
    if (GetCapture() == hwnd) ReleaseCapture();
    // Pairs with WM_ENTERSIZEMOVE unless the window was destroyed meanwhile.
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platform::user
