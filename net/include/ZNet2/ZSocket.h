// ZSocket: the one owner of a Winsock socket.
//
// The socket is closed exactly once, by whichever thread gets to it first:
// the handle is exchanged for INVALID_SOCKET before it is closed, so two
// closers never close the same number twice (the second finds nothing), and
// a descriptor number reused by a new connection is never touched.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "platform/Socket.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>

namespace ZNet2 {

// The time ZSocket::Connect gives a server to accept.
constexpr DWORD CONNECT_TIMEOUT_MS = 8000;

class OSTRELNET21_API ZSocket {
public:
    ZSocket() = default;
    explicit ZSocket(SOCKET s) : m_socket(s) {}
    ZSocket(int af, int type, int protocol) { Init(af, type, protocol); }
    ~ZSocket() { Close(); }
    ZSocket(const ZSocket&) = delete;
    ZSocket& operator=(const ZSocket&) = delete;

    // Takes over `s`, closing any socket held before.
    ZSocket& operator=(SOCKET s);
    void SetSocket(SOCKET s) { *this = s; }
    SOCKET GetSocket() const { return m_socket.load(); }
    // Hands the socket over to the caller, who closes it.
    SOCKET Detach() { return m_socket.exchange(INVALID_SOCKET); }
    bool IsInit() const { return m_socket.load() != INVALID_SOCKET; }

    // Creates a socket (closing any held before). 0 always; IsInit tells.
    int Init(int af, int type, int protocol);
    // The same through WSASocketA. A protocol-information record, which on
    // Windows rebuilds a socket another process handed over, has nothing to
    // rebuild here: with one no socket is made (IsInit is false) and
    // WSAGetLastError gives WSAEINVAL. 0 always.
    int Init(int af, int type, int protocol, WSAPROTOCOL_INFOA* info, GROUP group, DWORD flags);

    int Bind(const sockaddr* name, int length) { return bind(GetSocket(), name, length); }
    int Listen(int backlog) { return listen(GetSocket(), backlog); }
    SOCKET Accept(sockaddr* address, int* length) { return accept(GetSocket(), address, length); }
    // WSAAccept: the condition sees the caller's address and answers
    // CF_ACCEPT or refuses; a refused caller's connection is reset and the
    // call fails with WSAECONNREFUSED (see platform/Socket.h).
    SOCKET Accept(sockaddr* address, int* length, LPCONDITIONPROC condition, DWORD_PTR callbackData) {
        return WSAAccept(GetSocket(), address, length, condition, callbackData);
    }
    int Recv(void* buffer, int length, int flags) { return recv(GetSocket(), buffer, length, flags); }
    int Send(const void* buffer, int length, int flags) { return send(GetSocket(), buffer, length, flags); }
    int RecvFrom(void* buffer, int length, int flags, sockaddr* from, int* fromLength) {
        return recvfrom(GetSocket(), buffer, length, flags, from, fromLength);
    }
    int SendTo(const void* buffer, int length, int flags, const sockaddr* to, int toLength) {
        return sendto(GetSocket(), buffer, length, flags, to, toLength);
    }

    // Scatter/gather (WSARecv, WSASend, WSARecvFrom, WSASendTo): one blocking
    // call over the buffers in order; 0 with the byte count, or SOCKET_ERROR.
    // There is no overlapped I/O here: an overlapped record or a completion
    // routine makes the call fail with WSAEOPNOTSUPP before anything is read
    // or sent, instead of being ignored by a call that then blocks.
    int Recv(LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags, LPWSAOVERLAPPED overlapped = nullptr,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE completion = nullptr) {
        return WSARecv(GetSocket(), buffers, count, received, flags, overlapped, completion);
    }
    int Send(LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, LPWSAOVERLAPPED overlapped = nullptr,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE completion = nullptr) {
        return WSASend(GetSocket(), buffers, count, sent, flags, overlapped, completion);
    }
    int RecvFrom(LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags, sockaddr* from, int* fromLength,
                 LPWSAOVERLAPPED overlapped = nullptr, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion = nullptr) {
        return WSARecvFrom(GetSocket(), buffers, count, received, flags, from, fromLength, overlapped, completion);
    }
    int SendTo(LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, const sockaddr* to, int toLength,
               LPWSAOVERLAPPED overlapped = nullptr, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion = nullptr) {
        return WSASendTo(GetSocket(), buffers, count, sent, flags, to, toLength, overlapped, completion);
    }
    int SetSockOpt(int level, int name, const void* value, int length) {
        return setsockopt(GetSocket(), level, name, value, length);
    }
    int GetPeerName(sockaddr* name, int* length) { return getpeername(GetSocket(), name, length); }

    // The local IPv4 address (network order), 0 on failure.
    uint32_t GetLocalIP() const;

    // Connects with a time limit: 0 when connected, -1 when refused,
    // unreachable or not accepted in time (the Winsock code is left for
    // WSAGetLastError; WSAETIMEDOUT for the time limit). A refusal is
    // reported as soon as it is known. The socket is blocking again after a
    // successful connect.
    int Connect(const sockaddr_in* address, int length, DWORD timeoutMs = CONNECT_TIMEOUT_MS);

    // Reads exactly `length` bytes: length; 0 when the peer closed first;
    // -1 on error (logged).
    int RecvLen(void* buffer, int length, int flags);

    // Shuts down and closes the socket, if one is held.
    void Close();
    // Closes with a reset (SO_LINGER 0). False (logged) when the option fails.
    bool AbortiveClose();
    // shutdown on the held socket; 0 when there is none.
    int ShutDown(int how);

private:
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
};

}  // namespace ZNet2
