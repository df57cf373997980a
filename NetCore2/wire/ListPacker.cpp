/*
 * Implements the packer's split of a list across size-limited messages, and the entry writer's two
 * text encodings. Add and Finish both send the current MsgBuilder and replace it with a fresh one
 * carrying the same ids, so the packer stays usable after Finish.
 */
#include "ListPacker.h"

#include "ZNet2/ZNetMsg.h"

#include <cstring>

namespace NetCore2 {

ListPacker::ListPacker(ZNet2::NetKernel* connection, void* peer, uint8 mainId, uint8 assistantId)
    : m_connection(connection), m_peer(peer), m_main(mainId), m_assistant(assistantId),
      m_msg(new MsgBuilder(mainId, assistantId)) {}

void ListPacker::Add(const uint8* entry, int len) {
    if (len <= 0) return;
    // The test is >=, so a sent message stays under MAX_MSG_SIZE: at 1400 bytes, an entry of 40
    // reaches 1440 and sends first.
    if (m_msg->Size() + len >= ZNet2::MAX_MSG_SIZE) {
        m_msg->SendTo(m_connection, m_peer);
        m_msg.reset(new MsgBuilder(m_main, m_assistant));
    }
    (void)m_msg->Bytes(entry, static_cast<size_t>(len));
}

void ListPacker::Finish() {
    m_msg->SendTo(m_connection, m_peer);
    m_msg.reset(new MsgBuilder(m_main, m_assistant));
}

void EntryWriter::Field(const char* text, int width) {
    int n = 0;
    // At most width - 1 bytes are copied, so at least one zero follows; null text yields width
    // zeros.
    if (text)
        while (n < width - 1 && text[n] != '\0') ++n;
    if (n) std::memcpy(m_buf + m_n, text, static_cast<size_t>(n));
    std::memset(m_buf + m_n + n, 0, static_cast<size_t>(width - n));
    m_n += width;
}

void EntryWriter::TextZ(const char* text, int max) {
    int n = 0;
    // Takes up to max bytes plus the zero, so the caller's buffer needs max + 1 bytes here.
    if (text)
        while (n < max && text[n] != '\0') ++n;
    if (n) std::memcpy(m_buf + m_n, text, static_cast<size_t>(n));
    m_n += n;
    U8(0);
}

}  // namespace NetCore2
