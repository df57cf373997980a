// Base64 (RFC 4648, standard alphabet, with padding) for the proxy headers.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Cormish {

CORMISH_API std::string Base64Encode(const void* data, size_t size);
// Decodes `text` (surrounding blanks allowed). False when it is not valid
// base64 or would decode to more than maxOut bytes; out is then left empty.
CORMISH_API bool Base64Decode(const std::string& text, std::vector<uint8_t>& out, size_t maxOut);

}  // namespace Cormish
