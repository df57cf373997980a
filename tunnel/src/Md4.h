// MD4 (RFC 1320) over a buffer of any length: the NT password hash of NTLM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Cormish {

void Md4(const void* data, size_t size, uint8_t out[16]);

}  // namespace Cormish
