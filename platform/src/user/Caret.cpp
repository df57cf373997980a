// The caret: one per process, owned by a window, blinking on the clock in
// force. The owner draws it (CaretShape tells where and whether it is lit);
// each blink invalidates the caret's rectangle so the owner repaints it.
//
// A caret is where text is typed: on a desktop the presenter hears where it
// is made and moved, to take the user's text (an input method's too) while
// it exists and to show an input method's candidates beside it.
#include "window/WindowHooks.h"

#include "platform/User.h"

#include <mutex>

namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA7E;
constexpr UINT kBlinkMs = 530;

struct Caret {
    std::mutex lock;
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hideCount = 1;  // a new caret starts hidden
    bool lit = true;
};

Caret& State() {
    static Caret* caret = new Caret;
    return *caret;
}

RECT RectLocked(const Caret& c) { return RECT{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height}; }

void Repaint(HWND owner, RECT r) {
    if (owner && IsWindow(owner)) InvalidateRect(owner, &r, FALSE);
}

// Tells the presenter where the caret is now (owner null: none). Holding
// no lock.
void TellPresenter(HWND owner, const RECT& rect) {
    if (platform::window::Window_Presenting()) platform::window::Window_Present().caretChanged(owner, rect);
}

void OnBlink(HWND hwnd, UINT, UINT_PTR, DWORD) {
    Caret& c = State();
    RECT r;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.owner != hwnd) return;
        c.lit = !c.lit;
        r = RectLocked(c);
    }
    Repaint(hwnd, r);
}

// Restarts the blink lit, so a moving caret is always seen.
void RestartLocked(Caret& c) {
    c.lit = true;
    if (c.owner) SetTimer(c.owner, kBlinkTimer, kBlinkMs, OnBlink);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!hwnd || !IsWindow(hwnd)) return FALSE;
    DestroyCaret();
    Caret& c = State();
    RECT r;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.owner = hwnd;
        c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
        c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
        c.pos = POINT{0, 0};
        c.hideCount = 1;
        RestartLocked(c);
        r = RectLocked(c);
    }
    TellPresenter(hwnd, r);
    return TRUE;
}

BOOL DestroyCaret() {
    Caret& c = State();
    HWND owner;
    RECT r;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        owner = c.owner;
        if (!owner) return FALSE;
        r = RectLocked(c);
        c.owner = nullptr;
    }
    if (IsWindow(owner)) KillTimer(owner, kBlinkTimer);
    Repaint(owner, r);
    TellPresenter(nullptr, RECT{});
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    Caret& c = State();
    HWND owner;
    RECT before, after;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.owner) return FALSE;
        owner = c.owner;
        before = RectLocked(c);
        c.pos = POINT{x, y};
        after = RectLocked(c);
        RestartLocked(c);
    }
    Repaint(owner, before);
    Repaint(owner, after);
    if (before.left != after.left || before.top != after.top) TellPresenter(owner, after);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    Caret& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.owner || !point) return FALSE;
    *point = c.pos;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    Caret& c = State();
    HWND owner;
    RECT r;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.owner || (hwnd && hwnd != c.owner) || c.hideCount == 0) return FALSE;
        owner = c.owner;
        if (--c.hideCount == 0) RestartLocked(c);
        r = RectLocked(c);
    }
    Repaint(owner, r);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    Caret& c = State();
    HWND owner;
    RECT r;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
        owner = c.owner;
        ++c.hideCount;
        r = RectLocked(c);
    }
    Repaint(owner, r);
    return TRUE;
}

UINT GetCaretBlinkTime() { return kBlinkMs; }

namespace platform {

bool CaretShape(HWND hwnd, RECT* rect) {
    Caret& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!hwnd || c.owner != hwnd || c.hideCount > 0 || !c.lit) return false;
    if (rect) *rect = RectLocked(c);
    return true;
}

}  // namespace platform
