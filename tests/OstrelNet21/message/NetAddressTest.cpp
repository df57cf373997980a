// Dotted addresses: strict parsing, bounded printing, network byte order.
#include "ZNet2/NetAddress.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZNet2;

namespace {

TEST(NetAddress, Str2IPIsStrict) {
    // Zero is both the all-zero address and the rejection result, so the bad strings only check
    // that nothing nonzero comes out of them.
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"192.168.1.2", 0xC0A80102u}, {"0.0.0.0", 0}, {"255.255.255.255", 0xFFFFFFFFu},
        {"300.1.1.1", 0}, {"1a2b3c4", 0}, {"1.2.3", 0}, {"1.2.3.4.5", 0}, {"1.2.3.4 ", 0},
        {"a.b.c.d", 0}, {"", 0}, {"1..2.3", 0}, {"0001.2.3.4", 0}, {"-1.2.3.4", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, Str2IP(c.text)) << c.text;
    EXPECT_EQ(0u, Str2IP(nullptr));
}

TEST(NetAddress, PrintingKeepsOrderAndBounds) {
    char out[32];
    IP2Str(out, sizeof out, htonl(0xC0A80102u));
    EXPECT_STREQ("192.168.1.2", out);
    char tiny[5];
    // The 'x' fill shows whether the output is terminated inside five bytes: four characters plus
    // the terminator give "192.".
    std::memset(tiny, 'x', sizeof tiny);
    IP2Str(tiny, sizeof tiny, htonl(0xC0A80102u));
    EXPECT_STREQ("192.", tiny);

    sockaddr_in a{};
    ASSERT_TRUE(Str2Addr(a, "10.0.0.7:8080"));
    EXPECT_EQ(htons(8080), a.sin_port);
    EXPECT_EQ(htonl(0x0A000007u), a.sin_addr.s_addr);
    Addr2Str(out, sizeof out, a);
    EXPECT_STREQ("10.0.0.7:8080", out);
    sockaddr_in untouched = a;
    // Missing port, empty port, port above 65535, trailing characters, and a host that is not an
    // address.
    for (const char* bad : {"10.0.0.7", "10.0.0.7:", "10.0.0.7:65536", "10.0.0.7:80x", "x:80"}) {
        EXPECT_FALSE(Str2Addr(a, bad)) << bad;
        // A failed parse leaves the address byte-for-byte unchanged.
        EXPECT_EQ(0, std::memcmp(&untouched, &a, sizeof a));
    }
}

TEST(NetAddress, IsLocalIPComparesTheFirstThreeOctets) {
    EXPECT_TRUE(IsLocalIP(htonl(0xC0A80102u), htonl(0xC0A801C8u)));
    EXPECT_FALSE(IsLocalIP(htonl(0xC0A80102u), htonl(0xC0A80202u)));
}

}  // namespace
