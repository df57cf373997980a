// How top-level windows reach a screen.
//
// A presenter is one struct of operations, filled by a back end. The window
// system keeps the pixels (one surface per top-level window) and tells the
// presenter what changed: windows appearing and going, their titles,
// rectangles and visibility, and the parts of their surfaces drawn since it
// last looked. It does so on each UI thread, for that thread's top-level
// windows, whenever the thread's message queue runs dry (so what a window
// painted is shown once the painting is over), and at once when a window is
// destroyed.
//
// Outside input (pointer, keys, text, a window closed or moved by the user)
// comes back through the layer's injection hooks (TestHooks.h) and the
// ordinary window calls: a back end with `pumpInput` gets a thread of its
// own that calls it in a loop, and `wake` ends its wait when the presenter
// closes.
//
// The back end is chosen once per process by OSTREL_PRESENTER: "headless"
// (the default: the surfaces are all there is, snapshots show them) or a
// back end linked into the layer, such as "x11". One that is unknown or
// cannot start says so in one line on standard error, and the process runs
// headless.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// What a back end learns of a top-level window when it appears.
struct PresentedWindow {
    HWND hwnd = nullptr;
    RECT rect{};          // screen coordinates
    DWORD style = 0;      // WS_* (WS_POPUP without WS_CAPTION for pop-ups and menus)
    DWORD exStyle = 0;    // WS_EX_* (WS_EX_TOOLWINDOW, WS_EX_TOPMOST, ...)
    HWND owner = nullptr;
};

// Pixels of a top-level window's surface: 0x00RRGGBB words, top row first,
// `rowBytes` apart; `width` x `height` is the window rectangle's size.
struct PresentedPixels {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
};

struct PLATFORM_API Presenter {
    const char* name = nullptr;
    void* data = nullptr;  // the back end's own

    // Starts the back end; false when it cannot (it has written nothing to
    // standard error: the layer writes the one line). Null: nothing to start.
    bool (*open)(Presenter* self) = nullptr;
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

    // Waits at most `timeoutMs` for outside input and delivers what came
    // through the injection hooks. Called in a loop on a thread of its own.
    void (*pumpInput)(Presenter* self, int timeoutMs) = nullptr;
    // Ends a pumpInput wait early; any thread.
    void (*wake)(Presenter* self) = nullptr;
};

// The name of the presenter in force ("headless" unless one was chosen and
// started).
PLATFORM_API const char* PresenterName();

// For tests of the presenter machinery: puts `presenter` in force in place
// of the current one (null: headless again). The windows the old one showed
// are destroyed on it; the new one learns of every top-level window at the
// next turn of each UI thread's message loop. `presenter` must outlive its
// time in force; open and close are not called.
PLATFORM_API void UsePresenterForTest(Presenter* presenter);

// Back ends linked into the layer register here (before the first window
// is made, e.g. from a static object) under the name OSTREL_PRESENTER gives.
PLATFORM_API void RegisterPresenter(const char* name, Presenter* (*make)());

}  // namespace platform
