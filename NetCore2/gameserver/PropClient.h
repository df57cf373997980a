// CPropClient: the props, bank and e-pay conversation (main id 8) on the
// game-server connection. It builds the requests, parses the answers on
// the connection's receive thread into my record and its own records, and
// posts events (group 0x4006) to the game-server client's window.
//
// The game-server client owns it, feeds it every main-id-8 message, and
// hands it the connection, the prop catalogue, my record and the user
// table's lock, which guards my record's balances (bank, charm, status
// text). The result records it posts by address are kept per client and
// never change after the event (see RecordStore).
//
// Secrets (bank passwords, the e-pay card password) only travel scrambled,
// as the protocol has it: they are never logged, a text too long for its
// field is refused here (nothing sent), and the message buffer is wiped
// after the send.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ClientWorker.h"
#include "GS_UserData.h"
#include "PropManager.h"
#include "Prop_ChatQueue.h"
#include "RecordStore.h"

#include <cstddef>

namespace ZNet2 {
class NetKernel;
}

namespace PropCore {

// Requests and messages.
enum : uint8 {
    PROP_SERVER_GAMEPROPINFO = 1,
    PROP_SERVER_USERPROPINFO = 2,
    PROP_CLIENT_BUY = 3,
    PROP_SERVER_BUY_RESULT = 4,
    PROP_CLIENT_PRESENT = 5,
    PROP_SERVER_PRESENT_RESULT = 6,
    PROP_CLIENT_USE = 7,
    PROP_SERVER_USE_RESULT = 8,
    PROP_SERVER_GAMEPROPINFO_OK = 9,
    PROP_SERVER_USERPROPINFO_OK = 10,
    PROP_USE_LITTLESPEAKER = 11,
    Prop_Bank_DrawMoney = 12,
    Prop_Bank_DrawMoney_Result = 13,
    Prop_Bank_SaveMoney = 14,
    Prop_Bank_SaveMoney_Result = 15,
    Prop_Bank_ChgPsw = 16,
    Prop_Bank_ChgPsw_Result = 17,
    PROP_EPAY_CHECK_CARD = 18,
    PROP_EPAY_CHECK_CARD_RESULT = 19,
    PROP_EPAY_DO_PAY = 20,
    PROP_EPAY_DO_PAY_RESULT = 21,
    PROP_SERVER_EXCHANGE_RESULT = 22,
};

// Prop events (wParam).
enum : WPARAM {
    EV_PROP_GAMEPROPINFO_OK = 0x40060001,
    EV_PROP_USERPROPINFO_OK = 0x40060002,
    EV_PROP_BUY_RESULT = 0x40060003,      // prop << 16 | result
    EV_PROP_PRESENT_GIVEN = 0x40060004,   // a _Prop_Present_Result* (count < 0)
    EV_PROP_USE_RESULT = 0x40060005,      // prop << 16 | result
    EV_PROP_PRESENT_RESULT = 0x40060006,  // a _Prop_Present_Result*
    EV_PROP_LITTLESPEAKER = 0x40060007,
    EV_PROP_DRAWMONEY = 0x40060008,       // result
    EV_PROP_SAVEMONEY = 0x40060009,       // result
    EV_PROP_CHGPSW = 0x4006000A,          // result
    EV_PROP_CHECKCARD = 0x4006000B,       // result byte of the record
    EV_PROP_DOPAY = 0x4006000C,           // result byte of the record
    EV_PROP_EXCHANGE = 0x4006000D,        // a _Prop_Exchange_Result*
    EV_PROP_BANKPSW_SET = 0x40070004,     // the bank password was set for the first time
};

// Longest texts of the requests (characters; the fields hold one more).
// The loudspeaker's, PROP_SPEAKER_MAX_TEXT, stands beside its record
// (Prop_ChatQueue.h).
constexpr size_t PROP_BANK_PASSWORD_MAX = 16;
constexpr size_t PROP_EPAY_TEXT_MAX = 21;

// Records posted by address with the present and exchange events.
struct VARNICK25_API _Prop_Present_Result {
    uint32 dwUserID;
    uint16 wPropID;
    int16 sCount;
    uint8 byResult;
};
struct VARNICK25_API _Prop_Exchange_Result {
    uint16 wPropID;
    int16 sCount;
    uint32 dwValue;
    uint16 wValue;
    uint8 byResult;
};

#pragma pack(push, 1)
// The e-pay answers; every text is terminated within its field.
struct VARNICK25_API _Prop_Epay_CheckCard_Result {
    uint32 dwUserID;
    uint8 reserved4[4];
    char szCardNo[22];
    char szNickName[37];
    uint8 byResult;       // posted with the event
    char szText[160];
};
struct VARNICK25_API _Prop_Epay_DoPay_Result {
    uint32 dwUserID;
    uint8 reserved4[4];
    char szCardNo[22];
    uint8 reserved30[8];
    uint8 byResult;       // posted with the event
    char szText[160];
};
#pragma pack(pop)
static_assert(sizeof(_Prop_Epay_CheckCard_Result) == 228, "card-check result is 228 bytes");
static_assert(offsetof(_Prop_Epay_CheckCard_Result, byResult) == 67, "card-check result byte at 67");
static_assert(sizeof(_Prop_Epay_DoPay_Result) == 199, "payment result is 199 bytes");
static_assert(offsetof(_Prop_Epay_DoPay_Result, byResult) == 38, "payment result byte at 38");

class VARNICK25_API CPropClient : public NetCore2::ClientWorker {
public:
    CPropClient(HWND window, UINT messageNumber, CPropManager* manager);
    virtual ~CPropClient();
    CPropClient(const CPropClient&) = delete;
    CPropClient& operator=(const CPropClient&) = delete;

    void SetNetKernel(ZNet2::NetKernel* connection) { m_kernel = connection; }
    void SetPropManager(CPropManager* manager) { m_manager = manager; }
    // My record and the lock that guards it (the user table's).
    void SetMyData(NetCore2::GS_MyData* me, ZCriticalSection* lock) {
        m_me = me;
        m_meLock = lock;
    }

    // Main id 8 only; others answer 0x80000001.
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    void PeerCut(void* peer) override {}

    // Requests: ZOK when handed to the connection; VARNICK_E_INVALIDARG
    // (nothing sent) for a text too long for its field; ZFAIL without a
    // connection.
    int32 BuyProp(uint16 prop, int16 count);
    int32 PresentProp(DWORD toUser, uint16 prop, int16 count);
    int32 UseProp(uint16 prop, int16 count);
    int32 SendLittleSpeakerData(const char* text, uint8 r, uint8 g, uint8 b);  // at most PROP_SPEAKER_MAX_TEXT
    int32 SendMsg_DrawMoney(int32 amount, const char* password);
    int32 SendMsg_SaveMoney(int32 amount);
    int32 SendMsg_BankChgPsw(const char* oldPassword, const char* newPassword);
    int32 SendMsg_EpayCheckCard(DWORD card, int32 amount, const char* password);
    int32 SendMsg_EpayDoPay(DWORD card, int32 amount, const char* password);

    // The loudspeaker queue: 0, or 0x80004005 when empty. The window reads
    // until it is empty (Prop_ChatQueue.h says why).
    int32 ReadLittleSpeaker(_Prop_Use_LittleSpeaker& out) { return m_speakers.ReadData(out); }
    int32 DelHeadLittleSpeaker() { return m_speakers.DelHead(); }

    // The last e-pay answers (the records change with the next answer;
    // the copying getters read them under the client's lock).
    const _Prop_Epay_CheckCard_Result* GetLastEpayCheckCardResultLP() const { return &m_checkCard; }
    const _Prop_Epay_DoPay_Result* GetLastEpayDoPayResultLP() const { return &m_doPay; }
    void GetLastEpayCheckCardResult(_Prop_Epay_CheckCard_Result& out);
    void GetLastEpayDoPayResult(_Prop_Epay_DoPay_Result& out);
    const uint32& GetLastPresentUserID() const { return m_lastPresentUser; }

private:
    int32 SizeError(void* peer, const char* text);
    int32 SendEpay(uint8 assistant, DWORD card, int32 amount, const char* password);

    ZNet2::NetKernel* m_kernel = nullptr;
    CPropManager* m_manager;
    NetCore2::GS_MyData* m_me = nullptr;
    ZCriticalSection* m_meLock = nullptr;
    Prop_ChatQueue m_speakers;
    ZCriticalSection m_lock;  // the result records below
    _Prop_Epay_CheckCard_Result m_checkCard{};
    _Prop_Epay_DoPay_Result m_doPay{};
    uint32 m_lastPresentUser = 0;
    NetCore2::RecordStore<_Prop_Present_Result> m_presents;
    NetCore2::RecordStore<_Prop_Exchange_Result> m_exchanges;
};

}  // namespace PropCore
