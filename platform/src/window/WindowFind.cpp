// FindWindow and FindWindowEx: windows of this process by class and/or title.
#include "window/WindowClass.h"
#include "kernel/Fail.h"
#include "window/WindowTable.h"
#include "window/WindowText.h"
#include "window/WindowHooks.h"

#include "platform/Kernel.h"

#include <vector>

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
            return Fail(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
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
    return Fail(ERROR_FILE_NOT_FOUND, nullptr);
}

// The children of `parent` (the top-level windows when null) after
// `after` (from the first when null), in z-order.
HWND FindEx(HWND parent, HWND after, const void* className, const std::u16string* title, CharSet charSet) {
    WindowLockGuard guard(Window_Lock());
    ClassRef cls;
    if (className) {
        cls = Class_FindLocked(className, charSet);
        if (!cls) {
            guard.unlock();
            return Fail(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
        }
    }
    std::vector<HWND> list;
    if (parent) {
        WindowRef p = Window_FindLocked(parent);
        if (!p) {
            guard.unlock();
            return Fail(ERROR_INVALID_WINDOW_HANDLE, nullptr);
        }
        list = p->children;
    } else {
        list = Window_TopLevelLocked();
    }
    bool started = after == nullptr;
    for (HWND hwnd : list) {
        if (!started) {
            started = hwnd == after;
            continue;
        }
        WindowRef w = Window_FindLocked(hwnd);
        if (!w || (!parent && w->messageOnly)) continue;
        if (cls && w->windowClass != cls) continue;
        if (title && w->text != *title) continue;
        return hwnd;
    }
    guard.unlock();
    return Fail(ERROR_FILE_NOT_FOUND, nullptr);
}

HWND FindElsewhere(const std::u16string& title) {
    HWND found = Window_Remote().find(title);
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return found;
}

}  // namespace

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromAnsi(windowName);
    return FindEx(parent, childAfter, className, windowName ? &title : nullptr, CharSet::Ansi);
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromWide(windowName);
    return FindEx(parent, childAfter, className, windowName ? &title : nullptr, CharSet::Wide);
}

// A title alone also finds the titled top-level windows of the user's
// other processes (a proxy handle), after this process's own.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromAnsi(windowName);
    HWND found = Find(className, windowName ? &title : nullptr, CharSet::Ansi);
    if (!found && !className && windowName) found = FindElsewhere(title);
    return found;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    std::u16string title;
    if (windowName) title = Text_FromWide(windowName);
    HWND found = Find(className, windowName ? &title : nullptr, CharSet::Wide);
    if (!found && !className && windowName) found = FindElsewhere(title);
    return found;
}
