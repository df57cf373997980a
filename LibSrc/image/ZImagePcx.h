// PcxCodec: ZSoft PCX (format id 8).
//
// Decoding reads run-length coded files of 1 to 4 planes: one plane of 1,
// 2, 4 or 8 bits (packed pixels), 2 to 4 planes of 1 bit (a 4-bit image of
// up to 16 colours), 3 planes of 8 bits (24-bit) and 4 planes of 8 bits
// (24-bit with an alpha plane). The palette is the header's 16 colours or,
// for 256-colour files, the 768 bytes after the marker byte 12 that follows
// the body. The whole body is decoded into memory first; its size is
// computed in 64 bits and capped by ZIMAGE_MAX_MEMORY, and the bytes per
// line of each plane must hold the width.
//
// Encoding writes 8-bit images as one plane with a 256-colour palette,
// 24-bit images as 3 planes (4 with an alpha plane), 1-bit images as one
// plane with black at index 0 and 4-bit images as 4 planes of 1 bit. Every
// plane row has an even length and runs never cross plane rows. Saving
// never changes the image; a failed write fails with "cannot write PCX
// header" or "cannot write PCX image".
#pragma once

#include "image/ZImage.h"

class PcxCodec : public ZImage {
public:
    PcxCodec() : ZImage(ZIMAGE_FORMAT_PCX) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);

    // Run state of the run-length writer, reset at each plane row.
    struct RleState {
        int last = 0;   // byte of the pending run
        int count = 0;  // its length, 0 when none is pending
    };
    // End-of-plane-row sentinels for RleEmitByte: the pending run is
    // written; kRowEndOdd adds one 0 pad byte.
    static constexpr int kRowEndEven = -1;
    static constexpr int kRowEndOdd = -2;

    // Feeds one byte (0-255) or a sentinel to the run-length writer. False
    // when the stream refused a write.
    static bool RleEmitByte(RleState& state, int c, ZImgFile* out);
    // Run-length codes a whole plane row of `n` bytes.
    static bool RleEmitRow(const BYTE* row, DWORD n, ZImgFile* out);
    // Packs bit `plane` of each of `width` indices into `bytesPerLine`
    // bytes, first pixel in the top bit, unused bits 0.
    static void PackPlaneBits(BYTE* out, const BYTE* indices, DWORD width, int plane, DWORD bytesPerLine);
    // Splits one packed row of `bits` (1, 2, 4 or 8) bits per pixel into
    // `width` indices.
    static void UnpackPacked(BYTE* indices, const BYTE* row, DWORD width, int bits);
    // Merges `planes` planes of 1 bit (each `bytesPerLine` bytes, one after
    // the other) into `width` indices; index bit p comes from plane p.
    static void UnpackPlanes(BYTE* indices, const BYTE* row, DWORD width, int planes, DWORD bytesPerLine);
};
