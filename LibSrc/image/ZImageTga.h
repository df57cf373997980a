// TgaCodec: Truevision TGA (format id 7).
//
// Decoding reads image types 1, 2, 3 (raw colour-mapped, true-colour, grey)
// and 9, 10, 11 (their run-length forms) at 8, 15, 16, 24 or 32 bits per
// pixel; 15, 16 and 32 bits become 24-bit images, 32 bits with an alpha
// plane. Grey types always get the grey palette. A colour map of at most
// 256 entries becomes the palette. The descriptor's bit 5 (rows from the
// top) and bit 4 (pixels from the right) are honoured, alpha included.
// Run-length packets may run from one row into the next.
//
// Encoding writes 8-bit images with a 256-entry colour map (type 1), 24-bit
// images as type 2, and 24-bit images with an alpha plane at 32 bits, the
// alpha scaled by the alpha ceiling. A failed write fails with
// "Write Error in TGA file". Saving never changes the image.
//
// Every size comes from the file and is checked before use; a stream that
// ends before the last pixel fails with "corrupted TGA".
#pragma once

#include "image/ZImage.h"

class TgaCodec : public ZImage {
public:
    TgaCodec() : ZImage(ZIMAGE_FORMAT_TGA) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);

    // The fields of the 18-byte file header this codec uses.
    struct TgaHeader {
        BYTE idLength;
        BYTE colorMapType;
        BYTE imageType;
        WORD colorMapLength;
        BYTE colorMapEntrySize;
        WORD width;
        WORD height;
        BYTE pixelDepth;
        BYTE descriptor;
    };

    // A run-length packet that did not end with its row: what is left of it
    // continues the next row.
    struct RlePacket {
        DWORD left = 0;    // pixels of the packet still to come
        bool run = false;  // a run repeats `value`; otherwise raw pixels follow
        BYTE value[4] = {};
    };

protected:
    // Reads `count` raw pixels of the file's depth into bitmap row `y`
    // starting at column `xoffset`. False when the stream ends first.
    bool ReadRawRow(BYTE* row, const TgaHeader& h, ZImgFile* hFile, DWORD count, DWORD y, DWORD xoffset);
    // Decodes one row of run-length packets into bitmap row `y`; `packet`
    // carries a packet across rows. False when the stream ends first.
    bool ReadRleRow(BYTE* row, const TgaHeader& h, ZImgFile* hFile, DWORD width, DWORD y, RlePacket& packet);

private:
    // Stores one file pixel at column x of bitmap row `y`.
    void PutPixel(BYTE* row, const TgaHeader& h, const BYTE* src, DWORD x, DWORD y);
};
