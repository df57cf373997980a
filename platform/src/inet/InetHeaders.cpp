/*
 * Parses, edits and checks HTTP text: request header edits, received header lines, URLs, object
 * paths, host names and proxy lists. RequestHeaders::Apply checks a whole header block against a
 * working copy of the fields and commits it only when every line succeeds; Rebuild then
 * regenerates the formatted lines. ResponseHeaders::Feed takes one received line at a time,
 * restarting on each status line and folding continuations, and Find and RawCrlf read the result.
 * ProxyFor picks a proxy for a scheme, and ProxyBypassed decides whether a host skips it. Name
 * comparisons fold ASCII case only.
 */
#include "inet/InetHeaders.h"

#include "platform/WinInet.h"

#include <cctype>
#include <cstdio>

namespace platform::inet {

namespace {

// Leading blanks are only spaces and tabs, but trailing CR and LF are also removed so a value
// keeps no line end.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                          s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Accepts visible ASCII except the HTTP separator characters listed below.
bool IsTokenChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f) return false;
    switch (c) {
        case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':':
        case '\\': case '"': case '/': case '[': case ']': case '?': case '=': case '{':
        case '}':
            return false;
        default:
            return true;
    }
}

// A header value may hold tabs and any byte from 0x20 except DEL.
bool IsValidValue(std::string_view v) {
    for (unsigned char c : v)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// Splits on LF and drops a CR before it; a final newline adds no empty line. For example, a CRLF b
// LF gives the lines a and b.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

const char kHex[] = "0123456789ABCDEF";

void PercentEncode(unsigned char c, std::string* out) {
    out->push_back('%');
    out->push_back(kHex[c >> 4]);
    out->push_back(kHex[c & 15]);
}

bool GlobMatchNoCase(std::string_view pattern, std::string_view text) {
    // Iterative '*' matcher with one backtrack point: linear enough for the
    // short host names and bypass entries it sees.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    // star is the last '*' seen and mark is where it began absorbing text; on a mismatch the star
    // absorbs one more character. For example, with *.lan against pc.lan the star takes p and c,
    // then .lan matches.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match the empty rest of the text.
    return p == pattern.size();
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// ---- RequestHeaders ----------------------------------------------------------

DWORD RequestHeaders::Apply(std::string_view text, DWORD modifiers) {
    // Edits go to a copy, so if any line fails, the stored headers stay as they were.
    auto fields = m_fields;
    for (std::string_view line : SplitLines(text)) {
        if (Trim(line).empty()) continue;
        size_t colon = line.find(':');
        // A line with no colon, or with an empty name, rejects the whole block.
        if (colon == std::string_view::npos || colon == 0) return ERROR_HTTP_INVALID_HEADER;
        std::string_view name = line.substr(0, colon);
        for (unsigned char c : name)
            if (!IsTokenChar(c)) return ERROR_HTTP_INVALID_HEADER;
        std::string_view value = Trim(line.substr(colon + 1));
        if (!IsValidValue(value)) return ERROR_HTTP_INVALID_HEADER;

        // Replace and the add-if-new test look only at the first field with this name, in any
        // case.
        auto found = fields.end();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (EqualsNoCase(it->first, name)) {
                found = it;
                break;
            }
        if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
            if (found != fields.end()) {
                // Replacing with an empty value deletes the field. REPLACE with ADD creates a
                // missing field unless the value is empty.
                if (value.empty())
                    fields.erase(found);
                else
                    found->second = std::string(value);
            } else if (modifiers & HTTP_ADDREQ_FLAG_ADD) {
                if (!value.empty()) fields.emplace_back(std::string(name), std::string(value));
            } else {
                return ERROR_HTTP_HEADER_NOT_FOUND;
            }
        } else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
            if (found != fields.end()) return ERROR_HTTP_HEADER_ALREADY_EXISTS;
            fields.emplace_back(std::string(name), std::string(value));
        } else {
            // With neither REPLACE nor ADD_IF_NEW, the field is appended even when the name
            // already exists.
            fields.emplace_back(std::string(name), std::string(value));
        }
    }
    m_fields = std::move(fields);
    // The formatted lines are rebuilt only after a successful commit.
    Rebuild();
    return 0;
}

bool RequestHeaders::Has(std::string_view name) const {
    for (const auto& f : m_fields)
        if (EqualsNoCase(f.first, name)) return true;
    return false;
}

void RequestHeaders::Rebuild() {
    m_lines.clear();
    for (const auto& f : m_fields) m_lines.push_back(f.first + ": " + f.second);
}

// ---- ResponseHeaders -----------------------------------------------------------

void ResponseHeaders::Clear() {
    m_status = 0;
    m_statusLine.clear();
    m_statusText.clear();
    m_fields.clear();
}

bool ResponseHeaders::Feed(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A blank line ends the header block and is the only input that returns true.
    if (line.empty()) return true;
    if (StartsWithNoCase(line, "HTTP/")) {
        // Each status line starts a fresh response, so the fields of an earlier response are
        // dropped.
        Clear();
        m_statusLine = std::string(line);
        // "HTTP/1.1 200 OK": the code is the three digits after the first blank.
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            DWORD code = 0;
            size_t i = 0;
            while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9')
                code = code * 10 + static_cast<DWORD>(rest[i++] - '0');
            // The code is kept only when three digits start the rest. For example, HTTP/1.1 200 OK
            // gives 200 and the text OK, while a two-digit code leaves the status 0.
            if (i == 3) m_status = code;
            if (i < rest.size()) m_statusText = std::string(Trim(rest.substr(i)));
        }
        return false;
    }
    // A line starting with a blank continues the previous field, joined with one space; with no
    // previous field it falls through to the colon test.
    if ((line.front() == ' ' || line.front() == '\t') && !m_fields.empty()) {
        m_fields.back().second += ' ';
        m_fields.back().second += std::string(Trim(line));
        return false;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;  // not a header: ignored
    m_fields.emplace_back(std::string(Trim(line.substr(0, colon))),
                          std::string(Trim(line.substr(colon + 1))));
    return false;
}

const std::string* ResponseHeaders::Find(std::string_view name, DWORD index) const {
    for (const auto& f : m_fields)
        if (EqualsNoCase(f.first, name) && index-- == 0) return &f.second;
    return nullptr;
}

std::string ResponseHeaders::RawCrlf() const {
    // The result is the status line, each field and an empty line, each ended with CRLF.
    std::string raw = m_statusLine + "\r\n";
    for (const auto& f : m_fields) raw += f.first + ": " + f.second + "\r\n";
    raw += "\r\n";
    return raw;
}

bool IsFollowedRedirect(DWORD status, bool hasLocation) {
    return hasLocation &&
           (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
}

// ---- Addresses ---------------------------------------------------------------------

bool IsValidHostName(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    // A bracketed literal needs at least one character between the brackets, and only hex digits,
    // colons and dots are allowed.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        return true;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

bool NormalizeObjectPath(std::string_view path, std::string* out, size_t limit) {
    out->clear();
    // A path without a leading slash gets one; for example, a b becomes /a%20b.
    if (path.empty() || path.front() != '/') out->push_back('/');
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return false;
        if (c == ' ' || c >= 0x80)
            PercentEncode(c, out);
        else
            out->push_back(static_cast<char>(c));
        // The limit is checked after each character, so it is the encoded length that must fit.
        if (out->size() > limit) return false;
    }
    return true;
}

DWORD NormalizeUrl(std::string_view url, std::string* out, bool* isHttp) {
    out->clear();
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    std::string_view scheme = url.substr(0, sep);
    std::string lowered;
    // Only http, https and ftp are recognised. The scheme is then written in lower case, while the
    // rest keeps its case.
    if (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")) {
        *isHttp = true;
    } else if (EqualsNoCase(scheme, "ftp")) {
        *isHttp = false;
    } else {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    for (char c : scheme) lowered.push_back(Lower(c));
    std::string_view rest = url.substr(sep + 3);
    if (rest.empty() || rest.front() == '/') return ERROR_INTERNET_INVALID_URL;
    *out = lowered + "://";
    for (unsigned char c : rest) {
        if (c < 0x20 || c == 0x7f) return ERROR_INTERNET_INVALID_URL;
        if (c == ' ' || c >= 0x80)
            PercentEncode(c, out);
        else
            out->push_back(static_cast<char>(c));
    }
    // The 8192 limit applies to the encoded URL.
    if (out->size() > 8192) return ERROR_INTERNET_INVALID_URL;
    return 0;
}

// ---- Proxy --------------------------------------------------------------------------

std::string ProxyFor(std::string_view scheme, std::string_view proxyList) {
    std::string plain, socks, exact;
    std::string_view list = proxyList;
    while (!list.empty()) {
        // Entries are split at semicolons and spaces.
        size_t end = list.find_first_of("; ");
        std::string_view entry = Trim(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            // The first entry without '=' serves every scheme.
            if (plain.empty()) plain = std::string(entry);
            continue;
        }
        std::string_view name = entry.substr(0, eq);
        std::string_view server = Trim(entry.substr(eq + 1));
        if (server.empty()) continue;
        if (EqualsNoCase(name, scheme) && exact.empty()) exact = std::string(server);
        if (EqualsNoCase(name, "socks") && socks.empty()) socks = "socks4://" + std::string(server);
    }
    if (!exact.empty()) return exact;
    if (!plain.empty()) return plain;
    return socks;
}

bool ProxyBypassed(std::string_view host, std::string_view bypassList) {
    std::string_view list = bypassList;
    while (!list.empty()) {
        size_t end = list.find_first_of(";, \t");
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (entry.empty()) continue;
        // <local> matches names with no dot or colon, so bare host names bypass the proxy but IP
        // addresses and qualified names do not.
        if (EqualsNoCase(entry, "<local>")) {
            if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos)
                return true;
            continue;
        }
        // Other entries are case-insensitive patterns in which '*' matches any run of characters.
        if (GlobMatchNoCase(entry, host)) return true;
    }
    return false;
}

}  // namespace platform::inet
