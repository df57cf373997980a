// What the message core asks of the layers above it.
//
// The window system stands in three folders, each above the one before:
// window/ (this one: the window table, the message queues, sending and
// dispatch), user/ (what a user sees and does with windows: painting,
// geometry, input, the default procedure) and present/ (showing top-level
// windows through the presenter in force). A layer never includes one above
// it. Where a lower layer must call up (for a paint message, for the default
// procedure, for the presenter's turn when a queue runs dry) it calls through
// the hooks below, which each higher layer installs once as the library
// loads: during static initialisation, before any thread runs or any window
// exists. Until then the core answers as a bare window table would: no paint
// messages, no default handling, nothing presented.
#pragma once

#include "platform/Message.h"

#include <atomic>

namespace platform::window {

// The user layer's part (user/UserHooks.h).
struct UserHooks {
    // A WM_PAINT for the calling thread's most senior window with something
    // to paint that the filter admits (parents before children). Called
    // holding no lock.
    bool (*nextPaintMessage)(HWND filter, UINT filterMin, UINT filterMax, MSG* out);
    // DefWindowProc for the messages of drawing, input and window state.
    LRESULT (*defProc)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wide);
    // TranslateMessage: WM_CHAR from a character key's WM_KEYDOWN.
    BOOL (*translateMessage)(const MSG* msg);
    // The cursor position (screen coordinates) messages are stamped with.
    POINT (*cursorPos)();
    // The window's client area asked for and kept (WM_NCCALCSIZE) after
    // WM_NCCREATE. Called holding no lock.
    void (*calcClient)(HWND hwnd, bool validRects);
    // A window finished creating.
    void (*windowCreated)(HWND hwnd);
    // DestroyWindow is about to send WM_DESTROY to the window and its
    // descendants. Called holding no lock, on the window's thread.
    void (*windowDestroying)(HWND hwnd);
};

// The presenter's part (present/Present.h), which the core and the user
// layer both call.
struct PresentHooks {
    // Chooses the presenter and starts its input, once per process; called
    // as each window is made, holding no lock.
    void (*start)();
    // The calling thread's message queue ran dry: what its top-level windows
    // drew is shown. Called holding no lock, only while Window_Presenting().
    void (*sync)();
    // A top-level window is being destroyed. Called holding no lock.
    void (*windowGone)(HWND hwnd);
};

// Installs a layer's hooks. Once per layer, during static initialisation.
void Window_InstallUserHooks(const UserHooks& hooks);
void Window_InstallPresentHooks(const PresentHooks& hooks);

// The hooks in force.
const UserHooks& Window_User();
const PresentHooks& Window_Present();

extern std::atomic<bool> g_windowPresenting;

// True while a presenter other than headless is in force: only then do the
// layers record what windows draw and hand the presenter its turn. The
// presenter sets it. One relaxed load.
inline bool Window_Presenting() { return g_windowPresenting.load(std::memory_order_relaxed); }
inline void Window_SetPresenting(bool presenting) { g_windowPresenting.store(presenting); }

}  // namespace platform::window
