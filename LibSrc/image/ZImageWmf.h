// WmfCodec: Windows metafiles (format id 10, reading only). A placeable
// metafile (its 22-byte header with key 0x9AC6CDD7, a matching checksum and
// 1 to 2540 units per inch) is rendered at its bounding box's size in screen
// pixels; anything else is read as an enhanced metafile, rendered at its
// bounds. Pictures larger than 4000 pixels either way are scaled down to
// fit, keeping their shape. The picture is played through the platform's
// metafile player onto the system window colour and read back as a 24-bit
// image.
//
// Sizes come from the file: a bounding box or bounds that are empty or
// inverted give "empty WMF", and every size is computed in 64 bits before
// it is used.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

#include "platform/Metafile.h"

// Exported for the codec tests, which decode through it directly; not part
// of the engine's interface.
class OSTREL_API WmfCodec : public ZImage {
public:
    WmfCodec() : ZImage(ZIMAGE_FORMAT_WMF) {}

    // Non-zero width or height force the output size.
    bool Decode(ZImgFile* hFile, long nForceWidth = 0, long nForceHeight = 0);
    // Always false: "Save WMF not supported".
    bool Encode(ZImgFile* hFile);

    // The key, the checksum and the units per inch of a 22-byte header.
    static bool IsPlaceableHeader(const BYTE* header);
    // At most 4000 pixels each way, the shape kept.
    static void LimitSize(long& cx, long& cy);

protected:
    enum class Load { Absent, Empty, Loaded };
    // A placeable metafile at the stream's position, with its size in
    // screen pixels.
    Load LoadPlaceable(ZImgFile* hFile, HENHMETAFILE& metafile, long& cx, long& cy);
    // An enhanced metafile from the rest of the stream, with the size of
    // its bounds; null when it is not one.
    HENHMETAFILE LoadEnhanced(ZImgFile* hFile, long& cx, long& cy);
};
