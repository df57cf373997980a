// The desktop's input and window changes: posted as kDesktopInputMessage
// and made into what they mean on the window's thread (user/Desktop.h).
//
// A posted message carries its whole payload in wParam and lParam, so
// nothing is allocated for it and nothing leaks when its window goes with
// the message still queued: the low byte of wParam says what it is, the
// rest of wParam and lParam hold the values.
#include "user/Desktop.h"

#include "user/InputCore.h"
#include "user/InputState.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"
#include "window/MessageQueue.h"
#include "window/WindowTable.h"

#include "platform/Kernel.h"
#include "platform/Presenter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::user {

using namespace platform::window;

namespace {

enum class Kind : uint8_t { Mouse = 1, MouseLeft, Key, Locks, Text, Activated, Deactivated, Placed, Shown };

// Text goes four UTF-16 units to a message (lParam's 64 bits).
constexpr size_t kUnitsPerMessage = 4;

WPARAM Pack(Kind kind, uint64_t rest) { return static_cast<WPARAM>(uint64_t(kind) | rest << 8); }
Kind KindOf(const MSG& msg) { return static_cast<Kind>(msg.wParam & 0xFF); }
uint64_t RestOf(const MSG& msg) { return uint64_t(msg.wParam) >> 8; }

LPARAM PackPair(LONG a, LONG b) { return static_cast<LPARAM>(uint64_t(uint32_t(a)) | uint64_t(uint32_t(b)) << 32); }
POINT UnpackPair(LPARAM value) {
    const auto bits = static_cast<uint64_t>(value);
    return POINT{static_cast<LONG>(static_cast<int32_t>(bits & 0xFFFFFFFFu)), static_cast<LONG>(static_cast<int32_t>(bits >> 32))};
}

bool Post(HWND hwnd, Kind kind, uint64_t rest, LPARAM lParam) {
    return hwnd && Queue_PostInput(hwnd, kDesktopInputMessage, Pack(kind, rest), lParam) != FALSE;
}

// Tells every top-level window of the process whether the process has the
// desktop's keyboard now.
void TellActivateApp(bool active) {
    std::vector<HWND> tops;
    {
        WindowLockGuard guard(Window_Lock());
        for (HWND h : Window_TopLevelLocked()) {
            WindowRef w = Window_FindLocked(h);
            if (w && !w->messageOnly && w->state == WindowState::Alive) tops.push_back(h);
        }
    }
    for (HWND h : tops) Input_Notify(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// The window a disabled one hands activation to: its topmost shown,
// enabled owned window (a modal dialog), or null.
HWND EnabledOwnedWindow(HWND owner) {
    WindowLockGuard guard(Window_Lock());
    for (HWND h : Window_TopLevelLocked()) {
        WindowRef w = Window_FindLocked(h);
        if (w && w->owner == owner && w->state == WindowState::Alive && User_ShownLocked(*w) &&
            !(w->style & WS_DISABLED))
            return h;
    }
    return nullptr;
}

// Puts `top` above the process's other top-level windows, and the windows
// it owns above it, in their order, as the desktop stacks them.
void StackOnTop(HWND top) {
    WindowLockGuard guard(Window_Lock());
    WindowRef w = Window_FindLocked(top);
    if (!w) return;
    Window_RestackLocked(w, true);
    std::vector<WindowRef> owned;
    for (HWND h : Window_TopLevelLocked()) {
        WindowRef o = Window_FindLocked(h);
        if (o && o->owner == top) owned.push_back(o);
    }
    // Bottom first, so the topmost owned window ends on top.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) Window_RestackLocked(*it, true);
}

void Activated(HWND top) {
    // The desktop's word that a window the program has minimised since has
    // the keyboard is old: minimising gave the keyboard up, and only the
    // window's restore (which the desktop tells first) takes it again.
    if (!IsWindow(top) || IsIconic(top)) return;
    HWND target = top;
    ActivatedBy by = ActivatedBy::Desktop;
    if (!IsWindowEnabled(top)) {
        // The desktop gave the keyboard to a window whose modal dialog is up:
        // the dialog takes it, and the desktop is asked to show it in front.
        target = EnabledOwnedWindow(top);
        if (!target) return;
        by = ActivatedBy::Foreground;
    }
    bool wasInactive;
    HWND saved;
    {
        InputState& in = Input();
        std::lock_guard<std::mutex> guard(in.lock);
        wasInactive = !in.appActive;
        in.appActive = true;
        saved = in.savedFocus;
        in.savedFocus = nullptr;
    }
    StackOnTop(top);
    if (target != top) StackOnTop(target);
    if (wasInactive) TellActivateApp(true);
    User_Activate(target, by, saved);
}

void Deactivated() {
    InputState& in = Input();
    {
        std::lock_guard<std::mutex> guard(in.lock);
        if (!in.appActive) return;
        in.appActive = false;
    }
    const HWND active = GetActiveWindow();
    const HWND focus = GetFocus();
    {
        std::lock_guard<std::mutex> guard(in.lock);
        in.savedFocus = focus;
    }
    // A menu's loop or a drop-down of the active window's thread ends.
    if (active) PostMessageW(active, WM_CANCELMODE, 0, 0);
    User_Activate(nullptr, ActivatedBy::Desktop);
    TellActivateApp(false);
    SetFocus(nullptr);
}

void SetLocks(bool capsLock, bool numLock) {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    in.keyToggled[VK_CAPITAL] = capsLock;
    in.keyToggled[VK_NUMLOCK] = numLock;
}

// Whether the program asked the desktop for an activation the desktop had
// not seen when it spoke: its word is then older than the program's choice,
// which the desktop is still carrying out.
bool Stale(const MSG& msg) {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return static_cast<LPARAM>(in.activationsAsked) != msg.lParam;
}

}  // namespace

bool Desktop_PostMouse(HWND top, MouseAction action, POINT screen, int wheelDelta) {
    const WPARAM wParam =
        Pack(Kind::Mouse, uint64_t(action) | uint64_t(uint16_t(static_cast<int16_t>(wheelDelta))) << 8);
    const LPARAM lParam = PackPair(screen.x, screen.y);
    // A burst of pointer moves costs the window one.
    if (action == MouseAction::Move && Queue_ReplaceLastPosted(top, kDesktopInputMessage, wParam, lParam))
        return true;
    return Queue_PostInput(top, kDesktopInputMessage, wParam, lParam) != FALSE;
}

bool Desktop_PostMouseLeft(HWND top) { return Post(top, Kind::MouseLeft, 0, 0); }

bool Desktop_PostKey(HWND via, UINT vk, bool down, bool extended, bool textGiven, LockKeys locks) {
    const uint64_t rest = uint64_t(vk & 0xFF) | uint64_t(down) << 8 | uint64_t(extended) << 9 |
                          uint64_t(textGiven) << 10 | uint64_t(locks.capsLock) << 11 | uint64_t(locks.numLock) << 12;
    return Post(via, Kind::Key, rest, 0);
}

bool Desktop_PostLocks(HWND via, LockKeys locks) {
    return Post(via, Kind::Locks, uint64_t(locks.capsLock) | uint64_t(locks.numLock) << 1, 0);
}

bool Desktop_PostText(HWND via, std::u16string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t count = std::min(kUnitsPerMessage, text.size() - at);
        // A surrogate pair stays in one message, so each converts whole.
        if (count == kUnitsPerMessage && text[at + count - 1] >= 0xD800 && text[at + count - 1] <= 0xDBFF) --count;
        uint64_t units = 0;
        for (size_t i = 0; i < count; ++i) units |= uint64_t(text[at + i]) << (16 * i);
        if (!Post(via, Kind::Text, count, static_cast<LPARAM>(units))) return false;
        at += count;
    }
    return true;
}

uint64_t Desktop_ActivationsAsked() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.activationsAsked;
}

bool Desktop_PostActivated(HWND top, uint64_t seen) {
    return Post(top, Kind::Activated, 0, static_cast<LPARAM>(seen));
}

bool Desktop_PostDeactivated(HWND via, uint64_t seen) {
    return Post(via, Kind::Deactivated, 0, static_cast<LPARAM>(seen));
}


bool Desktop_PostPlaced(HWND top, const RECT& rect) {
    const uint64_t width = uint64_t(std::max<LONG>(0, rect.right - rect.left)) & 0xFFFFFFF;
    const uint64_t height = uint64_t(std::max<LONG>(0, rect.bottom - rect.top)) & 0xFFFFFFF;
    return Post(top, Kind::Placed, width | height << 28, PackPair(rect.left, rect.top));
}

bool Desktop_PostShown(HWND top, ShowState how) { return Post(top, Kind::Shown, uint64_t(how), 0); }

void User_DesktopInput(const MSG& msg) {
    const uint64_t rest = RestOf(msg);
    switch (KindOf(msg)) {
    case Kind::Mouse:
        User_Mouse(msg.hwnd, static_cast<MouseAction>(rest & 0xFF), UnpackPair(msg.lParam),
                   static_cast<int16_t>(uint16_t(rest >> 8)), Delivery::Front);
        break;
    case Kind::MouseLeft:
        User_MouseLeft(msg.hwnd);
        break;
    case Kind::Key: {
        KeyStroke key;
        key.vk = UINT(rest & 0xFF);
        key.down = (rest >> 8) & 1;
        key.extended = (rest >> 9) & 1;
        key.textGiven = (rest >> 10) & 1;
        key.toggles = false;
        // The lock keys as the desktop had them with this key.
        SetLocks((rest >> 11) & 1, (rest >> 12) & 1);
        User_Key(key, Delivery::Front);
        break;
    }
    case Kind::Locks:
        SetLocks(rest & 1, (rest >> 1) & 1);
        break;
    case Kind::Text: {
        const size_t count = std::min<size_t>(rest & 0x7, kUnitsPerMessage);
        std::u16string text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(static_cast<char16_t>((static_cast<uint64_t>(msg.lParam) >> (16 * i)) & 0xFFFF));
        User_Text(text, Delivery::Front);
        break;
    }
    case Kind::Activated:
        if (!Stale(msg)) Activated(msg.hwnd);
        break;
    case Kind::Deactivated:
        if (!Stale(msg)) Deactivated();
        break;
    case Kind::Placed: {
        // A window the program has hidden since is the program's alone: the
        // desktop's word of it is older than the hiding (Windows lets no
        // user move, minimise or maximise a hidden window).
        if (!IsWindowVisible(msg.hwnd)) break;
        const POINT at = UnpackPair(msg.lParam);
        const int width = int(rest & 0xFFFFFFF), height = int((rest >> 28) & 0xFFFFFFF);
        RECT now{};
        if (!GetWindowRect(msg.hwnd, &now)) break;
        if (now.left == at.x && now.top == at.y && now.right - now.left == width && now.bottom - now.top == height)
            break;
        SetWindowPos(msg.hwnd, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case Kind::Shown: {
        if (!IsWindowVisible(msg.hwnd)) break;  // hidden since, as above
        const auto how = static_cast<ShowState>(rest & 0xFF);
        const bool iconic = IsIconic(msg.hwnd) != FALSE, zoomed = IsZoomed(msg.hwnd) != FALSE;
        if (how == ShowState::Minimised && !iconic) User_ShowWindow(msg.hwnd, SW_MINIMIZE, ActivatedBy::Desktop);
        if (how == ShowState::Maximised && !zoomed)
            User_ShowWindow(msg.hwnd, SW_SHOWMAXIMIZED, ActivatedBy::Desktop);
        if (how == ShowState::Normal && (iconic || zoomed))
            User_ShowWindow(msg.hwnd, SW_RESTORE, ActivatedBy::Desktop);
        break;
    }
    }
}

}  // namespace platform::user

namespace platform {

bool InjectMouseInto(HWND window, MouseAction action, POINT screen, int wheelDelta) {
    return user::Desktop_PostMouse(window, action, screen, wheelDelta);
}

bool InjectDesktopShown(HWND window, ShowState state) { return user::Desktop_PostShown(window, state); }

bool InjectDesktopPlaced(HWND window, const RECT& rect) { return user::Desktop_PostPlaced(window, rect); }

}  // namespace platform
