// Winsock over BSD sockets. Errors: the codes Winsock reports, read with
// WSAGetLastError from the same per-thread slot as GetLastError, as on
// Windows; PlatformErrnoToWsa maps an errno value once, at the socket call.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

// ---- Winsock errors ---------------------------------------------------------
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSASYSCALLFAILURE 10107

PLATFORM_API int WSAGetLastError();
PLATFORM_API void WSASetLastError(int code);

// Maps an errno value to the Winsock code it stands for: 0 gives 0; a value
// without a counterpart gives WSASYSCALLFAILURE. EAGAIN and EWOULDBLOCK give
// WSAEWOULDBLOCK, EPIPE gives WSAECONNRESET (the peer is gone), EBADF gives
// WSAENOTSOCK (a closed socket).
PLATFORM_API int PlatformErrnoToWsa(int err);

// ---- Sockets ------------------------------------------------------------------
// Winsock calls over BSD sockets. A SOCKET is a descriptor widened to the
// Windows width, so these calls overload the POSIX ones of the same name and
// a SOCKET argument always picks them: every failure sets the Winsock code
// (WSAGetLastError), every send carries MSG_NOSIGNAL (a peer that went away
// gives WSAECONNRESET, never SIGPIPE), and closesocket shuts the socket down
// before closing it so that a thread blocked in recv on it wakes.
// Sockets are made with WSASocketA (POSIX owns the name `socket`), and
// readiness is polled with WSAPoll, which has no descriptor limit.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using SOCKET = UINT_PTR;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;
using LPSOCKADDR = sockaddr*;

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2


struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Version 2.2 is the highest granted; asking for 2.0 grants exactly 2.0.
// Sockets also work without it (nothing needs starting on this system), but
// the calls are counted as Windows counts them.
PLATFORM_API int WSAStartup(WORD versionRequested, LPWSADATA data);
PLATFORM_API int WSACleanup();

// flags: 0, or WSA_FLAG_OVERLAPPED (accepted and ignored). protocolInfo must
// be null.
#define WSA_FLAG_OVERLAPPED 0x01
struct WSAPROTOCOL_INFOA;
using GROUP = unsigned int;
PLATFORM_API SOCKET WSASocketA(int af, int type, int protocol, WSAPROTOCOL_INFOA* protocolInfo, GROUP group,
                  DWORD flags);

// Shuts the socket down (waking any thread blocked on it), then closes it;
// with SO_LINGER {on, 0} it resets the connection instead.
PLATFORM_API int closesocket(SOCKET s);
PLATFORM_API int shutdown(SOCKET s, int how);

// A non-blocking connect that has not finished fails with WSAEWOULDBLOCK, as
// on Windows; its outcome is read with getsockopt(SO_ERROR), which answers a
// Winsock code.
PLATFORM_API int connect(SOCKET s, const sockaddr* name, int nameLength);
PLATFORM_API int bind(SOCKET s, const sockaddr* name, int nameLength);
PLATFORM_API int listen(SOCKET s, int backlog);
PLATFORM_API SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);

PLATFORM_API int send(SOCKET s, const void* buffer, int length, int flags);
PLATFORM_API int recv(SOCKET s, void* buffer, int length, int flags);
// The same with a size_t length (sizeof), cut to what an int counts.
inline int send(SOCKET s, const void* buffer, size_t length, int flags) {
    return send(s, buffer, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), flags);
}
inline int recv(SOCKET s, void* buffer, size_t length, int flags) {
    return recv(s, buffer, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), flags);
}

// Datagrams, with the sender's or the receiver's address. A datagram longer
// than the buffer fails with WSAEMSGSIZE, as on Windows: the buffer holds
// its first `length` bytes and the rest is gone. An address buffer too small
// for the sender's address fails with WSAEFAULT, as Winsock documents, and
// the datagram stays queued (the room is checked before the receive; for a
// family whose addresses have no one size only after it, and the datagram
// is then gone). Stream sockets give no address and check no room.
PLATFORM_API int recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* from, int* fromLength);
PLATFORM_API int sendto(SOCKET s, const void* buffer, int length, int flags, const sockaddr* to, int toLength);

// Scatter/gather: one blocking call over several buffers, filled (or sent)
// in order. 0 with the byte count, or SOCKET_ERROR. On receive `flags` is in
// and out; a datagram longer than the buffers fails with WSAEMSGSIZE. There
// is no overlapped I/O on this system: an overlapped record or a completion
// routine fails with WSAEOPNOTSUPP before anything is read or sent.
struct WSABUF {
    ULONG len;
    CHAR* buf;
};
using LPWSABUF = WSABUF*;
struct WSAOVERLAPPED;
using LPWSAOVERLAPPED = WSAOVERLAPPED*;
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD, DWORD, LPWSAOVERLAPPED, DWORD);
PLATFORM_API int WSARecv(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags,
                         LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);
PLATFORM_API int WSASend(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags,
                         LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);
PLATFORM_API int WSARecvFrom(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags,
                             sockaddr* from, int* fromLength, LPWSAOVERLAPPED overlapped,
                             LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);
PLATFORM_API int WSASendTo(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, const sockaddr* to,
                           int toLength, LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);

// Accept with a condition: the condition function sees the caller's address
// (callerId) and the listening socket's own (calleeId); caller and callee
// data, the QOS records and the group are null. The connection has already
// left the queue when the condition runs, so any answer but CF_ACCEPT resets
// it and fails with WSAECONNREFUSED (CF_DEFER cannot keep a caller waiting
// here). Without a condition it is accept. An address buffer too small for
// the caller's address fails with WSAEFAULT before the connection is taken
// or the condition asked (accept alike), so the caller stays queued.
#define CF_ACCEPT 0x0000
#define CF_REJECT 0x0001
#define CF_DEFER 0x0002
struct QOS;
using LPQOS = QOS*;
using LPCONDITIONPROC = int (*)(LPWSABUF callerId, LPWSABUF callerData, LPQOS sqos, LPQOS gqos, LPWSABUF calleeId,
                                LPWSABUF calleeData, GROUP* group, DWORD_PTR callbackData);
PLATFORM_API SOCKET WSAAccept(SOCKET s, sockaddr* address, int* addressLength, LPCONDITIONPROC condition,
                              DWORD_PTR callbackData);

// SO_RCVTIMEO and SO_SNDTIMEO take a DWORD of milliseconds, as on Windows
// (a blocking call that times out fails with WSAEWOULDBLOCK here).
PLATFORM_API int setsockopt(SOCKET s, int level, int name, const void* value, int length);
PLATFORM_API int getsockopt(SOCKET s, int level, int name, void* value, int* length);
PLATFORM_API int getsockname(SOCKET s, sockaddr* name, int* nameLength);
PLATFORM_API int getpeername(SOCKET s, sockaddr* name, int* nameLength);

// FIONBIO (this system's value, or Windows' 0x8004667E) with *arg non-zero
// makes the socket non-blocking, zero blocking.
PLATFORM_API int ioctlsocket(SOCKET s, long command, u_long* arg);

// Keep-alive in milliseconds: SIO_KEEPALIVE_VALS turns keep-alive on or off
// with the idle time before the first probe and the interval between probes.
struct tcp_keepalive {
    ULONG onoff;
    ULONG keepalivetime;
    ULONG keepaliveinterval;
};
#define SIO_KEEPALIVE_VALS 0x98000004u
PLATFORM_API int WSAIoctl(SOCKET s, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
             LPDWORD bytesReturned, LPWSAOVERLAPPED overlapped,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);

struct WSAPOLLFD {
    SOCKET fd;
    SHORT events;
    SHORT revents;
};
// events: POLLIN, POLLOUT (from <poll.h>); timeout in milliseconds, -1
// without limit. Returns the number of ready sockets, 0 on time-out,
// SOCKET_ERROR on failure.
PLATFORM_API int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout);
