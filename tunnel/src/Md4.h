// MD4 (RFC 1320) over a buffer of any length: the NT password hash of NTLM.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstddef>
#include <cstdint>

namespace Cormish {

// Exported only for the library's known-answer tests (not part of its interface).
CORMISH_API void Md4(const void* data, size_t size, uint8_t out[16]);

}  // namespace Cormish
