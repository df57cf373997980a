// ZSocket's forwards onto the platform's sockets, on loopback: datagrams
// with addresses, gathered sends and scattered receives, the accept
// condition, and what has no meaning here (overlapped I/O, a protocol
// record) refused before anything happens.
#include "ZNet2/ZSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ZNet2::ZSocket;

namespace {

sockaddr_in Loopback() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Returns the address the system gave the socket, port in network order; if getsockname fails, the
// test is marked failed and the zeroed address comes back.
sockaddr_in LocalAddress(ZSocket& s) {
    sockaddr_in a{};
    int len = sizeof a;
    EXPECT_EQ(0, getsockname(s.GetSocket(), reinterpret_cast<sockaddr*>(&a), &len));
    return a;
}

// A socket bound to a free loopback port.
void BindLoopback(ZSocket& s, int type, int protocol) {
    // An ASSERT here returns only from this helper and not from the calling test, so a failed Init
    // or Bind is recorded while the test goes on.
    s.Init(AF_INET, type, protocol);
    ASSERT_TRUE(s.IsInit());
    sockaddr_in a = Loopback();
    ASSERT_EQ(0, s.Bind(reinterpret_cast<sockaddr*>(&a), sizeof a));
}

// The WSABUF points straight into the string's storage, so the string must outlive the buffer and
// keep its size; received bytes land in the string itself.
WSABUF Buffer(std::string& text) { return WSABUF{static_cast<ULONG>(text.size()), &text[0]}; }

TEST(ZSocket, DatagramsCarryTheirAddressesAndGatherWhole) {
    ZSocket a, b;
    BindLoopback(a, SOCK_DGRAM, IPPROTO_UDP);
    BindLoopback(b, SOCK_DGRAM, IPPROTO_UDP);
    // toB is where a sends, and fromA is what b must report as the sender.
    const sockaddr_in toB = LocalAddress(b), fromA = LocalAddress(a);

    // Plain: the text and the sender's address.
    ASSERT_EQ(5, a.SendTo("hello", 5, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
    char got[16] = {};
    sockaddr_in sender{};
    int senderLength = sizeof sender;
    // senderLength goes in as the room available and comes back as the length written, which must
    // be a whole sockaddr_in.
    ASSERT_EQ(5, b.RecvFrom(got, sizeof got, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength));
    EXPECT_STREQ("hello", got);
    EXPECT_EQ(int(sizeof sender), senderLength);
    EXPECT_EQ(fromA.sin_port, sender.sin_port);
    EXPECT_EQ(fromA.sin_addr.s_addr, sender.sin_addr.s_addr);

    // Gathered from three pieces into one datagram, scattered over two.
    std::string head = "HEAD", body = "-the-body-", tail = "!";
    // Three pieces of 4 + 10 + 1 = 15 bytes leave as a single datagram.
    WSABUF out[] = {Buffer(head), Buffer(body), Buffer(tail)};
    DWORD sent = 0;
    ASSERT_EQ(0, a.SendTo(out, 3, &sent, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
    EXPECT_EQ(15u, sent);
    // The 15 bytes fill the 6-byte buffer with "HEAD-t", and the other 9 go to the front of the
    // 20-byte one, whose remaining 11 dots stay.
    std::string first(6, '.'), second(20, '.');
    WSABUF in[] = {Buffer(first), Buffer(second)};
    DWORD received = 0, flags = 0;
    // Cleared so the port check below cannot pass on the sender left over from the plain receive.
    sender = sockaddr_in{};
    senderLength = sizeof sender;
    ASSERT_EQ(0, b.RecvFrom(in, 2, &received, &flags, reinterpret_cast<sockaddr*>(&sender), &senderLength));
    EXPECT_EQ(15u, received);
    EXPECT_EQ("HEAD-t", first);
    EXPECT_EQ("he-body-!", second.substr(0, 9));
    EXPECT_EQ(fromA.sin_port, sender.sin_port);

    // A datagram longer than the buffers says so, as on Windows.
    ASSERT_EQ(0, a.SendTo(out, 3, &sent, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
    // Only 8 bytes of room for a 15-byte datagram: the call fails, but the first 8 bytes are still
    // delivered.
    std::string small(8, '.');
    WSABUF cut[] = {Buffer(small)};
    // With a null address and length, the sender is not asked for.
    EXPECT_EQ(SOCKET_ERROR, b.RecvFrom(cut, 1, &received, &flags, nullptr, nullptr));
    EXPECT_EQ(WSAEMSGSIZE, WSAGetLastError());
    EXPECT_EQ("HEAD-the", small);
}

TEST(ZSocket, GatheredStreamSendIsReadWhole) {
    ZSocket listener, client;
    BindLoopback(listener, SOCK_STREAM, IPPROTO_TCP);
    // The client's Connect completes against the listen queue, so one thread can connect first and
    // accept afterwards.
    ASSERT_EQ(0, listener.Listen(1));
    client.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = LocalAddress(listener);
    ASSERT_EQ(0, client.Connect(&to, sizeof to));
    ZSocket server(listener.Accept(nullptr, nullptr));
    ASSERT_TRUE(server.IsInit());

    // A message head and its body from two buffers, in one call.
    std::string head("\x0c\x80\x18\x01", 4), body = "payload!";
    // Two buffers of 4 + 8 = 12 bytes are sent in one call.
    WSABUF out[] = {Buffer(head), Buffer(body)};
    DWORD sent = 0;
    ASSERT_EQ(0, client.Send(out, 2, &sent, 0));
    EXPECT_EQ(12u, sent);
    char whole[12];
    // RecvLen is asked for exactly 12 bytes, so the head and the body must arrive together and in
    // order.
    ASSERT_EQ(12, server.RecvLen(whole, sizeof whole, 0));
    EXPECT_EQ(head + body, std::string(whole, sizeof whole));

    // And back, scattered into a head and a body buffer.
    ASSERT_EQ(12, server.Send(whole, sizeof whole, 0));
    std::string h(4, '.'), b(8, '.');
    WSABUF in[] = {Buffer(h), Buffer(b)};
    // MSG_WAITALL makes the scattered receive wait until both buffers are full instead of
    // returning part; flags is passed in and out.
    DWORD received = 0, flags = MSG_WAITALL;
    ASSERT_EQ(0, client.Recv(in, 2, &received, &flags));
    EXPECT_EQ(12u, received);
    EXPECT_EQ(head, h);
    EXPECT_EQ(body, b);
}

// Refuses the caller whose port the callback data names; records what it saw.
struct Screen {
    uint16_t refusedPort = 0;  // network order
    // Counts every run of Condition, across both Accept calls.
    int calls = 0;
    // The listener's own address as the condition received it, checked against the listening port.
    sockaddr_in callee{};
};
// Condition callback: data carries a Screen pointer cast to DWORD_PTR, and a missing or too-short
// caller or callee ID is rejected before memcpy reads sizeof(sockaddr_in) bytes from it.
int Condition(LPWSABUF callerId, LPWSABUF callerData, LPQOS, LPQOS, LPWSABUF calleeId, LPWSABUF calleeData, GROUP*,
              DWORD_PTR data) {
    auto* screen = reinterpret_cast<Screen*>(data);
    ++screen->calls;
    // The TCP callers send no connect data, so both data buffers must be null.
    EXPECT_EQ(nullptr, callerData);
    EXPECT_EQ(nullptr, calleeData);
    sockaddr_in caller{};
    if (!callerId || callerId->len < sizeof caller || !calleeId || calleeId->len < sizeof caller) return CF_REJECT;
    std::memcpy(&caller, callerId->buf, sizeof caller);
    std::memcpy(&screen->callee, calleeId->buf, sizeof caller);
    // Both ports are in network order, so they compare without conversion.
    return caller.sin_port == screen->refusedPort ? CF_REJECT : CF_ACCEPT;
}

TEST(ZSocket, AcceptConditionRefusesOneCaller) {
    ZSocket listener, refused, welcome;
    BindLoopback(listener, SOCK_STREAM, IPPROTO_TCP);
    // Backlog 2 lets both clients wait queued before any accept.
    ASSERT_EQ(0, listener.Listen(2));
    const sockaddr_in to = LocalAddress(listener);
    // Both wait in the queue, the refused one first.
    for (ZSocket* c : {&refused, &welcome}) {
        c->Init(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Connect order sets queue order, so the first Accept meets the refused caller.
        ASSERT_EQ(0, c->Connect(&to, sizeof to));
    }
    Screen screen;
    screen.refusedPort = LocalAddress(refused).sin_port;

    sockaddr_in peer{};
    int peerLength = sizeof peer;
    // The condition returns CF_REJECT for the head of the queue, so this Accept fails with
    // WSAECONNREFUSED rather than moving on to the next caller.
    EXPECT_EQ(INVALID_SOCKET, listener.Accept(reinterpret_cast<sockaddr*>(&peer), &peerLength, Condition,
                                              reinterpret_cast<DWORD_PTR>(&screen)));
    EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    char c;
    // A refused caller is reset, so its read fails instead of returning 0.
    EXPECT_EQ(SOCKET_ERROR, refused.Recv(&c, 1, 0));  // reset, not an orderly end
    EXPECT_EQ(WSAECONNRESET, WSAGetLastError());

    ZSocket server(listener.Accept(reinterpret_cast<sockaddr*>(&peer), &peerLength, Condition,
                                   reinterpret_cast<DWORD_PTR>(&screen)));
    ASSERT_TRUE(server.IsInit());
    // One call per Accept: the refused caller was not offered a second time.
    EXPECT_EQ(2, screen.calls);
    // peer is filled with the accepted caller's address, which must be welcome's.
    EXPECT_EQ(LocalAddress(welcome).sin_port, peer.sin_port);
    EXPECT_EQ(to.sin_port, screen.callee.sin_port);
    ASSERT_EQ(1, welcome.Send("x", 1, 0));
    ASSERT_EQ(1, server.Recv(&c, 1, 0));
    EXPECT_EQ('x', c);
}

TEST(ZSocket, OverlappedIoAndProtocolRecordsAreRefusedUntouched) {
    ZSocket a, b;
    BindLoopback(a, SOCK_DGRAM, IPPROTO_UDP);
    BindLoopback(b, SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in toB = LocalAddress(b);
    int record = 0;
    // The int only supplies a non-null address to pass as an overlapped record; the calls must
    // refuse before they ever use it.
    auto* overlapped = reinterpret_cast<LPWSAOVERLAPPED>(&record);
    LPWSAOVERLAPPED_COMPLETION_ROUTINE routine = [](DWORD, DWORD, LPWSAOVERLAPPED, DWORD) {};

    std::string text = "queued";
    WSABUF buffers[] = {Buffer(text)};
    DWORD count = 0, flags = 0;
    struct Case {
        const char* what;
        LPWSAOVERLAPPED overlapped;
        LPWSAOVERLAPPED_COMPLETION_ROUTINE routine;
    } cases[] = {{"overlapped record", overlapped, nullptr}, {"completion routine", nullptr, routine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SOCKET_ERROR, a.SendTo(buffers, 1, &count, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB,
                                         c.overlapped, c.routine));
        EXPECT_EQ(WSAEOPNOTSUPP, WSAGetLastError());
    }
    // Nothing went out: the one datagram waiting is sent plainly after them.
    ASSERT_EQ(5, a.SendTo("plain", 5, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The receiving forms are refused as well, so the datagram stays queued for the plain
        // Recv.
        EXPECT_EQ(SOCKET_ERROR, b.RecvFrom(buffers, 1, &count, &flags, nullptr, nullptr, c.overlapped, c.routine));
        EXPECT_EQ(WSAEOPNOTSUPP, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, b.Recv(buffers, 1, &count, &flags, c.overlapped, c.routine));
        EXPECT_EQ(WSAEOPNOTSUPP, WSAGetLastError());
    }
    char got[8] = {};
    ASSERT_EQ(5, b.Recv(got, sizeof got, 0));  // still there
    EXPECT_STREQ("plain", got);

    // A protocol record names a socket of another process: nothing is made.
    ZSocket s;
    // Init returns 0 both here and in the success just below, so IsInit is what tells the two
    // apart, and the error is WSAEINVAL.
    EXPECT_EQ(0, s.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP, reinterpret_cast<WSAPROTOCOL_INFOA*>(&record), 0, 0));
    EXPECT_FALSE(s.IsInit());
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    // WSA_FLAG_OVERLAPPED as a creation flag is accepted; only the overlapped calls are refused.
    EXPECT_EQ(0, s.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED));
    EXPECT_TRUE(s.IsInit());
}

}  // namespace
