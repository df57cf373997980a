/*
 * Test doubles for the network code: EventWindow collects the wParam of each kEventMsg posted to a
 * hidden window made on the creating thread, and Recorder logs every MsgWorker callback as a text
 * line and keeps a copy of each received message. Both keep their records under a mutex, so a test
 * thread can read them while the connection's threads write. Recorder's Add wakes WaitFor through
 * a condition variable. EventWindow has no such wake-up, so WaitEvents pumps and polls instead.
 */
#include "TestWorker.h"
#include "support/TestWindow.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace peers {

namespace {

// Shared by every EventWindow. The constructor clears it, so making a second window drops the
// first one's events.
std::mutex g_eventLock;
std::vector<WPARAM> g_events;

LRESULT EventProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kEventMsg) {
        std::lock_guard<std::mutex> lock(g_eventLock);
        g_events.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

EventWindow::EventWindow() {
    testsupport::RegisterTestClass("NetTestEvents", EventProc);
    {
        std::lock_guard<std::mutex> lock(g_eventLock);
        g_events.clear();
    }
    m_hwnd = CreateWindowExA(0, "NetTestEvents", "events", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

EventWindow::~EventWindow() {
    if (m_hwnd) DestroyWindow(m_hwnd);
}

std::vector<WPARAM> EventWindow::Events() {
    std::lock_guard<std::mutex> lock(g_eventLock);
    return g_events;
}

// Dispatches this thread's own queue so that posted events reach EventProc, polling every 2 ms for
// up to 60 seconds. It returns whatever arrived, even if fewer than count.
std::vector<WPARAM> EventWindow::WaitEvents(size_t count) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        if (Events().size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Events();
}

int32_t Recorder::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    const uint8_t* p = static_cast<const uint8_t*>(msg);
    char t[64];
    // The label comes from bytes 2 and 3. For {8, 0x80, 8 << 2, 2, ...} with len 8 it reads "msg
    // 8/2 len 8".
    std::snprintf(t, sizeof t, "msg %u/%u len %d", unsigned(p[2] >> 2), unsigned(p[3]), len);
    int index;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        index = int(m_msgs.size());
        m_msgs.emplace_back(p, p + len);
    }
    // The message and its label are recorded, and the lock is released, before onMessage runs, so
    // the callback may read Calls() or Messages(). A throw at throwAt still leaves both recorded.
    Add(t);
    if (onMessage) onMessage(index);
    if (index == throwAt) throw std::runtime_error("handler failed");
    return index == answerAt ? answerCode : 0;
}

void Recorder::PeerCut(void* peer) { Add(peer ? "cut peer" : "cut"); }
int32_t Recorder::MsgThreadBegin(void* kernel) {
    Add("begin");
    return 0;
}
void Recorder::MsgThreadEnd(void* kernel) { Add("end"); }

void Recorder::Add(const std::string& call) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    m_cv.notify_all();
}

bool Recorder::WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return pred(m_calls); });
}

bool Recorder::WaitCalls(size_t n) {
    return WaitFor([n](const std::vector<std::string>& c) { return c.size() >= n; });
}

bool Recorder::WaitEnd() {
    return WaitFor([](const std::vector<std::string>& c) { return !c.empty() && c.back() == "end"; });
}

std::vector<std::string> Recorder::Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

std::vector<std::vector<uint8_t>> Recorder::Messages() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_msgs;
}

}  // namespace peers
