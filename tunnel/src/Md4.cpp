/*
 * Computes an MD4 digest. Md4 feeds each full 64-byte block to Block, pads the rest with 0x80,
 * zeros and the bit length as a little-endian 64-bit value, then writes the state words out
 * little-endian. Block runs three rounds of sixteen steps, each with its own function, word order,
 * constant and rotations.
 */
#include "Md4.h"

#include <cstring>

namespace Cormish {
namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

// p must reach 64 readable bytes, loaded as sixteen little-endian words.
void Block(uint32_t st[4], const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3];

    static const int s1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + F(b, c, d) + x[i], s1[i % 4]);
        // Renaming the registers after each step lets one line serve all sixteen steps.
        a = d; d = c; c = b; b = t;
    }
    static const int s2[4] = {3, 5, 9, 13};
    static const int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + G(b, c, d) + x[k2[i]] + 0x5A827999u, s2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int s3[4] = {3, 9, 11, 15};
    static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + H(b, c, d) + x[k3[i]] + 0x6ED9EBA1u, s3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    st[0] += a; st[1] += b; st[2] += c; st[3] += d;
}

}  // namespace

void Md4(const void* data, size_t size, uint8_t out[16]) {
    uint32_t st[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (left >= 64) {
        Block(st, p);
        p += 64;
        left -= 64;
    }
    uint8_t tail[128] = {};
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // Fewer than 56 bytes left fits 0x80 and the length in one block. With 60 left, 0x80 sits at
    // 60 and the length at 120..127 of a second block.
    size_t tailLen = left < 56 ? 64 : 128;
    uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i) tail[tailLen - 8 + i] = uint8_t(bits >> (8 * i));
    Block(st, tail);
    if (tailLen == 128) Block(st, tail + 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(st[i] >> (8 * j));
}

}  // namespace Cormish
