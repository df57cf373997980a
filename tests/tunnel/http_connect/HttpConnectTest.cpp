// CONNECT request bytes, response heads and offered authentication schemes.
#include "Cormish/Base64.h"
#include "Cormish/HttpConnect.h"
#include "platform/Secret.h"
#include "support/SecretWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Cormish;

namespace {

// The first expectation pins every header line and its order when a Host is set and no login is
// given. The second part reuses the same record to show that an empty host drops the Host line,
// and that proxyAuth goes in only as Proxy-Authorization, never as a plain Authorization header.
TEST(HttpConnect, RequestBytesInHeaderOrder) {
    ConnectRequest r;
    r.target = "10.1.2.3:8000";
    r.host = "10.1.2.3:8000";
    r.destHost = "10.1.2.3";
    r.destPort = 8000;
    EXPECT_EQ(
        "CONNECT 10.1.2.3:8000 HTTP/1.1\r\n"
        "Host: 10.1.2.3:8000\r\n"
        "Proxy-Connection: Keep-Alive\r\n"
        "Content-Length: 0\r\n"
        "Accept: */*\r\n"
        "Content-Type: text/html\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
        "My_DestHost: 10.1.2.3\r\n"
        "My_DestPort: 8000\r\n"
        "\r\n",
        BuildConnectRequest(r));

    // Clearing host instead of building a new record keeps target, destHost and destPort, so only
    // the Host line and the added login can differ from the first request.
    r.host.clear();
    r.proxyAuth = "NTLM abc=";
    const platform::SecretText s = BuildConnectRequest(r);
    EXPECT_EQ(std::string::npos, s.find("\r\nHost:"));
    // Checked as one run of three lines, so the login's place between Proxy-Connection and
    // Content-Length is pinned, not just its presence.
    EXPECT_NE(std::string::npos, s.find("Proxy-Connection: Keep-Alive\r\nProxy-Authorization: NTLM abc=\r\nContent-Length: 0\r\n"));
    EXPECT_EQ(std::string::npos, s.find("\nAuthorization:"));
}

// A request record's login header is a password in the clear: the record
// wipes it where it lies when the record goes (a short header lies inside
// the record itself), and so do the request built from it and the login's
// own making.
TEST(HttpConnect, ALoginIsWipedWithItsRecordAndTheRequest) {
    // Index 0 of the watch is the header text and index 1 the login it is made from; the Wiped(i)
    // counts below refer to these positions.
    testsupport::SecretWatch watch({"Basic YTpi", "a:b"});
    // Keeps the record's address as an integer so its byte range can still be asked about after
    // the record's scope has closed.
    std::uintptr_t record;
    {
        ConnectRequest r;
        record = reinterpret_cast<std::uintptr_t>(&r);
        r.target = "10.1.2.3:8000";
        r.proxyAuth = BasicCredentials("a", "b");
        // BasicCredentials("a", "b") must come out as "Basic YTpi" on a header line of its own.
        EXPECT_NE(std::string::npos, BuildConnectRequest(r).find("\r\nProxy-Authorization: Basic YTpi\r\n"));
        // While the record is alive nothing inside its bytes has been wiped yet, so a wipe counted
        // there after the scope can only come from its destruction.
        EXPECT_EQ(0, watch.WipedWithin(0, record, sizeof r));
    }
    // Once the record is gone, exactly one wipe of the header fell inside its former bytes: the
    // short header it held inline.
    EXPECT_EQ(1, watch.WipedWithin(0, record, sizeof(ConnectRequest)));
    // At least three wipes of the header in all: the one BasicCredentials made, the record's copy
    // and the built request.
    EXPECT_GE(watch.Wiped(0), 3);  // the made header, the record's copy, the request
    EXPECT_GE(watch.Wiped(1), 1);
    // No watched text may still be readable once every holder is gone.
    EXPECT_EQ(0, watch.LeftReadable());
}

// Each row gives a head, whether ParseResponseHead accepts it, and the version, status and
// ContentLength() it should yield. Bare LF line ends and a lower-case name with a padded value
// still give 0. A value of "12x" gives -1, and a line with no colon is skipped. The status must be
// three digits, so 20 and 2000 fail; "HTTX" and "ICY" fail, and so does empty text.
TEST(HttpConnect, ResponseHeads) {
    struct Case {
        const char* head;
        bool ok;
        int major, minor, status;
        int64_t contentLength;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true, 1, 1, 200, -1},
        {"HTTP/1.0 201\r\n\r\n", true, 1, 0, 201, -1},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 12\r\n\r\n", true, 1, 1, 407, 12},
        {"HTTP/1.1 502 Bad Gateway\nContent-length:  0 \n\n", true, 1, 1, 502, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", true, 1, 1, 200, -1},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", true, 1, 1, 200, -1},
        {"HTTP/1.1 20\r\n\r\n", false, 0, 0, 0, -1},
        {"HTTP/1.1 2000\r\n\r\n", false, 0, 0, 0, -1},
        {"HTTX/1.1 200 OK\r\n\r\n", false, 0, 0, 0, -1},
        {"ICY 200 OK\r\n\r\n", false, 0, 0, 0, -1},
        {"", false, 0, 0, 0, -1},
    };
    // A fresh HttpResponse per row keeps one row's fields from showing up in the next.
    for (const Case& c : cases) {
        HttpResponse r;
        EXPECT_EQ(c.ok, ParseResponseHead(c.head, r)) << c.head;
        // Fields of a refused head are not compared; the table holds only placeholder zeros for
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(c.major, r.major);
        EXPECT_EQ(c.minor, r.minor);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.contentLength, r.ContentLength()) << c.head;
    }
    HttpResponse r;
    // A chunked Transfer-Encoding is reported through IsChunked on a 407 as well.
    ASSERT_TRUE(ParseResponseHead("HTTP/1.1 407 x\r\nTransfer-Encoding: chunked\r\n\r\n", r));
    EXPECT_TRUE(r.IsChunked());
    // One header line of HTTP_MAX_HEAD bytes pushes the head past that limit, so an otherwise
    // well-formed head is refused; r is reused since only the return value counts.
    EXPECT_FALSE(ParseResponseHead("HTTP/1.1 200 OK\r\n" + std::string(HTTP_MAX_HEAD, 'a') + "\r\n\r\n", r));

    // IsHeadComplete needs the blank line that ends the head, with CRLF or bare LF; a status line
    // alone is not complete.
    EXPECT_TRUE(IsHeadComplete("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_TRUE(IsHeadComplete("HTTP/1.1 200 OK\n\n"));
    EXPECT_FALSE(IsHeadComplete("HTTP/1.1 200 OK\r\n"));
}

// Each row gives response headers, which schemes ParseAuthOffer should see and the NTLM token
// after the scheme name. Negotiate is passed over while NTLM in another header still counts, and a
// comma list inside one header is split. An "NTLM" inside a quoted realm is not an offer. Header
// and scheme names match in any case, and WWW-Authenticate is read too. Digest alone or an
// unrelated header offers nothing.
TEST(HttpConnect, OfferedSchemes) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        bool ntlm, basic;
        const char* token;
    } cases[] = {
        {{{"Proxy-Authenticate", "NTLM"}}, true, false, ""},
        {{{"Proxy-Authenticate", "NTLM TlRMTVNTUAACAAAA=="}}, true, false, "TlRMTVNTUAACAAAA=="},
        {{{"Proxy-Authenticate", "Basic realm=\"tinyproxy\""}}, false, true, ""},
        {{{"Proxy-Authenticate", "Negotiate"}, {"Proxy-Authenticate", "NTLM"}}, true, false, ""},
        {{{"Proxy-Authenticate", "Negotiate abc, NTLM xyz"}}, true, false, "xyz"},
        {{{"proxy-authenticate", "Basic realm=\"a, NTLM b\", charset=\"UTF-8\""}}, false, true, ""},
        {{{"Proxy-Authenticate", "Basic realm=\"x\", NTLM"}}, true, true, ""},
        {{{"WWW-Authenticate", "ntlm QUJD"}}, true, false, "QUJD"},
        {{{"Proxy-Authenticate", "Digest realm=\"x\", nonce=\"y\""}}, false, false, ""},
        {{{"Server", "NTLM"}}, false, false, ""},
        {{}, false, false, ""},
    };
    for (const Case& c : cases) {
        HttpResponse r;
        // Status and headers are filled in directly, as for a proxy's 407, with no head parsed.
        r.status = 407;
        r.headers = c.headers;
        AuthOffer o = ParseAuthOffer(r);
        // Failures are labelled by the first header's value, or "none" for the empty row.
        SCOPED_TRACE(c.headers.empty() ? "none" : c.headers[0].second);
        EXPECT_EQ(c.ntlm, o.ntlm);
        EXPECT_EQ(c.basic, o.basic);
        EXPECT_EQ(c.token, o.ntlmToken);
    }
    // The Basic header is "Basic " plus the base64 of user, colon and password, as the tunnel
    // tests also build it.
    EXPECT_EQ("Basic dXNlcjpwYXNz", BasicCredentials("user", "pass"));
}

// Rows cover input lengths 0 to 6, so every padding form appears; each is encoded, then decoded
// back.
TEST(TunnelBase64, RoundTripsAndRefusesGarbage) {
    struct Case {
        const char* plain;
        const char* coded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.coded, Base64Encode(c.plain, std::strlen(c.plain)));
        // The empty row is not decoded, because empty input is one of the refused cases below.
        if (!*c.coded) continue;
        std::vector<uint8_t> out;
        // A leading blank and a trailing CRLF show that whitespace at the edges is ignored on
        // decode; 100 is the byte cap.
        ASSERT_TRUE(Base64Decode(std::string(" ") + c.coded + "\r\n", out, 100));
        EXPECT_EQ(c.plain, std::string(out.begin(), out.end()));
    }
    std::vector<uint8_t> out;
    // Each entry fails for its own reason: empty, a group short of four characters, too much
    // padding, a character outside the alphabet, padding first, or data after padding. "Zm9vYmFy"
    // is the only valid entry, there to show that a cap of exactly 6 fits its 6 decoded bytes.
    for (const char* bad : {"", "Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm9vYmFy"}) {
        bool wantOk = std::string(bad) == "Zm9vYmFy";
        // The cap is 6 for the valid entry and 100 for the rest, so a refusal can only come from
        // the text.
        EXPECT_EQ(wantOk, Base64Decode(bad, out, wantOk ? 6 : 100)) << bad;
        if (!wantOk) {
            // A refused decode must leave out empty.
            EXPECT_TRUE(out.empty());
        }
    }
    // The same 6-byte decode under a cap of 5 is refused.
    EXPECT_FALSE(Base64Decode("Zm9vYmFy", out, 5));  // over the cap
}

}  // namespace

namespace {

TEST(HttpConnect, SystemProxyText) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:3128", true, "127.0.0.1", 3128},
        {"proxy.example:8080", true, "proxy.example", 8080},
        {"proxy.example", true, "proxy.example", 80},
        {"http=h1:1;https=h2:2", true, "h2", 2},
        {"http=h1:1", true, "h1", 1},
        {"socks=s:1080;http=h1:81", true, "h1", 81},
        {"socks=s:1080", false, "", 0},
        {"http://h3:99/", true, "h3", 99},
        {"h4:0", false, "", 0},
        {"h4:65536", false, "", 0},
        {"h4:12ab", false, "", 0},
        {"", false, "", 0},
        {"first second:1", true, "first", 80},  // blanks separate entries; the first wins
        {"a;b=c=d:1", true, "a", 80},
    };
    for (const Case& c : cases) {
        // Host and port start at sentinel values, so a success reported without writing them would
        // fail the comparison.
        std::string host = "unchanged";
        uint16_t port = 7;
        EXPECT_EQ(c.ok, Cormish::ParseProxyServer(c.text, host, port)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.host, host) << c.text;
            EXPECT_EQ(c.port, port) << c.text;
        }
    }
    std::string host;
    uint16_t port;
    // A 256-character host name is refused.
    EXPECT_FALSE(Cormish::ParseProxyServer(std::string(256, 'h') + ":80", host, port));
}

}  // namespace
