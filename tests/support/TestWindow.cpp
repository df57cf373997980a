#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

namespace testsupport {

bool RegisterTestClass(const char* className, WNDPROC proc, HBRUSH background, UINT style) {
    static std::mutex lock;
    static std::set<std::string> registered;
    std::lock_guard<std::mutex> hold(lock);
    if (registered.count(className)) return true;
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (RegisterClassA(&wc) == 0) return false;
    registered.insert(className);
    return true;
}

HWND MakeTestWindow(const char* className, WNDPROC proc, const char* title, DWORD style, int x, int y, int width,
                    int height, HINSTANCE instance, HBRUSH background) {
    if (!RegisterTestClass(className, proc, background)) {
        ADD_FAILURE() << "cannot register the window class " << className;
        return nullptr;
    }
    HWND hwnd = CreateWindowExA(0, className, title, style, x, y, width, height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) ADD_FAILURE() << "cannot create a window of class " << className;
    return hwnd;
}

}  // namespace testsupport
