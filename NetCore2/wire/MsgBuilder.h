// MsgBuilder: one outgoing lobby message built in a bounded buffer.
//
// The body is appended field by field, little-endian; the head is written
// last, when the size is known, as every request of the clients writes it:
// request and respond clear, ordinal set. An append that would pass the
// largest message (1440 bytes) fails and marks the builder broken, so a
// caller can append everything and check Ok() once. The buffer is wiped on
// destruction, since requests carry passwords and digests.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "ZNet2/ZNetMsg.h"

#include <cstddef>

namespace ZNet2 {
class NetKernel;
}

namespace NetCore2 {

class VARNICK25_API MsgBuilder {
public:
    MsgBuilder(uint8 mainId, uint8 assistantId);
    ~MsgBuilder();
    MsgBuilder(const MsgBuilder&) = delete;
    MsgBuilder& operator=(const MsgBuilder&) = delete;

    [[nodiscard]] bool U8(uint8 v);
    [[nodiscard]] bool U16(uint16 v);
    [[nodiscard]] bool U32(uint32 v);
    [[nodiscard]] bool Bytes(const void* data, size_t len);
    [[nodiscard]] bool Zeros(size_t len);
    // The text's bytes (null counts as empty), without a terminator.
    [[nodiscard]] bool Text(const char* text);
    // The text and its terminating zero.
    [[nodiscard]] bool TextZ(const char* text);
    // The text in a fixed field of `width` bytes, zero-filled; false when
    // the text with its zero does not fit the field.
    [[nodiscard]] bool Field(const char* text, size_t width);
    // Overwrites one byte already appended (offset from the message start).
    void PutU8(int offset, uint8 v);

    bool Ok() const { return m_ok; }
    int Size() const { return m_size; }
    // Writes the head and returns the whole message; null when broken.
    const uint8* Finish();

    // Finish, then hand the message to the connection (peer null for a
    // client connection). False when broken or there is no connection.
    bool SendTo(ZNet2::NetKernel* connection, void* peer = nullptr);

private:
    bool Reserve(size_t len);

    uint8 m_buf[ZNet2::MAX_MSG_SIZE];
    int m_size = 4;
    uint8 m_main;
    uint8 m_assistant;
    bool m_ok = true;
};

}  // namespace NetCore2
