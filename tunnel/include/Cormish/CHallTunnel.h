// CHallTunnel: a TCP stream to a lobby server through an HTTP proxy's
// CONNECT, optionally through the operator's relay server.
//
// Routes: 1 straight to the relay, 2 through the proxy to the lobby server,
// 3 through the proxy to the relay. Route 2 falls back to route 3 when the
// proxy answers 5xx or its login fails. On the relay routes the tunnel sends
// the 18-byte greeting ('H', the lobby server's dotted address in 15 bytes,
// its port little-endian) and the relay must answer "iamok".
//
// Proxy login: the tunnel answers a 401/407 with the scheme the proxy offers,
// NTLM before Basic; credentials travel only in answer to such a challenge.
// Missing credentials are asked through the prompt the lobby installs
// (SetAuthPrompt), which shows the credentials dialog on the user-interface
// thread; without a prompt the login counts as cancelled.
//
// Ownership: tunnel_connect hands the connected socket to the caller, who
// closes it; the tunnel forgets it. Credentials are wiped once the handshake
// is over and when the object goes.
#pragma once

#include "Cormish/CormishApi.h"

#include "platform/Secret.h"
#include "platform/Socket.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Cormish {

struct HttpResponse;
struct AuthOffer;

// Fills user, password and domain (each a buffer of `size` bytes holding the
// current text) for the proxy named `proxy` ("host:port"). True for OK, false
// for Cancel. Called on the connecting thread; it must marshal to the
// user-interface thread itself.
using AuthPrompt = bool (*)(void* context, const char* proxy, char* user, char* password,
                            char* domain, size_t size);

class CORMISH_API CHallTunnel {
public:
    enum Http_method { CONNECT = 9 };
    enum : BYTE { ROUTE_RELAY = 1, ROUTE_PROXY = 2, ROUTE_PROXY_RELAY = 3 };
    // Credential buffers: at most 255 bytes of text.
    static constexpr size_t CREDENTIAL_SIZE = 256;
    static constexpr DWORD CONNECT_TIMEOUT_MS = 8000;
    static constexpr DWORD HANDSHAKE_TIMEOUT_MS = 30000;

    CHallTunnel();
    ~CHallTunnel();
    CHallTunnel(const CHallTunnel&) = delete;
    CHallTunnel& operator=(const CHallTunnel&) = delete;

    // type 3: through `proxy` (required); type 4: through the system proxy,
    // or straight to the relay when there is none. user and password may be
    // null; texts longer than 255 bytes make Init fail. The relay (from
    // "client.ini" [Args] host_name/host_port, default port 443) is read here
    // and resolved only when a relay route needs it.
    bool Init(BYTE type, const sockaddr_in* proxy, const char* user, const char* password,
              const char* domain, const sockaddr_in* destination);
    // The connected socket, carrying the lobby stream from its first byte, or
    // INVALID_SOCKET.
    SOCKET tunnel_connect();
    // Closes a socket the tunnel still holds (during a handshake only).
    void tunnel_disconnect();

    // Reads the system proxy; true when one is set and resolves.
    bool GetIEProxyInfo();
    // The NTLM domain (Init's, upper-cased, or the logon default domain from
    // the registry store) and the workstation name.
    bool SetNTLMData();

    BYTE GetRoute() const { return m_route; }
    void SetTimeouts(DWORD connectMs, DWORD handshakeMs) {
        m_connectTimeoutMs = connectMs;
        m_handshakeTimeoutMs = handshakeMs;
    }

    static void SetAuthPrompt(AuthPrompt prompt, void* context);

private:
    bool ResolveRelay();
    bool ReadRelayConfig();
    SOCKET OpenTo(const sockaddr_in& address);
    platform::SecretText Request(BYTE route, std::string_view proxyAuth) const;
    bool Exchange(SOCKET s, BYTE route, std::string_view proxyAuth, HttpResponse& response);
    bool ReadHead(SOCKET s, HttpResponse& response);
    bool DiscardBody(SOCKET s, const HttpResponse& response);
    bool EnsureCredentials();
    SOCKET Authenticate(BYTE route, const AuthOffer& offer);
    int tunnel_basic_auth(Http_method method, BYTE route, SOCKET* out);
    int tunnel_ntlm_auth(Http_method method, BYTE route, SOCKET* out);
    bool Greet(SOCKET s);
    void WipeCredentials();
    void CloseSocket(SOCKET& s);

    BYTE m_type = 0;
    BYTE m_route = 0;

    sockaddr_in m_server{};
    char m_serverText[16] = {};
    uint16_t m_serverPort = 0;

    sockaddr_in m_proxy{};
    std::string m_proxyText;
    uint16_t m_proxyPort = 0;

    char m_user[CREDENTIAL_SIZE] = {};
    char m_password[CREDENTIAL_SIZE] = {};
    char m_domain[CREDENTIAL_SIZE] = {};
    std::string m_workstation;

    std::string m_relayHost;
    bool m_relayResolved = false;
    sockaddr_in m_relay{};
    char m_relayText[16] = {};
    uint16_t m_relayPort = 0;

    SOCKET m_socket = INVALID_SOCKET;
    bool m_promptCancelled = false;
    DWORD m_connectTimeoutMs = CONNECT_TIMEOUT_MS;
    DWORD m_handshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS;
    uint64_t m_deadline = 0;
};

}  // namespace Cormish
