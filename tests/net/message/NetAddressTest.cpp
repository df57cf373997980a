// Dotted addresses: strict parsing, bounded printing, network byte order.
#include "ZNet2/NetAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ZNet2;

namespace {

TEST(NetAddress, Str2IPIsStrict) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"192.168.1.2", 0xC0A80102u}, {"0.0.0.0", 0}, {"255.255.255.255", 0xFFFFFFFFu},
        {"300.1.1.1", 0}, {"1a2b3c4", 0}, {"1.2.3", 0}, {"1.2.3.4.5", 0}, {"1.2.3.4 ", 0},
        {"a.b.c.d", 0}, {"", 0}, {"1..2.3", 0}, {"0001.2.3.4", 0}, {"-1.2.3.4", 0},
        // A lenient reading would give 0xC0A80102 and 0x2C010101 (each part
        // modulo 256) for these two.
        {"192,168,1,2", 0}, {"300.1.1.1", 0}, {"192.168.1.2:80", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, Str2IP(c.text)) << c.text;
    // A null text is refused like bad text, with 0.
    EXPECT_EQ(0u, Str2IP(nullptr));
}

TEST(NetAddress, PrintingKeepsOrderAndBounds) {
    char out[32];
    // IP2Str takes the address in network order, hence the htonl, unlike the value Str2IP returns.
    IP2Str(out, sizeof out, htonl(0xC0A80102u));
    EXPECT_STREQ("192.168.1.2", out);
    char tiny[5];
    std::memset(tiny, 'x', sizeof tiny);
    // Five bytes hold four characters and a terminator: "192." is written and ends in a terminator
    // rather than the 'x' fill.
    IP2Str(tiny, sizeof tiny, htonl(0xC0A80102u));
    EXPECT_STREQ("192.", tiny);

    sockaddr_in a{};
    // Str2Addr needs both an address and a port, and stores both in network order.
    ASSERT_TRUE(Str2Addr(a, "10.0.0.7:8080"));
    EXPECT_EQ(htons(8080), a.sin_port);
    EXPECT_EQ(htonl(0x0A000007u), a.sin_addr.s_addr);
    Addr2Str(out, sizeof out, a);
    EXPECT_STREQ("10.0.0.7:8080", out);
    sockaddr_in untouched = a;
    // Each bad text (no port, empty port, port above 65535, trailing junk, a non-numeric address)
    // returns false and leaves a byte for byte as it was.
    for (const char* bad : {"10.0.0.7", "10.0.0.7:", "10.0.0.7:65536", "10.0.0.7:80x", "x:80"}) {
        EXPECT_FALSE(Str2Addr(a, bad)) << bad;
        EXPECT_EQ(0, std::memcmp(&untouched, &a, sizeof a));
    }
}

// The text form of a listening socket's own address connects to it, and the
// address the system reports for it prints with its real port: ports are
// kept in network order both ways.
TEST(NetAddress, AddressTextsCarryTheRealPort) {
    // Binds loopback port 0 so the system picks the port, which getsockname then reports.
    SOCKET listener = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    ASSERT_NE(INVALID_SOCKET, listener);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any));
    ASSERT_EQ(0, listen(listener, 1));
    sockaddr_in bound{};
    int len = sizeof bound;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len));

    char text[32];
    Addr2Str(text, sizeof text, bound);
    EXPECT_EQ("127.0.0.1:" + std::to_string(ntohs(bound.sin_port)), std::string(text));

    sockaddr_in parsed{};
    ASSERT_TRUE(Str2Addr(parsed, text));
    SOCKET client = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    ASSERT_NE(INVALID_SOCKET, client);
    // Connecting to the address parsed back from the printed text shows the port survived both
    // conversions.
    EXPECT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&parsed), sizeof parsed));
    SOCKET accepted = accept(listener, nullptr, nullptr);
    EXPECT_NE(INVALID_SOCKET, accepted);
    if (accepted != INVALID_SOCKET) closesocket(accepted);
    closesocket(client);
    closesocket(listener);
}

TEST(NetAddress, IsLocalIPComparesTheFirstThreeOctets) {
    EXPECT_TRUE(IsLocalIP(htonl(0xC0A80102u), htonl(0xC0A801C8u)));
    EXPECT_FALSE(IsLocalIP(htonl(0xC0A80102u), htonl(0xC0A80202u)));
}

}  // namespace
