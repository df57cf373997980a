// JasperCodec: the JPEG-2000 family codec, one class for five formats: JP2
// (format id 11), bare JPEG-2000 code streams (12), PGX (13), PNM (14) and
// Sun raster (15). JP2 and code streams go through OpenJPEG; PGX, PNM and
// Sun raster are read and written here.
//
// Decoding finds the format from the stream's first bytes, whatever id it is
// given, and reads the picture as components (ImageComponents.h):
//   - a precision other than 1, 4 or 8 (of the first component), and any
//     YCbCr picture, is first brought to 8-bit red, green and blue; a grey
//     picture then has three equal components;
//   - three components of one size and precision give a 24-bit image, each
//     sample's low byte a channel;
//   - otherwise each component is a frame (GetNumFrames), and the one the
//     frame index names becomes a grey image of its precision (at most 8
//     bits).
// The image gets the id it was asked for, or the detected one in the retry
// over every decoder (id 0).
//
// Encoding writes grey images (8-bit with the identity grey palette) as one
// component and everything else without a palette as red, green and blue,
// 8 bits each. JP2 and code streams are lossy with a compression ratio of
// 100 / JPEG quality, and lossless at quality 100 or more.
#pragma once

#include "Base/OstrelApi.h"
#include "image/ZImage.h"

struct ComponentImage;

class JasperCodec : public ZImage {
public:
    JasperCodec() : ZImage(ZIMAGE_FORMAT_UNKNOWN) {}

    bool Decode(ZImgFile* hFile, DWORD imagetype);
    bool Encode(ZImgFile* hFile, DWORD imagetype);

    // The compression ratio for a JPEG quality: 0 (lossless) at 100 and
    // above, else 100 / quality (quality 0 counts as 1). Exported for the
    // codec tests only; not part of the engine's interface.
    OSTREL_API static float RatioForQuality(BYTE quality);

private:
    bool FromComponents(ComponentImage& img, DWORD imagetype);
};
