// Hooks for tests and the presenter: the virtual screen's size, injected
// input, a message pump, scripted message boxes and window snapshots. They
// are the layer's own calls, not Windows ones, so they stay out of the
// family headers.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The virtual screen's size and work area (the whole screen when `workArea` is null),
// and the depth it reports (8, 16, 24 or 32 bits per pixel; device bitmaps made
// for it, such as pictures loaded without LR_CREATEDIBSECTION, take that depth).
PLATFORM_API void SetVirtualScreen(int width, int height, const RECT* workArea = nullptr, int bitsPerPixel = 32);

enum class MouseAction { Move, LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, Wheel };
// Moves the cursor to `screen` and posts what that does: WM_MOUSEMOVE (and
// WM_MOUSELEAVE for a tracked window left), button messages (double clicks
// on the clock in force), or WM_MOUSEWHEEL (`wheelDelta`, to the focus
// window as on Windows). Returns the window that got the message, or null.
PLATFORM_API HWND InjectMouse(MouseAction action, POINT screen, int wheelDelta = 0);
// Left button down and up at `screen`.
PLATFORM_API HWND InjectClick(POINT screen);
// The pointer at `screen` in the top-level window `window`, as a desktop
// names the window the pointer is in: hit-tested inside that window's tree
// only, whatever else the window system stacks over the point. What it
// does (the hit test, the messages) is worked out on the window's thread
// when it reaches the head of that thread's queue, so input after it
// arrives in order. False when the window is gone or its queue is full.
PLATFORM_API bool InjectMouseInto(HWND window, MouseAction action, POINT screen, int wheelDelta = 0);
// WM_KEYDOWN or WM_KEYUP to the focus window; TranslateMessage then makes
// WM_CHAR of character keys.
PLATFORM_API HWND InjectKey(UINT virtualKey, bool down);
// WM_CHAR per character to the focus window: UTF-16 units for a wide
// window, code page 936 bytes (lead byte first) for an 8-bit window.
PLATFORM_API HWND InjectText(const std::u16string& text);

// Runs every message of the calling thread's queue, paints included, until
// none is left (at most `limit` messages, so a window that never validates
// cannot hang a test). Returns how many ran.
PLATFORM_API int PumpMessages(int limit = 10000);

// Answers for the next message boxes, in order: each is given without
// showing its box. A box with no queued answer shows and waits for input,
// which a test gives from its modal hook (platform/ModalLoop.h) or through
// the input-script player; headless with neither, it takes its default
// button at once (platform::BoxesGoUnanswered in User.h).
PLATFORM_API void SetMessageBoxAnswers(const std::vector<int>& answers);
// Every box asked for, shown or answered from the queue, with its answer.
struct MessageBoxRecord {
    std::u16string caption;
    std::u16string text;
    UINT type;
    int answer;
};
PLATFORM_API std::vector<MessageBoxRecord> MessageBoxLog();
// Empties the log and the queue of answers.
PLATFORM_API void ClearMessageBoxLog();

// The cursor last set with SetCursor (or by a class cursor over a window).
PLATFORM_API HCURSOR CurrentCursor();

// Watches WipeSecret (Secret.h): the observer sees each block it wipes
// twice, before the wipe (the secret still there) and after it, on the
// wiping thread, while the block is still its owner's to read. Null stops
// the watching.
enum class WipeStep { Before, After };
using WipeObserver = std::function<void(const void* block, std::size_t bytes, WipeStep step)>;
PLATFORM_API void SetWipeObserver(WipeObserver observer);

// Paints what is pending in the window's tree (on its own thread) and
// writes the window with its children as a PNG.
PLATFORM_API bool SnapshotWindowPng(HWND hwnd, const std::string& path);
// The whole virtual screen: desktop and visible top-level windows.
PLATFORM_API bool SnapshotScreenPng(const std::string& path);

}  // namespace platform
