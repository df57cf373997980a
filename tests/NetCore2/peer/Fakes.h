// A recording connection and a recording event sink for feeding clients
// straight through HandleMessage, without sockets or windows.
#pragma once

#include "ClientWorker.h"
#include "Wire.h"
#include "ZNet2/NetKernel.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vpeer {

// What a client sends, as plain bytes (the connection scrambles later).
class FakeConnection : public ZNet2::NetKernel {
public:
    struct Sent {
        void* peer;
        Bytes msg;
    };

    int SendMsg(void* peer, void* msg, int len) override {
        std::lock_guard<std::mutex> hold(m_lock);
        const uint8_t* p = static_cast<const uint8_t*>(msg);
        sent.push_back({peer, Bytes(p, p + len)});
        return len;
    }
    int32_t Error(void* peer, int32_t code, const char* text) override {
        std::lock_guard<std::mutex> hold(m_lock);
        errors.push_back(text ? text : "");
        return code;
    }
    void SetData(void* key, void* data) override { perPeer[key] = data; }
    void* GetData(void* key) override {
        auto it = perPeer.find(key);
        return it == perPeer.end() ? nullptr : it->second;
    }
    using ZNet2::NetKernel::GetData;
    using ZNet2::NetKernel::SetData;

    std::vector<Sent> sent;
    std::vector<std::string> errors;
    std::map<void*, void*> perPeer;

private:
    std::mutex m_lock;
};

struct Event {
    WPARAM w;
    LPARAM l;
};

class RecordingSink : public NetCore2::EventSink {
public:
    void OnEvent(HWND, UINT, WPARAM w, LPARAM l) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back({w, l});
        m_cv.notify_all();
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    std::vector<WPARAM> Codes() {
        std::vector<WPARAM> out;
        for (const Event& e : Events()) out.push_back(e.w);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.clear();
    }
    // Waits for an event with code w; returns it, or an event with w == 0
    // when none came within a minute (a watchdog for a failing run only).
    Event WaitFor(WPARAM w, int timeoutMs = 60000) {
        std::unique_lock<std::mutex> hold(m_lock);
        Event found{0, 0};
        m_cv.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Event& e : m_events)
                if (e.w == w) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// A window value for clients fed directly: never dereferenced, only tested
// against null (events go to the sink).
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

}  // namespace vpeer
