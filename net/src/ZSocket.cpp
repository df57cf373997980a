/*
 * Wraps one socket handle in an atomic. Assigning a handle swaps it in and closes the previous
 * one. Close swaps in INVALID_SOCKET, so two threads closing at once close the handle only once.
 * Init's result is 0 either way, so callers check IsInit. Reads, connect and shutdown act on
 * whatever handle is current.
 */
#include "ZNet2/ZSocket.h"

#include "Base/ZDebug.h"
#include "Cormish/SocketIo.h"

#include <cstring>

namespace ZNet2 {

ZSocket& ZSocket::operator=(SOCKET s) {
    SOCKET old = m_socket.exchange(s);
    // Assigning the handle already held keeps it open.
    if (old != INVALID_SOCKET && old != s) closesocket(old);
    return *this;
}

int ZSocket::Init(int af, int type, int protocol) {
    *this = WSASocketA(af, type, protocol, nullptr, 0, 0);
    return 0;
}

int ZSocket::Init(int af, int type, int protocol, WSAPROTOCOL_INFOA* info, GROUP group, DWORD flags) {
    *this = WSASocketA(af, type, protocol, info, group, flags);
    return 0;
}

uint32_t ZSocket::GetLocalIP() const {
    sockaddr_in a{};
    int len = sizeof a;
    if (getsockname(GetSocket(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return a.sin_addr.s_addr;
}

int ZSocket::Connect(const sockaddr_in* address, int length, DWORD timeoutMs) {
    SOCKET s = GetSocket();
    // A missing socket or address, or a length shorter than sockaddr_in, fails with WSAENOTSOCK
    // and makes no call.
    if (s == INVALID_SOCKET || !address || length < int(sizeof(sockaddr_in))) {
        WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    return Cormish::ConnectWithin(s, *address, timeoutMs);
}

int ZSocket::RecvLen(void* buffer, int length, int flags) {
    char* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < length) {
        int n = recv(GetSocket(), p + got, length - got, flags);
        // A peer close gives 0 even after a partial read, and the bytes already read are not
        // reported.
        if (n == 0) return 0;
        if (n < 0) {
            Debug("Ostrel3::ZSocket::RecvLen(%d) error!( 0x%x)", length, unsigned(WSAGetLastError()));
            return -1;
        }
        got += n;
    }
    return length;
}

void ZSocket::Close() {
    SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
}

bool ZSocket::AbortiveClose() {
    linger l{1, 0};
    // When the option cannot be set, the socket stays open.
    if (SetSockOpt(SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
        Debug("Ostrel3::ZSocket::setsockopt error!( 0x%x)", unsigned(WSAGetLastError()));
        return false;
    }
    Close();  // with the zero linger, closesocket resets instead of finishing
    return true;
}

int ZSocket::ShutDown(int how) {
    SOCKET s = GetSocket();
    // Does nothing and reports 0 when there is no socket.
    return s == INVALID_SOCKET ? 0 : shutdown(s, how);
}

}  // namespace ZNet2
