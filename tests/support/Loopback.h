// The test peers' side of a loopback connection, on plain BSD sockets (never
// the client's own socket layer): a listener on 127.0.0.1, connecting to it,
// and sending and receiving whole buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>

namespace testsupport {

// 127.0.0.1:`port` (host order) as a socket address.
sockaddr_in LoopbackAddress(uint16_t port);

// A listening socket on 127.0.0.1, on `port` or, for 0, a port the system
// picked.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 16, uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    uint16_t port() const { return m_port; }
    // The next connection, or -1 when none comes before `stop` is set or
    // within `waitMs` (a watchdog against a hung test, not a time-out under
    // test). The caller closes the socket it gets.
    int Accept(int waitMs = 60000, const std::atomic<bool>* stop = nullptr);
    // Closes the listening socket now (later connections are refused).
    void Close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A TCP port on 127.0.0.1 that is bound but never listens, held for the
// rest of the process: a connection there is refused at once, and no other
// program can take the port meanwhile. 0 when none could be bound.
uint16_t RefusingLoopbackPort();

// A blocking connection to 127.0.0.1:`port`, or -1.
int ConnectLoopback(uint16_t port);

// Sends every byte (MSG_NOSIGNAL, retrying after EINTR and short sends).
// False when the peer is gone.
bool SendAll(int fd, const void* data, size_t size);
bool SendAll(int fd, const std::string& bytes);

// Receives exactly `size` bytes. False when the peer closes or fails first,
// when `stop` is set (it is looked at every 50 ms while waiting), or when
// nothing comes for `waitMs` (a watchdog against a hung test; -1 waits on).
bool ReceiveAll(int fd, void* data, size_t size, const std::atomic<bool>* stop = nullptr, int waitMs = -1);
// A request or response head up to and including its empty line, read a
// byte at a time so nothing after it is taken; at most `limit` bytes. It
// ends early (without the empty line) as ReceiveAll fails.
std::string ReceiveHead(int fd, size_t limit = 65536, const std::atomic<bool>* stop = nullptr, int waitMs = -1);
// Up to `size` bytes as a string; shorter only when the peer closed first.
std::string ReceiveUpTo(int fd, size_t size, const std::atomic<bool>* stop = nullptr);

// Closes a socket after shutting it down, so a thread blocked on it wakes.
void CloseSocket(int& fd);

}  // namespace testsupport
