/*
 * Sends the three head-only request messages on the configured main id and assistant base. It
 * turns the server's three relayed replies into window events, which OnClientMsg later maps back
 * onto the virtual handlers. A session set through SetGameModule is needed to send, to report a
 * bad size and to post events.
 */
#include "UserRequestMsg_Client.h"

#include "Base/ZDebug.h"
#include "GSC_GameModule.h"
#include "MsgReader.h"

namespace NetCore2 {

UserRequestMsg_Client::UserRequestMsg_Client(BYTE mainId, BYTE assistantBase, DWORD eventBase)
    : m_mainId(mainId), m_assistantBase(assistantBase), m_eventBase(eventBase) {}

int32 UserRequestMsg_Client::SendMsg_EmptyMsg(void* /*peer*/, BYTE assistant) {
    if (!m_session) return ZFAIL;
    return m_session->SendEmpty(m_mainId, assistant);
}

int32 UserRequestMsg_Client::Request() { return SendMsg_EmptyMsg(nullptr, m_assistantBase); }
int32 UserRequestMsg_Client::NotAgree() { return SendMsg_EmptyMsg(nullptr, static_cast<BYTE>(m_assistantBase + 1)); }
int32 UserRequestMsg_Client::Agree() { return SendMsg_EmptyMsg(nullptr, static_cast<BYTE>(m_assistantBase + 2)); }

int32 UserRequestMsg_Client::HandleMessage(void* msg, int len, void* peer, void* /*kernel*/) {
    MsgView view(msg, len);
    // Only the low six bits of the stored main id take part in the compare.
    if (!view.IsValid() || view.MainID() != (m_mainId & 0x3F)) return ZMSG_OTHERMAIN;
    // With assistant base 10, assistants 13, 14 and 15 give 0, 1 and 2. These index the error
    // texts and are added to the event base.
    const int which = static_cast<int>(view.AssistantID()) - (m_assistantBase + 3);
    if (which < 0 || which > 2) return ZMSG_NOHANDLER;
    if (view.GetSize() != 4) {
        static const char* const kTexts[] = {
            "UserRequestMsg_Client::HandleMessage() Invalid data size(_CM_REQUEST)!",
            "UserRequestMsg_Client::HandleMessage() Invalid data size(_CM_NOT_AGR)!",
            "UserRequestMsg_Client::HandleMessage() Invalid data size(_CM_AGR)!",
        };
        // Without a session, the error text goes through ZRet instead.
        return m_session ? m_session->Error(peer, ZFAIL, kTexts[which]) : ZRet(ZFAIL, "%s", kTexts[which]);
    }
    if (m_session) m_session->PostEvent(m_eventBase + static_cast<DWORD>(which), 0);
    return ZOK;
}

int32 UserRequestMsg_Client::OnClientMsg(DWORD wParam, DWORD /*lParam*/) {
    if (wParam == m_eventBase) return UserRequest();
    if (wParam == m_eventBase + 1) return UserNotRequest();
    if (wParam == m_eventBase + 2) return UserAgreeRequest();
    return 0;
}

}  // namespace NetCore2
