// Focus and activation, injected keys and text, and key translation.
#include "user/RemoteWindow.h"
#include "user/InputCore.h"
#include "user/InputState.h"
#include "user/UserHooks.h"
#include "user/UserWindow.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "window/MessageQueue.h"
#include "window/WindowHooks.h"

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

// The character a key makes on a US keyboard, or 0: what TranslateMessage
// gives when the desktop does not give the character itself (the injection
// hooks, keys typed while no edit has the caret).
WCHAR CharacterOf(UINT vk, bool shift, bool capsLock) {
    if (vk >= 'A' && vk <= 'Z') return WCHAR(shift != capsLock ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? WCHAR(u")!@#$%^&*("[vk - '0']) : WCHAR(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return WCHAR('0' + (vk - VK_NUMPAD0));
    struct Punctuation {
        UINT vk;
        char16_t plain, shifted;
    };
    static const Punctuation kPunctuation[] = {
        {VK_SPACE, u' ', u' '},      {VK_RETURN, u'\r', u'\r'},    {VK_BACK, 0x08, 0x08},
        {VK_TAB, u'\t', u'\t'},      {VK_ESCAPE, 0x1B, 0x1B},      {VK_MULTIPLY, u'*', u'*'},
        {VK_ADD, u'+', u'+'},        {VK_SUBTRACT, u'-', u'-'},    {VK_DECIMAL, u'.', u'.'},
        {VK_DIVIDE, u'/', u'/'},     {VK_OEM_1, u';', u':'},       {VK_OEM_PLUS, u'=', u'+'},
        {VK_OEM_COMMA, u',', u'<'},  {VK_OEM_MINUS, u'-', u'_'},   {VK_OEM_PERIOD, u'.', u'>'},
        {VK_OEM_2, u'/', u'?'},      {VK_OEM_3, u'`', u'~'},       {VK_OEM_4, u'[', u'{'},
        {VK_OEM_5, u'\\', u'|'},     {VK_OEM_6, u']', u'}'},       {VK_OEM_7, u'\'', u'"'},
        {VK_OEM_102, u'\\', u'|'},
    };
    for (const Punctuation& p : kPunctuation)
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    return 0;
}

bool Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Delivery delivery) {
    return delivery == Delivery::Front ? Queue_PostInputFront(hwnd, message, wParam, lParam)
                                       : Queue_PostInput(hwnd, message, wParam, lParam) != FALSE;
}

bool IsToggleKey(UINT vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

}  // namespace

BOOL User_TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (!down && !up) return FALSE;
    bool shift, control, capsLock;
    {
        InputState& in = Input();
        std::lock_guard<std::mutex> guard(in.lock);
        if (msg->wParam == VK_SHIFT) in.translatedShift = down;
        if (msg->wParam == VK_CONTROL) in.translatedControl = down;
        shift = in.translatedShift;
        control = in.translatedControl;
        capsLock = in.keyToggled[VK_CAPITAL];
    }
    if (!down) return FALSE;
    // The desktop gives this key's character as text of its own.
    if (msg->lParam & kKeyTextGiven) return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    // Ctrl+letter makes the control character 1-26 (Ctrl+C is 3, Ctrl+V 22).
    WCHAR ch = control && vk >= 'A' && vk <= 'Z' ? WCHAR(vk - 'A' + 1)
             : control && vk >= '0' && vk <= '9' ? WCHAR(0)
                                                : CharacterOf(vk, shift, capsLock);
    if (!ch || !msg->hwnd) return FALSE;
    // The character comes next, before anything posted after its key.
    const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return Queue_PostInputFront(msg->hwnd, message, ch, msg->lParam) ? TRUE : FALSE;
}

HWND User_Activate(HWND hwnd, ActivatedBy by, HWND focusTo) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    InputState& in = Input();
    HWND old;
    bool appActive;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.active;
        in.active = hwnd;
        appActive = in.appActive;
    }
    old = Alive(old);
    // The desktop brings the window forward and gives it the keyboard too;
    // it has done so already when the activation is its own doing.
    const bool desktopFollows = by == ActivatedBy::Foreground || (by == ActivatedBy::Program && appActive);
    if (hwnd && desktopFollows && Window_Presenting()) {
        bool topLevel = false;
        if (WindowRef w = Window_Get(hwnd)) {
            WindowLockGuard guard(Window_Lock());
            topLevel = !w->parent;
        }
        if (topLevel) {
            {
                std::lock_guard<std::mutex> guard(in.lock);
                ++in.activationsAsked;
            }
            Window_Present().windowRaised(hwnd, true);
        }
    }
    if (old == hwnd) return old;
    if (old) Input_Notify(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) return old;
    Input_Notify(hwnd, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
    // Activation brings the focus into the window unless it is there already.
    auto inside = [&](HWND h) {
        WindowRef f = h ? Window_Get(h) : nullptr;
        if (!f) return false;
        WindowLockGuard guard(Window_Lock());
        return User_IsWithinLocked(*f, hwnd);
    };
    if (!inside(GetFocus())) SetFocus(inside(focusTo) ? focusTo : hwnd);
    return old;
}

HWND User_Key(const KeyStroke& key, Delivery delivery) {
    const UINT vk = key.vk;
    if (vk > 255) return nullptr;
    InputState& in = Input();
    bool wasDown, alt, control;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        wasDown = in.keyDown[vk];
        in.keyDown[vk] = key.down;
        if (key.down && !wasDown && (key.toggles || !IsToggleKey(vk))) in.keyToggled[vk] = !in.keyToggled[vk];
        alt = in.keyDown[VK_MENU];
        control = in.keyDown[VK_CONTROL];
    }
    HWND target = KeyboardTarget();
    if (!target) return nullptr;
    // With Alt held (and no Ctrl, which with Alt stands for AltGr) a key is
    // a system key, and so are F10 and the release of Alt, as on Windows.
    const bool system = (alt && !control) || vk == VK_F10 || (vk == VK_MENU && !key.down && !control);
    // Repeat count 1; the scan code's place; bit 24 extended keys; bit 29
    // Alt held; bit 30 the previous state; bit 31 set on release.
    LPARAM lParam = 1 | (LPARAM(vk & 0xFF) << 16);
    if (key.extended) lParam |= LPARAM(1) << 24;
    if (alt) lParam |= LPARAM(1) << 29;
    if (wasDown) lParam |= LPARAM(1) << 30;
    if (!key.down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    if (key.textGiven) lParam |= kKeyTextGiven;
    const UINT message = system ? (key.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (key.down ? WM_KEYDOWN : WM_KEYUP);
    Deliver(target, message, vk, lParam, delivery);
    return target;
}

HWND User_Text(const std::u16string& text, Delivery delivery) {
    HWND target = KeyboardTarget();
    if (!target) return nullptr;
    bool wide = true;
    {
        WindowLockGuard guard(Window_Lock());
        if (WindowRef w = Window_FindLocked(target)) wide = w->procCharSet == CharSet::Wide;
    }
    std::u16string units;
    if (wide) {
        units = text;
    } else {
        // An 8-bit window gets code page 936 bytes, a double-byte
        // character as its lead byte and then its trail byte.
        for (char c : Utf16ToGbk(text)) units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    if (delivery == Delivery::Front) {
        // Each goes in front of the one after it: they are put there last first.
        for (auto it = units.rbegin(); it != units.rend(); ++it) Queue_PostInputFront(target, WM_CHAR, *it, 1);
    } else {
        for (char16_t c : units) Queue_PostInput(target, WM_CHAR, c, 1);
    }
    return target;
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

HWND SetActiveWindow(HWND hwnd) { return User_Activate(hwnd, ActivatedBy::Program); }

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
    if (platform::user::Remote_IsProxy(hwnd)) return platform::user::Remote_BringToFront(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
    User_Activate(hwnd, ActivatedBy::Foreground);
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

namespace platform {

HWND InjectKey(UINT virtualKey, bool down) {
    user::KeyStroke key;
    key.vk = virtualKey;
    key.down = down;
    return user::User_Key(key, user::Delivery::Posted);
}

HWND InjectText(const std::u16string& text) { return user::User_Text(text, user::Delivery::Posted); }

}  // namespace platform
