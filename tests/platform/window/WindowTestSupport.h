// Test windows whose behaviour each test scripts with a handler, a message
// log, and a fixture that leaves the calling thread's queue empty.
#pragma once

#include "platform/Kernel.h"
#include "platform/Message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

// Returns a result to answer the message, or nothing to fall back to DefWindowProc.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CallHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LPVOID createParam,
                           bool wide) {
    if (msg == WM_NCCREATE && createParam) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(createParam));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (handler && *handler) {
        if (std::optional<LRESULT> r = (*handler)(hwnd, msg, wParam, lParam)) return *r;
    }
    return wide ? DefWindowProcW(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline LRESULT TestProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LPVOID param = msg == WM_NCCREATE ? reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams : nullptr;
    return CallHandler(hwnd, msg, wParam, lParam, param, true);
}

inline LRESULT TestProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LPVOID param = msg == WM_NCCREATE ? reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams : nullptr;
    return CallHandler(hwnd, msg, wParam, lParam, param, false);
}

constexpr const WCHAR* kClassW = u"PlatformTestWindow";
constexpr const char* kClassA = "PlatformTestWindowA";

// Registers both test classes once per process.
inline void RegisterTestClasses() {
    static const bool done = [] {
        WNDCLASSW w{};
        w.lpfnWndProc = TestProcW;
        w.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
        w.lpszClassName = kClassW;
        WNDCLASSA a{};
        a.lpfnWndProc = TestProcA;
        a.lpszClassName = kClassA;
        return RegisterClassW(&w) != 0 && RegisterClassA(&a) != 0;
    }();
    ASSERT_TRUE(done);
}

// A W-class window run by `handler`, which must outlive it.
inline HWND MakeWindow(Handler* handler, const WCHAR* title = u"", DWORD style = WS_OVERLAPPED,
                       HWND parent = nullptr, UINT_PTR id = 0) {
    return CreateWindowExW(0, kClassW, title, style, 0, 0, 100, 50, parent,
                           reinterpret_cast<HMENU>(id), nullptr, handler);
}

inline HWND MakeWindowA(Handler* handler, const char* title = "") {
    return CreateWindowExA(0, kClassA, title, WS_OVERLAPPED, 0, 0, 100, 50, nullptr, nullptr,
                           nullptr, handler);
}

// Messages seen by handlers, safe to append from any thread.
class MessageLog {
public:
    void Add(HWND hwnd, UINT msg) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.emplace_back(hwnd, msg);
    }
    std::vector<std::pair<HWND, UINT>> Entries() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entries;
    }
    // The windows that received `msg`, in order.
    std::vector<HWND> WindowsFor(UINT msg) {
        std::vector<HWND> out;
        for (auto& e : Entries())
            if (e.second == msg) out.push_back(e.first);
        return out;
    }
    std::vector<UINT> MessagesOf(HWND hwnd) {
        std::vector<UINT> out;
        for (auto& e : Entries())
            if (e.first == hwnd) out.push_back(e.second);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<HWND, UINT>> m_entries;
};

// Removes everything queued for the calling thread, WM_QUIT included.
inline void DrainQueue() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        DrainQueue();
    }
    void TearDown() override { DrainQueue(); }
};

// Bounded real-time wait used only as a watchdog, never as a result.
constexpr auto kWatchdog = std::chrono::seconds(60);

template <class T>
bool Ready(std::future<T>& f) {
    return f.wait_for(kWatchdog) == std::future_status::ready;
}

}  // namespace wintest
