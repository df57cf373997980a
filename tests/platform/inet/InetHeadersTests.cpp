// The Internet library's pure helpers: header lists, response parsing,
// address checks and proxy selection.
#include "inet/InetHeaders.h"
#include "platform/WinInet.h"

#include <gtest/gtest.h>

using namespace platform::inet;

namespace {

// One scenario for RequestHeaders: the texts given to Apply in order with their modifiers, the
// error only the last Apply must return, and the header lines expected afterwards.
struct HeaderCase {
    const char* name;
    std::vector<std::pair<std::string, DWORD>> applied;  // text, modifiers
    DWORD lastError;
    std::vector<std::string> lines;
};

TEST(RequestHeaders, AppliesModifiersAsTheLibraryDoes) {
    const DWORD add = HTTP_ADDREQ_FLAG_ADD, rep = HTTP_ADDREQ_FLAG_REPLACE,
                ifNew = HTTP_ADDREQ_FLAG_ADD_IF_NEW;
    // Replacing matches names in any case but keeps the stored spelling: "If-modified-since" stays
    // and only its value becomes "y". The CR case builds its string with an explicit length of 9,
    // the whole literal. In the last case "A: 1" is valid, yet nothing is kept, because a bad line
    // anywhere fails the whole call.
    const HeaderCase cases[] = {
        {"plain add normalises the separator", {{"Range:bytes=5-\r\n", add}}, 0, {"Range: bytes=5-"}},
        {"two lines at once", {{"A: 1\r\nB: 2\r\n", add}}, 0, {"A: 1", "B: 2"}},
        {"replace|add replaces in place, any case",
         {{"If-modified-since:x\r\n", add}, {"IF-MODIFIED-SINCE: y", add | rep}}, 0,
         {"If-modified-since: y"}},
        {"replace|add adds when absent", {{"Range:bytes=1-", add | rep}}, 0, {"Range: bytes=1-"}},
        {"replace with empty value removes", {{"A: 1", add}, {"A:", rep}}, 0, {}},
        {"replace alone of an absent header fails", {{"A: 1", rep}}, ERROR_HTTP_HEADER_NOT_FOUND, {}},
        {"add-if-new refuses a second", {{"A: 1", add}, {"a: 2", ifNew}},
         ERROR_HTTP_HEADER_ALREADY_EXISTS, {"A: 1"}},
        {"a CR inside a value is refused", {{std::string("A: 1\rB: 2", 9), add}},
         ERROR_HTTP_INVALID_HEADER, {}},
        {"no name", {{": v", add}}, ERROR_HTTP_INVALID_HEADER, {}},
        {"blank in the name", {{"Bad Name: v", add}}, ERROR_HTTP_INVALID_HEADER, {}},
        {"a failing line leaves earlier lines of the call unapplied",
         {{"A: 1\r\n\x01: 2", add}}, ERROR_HTTP_INVALID_HEADER, {}},
    };
    // Each case starts from an empty RequestHeaders. err is overwritten by every Apply, so the
    // result of an earlier call is never checked; Lines() gives "Name: value" entries in insertion
    // order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestHeaders h;
        DWORD err = 0;
        for (const auto& [text, mods] : c.applied) err = h.Apply(text, mods);
        EXPECT_EQ(err, c.lastError);
        EXPECT_EQ(h.Lines(), c.lines);
    }
}

// A head ends at its blank line, which is the only line Feed answers true for. The 100 Continue
// head is followed by a 206 head, and only the 206 head survives.
TEST(ResponseHeaders, KeepsOnlyTheFinalResponse) {
    ResponseHeaders h;
    const char* lines[] = {"HTTP/1.1 100 Continue\r\n", "\r\n",
                           "HTTP/1.1 206 Partial Content\r\n", "Content-Length: 10\r\n",
                           "X-Long: a\r\n", "  b\r\n", "Set: 1\r\n", "set: 2\r\n"};
    // The blank line right after "100 Continue" already returns true here, so true marks the end
    // of any head, interim ones included.
    for (const char* l : lines) EXPECT_EQ(h.Feed(l), std::string(l) == "\r\n") << l;
    EXPECT_TRUE(h.Feed("\r\n"));
    EXPECT_EQ(h.Status(), 206u);
    EXPECT_EQ(h.StatusText(), "Partial Content");
    ASSERT_NE(h.Find("content-length"), nullptr);
    EXPECT_EQ(*h.Find("CONTENT-LENGTH"), "10");
    // The indented "  b" continues X-Long and is joined to "a" with one space, giving "a b".
    EXPECT_EQ(*h.Find("X-Long"), "a b");
    // Find's second argument picks the n-th field of that name, matched in any case: index 1 is
    // "set: 2", and index 2 is past both "Set" fields.
    EXPECT_EQ(*h.Find("Set", 1), "2");
    EXPECT_EQ(h.Find("Set", 2), nullptr);
    EXPECT_EQ(h.Find("Missing"), nullptr);
    // RawCrlf rebuilds the final head with folded values, each name's own spelling and a closing
    // blank line.
    EXPECT_EQ(h.RawCrlf(),
              "HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\nX-Long: a b\r\n"
              "Set: 1\r\nset: 2\r\n\r\n");

    // A new status line starts a fresh head, so fields of the previous one are gone. A status line
    // without reason text is accepted.
    h.Feed("HTTP/2 304\r\n");
    EXPECT_EQ(h.Status(), 304u);
    EXPECT_EQ(h.Find("Content-Length"), nullptr);
}

// Accepted are names made of letters, digits, '.', '-' and '_', and a bracketed literal with
// nothing after ']'. Refused are an empty name, a port, '/', '@', '?', blanks, CR/LF and
// unbalanced or empty brackets.
TEST(Addresses, HostNamesThatCannotChangeTheAddress) {
    const std::pair<const char*, bool> cases[] = {
        {"example.com", true},   {"127.0.0.1", true},      {"a-b_c.d", true},
        {"[::1]", true},         {"", false},              {"evil.com/x", false},
        {"user@host", false},    {"host:80", false},       {"host?x", false},
        {"host name", false},    {"host\r\nX: y", false},  {"[::1", false},
        {"[]", false},           {"[::1]x", false},
    };
    for (const auto& [host, ok] : cases) EXPECT_EQ(IsValidHostName(host), ok) << host;
}

TEST(Addresses, ObjectPathsAndUrls) {
    std::string out;
    // A leading '/' is added. A blank becomes %20, and any byte at or above 0x80 becomes '%' with
    // two uppercase hex digits. '?' and '=' pass through, CR/LF is refused, and the third argument
    // caps the length: 100 characters against a limit of 50 fails.
    EXPECT_TRUE(NormalizeObjectPath("pack/a b.zip?x=1", &out));
    EXPECT_EQ(out, "/pack/a%20b.zip?x=1");
    EXPECT_TRUE(NormalizeObjectPath("/\xC4\xE3.png", &out));
    EXPECT_EQ(out, "/%C4%E3.png");
    EXPECT_FALSE(NormalizeObjectPath("/a\r\nHost: x", &out));
    EXPECT_FALSE(NormalizeObjectPath(std::string(100, 'a'), &out, 50));

    // The scheme is matched in any case and written in lower case, while the host keeps its case.
    // http and https set the flag, ftp is accepted without it, and an empty host or a control
    // character gives ERROR_INTERNET_INVALID_URL. out and the flag are only compared on success.
    struct {
        const char* url;
        DWORD error;
        const char* normalised;
        bool http;
    } const urls[] = {
        {"HTTP://Host/a b", 0, "http://Host/a%20b", true},
        {"https://h:8443/x", 0, "https://h:8443/x", true},
        {"ftp://u:p@h/f.zip", 0, "ftp://u:p@h/f.zip", false},
        {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME, "", false},
        {"gopher://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, "", false},
        {"no-scheme", ERROR_INTERNET_UNRECOGNIZED_SCHEME, "", false},
        {"http:///x", ERROR_INTERNET_INVALID_URL, "", false},
        {"http://h/\n", ERROR_INTERNET_INVALID_URL, "", false},
    };
    for (const auto& c : urls) {
        bool http = false;
        EXPECT_EQ(NormalizeUrl(c.url, &out, &http), c.error) << c.url;
        if (c.error == 0) {
            EXPECT_EQ(out, c.normalised);
            EXPECT_EQ(http, c.http) << c.url;
        }
    }
}

TEST(Proxy, PicksTheEntryForTheScheme) {
    struct {
        const char* scheme;
        const char* list;
        const char* proxy;
    } const cases[] = {
        {"http", "10.0.0.1:3128", "10.0.0.1:3128"},
        {"http", "http=a:1;https=b:2;ftp=c:3", "a:1"},
        {"https", "http=a:1;https=b:2", "b:2"},
        {"ftp", "http=a:1;https=b:2", ""},
        {"ftp", "http=a:1;socks=s:1080", "socks4://s:1080"},
        {"http", "  http=a:1 ; plain:9", "a:1"},
        {"https", "http=a:1;plain:9", "plain:9"},
        {"http", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxyFor(c.scheme, c.list), c.proxy) << c.list;
}

// "<local>" matches names without a dot. Patterns use '*', match in any case and are separated by
// ';' or ',' with optional blanks. "*.example.com" needs something before the dot, so the bare
// "example.com" is not matched. The last pattern ends in 'c', which the host lacks, so many stars
// still give false.
TEST(Proxy, BypassList) {
    struct {
        const char* host;
        const char* list;
        bool bypassed;
    } const cases[] = {
        {"intranet", "<local>", true},
        {"www.example.com", "<local>", false},
        {"www.example.com", "*.example.com", true},
        {"WWW.EXAMPLE.COM", "*.example.com", true},
        {"example.com", "*.example.com", false},
        {"192.168.1.7", "10.*;192.168.*", true},
        {"10.1.1.1", "10.*, 192.168.*", true},
        {"11.1.1.1", "10.*;192.168.*", false},
        {"host", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ProxyBypassed(c.host, c.list), c.bypassed) << c.host << " / " << c.list;
}

}  // namespace
