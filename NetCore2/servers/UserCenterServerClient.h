// UserCenterServerClient: asks the balance server (the user center, main id
// 6) which main server and which proxy the lobby should use. One request,
// one answer; the owner (the lobby frame, WM_USER+226) sends RequestServer
// on the connected event and reads the getters on 0x40050000.
//
// The answer is not authenticated: it comes from whoever answers at the
// balance server's address, so an owner should check the named server and
// proxy against its own configuration before it trusts them. A proxy type
// outside the known ones reads as SOCKS_NONE (GetProxyTypeRaw keeps the
// value as received).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "ClientWorker.h"
#include "NetCoreDefs.h"
#include "ZNet2/TCPClient_Socks5.h"

#include <memory>

class ZThreadSystem;

namespace NetCore2 {

enum : uint8 {
    UCS_REQUESTSERVER = 1,
    UCS_SERVERADDR = 48,
};

class VARNICK25_API UserCenterServerClient : public ClientWorker {
public:
    static constexpr int SERVERADDR_SIZE = 18;

    // Creates the client's own connection.
    UserCenterServerClient(HWND window, UINT messageNumber);
    // Speaks over `connection`, which the client neither owns nor releases
    // (for tests and tools that feed HandleMessage themselves).
    UserCenterServerClient(HWND window, UINT messageNumber, ZNet2::NetKernel* connection);
    // Closes the connection and waits for its receive thread, then frees it.
    virtual ~UserCenterServerClient();
    UserCenterServerClient(const UserCenterServerClient&) = delete;
    UserCenterServerClient& operator=(const UserCenterServerClient&) = delete;

    // Puts the connection's thread on `system`, then connects (the
    // connection's result unchanged; 0x80004005 without an own connection).
    virtual int32 Init(ZThreadSystem* system, sockaddr_in& server, ZNet2::TCPClient_Socks5::_SOCKS_TYPE type,
                       sockaddr_in* proxy, const char* user, const char* password);

    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    // Posts 0x40050001.
    void PeerCut(void* peer) override;

    // Head (size 6, main 6, assistant 1) and a u16 of value 2.
    void RequestServer();

    uint32 GetIP();
    uint16 GetPort();
    uint32 GetProxyIP();
    uint16 GetProxyPort();
    ZNet2::TCPClient_Socks5::_SOCKS_TYPE GetProxyType();
    uint16 GetProxyTypeRaw();
    // The own connection; null for a client built over another connection.
    ZNet2::TCPClient_Socks5* GetNetKernel() const { return m_pClient.get(); }

    void Release();
    void Wait_Release();

protected:
    int SendMsg(void* peer, void* message, int size);

private:
    std::unique_ptr<ZNet2::TCPClient_Socks5> m_pClient;
    ZNet2::NetKernel* m_kernel;
    ZCriticalSection m_lock;  // the answer, written on the receive thread
    uint32 m_ip = 0;
    uint16 m_port = 0;
    uint32 m_proxyIp = 0;
    uint16 m_proxyPort = 0;
    uint16 m_proxyType = 0;
};

}  // namespace NetCore2
