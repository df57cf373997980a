// The CONNECT tunnel against scripted loopback proxies and relays.
#include "LobbyPeer.h"

#include "Cormish/CHallTunnel.h"
#include "platform/Registry.h"
#include "support/Loopback.h"
#include "support/Scratch.h"
#include "support/SecretWatch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using Cormish::CHallTunnel;
using peers::Bytes;

namespace {

// The exact User-Agent line the tunnel puts in each CONNECT head, used to build the expected
// request.
const char kUA[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n";

void Say(int fd, const std::string& text) { peers::WriteAll(fd, text.data(), text.size()); }

// Reads a request head up to the empty line.
std::string ReadHead(int fd) { return testsupport::ReceiveHead(fd, 16384, nullptr, 60000); }

// Finds "name: value" after a CRLF, so the request line is never matched. The name is
// case-sensitive and must be followed by exactly one space. Returns the value up to the next CRLF,
// or empty when the header is absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    // Skips the CRLF, the colon and the space (4 characters) plus the name.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// Base64 written from the alphabet table, apart from the library's.
std::string B64Decode(const std::string& s) {
    const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, acc = 0;
    for (char c : s) {
        if (c == '=') break;
        // Each character adds 6 bits, and the accumulator is masked to 24 bits. A byte is emitted
        // from the top of the pending bits whenever 8 or more are waiting, so 4 characters give 3
        // bytes. Decoding stops at the first '='.
        acc = ((acc << 6) | int(abc.find(c))) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}
// Whole 3-byte groups give four characters; a last group of 1 or 2 bytes gives 2 or 3 characters
// padded with '=' to four, e.g. "f" gives "Zg==".
std::string B64Encode(const std::string& s) {
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        unsigned v = uint8_t(s[i]) << 16 | uint8_t(s[i + 1]) << 8 | uint8_t(s[i + 2]);
        for (int k = 3; k >= 0; --k) out += abc[(v >> (6 * k)) & 63];
    }
    if (i < s.size()) {
        unsigned v = uint8_t(s[i]) << 16 | (i + 1 < s.size() ? uint8_t(s[i + 1]) << 8 : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < s.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A challenge message from the byte layout.
std::string Challenge() {
    // Same layout as the hand-made challenge in the NTLM message test; the four flag bytes read
    // little-endian give 0xA2898205.
    std::string m(48, '\0');
    std::memcpy(&m[0], "NTLMSSP", 8);
    m[8] = 2;
    const uint8_t flags[4] = {0x05, 0x82, 0x89, 0xA2};
    std::memcpy(&m[20], flags, 4);
    const uint8_t ch[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    std::memcpy(&m[24], ch, 8);
    return m;
}

// Little-endian reads; U32 joins two U16 reads, low half first.
uint16_t U16(const std::string& m, size_t at) { return uint16_t(uint8_t(m[at]) | uint8_t(m[at + 1]) << 8); }
uint32_t U32(const std::string& m, size_t at) { return U16(m, at) | uint32_t(U16(m, at + 2)) << 16; }
// Reads a string field (length at field, offset at field+4) and keeps the low byte of each UTF-16
// unit, enough to compare ASCII; it stops at the message end if offset or length run past it.
std::string Utf16Field(const std::string& m, size_t field) {
    std::string out;
    size_t len = U16(m, field), off = U32(m, field + 4);
    for (size_t i = 0; i + 1 < len && off + i + 1 < m.size(); i += 2) out += m[off + i];
    return out;
}

// Each test gets a scratch folder used as XDG_CONFIG_HOME, a destination address that no script
// ever connects to, and a list of peer threads joined in TearDown.
class HallTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        // The registry store and its system proxy live in the test's folder.
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        server = peers::LoopbackAddr(7000);
        inet_pton(AF_INET, "10.20.30.40", &server.sin_addr);  // never dialled: the proxy "reaches" it
        // The prompt is a static setting, so it is cleared here and in TearDown to keep it from
        // carrying into the next test.
        CHallTunnel::SetAuthPrompt(nullptr, nullptr);
    }
    void TearDown() override {
        // Peer threads capture test locals by reference, so they must end before those locals go;
        // tests that read results join first and clear the list.
        for (auto& t : m_peers) t.join();
        CHallTunnel::SetAuthPrompt(nullptr, nullptr);
    }
    void WriteClientIni(const std::string& text) { std::ofstream(m_dir + "/client.ini") << text; }
    // Runs `script` on the next `count` connections to `l`, one after the other.
    void Peer(peers::Listener& l, std::function<void(int index, int fd)> script, int count = 1) {
        // The listener is captured by reference and must outlive the thread, while script is
        // copied. A failed Accept ends the thread without running the remaining scripts. Each
        // connection is closed after its script, which is what ends a 407 round.
        m_peers.emplace_back([&l, script, count] {
            for (int i = 0; i < count; ++i) {
                int fd = l.Accept();
                if (fd < 0) return;
                script(i, fd);
                peers::Close(fd);
            }
        });
    }
    // The lobby stream works over the socket: one message each way.
    static void ExpectLobbyStream(SOCKET s, std::string& seenByPeer) {
        ASSERT_NE(INVALID_SOCKET, s);
        // The message must be the 8 bytes that Echo reads and returns.
        Bytes m = peers::CountingMsg(1, 2, 4, 0);
        ASSERT_EQ(int(m.size()), send(s, m.data(), m.size(), 0));
        uint8_t back[8];
        // MSG_WAITALL makes recv wait for all 8 bytes, even if they arrive split.
        ASSERT_EQ(8, recv(s, back, 8, MSG_WAITALL));
        EXPECT_EQ(peers::Hex(m), peers::Hex(Bytes(back, back + 8)));
        closesocket(s);
    }
    // Echoes one 8-byte lobby message back.
    static void Echo(int fd) {
        // Reads exactly 8 bytes and sends them back unchanged.
        Bytes m = peers::ReadExact(fd, 8);
        peers::WriteAll(fd, m);
    }

    // The test runs in its own folder, left and removed after TearDown.
    testsupport::ScratchDir m_scratch{"net_tunnel", testsupport::ScratchDir::Enter::Yes};
    // A reference into m_scratch; it stays valid because m_scratch is declared, and so built,
    // first.
    const std::string& m_dir = m_scratch.Path();
    sockaddr_in server{};
    std::vector<std::thread> m_peers;
};

TEST_F(HallTunnel, ProxyRouteSendsThePlainAuthorityAndCarriesTheStream) {
    peers::Listener proxy;
    std::string request;
    // The proxy sends its 200 head and the first lobby bytes in one write, so the tunnel must not
    // take any bytes past the blank line.
    Peer(proxy, [&](int, int fd) {
        request = ReadHead(fd);
        // The lobby's first bytes may follow the answer in the same segment.
        std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
        Bytes both(answer.begin(), answer.end());
        Bytes hello = peers::CountingMsg(9, 9, 0, 0);
        both.insert(both.end(), hello.begin(), hello.end());
        peers::WriteAll(fd, both);
        Echo(fd);
    });
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    // Type 3 with an explicit proxy and a login; the login stays unsent, as the final check shows.
    ASSERT_TRUE(t.Init(3, &p, "user", "pass", nullptr, &server));
    SOCKET s = t.tunnel_connect();
    ASSERT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(CHallTunnel::ROUTE_PROXY, t.GetRoute());
    uint8_t hello[4];
    // The first four bytes read through the tunnel must be the start of the hello the proxy sent
    // after its head.
    ASSERT_EQ(4, recv(s, hello, 4, MSG_WAITALL));  // nothing after the head was swallowed
    EXPECT_EQ("04002409", peers::Hex(Bytes(hello, hello + 4)));
    std::string dummy;
    ExpectLobbyStream(s, dummy);
    // The destination's dotted address and port go in the request line and in Host, and are
    // repeated in My_DestHost and My_DestPort.
    EXPECT_EQ(std::string("CONNECT 10.20.30.40:7000 HTTP/1.1\r\n"
                          "Host: 10.20.30.40:7000\r\n"
                          "Proxy-Connection: Keep-Alive\r\n"
                          "Content-Length: 0\r\n"
                          "Accept: */*\r\n"
                          "Content-Type: text/html\r\n") +
                  kUA + "My_DestHost: 10.20.30.40\r\nMy_DestPort: 7000\r\n\r\n",
              request);  // no credentials until the proxy asks for them
}

// The first connection gets a 407 offering Basic and is closed. The tunnel must open a second
// connection and send the Basic header there, having sent none on the first.
TEST_F(HallTunnel, BasicLoginOnlyInAnswerToABasicChallenge) {
    peers::Listener proxy;
    std::vector<std::string> heads;
    Peer(proxy, [&](int i, int fd) {
        heads.push_back(ReadHead(fd));
        if (i == 0) {
            Say(fd, "HTTP/1.0 407 Proxy Authentication Required\r\n"
                    "Proxy-Authenticate: Basic realm=\"test\"\r\n\r\n");
            return;
        }
        Say(fd, "HTTP/1.0 200 OK\r\n\r\n");
        Echo(fd);
    }, 2);
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    ASSERT_TRUE(t.Init(3, &p, "user", "pass", nullptr, &server));
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
    // Joined before heads is read, since the peer thread writes to it.
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    ASSERT_EQ(2u, heads.size());
    EXPECT_EQ("", HeaderValue(heads[0], "Proxy-Authorization"));
    EXPECT_EQ("Basic dXNlcjpwYXNz", HeaderValue(heads[1], "Proxy-Authorization"));
    // Searched with a leading CRLF so that "Proxy-Authorization" itself does not match.
    EXPECT_EQ(std::string::npos, heads[1].find("\r\nAuthorization:"));
}

// The first 407 lists Negotiate and NTLM in separate headers. On the second connection the tunnel
// sends the negotiate message, then reads past the challenge's 10-byte body. It then sends the
// authenticate message on that same connection.
TEST_F(HallTunnel, NtlmHandshakeWhenNtlmIsAmongTheOfferedSchemes) {
    peers::Listener proxy;
    std::vector<std::string> heads;
    std::string authenticate;
    Peer(proxy, [&](int i, int fd) {
        heads.push_back(ReadHead(fd));
        if (i == 0) {
            std::string r = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                            "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n"
                            "Content-Length: 0\r\n\r\n";
            peers::WriteAll(fd, r.data(), r.size());
            return;
        }
        // Negotiate, challenge with a body to discard, authenticate, 200.
        std::string r = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                        "Proxy-Authenticate: NTLM " + B64Encode(Challenge()) + "\r\n"
                        "Content-Length: 10\r\n\r\n0123456789";
        peers::WriteAll(fd, r.data(), r.size());
        heads.push_back(ReadHead(fd));
        // substr(5) drops "NTLM " before decoding.
        authenticate = B64Decode(HeaderValue(heads.back(), "Proxy-Authorization").substr(5));
        Say(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
        Echo(fd);
    }, 2);
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    // The domain ends in the code page 936 character 81 61 (U+4E64).
    ASSERT_TRUE(t.Init(3, &p, "Zhang", "a-long-password-of-24chr", "corp\x81\x61", &server));
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    ASSERT_EQ(3u, heads.size());
    // Same base64 text the NTLM message test expects for the negotiate bytes.
    EXPECT_EQ("NTLM TlRMTVNTUAABAAAAB4IIogAAAAAAAAAAAAAAAAAAAAAFASgKAAAADw==",
              HeaderValue(heads[1], "Proxy-Authorization"));
    ASSERT_GE(authenticate.size(), 72u);
    EXPECT_EQ(0, std::memcmp(authenticate.data(), "NTLMSSP", 8));
    EXPECT_EQ(3u, U32(authenticate, 8));
    // The field at 36 is the user.
    EXPECT_EQ("Zhang", Utf16Field(authenticate, 36));
    // Upper-cased, the double-byte character left as it is.
    ASSERT_EQ(10u, U16(authenticate, 28));
    EXPECT_EQ("CORP", Utf16Field(authenticate, 28).substr(0, 4));
    // The fifth unit sits 8 bytes after the domain's offset.
    EXPECT_EQ(0x4E64u, U16(authenticate, U32(authenticate, 32) + 8));
    EXPECT_EQ(24u, U16(authenticate, 20));
    // Byte 62 is the third flag byte, forced to 0x88 as in the message test.
    EXPECT_EQ(0x88u, uint8_t(authenticate[62]));
}

// With no domain passed to Init, the domain comes from Winlogon's DefaultDomainName in the
// registry store. The user name given in code page 936 is widened to two UTF-16 units.
TEST_F(HallTunnel, NtlmTakesTheLogonDomainAndWidensCodePage936) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const char domain[] = "HALLDOM";
    // sizeof domain counts the terminating zero, stored with the REG_SZ value.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "DefaultDomainName", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(domain), sizeof domain));
    RegCloseKey(key);
    peers::Listener proxy;
    std::string authenticate;
    Peer(proxy, [&](int i, int fd) {
        ReadHead(fd);
        if (i == 0) {
            Say(fd, "HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        Say(fd, "HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM " + B64Encode(Challenge()) + "\r\nContent-Length: 0\r\n\r\n");
        authenticate = B64Decode(HeaderValue(ReadHead(fd), "Proxy-Authorization").substr(5));
        Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
        Echo(fd);
    }, 2);
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    // The user name is "\u5f20\u4e09" in code page 936.
    ASSERT_TRUE(t.Init(3, &p, "\xd5\xc5\xc8\xfd", "secret", nullptr, &server));
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    ASSERT_GE(authenticate.size(), 72u);
    EXPECT_EQ("HALLDOM", Utf16Field(authenticate, 28));
    // Two units, 4 bytes.
    ASSERT_EQ(4u, U16(authenticate, 36));
    size_t off = U32(authenticate, 40);
    EXPECT_EQ(0x5F20u, U16(authenticate, off));
    EXPECT_EQ(0x4E09u, U16(authenticate, off + 2));
}

// A 502 for the direct CONNECT makes the tunnel retry through the same proxy with a CONNECT to the
// relay named in client.ini. It then sends an 18-byte greeting and needs "iamok" back before the
// stream.
TEST_F(HallTunnel, ProxyServerErrorFallsBackToTheRelayThroughTheProxy) {
    peers::Listener proxy;
    // The relay's host and port come from the [Args] section; CRLF line ends here, LF in another
    // test.
    WriteClientIni("[Args]\r\nhost_name=127.0.0.1\r\nhost_port=4433\r\n");
    std::vector<std::string> heads;
    Bytes greeting;
    Peer(proxy, [&](int i, int fd) {
        heads.push_back(ReadHead(fd));
        if (i == 0) {
            Say(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
        greeting = peers::ReadExact(fd, 18);
        Say(fd, "iamok");
        Echo(fd);
    }, 2);
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    ASSERT_TRUE(t.Init(3, &p, nullptr, nullptr, nullptr, &server));
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
    EXPECT_EQ(CHallTunnel::ROUTE_PROXY_RELAY, t.GetRoute());
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    ASSERT_EQ(2u, heads.size());
    // The second CONNECT names the relay's authority, not the destination. The greeting is 18
    // bytes: 1 type byte, the 15-byte padded address and a 2-byte port.
    EXPECT_EQ(0u, heads[1].find("CONNECT 127.0.0.1:4433 HTTP/1.1\r\nHost: 127.0.0.1:4433\r\n"));
    // 'H', "10.20.30.40" padded to 15 bytes, port 7000 little-endian.
    EXPECT_EQ("48" "31302e32302e33302e3430" "00000000" "581b", peers::Hex(greeting));
}

// With user and password set, the retry through the relay after a 5xx asks
// nothing of the proxy until the proxy asks: no "Authorization" header and
// no Proxy-Authorization on it; the proxy's 407 is then answered with its
// scheme on a new connection.
TEST_F(HallTunnel, ServerErrorRetryCarriesNoUnaskedLogin) {
    // Three connections: a 503 to the direct CONNECT, a Basic 407 to the relay CONNECT, then 200,
    // the greeting and "iamok" on the third.
    peers::Listener proxy;
    WriteClientIni("[Args]\r\nhost_name=127.0.0.1\r\nhost_port=4433\r\n");
    std::vector<std::string> heads;
    Peer(proxy, [&](int i, int fd) {
        heads.push_back(ReadHead(fd));
        switch (i) {
        case 0: Say(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"); return;
        case 1:
            Say(fd, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                    "Proxy-Authenticate: Basic realm=\"relay\"\r\nContent-Length: 0\r\n\r\n");
            return;
        default:
            Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
            peers::ReadExact(fd, 18);
            Say(fd, "iamok");
            Echo(fd);
        }
    }, 3);
    sockaddr_in p = proxy.Addr();
    CHallTunnel t;
    ASSERT_TRUE(t.Init(3, &p, "user", "pass", nullptr, &server));
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
    EXPECT_EQ(CHallTunnel::ROUTE_PROXY_RELAY, t.GetRoute());
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    ASSERT_EQ(3u, heads.size());
    // User and password are set, yet neither of the first two heads may carry any login.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string::npos, heads[i].find("\r\nAuthorization:"));
        EXPECT_EQ(std::string::npos, heads[i].find("Proxy-Authorization:"));
    }
    // Both relay attempts name the relay's authority.
    EXPECT_EQ(0u, heads[1].find("CONNECT 127.0.0.1:4433 HTTP/1.1\r\n"));
    EXPECT_EQ(0u, heads[2].find("CONNECT 127.0.0.1:4433 HTTP/1.1\r\n"));
    EXPECT_EQ("Basic dXNlcjpwYXNz", HeaderValue(heads[2], "Proxy-Authorization"));
    EXPECT_EQ(std::string::npos, heads[2].find("\r\nAuthorization:"));
}

// Type 4 with no proxy given and no system proxy set routes straight to the relay. The relay
// answers 200, reads the 18-byte greeting, then sends five bytes. "iamok" opens the stream and any
// other five bytes make the connect fail.
TEST_F(HallTunnel, NoSystemProxyGoesStraightToTheRelay) {
    struct Case {
        const char* answer;
        bool ok;
    } cases[] = {{"iamok", true}, {"nope!", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        peers::Listener relay;
        // client.ini is rewritten each round with the port of that round's new listener.
        WriteClientIni("[Args]\nhost_name=127.0.0.1\nhost_port=" + std::to_string(relay.Port()) + "\n");
        std::string head;
        Peer(relay, [&](int, int fd) {
            head = ReadHead(fd);
            Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
            peers::ReadExact(fd, 18);
            peers::WriteAll(fd, c.answer, 5);
            if (c.ok) Echo(fd);
        });
        CHallTunnel t;
        ASSERT_TRUE(t.Init(4, nullptr, nullptr, nullptr, nullptr, &server));
        // The route is already chosen by Init, before any connection.
        EXPECT_EQ(CHallTunnel::ROUTE_RELAY, t.GetRoute());
        SOCKET s = t.tunnel_connect();
        if (c.ok) {
            std::string dummy;
            ExpectLobbyStream(s, dummy);
        } else {
            EXPECT_EQ(INVALID_SOCKET, s);
        }
        for (auto& th : m_peers) th.join();
        m_peers.clear();
        // The relay reads the request itself, in its own form.
        std::string first = "CONNECT 127.0.0.1:" + std::to_string(relay.Port()) + "/index.html HTTP/1.1\r\n";
        EXPECT_EQ(0u, head.find(first));
    }
}

// ProxyEnable set to 1 and a per-scheme ProxyServer list in the current user's Internet Settings
// make type 4 take the https entry, the loopback listener, and pass over the ftp and socks ones.
TEST_F(HallTunnel, SystemProxyFromTheRegistryStore) {
    peers::Listener proxy;
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER,
                                             "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    DWORD one = 1;
    std::string list = "ftp=10.9.9.9:21;https=127.0.0.1:" + std::to_string(proxy.Port()) + ";socks=10.9.9.9:1080";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "ProxyServer", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(list.c_str()), DWORD(list.size() + 1)));
    RegCloseKey(key);
    Peer(proxy, [&](int, int fd) {
        ReadHead(fd);
        Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
        Echo(fd);
    });
    CHallTunnel t;
    ASSERT_TRUE(t.Init(4, nullptr, nullptr, nullptr, nullptr, &server));
    EXPECT_EQ(CHallTunnel::ROUTE_PROXY, t.GetRoute());
    std::string dummy;
    ExpectLobbyStream(t.tunnel_connect(), dummy);
}

// Records the proxy named to the prompt and whether to supply a login.
struct PromptLog {
    std::string proxy;
    bool answer = false;
};
// Returning false declines. Otherwise it writes the fixed user and password into buffers of size
// bytes, which snprintf truncates if needed, and leaves domain untouched.
bool Prompt(void* context, const char* proxy, char* user, char* password, char* domain, size_t size) {
    auto* log = static_cast<PromptLog*>(context);
    log->proxy = proxy;
    if (!log->answer) return false;
    std::snprintf(user, size, "%s", "prompted");
    std::snprintf(password, size, "%s", "secret");
    return true;
}

// Empty user and password meet a Basic 407. With no prompt, or a prompt that declines, the connect
// fails after one connection. A prompt that answers leads to a second connection carrying its
// login.
TEST_F(HallTunnel, MissingCredentialsAreAskedThroughThePrompt) {
    struct Case {
        bool install, answer, ok;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        peers::Listener proxy;
        std::string auth;
        Peer(proxy, [&](int i, int fd) {
            std::string h = ReadHead(fd);
            if (i == 0) {
                Say(fd, "HTTP/1.1 407 x\r\nProxy-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            auth = HeaderValue(h, "Proxy-Authorization");
            Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
            Echo(fd);
        }, c.ok ? 2 : 1);
        PromptLog log;
        log.answer = c.answer;
        CHallTunnel::SetAuthPrompt(c.install ? Prompt : nullptr, &log);
        sockaddr_in p = proxy.Addr();
        CHallTunnel t;
        ASSERT_TRUE(t.Init(3, &p, "", "", nullptr, &server));
        SOCKET s = t.tunnel_connect();
        if (c.ok) {
            std::string dummy;
            ExpectLobbyStream(s, dummy);
        } else {
            EXPECT_EQ(INVALID_SOCKET, s);
        }
        for (auto& th : m_peers) th.join();
        m_peers.clear();
        if (c.install) {
            // The prompt is told the proxy as dotted address and port.
            EXPECT_EQ("127.0.0.1:" + std::to_string(proxy.Port()), log.proxy);
        }
        if (c.ok) {
            EXPECT_EQ("Basic " + B64Encode("prompted:secret"), auth);
        }
    }
}

// The Basic login made for a proxy's challenge (the header, the login it
// is encoded from, the request that carries it) and the tunnel's own copy
// of the password are wiped before their memory is given back: read back
// after each wipe, none still holds them once the tunnel is up.
TEST_F(HallTunnel, TheBasicLoginIsWipedWhereverItWasMade) {
    // A 31-character password.
    const std::string user = "lobbyuser", password = "a-proxy-password-of-31-letters!";
    const std::string header = "Basic " + B64Encode(user + ":" + password);
    // Positions 0, 1 and 2 match the Wiped counts at the end.
    testsupport::SecretWatch watch({header, user + ":" + password, password});
    peers::Listener proxy;
    std::string sent;
    Peer(proxy, [&](int i, int fd) {
        const std::string h = ReadHead(fd);
        if (i == 0) {
            Say(fd, "HTTP/1.1 407 x\r\nProxy-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        sent = HeaderValue(h, "Proxy-Authorization");
        Say(fd, "HTTP/1.1 200 OK\r\n\r\n");
        Echo(fd);
    }, 2);
    sockaddr_in p = proxy.Addr();
    {
        // The tunnel lives in this inner scope, so it is destroyed and its password copy released
        // before the watch counts are read.
        CHallTunnel t;
        ASSERT_TRUE(t.Init(3, &p, user.c_str(), password.c_str(), nullptr, &server));
        std::string dummy;
        ExpectLobbyStream(t.tunnel_connect(), dummy);
    }
    for (auto& th : m_peers) th.join();
    m_peers.clear();
    EXPECT_EQ(header, sent);
    EXPECT_GE(watch.Wiped(0), 1);  // the header
    EXPECT_GE(watch.Wiped(1), 1);  // the login it is encoded from
    EXPECT_GE(watch.Wiped(2), 1);  // the tunnel's copy of the password
    EXPECT_EQ(0, watch.LeftReadable());
}

// Init refuses type 3 without a proxy, a missing destination, type 5 and a 256-character user. A
// 255-character user is accepted.
TEST_F(HallTunnel, InitRefusesWhatItCannotUse) {
    sockaddr_in p = peers::LoopbackAddr(1);
    std::string longText(256, 'x');
    CHallTunnel t;
    EXPECT_FALSE(t.Init(3, nullptr, nullptr, nullptr, nullptr, &server));   // type 3 needs a proxy
    EXPECT_FALSE(t.Init(3, &p, nullptr, nullptr, nullptr, nullptr));        // no destination
    EXPECT_FALSE(t.Init(5, &p, nullptr, nullptr, nullptr, &server));
    EXPECT_FALSE(t.Init(3, &p, longText.c_str(), "p", nullptr, &server));
    EXPECT_TRUE(t.Init(3, &p, longText.substr(1).c_str(), "p", nullptr, &server));
    // No relay configured and no system proxy: nowhere to go.
    WriteClientIni("[Other]\nx=1\n");
    EXPECT_FALSE(t.Init(4, nullptr, nullptr, nullptr, nullptr, &server));
    // After the failed Init, tunnel_connect gives INVALID_SOCKET, even though an earlier Init on
    // the same object succeeded.
    EXPECT_EQ(INVALID_SOCKET, t.tunnel_connect());
}

// Every answer must make tunnel_connect fail: a non-HTTP line, a bare NTLM offer whose next round
// brings a 31-byte challenge, a 400, 20000 bytes with no line break, or a close with no answer.
TEST_F(HallTunnel, AGarbledOrSilentProxyFailsCleanly) {
    struct Case {
        std::string answer;
    } cases[] = {{"SSH-2.0-OpenSSH\r\n\r\n"},
                 {"HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM\r\n\r\n"},
                 {"HTTP/1.1 400 Bad Request\r\n\r\n"},
                 {std::string(20000, 'A')},
                 {""}};
    for (const Case& c : cases) {
        peers::Listener proxy;
        Peer(proxy, [&](int i, int fd) {
            ReadHead(fd);
            if (i == 0) {
                peers::WriteAll(fd, c.answer.data(), c.answer.size());
                return;
            }
            // The NTLM round: a challenge that is too short.
            std::string r = "HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM " + B64Encode(Challenge().substr(0, 31)) +
                            "\r\nContent-Length: 0\r\n\r\n";
            peers::WriteAll(fd, r.data(), r.size());
            ReadHead(fd);
        }, c.answer.find("NTLM") != std::string::npos ? 2 : 1);
        sockaddr_in p = proxy.Addr();
        CHallTunnel t;
        // Short timeouts keep the silent and garbled cases from waiting long.
        t.SetTimeouts(2000, 500);
        ASSERT_TRUE(t.Init(3, &p, "user", "pass", nullptr, &server));
        EXPECT_EQ(INVALID_SOCKET, t.tunnel_connect());
        for (auto& th : m_peers) th.join();
        m_peers.clear();
    }
}

}  // namespace
