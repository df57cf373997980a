// SOCKS4 and SOCKS5 (RFC 1928, with the RFC 1929 user/password login) as the
// lobby connection speaks them: request builders and reply checks, kept apart
// from the socket so that every byte can be tested without one.
//
// Replies are read by exact length, never "whatever one recv returns", so a
// reply split over segments, or followed at once by lobby bytes, is read right:
//   method answer 2 bytes, login answer 2 bytes, SOCKS4 answer 8 bytes,
//   SOCKS5 connect answer 5 bytes, then the rest Socks5ReplyLength tells.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr_in;

namespace ZNet2 {

// The longest user name or password RFC 1929 can carry.
constexpr size_t SOCKS5_MAX_CREDENTIAL = 255;

enum class SocksMethod { NoAuth, UserPassword, Refused, Bad };

// Greeting: with a login, 05 02 02 02 (two methods, both user/password);
// without, 05 01 00. Returns the length written to out (4 or 3).
OSTRELNET21_API size_t Socks5Greeting(uint8_t out[4], bool withLogin);
// The method answer: version 5 and a method that the greeting offered, or
// 0 (no login needed) whatever was offered. 0xFF is Refused; anything else
// is Bad.
OSTRELNET21_API SocksMethod Socks5CheckMethod(const uint8_t reply[2], bool withLogin);

// The RFC 1929 request: 01, len, user, len, password. False (out untouched)
// when either text is longer than 255 bytes.
OSTRELNET21_API bool Socks5LoginRequest(std::string& out, const char* user, const char* password);
// The login answer: version 1 and status 0.
OSTRELNET21_API bool Socks5CheckLogin(const uint8_t reply[2]);

// Connect request, 10 bytes: 05 01 00 01, IPv4 and port as stored in the
// address (network order).
OSTRELNET21_API void Socks5ConnectRequest(uint8_t out[10], const sockaddr_in& server);
// The full length of a connect answer from its first 5 bytes (version, reply
// code, reserved, address type, first address byte); 0 when the address type
// is unknown.
OSTRELNET21_API size_t Socks5ReplyLength(const uint8_t first[5]);
// The connect answer succeeded: version 5, reply code 0.
OSTRELNET21_API bool Socks5CheckConnect(const uint8_t first[5]);

// SOCKS4 connect request, 9 bytes: 04 01, port, IPv4, an empty user id.
OSTRELNET21_API void Socks4Request(uint8_t out[9], const sockaddr_in& server);
// The 8-byte answer: 00 then 90 (granted).
OSTRELNET21_API bool Socks4CheckReply(const uint8_t reply[8]);

}  // namespace ZNet2
