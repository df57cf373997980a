/*
 * Fetches one http or https URL synchronously through WinInet and turns page bytes into UTF-8.
 * FetchUrl loops once per hop: it opens the URL, reads the status, resolves a redirect's Location
 * against the current URL and repeats, rejects anything outside 2xx, then rejects a declared or
 * actual body over the limit while reading in 16 KB chunks. PageTextToUtf8 picks the charset from
 * the content type, then from the first 2048 bytes, and otherwise keeps valid UTF-8 or converts
 * from GBK.
 */
#include "browser/litehtml/RemoteFetch.h"

#include "browser/Url.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform::browser {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A header longer than 2048 bytes makes HttpQueryInfoA fail, so it is treated as missing. The min
// clamps the length to the buffer.
bool QueryText(HINTERNET request, DWORD level, std::string* out) {
    char buffer[2048];
    DWORD length = sizeof(buffer);
    if (!HttpQueryInfoA(request, level, buffer, &length, nullptr)) return false;
    out->assign(buffer, std::min<DWORD>(length, sizeof(buffer)));
    return true;
}

// Checks byte structure only. A 110xxxxx lead needs 1 continuation byte, 1110xxxx needs 2,
// 11110xxx needs 3. Any other lead, such as a stray 10xxxxxx or 0xF8, sets 9 and fails. For
// example, C3 A9 passes, while a lone C3 fails because i + 1 reaches the size.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // For ASCII, extra is 0 and the right side becomes size + 1, so this test never fails.
        if (extra == 9 || i + extra >= s.size() + (extra ? 0 : 1)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Uses only the first "charset=". For example, text/html; charset="GBK" gives gbk: opening quotes
// are skipped, then letters, digits, '-' and '_' are read.
std::string CharsetIn(const std::string& text) {
    const std::string lower = Lower(text);
    size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    at += 8;
    while (at < lower.size() && (lower[at] == '"' || lower[at] == '\'')) ++at;
    size_t end = at;
    while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
                                  lower[end] == '_'))
        ++end;
    return lower.substr(at, end - at);
}

}  // namespace

FetchResult FetchUrl(HINTERNET session, const std::string& startUrl, size_t limit) {
    FetchResult result;
    std::string url = startUrl;
    // hop counts redirects already taken. With kBrowserMaxRedirects at N, the redirect that
    // arrives when hop is N fails.
    for (int hop = 0;; ++hop) {
        // Checked on every hop, so a redirect to another scheme is refused.
        if (!IsWebUrl(url)) {
            result.error = "not an http or https address: " + url;
            return result;
        }
        // Auto-redirect is off so each target passes the check above. Reload and no-cache-write
        // fetch from the network and store nothing in the cache.
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
        HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0, flags, 0);
        if (!request) {
            result.error = "cannot fetch " + url + " (error " + std::to_string(GetLastError()) + ")";
            return result;
        }
        DWORD status = 0;
        DWORD size = sizeof(status);
        // If the query fails, status stays 0 and is rejected below as a non-2xx status.
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            std::string location;
            const bool has = QueryText(request, HTTP_QUERY_LOCATION, &location);
            InternetCloseHandle(request);
            if (!has) {
                result.error = "redirect without an address from " + url;
                return result;
            }
            if (hop >= kBrowserMaxRedirects) {
                result.error = "more than " + std::to_string(kBrowserMaxRedirects) + " redirects from " + startUrl;
                return result;
            }
            url = ResolveUrl(url, location);
            continue;
        }
        if (status < 200 || status >= 300) {
            InternetCloseHandle(request);
            result.error = "status " + std::to_string(status) + " for " + url;
            return result;
        }
        std::string length;
        // A declared length over the limit fails early. A missing length, or one strtoull cannot
        // parse and reads as 0, passes, and the read loop still enforces the limit.
        if (QueryText(request, HTTP_QUERY_CONTENT_LENGTH, &length) &&
            std::strtoull(length.c_str(), nullptr, 10) > limit) {
            InternetCloseHandle(request);
            result.error = "larger than " + std::to_string(limit) + " bytes: " + url;
            return result;
        }
        QueryText(request, HTTP_QUERY_CONTENT_TYPE, &result.contentType);
        char buffer[16384];
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request, buffer, sizeof(buffer), &got)) {
                InternetCloseHandle(request);
                result.error = "transfer failed for " + url;
                return result;
            }
            if (got == 0) break;
            // With a limit of 100, 90 bytes held and 16 bytes just read, the fetch fails and the
            // partial body is dropped.
            if (result.body.size() + got > limit) {
                InternetCloseHandle(request);
                result.body.clear();
                result.error = "larger than " + std::to_string(limit) + " bytes: " + url;
                return result;
            }
            result.body.append(buffer, got);
        }
        InternetCloseHandle(request);
        result.ok = true;
        result.finalUrl = url;
        return result;
    }
}

std::string PageTextToUtf8(const std::string& bytes, const std::string& contentType) {
    std::string charset = CharsetIn(contentType);
    // A meta charset is searched for only in the page's first 2048 raw bytes.
    if (charset.empty()) charset = CharsetIn(bytes.substr(0, 2048));
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "x-gbk") return GbkToUtf8(bytes);
    if (charset == "utf-8" || charset == "utf8") return bytes;
    // With no charset, or one not named above, valid UTF-8 (pure ASCII included) is kept and
    // anything else is converted as GBK.
    return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
}

}  // namespace platform::browser
