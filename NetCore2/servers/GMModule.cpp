/*
 * Decodes the game-master messages of the main-server connection and builds this channel's
 * outgoing requests. HandleMessage checks each message's size and stores a game-master message in
 * the GM_Message member. Only then does it post its event, so the event's handler reads the new
 * fields. SendMsg_Request asks for the next message, and Upload sends a report over a game-server
 * connection.
 */
#include "GMModule.h"

#include "Base/ZDebug.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "ServerData.h"
#include "ZNet2/NetKernel.h"

#include <cstring>

namespace NetCore2 {

void GM_Message::Clear() {
    m_id = 0;
    m_value = 0;
    m_userId = 0;
    m_value2 = 0;
    m_type = 0;
    // Zeroing the whole buffer makes GetInfo return an empty text before the first message
    // arrives.
    std::memset(m_text, 0, sizeof m_text);
}

void GM_Message::Set(uint32 id, uint16 value, const uint32& userId, const uint32& value2, uint8 type,
                     const char* text) {
    m_id = id;
    m_value = value;
    m_userId = userId;
    m_value2 = value2;
    m_type = type;
    // A null text leaves the previous text in place while the other five fields change.
    if (text) CopyField(m_text, sizeof m_text, text);
}

int32 GMModule_MSClient::Error(void* peer, int32 code, const char* text) {
    if (m_kernel) return m_kernel->Error(peer, code, text);
    return ZRet(code, "%s", text);
}

int32 GMModule_MSClient::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView v(msg, len);
    if (!v.IsValid()) return Error(peer, ZFAIL, "GMModule_MSClient::HandleMessage() invalid msg head!");
    if (v.MainID() != MAINID_GMMODULE) return ZMSG_OTHERMAIN;
    const int size = v.GetSize();
    const MsgReader& r = v.Reader();
    switch (v.AssistantID()) {
    case GM_MODULE_NOTIFY:
        if (size != 4)
            return Error(peer, ZFAIL, "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_NOTIFY) !");
        Notify(EV_GM_NOTIFY, 0);
        return 0;
    case GM_MODULE_GMMSG: {
        // The fixed fields, then a text whose zero lies inside the message.
        if (size <= GMMSG_TEXT_OFFSET || size > GMMSG_MAX || r.FindZero(GMMSG_TEXT_OFFSET) < 0)
            return Error(peer, ZFAIL, "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_GMMSG) !");
        uint32 id = 0, userId = 0, value2 = 0;
        uint16 value = 0;
        uint8 type = 0;
        char text[GM_Message::TEXT_SIZE];
        // After the 4-byte head: u32 at 4, u16 at 8, u32 at 10 and 14, u8 at 18, and the text from
        // 19. A 275-byte message leaves at most 256 text bytes, which fit the 259-byte buffer with
        // the zero.
        r.U32(4, id);
        r.U16(8, value);
        r.U32(10, userId);
        r.U32(14, value2);
        r.U8(18, type);
        r.Text(GMMSG_TEXT_OFFSET, size - GMMSG_TEXT_OFFSET, text, sizeof text);
        m_msg.Set(id, value, userId, value2, type, text);
        Notify(EV_GM_MESSAGE, 0);
        return 0;
    }
    case GM_MODULE_EMPTY:
        if (size != 4)
            return Error(peer, ZFAIL,
                         "GMModule_MSClient::HandleMessage_Client() invalid msg size (GM_MODULE_EMPTY) !");
        Notify(EV_GM_EMPTY, 0);
        return 0;
    default:
        return Error(peer, ZMSG_NOHANDLER, "GMModule_MSClient::HandleMessage() undefine msg ID!");
    }
}

void GMModule_MSClient::SendMsg_Request() { MsgBuilder(MAINID_GMMODULE, GM_MODULE_REQUEST).SendTo(m_kernel); }

int32 GMModule_GSClient::Upload(const uint32& a, const uint32& b, uint8 value, const char* text) {
    // 1426 text bytes plus the zero, the 4-byte head and the 9 bytes of a, b and value give at
    // most 1440 bytes.
    if (text && std::strlen(text) > MAX_UPLOAD_TEXT)
        return ZRet(VARNICK_E_INVALIDARG, "GMModule_GSClient::Upload() text too long!");
    MsgBuilder m(MAINID_GMMODULE, GM_MODULE_UPLOAD);
    if (!(m.U32(a) && m.U32(b) && m.U8(value) && m.TextZ(text)))
        return ZRet(VARNICK_E_INVALIDARG, "GMModule_GSClient::Upload() text too long!");
    m.SendTo(m_kernel);
    return ZOK;
}

}  // namespace NetCore2
