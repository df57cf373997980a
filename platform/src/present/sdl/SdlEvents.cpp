// What the desktop reports through SDL, handed to the window system
// (user/Desktop.h): the pointer and keys, text, and what the desktop did to
// the windows. All on the SDL thread.
#include "present/sdl/SdlBackend.h"
#include "present/sdl/SdlX11.h"

#include "user/Desktop.h"
#include "user/DoubleClick.h"
#include "user/UserWindow.h"

#include "platform/CodePage.h"
#include "platform/Secret.h"
#include "platform/User.h"

#include <algorithm>
#include <string_view>

namespace platform::present::sdl {

using user::Desktop_PostKey;
using user::Desktop_PostMouse;
using user::Desktop_PostText;

namespace {

// How long a window may take to answer its hit test: a caption drag waits
// that long at most, and a window that did not answer is not asked again
// for a while (its thread is busy, and the pointer must not stall).
constexpr UINT kHitTestMs = 200;
constexpr uint32_t kHitTestQuietMs = 1000;
// How long the keyboard may be away from every window of ours before the
// program is told it went to another program: SDL reports the loss and
// the gain of a move between two of ours apart.
constexpr uint32_t kDeactivateAfterMs = 150;
// How long SDL holds a focus change back before it reports it.
constexpr uint32_t kFocusSettleMs = 250;
// How long the work area must stay unchanged before it is read: a burst
// of changes (a panel sliding in, or a program flooding the desktop with
// them) is read once, after it.
constexpr uint32_t kWorkAreaSettleMs = 100;

HWND HwndOf(Sdl& s, Uint32 id) {
    SdlWin* w = Sdl_WindowOf(s, id);
    return w ? w->hwnd : nullptr;
}

// A point of a window's own coordinates on the screen, as the window
// system has the window (which is what its hit test and its client
// coordinates go by).
POINT ScreenPoint(HWND hwnd, int x, int y) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
}

// The window keys and text go through: the one SDL says has the keyboard,
// else the last one that had it, else the program's active window.
HWND KeyWindow(Sdl& s, Uint32 id) {
    if (HWND h = HwndOf(s, id)) return h;
    if (s.lastFocus && IsWindow(s.lastFocus)) return s.lastFocus;
    return GetActiveWindow();
}

// Ctrl or Alt (not AltGr) held: the key is a command, and the text the
// desktop made of it (Alt+A as "a") is not typed.
bool IsCommand(Uint16 mod) {
    const bool altGr = (mod & KMOD_MODE) || (mod & KMOD_RALT);
    return !altGr && ((mod & KMOD_CTRL) || (mod & KMOD_LALT));
}

user::LockKeys LocksOf(Uint16 mod) {
    user::LockKeys locks;
    locks.capsLock = (mod & KMOD_CAPS) != 0;
    locks.numLock = (mod & KMOD_NUM) != 0;
    return locks;
}

}  // namespace

void Sdl_Placed(Sdl& s, SdlWin& w) {
    RECT now{};
    if (!s.x11 || !s.x11->PlaceOf(w.window, &now)) {
        int x, y, width, height;
        SDL_GetWindowPosition(w.window, &x, &y);
        SDL_GetWindowSize(w.window, &width, &height);
        now = RECT{x, y, x + width, y + height};
    }
    auto same = [&](const RECT& r) { return EqualRect(&r, &now) != FALSE; };
    const auto answered = std::find_if(w.asked.begin(), w.asked.end(), same);
    if (answered != w.asked.end()) {
        // One of ours (the window system has it already), and every older
        // one is past.
        w.asked.erase(w.asked.begin(), answered + 1);
        return;
    }
    if (same(w.rect)) return;
    w.rect = now;
    w.asked.clear();
    user::Desktop_PostPlaced(w.hwnd, now);
}

namespace {

// Whether a window SDL tells restored is maximised on the desktop still:
// a window minimised while maximised and brought back from the task bar
// is told restored (then maximised, and restored again) while the desktop
// keeps it maximised. X says; elsewhere SDL's word is all there is.
bool StillMaximised(Sdl& s, SdlWin& w) {
    bool minimised = false, maximised = false;
    return s.x11 && s.x11->StateOf(w.window, &minimised, &maximised) && maximised;
}

void WindowEvent(Sdl& s, const SDL_WindowEvent& e) {
    SdlWin* w = Sdl_WindowOf(s, e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        // The surface holds what was last shown.
        if (SDL_GetWindowSurface(w->window)) SDL_UpdateWindowSurface(w->window);
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        // A hidden window is the window system's alone: the desktop drops
        // its state as it withdraws it, which Windows never does.
        if (!w->visible) return;
        break;
    default: break;
    }
    switch (e.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: Sdl_Placed(s, *w); break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->state = ShowState::Minimised;
        user::Desktop_PostShown(w->hwnd, ShowState::Minimised);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        w->state = ShowState::Maximised;
        user::Desktop_PostShown(w->hwnd, ShowState::Maximised);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (StillMaximised(s, *w)) {
            w->state = ShowState::Maximised;
            user::Desktop_PostShown(w->hwnd, ShowState::Maximised);
            break;
        }
        w->state = ShowState::Normal;
        user::Desktop_PostShown(w->hwnd, ShowState::Normal);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s.lostFocus = nullptr;
        s.deactivateAt = 0;
        s.lastFocus = w->hwnd;
        user::Desktop_PostLocks(w->hwnd, LocksOf(SDL_GetModState()));
        user::Desktop_PostActivated(w->hwnd, s.activationsSeen);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        s.lostFocus = w->hwnd;
        s.deactivateAt = (SDL_GetTicks() + kDeactivateAfterMs) | 1;
        break;
    case SDL_WINDOWEVENT_LEAVE: user::Desktop_PostMouseLeft(w->hwnd); break;
    case SDL_WINDOWEVENT_CLOSE:
        // The desktop's close (a window-manager key, the task bar's menu),
        // as the system menu's Close.
        PostMessageW(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default: break;
    }
}

MouseAction ButtonAction(Uint8 button, bool down) {
    switch (button) {
    case SDL_BUTTON_RIGHT: return down ? MouseAction::RightDown : MouseAction::RightUp;
    case SDL_BUTTON_MIDDLE: return down ? MouseAction::MiddleDown : MouseAction::MiddleUp;
    default: return down ? MouseAction::LeftDown : MouseAction::LeftUp;
    }
}

// Text the desktop typed or the input method committed, posted to the
// window system. It may be part of a password, so its UTF-16 form is made
// in a buffer of our own that is wiped after (the conversion's own staging
// wipes itself), and no copy stays behind.
void PostTyped(HWND via, const char* utf8) {
    WCHAR units[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, units, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    if (count > 1) Desktop_PostText(via, std::u16string_view(units, static_cast<size_t>(count - 1)));
    platform::WipeSecret(units, sizeof units);
}

void KeyEvent(Sdl& s, const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    const Uint16 mod = e.keysym.mod;
    const VirtualKey key = Sdl_VirtualKeyOf(e.keysym);
    HWND via = KeyWindow(s, e.windowID);
    if (!via) return;
    // SDL puts the text a key makes right after the key: the two travel
    // together, so the character is the desktop's (its layout) and not the
    // window system's guess.
    SDL_Event next;
    bool given = false;
    if (down && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT)
        given = SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1;
    const bool typed = given && next.text.text[0] && !IsCommand(mod);
    if (key.vk) Desktop_PostKey(via, key.vk, down, key.extended, typed, LocksOf(mod));
    if (typed) PostTyped(via, next.text.text);
    if (given) platform::WipeSecret(&next, sizeof next);
}

}  // namespace

void Sdl_HandleEvent(Sdl& s, SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: WindowEvent(s, event.window); break;
    case SDL_MOUSEMOTION:
        if (HWND h = HwndOf(s, event.motion.windowID))
            Desktop_PostMouse(h, MouseAction::Move, ScreenPoint(h, event.motion.x, event.motion.y), 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_X1 || event.button.button == SDL_BUTTON_X2) break;
        if (SdlWin* w = Sdl_WindowOf(s, event.button.windowID);
            w && w->dropNextPress && event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            w->dropNextPress = false;  // the caption's double click, told already
            break;
        }
        if (HWND h = HwndOf(s, event.button.windowID))
            Desktop_PostMouse(h, ButtonAction(event.button.button, event.type == SDL_MOUSEBUTTONDOWN),
                              ScreenPoint(h, event.button.x, event.button.y), 0);
        break;
    case SDL_MOUSEWHEEL:
        if (HWND h = HwndOf(s, event.wheel.windowID)) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            int turns = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turns = -turns;
            if (turns) Desktop_PostMouse(h, MouseAction::Wheel, ScreenPoint(h, x, y), turns * WHEEL_DELTA);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyEvent(s, event.key); break;
    case SDL_TEXTINPUT:
        // Text on its own: what the user's input method committed.
        if (HWND via = KeyWindow(s, event.text.windowID)) PostTyped(via, event.text.text);
        platform::WipeSecret(&event, sizeof event);
        break;
    case SDL_SYSWMEVENT:
        // A work-area change came as one too, only to wake this thread:
        // Sdl_CheckWorkArea reads it.
        if (s.x11 && event.syswm.msg && s.x11->IsFocusChange(*event.syswm.msg))
            s.focusSettlesAt = (SDL_GetTicks() + kFocusSettleMs) | 1;
        break;
    case SDL_DISPLAYEVENT: Sdl_UpdateWorkArea(s); break;
    default: break;  // SDL_TEXTEDITING: the input method shows its composition itself
    }
}

void Sdl_CheckWorkArea(Sdl& s) {
    if (!s.x11) return;
    const uint64_t changes = s.x11->WorkAreaChanges();
    if (changes != s.workAreaChangesSeen) {
        s.workAreaChangesSeen = changes;
        s.workAreaSettlesAt = (SDL_GetTicks() + kWorkAreaSettleMs) | 1;
        return;
    }
    if (!s.workAreaSettlesAt || !SDL_TICKS_PASSED(SDL_GetTicks(), s.workAreaSettlesAt)) return;
    s.workAreaSettlesAt = 0;
    s.x11->WorkAreaRead();
    Sdl_UpdateWorkArea(s);
}

void Sdl_CheckDeactivation(Sdl& s) {
    if (!s.deactivateAt || !SDL_TICKS_PASSED(SDL_GetTicks(), s.deactivateAt)) return;
    s.deactivateAt = 0;
    const HWND lost = s.lostFocus;
    s.lostFocus = nullptr;
    if (SDL_GetKeyboardFocus()) return;  // it came back to one of ours
    s.lastFocus = nullptr;
    HWND via = GetActiveWindow();
    if (!via) via = lost;
    if (via) user::Desktop_PostDeactivated(via, s.activationsSeen);
}

SDL_HitTestResult Sdl_HitTest(SDL_Window*, const SDL_Point* point, void* data) {
    auto* w = static_cast<SdlWin*>(data);
    const uint32_t now = SDL_GetTicks();
    if (w->hitTestQuietUntil && !SDL_TICKS_PASSED(now, w->hitTestQuietUntil)) return SDL_HITTEST_NORMAL;
    w->hitTestQuietUntil = 0;
    if (!point || !IsWindowEnabled(w->hwnd)) return SDL_HITTEST_NORMAL;
    const POINT screen = ScreenPoint(w->hwnd, point->x, point->y);
    // Only the window's own area moves or sizes it: a control under the
    // point takes the press itself.
    {
        window::WindowRef root = window::Window_Get(w->hwnd);
        if (!root) return SDL_HITTEST_NORMAL;
        window::WindowLockGuard guard(window::Window_Lock());
        window::WindowRef under = user::User_HitTestWithinLocked(root, screen, true);
        if (under != root) return SDL_HITTEST_NORMAL;
    }
    DWORD_PTR answer = HTCLIENT;
    const LPARAM at = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    if (!SendMessageTimeoutW(w->hwnd, WM_NCHITTEST, 0, at, SMTO_ABORTIFHUNG, kHitTestMs, &answer)) {
        w->hitTestQuietUntil = (now + kHitTestQuietMs) | 1;
        return SDL_HITTEST_NORMAL;
    }
    switch (static_cast<LRESULT>(answer)) {
    case HTCAPTION: {
        // The desktop takes a press on the caption to move the window, so the
        // window never sees the first click of a double click there: the
        // second is told to it as the double click, as Windows tells it
        // (DefWindowProc maximises or restores), and not as a press.
        const user::PointerPress press{SDL_BUTTON_LEFT, screen, SDL_GetTicks64()};
        if (user::User_IsDoubleClick(w->captionPress, press)) {
            w->captionPress = {};
            w->dropNextPress = true;
            PostMessageW(w->hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, at);
            return SDL_HITTEST_NORMAL;
        }
        w->captionPress = press;
        return SDL_HITTEST_DRAGGABLE;
    }
    case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
    case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
    case HTTOP: return SDL_HITTEST_RESIZE_TOP;
    case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
    case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default: return SDL_HITTEST_NORMAL;
    }
}

VirtualKey Sdl_VirtualKeyOf(const SDL_Keysym& key) {
    const SDL_Keycode code = key.sym;
    const SDL_Scancode place = key.scancode;
    // Letters are named by what the user's layout puts on the key, as
    // Windows names them (an AZERTY keyboard's A key is VK 'A').
    if (code >= 'a' && code <= 'z') return VirtualKey{UINT(code - 'a' + 'A'), false};
    if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z && (code < 0x20 || code >= 0x80))
        return VirtualKey{UINT('A' + (place - SDL_SCANCODE_A)), false};
    // The digit row by place (a French layout's digits are shifted).
    if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) return VirtualKey{UINT('1' + (place - SDL_SCANCODE_1)), false};
    if (place == SDL_SCANCODE_0) return VirtualKey{'0', false};
    if (place >= SDL_SCANCODE_F1 && place <= SDL_SCANCODE_F12) return VirtualKey{UINT(VK_F1 + (place - SDL_SCANCODE_F1)), false};
    if (place >= SDL_SCANCODE_F13 && place <= SDL_SCANCODE_F24) return VirtualKey{UINT(0x7C + (place - SDL_SCANCODE_F13)), false};
    // The keypad's digits with Num Lock, its movement keys without.
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    struct Pad {
        SDL_Scancode place;
        UINT digit, movement;
    };
    static const Pad kPad[] = {
        {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END},
        {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT},
        {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT},   {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR},
        {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME},
        {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP},     {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR},
        {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
    };
    for (const Pad& p : kPad)
        if (p.place == place) return VirtualKey{numLock ? p.digit : p.movement, false};
    struct Place {
        SDL_Scancode place;
        UINT vk;
        bool extended;
    };
    static const Place kPlaces[] = {
        {SDL_SCANCODE_RETURN, VK_RETURN, false},     {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
        {SDL_SCANCODE_BACKSPACE, VK_BACK, false},    {SDL_SCANCODE_TAB, VK_TAB, false},
        {SDL_SCANCODE_SPACE, VK_SPACE, false},       {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
        {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
        {SDL_SCANCODE_PAUSE, VK_PAUSE, false},       {SDL_SCANCODE_INSERT, VK_INSERT, true},
        {SDL_SCANCODE_HOME, VK_HOME, true},          {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
        {SDL_SCANCODE_DELETE, VK_DELETE, true},      {SDL_SCANCODE_END, VK_END, true},
        {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},      {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
        {SDL_SCANCODE_LEFT, VK_LEFT, true},          {SDL_SCANCODE_DOWN, VK_DOWN, true},
        {SDL_SCANCODE_UP, VK_UP, true},              {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
        {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},   {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
        {SDL_SCANCODE_LCTRL, VK_CONTROL, false},     {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
        {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},      {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
        {SDL_SCANCODE_LALT, VK_MENU, false},         {SDL_SCANCODE_RALT, VK_MENU, true},
        {SDL_SCANCODE_LGUI, VK_LWIN, true},          {SDL_SCANCODE_RGUI, VK_RWIN, true},
    };
    for (const Place& p : kPlaces)
        if (p.place == place) return VirtualKey{p.vk, p.extended};
    // Punctuation by what the layout puts on the key, else by its place on
    // a US keyboard.
    struct Mark {
        SDL_Keycode code;
        SDL_Scancode place;
        UINT vk;
    };
    static const Mark kMarks[] = {
        {';', SDL_SCANCODE_SEMICOLON, VK_OEM_1},  {'=', SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
        {',', SDL_SCANCODE_COMMA, VK_OEM_COMMA},  {'-', SDL_SCANCODE_MINUS, VK_OEM_MINUS},
        {'.', SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {'/', SDL_SCANCODE_SLASH, VK_OEM_2},
        {'`', SDL_SCANCODE_GRAVE, VK_OEM_3},      {'[', SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
        {'\\', SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {']', SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
        {'\'', SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {'<', SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    };
    for (const Mark& m : kMarks)
        if (m.code == code) return VirtualKey{m.vk, false};
    for (const Mark& m : kMarks)
        if (m.place == place) return VirtualKey{m.vk, false};
    if (place == SDL_SCANCODE_NONUSHASH) return VirtualKey{VK_OEM_5, false};
    return VirtualKey{};
}

}  // namespace platform::present::sdl
