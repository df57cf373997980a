// Injected mouse input: hit testing, capture, double clicks, wheel and
// mouse tracking (leave and hover).
#include "user/InputCore.h"
#include "user/InputState.h"
#include "kernel/Fail.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"

#include "platform/Kernel.h"
#include "window/MessageQueue.h"
#include "window/WindowClass.h"

namespace platform::user {

using namespace platform::window;

// Created on the first call and never deleted, so the shared input state stays reachable from any
// thread for the life of the process, even while static objects are being destroyed.
InputState& Input() {
    static auto* state = new InputState;
    return *state;
}

// Builds the MK_ flags that mouse messages carry from the pressed-key table, read under the input
// lock. For example, the left button and Shift down give MK_LBUTTON | MK_SHIFT.
WPARAM Input_KeyFlags() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    WPARAM flags = 0;
    if (in.keyDown[VK_LBUTTON]) flags |= MK_LBUTTON;
    if (in.keyDown[VK_RBUTTON]) flags |= MK_RBUTTON;
    if (in.keyDown[VK_MBUTTON]) flags |= MK_MBUTTON;
    if (in.keyDown[VK_SHIFT]) flags |= MK_SHIFT;
    if (in.keyDown[VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

bool Input_IsOwnThread(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

// Dead windows are skipped. A window of the calling thread gets the message synchronously. Any
// other window gets it posted as input, so the caller never waits on another thread's message
// loop.
void Input_Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return;
    if (Input_IsOwnThread(hwnd)) {
        SendMessageW(hwnd, message, wParam, lParam);
    } else {
        window::Queue_PostInput(hwnd, message, wParam, lParam);
    }
}

// The position of the last mouse action fed in, in screen coordinates.
POINT User_CursorPos() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.cursor;
}

namespace {

// Each coordinate is cut to 16 bits. A negative x of -5 travels as 0xFFFB, and a receiver that
// reads the word as a signed short gets -5 back.
LPARAM PackPoint(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Posts a mouse move, replacing one for the same window still waiting at
// the end of its queue, so a burst of moves costs the window one message.
void PostMove(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Queue_ReplaceLastPosted(hwnd, message, wParam, lParam)) return;
    window::Queue_PostInput(hwnd, message, wParam, lParam);
}
// Timer callback for the hover countdown. It kills its own timer first, so it fires at most once.
// It posts nothing when the timer is stale (rearmed or cancelled), when hover tracking was
// dropped, or when the cursor is no longer over the tracked window. It clears TME_HOVER, so each
// request yields one WM_MOUSEHOVER. The input lock is released before the window lock is taken.
void HoverProc(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    InputState& in = Input();
    HWND target = nullptr;
    POINT cursor;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        if (in.hoverTimer != id || !(in.trackFlags & TME_HOVER) || in.under != in.tracked) return;
        in.hoverTimer = 0;
        in.trackFlags &= ~static_cast<DWORD>(TME_HOVER);
        target = in.tracked;
        cursor = in.cursor;
    }
    // The window may have been destroyed since the timer was armed.
    WindowRef w = Window_Get(target);
    if (!w) return;
    POINT client;
    {
        WindowLockGuard guard(Window_Lock());
        client = User_ScreenToClientLocked(*w, cursor);
    }
    window::Queue_PostInput(target, WM_MOUSEHOVER, Input_KeyFlags(), PackPoint(client));
}

// Starts (or restarts) the hover countdown of the tracked window.
void ArmHover() {
    InputState& in = Input();
    UINT_PTR old;
    DWORD ms;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        if (!(in.trackFlags & TME_HOVER)) return;
        old = in.hoverTimer;
        ms = in.hoverMs;
        // Zeroing the stored id before the old timer is killed makes an old timer that still fires
        // fail HoverProc's id check.
        in.hoverTimer = 0;
    }
    if (old) KillTimer(nullptr, old);
    UINT_PTR id = SetTimer(nullptr, 0, ms, HoverProc);
    std::lock_guard<std::mutex> guard(in.lock);
    in.hoverTimer = id;
}

// Ends tracking of a window the cursor left, telling it when it asked.
void LeaveTracked(HWND now) {
    InputState& in = Input();
    HWND left = nullptr;
    UINT_PTR timer = 0;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        in.under = now;
        if (!in.tracked || in.tracked == now) return;
        if (in.trackFlags & TME_LEAVE) left = in.tracked;
        timer = in.hoverTimer;
        in.tracked = nullptr;
        in.trackFlags = 0;
        in.hoverTimer = 0;
    }
    if (timer) KillTimer(nullptr, timer);
    if (left) window::Queue_PostInput(left, WM_MOUSELEAVE, 0, 0);
}

// The client and non-client down, up and double-click messages of one button, with its virtual
// key.
struct ButtonInfo {
    int vk;
    UINT down, up, dbl, ncDown, ncUp, ncDbl;
};

// Returns null for moves and the wheel and then leaves *isDown untouched, so callers initialise
// it.
const ButtonInfo* Button(MouseAction action, bool* isDown) {
    static const ButtonInfo left{VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                 WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK};
    static const ButtonInfo right{VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
                                  WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK};
    static const ButtonInfo middle{VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK,
                                   WM_NCMBUTTONDOWN, WM_NCMBUTTONUP, WM_NCMBUTTONDBLCLK};
    switch (action) {
    case MouseAction::LeftDown: *isDown = true; return &left;
    case MouseAction::LeftUp: *isDown = false; return &left;
    case MouseAction::RightDown: *isDown = true; return &right;
    case MouseAction::RightUp: *isDown = false; return &right;
    case MouseAction::MiddleDown: *isDown = true; return &middle;
    case MouseAction::MiddleUp: *isDown = false; return &middle;
    default: return nullptr;
    }
}

// Activates the clicked window's top-level window and moves the focus into
// it unless it is there already.
void ActivateFor(const WindowRef& target) {
    // Does nothing when the root belongs to another thread or has WS_EX_NOACTIVATE.
    // SetActiveWindow runs after the window lock is released.
    HWND root;
    {
        WindowLockGuard guard(Window_Lock());
        WindowRef r = User_RootLocked(target);
        if (!r || r->threadId != GetCurrentThreadId() || (r->exStyle & WS_EX_NOACTIVATE)) return;
        root = r->handle;
    }
    if (GetActiveWindow() != root) SetActiveWindow(root);
}

// Posts a message the mouse made: behind what is posted (a move replacing
// one still waiting), or in front for the desktop's input.
void DeliverMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Delivery delivery) {
    if (delivery == Delivery::Front) {
        Queue_PostInputFront(hwnd, message, wParam, lParam);
    } else if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) {
        PostMove(hwnd, message, wParam, lParam);
    } else {
        window::Queue_PostInput(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// `top` is a top-level window the pointer went out of. Tracking ends only when the last window
// under the pointer lies inside it.
void User_MouseLeft(HWND top) {
    HWND under;
    {
        InputState& in = Input();
        std::lock_guard<std::mutex> guard(in.lock);
        under = in.under;
    }
    // Only the window the pointer was last over knows it is gone; a move
    // into another of the process's windows has retargeted it already.
    WindowRef w = under ? Window_Get(under) : nullptr;
    if (!w) return;
    {
        WindowLockGuard guard(Window_Lock());
        if (!User_IsWithinLocked(*w, top)) return;
    }
    LeaveTracked(nullptr);
}

// Feeds one mouse action in and returns the window that received a message, or null. The order is:
// record the cursor, route the wheel, pick the capture window or hit-test (inside `root` when
// given), update the button state, end leave tracking, then ask for the hit code and send
// WM_SETCURSOR, and last post the message.
HWND User_Mouse(HWND root, MouseAction action, POINT screen, int wheelDelta, Delivery delivery) {
    InputState& in = Input();
    HWND capture;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        in.cursor = screen;
        capture = in.capture;
    }
    if (action == MouseAction::Wheel) {
        // The wheel goes to the focus window (DefWindowProc hands it upwards).
        HWND target = GetFocus();
        if (!target) target = WindowFromPoint(screen);
        if (!target) return nullptr;
        // The delta goes in the high word as 16 bits (-120 becomes 0xFF88). The point stays in
        // screen coordinates.
        DeliverMouse(target, WM_MOUSEWHEEL, MAKEWPARAM(Input_KeyFlags(), static_cast<WORD>(wheelDelta)),
                     PackPoint(screen), delivery);
        return target;
    }
    // A capture window that no longer exists gives null here, so the action falls back to hit
    // testing.
    WindowRef target = capture ? Window_Get(capture) : nullptr;
    if (!target) {
        WindowLockGuard guard(Window_Lock());
        if (!root) {
            target = User_HitTestLocked(screen, true);
        } else if (WindowRef top = Window_FindLocked(root)) {
            target = User_HitTestWithinLocked(top, screen, true);
        }
    }
    bool isDown = false;
    const ButtonInfo* button = Button(action, &isDown);
    // The button state changes even when nothing is hit, so a release outside every window still
    // clears it.
    if (button) {
        std::lock_guard<std::mutex> guard(in.lock);
        in.keyDown[size_t(button->vk)] = isDown;
    }
    LeaveTracked(target ? target->handle : nullptr);
    if (!target) return nullptr;
    const HWND hwnd = target->handle;

    // A window of another thread is hit-tested by the default rules rather
    // than asked, so injecting never waits on another thread's loop.
    const bool own = Input_IsOwnThread(hwnd);
    LRESULT hit = HTCLIENT;
    // Under capture the hit is taken as HTCLIENT without asking. The captured window therefore
    // gets client messages wherever the cursor is, and no WM_SETCURSOR is sent.
    if (!capture) {
        hit = own ? SendMessageW(hwnd, WM_NCHITTEST, 0, PackPoint(screen))
                  : DefWindowProcW(hwnd, WM_NCHITTEST, 0, PackPoint(screen));
    }
    // The pressed-key table and the end of tracking above already took effect before this return.
    if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) return nullptr;
    const bool client = hit == HTCLIENT;
    const UINT trigger = button ? (isDown ? button->down : button->up) : WM_MOUSEMOVE;
    // The lParam holds the hit code in the low word and the triggering mouse message in the high
    // word.
    if (!capture && own) SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(hit, trigger));

    POINT clientPoint;
    UINT classStyle = 0;
    {
        WindowLockGuard guard(Window_Lock());
        // The handlers of the messages sent above may have destroyed the window.
        if (target->state != WindowState::Alive) return nullptr;
        clientPoint = User_ScreenToClientLocked(*target, screen);
        if (target->windowClass) classStyle = target->windowClass->style;
    }
    UINT message;
    if (!button) {
        message = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else if (!isDown) {
        message = client ? button->up : button->ncUp;
    } else {
        // A second press of the same button on the same window, soon and
        // close enough, is a double click: in the client area for classes
        // that want them, in the non-client area always.
        const PointerPress press{button->down, screen, CurrentClock().MonotonicMs()};
        bool doubleClick = false;
        {
            std::lock_guard<std::mutex> guard(in.lock);
            doubleClick = (!client || (classStyle & CS_DBLCLKS)) && in.clickWindow == hwnd &&
                          User_IsDoubleClick(in.click, press);
            if (doubleClick) {
                in.clickWindow = nullptr;  // a third press starts over
            } else {
                in.clickWindow = hwnd;
                in.click = press;
            }
        }
        message = doubleClick ? (client ? button->dbl : button->ncDbl) : (client ? button->down : button->ncDown);
        ActivateFor(target);
    }
    // In the client area: key flags and a client point. In the non-client area: the hit code and
    // the screen point. For example, a window whose client origin is at screen (100, 50), clicked
    // at (130, 70) in HTCLIENT, gets (30, 20).
    const WPARAM wParam = client ? Input_KeyFlags() : static_cast<WPARAM>(hit);
    const LPARAM lParam = PackPoint(client ? clientPoint : screen);
    DeliverMouse(hwnd, message, wParam, lParam, delivery);
    // Only moves restart the hover countdown; presses and releases leave it running.
    if (!button) ArmHover();
    return hwnd;
}

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;

namespace platform {

// Hit-tests over all windows and queues behind what is already posted.
HWND InjectMouse(MouseAction action, POINT screen, int wheelDelta) {
    return User_Mouse(nullptr, action, screen, wheelDelta, Delivery::Posted);
}

// Returns the window that got the press, or the one that got the release when the press hit
// nothing.
HWND InjectClick(POINT screen) {
    HWND down = InjectMouse(MouseAction::LeftDown, screen);
    HWND up = InjectMouse(MouseAction::LeftUp, screen);
    return down ? down : up;
}

}  // namespace platform

// A null hwnd clears capture. The previous holder is told with WM_CAPTURECHANGED unless it is the
// same window, and it is returned only while it still exists.
HWND SetCapture(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    InputState& in = Input();
    HWND old;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.capture;
        in.capture = hwnd;
    }
    if (old && old != hwnd) Input_Notify(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return IsWindow(old) ? old : nullptr;
}

// Always reports success, even when nothing held capture.
BOOL ReleaseCapture() {
    InputState& in = Input();
    HWND old;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.capture;
        in.capture = nullptr;
    }
    if (old) Input_Notify(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// A destroyed capture window reads as null here but stays stored until replaced or released.
HWND GetCapture() {
    InputState& in = Input();
    HWND capture;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        capture = in.capture;
    }
    return capture && IsWindow(capture) ? capture : nullptr;
}

// TME_CANCEL clears only the named flags, and only for the window being tracked. A cancel for
// another window changes nothing but still returns TRUE.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    InputState& in = Input();
    if (track->dwFlags & TME_CANCEL) {
        UINT_PTR timer = 0;
        {
            std::lock_guard<std::mutex> guard(in.lock);
            if (in.tracked == track->hwndTrack) {
                in.trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
                // The swap hands the timer id out for killing and leaves zero stored.
                if (!(in.trackFlags & TME_HOVER)) std::swap(timer, in.hoverTimer);
                if (!in.trackFlags) in.tracked = nullptr;
            }
        }
        if (timer) KillTimer(nullptr, timer);
        return TRUE;
    }
    if (!IsWindow(track->hwndTrack)) return FALSE;
    bool over;
    HWND under;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        under = in.under;
        over = in.under == track->hwndTrack;
        // Tracking a new window discards the old window's flags; a request for the same window
        // adds to them.
        if (in.tracked != track->hwndTrack) in.trackFlags = 0;
        in.tracked = track->hwndTrack;
        in.trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE);
        // HOVER_DEFAULT means 400 ms; any other value is used in milliseconds as given.
        if (track->dwFlags & TME_HOVER) in.hoverMs = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
    }
    // When the cursor is not over the window, tracking ends at once, and WM_MOUSELEAVE is posted
    // if it was requested.
    if (!over) {
        // Asked while the cursor is elsewhere: it has left already.
        LeaveTracked(under);
        return TRUE;
    }
    if (track->dwFlags & TME_HOVER) ArmHover();
    return TRUE;
}
