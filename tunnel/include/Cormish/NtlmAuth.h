// NTLM proxy authentication messages (NTLMSSP): the negotiate message the
// tunnel sends first, the challenge the proxy answers with, and the
// authenticate message carrying the NTLM2 session response.
//
// The session response is the weak NTLMv1 family; it is what the proxies the
// lobby meets accept. The client challenge is drawn fresh from the operating
// system for every attempt, so responses cannot be precomputed.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Cormish {

constexpr size_t NTLM_NEGOTIATE_SIZE = 40;
constexpr size_t NTLM_AUTHENTICATE_HEAD = 72;
// Flags the negotiate message asks for (bytes 07 82 08 A2).
constexpr uint32_t NTLM_NEGOTIATE_FLAGS = 0xA2088207u;

struct NtlmChallenge {
    uint32_t flags = 0;
    uint8_t serverChallenge[8] = {};
};

// What the authenticate message carries; texts are UTF-16 (already converted
// from the code page the user typed them in).
struct NtlmIdentity {
    std::u16string user;
    std::u16string domain;
    std::u16string workstation;
    std::u16string password;
};

// The 40-byte negotiate message.
CORMISH_API void NtlmNegotiate(uint8_t out[NTLM_NEGOTIATE_SIZE]);

// Reads a decoded challenge message. False, reading nothing past `size`, when
// it is shorter than 32 bytes, lacks the "NTLMSSP" signature or is not type 2.
CORMISH_API bool NtlmParseChallenge(const uint8_t* data, size_t size, NtlmChallenge& out);

// MD4 of the password's UTF-16LE bytes, any length.
CORMISH_API void NtlmNtHash(const std::u16string& password, uint8_t out[16]);

// The NTLM2 session response: LM = client challenge and 16 zero bytes; NT =
// the first 8 bytes of MD5(server challenge, client challenge) encrypted with
// DES under each 7-byte third of the NT hash padded to 21 bytes.
CORMISH_API void NtlmSessionResponse(const uint8_t ntHash[16], const uint8_t serverChallenge[8],
                                     const uint8_t clientChallenge[8], uint8_t lm[24], uint8_t nt[24]);

// The authenticate message: a 72-byte head, then domain, user, workstation,
// LM and NT responses. Empty when a text is too long for its length field.
CORMISH_API std::vector<uint8_t> NtlmAuthenticate(const NtlmChallenge& challenge, const NtlmIdentity& id,
                                                  const uint8_t clientChallenge[8]);

// Eight bytes from the operating system's random source; false when it fails.
CORMISH_API bool NtlmClientChallenge(uint8_t out[8]);

}  // namespace Cormish
