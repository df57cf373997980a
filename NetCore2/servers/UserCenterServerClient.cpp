/*
 * Asks the user center for a server and proxy address and keeps the last answer. RequestServer
 * sends the request over the client's connection. HandleMessage runs on the receive thread: it
 * stores the 18-byte answer under m_lock and then posts an event, after which the owner reads the
 * getters. The client either owns a SOCKS5 connection or speaks over one it is given.
 */
#include "UserCenterServerClient.h"

#include "Base/ZDebug.h"
#include "Base/ZThreadSystem.h"
#include "MsgBuilder.h"
#include "MsgReader.h"

#include <cstdlib>
#include <new>

namespace NetCore2 {

namespace {

ZNet2::TCPClient_Socks5* NewConnection(ZNet2::MsgWorker* worker) {
    // A failed allocation is logged and the process aborts, so the owning constructor never yields
    // a client without a connection.
    auto* c = new (std::nothrow) ZNet2::TCPClient_Socks5(worker);
    if (!c) {
        ZRet(ZFAIL, "m_pClient != NULL");
        std::abort();
    }
    return c;
}

}  // namespace

UserCenterServerClient::UserCenterServerClient(HWND window, UINT messageNumber)
    : ClientWorker(window, messageNumber), m_pClient(NewConnection(this)), m_kernel(m_pClient.get()) {}

UserCenterServerClient::UserCenterServerClient(HWND window, UINT messageNumber, ZNet2::NetKernel* connection)
    : ClientWorker(window, messageNumber), m_kernel(connection) {}

UserCenterServerClient::~UserCenterServerClient() {
    // No handler may run on a half-destroyed client: join the receive thread
    // while every member is still whole.
    if (m_pClient) m_pClient->Wait_Release();
}

int32 UserCenterServerClient::Init(ZThreadSystem* system, sockaddr_in& server,
                                   ZNet2::TCPClient_Socks5::_SOCKS_TYPE type, sockaddr_in* proxy, const char* user,
                                   const char* password) {
    if (!m_pClient) return ZRet(ZFAIL, "UserCenterServerClient::Init() no connection!");
    m_pClient->SetThreadSystem(system);
    return m_pClient->Init(server, type, proxy, user, password);
}

int32 UserCenterServerClient::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView v(msg, len);
    if (!v.IsValid()) return ZRet(ZFAIL, "UserCenterServerClient::HandleMessage() invalid msg head!");
    if (v.MainID() != MAINID_USERCENTER)
        return ZRet(ZMSG_OTHERMAIN, "UserCenterServerClient::HandleMessage() invalid MainID!");
    if (v.AssistantID() != UCS_SERVERADDR)
        return ZRet(ZMSG_NOHANDLER, "UserCenterServerClient::HandleMessage() undefine msg ID!");
    // The answer spans 18 bytes: ip at 4, port at 8, proxy ip at 10, proxy port at 14 and proxy
    // type at 16, ending at byte 18.
    if (v.GetSize() != SERVERADDR_SIZE)
        return ZRet(ZFAIL, "UserCenterServerClient::HandleMessage() Invalid data size(UCS_SERVERADDR)!");
    const MsgReader& r = v.Reader();
    {
        // One answer is written as a whole under the lock. Each getter locks on its own, so
        // reading several getters while a second answer arrives can mix the two answers.
        ZAutoLock hold(m_lock);
        r.U32(4, m_ip);
        r.U16(8, m_port);
        r.U32(10, m_proxyIp);
        r.U16(14, m_proxyPort);
        r.U16(16, m_proxyType);
    }
    // Posted only after the lock is released.
    Notify(EV_UCS_SERVERADDR, 0);
    return 0;
}

void UserCenterServerClient::PeerCut(void* peer) { NotifyConnectionEvent(EV_UCS_CUT, 0); }

void UserCenterServerClient::RequestServer() {
    MsgBuilder m(MAINID_USERCENTER, UCS_REQUESTSERVER);
    (void)m.U16(2);
    m.SendTo(m_kernel);
}

int UserCenterServerClient::SendMsg(void* peer, void* message, int size) {
    // Returns 0 without sending when there is no kernel.
    return m_kernel ? m_kernel->SendMsg(peer, message, size) : 0;
}

uint32 UserCenterServerClient::GetIP() {
    ZAutoLock hold(m_lock);
    return m_ip;
}

uint16 UserCenterServerClient::GetPort() {
    ZAutoLock hold(m_lock);
    return m_port;
}

uint32 UserCenterServerClient::GetProxyIP() {
    ZAutoLock hold(m_lock);
    return m_proxyIp;
}

uint16 UserCenterServerClient::GetProxyPort() {
    ZAutoLock hold(m_lock);
    return m_proxyPort;
}

uint16 UserCenterServerClient::GetProxyTypeRaw() {
    ZAutoLock hold(m_lock);
    return m_proxyType;
}

ZNet2::TCPClient_Socks5::_SOCKS_TYPE UserCenterServerClient::GetProxyType() {
    uint16 raw = GetProxyTypeRaw();
    // Values up to SOCKS_TUNNEL are cast as they are.
    if (raw > ZNet2::TCPClient_Socks5::SOCKS_TUNNEL) return ZNet2::TCPClient_Socks5::SOCKS_NONE;
    return static_cast<ZNet2::TCPClient_Socks5::_SOCKS_TYPE>(raw);
}

void UserCenterServerClient::Release() {
    if (m_pClient) m_pClient->Release();
}

void UserCenterServerClient::Wait_Release() {
    if (m_pClient) m_pClient->Wait_Release();
}

}  // namespace NetCore2
