// A picture file's bytes decoded by the image library into 0xAARRGGBB
// pixels (straight alpha), top row first: the form the embedded browser
// draws pictures in. Transparent pixels of keyed formats get alpha 0.
#pragma once

#include "Base/OstrelApi.h"

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// False when the bytes are no picture the library reads.
OSTREL_API bool ZImageDecodeArgb(const BYTE* data, size_t size, int& width, int& height, std::vector<uint32_t>& pixels);
