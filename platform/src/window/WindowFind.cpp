// FindWindow: top-level windows of this process by class and/or title.
#include "window/WindowClass.h"
#include "window/WindowTable.h"
#include "window/WindowText.h"

#include "platform/Kernel.h"

using namespace platform::window;

namespace {

// Titles match exactly; an 8-bit title is compared after conversion to
// UTF-16, where window texts are kept. Message-only windows are not found.
HWND Find(const void* className, const std::u16string* title, CharSet charSet) {
    WindowLockGuard guard(Window_Lock());
    ClassRef cls;
    if (className) {
        cls = Class_FindLocked(className, charSet);
        if (!cls) {
            guard.unlock();
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
    }
    for (HWND hwnd : Window_TopLevelLocked()) {
        WindowRef w = Window_FindLocked(hwnd);
        if (!w || w->messageOnly) continue;
        if (cls && w->windowClass != cls) continue;
        if (title && w->text != *title) continue;
        return hwnd;
    }
    guard.unlock();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

}  // namespace

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromAnsi(windowName);
    return Find(className, windowName ? &title : nullptr, CharSet::Ansi);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromWide(windowName);
    return Find(className, windowName ? &title : nullptr, CharSet::Wide);
}
