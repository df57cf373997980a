/*
 * Builds the HTTP CONNECT request for a proxy and reads the reply. IsHeadComplete detects the end
 * of a response head, ParseResponseHead fills an HttpResponse, and ParseAuthOffer reads its stored
 * headers to find whether NTLM or Basic is offered and the first NTLM token. ParseProxyServer
 * turns a proxy setting into host and port, and BasicCredentials builds a Basic authorization
 * value, both kept in SecretText where credentials are involved.
 */
#include "Cormish/HttpConnect.h"

#include "Cormish/Base64.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Cormish {

const char* const HTTP_USER_AGENT =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)";

namespace {

void AddHeader(platform::SecretText& out, const char* name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

// Strips spaces and tabs from both ends and a CR from the end only, so a line split at LF loses
// its trailing CR.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c);
}

// Splits a header value at commas outside quoted strings.
std::vector<std::string> SplitList(const std::string& v) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (quoted) {
            cur += c;
            // Inside quotes a backslash copies the next character too, so an escaped quote does
            // not end the string; "a\"b,c" stays one part.
            if (c == '\\' && i + 1 < v.size()) cur += v[++i];
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
            cur += c;
        } else if (c == ',') {
            // Empty parts are kept: "a,,b" gives three parts, the middle one empty.
            parts.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(Trim(cur));
    return parts;
}

}  // namespace

// Host and Proxy-Authorization are left out when empty, while My_DestHost and My_DestPort are
// always sent. The head ends with a blank line and has no body, matching Content-Length 0.
platform::SecretText BuildConnectRequest(const ConnectRequest& r) {
    platform::SecretText out = "CONNECT ";
    out += r.target;
    out += " HTTP/1.1\r\n";
    if (!r.host.empty()) AddHeader(out, "Host", r.host);
    AddHeader(out, "Proxy-Connection", "Keep-Alive");
    if (!r.proxyAuth.empty()) AddHeader(out, "Proxy-Authorization", r.proxyAuth);
    AddHeader(out, "Content-Length", "0");
    AddHeader(out, "Accept", "*/*");
    AddHeader(out, "Content-Type", "text/html");
    AddHeader(out, "User-Agent", HTTP_USER_AGENT);
    AddHeader(out, "My_DestHost", r.destHost);
    AddHeader(out, "My_DestPort", std::to_string(r.destPort));
    out += "\r\n";
    return out;
}

// Case-insensitive linear search where the first of repeated headers wins. The pointer aims into
// headers and stays valid only while that vector is unchanged.
const std::string* HttpResponse::Header(const char* name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return &h.second;
    return nullptr;
}

int64_t HttpResponse::ContentLength() const {
    const std::string* v = Header("Content-Length");
    // Absent, empty, or over 18 characters gives -1. Eighteen digits stay below 2^63, so the loop
    // cannot overflow. Any sign or space also gives -1.
    if (!v || v->empty() || v->size() > 18) return -1;
    int64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Matches "chunked" anywhere in the value, so "gzip, chunked" counts.
bool HttpResponse::IsChunked() const {
    const std::string* v = Header("Transfer-Encoding");
    return v && strcasestr(v->c_str(), "chunked") != nullptr;
}

// Looks only at the last bytes: false if anything follows the blank line.
bool IsHeadComplete(const std::string& buf) {
    size_t n = buf.size();
    if (n >= 4 && buf.compare(n - 4, 4, "\r\n\r\n") == 0) return true;
    if (n >= 2 && buf.compare(n - 2, 2, "\n\n") == 0) return true;
    return false;
}

// Resets out first, so a failed parse leaves no stale fields.
bool ParseResponseHead(const std::string& head, HttpResponse& out) {
    out = HttpResponse();
    if (head.size() > HTTP_MAX_HEAD) return false;
    size_t pos = 0;
    auto nextLine = [&](std::string& line) {
        if (pos >= head.size()) return false;
        size_t e = head.find('\n', pos);
        if (e == std::string::npos) e = head.size();
        line = head.substr(pos, e - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = e + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line)) return false;
    // "HTTP/d.d NNN reason"
    if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) return false;
    // Fixed layout: one-digit versions, three status digits at 9..11, then end of line or a space;
    // "HTTP/1.1 407 x" gives 1, 1 and 4*100+0*10+7 = 407.
    if (!std::isdigit(static_cast<unsigned char>(line[5])) || line[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(line[7])) || line[8] != ' ')
        return false;
    for (int i = 9; i < 12; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    if (line.size() > 12 && line[12] != ' ') return false;
    out.major = line[5] - '0';
    out.minor = line[7] - '0';
    out.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    while (nextLine(line)) {
        if (line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;  // not a header: skip it
        // Only the first colon splits, so a value may contain colons.
        out.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

// A part whose leading token is not followed by '=' names a scheme. NTLM keeps the rest of the
// part as its token, Basic sets basic, and other schemes are ignored.
AuthOffer ParseAuthOffer(const HttpResponse& r) {
    AuthOffer offer;
    for (const auto& h : r.headers) {
        if (strcasecmp(h.first.c_str(), "Proxy-Authenticate") != 0 &&
            strcasecmp(h.first.c_str(), "WWW-Authenticate") != 0)
            continue;
        for (const std::string& part : SplitList(h.second)) {
            size_t e = 0;
            while (e < part.size() && IsTokenChar(part[e])) ++e;
            if (e == 0) continue;
            // "name=value" is a parameter of the previous scheme, not a scheme.
            size_t after = e;
            while (after < part.size() && part[after] == ' ') ++after;
            if (after < part.size() && part[after] == '=') continue;
            std::string scheme = part.substr(0, e);
            if (strcasecmp(scheme.c_str(), "NTLM") == 0) {
                offer.ntlm = true;
                std::string token = Trim(part.substr(e));
                // The first NTLM token wins; "NTLM abc" gives "abc" and a bare "NTLM" gives an
                // empty token.
                if (offer.ntlmToken.empty()) offer.ntlmToken = token;
            } else if (strcasecmp(scheme.c_str(), "Basic") == 0) {
                offer.basic = true;
            }
        }
    }
    return offer;
}

namespace {

bool ParseHostPort(const std::string& entry, std::string& host, uint16_t& port) {
    std::string e = entry;
    // An address may be written as a URL.
    size_t scheme = e.find("://");
    if (scheme != std::string::npos) e = e.substr(scheme + 3);
    while (!e.empty() && e.back() == '/') e.pop_back();
    size_t colon = e.rfind(':');
    std::string h = colon == std::string::npos ? e : e.substr(0, colon);
    unsigned p = 80;
    if (colon != std::string::npos) {
        std::string digits = e.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        p = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            p = p * 10 + unsigned(c - '0');
        }
        if (p == 0 || p > 65535) return false;
    }
    if (h.empty() || h.size() > 255) return false;
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    host = h;
    port = uint16_t(p);
    return true;
}

}  // namespace

// Entries split at semicolons, spaces and tabs are tried without a scheme first, then https=, then
// http=. "http=a:3128;https=b:443" yields b:443. An entry that fails to parse is skipped.
bool ParseProxyServer(const std::string& text, std::string& host, uint16_t& port) {
    std::vector<std::string> entries;
    std::string cur;
    for (char c : text) {
        if (c == ';' || c == ' ' || c == '\t') {
            if (!cur.empty()) entries.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) entries.push_back(cur);
    const char* order[] = {"", "https", "http"};
    for (const char* want : order) {
        for (const std::string& e : entries) {
            size_t eq = e.find('=');
            std::string scheme = eq == std::string::npos ? "" : e.substr(0, eq);
            if (strcasecmp(scheme.c_str(), want) != 0) continue;
            if (ParseHostPort(eq == std::string::npos ? e : e.substr(eq + 1), host, port)) return true;
        }
    }
    return false;
}

platform::SecretText BasicCredentials(const char* user, const char* password) {
    platform::SecretText plain = user ? user : "";
    plain += ':';
    plain += password ? password : "";
    platform::SecretText out = "Basic ";
    const size_t prefix = out.size();
    out.resize(prefix + Base64Length(plain.size()));
    // The resize must come first so that &out[prefix] covers Base64Length bytes.
    Base64EncodeTo(plain.data(), plain.size(), &out[prefix]);
    return out;
}

}  // namespace Cormish
