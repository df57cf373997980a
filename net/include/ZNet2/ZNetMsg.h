// The lobby message: a 4-byte head followed by a packed body.
//
// Head layout, little-endian, in stream order:
//   bytes 0-1  u16: size of the whole message (bits 0-14), ordinal flag (bit 15)
//   byte 2     request (bit 0), respond (bit 1), main id (bits 2-7)
//   byte 3     assistant id
// Example: SetHead(12, 3, 5, false, false, true) writes 0C 80 0C 05.
//
// Bodies are scrambled with a fixed one-byte XOR (Encode/Decode). That only
// keeps the bytes from being plain text on the wire: it protects nothing, and
// everything sent, password digests included, can be read and replayed by
// anyone on the path.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

namespace ZNet2 {

// The largest message either side sends or accepts, head included.
constexpr int MAX_MSG_SIZE = 1440;
constexpr int MSG_HEAD_SIZE = 4;
// The scrambling key of every lobby connection, both directions.
constexpr uint8_t MSG_KEY = 0xA6;

class OSTRELNET21_API ZNetMsgHead {
public:
    void Clear() { m_b[0] = m_b[1] = m_b[2] = m_b[3] = 0; }

    int GetSize() const { return (m_b[0] | (m_b[1] << 8)) & 0x7FFF; }
    // Replaces the size bits and keeps the ordinal bit.
    void SetSize(uint16_t size) {
        m_b[0] = static_cast<uint8_t>(size);
        m_b[1] = static_cast<uint8_t>((m_b[1] & 0x80) | ((size >> 8) & 0x7F));
    }

    uint8_t GetMainID() const { return static_cast<uint8_t>(m_b[2] >> 2); }
    // Stores the low 6 bits; the request and respond bits stay.
    void SetMainID(uint8_t id) { m_b[2] = static_cast<uint8_t>((m_b[2] & 0x03) | ((id & 0x3F) << 2)); }
    uint8_t GetAssistantID() const { return m_b[3]; }
    void SetAssistantID(uint8_t id) { m_b[3] = id; }

    bool IsRequestMsg() const { return (m_b[2] & 0x01) != 0; }
    bool IsRespondMsg() const { return (m_b[2] & 0x02) != 0; }
    bool IsOrdinal() const { return (m_b[1] & 0x80) != 0; }
    void Request() { m_b[2] |= 0x01; }
    void Respond() { m_b[2] |= 0x02; }
    void Ordinal() { m_b[1] |= 0x80; }

    bool IsEndConnect() const { return GetMainID() == 0; }

    // Writes the whole head; the top two bits of `main` fall off.
    void SetHead(uint16_t size, uint8_t main, uint8_t assistant, bool request, bool respond,
                 bool ordinal);

    const uint8_t* Bytes() const { return m_b; }

private:
    uint8_t m_b[4];
};
static_assert(sizeof(ZNetMsgHead) == 4, "the message head is 4 bytes on the wire");

// The empty body: ZNetMsg<null_type> is a 4-byte head-only message.
struct null_type {};

// A message type: the head followed directly by the packed record T. Records
// must be byte-aligned (declare them inside #pragma pack(push, 1)).
template <class T>
struct ZNetMsg : ZNetMsgHead {
    static_assert(alignof(T) == 1, "wire records are packed: declare them under #pragma pack(1)");
    T data;
};

template <>
struct ZNetMsg<null_type> : ZNetMsgHead {};
static_assert(sizeof(ZNetMsg<null_type>) == 4, "a head-only message is 4 bytes");

// Head-only message with size 4 and main id 0; the flags stay as they were.
// Recognised by IsEndConnect; nothing in the system sends it.
struct OSTRELNET21_API EndConnectMsg : ZNetMsg<null_type> {
    EndConnectMsg() {
        Clear();
        SetSize(4);
        SetMainID(0);
    }
};

// A message of variable length in a buffer that it owns or wraps.
// Move-only: two objects never free the same block.
class OSTRELNET21_API ZNetVarietyMsg {
public:
    ZNetVarietyMsg() = default;
    // Wraps the caller's buffer, which must hold MAX_MSG_SIZE bytes (every
    // lobby message fits); the data size is not set.
    explicit ZNetVarietyMsg(void* buffer);
    // Wraps a caller's buffer of bufferSize bytes (at least 4).
    ZNetVarietyMsg(void* buffer, int bufferSize);
    // Owns a new block of bodySize + 4 bytes.
    explicit ZNetVarietyMsg(int bodySize);
    ~ZNetVarietyMsg() { Release(); }

    ZNetVarietyMsg(const ZNetVarietyMsg&) = delete;
    ZNetVarietyMsg& operator=(const ZNetVarietyMsg&) = delete;
    ZNetVarietyMsg(ZNetVarietyMsg&& other) noexcept;
    ZNetVarietyMsg& operator=(ZNetVarietyMsg&& other) noexcept;

    // Frees any owned block, then allocates bodySize + 4 bytes. False when
    // bodySize is negative or the allocation fails (the object is then empty).
    bool Alloc(int bodySize);
    // Grows the buffer when needed (old content is not kept) and sets the
    // data size to bodySize. False when the buffer could not be had.
    bool Resize(int bodySize);
    // Copies len bytes to data + offset; false (nothing copied) when the range
    // does not fit inside the body capacity.
    bool SetData(int offset, const void* src, int len);

    static int Size_Data2Msg(int n) { return n + 4; }
    int GetDataSize() const { return m_dataSize; }
    int GetMsgSize() const { return m_dataSize + 4; }
    int GetBuffSize() const { return m_buffSize; }

    void SetHead(uint16_t size, uint8_t main, uint8_t assistant, bool request, bool respond,
                 bool ordinal);

    ZNetMsgHead* GetHead() const { return m_head; }
    uint8_t* GetData() const { return m_data; }

    void Release();

private:
    uint8_t* m_block = nullptr;  // owned, or null when wrapping a caller's buffer
    ZNetMsgHead* m_head = nullptr;
    uint8_t* m_data = nullptr;
    int m_buffSize = 0;
    int m_dataSize = 0;
};

// XOR every byte of buf[0..len) with key; len <= 0 does nothing. The two
// names are the same operation, kept apart for the reader of the call site.
OSTRELNET21_API void Encode(uint8_t* buf, int len, uint8_t& key);
OSTRELNET21_API void Decode(uint8_t* buf, int len, uint8_t& key);

}  // namespace ZNet2
