// The HTTP side of the tunnel as pure functions: the CONNECT request, the
// response head, and the authentication schemes a proxy offers.
#pragma once

#include "Cormish/CormishApi.h"

#include "platform/Secret.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Cormish {

// The longest response head (status line and headers) the tunnel reads; a
// longer one is refused.
constexpr size_t HTTP_MAX_HEAD = 16384;
// The longest response body the tunnel reads and discards to keep a proxy
// connection for the next request.
constexpr size_t HTTP_MAX_DISCARD = 65536;

extern CORMISH_API const char* const HTTP_USER_AGENT;

struct ConnectRequest {
    std::string target;     // request target: "host:port" (or the relay's form)
    std::string host;       // Host header value; empty leaves the header out
    platform::SecretText proxyAuth;  // Proxy-Authorization value ("NTLM ...", "Basic ..."); empty: none
    std::string destHost;   // My_DestHost: the lobby server's dotted address
    uint16_t destPort = 0;  // My_DestPort
};

// "CONNECT <target> HTTP/1.1" and the headers, in this order: Host,
// Proxy-Connection, Proxy-Authorization, Content-Length, Accept, Content-Type,
// User-Agent, My_DestHost, My_DestPort; then the empty line. A wiping string:
// the request carries the login header.
CORMISH_API platform::SecretText BuildConnectRequest(const ConnectRequest& r);

struct CORMISH_API HttpResponse {
    int major = 0;
    int minor = 0;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (compared without case), or null.
    const std::string* Header(const char* name) const;
    // The body length from Content-Length, -1 when absent or not a number.
    int64_t ContentLength() const;
    bool IsChunked() const;
};

// Parses a response head: everything up to and including the empty line.
// Lines may end in CRLF or LF. False for anything that is not "HTTP/d.d NNN".
CORMISH_API bool ParseResponseHead(const std::string& head, HttpResponse& out);

// True once `buf` ends with the empty line that closes a head.
CORMISH_API bool IsHeadComplete(const std::string& buf);

// The schemes offered in the response's Proxy-Authenticate (and
// WWW-Authenticate) headers; several per header and several headers alike.
struct AuthOffer {
    bool ntlm = false;
    std::string ntlmToken;  // the base64 after "NTLM ", empty on the first round
    bool basic = false;
};
CORMISH_API AuthOffer ParseAuthOffer(const HttpResponse& r);

// The proxy to use from the system proxy text: "host:port", or a list of
// "scheme=host:port" entries separated by ';' or blanks. A plain entry wins,
// then "https=", then "http="; other schemes (socks) are not HTTP proxies.
// The port defaults to 80. False when no usable entry is found or a host is
// longer than 255 characters.
CORMISH_API bool ParseProxyServer(const std::string& text, std::string& host, uint16_t& port);

// "Basic " and base64 of "user:password" (null texts count as empty), made
// and kept only in wiping strings: the header is the password in the clear.
CORMISH_API platform::SecretText BasicCredentials(const char* user, const char* password);

}  // namespace Cormish
