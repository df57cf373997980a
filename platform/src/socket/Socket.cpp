// Winsock calls over BSD sockets: descriptor in, Winsock code out.
#include "platform/Socket.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Counts WSAStartup calls not yet matched by WSACleanup; only those two read it, and the socket
// calls work whatever its value.
std::atomic<int> g_startups{0};

// Accepted next to the local FIONBIO, so a command carrying either value sets or clears
// non-blocking mode.
constexpr unsigned long kWindowsFionbio = 0x8004667Eul;

// A SOCKET here is a descriptor, so a value above INT_MAX cannot be one; INVALID_SOCKET is turned
// away too.
bool ValidSocket(SOCKET s) { return s != INVALID_SOCKET && s <= static_cast<SOCKET>(INT_MAX); }
int Fd(SOCKET s) { return static_cast<int>(s); }

// Sets the Winsock code for the current errno and returns SOCKET_ERROR.
int Fail() {
    WSASetLastError(PlatformErrnoToWsa(errno));
    return SOCKET_ERROR;
}
int FailWith(int code) {
    WSASetLastError(code);
    return SOCKET_ERROR;
}

// The bytes a peer's address of `s` takes: the size of an Internet address
// of the socket's family, 0 when the family's addresses have no one size.
int PeerAddressSize(SOCKET s) {
    int family = 0;
    socklen_t length = sizeof family;
    // When the family cannot be read the answer is 0, so the early room check passes and only the
    // check after the call applies.
    if (::getsockopt(Fd(s), SOL_SOCKET, SO_DOMAIN, &family, &length) != 0) return 0;
    if (family == AF_INET) return static_cast<int>(sizeof(sockaddr_in));
    if (family == AF_INET6) return static_cast<int>(sizeof(sockaddr_in6));
    return 0;
}

bool IsStream(SOCKET s) {
    int type = 0;
    socklen_t length = sizeof type;
    // A socket whose type cannot be read is treated as not a stream.
    return ::getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// Winsock fails a call whose address buffer cannot take the peer's address
// with WSAEFAULT, where the system would cut the address short. The room is
// checked before anything is taken from the socket, so the connection or
// datagram stays queued for a call that gives room; for a family of no one
// address size it can only be checked afterwards (AddressWasCut).
bool AddressRoomTooSmall(SOCKET s, int room) { return room < 0 || room < PeerAddressSize(s); }
// full is the length the system reports, which can exceed what it wrote: a 28-byte IPv6 address
// against 16 bytes of room gives true.
bool AddressWasCut(socklen_t full, int room) { return full > static_cast<socklen_t>(room); }

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    // The low byte is the major version and the high byte the minor: 0x0202 asks for 2.2, 0x0101
    // for 1.1.
    BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    if (!data) return WSAEFAULT;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // A request above 2.2 is granted as 2.2, so 3.0 gives wVersion 2.2; wHighVersion is always
    // 2.2.
    if (major > 2 || (major == 2 && minor > 2)) {
        major = 2;
        minor = 2;
    }
    data->wVersion = MAKEWORD(major, minor);
    data->wHighVersion = MAKEWORD(2, 2);
    // The memset above, plus copying one byte short, keeps both strings null-terminated.
    std::strncpy(data->szDescription, "BSD sockets", sizeof data->szDescription - 1);
    std::strncpy(data->szSystemStatus, "Running", sizeof data->szSystemStatus - 1);
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int n = g_startups.load();
    // Takes one off only while the count is above zero; a failed exchange reloads n, so racing
    // cleanups cannot drive it negative.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    // More cleanups than startups fail with WSANOTINITIALISED.
    if (n <= 0) return FailWith(WSANOTINITIALISED);
    return 0;
}

SOCKET WSASocketA(int af, int type, int protocol, WSAPROTOCOL_INFOA* protocolInfo, GROUP group,
                  DWORD flags) {
    // Protocol info records are not supported; group and flags are ignored.
    if (protocolInfo) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process executes.
    int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    // An abortive close (SO_LINGER on with 0 seconds) resets the connection;
    // a shutdown first would finish it orderly instead.
    linger l{};
    socklen_t len = sizeof l;
    bool abortive = ::getsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, &len) == 0 && l.l_onoff && l.l_linger == 0;
    if (!abortive) ::shutdown(Fd(s), SHUT_RDWR);  // fails harmlessly on unconnected sockets
    // An EINTR from close counts as success and is not retried, since the descriptor may already
    // be reused by then.
    if (::close(Fd(s)) != 0 && errno != EINTR) return Fail();
    return 0;
}

int shutdown(SOCKET s, int how) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    int h = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    // h is worked out before how is range-checked, but it is only used after the check passes.
    if (how < SD_RECEIVE || how > SD_BOTH) return FailWith(WSAEINVAL);
    return ::shutdown(Fd(s), h) == 0 ? 0 : Fail();
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!name || nameLength < 0) return FailWith(WSAEFAULT);
    int r;
    do {
        r = ::connect(Fd(s), name, static_cast<socklen_t>(nameLength));
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    // Windows reports a non-blocking connect under way as "would block".
    if (errno == EINPROGRESS) return FailWith(WSAEWOULDBLOCK);
    return Fail();
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!name || nameLength < 0) return FailWith(WSAEFAULT);
    return ::bind(Fd(s), name, static_cast<socklen_t>(nameLength)) == 0 ? 0 : Fail();
}

int listen(SOCKET s, int backlog) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    return ::listen(Fd(s), backlog) == 0 ? 0 : Fail();
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    if (!ValidSocket(s)) {
        FailWith(WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    // The room is checked only when both address and length are given.
    if (address && addressLength && AddressRoomTooSmall(s, *addressLength)) {
        FailWith(WSAEFAULT);
        return INVALID_SOCKET;
    }
    // len starts as the caller's room; with no length pointer, the system gets none and reports
    // nothing.
    socklen_t len = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
    int fd;
    do {
        fd = ::accept4(Fd(s), address, addressLength ? &len : nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    // For a family with no one address size the connection is already taken, so it is closed
    // rather than handed back with a cut address.
    if (address && addressLength && AddressWasCut(len, *addressLength)) {
        ::close(fd);
        FailWith(WSAEFAULT);
        return INVALID_SOCKET;
    }
    // len is now the peer address's full length, for example 16 for IPv4.
    if (addressLength) *addressLength = static_cast<int>(len);
    return static_cast<SOCKET>(fd);
}

int send(SOCKET s, const void* buffer, int length, int flags) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!buffer && length > 0)) return FailWith(WSAEFAULT);
    ssize_t n;
    do {
        // MSG_NOSIGNAL makes a send on a broken connection fail with an error instead of raising
        // SIGPIPE.
        n = ::send(Fd(s), buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int recv(SOCKET s, void* buffer, int length, int flags) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!buffer && length > 0)) return FailWith(WSAEFAULT);
    ssize_t n;
    do {
        // A return of 0 (the peer closed the stream) passes through unchanged, as Winsock also
        // reports it.
        n = ::recv(Fd(s), buffer, static_cast<size_t>(length), flags);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

namespace {

// One recvmsg or sendmsg over `count` buffers: the byte count, or
// SOCKET_ERROR with the Winsock code set.
bool ToIovecs(LPWSABUF buffers, DWORD count, iovec* out) {
    // A null array with a nonzero count, or a null buffer with a nonzero length, fails; null
    // buffers of length 0 are allowed.
    if (count > 0 && !buffers) return false;
    for (DWORD i = 0; i < count; ++i) {
        if (!buffers[i].buf && buffers[i].len > 0) return false;
        out[i].iov_base = buffers[i].buf;
        out[i].iov_len = buffers[i].len;
    }
    return true;
}

// Sizes the stack arrays of ReceiveBuffers and SendBuffers; more buffers than this fail with
// WSAEINVAL.
constexpr DWORD kMaxBuffers = 1024;  // the system's IOV_MAX

int ReceiveVector(SOCKET s, iovec* iov, DWORD count, int flags, sockaddr* from, int* fromLength) {
    // A sender's address needs its length; a length without an address is ignored.
    if (from && !fromLength) return FailWith(WSAEFAULT);
    // A stream gives no sender's address (Windows ignores `from` there).
    const bool wantsAddress = from && !IsStream(s);
    // A negative room fails even on a stream, where no address is wanted.
    if (from && *fromLength < 0) return FailWith(WSAEFAULT);
    if (wantsAddress && AddressRoomTooSmall(s, *fromLength)) return FailWith(WSAEFAULT);
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = count;
    m.msg_name = from;
    m.msg_namelen = from ? static_cast<socklen_t>(*fromLength) : 0;
    ssize_t n;
    do {
        n = ::recvmsg(Fd(s), &m, flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail();
    if (wantsAddress && AddressWasCut(m.msg_namelen, *fromLength)) return FailWith(WSAEFAULT);
    // The stored length only shrinks: room 128 and a 16-byte IPv4 sender give 16, while a reported
    // length at or above the room leaves it as it was.
    if (from && m.msg_namelen < static_cast<socklen_t>(*fromLength)) *fromLength = static_cast<int>(m.msg_namelen);
    // Windows tells a cut datagram by an error; its head is in the buffers.
    if (m.msg_flags & MSG_TRUNC) return FailWith(WSAEMSGSIZE);
    // The total over many buffers can pass INT_MAX, so the count is clamped to it.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int SendVector(SOCKET s, iovec* iov, DWORD count, int flags, const sockaddr* to, int toLength) {
    if (to && toLength < 0) return FailWith(WSAEFAULT);
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = count;
    // The cast is needed only for the msghdr field; sendmsg does not write the address.
    m.msg_name = const_cast<sockaddr*>(to);
    m.msg_namelen = to ? static_cast<socklen_t>(toLength) : 0;
    ssize_t n;
    do {
        n = ::sendmsg(Fd(s), &m, flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail();
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int ReceiveBuffers(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags, sockaddr* from,
                   int* fromLength, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    // Overlapped calls and completion routines are refused, so each call finishes before it
    // returns.
    if (overlapped || completion) return FailWith(WSAEOPNOTSUPP);
    if (count > kMaxBuffers) return FailWith(WSAEINVAL);
    // Both are required, since flags is read as the receive flags and written back on success.
    if (!received || !flags) return FailWith(WSAEFAULT);
    iovec iov[kMaxBuffers];
    if (!ToIovecs(buffers, count, iov)) return FailWith(WSAEFAULT);
    // The Winsock flags go to recvmsg as they are, and *flags is set to 0 afterwards whatever was
    // received.
    int n = ReceiveVector(s, iov, count, static_cast<int>(*flags), from, fromLength);
    if (n < 0) return SOCKET_ERROR;
    *received = static_cast<DWORD>(n);
    *flags = 0;
    return 0;
}

int SendBuffers(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, const sockaddr* to, int toLength,
                LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (overlapped || completion) return FailWith(WSAEOPNOTSUPP);
    if (count > kMaxBuffers) return FailWith(WSAEINVAL);
    if (!sent) return FailWith(WSAEFAULT);
    iovec iov[kMaxBuffers];
    if (!ToIovecs(buffers, count, iov)) return FailWith(WSAEFAULT);
    int n = SendVector(s, iov, count, static_cast<int>(flags), to, toLength);
    if (n < 0) return SOCKET_ERROR;
    *sent = static_cast<DWORD>(n);
    return 0;
}

}  // namespace

// Returns the byte count or SOCKET_ERROR; a cut datagram gives WSAEMSGSIZE with its head in the
// buffer.
int recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!buffer && length > 0)) return FailWith(WSAEFAULT);
    iovec iov{buffer, static_cast<size_t>(length)};
    return ReceiveVector(s, &iov, 1, flags, from, fromLength);
}

int sendto(SOCKET s, const void* buffer, int length, int flags, const sockaddr* to, int toLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!buffer && length > 0)) return FailWith(WSAEFAULT);
    iovec iov{const_cast<void*>(buffer), static_cast<size_t>(length)};
    return SendVector(s, &iov, 1, flags, to, toLength);
}

int WSARecv(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags, LPWSAOVERLAPPED overlapped,
            LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    // Plain WSARecv never asks for a sender's address.
    return ReceiveBuffers(s, buffers, count, received, flags, nullptr, nullptr, overlapped, completion);
}

int WSASend(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, LPWSAOVERLAPPED overlapped,
            LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    return SendBuffers(s, buffers, count, sent, flags, nullptr, 0, overlapped, completion);
}

int WSARecvFrom(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags, sockaddr* from,
                int* fromLength, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    return ReceiveBuffers(s, buffers, count, received, flags, from, fromLength, overlapped, completion);
}

int WSASendTo(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, const sockaddr* to, int toLength,
              LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    return SendBuffers(s, buffers, count, sent, flags, to, toLength, overlapped, completion);
}

SOCKET WSAAccept(SOCKET s, sockaddr* address, int* addressLength, LPCONDITIONPROC condition, DWORD_PTR callbackData) {
    // Without a condition this is a plain accept with the same room checks.
    if (!condition) return accept(s, address, addressLength);
    if (!ValidSocket(s)) {
        FailWith(WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    // The room is checked before the caller is taken and asked about, so a
    // refused call leaves the connection queued and the condition unasked.
    const bool wantsAddress = address && addressLength;
    if (wantsAddress && AddressRoomTooSmall(s, *addressLength)) {
        FailWith(WSAEFAULT);
        return INVALID_SOCKET;
    }
    // The connection is taken into a full-size buffer, so the accept itself cannot fail on room;
    // the caller's room is compared afterwards.
    sockaddr_storage caller{};
    int callerLength = sizeof caller;
    SOCKET taken = accept(s, reinterpret_cast<sockaddr*>(&caller), &callerLength);
    if (taken == INVALID_SOCKET) return INVALID_SOCKET;
    // Can only be true for a family with no one address size, as the early check covers the rest;
    // the taken connection is then closed.
    if (wantsAddress && AddressWasCut(static_cast<socklen_t>(callerLength), *addressLength)) {
        closesocket(taken);
        FailWith(WSAEFAULT);
        return INVALID_SOCKET;
    }
    sockaddr_storage callee{};
    socklen_t calleeLength = sizeof callee;
    // If the local name cannot be read, the condition gets an empty callee buffer.
    if (::getsockname(Fd(taken), reinterpret_cast<sockaddr*>(&callee), &calleeLength) != 0) calleeLength = 0;
    WSABUF callerId{static_cast<ULONG>(callerLength), reinterpret_cast<CHAR*>(&caller)};
    WSABUF calleeId{static_cast<ULONG>(calleeLength), reinterpret_cast<CHAR*>(&callee)};
    // Only caller and callee ids are passed and the other arguments are null; any answer but
    // CF_ACCEPT, including CF_DEFER, refuses.
    if (condition(&callerId, nullptr, nullptr, nullptr, &calleeId, nullptr, nullptr, callbackData) != CF_ACCEPT) {
        // Refused: the caller sees its connection reset.
        linger l{1, 0};
        ::setsockopt(Fd(taken), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        closesocket(taken);
        FailWith(WSAECONNREFUSED);
        return INVALID_SOCKET;
    }
    if (wantsAddress) {
        // Copies exactly callerLength bytes, which the room checks kept within *addressLength.
        std::memcpy(address, &caller, static_cast<size_t>(callerLength));
        *addressLength = callerLength;
    }
    return taken;
}

int setsockopt(SOCKET s, int level, int name, const void* value, int length) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!value && length > 0)) return FailWith(WSAEFAULT);
    // Winsock gives receive and send time-outs as a DWORD of milliseconds.
    if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO) && length == sizeof(DWORD)) {
        DWORD ms;
        std::memcpy(&ms, value, sizeof ms);
        // Milliseconds are split into seconds and microseconds: 2500 gives 2 s and 500000
        // microseconds.
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        return ::setsockopt(Fd(s), level, name, &tv, sizeof tv) == 0 ? 0 : Fail();
    }
    // Any other level and name go to the system unchanged, as does the value.
    return ::setsockopt(Fd(s), level, name, value, static_cast<socklen_t>(length)) == 0 ? 0 : Fail();
}

int getsockopt(SOCKET s, int level, int name, void* value, int* length) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!value || !length || *length < 0) return FailWith(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*length);
    // len comes back as the bytes written, which then replace *length.
    if (::getsockopt(Fd(s), level, name, value, &len) != 0) return Fail();
    *length = static_cast<int>(len);
    // SO_ERROR answers a Winsock code, as Windows does.
    if (level == SOL_SOCKET && name == SO_ERROR && len >= sizeof(int)) {
        int err;
        std::memcpy(&err, value, sizeof err);
        err = PlatformErrnoToWsa(err);
        std::memcpy(value, &err, sizeof err);
    }
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!name || !nameLength || *nameLength < 0) return FailWith(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*nameLength);
    if (::getsockname(Fd(s), name, &len) != 0) return Fail();
    *nameLength = static_cast<int>(len);
    return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!name || !nameLength || *nameLength < 0) return FailWith(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*nameLength);
    if (::getpeername(Fd(s), name, &len) != 0) return Fail();
    *nameLength = static_cast<int>(len);
    return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* arg) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (!arg) return FailWith(WSAEFAULT);
    // Only the low 32 bits are compared, so a Winsock command that arrives sign-extended in a
    // 64-bit long still matches.
    unsigned long cmd = static_cast<unsigned long>(command) & 0xFFFFFFFFul;
    if (cmd != static_cast<unsigned long>(FIONBIO) && cmd != kWindowsFionbio)
        return FailWith(WSAEINVAL);
    int flags = ::fcntl(Fd(s), F_GETFL);
    if (flags < 0) return Fail();
    // A nonzero *arg turns non-blocking mode on and zero turns it off; other file flags are kept.
    flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(Fd(s), F_SETFL, flags) == 0 ? 0 : Fail();
}

int WSAIoctl(SOCKET s, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
             LPDWORD bytesReturned, LPWSAOVERLAPPED overlapped,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
    if (!ValidSocket(s)) return FailWith(WSAENOTSOCK);
    if (overlapped || completion) return FailWith(WSAEOPNOTSUPP);
    // Keep-alive settings are the only control code handled.
    if (code != SIO_KEEPALIVE_VALS) return FailWith(WSAEINVAL);
    if (!in || inLength < sizeof(tcp_keepalive)) return FailWith(WSAEFAULT);
    tcp_keepalive ka;
    std::memcpy(&ka, in, sizeof ka);
    int on = ka.onoff ? 1 : 0;
    if (::setsockopt(Fd(s), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) return Fail();
    if (on) {
        // Whole seconds here; Windows sends 10 probes before giving up.
        int idle = static_cast<int>(ka.keepalivetime / 1000 ? ka.keepalivetime / 1000 : 1);
        int interval = static_cast<int>(ka.keepaliveinterval / 1000 ? ka.keepaliveinterval / 1000 : 1);
        int count = 10;
        if (::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
            ::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
            ::setsockopt(Fd(s), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
            return Fail();
    }
    // Nothing is written to out, so 0 bytes are reported.
    if (bytesReturned) *bytesReturned = 0;
    return 0;
}

int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout) {
    // Takes 1 to 1024 entries, the size of the stack array below.
    if (!fds || count == 0 || count > 1024) return FailWith(WSAEINVAL);
    pollfd pfds[1024];
    for (ULONG i = 0; i < count; ++i) {
        // An invalid socket becomes -1, which poll skips, leaving its revents 0.
        pfds[i].fd = ValidSocket(fds[i].fd) ? Fd(fds[i].fd) : -1;
        // Event bits pass to poll unchanged, and revents come back unchanged.
        pfds[i].events = fds[i].events;
        pfds[i].revents = 0;
    }
    int r;
    do {
        // Any negative time-out means waiting without limit.
        r = ::poll(pfds, count, timeout < 0 ? -1 : timeout);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    for (ULONG i = 0; i < count; ++i) fds[i].revents = pfds[i].revents;
    // The count of entries with events, 0 on time-out.
    return r;
}
