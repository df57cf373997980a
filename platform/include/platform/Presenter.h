// How top-level windows reach a screen.
//
// A presenter is one struct of operations, filled by a back end. The window
// system keeps the pixels (one surface per top-level window) and tells the
// presenter what changed: windows appearing and going, their titles,
// rectangles, visibility and state (minimised, maximised), their icons and
// shapes, and the parts of their surfaces drawn since it last looked. It
// does so on each UI thread, for that thread's top-level windows, whenever
// the thread's message queue runs dry (so what a window painted is shown
// once the painting is over), and at once when a window is destroyed. What
// the program asks of the desktop as it happens (bringing a window forward,
// the attention hint, the bell, the cursor, where text is typed) goes to the
// presenter from the thread that asks, when it asks.
//
// Every operation is called under one lock of the layer's and must not wait
// for the back end's own thread: a back end that works on a thread of its
// own queues what it is told and wakes that thread.
//
// Outside input (pointer, keys, text, a window closed, moved or activated
// by the user) comes back through the layer's injection hooks (TestHooks.h)
// and the ordinary window calls: a back end with `pumpInput` gets a thread
// of its own that opens it, calls pumpInput in a loop and closes it (so a
// library that wants all its calls on the thread that started it has
// them), and `wake` ends its wait when the presenter closes.
//
// The back end is chosen once per process by OSTREL_PRESENTER: "headless"
// (the surfaces are all there is, snapshots show them) or a back end linked
// into the layer by name, such as "sdl". Unset, a display in DISPLAY or
// WAYLAND_DISPLAY chooses "sdl", and no display headless. A program starts
// the presenter before anything else (StartPresenterOrExit) and ends when
// the one asked for is unknown or cannot start; chosen as the first window
// is made instead, such a presenter says so in one line on standard error,
// and the process runs headless.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// What a top-level window is to a desktop.
enum class WindowKind {
    Normal,        // a frame: managed by the desktop, with a task-bar entry
    Dialog,        // owned, or with a modal frame (dialogs, message boxes): managed, with an entry
    Utility,       // WS_EX_TOOLWINDOW: managed, without an entry
    Menu,          // a pop-up menu: placed by the program, never managed
    DropDown,      // a drop-down list (a combo box's), likewise
    Tooltip,       // a tip, likewise
    Notification,  // a pop-up that never takes the keyboard (WS_EX_NOACTIVATE), likewise
};

// The kind of a top-level window from its styles and its class's: pop-ups
// without a caption that the system keeps only briefly (a class with
// CS_SAVEBITS, as menus, tips and drop-down lists have) or that never take
// the keyboard are placed by the program; every other window is the
// desktop's to manage.
PLATFORM_API WindowKind KindOfWindow(DWORD style, DWORD exStyle, bool owned, UINT classStyle,
                                     const char16_t* className);

enum class ShowState { Normal, Minimised, Maximised };

// What a back end learns of a top-level window when it appears.
struct PresentedWindow {
    HWND hwnd = nullptr;
    RECT rect{};          // screen coordinates
    DWORD style = 0;      // WS_* (WS_POPUP without WS_CAPTION for pop-ups and menus)
    DWORD exStyle = 0;    // WS_EX_* (WS_EX_TOOLWINDOW, WS_EX_TOPMOST, ...)
    HWND owner = nullptr;
    WindowKind kind = WindowKind::Normal;
    void* ownerWindow = nullptr;  // the back end's handle of the owner, when it shows it
    // The window is the process's active window as it appears: the desktop
    // gives it the keyboard (otherwise it may not).
    bool active = false;
};

// Pixels of a top-level window's surface: 0x00RRGGBB words, top row first,
// `rowBytes` apart; `width` x `height` is the window rectangle's size.
struct PresentedPixels {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
};

// A picture with its own transparency: 0xAARRGGBB words (not
// premultiplied), top row first, packed. Empty: none.
struct PresentedImage {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// The cursor to show: a system one by its IDC_ number, or a picture with
// its hot spot; neither hides the cursor. `key` is the same for the same
// cursor, so a back end may keep what it made of it.
struct PresentedCursor {
    UINT systemId = 0;
    PresentedImage image;
    POINT hotSpot{};
    const void* key = nullptr;
};

struct PLATFORM_API Presenter {
    const char* name = nullptr;
    void* data = nullptr;  // the back end's own

    // Starts the back end; false when it cannot (it has written nothing to
    // standard error: the layer writes the one line). Null: nothing to start.
    bool (*open)(Presenter* self) = nullptr;
    // Why open failed, in a few words for that line (UTF-8); read only
    // after a failed open. Null, or "": the layer says the back end cannot
    // start.
    const char* (*openError)(Presenter* self) = nullptr;
    // Ends it: every window it made is gone by then.
    void (*close)(Presenter* self) = nullptr;

    // A top-level window to show (once visible). Returns the back end's
    // handle of it, or null when it shows no such window (then no other call
    // names it).
    void* (*createWindow)(Presenter* self, const PresentedWindow& window) = nullptr;
    void (*destroyWindow)(Presenter* self, void* window) = nullptr;
    // The title, UTF-8.
    void (*setTitle)(Presenter* self, void* window, const char* title) = nullptr;
    // The window rectangle, screen coordinates.
    void (*setRect)(Presenter* self, void* window, const RECT& rect) = nullptr;
    void (*setVisible)(Presenter* self, void* window, bool visible) = nullptr;
    // Shows the `count` rectangles (window coordinates, inside the pixels)
    // of `pixels`. Called on the window's UI thread while it draws nothing.
    void (*present)(Presenter* self, void* window, const PresentedPixels& pixels, const RECT* rects,
                    int count) = nullptr;

    // Normal, minimised to the task bar, or maximised.
    void (*setShowState)(Presenter* self, void* window, ShowState state) = nullptr;
    // The window's icon (the task bar's, the window switcher's).
    void (*setIcon)(Presenter* self, void* window, const PresentedImage& icon) = nullptr;
    // The window's shape (SetWindowRgn): `count` rectangles in window
    // coordinates; `count` < 0 for the whole rectangle again.
    void (*setShape)(Presenter* self, void* window, const RECT* rects, int count) = nullptr;
    // The program brought the window forward (`activate`: and gave it the
    // keyboard).
    void (*raise)(Presenter* self, void* window, bool activate) = nullptr;
    // The attention hint on or off.
    void (*flash)(Presenter* self, void* window, bool on) = nullptr;
    // The bell.
    void (*beep)(Presenter* self) = nullptr;
    // The cursor over the process's windows.
    void (*setCursor)(Presenter* self, const PresentedCursor& cursor) = nullptr;
    // Text is typed into `window` at `caret` (window coordinates), where an
    // input method puts its candidates; null window: no text is typed now.
    void (*setTextInput)(Presenter* self, void* window, const RECT& caret) = nullptr;

    // Waits at most `timeoutMs` for outside input and delivers what came
    // through the injection hooks. Called in a loop on a thread of its own.
    void (*pumpInput)(Presenter* self, int timeoutMs) = nullptr;
    // Ends a pumpInput wait early; any thread.
    void (*wake)(Presenter* self) = nullptr;
};

// The name of the presenter in force ("headless" unless one was chosen and
// started). The first window made chooses it; this does not.
PLATFORM_API const char* PresenterName();

// For tests of the presenter machinery: puts `presenter` in force in place
// of the current one (null: headless again). The windows the old one showed
// are destroyed on it; the new one learns of every top-level window at the
// next turn of each UI thread's message loop. `presenter` must outlive its
// time in force; open and close are not called.
PLATFORM_API void UsePresenterForTest(Presenter* presenter);

// For tests of what a desktop tells the window system, without one: as a
// back end reports that the desktop minimised, maximised or restored the
// top-level `window` (a task bar, a window-manager key) or placed it at
// `rect` (screen coordinates). Worked out on the window's thread when the
// word reaches the head of its queue. False when the window is gone or its
// queue is full.
PLATFORM_API bool InjectDesktopShown(HWND window, ShowState state);
PLATFORM_API bool InjectDesktopPlaced(HWND window, const RECT& rect);

// Takes every "--headless" out of a program's arguments (the rest move
// down; argv[result] becomes null) and, when there was one, chooses the
// headless presenter for this process and the programs it starts. Call it
// before the first window is made. Returns the new argument count.
PLATFORM_API int TakeHeadlessArgument(int argc, char** argv);

// Starts the presenter the environment asks for now, as a program's first
// step, after TakeHeadlessArgument and before it takes anything a second
// start would find (the single-instance lock). A display that cannot be
// opened, or a presenter that is unknown, is no reason to run unseen: the
// program says which display and why in one line on standard error and
// ends with status 1. Headless asked for, or no display at all, it goes on.
PLATFORM_API void StartPresenterOrExit();

// Back ends linked into the layer register here (before the first window
// is made, e.g. from a static object) under the name OSTREL_PRESENTER gives.
PLATFORM_API void RegisterPresenter(const char* name, Presenter* (*make)());

}  // namespace platform
