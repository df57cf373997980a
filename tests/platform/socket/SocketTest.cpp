// Winsock calls over BSD sockets, on loopback.
#include "platform/Socket.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

sockaddr_in Loopback(uint16_t port) { return testsupport::LoopbackAddress(port); }

SOCKET Tcp() { return WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0); }

// A listening socket on a free loopback port.
struct Listener {
    SOCKET s = Tcp();
    uint16_t port = 0;
    Listener() {
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
        EXPECT_EQ(0, listen(s, 4));
        int len = sizeof a;
        EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &len));
        port = ntohs(a.sin_port);
    }
    ~Listener() { closesocket(s); }
};

// A port nobody listens on: bound, then closed.
uint16_t ClosedPort() {
    Listener l;
    return l.port;
}

// A connected pair (client, server side).
void Pair(SOCKET* client, SOCKET* server) {
    Listener l;
    *client = Tcp();
    sockaddr_in a = Loopback(l.port);
    ASSERT_EQ(0, connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a));
    *server = accept(l.s, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, *server);
}

TEST(WinsockSocket, StartupGrantsTheAskedVersionAndCountsCleanups) {
    WSADATA d;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 0), &d));
    EXPECT_EQ(MAKEWORD(2, 0), d.wVersion);
    ASSERT_EQ(0, WSAStartup(MAKEWORD(3, 1), &d));
    EXPECT_EQ(MAKEWORD(2, 2), d.wVersion);
    EXPECT_EQ(0, WSACleanup());
    EXPECT_EQ(0, WSACleanup());
    EXPECT_EQ(SOCKET_ERROR, WSACleanup());
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

TEST(WinsockSocket, RefusedConnectIsReportedWithItsWinsockCode) {
    sockaddr_in a = Loopback(ClosedPort());
    SOCKET s = Tcp();
    EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    closesocket(s);

    // Non-blocking: under way, then writable at once with SO_ERROR set.
    s = Tcp();
    u_long on = 1;
    ASSERT_EQ(0, ioctlsocket(s, FIONBIO, &on));
    int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD p{s, POLLOUT, 0};
        ASSERT_EQ(1, WSAPoll(&p, 1, 60000));
        int err = 0, len = sizeof err;
        ASSERT_EQ(0, getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len));
        EXPECT_EQ(WSAECONNREFUSED, err);
    } else {
        EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    }
    closesocket(s);
}

TEST(WinsockSocket, SendToAGonePeerFailsWithoutASignal) {
    SOCKET c, srv;
    Pair(&c, &srv);
    closesocket(srv);
    char buf[4096] = {};
    int r = 0;
    for (int i = 0; i < 1000 && r != SOCKET_ERROR; ++i) r = send(c, buf, sizeof buf, 0);
    EXPECT_EQ(SOCKET_ERROR, r);
    EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
    closesocket(c);
}

TEST(WinsockSocket, ClosingWakesAThreadBlockedInRecv) {
    SOCKET c, srv;
    Pair(&c, &srv);
    auto blocked = std::async(std::launch::async, [c] {
        char b[16];
        return recv(c, b, sizeof b, 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block (not required)
    ASSERT_EQ(0, shutdown(c, SD_BOTH));
    ASSERT_EQ(std::future_status::ready, blocked.wait_for(std::chrono::seconds(30)));
    EXPECT_LE(blocked.get(), 0);
    closesocket(c);
    closesocket(srv);
}

TEST(WinsockSocket, OptionsAndNonBlockingReads) {
    SOCKET c, srv;
    Pair(&c, &srv);
    tcp_keepalive ka{1, 16000, 2000};
    DWORD got = 1;
    ASSERT_EQ(0, WSAIoctl(c, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &got, nullptr, nullptr));
    int v = 0, len = sizeof v;
    ASSERT_EQ(0, getsockopt(c, SOL_SOCKET, SO_KEEPALIVE, &v, &len));
    EXPECT_EQ(1, v);
    ASSERT_EQ(0, getsockopt(c, IPPROTO_TCP, TCP_KEEPIDLE, &v, &len));
    EXPECT_EQ(16, v);
    ASSERT_EQ(0, getsockopt(c, IPPROTO_TCP, TCP_KEEPINTVL, &v, &len));
    EXPECT_EQ(2, v);

    // A receive time-out in milliseconds, as Winsock takes it.
    DWORD ms = 50;
    ASSERT_EQ(0, setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &ms, sizeof ms));
    char b[4];
    EXPECT_EQ(SOCKET_ERROR, recv(c, b, sizeof b, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

    u_long on = 1;
    ASSERT_EQ(0, ioctlsocket(c, 0x8004667E, &on));  // the Windows FIONBIO value works too
    EXPECT_EQ(SOCKET_ERROR, recv(c, b, sizeof b, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    ASSERT_EQ(3, send(srv, "abc", 3, 0));
    WSAPOLLFD p{c, POLLIN, 0};
    ASSERT_EQ(1, WSAPoll(&p, 1, 60000));
    EXPECT_EQ(3, recv(c, b, sizeof b, 0));

    sockaddr_in self{}, peer{};
    int sl = sizeof self, pl = sizeof peer;
    ASSERT_EQ(0, getsockname(c, reinterpret_cast<sockaddr*>(&self), &sl));
    ASSERT_EQ(0, getpeername(srv, reinterpret_cast<sockaddr*>(&peer), &pl));
    EXPECT_EQ(self.sin_port, peer.sin_port);
    closesocket(c);
    closesocket(srv);
}

TEST(WinsockSocket, BadSocketsAndArguments) {
    char b[4];
    EXPECT_EQ(SOCKET_ERROR, recv(INVALID_SOCKET, b, 4, 0));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, closesocket(INVALID_SOCKET));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    SOCKET s = Tcp();
    EXPECT_EQ(SOCKET_ERROR, send(s, b, -1, 0));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, WSAIoctl(s, 1234, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    closesocket(s);
}

}  // namespace
