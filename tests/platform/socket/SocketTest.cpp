// Winsock calls over BSD sockets, on loopback.
#include "platform/Socket.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

sockaddr_in Loopback(uint16_t port) { return testsupport::LoopbackAddress(port); }

// Every TCP socket in these tests comes from here, through the Winsock call rather than socket().
SOCKET Tcp() { return WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0); }

// A listening socket on a free loopback port.
struct Listener {
    // Created in the member initialiser so that the constructor body can bind it.
    SOCKET s = Tcp();
    uint16_t port = 0;
    Listener() {
        // Port 0 lets the system pick a free port, which getsockname then reads back.
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
        EXPECT_EQ(0, listen(s, 4));
        int len = sizeof a;
        EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &len));
        port = ntohs(a.sin_port);
    }
    // Closing here ends the listening, so a Listener must outlive any accept made on it.
    ~Listener() { closesocket(s); }
};

// A port nobody listens on: bound, then closed.
uint16_t ClosedPort() {
    // The listener closes on return, so nothing listens on its port any more and a connect there
    // is refused.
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
    // A request for 2.0, a version within range, is granted exactly.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 0), &d));
    EXPECT_EQ(MAKEWORD(2, 0), d.wVersion);
    // A request above the highest supported version is granted 2.2.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(3, 1), &d));
    EXPECT_EQ(MAKEWORD(2, 2), d.wVersion);
    // Each successful startup is matched by one cleanup, so after two cleanups a third has nothing
    // left to end and fails with WSANOTINITIALISED.
    EXPECT_EQ(0, WSACleanup());
    EXPECT_EQ(0, WSACleanup());
    EXPECT_EQ(SOCKET_ERROR, WSACleanup());
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

TEST(WinsockSocket, RefusedConnectIsReportedWithItsWinsockCode) {
    sockaddr_in a = Loopback(ClosedPort());
    SOCKET s = Tcp();
    EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // WSAGetLastError gives the failure as a Winsock code, not an errno.
    EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    closesocket(s);

    // Non-blocking: under way, then writable at once with SO_ERROR set.
    s = Tcp();
    u_long on = 1;
    ASSERT_EQ(0, ioctlsocket(s, FIONBIO, &on));
    int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // On loopback the refusal may already be known when connect returns, so the test accepts
    // either an immediate WSAECONNREFUSED or a pending connect.
    if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD p{s, POLLOUT, 0};
        // The 60-second limit is only a watchdog; a refused connect polls as writable at once.
        ASSERT_EQ(1, WSAPoll(&p, 1, 60000));
        int err = 0, len = sizeof err;
        // The pending connect's failure is read from SO_ERROR, again as a Winsock code.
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
    // The first sends can land in the local buffer before the reset arrives. The loop therefore
    // keeps sending 4096-byte blocks, at most 1000 times, until one fails. The test process
    // staying alive shows that the failure came without a broken-pipe signal.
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
    // Shutting down both directions must end the recv that is blocked in the other thread.
    ASSERT_EQ(0, shutdown(c, SD_BOTH));
    ASSERT_EQ(std::future_status::ready, blocked.wait_for(std::chrono::seconds(30)));
    // The woken recv returns either 0, for end of stream, or SOCKET_ERROR.
    EXPECT_LE(blocked.get(), 0);
    closesocket(c);
    closesocket(srv);
}

TEST(WinsockSocket, OptionsAndNonBlockingReads) {
    SOCKET c, srv;
    Pair(&c, &srv);
    // Sets keep-alive on, with 16000 ms idle and 2000 ms between probes. Read back through the BSD
    // options, these come out in seconds, as 16 and 2.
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
    // Winsock takes this time-out as 50 milliseconds. With no data sent, the recv gives up with
    // WSAEWOULDBLOCK.
    ASSERT_EQ(0, setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &ms, sizeof ms));
    char b[4];
    EXPECT_EQ(SOCKET_ERROR, recv(c, b, sizeof b, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

    u_long on = 1;
    // Turns on non-blocking mode, so a recv with no data fails at once.
    ASSERT_EQ(0, ioctlsocket(c, 0x8004667E, &on));  // the Windows FIONBIO value works too
    EXPECT_EQ(SOCKET_ERROR, recv(c, b, sizeof b, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    ASSERT_EQ(3, send(srv, "abc", 3, 0));
    WSAPOLLFD p{c, POLLIN, 0};
    ASSERT_EQ(1, WSAPoll(&p, 1, 60000));
    // All three bytes fit in the four-byte buffer, so recv returns them together.
    EXPECT_EQ(3, recv(c, b, sizeof b, 0));

    sockaddr_in self{}, peer{};
    int sl = sizeof self, pl = sizeof peer;
    ASSERT_EQ(0, getsockname(c, reinterpret_cast<sockaddr*>(&self), &sl));
    ASSERT_EQ(0, getpeername(srv, reinterpret_cast<sockaddr*>(&peer), &pl));
    // The client's own port is the port the server side sees as its peer's.
    EXPECT_EQ(self.sin_port, peer.sin_port);
    closesocket(c);
    closesocket(srv);
}

SOCKET Udp() { return WSASocketA(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0); }

// A socket bound to a free loopback port, and that address.
struct Bound {
    SOCKET s;
    sockaddr_in at = Loopback(0);
    explicit Bound(SOCKET socket) : s(socket) {
        EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at));
        int len = sizeof at;
        EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&at), &len));
    }
    ~Bound() { closesocket(s); }
};

// Waits (a watchdog only) until `s` has something to take.
bool Readable(SOCKET s) {
    WSAPOLLFD p{s, POLLIN, 0};
    // True only when poll reports the socket ready within the watchdog time.
    return WSAPoll(&p, 1, 60000) == 1;
}

// The address rooms Winsock refuses for an IPv4 peer, from negative to one
// byte short of a sockaddr_in.
const int kTooSmall[] = {-1, 0, 8, static_cast<int>(sizeof(sockaddr_in)) - 1};

// A sender's address that does not fit fails as Winsock documents
// (WSAEFAULT) instead of coming back cut short, and the datagram stays
// queued: the next call with room gets it whole, with its sender.
TEST(WinsockSocket, ASenderAddressThatDoesNotFitFailsAndKeepsTheDatagram) {
    using Receive = int (*)(SOCKET, char*, int, sockaddr*, int*);
    // Puts both receive calls behind one signature so that each case runs through recvfrom and
    // WSARecvFrom alike.
    const struct {
        const char* name;
        Receive receive;
    } calls[] = {
        {"recvfrom", [](SOCKET s, char* b, int n, sockaddr* from, int* room) { return recvfrom(s, b, n, 0, from, room); }},
        {"WSARecvFrom",
         [](SOCKET s, char* b, int n, sockaddr* from, int* room) {
             WSABUF buffer{static_cast<ULONG>(n), b};
             DWORD got = 0, flags = 0;
             const int r = WSARecvFrom(s, &buffer, 1, &got, &flags, from, room, nullptr, nullptr);
             // WSARecvFrom returns 0 on success and puts the count in got, so success is turned
             // into the byte count that recvfrom would return.
             return r == 0 ? static_cast<int>(got) : r;
         }},
    };
    // The sender is bound too, so its address is known and can be compared with the one reported.
    Bound receiver(Udp()), sender(Udp());
    for (const auto& call : calls) {
        for (int room : kTooSmall) {
            SCOPED_TRACE(std::string(call.name) + " with room " + std::to_string(room));
            const std::string datagram = std::string("datagram for ") + call.name;
            ASSERT_EQ(static_cast<int>(datagram.size()),
                      sendto(sender.s, datagram.data(), static_cast<int>(datagram.size()), 0,
                             reinterpret_cast<sockaddr*>(&receiver.at), sizeof receiver.at));
            ASSERT_TRUE(Readable(receiver.s));
            char buffer[64] = {};
            sockaddr_in from{};
            // The room goes in through length, which the failed call must leave unchanged.
            int length = room;
            ASSERT_EQ(SOCKET_ERROR, call.receive(receiver.s, buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &length));
            EXPECT_EQ(WSAEFAULT, WSAGetLastError());
            EXPECT_EQ(room, length);

            // The socket is still readable because the failed call left the datagram queued.
            ASSERT_TRUE(Readable(receiver.s)) << "the datagram was taken";
            length = sizeof from;
            ASSERT_EQ(static_cast<int>(datagram.size()),
                      call.receive(receiver.s, buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &length));
            EXPECT_EQ(datagram, std::string(buffer, datagram.size()));
            // Given room, the call reports the full 16-byte address.
            EXPECT_EQ(static_cast<int>(sizeof from), length);
            EXPECT_EQ(sender.at.sin_port, from.sin_port);
            EXPECT_EQ(sender.at.sin_addr.s_addr, from.sin_addr.s_addr);
        }
    }
}

// Counts how many times the condition function is asked, and is reset before each round.
int g_conditionAsked = 0;
int CountingCondition(LPWSABUF, LPWSABUF, LPQOS, LPQOS, LPWSABUF, LPWSABUF, GROUP*, DWORD_PTR) {
    ++g_conditionAsked;
    return CF_ACCEPT;
}

// A caller's address that does not fit fails with WSAEFAULT before the
// connection leaves the queue (and before WSAAccept's condition is asked),
// so the caller is not reset: a call with room takes it, whole.
TEST(WinsockSocket, ACallerAddressThatDoesNotFitFailsBeforeTheCallerIsTaken) {
    // Runs one round with no condition, which behaves as accept, and one round with the counting
    // condition.
    for (LPCONDITIONPROC condition : {LPCONDITIONPROC(nullptr), &CountingCondition}) {
        SCOPED_TRACE(condition ? "WSAAccept with a condition" : "accept");
        g_conditionAsked = 0;
        Listener l;
        u_long on = 1;
        ASSERT_EQ(0, ioctlsocket(l.s, FIONBIO, &on));  // an empty queue answers at once
        Bound caller(Tcp());
        sockaddr_in a = Loopback(l.port);
        ASSERT_EQ(0, connect(caller.s, reinterpret_cast<sockaddr*>(&a), sizeof a));
        // Waits until the connection is in the listen queue, so that each failed accept has a
        // queued connection to leave in place.
        ASSERT_TRUE(Readable(l.s));
        for (int room : kTooSmall) {
            SCOPED_TRACE(room);
            sockaddr_in from{};
            int length = room;
            EXPECT_EQ(INVALID_SOCKET, WSAAccept(l.s, reinterpret_cast<sockaddr*>(&from), &length, condition, 0));
            EXPECT_EQ(WSAEFAULT, WSAGetLastError());
            // Too little room fails before the condition function runs.
            EXPECT_EQ(0, g_conditionAsked);
        }
        sockaddr_in from{};
        int length = sizeof from;
        SOCKET taken = WSAAccept(l.s, reinterpret_cast<sockaddr*>(&from), &length, condition, 0);
        ASSERT_NE(INVALID_SOCKET, taken) << WSAGetLastError();
        // With room, the accept asks the condition exactly once when one is given.
        EXPECT_EQ(condition ? 1 : 0, g_conditionAsked);
        EXPECT_EQ(static_cast<int>(sizeof from), length);
        EXPECT_EQ(caller.at.sin_port, from.sin_port);
        // The caller's connection is the one taken, and it is whole.
        ASSERT_EQ(5, send(caller.s, "hello", 5, 0));
        char b[8] = {};
        EXPECT_EQ(5, recv(taken, b, sizeof b, 0));
        EXPECT_EQ("hello", std::string(b, 5));
        closesocket(taken);
    }
}

TEST(WinsockSocket, BadSocketsAndArguments) {
    char b[4];
    // A value that is not a socket fails with WSAENOTSOCK, for recv and closesocket alike.
    EXPECT_EQ(SOCKET_ERROR, recv(INVALID_SOCKET, b, 4, 0));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, closesocket(INVALID_SOCKET));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    SOCKET s = Tcp();
    // A negative length is refused with WSAEFAULT.
    EXPECT_EQ(SOCKET_ERROR, send(s, b, -1, 0));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    // Control code 1234 with no buffers is refused with WSAEINVAL.
    EXPECT_EQ(SOCKET_ERROR, WSAIoctl(s, 1234, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    closesocket(s);
}

}  // namespace
