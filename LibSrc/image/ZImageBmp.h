// BmpCodec: Windows bitmaps (format id 1), with or without the file header:
// OS/2 core, 40-byte, 64-byte and V4/V5 information headers; 1, 4, 8 bits
// raw or run-length coded, 16 and 32 bits with or without colour masks, 24
// bits. It is the first decoder of the format-0 retry, so it rejects other
// streams from their first bytes.
//
// Every count, size and offset comes from the file: the palette takes at
// most the image's own entries, raw pixels at most the image's own block,
// and run-length writes outside the block are dropped.
#pragma once

#include "image/ZImage.h"

class BmpCodec : public ZImage {
public:
    BmpCodec() : ZImage(ZIMAGE_FORMAT_BMP) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);

    // Reads an information header at the stream's position into `bmpinfo`
    // (fields of shorter headers converted, longer ones skipped) and fills
    // in a zero image size and colour count. False for a header it does not
    // know.
    static bool ReadInfo(ZImgFile* hFile, BITMAPINFOHEADER* bmpinfo);

private:
    // Bitfield2RGB over the first `rows` rows of 16- or 32-bit data.
    void WidenRows(const BYTE* src, const DWORD masks[3], BYTE bpp, uint64_t rows);
    void DecodeRle8(ZImgFile* hFile);
    void DecodeRle4(ZImgFile* hFile);
};
