// ListPacker: packs entries of one list into as few messages as the size
// limit allows. A message starts as the head alone; an entry that would bring
// it to 1440 bytes or more first sends the message as it stands and starts a
// new one with that entry; Finish sends what is left, also a message with no
// entry, so an empty list still yields one 4-byte message. Internal to the
// server-list service.
#pragma once

#include "Varnick25Api.h"

#include "MsgBuilder.h"

#include <memory>

namespace ZNet2 {
class NetKernel;
}

namespace NetCore2 {

class VARNICK25_API ListPacker {
public:
    ListPacker(ZNet2::NetKernel* connection, void* peer, uint8 mainId, uint8 assistantId);
    ListPacker(const ListPacker&) = delete;
    ListPacker& operator=(const ListPacker&) = delete;

    // Appends one entry of `len` bytes (1-255).
    void Add(const uint8* entry, int len);
    void Finish();

private:
    ZNet2::NetKernel* m_connection;
    void* m_peer;
    uint8 m_main;
    uint8 m_assistant;
    std::unique_ptr<MsgBuilder> m_msg;
};

// Entry writer: a little-endian cursor over a caller's entry buffer.
class VARNICK25_API EntryWriter {
public:
    explicit EntryWriter(uint8* buf) : m_buf(buf) {}
    void U8(uint8 v) { m_buf[m_n++] = v; }
    void U16(uint16 v) {
        U8(static_cast<uint8>(v));
        U8(static_cast<uint8>(v >> 8));
    }
    void U32(uint32 v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8>(v >> (8 * i)));
    }
    // `width` bytes: the text cut to width - 1 and zero-filled.
    void Field(const char* text, int width);
    // The text (cut to `max` bytes) and its zero.
    void TextZ(const char* text, int max);
    int Size() const { return m_n; }

private:
    uint8* m_buf;
    int m_n = 0;
};

}  // namespace NetCore2
