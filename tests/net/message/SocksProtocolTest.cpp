// SOCKS request bytes and reply checks.
#include "ZNet2/SocksProtocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

using namespace ZNet2;

namespace {

// The address is parsed with inet_pton and the port stored in network order, so the requests below
// can be checked byte for byte.
sockaddr_in Addr(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

// Turns a list of ints into bytes for comparing with a buffer.
std::vector<uint8_t> V(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

TEST(SocksProtocol, RequestBytes) {
    uint8_t g[4];
    // The greeting returns its length: 4 bytes with login offered, 3 without.
    ASSERT_EQ(4u, Socks5Greeting(g, true));
    EXPECT_EQ(V({5, 2, 2, 2}), std::vector<uint8_t>(g, g + 4));
    ASSERT_EQ(3u, Socks5Greeting(g, false));
    EXPECT_EQ(V({5, 1, 0}), std::vector<uint8_t>(g, g + 3));

    uint8_t c[10];
    // Port 0x1F90 ends the request high byte first, after the four address bytes.
    Socks5ConnectRequest(c, Addr("192.168.1.2", 0x1F90));
    EXPECT_EQ(V({5, 1, 0, 1, 192, 168, 1, 2, 0x1F, 0x90}), std::vector<uint8_t>(c, c + 10));

    uint8_t s4[9];
    // In the SOCKS4 request, port 443 (0x01BB) comes before the address, and the request ends with
    // a zero byte.
    Socks4Request(s4, Addr("10.0.0.7", 443));
    EXPECT_EQ(V({4, 1, 0x01, 0xBB, 10, 0, 0, 7, 0}), std::vector<uint8_t>(s4, s4 + 9));
}

TEST(SocksProtocol, LoginRequestIsBoundedAt255) {
    std::string out;
    // An empty user and password give the version byte and two zero lengths.
    ASSERT_TRUE(Socks5LoginRequest(out, "", ""));
    EXPECT_EQ(std::string("\x01\x00\x00", 3), out);
    ASSERT_TRUE(Socks5LoginRequest(out, "ab", "xyz"));
    EXPECT_EQ(std::string("\x01\x02" "ab" "\x03" "xyz", 8), out);
    std::string u255(255, 'u'), u256(256, 'u');
    ASSERT_TRUE(Socks5LoginRequest(out, u255.c_str(), "p"));
    // 255 still fits the one-byte length.
    EXPECT_EQ(uint8_t(255), uint8_t(out[1]));
    std::string before = out;
    // 256 bytes in either field is refused, and out keeps the previous request.
    EXPECT_FALSE(Socks5LoginRequest(out, u256.c_str(), "p"));
    EXPECT_FALSE(Socks5LoginRequest(out, "u", u256.c_str()));
    EXPECT_EQ(before, out);
}

TEST(SocksProtocol, MethodAnswers) {
    struct Case {
        uint8_t reply[2];
        bool withLogin;
        SocksMethod want;
    } cases[] = {
        {{5, 0}, false, SocksMethod::NoAuth},
        {{5, 2}, true, SocksMethod::UserPassword},
        {{5, 0xFF}, true, SocksMethod::Refused},
        {{5, 0xFF}, false, SocksMethod::Refused},
        {{5, 2}, false, SocksMethod::Bad},   // not offered
        {{5, 0}, true, SocksMethod::NoAuth}, // no login needed after all
        {{4, 0}, false, SocksMethod::Bad},   // wrong version
        {{5, 1}, true, SocksMethod::Bad},
    };
    // Method 2 counts only when login was offered, 0xFF is a refusal either way, and any other
    // version or method is Bad.
    for (const Case& c : cases) EXPECT_EQ(c.want, Socks5CheckMethod(c.reply, c.withLogin));
}

TEST(SocksProtocol, ReplyChecks) {
    const uint8_t ok[2] = {1, 0}, bad[2] = {1, 1}, badv[2] = {5, 0};
    // Only a first byte of 1 with status 0 passes the login check.
    EXPECT_TRUE(Socks5CheckLogin(ok));
    EXPECT_FALSE(Socks5CheckLogin(bad));
    EXPECT_FALSE(Socks5CheckLogin(badv));

    struct LenCase {
        uint8_t first[5];
        size_t len;
        bool ok;
    } lens[] = {
        {{5, 0, 0, 1, 127}, 10, true},
        {{5, 0, 0, 4, 0}, 22, true},
        {{5, 0, 0, 3, 9}, 16, true},
        {{5, 0, 0, 9, 0}, 0, true},
        {{5, 1, 0, 1, 0}, 10, false},
        {{4, 0, 0, 1, 0}, 10, false},
    };
    for (const LenCase& c : lens) {
        // Length follows the fourth byte: 1 gives 10, 4 gives 22, 3 gives 4 + 1 + name length + 2
        // (9 gives 16), unknown gives 0; CheckConnect needs version 5 and status 0 whatever the
        // length.
        EXPECT_EQ(c.len, Socks5ReplyLength(c.first));
        EXPECT_EQ(c.ok, Socks5CheckConnect(c.first));
    }

    const uint8_t granted[8] = {0, 90, 0, 0, 0, 0, 0, 0};
    const uint8_t rejected[8] = {0, 91, 0, 0, 0, 0, 0, 0};
    const uint8_t wrong[8] = {4, 90, 0, 0, 0, 0, 0, 0};
    // A SOCKS4 reply passes only with a first byte of 0 and a second byte of 90.
    EXPECT_TRUE(Socks4CheckReply(granted));
    EXPECT_FALSE(Socks4CheckReply(rejected));
    EXPECT_FALSE(Socks4CheckReply(wrong));
}

}  // namespace
