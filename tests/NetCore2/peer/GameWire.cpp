/*
 * Packs user records and the server-information body with the Body builder, and reads
 * little-endian integers back out of messages; each Pack takes v21 to choose between the 2.0 and
 * 2.1 layouts.
 */
#include "GameWire.h"

#include <cstring>

namespace vpeer {

Bytes UserRec::Pack(bool v21) const {
    Body b;
    b.u32(id).u32(value).u8(b49).u8(flags).u32(games).u32(wins).u32(losses);
    b.u8(runRate).u8(cutRate).u8(b51).u16(0);
    b.u32(static_cast<uint32_t>(money)).u32(static_cast<uint32_t>(score));
    b.u16(speed).u16(room).u8(seat).u8(b50);
    uint32_t lens = lengthsOverride >= 0
                        ? static_cast<uint32_t>(lengthsOverride)
                        : (nick.size() & 0x3F) | ((t2.size() & 0x1F) << 6) | ((t3.size() & 0x1F) << 11);
    b.u16(lens);
    if (v21)
        b.u16(w52).u32(rights).u16(exp1).u16(exp2).u32(charm);
    else
        b.u32(rights).u16(w52);
    b.raw(nick).raw(t2).raw(t3);
    return b.get();
}

Bytes ServerInfoBody::Pack(bool v21) const {
    Body b;
    b.u16(static_cast<uint16_t>(valueA)).u16(static_cast<uint16_t>(rooms)).u32(c).u8(d).u8(e).u32(f);
    if (v21) b.u16(g1).u16(g2).u32(g3).u16(g4).u16(g5).u8(g6);
    uint32_t bits = 0;
    // The float's bit pattern, not its numeric value, is written as the u32.
    std::memcpy(&bits, &rate, 4);
    b.u8(rule).u16(flags).field(moneyName, 7).field(moneyUnit, 7).u32(bits).u16(portion);
    return b.get();
}

Bytes HallChatBody(uint32_t user, uint8_t r, uint8_t g, uint8_t bl, const std::string& text) {
    return Body().u32(user).u8(r).u8(g).u8(bl).z(text).get();
}

Bytes PrivateChatBody(uint32_t from, uint32_t to, uint8_t r, uint8_t g, uint8_t bl, const std::string& text) {
    return Body().u32(from).u32(to).u8(r).u8(g).u8(bl).z(text).get();
}

uint32_t ReadU32(const Bytes& b, size_t at) {
    // No bounds check: the caller must supply at least at + 4 bytes. The top byte is widened first
    // so its shift stays unsigned.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t ReadU16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

}  // namespace vpeer
