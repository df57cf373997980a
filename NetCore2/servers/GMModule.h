// The game-master channel (main id 5), carried on two connections: on the
// main-server connection GMModule_MSClient receives notices and game-master
// messages and asks for the next one; on a game-server connection
// GMModule_GSClient uploads a user's report. Both are sub-clients: they
// share their owner's connection and are fed by the owner's HandleMessage.
#pragma once

#include "Varnick25Api.h"

#include "ClientWorker.h"
#include "NetCoreDefs.h"

namespace ZNet2 {
class NetKernel;
}

namespace NetCore2 {

enum : uint8 {
    GM_MODULE_UPLOAD = 1,
    GM_MODULE_NOTIFY = 32,
    GM_MODULE_REQUEST = 48,
    GM_MODULE_GMMSG = 64,
    GM_MODULE_EMPTY = 65,
};

// The last game-master message received.
class VARNICK25_API GM_Message {
public:
    static constexpr int TEXT_SIZE = 259;

    GM_Message() { Clear(); }
    void Clear();
    // Stores all six; the text only when given (cut to 258 bytes).
    void Set(uint32 id, uint16 value, const uint32& userId, const uint32& value2, uint8 type, const char* text);

    uint32 GetMsgID() const { return m_id; }
    uint16 GetValue() const { return m_value; }
    uint32 GetUserID() const { return m_userId; }
    uint32 GetValue2() const { return m_value2; }
    uint8 GetMsgType() const { return m_type; }
    const char* GetInfo() const { return m_text; }

private:
    uint32 m_id;
    uint16 m_value;
    uint32 m_userId;
    uint32 m_value2;
    uint8 m_type;
    char m_text[TEXT_SIZE];
};

class VARNICK25_API GMModule_MSClient : public ClientWorker {
public:
    // Fixed fields of a game-master message before its text.
    static constexpr int GMMSG_TEXT_OFFSET = 19;
    static constexpr int GMMSG_MAX = 275;

    GMModule_MSClient(HWND window, UINT messageNumber) : ClientWorker(window, messageNumber) {}
    GMModule_MSClient(const GMModule_MSClient&) = default;
    GMModule_MSClient& operator=(const GMModule_MSClient&) = default;
    virtual ~GMModule_MSClient() = default;

    void SetNetKernel(ZNet2::NetKernel* connection) { m_kernel = connection; }

    // Main id 5 only (other main ids answer 0x80000001 without a log).
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    void PeerCut(void* peer) override {}

    // The stored message; written on the receive thread before the event.
    GM_Message& GetGMMsg() { return m_msg; }
    // Head-only request for the next waiting message (main 5, assistant 48).
    void SendMsg_Request();

private:
    int32 Error(void* peer, int32 code, const char* text);

    ZNet2::NetKernel* m_kernel = nullptr;
    GM_Message m_msg;
};

class VARNICK25_API GMModule_GSClient : public ClientWorker {
public:
    // The longest report text: the message stays within 1440 bytes.
    static constexpr size_t MAX_UPLOAD_TEXT = 1440 - 14;

    GMModule_GSClient(HWND window, UINT messageNumber) : ClientWorker(window, messageNumber) {}
    GMModule_GSClient(const GMModule_GSClient&) = default;
    GMModule_GSClient& operator=(const GMModule_GSClient&) = default;
    virtual ~GMModule_GSClient() = default;

    void SetNetKernel(ZNet2::NetKernel* connection) { m_kernel = connection; }

    // Reads nothing: every message answers 0.
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override { return 0; }
    void PeerCut(void* peer) override {}

    // Main 5, assistant 1: u32 a, u32 b, u8 value, the text with its zero
    // (empty when null). ZOK, or VARNICK_E_INVALIDARG (nothing sent) for a
    // text over MAX_UPLOAD_TEXT bytes.
    int32 Upload(const uint32& a, const uint32& b, uint8 value, const char* text);

private:
    ZNet2::NetKernel* m_kernel = nullptr;
};

}  // namespace NetCore2
