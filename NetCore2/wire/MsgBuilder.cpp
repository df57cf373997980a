/*
 * Implements the builder's appends; Reserve checks each one against the fixed buffer, whose first
 * 4 bytes are held for the head. After one failed append m_ok stays false, so every later append
 * fails and Finish and SendTo refuse: a half-built message is never sent. Finish writes the head
 * over those first bytes with the final size.
 */
#include "MsgBuilder.h"

#include "ZNet2/NetKernel.h"
#include "platform/Secret.h"

#include <cstring>

namespace NetCore2 {

MsgBuilder::MsgBuilder(uint8 mainId, uint8 assistantId) : m_main(mainId), m_assistant(assistantId) {
    std::memset(m_buf, 0, sizeof m_buf);
}

// Only the first m_size bytes can hold written data; the rest stays zero from the constructor.
MsgBuilder::~MsgBuilder() { platform::WipeSecret(m_buf, static_cast<size_t>(m_size)); }

bool MsgBuilder::Reserve(size_t len) {
    // Compared by subtraction so that m_size + len cannot overflow; m_size never passes sizeof
    // m_buf.
    if (!m_ok || len > sizeof m_buf - static_cast<size_t>(m_size)) {
        m_ok = false;
        return false;
    }
    return true;
}

bool MsgBuilder::U8(uint8 v) {
    if (!Reserve(1)) return false;
    m_buf[m_size++] = v;
    return true;
}

bool MsgBuilder::U16(uint16 v) {
    if (!Reserve(2)) return false;
    m_buf[m_size++] = static_cast<uint8>(v);
    m_buf[m_size++] = static_cast<uint8>(v >> 8);
    return true;
}

bool MsgBuilder::U32(uint32 v) {
    if (!Reserve(4)) return false;
    for (int i = 0; i < 4; ++i) m_buf[m_size++] = static_cast<uint8>(v >> (8 * i));
    return true;
}

bool MsgBuilder::Bytes(const void* data, size_t len) {
    if (!Reserve(len)) return false;
    if (len) std::memcpy(m_buf + m_size, data, len);
    m_size += static_cast<int>(len);
    return true;
}

bool MsgBuilder::Zeros(size_t len) {
    if (!Reserve(len)) return false;
    std::memset(m_buf + m_size, 0, len);
    m_size += static_cast<int>(len);
    return true;
}

bool MsgBuilder::Text(const char* text) {
    if (!text) return true;
    return Bytes(text, std::strlen(text));
}

bool MsgBuilder::TextZ(const char* text) { return Text(text) && U8(0); }

bool MsgBuilder::Field(const char* text, size_t width) {
    size_t len = text ? std::strlen(text) : 0;
    // "ab" fits a width of 3 (2 + 1), written as "ab" and one zero; a width of 2 fails and breaks
    // the builder.
    if (len + 1 > width) {
        m_ok = false;
        return false;
    }
    return Bytes(text ? text : "", len) && Zeros(width - len);
}

void MsgBuilder::PutU8(int offset, uint8 v) {
    // Offsets below 4 are the head, which Finish writes; other out-of-range offsets are ignored.
    if (offset >= 4 && offset < m_size) m_buf[offset] = v;
}

const uint8* MsgBuilder::Finish() {
    if (!m_ok) return nullptr;
    reinterpret_cast<ZNet2::ZNetMsgHead*>(m_buf)->SetHead(static_cast<uint16>(m_size), m_main,
                                                          m_assistant, false, false, true);
    return m_buf;
}

bool MsgBuilder::SendTo(ZNet2::NetKernel* connection, void* peer) {
    if (!Finish() || !connection) return false;
    connection->SendMsg(peer, m_buf, m_size);
    return true;
}

}  // namespace NetCore2
