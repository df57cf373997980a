/*
 * Builds and checks the byte messages of a SOCKS4 or SOCKS5 client handshake, with no I/O of its
 * own. Builders fill a caller's buffer, and checkers read an answer the caller has already
 * received. A SOCKS5 exchange uses them in order: greeting, method check, optional login, connect
 * request, then the first five answer bytes go to Socks5CheckConnect and Socks5ReplyLength.
 */
#include "ZNet2/SocksProtocol.h"

#include <netinet/in.h>

#include <cstring>

namespace ZNet2 {

// Returns the count written, 4 with a login and 3 without, so out must hold 4 bytes.
size_t Socks5Greeting(uint8_t out[4], bool withLogin) {
    if (withLogin) {
        const uint8_t g[4] = {0x05, 0x02, 0x02, 0x02};
        std::memcpy(out, g, 4);
        return 4;
    }
    const uint8_t g[3] = {0x05, 0x01, 0x00};
    std::memcpy(out, g, 3);
    return 3;
}

SocksMethod Socks5CheckMethod(const uint8_t reply[2], bool withLogin) {
    if (reply[0] != 0x05) return SocksMethod::Bad;
    if (reply[1] == 0xFF) return SocksMethod::Refused;
    if (withLogin && reply[1] == 0x02) return SocksMethod::UserPassword;
    // A proxy that needs no login may say so even when only the login was
    // offered; nothing secret has been sent, so the connect goes on.
    if (reply[1] == 0x00) return SocksMethod::NoAuth;
    return SocksMethod::Bad;
}

bool Socks5LoginRequest(std::string& out, const char* user, const char* password) {
    size_t ul = user ? std::strlen(user) : 0;
    size_t pl = password ? std::strlen(password) : 0;
    // A null user or password counts as empty. The request is built in a local string and swapped
    // in, so out is untouched when either part is too long. For user "ab" and password "xyz" it is
    // 01 02 a b 03 x y z, 3+2+3 = 8 bytes.
    if (ul > SOCKS5_MAX_CREDENTIAL || pl > SOCKS5_MAX_CREDENTIAL) return false;
    std::string r;
    r.reserve(3 + ul + pl);
    r.push_back('\x01');
    r.push_back(static_cast<char>(ul));
    r.append(user ? user : "", ul);
    r.push_back(static_cast<char>(pl));
    r.append(password ? password : "", pl);
    out.swap(r);
    return true;
}

bool Socks5CheckLogin(const uint8_t reply[2]) { return reply[0] == 0x01 && reply[1] == 0x00; }

void Socks5ConnectRequest(uint8_t out[10], const sockaddr_in& server) {
    out[0] = 0x05;
    out[1] = 0x01;
    out[2] = 0x00;
    out[3] = 0x01;
    std::memcpy(out + 4, &server.sin_addr.s_addr, 4);
    std::memcpy(out + 8, &server.sin_port, 2);
}

// Gives the whole answer's length from the address type in byte 3. IPv4 gives 10 and IPv6 gives
// 22. A domain with length byte 20 in first[4] gives 4+1+20+2 = 27. An unknown type gives 0.
size_t Socks5ReplyLength(const uint8_t first[5]) {
    switch (first[3]) {
    case 0x01: return 4 + 4 + 2;
    case 0x03: return 4 + 1 + static_cast<size_t>(first[4]) + 2;
    case 0x04: return 4 + 16 + 2;
    default: return 0;
    }
}

bool Socks5CheckConnect(const uint8_t first[5]) { return first[0] == 0x05 && first[1] == 0x00; }

void Socks4Request(uint8_t out[9], const sockaddr_in& server) {
    out[0] = 0x04;
    out[1] = 0x01;
    std::memcpy(out + 2, &server.sin_port, 2);
    std::memcpy(out + 4, &server.sin_addr.s_addr, 4);
    out[8] = 0x00;
}

bool Socks4CheckReply(const uint8_t reply[8]) { return reply[0] == 0x00 && reply[1] == 90; }

}  // namespace ZNet2
