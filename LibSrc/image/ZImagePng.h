// PngCodec: PNG (format id 4) over libpng 1.6.
//
// Decoding: palette and grey images keep their depth (2 bits become 4);
// 16-bit samples are cut to 8; colour images become 24-bit. Every image with
// an alpha channel (grey or colour, 8 or 16 bits) becomes 24-bit with an
// alpha plane, and its bKGD colour becomes the transparent colour; images
// without one are composited with their bKGD (or 0xC0 grey) where tRNS marks
// a colour transparent. A palette tRNS becomes palette alpha, or the
// transparent index 0 when it is a single fully transparent entry 0.
//
// Encoding never changes the image: a transparent index is moved to
// palette entry 0 and a 24-bit transparent colour becomes alpha 0 in the
// written rows only. A failed write fails with "Error saving PNG file".
//
// libpng leaves errors by longjmp: the functions that set the jump point
// (RunDecode, RunEncode) and every callback hold only trivially destructible
// locals, and what must be freed after a jump lives in their job record.
#pragma once

#include "image/ZImage.h"

#include <png.h>

class PngCodec : public ZImage {
public:
    PngCodec() : ZImage(ZIMAGE_FORMAT_PNG) {}

    bool Decode(ZImgFile* hFile);
    bool Encode(ZImgFile* hFile);

    // Spreads a row of 2-bit pixels into 4-bit pixels in place (the buffer
    // holds at least (width + 1) / 2 bytes).
    static void Widen2To4(BYTE* row, DWORD width);

private:
    struct DecodeJob;
    struct EncodeJob;
    static bool RunDecode(DecodeJob& job);
    static bool RunEncode(EncodeJob& job);

    static void OnRead(png_structp png, png_bytep data, png_size_t length);
    static void OnWrite(png_structp png, png_bytep data, png_size_t length);
    static void OnFlush(png_structp png);
    static void OnError(png_structp png, png_const_charp message);
    static void OnEncodeError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp png, png_const_charp message);
};
