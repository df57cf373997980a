// Winsock start-up and the dotted-address helpers of the transport.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "platform/Socket.h"
#include "platform/Types.h"

#include <cstdint>

namespace ZNet2 {

// WSAStartup asking for version 2.0. 0 when exactly 2.0 was granted; 10
// (logged) when start-up fails or another version is granted.
OSTRELNET21_API int32_t SocketInit();
OSTRELNET21_API void SocketRelease();

// "a.b.c.d" to a.b.c.d as a host-order value (apply htonl to use it as an
// address). Strict: four decimal parts of 0-255 separated by dots and
// nothing else; any other text gives 0.
OSTRELNET21_API uint32_t Str2IP(const char* text);
// A network-order address as "a.b.c.d" in out (cut to size, terminated).
OSTRELNET21_API void IP2Str(char* out, int size, uint32_t address);
// "a.b.c.d:port" into an IPv4 address (family, address and port in network
// order). False, leaving out untouched, for any other text.
OSTRELNET21_API bool Str2Addr(sockaddr_in& out, const char* text);
// "a.b.c.d:port" of an address (cut to size, terminated).
OSTRELNET21_API void Addr2Str(char* out, int size, const sockaddr_in& address);
// True when two network-order addresses share their first three octets.
OSTRELNET21_API bool IsLocalIP(uint32_t a, uint32_t b);

}  // namespace ZNet2
