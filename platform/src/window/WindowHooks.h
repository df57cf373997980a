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
// messages, no default handling, nothing presented, no window of another
// process found or reached.
//
// The class library, above the window system, adds its step to the core's
// own loops the same way (ClassLibHooks).
#pragma once

#include "platform/Message.h"

#include <atomic>
#include <string>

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
    // SetParent moved the child window to another parent: the old parent
    // (null when it had none) must show again what the child covered at
    // `oldRect` (the old parent's client coordinates), and the child is
    // painted anew where it now stands. Called holding no lock.
    void (*childReparented)(HWND hwnd, HWND oldParent, const RECT& oldRect);
    // DestroyWindow is about to send WM_DESTROY to the window and its
    // descendants. Called holding no lock, on the window's thread.
    void (*windowDestroying)(HWND hwnd);
    // A kDesktopInputMessage reached the head of the calling thread's queue
    // and was taken out: what it means is done now, and the messages it
    // makes for this thread go to the front of the queue. Called holding no
    // lock.
    void (*desktopInput)(const MSG& msg);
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
    // The program brought a top-level window forward (`activate`: and gave
    // it the keyboard): the desktop follows. Not called for what the desktop
    // did itself. Holding no lock, only while Window_Presenting().
    void (*windowRaised)(HWND hwnd, bool activate);
    // FlashWindow: the desktop's attention hint on a top-level window, on or
    // off. Holding no lock, only while Window_Presenting().
    void (*attention)(HWND hwnd, bool on);
    // MessageBeep. Holding no lock, only while Window_Presenting().
    void (*bell)();
    // The cursor set changed (null: none shown). Holding no lock, only while
    // Window_Presenting().
    void (*cursorChanged)(HCURSOR cursor);
    // The caret was made or moved (`owner` and its rectangle in the owner's
    // client coordinates) or destroyed (`owner` null): text typed goes to
    // an edit, and an input method's candidates stand by the caret. Holding
    // no lock, only while Window_Presenting().
    void (*caretChanged)(HWND owner, const RECT& rect);
};

// The windows of the user's other processes (user/RemoteWindow.h), which
// the core's calls reach through a proxy handle: one that is never a handle
// of this process's window table.
struct RemoteHooks {
    // A top-level window finished creating: the process publishes its
    // windows from now on. Called holding no lock.
    void (*topLevelCreated)();
    // Whether `hwnd` is a proxy for a window of another process. One look at
    // the handle's value; any thread.
    bool (*isProxy)(HWND hwnd);
    // FindWindow by title in the user's other processes: a proxy, or null.
    // Called holding no lock; waits for their answers.
    HWND (*find)(const std::u16string& title);
    // SendMessage, PostMessage, IsWindow and the owner's process id for a
    // proxy. Called holding no lock; they wait for the other process.
    LRESULT (*send)(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL (*post)(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL (*isWindow)(HWND proxy);
    DWORD (*processId)(HWND proxy);
};

// The class library's part (classlib/App.cpp).
struct ClassLibHooks {
    // The library's pre-translation (PreTranslateMessage of the window and
    // its parents, so dialog keys and accelerators work), which the core's
    // own loops run on each message after their filter and before
    // translating and dispatching it, as the library's loops do. `modal` is
    // the window of the modal loop that runs (RunModalLoop), null for the
    // layer's pump (PumpMessages). TRUE when it handled the message, which
    // is then not dispatched. Called holding no lock, on the queue's thread.
    BOOL (*preTranslate)(HWND modal, MSG* msg);
};

// Installs a layer's hooks. Once per layer, during static initialisation.
void Window_InstallUserHooks(const UserHooks& hooks);
void Window_InstallPresentHooks(const PresentHooks& hooks);
void Window_InstallRemoteHooks(const RemoteHooks& hooks);
void Window_InstallClassLibHooks(const ClassLibHooks& hooks);

// The hooks in force.
const UserHooks& Window_User();
const PresentHooks& Window_Present();
const RemoteHooks& Window_Remote();
const ClassLibHooks& Window_ClassLib();

extern std::atomic<bool> g_windowPresenting;

// True while a presenter other than headless is in force: only then do the
// layers record what windows draw and hand the presenter its turn. The
// presenter sets it. One relaxed load.
inline bool Window_Presenting() { return g_windowPresenting.load(std::memory_order_relaxed); }
inline void Window_SetPresenting(bool presenting) { g_windowPresenting.store(presenting); }

}  // namespace platform::window
