#include "ZNet2/MsgFramer.h"

#include "ZNet2/ZNetMsg.h"

#include <algorithm>
#include <cstring>

// Unscrambling is done as the bytes arrive, in one pass over each read
// (heads included, since XOR undoes itself); each head is XORed back as its
// message is taken out. A burst of small messages is then one long vector
// loop instead of one short loop and one call per message.

namespace ZNet2 {

MsgFramer::MsgFramer(size_t capacity)
    : m_capacity(std::max<size_t>(capacity, 2 * MAX_MSG_SIZE)), m_buf(new uint8_t[m_capacity]) {}

void MsgFramer::Compact() {
    if (m_begin == 0) return;
    std::memmove(m_buf.get(), m_buf.get() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
}

uint8_t* MsgFramer::WritePtr() {
    // Once the complete messages are taken, at most one incomplete message
    // (< MAX_MSG_SIZE bytes, a hundred or so on average) is left: moving it
    // to the front costs less than the extra read a shorter space would need,
    // so every read may fill the whole buffer.
    if (m_begin != 0 && (m_end - m_begin <= static_cast<size_t>(MAX_MSG_SIZE) ||
                         m_capacity - m_end < static_cast<size_t>(MAX_MSG_SIZE)))
        Compact();
    return m_buf.get() + m_end;
}

size_t MsgFramer::WriteSpace() {
    WritePtr();
    return m_capacity - m_end;
}

void MsgFramer::Commit(size_t n) {
    n = std::min(n, m_capacity - m_end);
    uint8_t key = MSG_KEY;
    Decode(m_buf.get() + m_end, static_cast<int>(n), key);
    m_end += n;
}

size_t MsgFramer::Feed(const uint8_t* data, size_t n) {
    size_t room = WriteSpace();
    size_t take = std::min(n, room);
    std::memcpy(m_buf.get() + m_end, data, take);
    Commit(take);
    return take;
}

int MsgFramer::HeadSize() const {
    if (m_end - m_begin < static_cast<size_t>(MSG_HEAD_SIZE)) return 0;
    // The buffered head is still scrambled.
    const uint8_t* p = m_buf.get() + m_begin;
    const int size = ((p[0] ^ MSG_KEY) | ((p[1] ^ MSG_KEY) << 8)) & 0x7FFF;
    return std::max(size, MSG_HEAD_SIZE);
}

bool MsgFramer::Ready() const {
    const int size = HeadSize();
    return size != 0 && (size > MAX_MSG_SIZE || m_end - m_begin >= static_cast<size_t>(size));
}

MsgFramer::Status MsgFramer::Next(uint8_t** msg, int* len) {
    const size_t have = m_end - m_begin;
    if (have == 0) m_begin = m_end = 0;
    const int size = HeadSize();
    if (size == 0) return Status::NeedMore;
    if (size > MAX_MSG_SIZE) return Status::TooLong;
    if (have < static_cast<size_t>(size)) return Status::NeedMore;
    // The head is written back plain only as its message is handed out.
    uint8_t* p = m_buf.get() + m_begin;
    for (int i = 0; i < MSG_HEAD_SIZE; ++i) p[i] = static_cast<uint8_t>(p[i] ^ MSG_KEY);
    m_begin += static_cast<size_t>(size);
    *msg = p;
    *len = size;
    return Status::Message;
}

}  // namespace ZNet2
