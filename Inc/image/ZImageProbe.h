// The pixel size of a picture read from its header alone, before anything
// is decoded, so a caller can refuse a picture whose pixels would not fit
// its budget (a few kilobytes of PNG can announce gigabytes of pixels).
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

#include <cstddef>

struct ZImageHeaderInfo {
    DWORD type = ZIMAGE_FORMAT_UNKNOWN;  // ZIMAGE_FORMAT_PNG, _JPG, _GIF or _BMP
    DWORD width = 0;
    DWORD height = 0;
};

// Reads the format and the largest pixel size the decoder of that format
// would allocate: PNG from IHDR, JPEG from its first frame header (SOFn),
// GIF from the logical screen and every image descriptor (a frame may
// reach past the screen), BMP from its information header. False, with
// `out` left as it was, for any other format or a header that is cut
// short or malformed; a zero width or height is malformed.
OSTREL_API bool ZImageReadHeader(const BYTE* data, size_t size, ZImageHeaderInfo* out);
