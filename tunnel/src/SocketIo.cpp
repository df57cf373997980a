/*
 * Socket helpers bounded by GetTickCount64 deadlines. ConnectWithin connects under a timeout,
 * RecvExact reads an exact count before a deadline, and SendAll sends a whole buffer. All waits go
 * through WaitReady, which polls in slices of at most 100 ms. Failures return -1 with the cause in
 * WSAGetLastError, and timeouts are reported as WSAETIMEDOUT.
 */
#include "Cormish/SocketIo.h"

#include "platform/Clock.h"

#include <algorithm>

namespace Cormish {
namespace {

// Waits in short slices so that a deadline on a manual clock is seen soon
// after the clock moves: 1 ready, 0 deadline passed, -1 error.
int WaitReady(SOCKET s, short events, uint64_t deadline) {
    for (;;) {
        uint64_t now = GetTickCount64();
        if (now >= deadline) return 0;
        // With 250 ms left it polls 100, 100, then 50.
        int slice = int(std::min<uint64_t>(deadline - now, 100));
        WSAPOLLFD p{s, events, 0};
        int r = WSAPoll(&p, 1, slice);
        // Error or hang-up flags also count as ready; the caller's recv or SO_ERROR check then
        // tells them apart.
        if (r != 0) return r < 0 ? -1 : 1;
    }
}

}  // namespace

// One absolute deadline lets several RecvExact calls share a budget.
uint64_t DeadlineIn(DWORD ms) { return GetTickCount64() + ms; }

int ConnectWithin(SOCKET s, const sockaddr_in& address, DWORD timeoutMs) {
    uint64_t deadline = DeadlineIn(timeoutMs);
    u_long on = 1;
    // Non-blocking only so the connect can be timed; it is switched back to blocking after
    // success, immediate or not.
    if (ioctlsocket(s, FIONBIO, &on) != 0) return -1;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
        int r = WaitReady(s, POLLOUT, deadline);
        if (r < 0) return -1;
        if (r == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        // A refused or unreachable server makes the socket writable too; the
        // outcome is in SO_ERROR.
        int err = 0, len = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
        if (err != 0) {
            WSASetLastError(err);
            return -1;
        }
    }
    u_long off = 0;
    return ioctlsocket(s, FIONBIO, &off) == 0 ? 0 : -1;
}

// Returns len when complete, 0 if the peer closes first, with the bytes already read left in
// buffer, or -1 on error or deadline.
int RecvExact(SOCKET s, void* buffer, int len, uint64_t deadline) {
    char* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < len) {
        int r = WaitReady(s, POLLIN, deadline);
        if (r < 0) return -1;
        if (r == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        int n = recv(s, p + got, len - got, 0);
        if (n == 0) return 0;
        if (n < 0) {
            // Readiness with no data goes back to waiting.
            if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
            return -1;
        }
        got += n;
    }
    return len;
}

// No deadline applies. A zero return is reported as WSAECONNRESET.
int SendAll(SOCKET s, const void* buffer, int len) {
    const char* p = static_cast<const char*>(buffer);
    int sent = 0;
    while (sent < len) {
        int n = send(s, p + sent, len - sent, 0);
        if (n <= 0) {
            if (n == 0) WSASetLastError(WSAECONNRESET);
            return -1;
        }
        sent += n;
    }
    return len;
}

}  // namespace Cormish
