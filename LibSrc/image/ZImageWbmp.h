// WbmpCodec: wireless bitmaps of type 0 (format id 9): one bit per pixel,
// 1 = white, rows from the top, each (width + 7) / 8 bytes. Width and
// height are single header bytes, so images are at most 255 x 255 pixels.
//
// Decoding gives a 1-bit image with black at index 0 and white at index 1;
// a stream that ends before the last row fails with "Corrupted WBMP".
// Encoding writes 1-bit images (index 1 as a set bit, the palette is not
// consulted); a failed write fails with "Write Error in WBMP file".
#pragma once

#include "image/ZImage.h"

class WbmpCodec : public ZImage {
public:
    WbmpCodec() : ZImage(ZIMAGE_FORMAT_WBMP) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);
};
