/*
 * Provides helpers for the thread tests. One is a watchdog wait that aborts the process after 30
 * seconds. Another runs a function on a helper thread under that watchdog. ReadDebugLog reads the
 * current debug.log. TickWindow is a small popup window that records each ZWM_TIMER message's
 * wParam. The window stores its object pointer in GWLP_USERDATA so the static WindowProc can reach
 * it.
 */
#include "TestSupport.h"
#include "support/ScratchEnvironment.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace threadtest {

namespace {

constexpr auto kWatchdog = std::chrono::seconds(30);

// Each test process logs into a fresh directory of its own.
const auto* const g_env = testing::AddGlobalTestEnvironment(new testsupport::ScratchEnvironment("threads"));

const char kClassName[] = "OstrelTickWindow";

}  // namespace

// Polls done about once a millisecond and calls nudge each round. When the limit passes it aborts
// instead of failing, so a hang ends the run.
void Await(const std::function<bool()>& done, const char* what,
           const std::function<void()>& nudge) {
    auto limit = std::chrono::steady_clock::now() + kWatchdog;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            std::fprintf(stderr, "watchdog: %s never happened\n", what);
            std::fflush(stderr);
            std::abort();
        }
        if (nudge) nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// fn runs on a helper thread so that this thread stays free to call nudge while waiting. join
// follows only after finished is set.
void RunToEnd(const std::function<void()>& fn, const char* what,
              const std::function<void()>& nudge) {
    std::atomic<bool> finished{false};
    std::thread helper([&] {
        fn();
        finished = true;
    });
    Await([&] { return finished.load(); }, what, nudge);
    helper.join();
}

std::string ReadDebugLog() {
    std::ifstream in("debug.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TickWindow::TickWindow() {
    m_hwnd = testsupport::MakeTestWindow(kClassName, &TickWindow::WindowProc, "ticks", WS_POPUP, 0, 0, 10, 10);
    // The pointer is stored only after creation, so messages sent during creation find null;
    // WindowProc checks self for this reason.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TickWindow::~TickWindow() { Destroy(); }

// Clearing m_hwnd makes the destructor's later call skip DestroyWindow. Pump then drains the
// messages still queued.
void TickWindow::Destroy() {
    if (m_hwnd) DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    Pump();
}

void TickWindow::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

LRESULT TickWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TickWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == ZWM_TIMER && self) {
        self->m_ticks.push_back(wParam);
        if (self->m_ackTo) _zwndtimer_ack(self->m_ackTo);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace threadtest
