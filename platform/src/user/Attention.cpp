// Asking for the user's attention: FlashWindow (the desktop's attention
// hint on a window's task-bar entry) and MessageBeep (the bell). Headless,
// both are only recorded or nothing; on a desktop the presenter gives them.
#include "kernel/Fail.h"
#include "window/WindowHooks.h"
#include "window/WindowTable.h"

#include "platform/GdiExtras.h"
#include "platform/User.h"

#include <mutex>
#include <vector>

namespace {

std::mutex g_flashMutex;
std::vector<platform::FlashRecord>& FlashLog() {
    static auto* log = new std::vector<platform::FlashRecord>;
    return *log;
}

// The top-level window a window belongs to: the hint is the task bar's.
HWND TopLevelOf(HWND hwnd) {
    using namespace platform::window;
    WindowLockGuard guard(Window_Lock());
    WindowRef w = Window_FindLocked(hwnd);
    for (int depth = 0; w && w->parent && depth < 256; ++depth) w = Window_FindLocked(w->parent);
    return w ? w->handle : nullptr;
}

BOOL Flash(HWND hwnd, bool on) {
    const BOOL wasActive = GetForegroundWindow() == hwnd ? TRUE : FALSE;
    if (platform::window::Window_Presenting()) {
        if (HWND top = TopLevelOf(hwnd)) platform::window::Window_Present().attention(top, on);
    }
    return wasActive;
}

}  // namespace

BOOL FlashWindow(HWND hwnd, BOOL invert) {
    if (!IsWindow(hwnd)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_flashMutex);
        FlashLog().push_back({hwnd, invert});
    }
    return Flash(hwnd, invert != FALSE);
}

BOOL FlashWindowEx(const FLASHWINFO* info) {
    if (!info || info->cbSize != sizeof(FLASHWINFO)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!IsWindow(info->hwnd)) return FALSE;
    const bool on = info->dwFlags != FLASHW_STOP;
    {
        std::lock_guard<std::mutex> lock(g_flashMutex);
        FlashLog().push_back({info->hwnd, on ? TRUE : FALSE});
    }
    return Flash(info->hwnd, on);
}

void MessageBeep(UINT) {
    if (platform::window::Window_Presenting()) platform::window::Window_Present().bell();
}

namespace platform {

std::vector<FlashRecord> FlashWindowLog() {
    std::lock_guard<std::mutex> lock(g_flashMutex);
    return FlashLog();
}

void ClearFlashWindowLog() {
    std::lock_guard<std::mutex> lock(g_flashMutex);
    FlashLog().clear();
}

}  // namespace platform
