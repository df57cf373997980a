// Test support: a window of the message core whose procedure records the
// downloader's posts (wParam code, lParam value), and a bounded pump.
#pragma once

#include "platform/Message.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace download_test {

constexpr UINT kDownloadMessage = WM_USER + 230;

struct Post {
    WPARAM code;
    LPARAM value;
    bool operator==(const Post& o) const { return code == o.code && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Post& p) {
    return os << "{" << p.code << ", " << p.value << "}";
}

class RecordingWindow {
public:
    RecordingWindow() {
        m_hwnd = testsupport::MakeTestWindow("DownloadTestRecorder", &RecordingWindow::Proc, "", 0, 0, 0, 0, 0);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingWindow() {
        if (m_hwnd) DestroyWindow(m_hwnd);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    const std::vector<Post>& posts() const { return m_posts; }

    // Runs the thread's messages until `done` holds; false when the
    // watchdog (real time, far beyond any expected wait) ran out first.
    bool PumpUntil(const std::function<bool()>& done, int watchdogMs = 60000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Pumps until a post with `code` (and `value`, unless negative) arrived.
    bool WaitFor(WPARAM code, LPARAM value = -1, int watchdogMs = 60000) {
        return PumpUntil([&] { return Has(code, value); }, watchdogMs);
    }
    bool Has(WPARAM code, LPARAM value = -1) const {
        for (const Post& p : m_posts)
            if (p.code == code && (value < 0 || p.value == value)) return true;
        return false;
    }
    size_t Count(WPARAM code) const {
        size_t n = 0;
        for (const Post& p : m_posts) n += p.code == code;
        return n;
    }
    // Runs what is queued now, without waiting for more.
    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == kDownloadMessage) {
            self->m_posts.push_back({wParam, lParam});
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
    std::vector<Post> m_posts;
};

}  // namespace download_test
