// Pure helpers of the Internet library: request header lists, the response
// header store, address building and proxy selection. No sockets, no curl,
// so each is tested on its own.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::inet {

// The extra request headers of one request, as "Name: value" lines.
// Exported for the header tests and the response fuzzer only; not part of the layer's interface.
class PLATFORM_API RequestHeaders {
public:
    // Applies the CR LF separated lines of `text` with the HttpAddRequestHeaders
    // modifiers. Returns 0 or the Win32 error (ERROR_HTTP_INVALID_HEADER for a
    // line without a name or with control bytes, ERROR_HTTP_HEADER_NOT_FOUND
    // for REPLACE without ADD of a header that is absent,
    // ERROR_HTTP_HEADER_ALREADY_EXISTS for ADD_IF_NEW). Nothing changes on error.
    [[nodiscard]] DWORD Apply(std::string_view text, DWORD modifiers);
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Has(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::vector<std::string> m_lines;
    void Rebuild();
};

// The headers of the final response, fed line by line as they arrive.
class PLATFORM_API ResponseHeaders {
public:
    // One header line with or without its CR LF. A status line starts a new
    // response (earlier ones were interim or redirects). Returns true when the
    // line is the blank line that ends a header block.
    bool Feed(std::string_view line);
    void Clear();

    bool HasStatus() const { return m_status != 0; }
    DWORD Status() const { return m_status; }
    const std::string& StatusText() const { return m_statusText; }
    // The `index`-th value of the header `name` (case-insensitive), or null.
    const std::string* Find(std::string_view name, DWORD index = 0) const;
    // Status line, headers and the closing blank line, each ending in CR LF.
    std::string RawCrlf() const;

private:
    DWORD m_status = 0;
    std::string m_statusLine;
    std::string m_statusText;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// True when `status` of a response with `hasLocation` is one the transfer
// follows by itself (so its headers are not the final ones).
PLATFORM_API bool IsFollowedRedirect(DWORD status, bool hasLocation);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// A server name usable in an address: letters, digits, '.', '-', '_', or an
// IPv6 literal in brackets. Anything that could change the address's meaning
// ('/', '@', '?', '#', ':', blanks, control bytes) is refused.
PLATFORM_API bool IsValidHostName(std::string_view host);

// The object path as sent: a leading '/' is added when missing, blanks and
// bytes from 0x80 are percent-encoded. False for control bytes or when the
// result would exceed `limit` bytes.
PLATFORM_API bool NormalizeObjectPath(std::string_view path, std::string* out, size_t limit = 8192);

// A whole address for InternetOpenUrl: http, https or ftp (any case), no
// control bytes, blanks or bytes from 0x80 (those are percent-encoded).
// Returns 0 or ERROR_INTERNET_INVALID_URL / ERROR_INTERNET_UNRECOGNIZED_SCHEME.
PLATFORM_API DWORD NormalizeUrl(std::string_view url, std::string* out, bool* isHttp);

// The proxy for `scheme` ("http", "https", "ftp") from a WinInet proxy list:
// "host:port", "scheme=host:port;...", or "http://host:port". A "socks="
// entry is used when no entry fits the scheme. Empty when none applies.
PLATFORM_API std::string ProxyFor(std::string_view scheme, std::string_view proxyList);

// True when `host` matches the bypass list (entries separated by ';', ',' or
// blanks; '*' wildcards; "<local>" matches names without a dot).
PLATFORM_API bool ProxyBypassed(std::string_view host, std::string_view bypassList);

}  // namespace platform::inet
