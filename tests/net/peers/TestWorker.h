// A MsgWorker that records what the connection hands it, and a window on
// the test thread that records the transport events posted to it.
#pragma once

#include "ZNet2/MsgWorker.h"
#include "platform/Message.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

constexpr UINT kEventMsg = WM_USER + 300;

class EventWindow {
public:
    EventWindow();
    ~EventWindow();
    HWND Hwnd() const { return m_hwnd; }
    // Pumps the test thread's queue until `count` events arrived or 10 s
    // passed; returns the events seen (wParam values, in order).
    std::vector<WPARAM> WaitEvents(size_t count);
    std::vector<WPARAM> Events();

private:
    HWND m_hwnd = nullptr;
};

class Recorder : public ZNet2::MsgWorker {
public:
    explicit Recorder(HWND window = nullptr) : MsgWorker(window, kEventMsg) {}
    virtual ~Recorder() = default;

    int32_t HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    void PeerCut(void* peer) override;
    void PeerConnect(void* peer) override {}
    int32_t MsgThreadBegin(void* kernel) override;
    void MsgThreadEnd(void* kernel) override;

    // Waits (10 s at most) until pred holds over the calls so far.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred);
    bool WaitCalls(size_t n);
    bool WaitEnd();
    std::vector<std::string> Calls();
    std::vector<std::vector<uint8_t>> Messages();

    // What HandleMessage does with the n-th message (0-based): answer this
    // code, or throw.
    int answerAt = -1;
    int32_t answerCode = 0;
    int throwAt = -1;
    // Called on the receive thread for each message, before it is recorded
    // as answered (index 0-based).
    std::function<void(int index)> onMessage;

private:
    void Add(const std::string& call);
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_calls;
    std::vector<std::vector<uint8_t>> m_msgs;
};

}  // namespace peers
