// IcoCodec: Windows icons and cursors (format id 5). Decoding reads the
// entry chosen by the frame index (GetNumFrames tells how many the file
// holds); an AND mask becomes a transparent index, a transparent colour or
// the alpha plane. Entries stored as PNG (the large icons of newer files)
// decode through the PNG codec. Encoding writes one entry of at most
// 255 x 255 pixels; a 24-bit image with an alpha plane is written at 32 bits.
#pragma once

#include "image/ZImage.h"

class IcoCodec : public ZImage {
public:
    IcoCodec() : ZImage(ZIMAGE_FORMAT_ICO) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);

private:
    bool DecodeBitmapEntry(ZImgFile* hFile, DWORD width, DWORD height);
    bool DecodePngEntry(ZImgFile* hFile);
    void ApplyMask(const BYTE* mask, DWORD maskRow, bool hadAlpha);
};
