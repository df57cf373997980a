// Test support: an HTTP peer on loopback that plays a script for each
// connection, for what a real server will not do: a body shorter than its
// Content-Length, silence before the headers or in the middle of the body.
// Plain BSD sockets, apart from the code under test.
#pragma once

#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inet_test {

struct PeerStep {
    enum Kind { Send, Stall } kind;
    std::string bytes;
};

inline PeerStep Send(std::string bytes) { return {PeerStep::Send, std::move(bytes)}; }
// Keeps the connection open and silent until the peer is released or ends.
inline PeerStep Stall() { return {PeerStep::Stall, {}}; }

class ScriptedPeer {
public:
    // `script` gives the steps for the n-th connection (0-based) and its
    // request head; the connection closes after the last step.
    using Script = std::function<std::vector<PeerStep>(int index, const std::string& request)>;

    explicit ScriptedPeer(Script script) : m_script(std::move(script)) {
        if (!m_listener.ok()) return;
        m_port = m_listener.port();
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~ScriptedPeer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_released = true;
        }
        m_cv.notify_all();
        if (m_acceptor.joinable()) m_acceptor.join();
        for (auto& t : m_connections) t.join();
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Ends every stall, now and later.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // Blocks (bounded by real time as a watchdog) until `n` requests came in.
    bool WaitRequests(size_t n, int watchdogMs = 60000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(watchdogMs),
                             [&] { return m_requests.size() >= n; });
    }

private:
    void AcceptLoop() {
        int index = 0;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) return;
            }
            pollfd p{m_listener.fd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(m_listener.fd(), nullptr, nullptr);
            if (fd < 0) continue;
            int i = index++;
            m_connections.emplace_back([this, fd, i] { Serve(fd, i); });
        }
    }

    void Serve(int fd, int index) {
        const std::string head = testsupport::ReceiveHead(fd, 65536, &m_stop);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(head);
        }
        m_cv.notify_all();
        for (const PeerStep& step : m_script(index, head)) {
            if (step.kind == PeerStep::Send) {
                testsupport::SendAll(fd, step.bytes);
            } else {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [&] { return m_released; });
            }
        }
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }

    Script m_script;
    testsupport::LoopbackListener m_listener{16};
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;  // touched by the acceptor, joined after it
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_stop{false};
    bool m_released = false;
    std::vector<std::string> m_requests;
};

// "HTTP/1.1 <status>" with the given header lines and Connection: close.
inline std::string ResponseHead(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

}  // namespace inet_test
