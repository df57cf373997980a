// MsgReader: bounds-checked little-endian reads over one received message.
//
// Every read names an offset from the start of the message (head included)
// and fails, leaving the output untouched, when any byte of it would lie at
// or past the message's end. Nothing is ever read outside [0, size).
//
// MsgView opens a message handed to a HandleMessage: it checks that the
// buffer holds at least a head and that the size in the head equals the
// length delivered, so handlers can trust GetSize() as the message's extent.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "ZNet2/ZNetMsg.h"

#include <cstddef>
#include <cstring>

namespace NetCore2 {

class VARNICK25_API MsgReader {
public:
    MsgReader(const void* data, int size)
        : m_p(static_cast<const uint8*>(data)), m_size(data && size > 0 ? size : 0) {}

    int Size() const { return m_size; }
    const uint8* Data() const { return m_p; }

    // True when [offset, offset + len) lies inside the message.
    bool Has(int offset, int len) const {
        return offset >= 0 && len >= 0 && offset <= m_size && len <= m_size - offset;
    }

    bool U8(int offset, uint8& out) const {
        if (!Has(offset, 1)) return false;
        out = m_p[offset];
        return true;
    }
    bool U16(int offset, uint16& out) const {
        if (!Has(offset, 2)) return false;
        out = static_cast<uint16>(m_p[offset] | (m_p[offset + 1] << 8));
        return true;
    }
    bool U32(int offset, uint32& out) const {
        if (!Has(offset, 4)) return false;
        out = static_cast<uint32>(m_p[offset]) | (static_cast<uint32>(m_p[offset + 1]) << 8) |
              (static_cast<uint32>(m_p[offset + 2]) << 16) | (static_cast<uint32>(m_p[offset + 3]) << 24);
        return true;
    }
    bool I32(int offset, int32& out) const {
        uint32 v;
        if (!U32(offset, v)) return false;
        out = static_cast<int32>(v);
        return true;
    }
    // Value forms: 0 when the field is not inside the message.
    uint8 Get8(int offset) const {
        uint8 v = 0;
        U8(offset, v);
        return v;
    }
    uint16 Get16(int offset) const {
        uint16 v = 0;
        U16(offset, v);
        return v;
    }
    uint32 Get32(int offset) const {
        uint32 v = 0;
        U32(offset, v);
        return v;
    }

    bool Bytes(int offset, void* out, int len) const {
        if (!Has(offset, len)) return false;
        if (len > 0) std::memcpy(out, m_p + offset, static_cast<size_t>(len));
        return true;
    }

    // Copies the text in [offset, offset + span) into dst (dstSize bytes):
    // up to its first zero, cut to dstSize - 1 bytes, always terminated.
    // False (dst set to the empty text) when the span is not inside the
    // message; a span without a zero is simply taken whole (then cut).
    bool Text(int offset, int span, char* dst, size_t dstSize) const {
        if (dstSize == 0) return false;
        dst[0] = '\0';
        if (!Has(offset, span)) return false;
        const void* zero = span > 0 ? std::memchr(m_p + offset, 0, static_cast<size_t>(span)) : nullptr;
        size_t n = zero ? static_cast<size_t>(static_cast<const uint8*>(zero) - (m_p + offset)) : static_cast<size_t>(span);
        if (n > dstSize - 1) n = dstSize - 1;
        std::memcpy(dst, m_p + offset, n);
        dst[n] = '\0';
        return true;
    }

    // Offset of the first zero byte at or after `offset`, or -1 when the
    // message has none there.
    int FindZero(int offset) const {
        for (int i = offset < 0 ? 0 : offset; i < m_size; ++i)
            if (m_p[i] == 0) return i;
        return -1;
    }

private:
    const uint8* m_p;
    int m_size;
};

// The head of a delivered message, checked against the delivered length.
class VARNICK25_API MsgView {
public:
    MsgView(const void* msg, int len) : m_reader(msg, len) {
        if (msg && len >= ZNet2::MSG_HEAD_SIZE) {
            ZNet2::ZNetMsgHead head;
            std::memcpy(&head, msg, sizeof head);
            m_main = head.GetMainID();
            m_assistant = head.GetAssistantID();
            m_valid = head.GetSize() == len;
        }
    }

    // A head is there and announces exactly the delivered length.
    bool IsValid() const { return m_valid; }
    uint8 MainID() const { return m_main; }
    uint8 AssistantID() const { return m_assistant; }
    // The message's size (head included); meaningful when IsValid.
    int GetSize() const { return m_reader.Size(); }
    const MsgReader& Reader() const { return m_reader; }

private:
    MsgReader m_reader;
    uint8 m_main = 0;
    uint8 m_assistant = 0;
    bool m_valid = false;
};

}  // namespace NetCore2
