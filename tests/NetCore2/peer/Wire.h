// Lobby messages as bytes, written from the byte layouts alone: the head is
// built from its bit layout here and the scrambling is this file's own XOR,
// so the client's encoders are never used to make what the tests expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vpeer {

using Bytes = std::vector<uint8_t>;

// A body under construction, little-endian.
class Body {
public:
    Body& u8(uint32_t v);
    Body& u16(uint32_t v);
    Body& u32(uint32_t v);
    // The text's bytes, no terminator.
    Body& raw(const std::string& s);
    // The text and a zero.
    Body& z(const std::string& s);
    // The text in a field of `width` bytes, zero-filled (cut to width).
    Body& field(const std::string& s, size_t width);
    Body& fill(size_t n, uint8_t v = 0);
    Body& bytes(const Bytes& b);
    const Bytes& get() const { return m_b; }
    size_t size() const { return m_b.size(); }

private:
    Bytes m_b;
};

// Head + body, plain (as HandleMessage receives it). The head announces
// 4 + body size unless `size` is given; ordinal set as in client requests
// when `ordinal`.
Bytes Msg(uint8_t mainId, uint8_t assistantId, const Bytes& body = {}, int size = -1, bool ordinal = false);
inline Bytes Msg(uint8_t mainId, uint8_t assistantId, const Body& body) { return Msg(mainId, assistantId, body.get()); }
// The same message with its body XORed with 0xA6, as it travels.
Bytes Scramble(const Bytes& plain);
// Entry of an entry list: its length byte first, then the content.
Bytes Entry(const Body& content);

// Entry of a server list: the fixed fields then the name with its zero.
struct ServerEntry {
    uint32_t ip = 0x0100007F;
    uint16_t port = 7000;
    uint16_t nameId = 10;
    uint16_t parent = 1;
    uint16_t id = 1;
    uint32_t users = 0;
    uint32_t maxUsers = 100;
    int32_t value = 0;
    uint8_t rule = 0;
    uint8_t byte = 0;
    std::string text1;
    std::string typeText;
    uint16_t flags = 0;
    std::string name = "room";
};
Bytes EncodeServerEntry(const ServerEntry& e);
Bytes EncodeDirEntry(uint16_t id, uint16_t parent, uint8_t kind, uint16_t nameId, const std::string& name);

std::string Hex(const Bytes& b);
Bytes FromHex(const std::string& hex);
Bytes Cat(std::initializer_list<Bytes> parts);

}  // namespace vpeer
