/*
 * Builds lobby messages byte by byte for the tests. Body appends little-endian integers and texts
 * to its vector, Entry puts a length byte before a body, Msg puts the four-byte head before a
 * body, and Scramble XORs whatever follows the head. The two Encode functions build list entries
 * from Body and Entry. Hex, FromHex and Cat turn bytes into text and back, and join pieces. No
 * state outlives a call.
 */
#include "Wire.h"

#include <cstdio>

namespace vpeer {

Body& Body::u8(uint32_t v) {
    m_b.push_back(static_cast<uint8_t>(v & 0xFF));
    return *this;
}
// Low byte first: u16(0x1234) appends 34 12, and u32 writes its low half before its high half, so
// 0x11223344 becomes 44 33 22 11.
Body& Body::u16(uint32_t v) { return u8(v).u8(v >> 8); }
Body& Body::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
Body& Body::raw(const std::string& s) {
    m_b.insert(m_b.end(), s.begin(), s.end());
    return *this;
}
Body& Body::z(const std::string& s) { return raw(s).u8(0); }
// A text as long as the width or longer fills the field with no zero after it; field("old", 20)
// gives the three letters and 17 zeros.
Body& Body::field(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
}
Body& Body::fill(size_t n, uint8_t v) {
    m_b.insert(m_b.end(), n, v);
    return *this;
}
Body& Body::bytes(const Bytes& b) {
    m_b.insert(m_b.end(), b.begin(), b.end());
    return *this;
}

// The 15-bit total goes low byte first, then its high seven bits with the ordinal flag in bit 7,
// and mainId is shifted two bits left. A 4-byte body with main id 8 and ordinal set therefore
// starts 08 80 20.
Bytes Msg(uint8_t mainId, uint8_t assistantId, const Bytes& body, int size, bool ordinal) {
    unsigned total = size >= 0 ? static_cast<unsigned>(size) : static_cast<unsigned>(4 + body.size());
    Bytes m;
    m.push_back(static_cast<uint8_t>(total & 0xFF));
    m.push_back(static_cast<uint8_t>(((total >> 8) & 0x7F) | (ordinal ? 0x80 : 0)));
    m.push_back(static_cast<uint8_t>(mainId << 2));
    m.push_back(assistantId);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// XOR with the same byte undoes itself, so this also turns a travelling message back into plain.
Bytes Scramble(const Bytes& plain) {
    Bytes out = plain;
    for (size_t i = 4; i < out.size(); ++i) out[i] ^= 0xA6;
    return out;
}

Bytes Entry(const Body& content) {
    Bytes e;
    // The length byte counts itself: five content bytes give 6.
    e.push_back(static_cast<uint8_t>(content.size() + 1));
    e.insert(e.end(), content.get().begin(), content.get().end());
    return e;
}

Bytes EncodeServerEntry(const ServerEntry& s) {
    Body b;
    b.u32(s.ip).u16(s.port).u16(s.nameId).u16(s.parent).u16(s.id).u32(s.users).u32(s.maxUsers);
    b.u32(static_cast<uint32_t>(s.value)).u8(s.rule).u8(s.byte).field(s.text1, 16).field(s.typeText, 14);
    b.u16(s.flags).z(s.name);
    return Entry(b);
}

Bytes EncodeDirEntry(uint16_t id, uint16_t parent, uint8_t kind, uint16_t nameId, const std::string& name) {
    return Entry(Body().u16(id).u16(parent).u8(kind).u16(nameId).z(name));
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", b[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

// Any character that is not a hex digit is skipped, so the spaced output of Hex reads back; a last
// unpaired digit is dropped.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    int nibble = -1;
    for (char c : hex) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace vpeer
