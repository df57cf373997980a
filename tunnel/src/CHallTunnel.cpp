/*
 * Runs the tunnel handshake: Init records the route, proxy, lobby server and credentials, and
 * tunnel_connect opens a socket, sends an unauthenticated CONNECT and acts on the status. A 401 or
 * 407 on a proxy route goes to Authenticate, which opens a new connection and logs in with NTLM or
 * Basic using what EnsureCredentials gathers; a failed login or a 5xx on route 2 moves to route 3.
 * Each Exchange sets a fresh deadline that ReadHead, DiscardBody and RecvExact share through
 * m_deadline. The socket sits in m_socket only while a handshake runs, and the prompt hook is
 * process-wide, guarded by a mutex.
 */
#include "Cormish/CHallTunnel.h"

#include "Cormish/Base64.h"
#include "Cormish/HttpConnect.h"
#include "Cormish/NtlmAuth.h"
#include "Cormish/SocketIo.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/WinInet.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace Cormish {

namespace {

// Shared by every tunnel: SetAuthPrompt writes these and EnsureCredentials reads them, both under
// this lock.
std::mutex g_promptLock;
AuthPrompt g_prompt = nullptr;
void* g_promptContext = nullptr;

// The longest NTLM challenge message the tunnel decodes.
constexpr size_t kMaxChallenge = 4096;
const char kRelayAnswer[5] = {'i', 'a', 'm', 'o', 'k'};

void Wipe(void* p, size_t n) { platform::WipeSecret(p, n); }

// Copies src with its terminator into a 256-byte buffer: null gives an empty text, 255 bytes fit,
// and 256 or more fail, leaving dst unchanged.
bool CopyBounded(char (&dst)[CHallTunnel::CREDENTIAL_SIZE], const char* src) {
    if (!src) {
        dst[0] = '\0';
        return true;
    }
    size_t n = std::strlen(src);
    if (n >= sizeof dst) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

void DottedText(const sockaddr_in& a, char (&out)[16]) {
    std::memset(out, 0, sizeof out);
    inet_ntop(AF_INET, &a.sin_addr, out, sizeof out);
}

// A dotted address as written, or the first IPv4 address of a host name.
bool Resolve(const std::string& host, sockaddr_in& out) {
    // A text starting with a digit is parsed only as a dotted address; anything else goes through
    // getaddrinfo, limited to IPv4.
    if (host.empty()) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (std::isdigit(static_cast<unsigned char>(host[0]))) {
        if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return false;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        freeaddrinfo(res);
    }
    out = a;
    return true;
}

// Code page 936 text to UTF-16 for NTLM.
std::u16string Widen(const char* text) {
    if (!text || !*text) return {};
    // With length -1 the count includes the terminator, so "ab" gives n = 3 and the resize leaves
    // 2 units; n of 1 or less means an empty text or a failed conversion.
    int n = MultiByteToWideChar(CP_GBK, 0, text, -1, nullptr, 0);
    if (n <= 1) return {};
    std::u16string w(size_t(n), u'\0');
    MultiByteToWideChar(CP_GBK, 0, text, -1, reinterpret_cast<LPWSTR>(&w[0]), n);
    w.resize(size_t(n - 1));
    return w;
}

// Success is HTTP/1.0 or 1.1 with 200 or 201; any other version fails whatever the status.
bool StatusOk(const HttpResponse& r) {
    return r.major == 1 && (r.minor == 0 || r.minor == 1) && (r.status == 200 || r.status == 201);
}

}  // namespace

void CHallTunnel::SetAuthPrompt(AuthPrompt prompt, void* context) {
    std::lock_guard<std::mutex> lock(g_promptLock);
    g_prompt = prompt;
    g_promptContext = context;
}

CHallTunnel::CHallTunnel() = default;

// Closes only a socket left by an unfinished handshake; one already handed out by tunnel_connect
// is no longer in m_socket.
CHallTunnel::~CHallTunnel() {
    tunnel_disconnect();
    WipeCredentials();
}

void CHallTunnel::WipeCredentials() {
    Wipe(m_user, sizeof m_user);
    Wipe(m_password, sizeof m_password);
}

void CHallTunnel::CloseSocket(SOCKET& s) {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
}

void CHallTunnel::tunnel_disconnect() { CloseSocket(m_socket); }

bool CHallTunnel::Init(BYTE type, const sockaddr_in* proxy, const char* user, const char* password,
                       const char* domain, const sockaddr_in* destination) {
    // Each Init starts over: an open socket, old credentials, the route and a remembered prompt
    // cancel are cleared before the arguments are checked.
    tunnel_disconnect();
    WipeCredentials();
    m_route = 0;
    m_relayResolved = false;
    m_promptCancelled = false;
    if (!destination) return false;
    m_type = type;
    if (type == 3) {
        if (!proxy) return false;
        m_proxy = *proxy;
        char text[16];
        DottedText(*proxy, text);
        m_proxyText = text;
        m_proxyPort = ntohs(proxy->sin_port);
        m_route = ROUTE_PROXY;
    } else if (type == 4) {
        // With no usable system proxy, type 4 goes straight to the relay, which must then resolve
        // below.
        m_route = GetIEProxyInfo() ? ROUTE_PROXY : ROUTE_RELAY;
    } else {
        return false;
    }
    // Route 0 after any failure is what makes tunnel_connect refuse to run.
    if (!CopyBounded(m_user, user) || !CopyBounded(m_password, password) ||
        !CopyBounded(m_domain, domain)) {
        WipeCredentials();
        m_route = 0;
        return false;
    }
    m_server = *destination;
    DottedText(m_server, m_serverText);
    m_serverPort = ntohs(m_server.sin_port);
    // The relay settings are read on every route, since route 2 may fall back to route 3; the
    // result is not checked, and a missing relay matters only when ResolveRelay runs.
    ReadRelayConfig();
    if (m_route == ROUTE_RELAY && !ResolveRelay()) {
        WipeCredentials();
        m_route = 0;
        return false;
    }
    SetNTLMData();
    return true;
}

bool CHallTunnel::ReadRelayConfig() {
    char dir[MAX_PATH] = {};
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    // When the buffer is too small, n is the size needed, so n >= sizeof dir means the path did
    // not fit.
    if (n == 0 || n >= sizeof dir) return false;
    char file[MAX_PATH + 16];
    std::snprintf(file, sizeof file, "%s\\client.ini", dir);
    char host[64] = {};
    GetPrivateProfileStringA("Args", "host_name", "", host, sizeof host, file);
    m_relayHost = host;
    UINT port = GetPrivateProfileIntA("Args", "host_port", 443, file);
    // A port outside 1..65535 is stored as 0, which ResolveRelay treats as no relay.
    m_relayPort = port > 0 && port <= 65535 ? uint16_t(port) : 0;
    return true;
}

bool CHallTunnel::ResolveRelay() {
    // Resolved at most once per Init, which clears the flag.
    if (m_relayResolved) return true;
    // No relay configured: there is nothing to go to (an empty name is not
    // the local host here).
    if (m_relayHost.empty() || m_relayPort == 0) return false;
    if (!Resolve(m_relayHost, m_relay)) return false;
    m_relay.sin_port = htons(m_relayPort);
    DottedText(m_relay, m_relayText);
    m_relayResolved = true;
    return true;
}

bool CHallTunnel::GetIEProxyInfo() {
    alignas(INTERNET_PROXY_INFO) char buf[1024];
    DWORD len = sizeof buf;
    if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buf, &len)) return false;
    INTERNET_PROXY_INFO info;
    std::memcpy(&info, buf, sizeof info);
    if (info.dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info.lpszProxy) return false;
    std::string text(info.lpszProxy);
    // A proxy text shorter than 2 characters counts as no proxy.
    if (text.size() < 2) return false;
    std::string host;
    uint16_t port = 0;
    if (!ParseProxyServer(text, host, port)) return false;
    sockaddr_in a{};
    if (!Resolve(host, a)) return false;
    a.sin_port = htons(port);
    m_proxy = a;
    m_proxyText = host;
    m_proxyPort = port;
    return true;
}

bool CHallTunnel::SetNTLMData() {
    // A domain of 0 or 1 byte counts as none and is replaced by DefaultDomainName from the
    // Winlogon registry key, or left empty.
    if (std::strlen(m_domain) > 1) {
        // Code page 936: a trail byte may look like a lower-case letter, and
        // changing it would name another character.
        for (unsigned char* p = reinterpret_cast<unsigned char*>(m_domain); *p; ++p) {
            // A byte from 0x81 to 0xFE leads a two-byte character, so it and its trail byte are
            // skipped; a lead byte at the very end stops the loop.
            if (*p >= 0x81 && *p <= 0xFE) {
                if (!p[1]) break;
                ++p;
            } else if (*p >= 'a' && *p <= 'z') {
                *p = static_cast<unsigned char>(*p - 'a' + 'A');
            }
        }
    } else {
        m_domain[0] = '\0';
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                          0, KEY_READ, &key) == ERROR_SUCCESS) {
            char value[CREDENTIAL_SIZE] = {};
            // One byte is held back and the last forced to zero, since a REG_SZ value need not be
            // stored with its terminator.
            DWORD type = 0, size = sizeof value - 1;
            if (RegQueryValueExA(key, "DefaultDomainName", nullptr, &type,
                                 reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                type == REG_SZ) {
                value[sizeof value - 1] = '\0';
                CopyBounded(m_domain, value);
            }
            RegCloseKey(key);
        }
    }
    char host[256] = {};
    // The zeroed buffer and the size one short keep a terminator; on failure m_workstation keeps
    // its previous value.
    if (gethostname(host, sizeof host - 1) == 0) m_workstation = host;
    return true;
}

SOCKET CHallTunnel::OpenTo(const sockaddr_in& address) {
    SOCKET s = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s == INVALID_SOCKET) return s;
    // A refused, unreachable or slow connect closes the new socket, so callers see only
    // INVALID_SOCKET.
    if (ConnectWithin(s, address, m_connectTimeoutMs) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

platform::SecretText CHallTunnel::Request(BYTE route, std::string_view proxyAuth) const {
    ConnectRequest r;
    char endpoint[64];
    // Route 2 aims the CONNECT at the lobby server itself; routes 1 and 3 aim it at the relay,
    // while My_DestHost and My_DestPort always name the lobby server.
    if (route == ROUTE_PROXY) {
        std::snprintf(endpoint, sizeof endpoint, "%s:%u", m_serverText, unsigned(m_serverPort));
        r.target = endpoint;
    } else {
        std::snprintf(endpoint, sizeof endpoint, "%s:%u", m_relayText, unsigned(m_relayPort));
        // The relay reads the request itself and expects this form; proxies
        // get the plain authority form.
        r.target = route == ROUTE_RELAY ? std::string(endpoint) + "/index.html" : std::string(endpoint);
    }
    r.host = endpoint;
    r.proxyAuth.assign(proxyAuth.data(), proxyAuth.size());
    r.destHost = m_serverText;
    r.destPort = m_serverPort;
    return BuildConnectRequest(r);
}

bool CHallTunnel::ReadHead(SOCKET s, HttpResponse& response) {
    // Byte by byte up to the empty line: whatever follows the head belongs to
    // the stream and stays in the socket.
    std::string head;
    // Bounded by HTTP_MAX_HEAD: a head that reaches that size without its empty line fails.
    while (!IsHeadComplete(head)) {
        if (head.size() >= HTTP_MAX_HEAD) return false;
        char c;
        if (RecvExact(s, &c, 1, m_deadline) != 1) return false;
        head += c;
    }
    return ParseResponseHead(head, response);
}

bool CHallTunnel::Exchange(SOCKET s, BYTE route, std::string_view proxyAuth, HttpResponse& response) {
    // Each request gets the full handshake time, shared by ReadHead and any later DiscardBody.
    m_deadline = DeadlineIn(m_handshakeTimeoutMs);
    bool sent;
    {
        // The request, login and all, is wiped before the answer is awaited.
        const platform::SecretText req = Request(route, proxyAuth);
        sent = SendAll(s, req.data(), int(req.size())) == int(req.size());
    }
    return sent && ReadHead(s, response);
}

bool CHallTunnel::DiscardBody(SOCKET s, const HttpResponse& response) {
    char buf[1024];
    // The body is drained so the next request, the NTLM authenticate message, can go on the same
    // connection.
    if (response.IsChunked()) {
        size_t total = 0;
        for (;;) {
            std::string line;
            // A chunk-size line is read byte by byte, at most 64 bytes; a longer one fails below.
            while (line.size() < 64 && (line.empty() || line.back() != '\n')) {
                char c;
                if (RecvExact(s, &c, 1, m_deadline) != 1) return false;
                line += c;
            }
            if (line.back() != '\n') return false;
            size_t size = 0;
            size_t i = 0;
            for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
                // Checked before multiplying, so size cannot overflow; "1a\r\n" gives 26 and then
                // reads 28 bytes with the CRLF.
                if (size > HTTP_MAX_DISCARD) return false;
                size = size * 16 + size_t(std::isdigit(static_cast<unsigned char>(line[i]))
                                              ? line[i] - '0'
                                              : (std::tolower(static_cast<unsigned char>(line[i])) - 'a' + 10));
            }
            // A line with no hex digit is malformed; anything after the digits is ignored.
            if (i == 0) return false;
            total += size;
            // The cap applies to all chunks together, not to each one.
            if (total > HTTP_MAX_DISCARD) return false;
            if (size == 0) {
                // Trailers up to the empty line.
                std::string t;
                // The CRLF prefix lets an immediately empty trailer line, just "\r\n", complete
                // the check as if it closed a head.
                while (!IsHeadComplete("\r\n" + t) && t.size() < 1024) {
                    char c;
                    if (RecvExact(s, &c, 1, m_deadline) != 1) return false;
                    t += c;
                }
                return t.size() < 1024;
            }
            size_t left = size + 2;  // data and its CRLF
            while (left > 0) {
                int n = int(std::min(left, sizeof buf));
                if (RecvExact(s, buf, n, m_deadline) != n) return false;
                left -= size_t(n);
            }
        }
    }
    int64_t length = response.ContentLength();
    // Without chunking or Content-Length nothing is read and the call succeeds.
    if (length < 0) return true;  // no body announced
    if (length > int64_t(HTTP_MAX_DISCARD)) return false;
    size_t left = size_t(length);
    while (left > 0) {
        int n = int(std::min(left, sizeof buf));
        if (RecvExact(s, buf, n, m_deadline) != n) return false;
        left -= size_t(n);
    }
    return true;
}

bool CHallTunnel::EnsureCredentials() {
    // Both texts need at least 2 bytes; otherwise the prompt is shown with the current texts.
    if (std::strlen(m_user) >= 2 && std::strlen(m_password) >= 2) return true;
    // A cancel is remembered until the next Init, so a fallback from route 2 to 3 does not ask
    // twice.
    if (m_promptCancelled) return false;
    AuthPrompt prompt;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_promptLock);
        // Copied out so the prompt, which may wait on the user-interface thread, runs without
        // holding the lock.
        prompt = g_prompt;
        context = g_promptContext;
    }
    char proxy[300];
    std::snprintf(proxy, sizeof proxy, "%s:%u", m_proxyText.c_str(), unsigned(m_proxyPort));
    if (!prompt || !prompt(context, proxy, m_user, m_password, m_domain, CREDENTIAL_SIZE)) {
        m_promptCancelled = true;
        return false;
    }
    // Forced terminators keep the buffers terminated even if the prompt filled all 256 bytes.
    m_user[CREDENTIAL_SIZE - 1] = m_password[CREDENTIAL_SIZE - 1] = m_domain[CREDENTIAL_SIZE - 1] = '\0';
    return true;
}

int CHallTunnel::tunnel_basic_auth(Http_method method, BYTE route, SOCKET* out) {
    if (method != CONNECT || !EnsureCredentials()) return -1;
    // A fresh connection: tunnel_connect closed the one that carried the challenge.
    m_socket = OpenTo(m_proxy);
    if (m_socket == INVALID_SOCKET) return -1;
    HttpResponse r;
    // A single request with the Basic header; any status but 200 or 201 fails, with no second
    // round.
    const bool ok = Exchange(m_socket, route, BasicCredentials(m_user, m_password), r) && StatusOk(r);
    if (!ok) {
        CloseSocket(m_socket);
        return -1;
    }
    *out = m_socket;
    m_socket = INVALID_SOCKET;
    return 1;
}

int CHallTunnel::tunnel_ntlm_auth(Http_method method, BYTE route, SOCKET* out) {
    if (method != CONNECT || !EnsureCredentials()) return -1;
    m_socket = OpenTo(m_proxy);
    if (m_socket == INVALID_SOCKET) return -1;
    auto fail = [this] {
        CloseSocket(m_socket);
        return -1;
    };

    uint8_t negotiate[NTLM_NEGOTIATE_SIZE];
    NtlmNegotiate(negotiate);
    HttpResponse r;
    // First round: the negotiate message; a proxy that answers 200 or 201 here needs no further
    // round.
    if (!Exchange(m_socket, route, "NTLM " + Base64Encode(negotiate, sizeof negotiate), r)) return fail();
    if (!StatusOk(r)) {
        // Only a 401 or 407 carrying an NTLM token goes on; at most kMaxChallenge decoded bytes
        // are accepted.
        if (r.status != 401 && r.status != 407) return fail();
        AuthOffer offer = ParseAuthOffer(r);
        std::vector<uint8_t> decoded;
        NtlmChallenge challenge;
        if (!offer.ntlm || !Base64Decode(offer.ntlmToken, decoded, kMaxChallenge) ||
            !NtlmParseChallenge(decoded.data(), decoded.size(), challenge))
            return fail();
        // The challenge body is drained so the authenticate message follows on the connection the
        // challenge belongs to.
        if (!DiscardBody(m_socket, r)) return fail();
        uint8_t client[8];
        if (!NtlmClientChallenge(client)) return fail();
        // All four texts are converted from code page 936; the workstation is the host name
        // SetNTLMData stored.
        NtlmIdentity id{Widen(m_user), Widen(m_domain), Widen(m_workstation.c_str()), Widen(m_password)};
        std::vector<uint8_t> msg = NtlmAuthenticate(challenge, id, client);
        // The UTF-16 password copy is wiped as soon as the message is built, even when the message
        // is empty.
        Wipe(&id.password[0], id.password.size() * sizeof(char16_t));
        if (msg.empty()) return fail();
        if (!Exchange(m_socket, route, "NTLM " + Base64Encode(msg.data(), msg.size()), r) || !StatusOk(r))
            return fail();
    }
    *out = m_socket;
    m_socket = INVALID_SOCKET;
    return 1;
}

SOCKET CHallTunnel::Authenticate(BYTE route, const AuthOffer& offer) {
    SOCKET s = INVALID_SOCKET;
    // NTLM is used whenever offered, even alongside Basic; with neither offered the result is
    // INVALID_SOCKET.
    if (offer.ntlm) return tunnel_ntlm_auth(CONNECT, route, &s) == 1 ? s : INVALID_SOCKET;
    if (offer.basic) return tunnel_basic_auth(CONNECT, route, &s) == 1 ? s : INVALID_SOCKET;
    return INVALID_SOCKET;
}

bool CHallTunnel::Greet(SOCKET s) {
    uint8_t g[18] = {};
    g[0] = 'H';
    // Bytes 1 to 15 hold the dotted address, zero-padded; port 443 (0x01BB) goes as 0xBB then
    // 0x01.
    std::memcpy(g + 1, m_serverText, std::min<size_t>(std::strlen(m_serverText), 15));
    g[16] = uint8_t(m_serverPort);
    g[17] = uint8_t(m_serverPort >> 8);
    if (SendAll(s, g, sizeof g) != int(sizeof g)) return false;
    char answer[5];
    m_deadline = DeadlineIn(m_handshakeTimeoutMs);
    return RecvExact(s, answer, sizeof answer, m_deadline) == int(sizeof answer) &&
           std::memcmp(answer, kRelayAnswer, sizeof answer) == 0;
}

SOCKET CHallTunnel::tunnel_connect() {
    // Refuses while a handshake socket is open or after a failed Init.
    if (m_socket != INVALID_SOCKET || m_route == 0) return INVALID_SOCKET;
    SOCKET result = INVALID_SOCKET;
    BYTE route = m_route;
    // At most two attempts; the second exists only for the move from route 2 to route 3.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Routes 1 and 3 need the relay address; if it does not resolve, the attempt ends with no
        // socket.
        if (route != ROUTE_PROXY && !ResolveRelay()) break;
        m_socket = OpenTo(route == ROUTE_RELAY ? m_relay : m_proxy);
        if (m_socket == INVALID_SOCKET) break;
        HttpResponse r;
        // The first request carries no login; credentials go only after a 401 or 407.
        if (!Exchange(m_socket, route, std::string(), r)) {
            tunnel_disconnect();
            break;
        }
        if (StatusOk(r)) {
            result = m_socket;
            m_socket = INVALID_SOCKET;
            break;
        }
        tunnel_disconnect();
        // The relay route has no proxy to log into, so a challenge there ends the attempt.
        if ((r.status == 401 || r.status == 407) && route != ROUTE_RELAY) {
            result = Authenticate(route, ParseAuthOffer(r));
            if (result != INVALID_SOCKET) break;
            // A failed login on route 2 retries the whole handshake through the relay via the same
            // proxy; a failure on route 3 is final.
            if (route == ROUTE_PROXY) {
                route = ROUTE_PROXY_RELAY;
                continue;
            }
            break;
        }
        if (r.status >= 500 && r.status <= 599 && route == ROUTE_PROXY) {
            // The retry through the relay carries no login of its own, even
            // when the user gave one: a proxy that answered with an error has
            // not asked for credentials, and the unasked Basic login would be
            // the proxy password in clear text in "Authorization", a header
            // proxies do not read for their own login (they read
            // Proxy-Authorization), so it would log nobody in and only show
            // the password. A proxy that does want a login on this route
            // answers 407 and gets it below, in the scheme it offers.
            route = ROUTE_PROXY_RELAY;
            continue;
        }
        break;
    }
    // Routes 1 and 3 end at the relay, which must get the greeting and answer before the lobby
    // stream starts; a failed greeting closes the socket and INVALID_SOCKET is returned.
    if (result != INVALID_SOCKET && route != ROUTE_PROXY && !Greet(result)) CloseSocket(result);
    // The route last tried is kept, so GetRoute reports it and a later call starts from it.
    m_route = route;
    // User and password are wiped whatever the outcome.
    WipeCredentials();
    return result;
}

}  // namespace Cormish
