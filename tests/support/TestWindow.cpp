#include "support/TestWindow.h"

#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace testsupport {

namespace {

std::mutex g_classesLock;

// Registers `className` through `registerClass` unless this process already has.
template <typename Char, typename Register>
bool RegisterOnce(const Char* className, Register registerClass) {
    static std::set<std::basic_string<Char>> registered;
    std::lock_guard<std::mutex> hold(g_classesLock);
    if (registered.count(className)) return true;
    if (!registerClass()) return false;
    registered.insert(className);
    return true;
}

}  // namespace

bool RegisterTestClass(const char* className, WNDPROC proc, HBRUSH background, UINT style) {
    return RegisterOnce(className, [&] {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hbrBackground = background;
        wc.lpszClassName = className;
        return RegisterClassA(&wc) != 0;
    });
}

bool RegisterTestClass(const char16_t* className, WNDPROC proc, HBRUSH background, UINT style) {
    return RegisterOnce(className, [&] {
        WNDCLASSW wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hbrBackground = background;
        wc.lpszClassName = className;
        return RegisterClassW(&wc) != 0;
    });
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

bool PumpUntil(const std::function<bool()>& done, int watchdogMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
