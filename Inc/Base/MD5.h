// MD5 digests (RFC 1321).
//
// `MD5::Encode` is the lobby's text digest: it covers only the first
// (length mod 256) bytes of the text, so texts under 256 bytes get their
// ordinary MD5. The web servers that check the lobby's signatures compute it
// the same way, which is why that rule is kept exactly. Anything new, and any
// binary data (NTLM), uses the standard digest: `MD5::Digest` over a buffer of
// any length, or an `MD5` object fed piece by piece.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>

namespace Ostrel3 {

class OSTREL_API MD5 {
public:
    static constexpr size_t DIGEST_SIZE = 16;

    MD5() { Reset(); }
    ~MD5();
    MD5(const MD5&) = default;
    MD5& operator=(const MD5&) = default;

    // Starts a new digest.
    void Reset();
    // Adds `size` bytes; `data` may be null only when `size` is 0.
    void Update(const void* data, size_t size);
    // Writes the digest of everything added since the last Reset, then clears
    // the context and starts over.
    void Final(unsigned char out[DIGEST_SIZE]);

    // Standard MD5 of `size` bytes (zero bytes included).
    static void Digest(unsigned char out[DIGEST_SIZE], const void* data, size_t size);
    // The lobby's text digest: MD5 of the first (strlen(text) mod 256) bytes.
    // A null text digests as the empty text.
    static void Encode(unsigned char out[DIGEST_SIZE], const char* text);

private:
    uint32 m_state[4];
    uint64 m_bytes;  // total length fed so far
    unsigned char m_block[64];
};

}  // namespace Ostrel3
