// TCPClient_Socks5: the connection every protocol client creates. Init
// picks the route once: straight to the server, through a SOCKS4 or SOCKS5
// proxy (with or without an RFC 1929 login), or through the HTTP CONNECT
// tunnel (Cormish). After that it is a TCPClient like any other.
//
// Every route gets keep-alive, so a connection that dies silently is
// noticed. SOCKS replies are read by exact length with a time limit, so a
// reply split over segments or followed at once by lobby bytes is read
// right. The proxy login is wiped once the handshake is over.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "Cormish/CHallTunnel.h"
#include "ZNet2/TCPClient.h"

namespace ZNet2 {

// A holder of one socket of the proxy side: empty (-1) when made, and the
// socket it holds is closed, once, when it goes.
class OSTRELNET21_API ZSocket_Socks5 : public ZSocket {
public:
    using ZSocket::ZSocket;
    using ZSocket::operator=;
};

class OSTRELNET21_API TCPClient_Socks5 : public TCPClient {
public:
    enum _SOCKS_TYPE {
        SOCKS_NONE = 0,    // no handshake (to the proxy address when one is given)
        SOCKS_V4 = 1,
        SOCKS_V5 = 2,
        SOCKS_HTTP = 3,    // HTTP tunnel through the given proxy
        SOCKS_TUNNEL = 4,  // HTTP tunnel through the system proxy, or the relay
    };
    static constexpr size_t CREDENTIAL_SIZE = 256;
    static constexpr DWORD HANDSHAKE_TIMEOUT_MS = 30000;

    explicit TCPClient_Socks5(MsgWorker* worker);
    ~TCPClient_Socks5() override;

    // 0 when connected and the receive thread runs; 0x80004005 (logged) for
    // direct, SOCKS and thread failures; 1 for tunnel failures. user and
    // password are both given (possibly empty) or both null; each at most
    // 255 bytes.
    int32_t Init(sockaddr_in& server, _SOCKS_TYPE type, sockaddr_in* proxy, const char* user,
                 const char* password);
    // Closes a tunnel still in its handshake, then as TCPClient.
    void Wait_Release();
    int32_t Socks5Knock(sockaddr_in&, _SOCKS_TYPE, sockaddr_in*, const char*, const char*) { return 0; }
    // Never true on the routes built here.
    bool IsSocks5Msg() const { return m_replyState >= 1 && m_replyState <= 3; }

    Cormish::CHallTunnel& Tunnel() { return m_tunnel; }
    void SetHandshakeTimeout(DWORD ms) { m_handshakeTimeoutMs = ms; }

private:
    int32_t Fail(const char* text);
    int32_t Socks5Handshake();
    int32_t Socks4Handshake();
    int32_t Established();
    void WipeLogin();

    sockaddr_in m_proxy{};
    sockaddr_in m_dest{};
    char m_user[CREDENTIAL_SIZE] = {};
    char m_password[CREDENTIAL_SIZE] = {};
    bool m_hasLogin = false;
    int m_replyState = 0;
    _SOCKS_TYPE m_type = SOCKS_NONE;
    DWORD m_handshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS;
    Cormish::CHallTunnel m_tunnel;
};

}  // namespace ZNet2
