/*
 * Test peers for the lobby transport, built on plain POSIX sockets: they build and read framed
 * messages whose body is XORed with 0xA6, write whole buffers or timed pieces, read with bounded
 * waits, and close either gracefully or with a reset. Listener wraps a loopback listener and sets
 * TCP_NODELAY on each accepted connection, so the pieces of WriteInSteps can leave as separate
 * segments. ReadMsg reads the 4-byte head first, then as many more bytes as the head announces.
 */
#include "LobbyPeer.h"
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace peers {

sockaddr_in LoopbackAddr(uint16_t port) { return testsupport::LoopbackAddress(port); }

sockaddr_in Listener::Addr() const { return LoopbackAddr(Port()); }

int Listener::Accept(int timeoutMs) {
    // A negative fd means no connection within timeoutMs, and it is passed back as it is.
    const int fd = m_listener.Accept(timeoutMs);
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

Bytes WireMsg(int size, uint8_t mainId, uint8_t assistantId, const Bytes& body) {
    Bytes m;
    m.push_back(uint8_t(size & 0xFF));
    // Only 15 bits of size are written, so bit 7 of byte 1 stays clear; the main ID fills the
    // upper six bits of byte 2.
    m.push_back(uint8_t((size >> 8) & 0x7F));
    m.push_back(uint8_t(mainId << 2));
    m.push_back(assistantId);
    // Only the body is scrambled, never the head.
    for (uint8_t b : body) m.push_back(uint8_t(b ^ 0xA6));
    return m;
}

Bytes CountingMsg(uint8_t mainId, uint8_t assistantId, int bodyLen, uint8_t seed) {
    Bytes body(static_cast<size_t>(bodyLen), 0);
    for (int i = 0; i < bodyLen; ++i) body[size_t(i)] = uint8_t(seed + i);
    // The announced size counts the 4-byte head, so a 10-byte body announces 14.
    return WireMsg(4 + bodyLen, mainId, assistantId, body);
}

void Unscramble(Bytes& msg) {
    for (size_t i = 4; i < msg.size(); ++i) msg[i] ^= 0xA6;
}

bool WriteAll(int fd, const void* data, size_t size) { return testsupport::SendAll(fd, data, size); }

bool WriteAll(int fd, const Bytes& data) { return WriteAll(fd, data.data(), data.size()); }

bool WriteInSteps(int fd, const Bytes& data, size_t step) {
    for (size_t at = 0; at < data.size(); at += step) {
        size_t n = std::min(step, data.size() - at);
        if (!WriteAll(fd, data.data() + at, n)) return false;
        // The pause keeps the next write from joining this piece in one segment.
        usleep(200);  // let each piece leave as a segment of its own
    }
    return true;
}

bool ReadExact(int fd, void* data, size_t size, int timeoutMs) {
    return testsupport::ReceiveAll(fd, data, size, nullptr, timeoutMs);
}

Bytes ReadExact(int fd, size_t size, int timeoutMs) {
    Bytes b(size);
    // On failure the result is empty, which a caller that asked for 0 bytes cannot tell from
    // success.
    if (!ReadExact(fd, b.data(), size, timeoutMs)) b.clear();
    return b;
}

bool ReadMsg(int fd, Bytes& msg, int timeoutMs) {
    msg.assign(4, 0);
    if (!ReadExact(fd, msg.data(), 4, timeoutMs)) return false;
    // Size comes from two little-endian bytes with bit 15 masked off: bytes 0x10 and 0x81 give
    // 0x0110 = 272.
    int size = (msg[0] | (msg[1] << 8)) & 0x7FFF;
    // A head announcing 4 or less comes back alone, with no body read.
    if (size <= 4) return true;
    msg.resize(size_t(size));
    return ReadExact(fd, msg.data() + 4, size_t(size) - 4, timeoutMs);
}

bool WaitClosed(int fd, int timeoutMs) {
    uint8_t b[4096];
    for (;;) {
        pollfd pf{fd, POLLIN, 0};
        // A timeout or a poll error gives false; readable data is drained in the loop until recv
        // returns 0 or an error.
        if (::poll(&pf, 1, timeoutMs) != 1) return false;
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) return true;
    }
}

void ResetClose(int fd) {
    // Linger on with a zero timeout makes close send a reset instead of an orderly end.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void Close(int fd) {
    if (fd >= 0) ::close(fd);
}

std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t c : b) {
        // Each byte takes two hex digits, and t holds them plus the terminator.
        std::snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

}  // namespace peers
