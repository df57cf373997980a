#include "ZNet2/MsgFramer.h"

#include <algorithm>
#include <cstring>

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

}  // namespace ZNet2
