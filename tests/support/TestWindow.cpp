/*
 * Registers test window classes once per process, makes windows of them, and runs this thread's
 * messages until a condition holds or a watchdog gives up. One process-wide lock guards a set of
 * registered names for each character type. ModalWatchdog's thread waits on a condition variable
 * and, unless stopped in time, posts WM_QUIT to the constructing thread. Its destructor stops and
 * joins that thread, then removes any quit left unhandled.
 */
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

// Shared by both template instantiations, though each keeps its own set of names.
std::mutex g_classesLock;

// Registers `className` with `registerClass` (RegisterClassA or
// RegisterClassW, taking the matching WNDCLASS) unless this process already has.
template <typename WindowClass, typename Char>
bool RegisterOnce(const Char* className, WNDPROC proc, HBRUSH background, UINT style,
                  ATOM (*registerClass)(const WindowClass*)) {
    static std::set<std::basic_string<Char>> registered;
    std::lock_guard<std::mutex> hold(g_classesLock);
    if (registered.count(className)) return true;
    WindowClass wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    // A failed registration stays out of the set, so a later call tries again.
    if (registerClass(&wc) == 0) return false;
    registered.insert(className);
    return true;
}

}  // namespace

bool RegisterTestClass(const char* className, WNDPROC proc, HBRUSH background, UINT style) {
    return RegisterOnce<WNDCLASSA>(className, proc, background, style, &RegisterClassA);
}

bool RegisterTestClass(const char16_t* className, WNDPROC proc, HBRUSH background, UINT style) {
    return RegisterOnce<WNDCLASSW>(className, proc, background, style, &RegisterClassW);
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

POINT CenterOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Integer halves of the screen rectangle: left 10 and right 21 give x 15.
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool DialogSteps::See(HWND modal) {
    WCHAR title[64] = {};
    GetWindowTextW(modal, title, 64);
    // A dialog of another title leaves the counters untouched.
    if (m_title != title) return false;
    // The same window seen again keeps its step; only a new handle counts as a new dialog.
    if (modal != m_shown) {
        m_shown = modal;
        ++dialogs;
        step = 0;
    }
    return true;
}

void PressKey(UINT virtualKey) {
    platform::InjectKey(virtualKey, true);
    platform::InjectKey(virtualKey, false);
}

bool PumpUntil(const std::function<bool()>& done, int watchdogMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        platform::PumpMessages();
        // Pauses 2 ms so the wait does not spin the processor between pumps.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ModalWatchdog::ModalWatchdog(int watchdogMs) {
    // Taken here, because the lambda runs on another thread whose id would differ.
    const DWORD thread = GetCurrentThreadId();
    m_thread = std::thread([this, thread, watchdogMs] {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate makes this true only when stopping was asked before the time ran out; the
        // thread then leaves without posting.
        if (m_stop.wait_for(lock, std::chrono::milliseconds(watchdogMs), [this] { return m_stopping; })) return;
        m_fired = true;
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    });
}

ModalWatchdog::~ModalWatchdog() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_thread.join();
    // A quit it posted that no loop took is not left for the next test.
    MSG msg;
    // Drains only when the watchdog fired, so quits posted by other code are left alone.
    while (m_fired && PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace testsupport
