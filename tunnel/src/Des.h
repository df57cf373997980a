// DES (FIPS 46-3), single 8-byte blocks, encryption only: the NTLM responses.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstdint>

namespace Cormish {

// Exported only for the library's known-answer tests (not part of its interface).
// Encrypts one block under an 8-byte key (parity bits ignored).
CORMISH_API void DesEncrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
// Spreads 56 key bits over 8 bytes, 7 bits in the high bits of each, with an
// odd-parity low bit.
CORMISH_API void DesKeyFrom7(const uint8_t in[7], uint8_t key[8]);

}  // namespace Cormish
