#include "ZNet2/NetAddress.h"

#include "Base/ZDebug.h"

#include <cstdio>
#include <cstring>

namespace ZNet2 {

int32_t SocketInit() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return ZRet(10, "SocketInit()");
    if (data.wVersion != MAKEWORD(2, 0)) {
        WSACleanup();
        return ZRet(10, "winsock ver is not 2.0");
    }
    return 0;
}

void SocketRelease() { WSACleanup(); }

namespace {

// One part of a dotted address: 1-3 decimal digits, at most 255.
bool Part(const char*& p, unsigned& value) {
    unsigned v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 3) return false;
        v = v * 10 + unsigned(*p++ - '0');
    }
    if (digits == 0 || v > 255) return false;
    value = v;
    return true;
}

bool ParseDotted(const char*& p, uint8_t octets[4]) {
    for (int i = 0; i < 4; ++i) {
        unsigned v;
        if (!Part(p, v)) return false;
        octets[i] = uint8_t(v);
        if (i < 3 && *p++ != '.') return false;
    }
    return true;
}

}  // namespace

// Strict on purpose. A lenient reading (any separator, each part taken
// modulo 256, the character after each of the first three parts skipped
// whatever it is) would turn a mistyped "300.1.1.1" into 44.1.1.1, a host
// nobody named, and would step over the terminating zero of a text cut
// short such as "1.2.3". The one caller, the lobby's server entries of
// "Reslist.ini" and "client.ini" when their host name does not resolve,
// writes well-formed dotted text; a malformed entry now gives 0, which the
// caller treats as "no address" and moves on to the next server.
uint32_t Str2IP(const char* text) {
    if (!text) return 0;
    const char* p = text;
    uint8_t o[4];
    if (!ParseDotted(p, o) || *p != '\0') return 0;
    return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

void IP2Str(char* out, int size, uint32_t address) {
    if (!out || size <= 0) return;
    uint8_t o[4];
    std::memcpy(o, &address, 4);
    std::snprintf(out, size_t(size), "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
}

// The port goes into sin_port in network order, as every socket call reads
// it, and Addr2Str prints it back from network order. Storing the plain
// number instead would give an address that connects to another port
// (8080 becomes 36895 on this byte order) and would print every address
// the system itself made, such as one from getsockname, with a wrong port.
// Nothing in the system stores a port the other way round. The address
// parts are read as strictly as Str2IP reads them, for the same reasons.
bool Str2Addr(sockaddr_in& out, const char* text) {
    if (!text) return false;
    const char* p = text;
    uint8_t o[4];
    if (!ParseDotted(p, o) || *p++ != ':') return false;
    unsigned port = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 5) return false;
        port = port * 10 + unsigned(*p++ - '0');
    }
    if (digits == 0 || port > 65535 || *p != '\0') return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr.s_addr, o, 4);
    a.sin_port = htons(uint16_t(port));
    out = a;
    return true;
}

void Addr2Str(char* out, int size, const sockaddr_in& address) {
    if (!out || size <= 0) return;
    uint8_t o[4];
    std::memcpy(o, &address.sin_addr.s_addr, 4);
    std::snprintf(out, size_t(size), "%u.%u.%u.%u:%u", o[0], o[1], o[2], o[3], unsigned(ntohs(address.sin_port)));
}

bool IsLocalIP(uint32_t a, uint32_t b) { return std::memcmp(&a, &b, 3) == 0; }

}  // namespace ZNet2
