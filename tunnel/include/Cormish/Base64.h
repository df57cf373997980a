// Base64 (RFC 4648, standard alphabet, with padding) for the proxy headers.
#pragma once

#include "Cormish/CormishApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Cormish {

CORMISH_API std::string Base64Encode(const void* data, size_t size);
// The length of the encoding of `size` bytes.
constexpr size_t Base64Length(size_t size) { return (size + 2) / 3 * 4; }
// Writes the encoding of `size` bytes at `out`: Base64Length(size) bytes,
// no terminator. For encodings that must go only where the caller says
// (a login in a wiping buffer).
CORMISH_API void Base64EncodeTo(const void* data, size_t size, char* out);
// Decodes `text` (surrounding blanks allowed). False when it is not valid
// base64 or would decode to more than maxOut bytes; out is then left empty.
CORMISH_API bool Base64Decode(const std::string& text, std::vector<uint8_t>& out, size_t maxOut);

}  // namespace Cormish
