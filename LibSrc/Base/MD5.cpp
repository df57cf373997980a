/*
 * Computes MD5 digests incrementally. Update gathers bytes in the 64-byte m_block and passes whole
 * blocks to Compress, which runs four rounds of 16 steps over each block. Final pads the tail and
 * writes the four state words as the digest. State carries over between calls, so the order is
 * Update any number of times, then Final, which calls Reset so the object can hash again. Buffered
 * bytes are wiped after Final, and the whole object is wiped on destruction.
 */
#include "Base/MD5.h"

#include "platform/Secret.h"

#include <cstring>

namespace Ostrel3 {

namespace {

// Reads four bytes as a little-endian word at any alignment; a big-endian build swaps them, so
// m[i] gets the same value on either byte order.
inline uint32 LoadLE32(const unsigned char* p) {
    // The target is little-endian; memcpy compiles to one unaligned load.
    uint32 v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void StoreLE32(unsigned char* p, uint32 v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

// Callers pass only shifts from 4 to 23; s must stay within 1..31, because s of 0 would shift by
// 32.
inline uint32 Rotl(uint32 x, int s) { return (x << s) | (x >> (32 - s)); }

// The four round functions in forms that need the fewest operations:
// F selects c or d by b, G selects b or c by d.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Each step computes a = b + Rotl(a + f(b, c, d) + m + k, s); the callers rotate the register
// roles in the arguments (a b c d, d a b c, c d a b, b c d a) instead of moving the values.
#define MD5_STEP(f, a, b, c, d, m, k, s)      \
    do {                                      \
        (a) += f((b), (c), (d)) + (m) + (k);  \
        (a) = Rotl((a), (s)) + (b);           \
    } while (0)

// Runs the compression function over `blocks` consecutive 64-byte blocks.
void Compress(uint32 state[4], const unsigned char* p, size_t blocks) {
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    while (blocks--) {
        uint32 m[16];
        for (int i = 0; i < 16; ++i) m[i] = LoadLE32(p + 4 * i);
        // Saved so that the block's result is added to the chaining value at the end instead of
        // replacing it.
        const uint32 aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478u, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756u, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070dbu, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceeeu, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0fafu, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62au, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613u, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501u, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8u, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7afu, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1u, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7beu, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122u, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193u, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438eu, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821u, 22);

        // Round two takes message words at (1 + 5i) mod 16: 1, 6, 11, 0 and so on.
        MD5_STEP(MD5_G, a, b, c, d, m[1], 0xf61e2562u, 5);
        MD5_STEP(MD5_G, d, a, b, c, m[6], 0xc040b340u, 9);
        MD5_STEP(MD5_G, c, d, a, b, m[11], 0x265e5a51u, 14);
        MD5_STEP(MD5_G, b, c, d, a, m[0], 0xe9b6c7aau, 20);
        MD5_STEP(MD5_G, a, b, c, d, m[5], 0xd62f105du, 5);
        MD5_STEP(MD5_G, d, a, b, c, m[10], 0x02441453u, 9);
        MD5_STEP(MD5_G, c, d, a, b, m[15], 0xd8a1e681u, 14);
        MD5_STEP(MD5_G, b, c, d, a, m[4], 0xe7d3fbc8u, 20);
        MD5_STEP(MD5_G, a, b, c, d, m[9], 0x21e1cde6u, 5);
        MD5_STEP(MD5_G, d, a, b, c, m[14], 0xc33707d6u, 9);
        MD5_STEP(MD5_G, c, d, a, b, m[3], 0xf4d50d87u, 14);
        MD5_STEP(MD5_G, b, c, d, a, m[8], 0x455a14edu, 20);
        MD5_STEP(MD5_G, a, b, c, d, m[13], 0xa9e3e905u, 5);
        MD5_STEP(MD5_G, d, a, b, c, m[2], 0xfcefa3f8u, 9);
        MD5_STEP(MD5_G, c, d, a, b, m[7], 0x676f02d9u, 14);
        MD5_STEP(MD5_G, b, c, d, a, m[12], 0x8d2a4c8au, 20);

        // Round three takes (5 + 3i) mod 16: 5, 8, 11, 14 and so on.
        MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942u, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681u, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122u, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380cu, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44u, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9u, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60u, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70u, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6u, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fau, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085u, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05u, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039u, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5u, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8u, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665u, 23);

        // Round four takes (7i) mod 16: 0, 7, 14, 5 and so on.
        MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244u, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97u, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7u, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039u, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3u, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92u, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47du, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4fu, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0u, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314u, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82u, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235u, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bbu, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391u, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
        p += 64;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

}  // namespace

// The context may have held a password.
MD5::~MD5() { platform::WipeSecret(this, sizeof(*this)); }

// Sets the fixed starting chaining values and clears the byte count; Final ends by calling it.
void MD5::Reset() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xefcdab89u;
    m_state[2] = 0x98badcfeu;
    m_state[3] = 0x10325476u;
    m_bytes = 0;
}

void MD5::Update(const void* data, size_t size) {
    // An empty call returns before touching data, so a null pointer with size 0 is accepted.
    if (size == 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Bytes already waiting in m_block; the total is raised before any buffering so that Final
    // sees the full length.
    size_t used = static_cast<size_t>(m_bytes & 63);
    m_bytes += size;

    if (used != 0) {
        // With 60 bytes waiting and 10 new, take is 4: the block is filled and compressed, and the
        // other 6 bytes start a new buffer.
        size_t take = 64 - used;
        if (size < take) {
            std::memcpy(m_block + used, p, size);
            return;
        }
        std::memcpy(m_block + used, p, take);
        Compress(m_state, m_block, 1);
        p += take;
        size -= take;
    }
    if (size >= 64) {
        Compress(m_state, p, size / 64);
        // Skips the whole blocks just compressed: size 200 gives 3 blocks, p moves ahead 192 and 8
        // bytes are left for the buffer.
        p += size & ~static_cast<size_t>(63);
        size &= 63;
    }
    if (size != 0) std::memcpy(m_block, p, size);
}

void MD5::Final(unsigned char out[DIGEST_SIZE]) {
    const uint64 bits = m_bytes << 3;
    size_t used = static_cast<size_t>(m_bytes & 63);
    m_block[used++] = 0x80;
    // The 8-byte length must fit after the 0x80 byte. With 55 bytes waiting, used becomes 56 and
    // one block is enough; with 56 waiting, used becomes 57 and an extra zero-filled block is
    // needed.
    if (used > 56) {
        std::memset(m_block + used, 0, 64 - used);
        Compress(m_state, m_block, 1);
        used = 0;
    }
    std::memset(m_block + used, 0, 56 - used);
    StoreLE32(m_block + 56, static_cast<uint32>(bits));
    StoreLE32(m_block + 60, static_cast<uint32>(bits >> 32));
    Compress(m_state, m_block, 1);
    for (int i = 0; i < 4; ++i) StoreLE32(out + 4 * i, m_state[i]);

    // The buffer held message bytes, which may be a password, so it is cleared before the context
    // is reset.
    platform::WipeSecret(m_block, sizeof(m_block));
    Reset();
}

// One-shot hash of a buffer; Final resets the temporary and its destructor wipes it on return.
void MD5::Digest(unsigned char out[DIGEST_SIZE], const void* data, size_t size) {
    MD5 md;
    md.Update(data, size);
    md.Final(out);
}

void MD5::Encode(unsigned char out[DIGEST_SIZE], const char* text) {
    // Kept exactly as the servers compute it: only the first (length mod 256)
    // bytes take part. Texts of 256 bytes or more are signed over a prefix.
    size_t n = text ? std::strlen(text) % 256 : 0;
    // A 300-byte text is hashed over its first 44 bytes, a 256-byte text over none, and a null
    // text as zero bytes.
    Digest(out, text, n);
}

}  // namespace Ostrel3
