// The process's input state: cursor, buttons, keys, focus, activation,
// capture, mouse tracking and the last click (for double clicks).
//
// Guarded by its own lock, taken after the window system lock when both are
// needed and never held while a message is sent or posted.
#pragma once

#include "user/DoubleClick.h"

#include "platform/TestHooks.h"
#include "platform/User.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace platform::user {

struct InputState {
    std::mutex lock;
    POINT cursor{0, 0};
    HCURSOR cursorShape = nullptr;
    int cursorShowCount = 0;
    std::array<bool, 256> keyDown{};
    std::array<bool, 256> keyToggled{};
    // Shift as of the key messages the thread has translated so far, so a
    // character follows the modifiers of its own moment.
    bool translatedShift = false;
    bool translatedControl = false;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    // Whether the desktop gives this program the keyboard (always, headless),
    // and the focus window it had when the desktop took it away, given back
    // when the desktop returns it.
    bool appActive = true;
    HWND savedFocus = nullptr;
    // Counts the activations the program asked of the desktop (user/Desktop.h):
    // the desktop's word of an activation is stale when the program asked
    // for another after what the desktop had seen when it spoke.
    uint64_t activationsAsked = 0;
    // Mouse tracking (TrackMouseEvent).
    HWND tracked = nullptr;
    DWORD trackFlags = 0;
    DWORD hoverMs = 400;
    UINT_PTR hoverTimer = 0;
    // The last button press, for double clicks.
    HWND clickWindow = nullptr;
    PointerPress click;
    // The window the cursor was last over.
    HWND under = nullptr;
};

InputState& Input();

// MK_* flags of the buttons and modifier keys now down.
WPARAM Input_KeyFlags();

// Tells a window of a focus, activation or capture change: sent on its own
// thread, posted to a window of another thread, so no thread ever waits on
// another's message loop for these.
void Input_Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// True when the window belongs to the calling thread.
bool Input_IsOwnThread(HWND hwnd);

// The system cursor (its IDC_ number) a handle of LoadCursor(nullptr, ...)
// stands for; 0 for any other cursor.
UINT Input_SystemCursorId(HCURSOR cursor);

}  // namespace platform::user
