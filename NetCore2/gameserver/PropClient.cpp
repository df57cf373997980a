/*
 * Builds the prop, bank and e-pay requests of main id MAINID_PROP and parses the server's answers
 * for CPropClient. Each request writes its fields into a MsgBuilder and hands it to the connection
 * set by SetNetKernel. Text lengths are checked first, so a refused text sends nothing.
 * HandleMessage checks each answer's size for its assistant id. It then updates my record under
 * the lock from SetMyData, or the client's own result records under m_lock, and posts an event.
 * Notify is called only after these locks are released.
 */
#include "PropClient.h"

#include "Base/ZDebug.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "NetCoreDefs.h"
#include "ZNet2/NetKernel.h"

#include <cstring>
#include <string>

namespace PropCore {

using NetCore2::MsgBuilder;
using NetCore2::MsgReader;
using NetCore2::MsgView;

namespace {

// Holds the lock that guards my record, when there is one.
class MeGuard {
public:
    // A null lock (no SetMyData yet) makes the guard do nothing, so callers still check m_me
    // themselves.
    explicit MeGuard(ZCriticalSection* cs) : m_cs(cs) {
        if (m_cs) m_cs->Lock();
    }
    ~MeGuard() {
        if (m_cs) m_cs->Unlock();
    }
    MeGuard(const MeGuard&) = delete;
    MeGuard& operator=(const MeGuard&) = delete;

private:
    ZCriticalSection* m_cs;
};

// A null text counts as fitting. strnlen reads at most max + 1 characters, so an unterminated
// buffer is not scanned past that. With max 16, a 17-character text gives 17 > 16 and is refused.
bool TooLong(const char* text, size_t max) { return text && strnlen(text, max + 1) > max; }

// Works for any record with fixed szCardNo and szText arrays. It forces a terminator into the last
// byte of each, whatever the wire bytes held.
template <class R>
void TerminateTexts(R& r) {
    r.szCardNo[sizeof r.szCardNo - 1] = '\0';
    r.szText[sizeof r.szText - 1] = '\0';
}

}  // namespace

// m_kernel starts null; until SetNetKernel runs, every request's SendTo has no connection and the
// request returns ZFAIL.
CPropClient::CPropClient(HWND window, UINT messageNumber, CPropManager* manager)
    : ClientWorker(window, messageNumber), m_manager(manager) {}

CPropClient::~CPropClient() = default;

// ---- requests ----

int32 CPropClient::BuyProp(uint16 prop, int16 count) {
    MsgBuilder m(NetCore2::MAINID_PROP, PROP_CLIENT_BUY);
    // The signed count goes out as its 16-bit two's-complement pattern, so -1 is sent as 0xFFFF.
    if (!m.U16(prop) || !m.U16(static_cast<uint16>(count))) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::PresentProp(DWORD toUser, uint16 prop, int16 count) {
    MsgBuilder m(NetCore2::MAINID_PROP, PROP_CLIENT_PRESENT);
    if (!m.U32(toUser) || !m.U16(prop) || !m.U16(static_cast<uint16>(count))) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::UseProp(uint16 prop, int16 count) {
    MsgBuilder m(NetCore2::MAINID_PROP, PROP_CLIENT_USE);
    if (!m.U16(prop) || !m.U16(static_cast<uint16>(count))) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendLittleSpeakerData(const char* text, uint8 r, uint8 g, uint8 b) {
    if (TooLong(text, PROP_SPEAKER_MAX_TEXT))
        return ZRet(NetCore2::VARNICK_E_INVALIDARG, "CPropClient::SendLittleSpeakerData() text too long");
    MsgBuilder m(NetCore2::MAINID_PROP, PROP_USE_LITTLESPEAKER);
    // Fixed leading fields come first, then one byte per colour, then the text with its
    // terminator.
    if (!m.U32(0) || !m.U16(3) || !m.U8(r) || !m.U8(g) || !m.U8(b) || !m.TextZ(text)) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendMsg_DrawMoney(int32 amount, const char* password) {
    if (TooLong(password, PROP_BANK_PASSWORD_MAX))
        return ZRet(NetCore2::VARNICK_E_INVALIDARG, "CPropClient::SendMsg_DrawMoney() password too long");
    MsgBuilder m(NetCore2::MAINID_PROP, Prop_Bank_DrawMoney);
    // The password travels in a fixed 20-byte field. The check above keeps it to 16 characters.
    if (!m.U32(static_cast<uint32>(amount)) || !m.Field(password, 20)) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendMsg_SaveMoney(int32 amount) {
    MsgBuilder m(NetCore2::MAINID_PROP, Prop_Bank_SaveMoney);
    if (!m.U32(static_cast<uint32>(amount))) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendMsg_BankChgPsw(const char* oldPassword, const char* newPassword) {
    if (TooLong(oldPassword, PROP_BANK_PASSWORD_MAX) || TooLong(newPassword, PROP_BANK_PASSWORD_MAX))
        return ZRet(NetCore2::VARNICK_E_INVALIDARG, "CPropClient::SendMsg_BankChgPsw() password too long");
    MsgBuilder m(NetCore2::MAINID_PROP, Prop_Bank_ChgPsw);
    if (!m.Field(oldPassword, 20) || !m.Field(newPassword, 20)) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendEpay(uint8 assistant, DWORD card, int32 amount, const char* password) {
    if (TooLong(password, PROP_EPAY_TEXT_MAX))
        return ZRet(NetCore2::VARNICK_E_INVALIDARG, "CPropClient::SendMsg_Epay() card text too long");
    // The assistant id is the caller's, so check-card and do-pay share this body: card, amount,
    // then a 22-byte password field (at most 21 characters).
    MsgBuilder m(NetCore2::MAINID_PROP, assistant);
    if (!m.U32(card) || !m.U32(static_cast<uint32>(amount)) || !m.Field(password, 22)) return ZFAIL;
    return m.SendTo(m_kernel) ? ZOK : ZFAIL;
}

int32 CPropClient::SendMsg_EpayCheckCard(DWORD card, int32 amount, const char* password) {
    // Only the assistant id differs from the do-pay request.
    return SendEpay(PROP_EPAY_CHECK_CARD, card, amount, password);
}

int32 CPropClient::SendMsg_EpayDoPay(DWORD card, int32 amount, const char* password) {
    return SendEpay(PROP_EPAY_DO_PAY, card, amount, password);
}

void CPropClient::GetLastEpayCheckCardResult(_Prop_Epay_CheckCard_Result& out) {
    // The same lock HandleMessage holds while it replaces the record, so the copy is never half
    // old, half new.
    ZAutoLock g(m_lock);
    out = m_checkCard;
}

void CPropClient::GetLastEpayDoPayResult(_Prop_Epay_DoPay_Result& out) {
    ZAutoLock g(m_lock);
    out = m_doPay;
}

// ---- messages ----

int32 CPropClient::SizeError(void* peer, const char* text) {
    // With a connection, the size fault is reported through the kernel against the peer that sent
    // it. Without one, it only becomes a ZRet result.
    if (m_kernel) return m_kernel->Error(peer, ZFAIL, text);
    return ZRet(ZFAIL, "%s", text);
}

int32 CPropClient::HandleMessage(void* msg, int len, void* peer, void* /*kernel*/) {
    MsgView view(msg, len);
    // A message of another main id, or one that fails MsgView's checks, is left for the owner's
    // other handlers.
    if (!view.IsValid() || view.MainID() != NetCore2::MAINID_PROP) return ZMSG_OTHERMAIN;
    const MsgReader& in = view.Reader();
    const int size = view.GetSize();
    const uint8 id = view.AssistantID();
    // The two wordings differ only by invalidData: the bank and e-pay cases pass true.
    auto bad = [&](const char* name, bool invalidData) {
        std::string t = invalidData ? std::string("CPropClient::HandleMessage() Invalid data size(") + name + ")!"
                                    : std::string("CPropClient::HandleMessage() invalid msg size (") + name + ") !";
        return SizeError(peer, t.c_str());
    };
    // These read helpers ignore the reader's status; each value starts at 0 before the read.
    auto u8 = [&](int o) { uint8 v = 0; in.U8(o, v); return v; };
    auto u16 = [&](int o) { uint16 v = 0; in.U16(o, v); return v; };
    auto u32 = [&](int o) { uint32 v = 0; in.U32(o, v); return v; };
    // Without a prop catalogue, expiry sums use no database-time offset.
    const double dbDiff = m_manager ? m_manager->GetDbTimeMinusGSTime() : 0.0;

    switch (id) {
    case PROP_SERVER_GAMEPROPINFO: {
        // Entries are 2-byte prop ids from offset 4. A size of 9 gives ids at offsets 4 and 6, and
        // the odd byte at 8 is skipped by the loop bound.
        if (size < 6 || size > 1440) return bad("PROP_SERVER_GAMEPROPINFO", false);
        if ((size - 4) % 2) Debug("CPropClient: PROP_SERVER_GAMEPROPINFO odd byte ignored");
        if (m_manager)
            for (int o = 4; o + 2 <= size; o += 2) m_manager->ResetGamePropInfo(u16(o));
        return ZOK;
    }
    case PROP_SERVER_USERPROPINFO: {
        // Each entry is 12 bytes: id, count, and an 8-byte expiry. A size of 30 gives entries at 4
        // and 16, and the last 2 bytes are not read.
        if (size < 16 || size > 1440) return bad("PROP_SERVER_USERPROPINFO", false);
        if ((size - 4) % 12) Debug("CPropClient: PROP_SERVER_USERPROPINFO partial entry ignored");
        MeGuard g(m_meLock);
        for (int o = 4; o + 12 <= size; o += 12) {
            uint8 raw[8] = {};
            in.Bytes(o + 4, raw, 8);
            uint64 bits = 0;
            // Builds the 64-bit pattern with raw[0] as the lowest byte, so the wire's
            // little-endian double decodes the same on any host byte order.
            for (int i = 7; i >= 0; --i) bits = (bits << 8) | raw[i];
            double expiry;
            std::memcpy(&expiry, &bits, 8);
            if (m_me) m_me->props.InitProp(u16(o), static_cast<int16>(u16(o + 2)), expiry);
        }
        return ZOK;
    }
    case PROP_SERVER_BUY_RESULT: {
        if (size != 9) return bad("PROP_SERVER_BUY_RESULT", false);
        const uint16 prop = u16(4);
        const int16 count = static_cast<int16>(u16(6));
        const uint8 result = u8(8);
        if (result == PROP_RESULT_OK && m_me) {
            // The server has taken the money already: record the holding
            // without checking my (possibly stale) balance again.
            GamePropInfoRecord rec{};
            // Without a catalogue or record, rec stays zeroed. Zero seconds per unit makes
            // CalcExpireTime set the expiry to 0.
            if (m_manager) m_manager->GetGamePropInfoRecord(prop, rec);
            MeGuard g(m_meLock);
            m_me->props.BuyProp(prop, count, static_cast<uint32>(rec.nSecondsPerUnit), dbDiff);
        }
        // Prop in the high 16 bits, result in the low: prop 3 with result 1 posts 0x00030001.
        Notify(EV_PROP_BUY_RESULT, static_cast<LPARAM>((static_cast<uint32>(prop) << 16) | result));
        return ZOK;
    }
    case PROP_SERVER_PRESENT_RESULT: {
        if (size != 13) return bad("PROP_SERVER_PRESENT_RESULT", false);
        _Prop_Present_Result r{u32(4), u16(8), static_cast<int16>(u16(10)), u8(12)};
        if (r.byResult == PROP_RESULT_OK) {
            GamePropInfoRecord rec{};
            // A successful present of a prop the catalogue does not know returns here without
            // storing the record or posting any event.
            if (!m_manager || !m_manager->GetGamePropInfoRecord(r.wPropID, rec)) return ZOK;
            MeGuard g(m_meLock);
            if (m_me) {
                m_me->props.PresentProp(r.wPropID, r.sCount, static_cast<uint32>(rec.nSecondsPerUnit), dbDiff);
                // The count is widened with its sign, then wrapped to unsigned, so a negative
                // count lowers the charm modulo 2^32.
                if (r.wPropID == PROP_ID_CHARM) m_me->dwCharm += static_cast<uint32>(static_cast<int32>(r.sCount));
            }
        }
        _Prop_Present_Result* kept;
        {
            ZAutoLock g(m_lock);
            m_lastPresentUser = r.dwUserID;
            // The record is posted by address, so it must be appended to the store, not kept on
            // the stack.
            kept = m_presents.Append(r);
        }
        // A negative count means this user gave props away, which gets its own event.
        Notify(r.sCount < 0 ? EV_PROP_PRESENT_GIVEN : EV_PROP_PRESENT_RESULT, reinterpret_cast<LPARAM>(kept));
        return ZOK;
    }
    case PROP_SERVER_USE_RESULT: {
        if (size != 9) return bad("PROP_SERVER_USE_RESULT", false);
        const uint16 prop = u16(4);
        const uint8 result = u8(8);
        if (result == PROP_RESULT_OK && m_me) {
            MeGuard g(m_meLock);
            m_me->props.UseProp(prop, static_cast<int16>(u16(6)), dbDiff);
        }
        Notify(EV_PROP_USE_RESULT, static_cast<LPARAM>((static_cast<uint32>(prop) << 16) | result));
        return ZOK;
    }
    case PROP_SERVER_GAMEPROPINFO_OK:
        if (size != 4) return bad("PROP_SERVER_GAMEPROPINFO_OK", false);
        Notify(EV_PROP_GAMEPROPINFO_OK, 0);
        return ZOK;
    case PROP_SERVER_USERPROPINFO_OK:
        if (size != 4) return bad("PROP_SERVER_USERPROPINFO_OK", false);
        Notify(EV_PROP_USERPROPINFO_OK, 0);
        return ZOK;
    case PROP_USE_LITTLESPEAKER: {
        // The body after the 4-byte header is 1 to 265 bytes.
        if (size < 5 || size > 269) return bad("PROP_USE_LITTLESPEAKER", false);
        _Prop_Use_LittleSpeaker rec;
        LittleSpeakerFromBody(rec, in.Data() + 4, size - 4);
        // The message's last byte is its terminator.
        if (size - 4 - 1 >= 9 && size - 4 - 1 < static_cast<int>(sizeof rec))
            reinterpret_cast<uint8*>(&rec)[size - 5] = 0;
        // The event is posted only when Add returns 0; otherwise the record just joins the queue.
        if (m_speakers.Add(rec) == 0) NotifyQueued(EV_PROP_LITTLESPEAKER, m_speakers, Prop_ChatQueue::List::Speakers);
        return ZOK;
    }
    case Prop_Bank_DrawMoney_Result: {
        if (size != 9) return bad("Prop_Bank_DrawMoney_Result", true);
        const int32 amount = static_cast<int32>(u32(4));
        const uint8 result = u8(8);
        // Only result 1 changes the bank balance. The sum is taken in 64 bits, then truncated back
        // to 32.
        if (result == 1 && m_me) {
            MeGuard g(m_meLock);
            m_me->nBankMoney = static_cast<int32>(static_cast<int64>(m_me->nBankMoney) - amount);
        }
        Notify(EV_PROP_DRAWMONEY, result);
        return ZOK;
    }
    case Prop_Bank_SaveMoney_Result: {
        if (size != 9) return bad("Prop_Bank_SaveMoney_Result", true);
        const int32 amount = static_cast<int32>(u32(4));
        const uint8 result = u8(8);
        // Only result 5 adds the saved amount to the bank balance.
        if (result == 5 && m_me) {
            MeGuard g(m_meLock);
            m_me->nBankMoney = static_cast<int32>(static_cast<int64>(m_me->nBankMoney) + amount);
        }
        Notify(EV_PROP_SAVEMONEY, result);
        return ZOK;
    }
    case Prop_Bank_ChgPsw_Result: {
        if (size != 5) return bad("Prop_Bank_ChgPsw_Result", true);
        const uint8 result = u8(4);
        bool first = false;
        if (result == 10 && m_me) {
            MeGuard g(m_meLock);
            // An empty status text marks a bank password never set before. Writing "1" both
            // records it and keeps a later change from posting the first-time event again.
            if (m_me->szStatusText[0] == '\0') {
                std::strcpy(m_me->szStatusText, "1");
                first = true;
            }
        }
        // The first-time event is posted before the plain result event, outside the lock.
        if (first) Notify(EV_PROP_BANKPSW_SET, 0);
        Notify(EV_PROP_CHGPSW, result);
        return ZOK;
    }
    case PROP_EPAY_CHECK_CARD_RESULT: {
        // Up to 227 body bytes are copied, so the copy never passes the 228-byte record. A short
        // message leaves the rest zero from r{}.
        if (size < 5 || size > 232) return SizeError(peer, "CPropClient::HandleMessage() Invalid data size( PROP_EPAY_CHECK_CARD_RESULT)!");
        _Prop_Epay_CheckCard_Result r{};
        // The message's last byte is its terminator; the rest of the record
        // stays zero when the message is short.
        in.Bytes(4, &r, size - 5);
        TerminateTexts(r);
        // The nickname is forced to end in its field as well, which the do-pay record lacks.
        r.szNickName[sizeof r.szNickName - 1] = '\0';
        {
            ZAutoLock g(m_lock);
            m_checkCard = r;
        }
        Notify(EV_PROP_CHECKCARD, r.byResult);
        return ZOK;
    }
    case PROP_EPAY_DO_PAY_RESULT: {
        // Allows a body of at most 198 bytes before the terminator, which fits the 199-byte
        // record.
        if (size < 5 || size > 203) return bad("PROP_EPAY_DO_PAY_RESULT", true);
        _Prop_Epay_DoPay_Result r{};
        in.Bytes(4, &r, size - 5);
        TerminateTexts(r);
        {
            ZAutoLock g(m_lock);
            m_doPay = r;
        }
        Notify(EV_PROP_DOPAY, r.byResult);
        return ZOK;
    }
    case PROP_SERVER_EXCHANGE_RESULT: {
        if (size != 15) return bad("PROP_SERVER_EXCHANGE_RESULT", false);
        _Prop_Exchange_Result r{u16(4), static_cast<int16>(u16(6)), u32(8), u16(12), u8(14)};
        if (r.byResult == PROP_RESULT_OK && m_me) {
            int16 taken = 0;
            MeGuard g(m_meLock);
            // Only the holdings matter here; the count taken from prop 9 is not used.
            m_me->props.ExchangeProp(r.wPropID, r.sCount, taken);
        }
        _Prop_Exchange_Result* kept;
        {
            ZAutoLock g(m_lock);
            kept = m_exchanges.Append(r);
        }
        Notify(EV_PROP_EXCHANGE, reinterpret_cast<LPARAM>(kept));
        return ZOK;
    }
    default:
        // The assistant id matches no case; ZMSG_NOHANDLER is returned rather than a size error.
        return ZRet(ZMSG_NOHANDLER, "CPropClient::HandleMessage() undefine msg ID!");
    }
}

}  // namespace PropCore
