/*
 * Lays out network messages: a 4-byte head, then a body. ZNetMsgHead packs a 15-bit size with an
 * ordinal bit, a main code with request and respond bits, and an assistant code. ZNetVarietyMsg
 * either wraps a caller's buffer without owning it (m_block stays null, so Release frees nothing)
 * or owns a zero-filled block. Moves hand the block over. Encode and Decode XOR a body with one
 * key byte.
 */
#include "ZNet2/ZNetMsg.h"

#include <cstring>
#include <new>
#include <utility>

namespace ZNet2 {

void ZNetMsgHead::SetHead(uint16_t size, uint8_t main, uint8_t assistant, bool request,
                          bool respond, bool ordinal) {
    // Size 0x1234 with ordinal set gives bytes 0x34 and 0x92. Size bit 15 and main's top two bits
    // do not fit and are dropped.
    m_b[0] = static_cast<uint8_t>(size);
    m_b[1] = static_cast<uint8_t>(((size >> 8) & 0x7F) | (ordinal ? 0x80 : 0));
    m_b[2] = static_cast<uint8_t>((main << 2) | (respond ? 0x02 : 0) | (request ? 0x01 : 0));
    m_b[3] = assistant;
}

ZNetVarietyMsg::ZNetVarietyMsg(void* buffer) : ZNetVarietyMsg(buffer, MAX_MSG_SIZE) {}

ZNetVarietyMsg::ZNetVarietyMsg(void* buffer, int bufferSize) {
    if (!buffer || bufferSize < 4) return;
    m_head = static_cast<ZNetMsgHead*>(buffer);
    m_data = static_cast<uint8_t*>(buffer) + 4;
    m_buffSize = bufferSize;
}

ZNetVarietyMsg::ZNetVarietyMsg(int bodySize) { Alloc(bodySize); }

ZNetVarietyMsg::ZNetVarietyMsg(ZNetVarietyMsg&& other) noexcept { *this = std::move(other); }

ZNetVarietyMsg& ZNetVarietyMsg::operator=(ZNetVarietyMsg&& other) noexcept {
    if (this != &other) {
        Release();
        m_block = std::exchange(other.m_block, nullptr);
        m_head = std::exchange(other.m_head, nullptr);
        m_data = std::exchange(other.m_data, nullptr);
        m_buffSize = std::exchange(other.m_buffSize, 0);
        m_dataSize = std::exchange(other.m_dataSize, 0);
    }
    return *this;
}

bool ZNetVarietyMsg::Alloc(int bodySize) {
    Release();
    // Frees any old block first, even when the size is refused. The bound keeps bodySize + 4
    // within int. An empty body leaves m_data null, so SetData refuses.
    if (bodySize < 0 || bodySize > 0x7FFFFFFF - 4) return false;
    m_block = new (std::nothrow) uint8_t[static_cast<size_t>(bodySize) + 4]();
    if (!m_block) return false;
    m_head = reinterpret_cast<ZNetMsgHead*>(m_block);
    m_data = bodySize > 0 ? m_block + 4 : nullptr;
    m_buffSize = bodySize + 4;
    return true;
}

bool ZNetVarietyMsg::Resize(int bodySize) {
    if (bodySize < 0) return false;
    // Keeps the buffer when the body fits, otherwise reallocates, which drops earlier contents.
    if (!m_head || bodySize > m_buffSize - 4) {
        if (!Alloc(bodySize)) return false;
    }
    m_dataSize = bodySize;
    return true;
}

bool ZNetVarietyMsg::SetData(int offset, const void* src, int len) {
    if (!m_data || !src || offset < 0 || len < 0) return false;
    // Checks against capacity, not m_dataSize, and sums in 64 bits to avoid overflow. With a
    // 32-byte buffer, offset 10 and length 20 give 30 > 28, so the write is refused.
    if (static_cast<int64_t>(offset) + len > m_buffSize - 4) return false;
    std::memcpy(m_data + offset, src, static_cast<size_t>(len));
    return true;
}

void ZNetVarietyMsg::SetHead(uint16_t size, uint8_t main, uint8_t assistant, bool request,
                             bool respond, bool ordinal) {
    if (m_head) m_head->SetHead(size, main, assistant, request, respond, ordinal);
}

void ZNetVarietyMsg::Release() {
    if (!m_block) return;
    delete[] m_block;
    m_block = nullptr;
    m_head = nullptr;
    m_data = nullptr;
    m_buffSize = 0;
    m_dataSize = 0;
}

void Encode(uint8_t* buf, int len, uint8_t& key) {
    // A local copy: the key may not alias the buffer, so the loop vectorises.
    const uint8_t k = key;
    for (int i = 0; i < len; ++i) buf[i] ^= k;
}

// XOR with the same byte restores the bytes, so decoding is encoding again. Neither changes key.
void Decode(uint8_t* buf, int len, uint8_t& key) { Encode(buf, len, key); }

}  // namespace ZNet2
