// Loopback test peers for the lobby transport, written from the byte
// layouts alone (plain POSIX sockets, their own head and XOR code), so a
// mistake in the client's encoders cannot be mirrored here.
#pragma once

#include "support/Loopback.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peers {

using Bytes = std::vector<uint8_t>;

// A listening socket on 127.0.0.1 and a free port.
class Listener {
public:
    explicit Listener(int backlog = 8) : m_listener(backlog) {}
    uint16_t Port() const { return m_listener.port(); }
    sockaddr_in Addr() const;
    // The next connection (TCP_NODELAY set), or -1 after timeoutMs.
    int Accept(int timeoutMs = 60000);
    int Fd() const { return m_listener.fd(); }

private:
    testsupport::LoopbackListener m_listener;
};

sockaddr_in LoopbackAddr(uint16_t port);

// A message as it travels: head from the bit layout, body XORed with 0xA6.
// `size` is what the head announces (it may differ from 4 + body.size()).
Bytes WireMsg(int size, uint8_t mainId, uint8_t assistantId, const Bytes& body);
// A message whose body is `bodyLen` bytes counting up from `seed`.
Bytes CountingMsg(uint8_t mainId, uint8_t assistantId, int bodyLen, uint8_t seed);
// Unscrambles a received message in place (bytes 4 and up).
void Unscramble(Bytes& msg);

bool WriteAll(int fd, const void* data, size_t size);
bool WriteAll(int fd, const Bytes& data);
// Writes in pieces of `step` bytes, each its own segment (TCP_NODELAY).
bool WriteInSteps(int fd, const Bytes& data, size_t step);
// Reads exactly size bytes within timeoutMs; false on close, error or time.
bool ReadExact(int fd, void* data, size_t size, int timeoutMs = 60000);
Bytes ReadExact(int fd, size_t size, int timeoutMs = 60000);
// Reads one framed message (head announces its size; 4 or less is the head).
bool ReadMsg(int fd, Bytes& msg, int timeoutMs = 60000);
// True when the peer closes (read returns 0 or an error) within timeoutMs.
bool WaitClosed(int fd, int timeoutMs = 60000);
// Closes with a reset (SO_LINGER 0).
void ResetClose(int fd);
void Close(int fd);

std::string Hex(const Bytes& b);

// A peer's thread, joined when the test leaves its scope however it leaves
// (every wait of a peer is bounded, so the join is too).
class PeerThread {
public:
    template <class F>
    explicit PeerThread(F&& body) : m_thread(std::forward<F>(body)) {}
    ~PeerThread() { join(); }
    PeerThread(const PeerThread&) = delete;
    PeerThread& operator=(const PeerThread&) = delete;
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace peers
