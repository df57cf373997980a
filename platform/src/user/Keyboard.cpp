// Focus and activation, injected keys and text, key translation and the
// message pump tests drive windows with.
#include "shell/RemoteWindow.h"
#include "user/InputState.h"
#include "user/PreTranslate.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "window/MessageQueue.h"

#include <atomic>

namespace platform::user {

using namespace platform::window;

namespace {

HWND Alive(HWND hwnd) { return hwnd && IsWindow(hwnd) ? hwnd : nullptr; }

// Where keyboard input goes: the focus window, else the active window.
HWND KeyboardTarget() {
    InputState& in = Input();
    HWND focus, active;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        focus = in.focus;
        active = in.active;
    }
    if (Alive(focus)) return focus;
    return Alive(active);
}

// The character a key makes, or 0.
WCHAR CharacterOf(UINT vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return WCHAR(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return WCHAR(vk);
    switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

// Puts a message at the front of the window's queue, as a translated
// character arrives before anything posted after its key.
bool PostFirst(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> queue;
    {
        WindowLockGuard guard(Window_Lock());
        WindowRef w = Window_FindLocked(hwnd);
        if (!w) return false;
        queue = w->queue;
    }
    if (!queue) return false;
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        if (!queue->alive) return false;
        if (MessageQueue::IsInput(message)) ++queue->inputPosted;
        queue->posted.push_front(MSG{hwnd, message, wParam, lParam, Queue_MessageTime(), User_CursorPos()});
        queue->TouchLocked();
    }
    queue->Wake();
    return true;
}

}  // namespace

BOOL User_TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (!down && !up) return FALSE;
    bool shift, control;
    {
        InputState& in = Input();
        std::lock_guard<std::mutex> guard(in.lock);
        if (msg->wParam == VK_SHIFT) in.translatedShift = down;
        if (msg->wParam == VK_CONTROL) in.translatedControl = down;
        shift = in.translatedShift;
        control = in.translatedControl;
    }
    if (!down) return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    // Ctrl+letter makes the control character 1-26 (Ctrl+C is 3, Ctrl+V 22).
    WCHAR ch = control && vk >= 'A' && vk <= 'Z' ? WCHAR(vk - 'A' + 1)
             : control && vk >= '0' && vk <= '9' ? WCHAR(0)
                                                : CharacterOf(vk, shift);
    if (!ch || !msg->hwnd) return FALSE;
    return PostFirst(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam) ? TRUE : FALSE;
}

}  // namespace platform::user

using namespace platform::user;
using namespace platform::window;

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    InputState& in = Input();
    HWND old;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.focus;
        in.focus = hwnd;
    }
    old = Alive(old);
    if (old == hwnd) return old;
    if (old) Input_Notify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) Input_Notify(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    InputState& in = Input();
    HWND focus;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        focus = in.focus;
    }
    return Alive(focus);
}

HWND GetActiveWindow() {
    InputState& in = Input();
    HWND active;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        active = in.active;
    }
    return Alive(active);
}

HWND SetActiveWindow(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    InputState& in = Input();
    HWND old;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.active;
        in.active = hwnd;
    }
    old = Alive(old);
    if (old == hwnd) return old;
    if (old) Input_Notify(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) return old;
    Input_Notify(hwnd, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
    // Activation brings the focus into the window unless it is there already.
    HWND focus = GetFocus();
    bool inside = false;
    if (WindowRef f = focus ? Window_Get(focus) : nullptr) {
        WindowLockGuard guard(Window_Lock());
        inside = User_IsWithinLocked(*f, hwnd);
    }
    if (!inside) SetFocus(hwnd);
    return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
    if (platform::shell::Remote_IsProxy(hwnd)) return platform::shell::Remote_BringToFront(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    BringWindowToTop(hwnd);
    return TRUE;
}

SHORT GetKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    SHORT state = in.keyDown[size_t(key)] ? SHORT(0x8000) : SHORT(0);
    if (in.keyToggled[size_t(key)]) state = SHORT(state | 1);
    return state;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

namespace platform::user {

namespace {
std::atomic<PreTranslateFilter> g_preTranslate{nullptr};
}  // namespace

void SetPreTranslateFilter(PreTranslateFilter filter) { g_preTranslate.store(filter); }

}  // namespace platform::user

namespace platform {

HWND InjectKey(UINT virtualKey, bool down) {
    if (virtualKey > 255) return nullptr;
    InputState& in = Input();
    bool wasDown;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        wasDown = in.keyDown[virtualKey];
        in.keyDown[virtualKey] = down;
        if (down && !wasDown) in.keyToggled[virtualKey] = !in.keyToggled[virtualKey];
    }
    HWND target = KeyboardTarget();
    if (!target) return nullptr;
    // Repeat count 1; bit 30 the previous state; bit 31 set on release.
    LPARAM lParam = 1 | (LPARAM(virtualKey & 0xFF) << 16);
    if (wasDown) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    window::Queue_PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, lParam);
    return target;
}

HWND InjectText(const std::u16string& text) {
    HWND target = KeyboardTarget();
    if (!target) return nullptr;
    bool wide = true;
    {
        WindowLockGuard guard(Window_Lock());
        if (WindowRef w = Window_FindLocked(target)) wide = w->procCharSet == CharSet::Wide;
    }
    if (wide) {
        for (char16_t c : text) window::Queue_PostInput(target, WM_CHAR, c, 1);
    } else {
        // An 8-bit window gets code page 936 bytes, a double-byte
        // character as its lead byte and then its trail byte.
        for (char c : Utf16ToGbk(text)) window::Queue_PostInput(target, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    return target;
}

int PumpMessages(int limit) {
    int ran = 0;
    MSG msg;
    while (ran < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the caller's loop
            break;
        }
        ++ran;
        // The class library's filter first, as its own loops run it.
        const user::PreTranslateFilter filter = user::g_preTranslate.load();
        if (filter && filter(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ran;
}

}  // namespace platform
