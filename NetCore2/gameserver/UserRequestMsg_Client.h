// UserRequestMsg_Client: a three-message ask / refuse / agree exchange
// between players, on a main id and assistant ids of a game module's
// choosing, carried through a room session.
//
// Requests send base + 0, + 1, + 2 (head only). The server's relays base + 3
// (a request), + 4 (a refusal) and + 5 (an agreement), each exactly 4 bytes,
// are posted to the session's window as event base + 0, + 1, + 2; the
// window hands them back to OnClientMsg, which calls the virtuals.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "GS_UserData.h"
#include "platform/Types.h"

namespace NetCore2 {

class GSC_GameModule;

class VARNICK25_API UserRequestMsg_Client {
public:
    UserRequestMsg_Client(BYTE mainId, BYTE assistantBase, DWORD eventBase);
    UserRequestMsg_Client(const UserRequestMsg_Client&) = default;
    UserRequestMsg_Client& operator=(const UserRequestMsg_Client&) = default;
    virtual ~UserRequestMsg_Client() = default;

    virtual bool CanRequest(GS_UserData* user) { return true; }
    virtual int32 UserRequest() { return 0; }
    virtual int32 UserNotRequest() { return 0; }
    virtual int32 UserAgreeRequest() { return 0; }

    // The room session the exchange goes through (the owner sets it).
    void SetGameModule(GSC_GameModule* session) { m_session = session; }
    GSC_GameModule* GetGameModule() const { return m_session; }
    void Clear() { m_state = 0; }
    int32 GetState() const { return m_state; }
    void SetState(int32 state) { m_state = state; }

    // ZOK when sent; ZFAIL without a session or when it cannot send.
    int32 Request();
    int32 NotAgree();
    int32 Agree();

    int32 HandleMessage(void* msg, int len, void* peer, void* kernel);
    // The window hands back the events HandleMessage posted: the event base
    // or one of the two after it, with the value 0. Kept at 32 bits, the
    // exported signature game modules call: every lobby event code is 32
    // bits wide (group << 16 | event), and this exchange's value is never
    // read, so nothing it posts is cut.
    int32 OnClientMsg(DWORD wParam, DWORD lParam);

private:
    int32 SendMsg_EmptyMsg(void* peer, BYTE assistant);

    BYTE m_mainId;
    BYTE m_assistantBase;
    DWORD m_eventBase;
    GSC_GameModule* m_session = nullptr;
    int32 m_state = 0;
};

}  // namespace NetCore2
