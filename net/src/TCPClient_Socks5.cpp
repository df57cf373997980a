/*
 * Connects a TCPClient to its server through a proxy, then runs the base class's receive thread on
 * the resulting socket. Init picks one of three paths. With no proxy and no tunnel, it does a
 * plain direct connect. HTTP and tunnel types get a ready socket from m_tunnel. SOCKS4 and SOCKS5
 * connect to the proxy and run the handshake here. Every path that succeeds ends in Established.
 * The login is kept in fixed buffers only until then, and both Established and Fail wipe it.
 */
#include "ZNet2/TCPClient_Socks5.h"

#include "Base/ZDebug.h"
#include "Cormish/SocketIo.h"
#include "ZNet2/SocksProtocol.h"
#include "platform/Secret.h"

#include <cstring>
#include <string>

namespace ZNet2 {

TCPClient_Socks5::TCPClient_Socks5(MsgWorker* worker) : TCPClient(worker) {}

// Releases and joins the receive thread before wiping the login, so the object's teardown ends
// with no stored credential.
TCPClient_Socks5::~TCPClient_Socks5() {
    Release();
    StopAndJoin();
    WipeLogin();
}

// Wipes the whole fixed buffers, not just the strings in them, so any tail from a longer earlier
// login is cleared too.
void TCPClient_Socks5::WipeLogin() {
    platform::WipeSecret(m_user, sizeof m_user);
    platform::WipeSecret(m_password, sizeof m_password);
}

// Disconnects the tunnel before the base class waits for the receive thread to be gone.
void TCPClient_Socks5::Wait_Release() {
    m_tunnel.tunnel_disconnect();
    TCPClient::Wait_Release();
}

int32_t TCPClient_Socks5::Fail(const char* text) {
    // Reads the socket error before Release, whose socket calls could replace it, so the log names
    // the failed step's error.
    int err = WSAGetLastError();
    Release();
    WipeLogin();
    if (err) Debug("TCPClient_Socks5::Init() socket error 0x%x", unsigned(err));
    return ZRet(ZFAIL, "%s", text);
}

int32_t TCPClient_Socks5::Established() {
    WipeLogin();
    if (!SetKeepAlive()) return Fail("TCPClient_Socks5::Init() set keepalive fail!");
    if (m_worker) m_worker->PostConnectionEvent(TRANSPORT_CONNECTED, 0);
    // FLAG_CONNECTED must be set before the thread starts, because the receive loop stops as soon
    // as it finds the flag clear.
    m_flags |= FLAG_CONNECTED;
    if (!StartReceiveThread()) {
        Release();
        return ZRet(ZFAIL, "TCPClient_Socks5::Init() Create main thread fail!");
    }
    m_flags |= FLAG_THREAD;
    return 0;
}

int32_t TCPClient_Socks5::Init(sockaddr_in& server, _SOCKS_TYPE type, sockaddr_in* proxy,
                               const char* user, const char* password) {
    if (InsideReceiveThread()) return ZRet(ZFAIL, "TCPClient_Socks5::Init() called on its own receive thread!");
    // A null proxy leads here unless the type is tunnel. So from this point on, proxy is null only
    // for SOCKS_TUNNEL.
    if (!proxy && type != SOCKS_TUNNEL) return TCPClient::Init(server);

    EndPreviousConnection();
    m_type = type;
    m_replyState = 0;
    m_server = server;
    m_dest = server;

    if (type == SOCKS_HTTP || type == SOCKS_TUNNEL) {
        // The tunnel gets pointers to local copies, never to the caller's server or proxy
        // structures.
        sockaddr_in proxyCopy{}, serverCopy = server;
        if (proxy) proxyCopy = *proxy;
        if (!m_tunnel.Init(BYTE(type), proxy ? &proxyCopy : nullptr, user, password, nullptr, &serverCopy))
            return 1;
        SOCKET s = m_tunnel.tunnel_connect();
        if (s == INVALID_SOCKET) return 1;
        // ZSocket's assignment closes any different socket it held before taking this one.
        m_socket = s;  // the tunnel has handed it over and forgotten it
        m_flags |= FLAG_CREATED;
        return Established();
    }

    WipeLogin();
    m_hasLogin = user != nullptr;
    // Each part must fit with its terminating zero, because strcpy copies it into a
    // CREDENTIAL_SIZE buffer. A user without a password is refused.
    if (user && (std::strlen(user) >= CREDENTIAL_SIZE || !password || std::strlen(password) >= CREDENTIAL_SIZE))
        return ZRet(ZFAIL, "TCPClient_Socks5::Init() proxy login too long or without a password!");
    if (user) {
        std::strcpy(m_user, user);
        std::strcpy(m_password, password);
    }
    // The proxy is non-null here, since both null-proxy cases returned above.
    m_proxy = *proxy;
    m_socket.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!m_socket.IsInit()) return Fail("TCPClient_Socks5::Init() connect fail!");
    m_flags |= FLAG_CREATED;
    if (m_socket.Connect(&m_proxy, sizeof m_proxy, GetConnectTimeout()) != 0)
        return Fail("TCPClient_Socks5::Init() connect fail!");

    int32_t r = 0;
    if (type == SOCKS_V5) r = Socks5Handshake();
    else if (type == SOCKS_V4) r = Socks4Handshake();
    if (r != 0) return r;
    return Established();
}

int32_t TCPClient_Socks5::Socks5Handshake() {
    SOCKET s = m_socket.GetSocket();
    // One deadline covers every read of the handshake: method, login status and both parts of the
    // connect answer. The sends take no deadline.
    uint64_t deadline = Cormish::DeadlineIn(m_handshakeTimeoutMs);
    uint8_t greeting[4];
    size_t n = Socks5Greeting(greeting, m_hasLogin);
    if (Cormish::SendAll(s, greeting, int(n)) != int(n)) return Fail("TCPClient_Socks5::Init() socks5 send greeting fail!");
    uint8_t method[2];
    if (Cormish::RecvExact(s, method, 2, deadline) != 2) return Fail("TCPClient_Socks5::Init() recv socks5 method fail!");
    switch (Socks5CheckMethod(method, m_hasLogin)) {
    case SocksMethod::NoAuth: break;
    case SocksMethod::UserPassword: {
        std::string login;
        if (!Socks5LoginRequest(login, m_user, m_password)) return Fail("TCPClient_Socks5::Init() socks5 login too long!");
        bool sent = Cormish::SendAll(s, login.data(), int(login.size())) == int(login.size());
        // The login is wiped right after sending, whether or not the send succeeded.
        platform::WipeString(login);
        if (!sent) return Fail("TCPClient_Socks5::Init() socks5 send login fail!");
        uint8_t status[2];
        if (Cormish::RecvExact(s, status, 2, deadline) != 2) return Fail("TCPClient_Socks5::Init() recv socks5 login fail!");
        if (!Socks5CheckLogin(status)) return Fail("TCPClient_Socks5::Init() socks5 login refused!");
        break;
    }
    case SocksMethod::Refused: return Fail("TCPClient_Socks5::Init() socks5 no acceptable method!");
    case SocksMethod::Bad: return Fail("TCPClient_Socks5::Init() socks5 bad method answer!");
    }
    uint8_t req[10];
    Socks5ConnectRequest(req, m_dest);
    if (Cormish::SendAll(s, req, sizeof req) != int(sizeof req)) return Fail("TCPClient_Socks5::Init() socks5 send connect fail!");
    uint8_t reply[5];
    if (Cormish::RecvExact(s, reply, 5, deadline) != 5) return Fail("TCPClient_Socks5::Init() recv socks5 connect fail!");
    if (!Socks5CheckConnect(reply)) return Fail("TCPClient_Socks5::Init() socks5 connect refused!");
    size_t total = Socks5ReplyLength(reply);
    // 262 is the largest domain-name answer, and it is also the size of rest. For an IPv4 answer
    // total is 10, so 5 more bytes are read.
    if (total == 0 || total > 4 + 1 + 255 + 2) return Fail("TCPClient_Socks5::Init() socks5 bad connect answer!");
    // The rest of the answer (bound address and port) is read and dropped.
    uint8_t rest[4 + 1 + 255 + 2];
    int left = int(total - 5);
    if (Cormish::RecvExact(s, rest, left, deadline) != left) return Fail("TCPClient_Socks5::Init() recv socks5 connect fail!");
    return 0;
}

int32_t TCPClient_Socks5::Socks4Handshake() {
    // All failures below call Release directly, since the login is already wiped.
    WipeLogin();  // SOCKS4 carries no login
    SOCKET s = m_socket.GetSocket();
    uint8_t req[9];
    Socks4Request(req, m_dest);
    if (Cormish::SendAll(s, req, sizeof req) != int(sizeof req)) {
        Release();
        return ZRet(ZFAIL, "TCPClient_Socks5::Init() socks4 send req1 fail!");
    }
    uint8_t reply[8];
    if (Cormish::RecvExact(s, reply, 8, Cormish::DeadlineIn(m_handshakeTimeoutMs)) != 8) {
        Release();
        return ZRet(ZFAIL, "TCPClient_Socks5::Init() recv socks4 ans1 fail!");
    }
    if (!Socks4CheckReply(reply)) {
        Release();
        return ZRet(ZFAIL, "TCPClient_Socks5::Init() socks4 ans1 fail!");
    }
    return 0;
}

}  // namespace ZNet2
