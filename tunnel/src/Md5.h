// MD5 (RFC 1321) over a buffer of any length: the NTLM2 session hash.
// The tunnel library stands alone (it links no other library of the system),
// so it carries this small copy instead of the engine's.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstddef>
#include <cstdint>

namespace Cormish {

// Exported only for the library's known-answer tests (not part of its interface).
CORMISH_API void Md5(const void* data, size_t size, uint8_t out[16]);

}  // namespace Cormish
