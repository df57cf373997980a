/*
 * Helpers for the test's own side of loopback TCP connections, on plain BSD sockets. Every socket
 * is made with SOCK_CLOEXEC, so programs the tests spawn do not inherit it. All waiting goes
 * through WaitReadable, which polls in 50 ms steps so a `stop` flag set by another thread is seen
 * within one step. Accept, ReceiveAll, ReceiveHead and ReceiveUpTo each wait through it before
 * their blocking call, so the call never blocks on a socket with nothing ready. CloseSocket is the
 * way to end a socket that another thread may still be waiting on.
 */
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

namespace {

// Waits until `fd` is readable. 1 ready, 0 stopped or out of time, -1 error.
int WaitReadable(int fd, int waitMs, const std::atomic<bool>* stop) {
    // Only the steps that timed out are added up, so an EINTR retry adds nothing; a negative
    // `waitMs` never runs out. With a `waitMs` of 120, the total goes 50, 100, then 150, and the
    // third step returns 0.
    int waited = 0;
    for (;;) {
        if (stop && stop->load()) return 0;
        pollfd p{fd, POLLIN, 0};
        const int step = 50;
        const int r = ::poll(&p, 1, step);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r > 0) return 1;
        waited += step;
        if (waitMs >= 0 && waited >= waitMs) return 0;
    }
}

}  // namespace

LoopbackListener::LoopbackListener(int backlog, uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = LoopbackAddress(port);
    socklen_t len = sizeof addr;
    // getsockname reads back the port the system chose when `port` was 0.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, backlog) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Close();
        return;
    }
    m_port = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() { Close(); }

int LoopbackListener::Accept(int waitMs, const std::atomic<bool>* stop) {
    // A closed listener, a set `stop`, a poll error and running out of time all give -1, the same
    // as a failed accept.
    if (m_fd < 0 || WaitReadable(m_fd, waitMs, stop) != 1) return -1;
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        return fd;
    }
}

void LoopbackListener::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

uint16_t RefusingLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr = LoopbackAddress(0);
    socklen_t len = sizeof addr;
    // Binding without listen is what makes a connection to this port refused instead of queued.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return 0;
    }
    // Kept open on purpose: closing it would free the port for anyone.
    return ntohs(addr.sin_port);
}

int ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in addr = LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send of 0 bytes counts as failure too, otherwise the loop would spin without progress.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& bytes) { return SendAll(fd, bytes.data(), bytes.size()); }

bool ReceiveAll(int fd, void* data, size_t size, const std::atomic<bool>* stop, int waitMs) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        if (WaitReadable(fd, waitMs, stop) != 1) return false;
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string ReceiveHead(int fd, size_t limit, const std::atomic<bool>* stop, int waitMs) {
    static const char kEnd[] = "\r\n\r\n";
    std::string head;
    char c;
    // Stops as soon as the last four bytes are the empty line, or at `limit` bytes; one byte per
    // read, so the body stays in the socket.
    while (head.size() < limit && (head.size() < 4 || head.compare(head.size() - 4, 4, kEnd) != 0)) {
        if (!ReceiveAll(fd, &c, 1, stop, waitMs)) break;
        head += c;
    }
    return head;
}

std::string ReceiveUpTo(int fd, size_t size, const std::atomic<bool>* stop) {
    std::string out;
    char buffer[4096];
    while (out.size() < size) {
        // No time limit here: only `stop`, an error or the peer closing ends a wait.
        if (WaitReadable(fd, -1, stop) != 1) break;
        const size_t want = std::min(sizeof buffer, size - out.size());
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

void CloseSocket(int& fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

}  // namespace testsupport
