// ZImageTIF: the TIFF codec of the image library (format id 6), single and
// multi-page, over libtiff 4 working on an image stream (ZImgFile).
//
// Decoding reads the page named by the frame index (SetFrame; GetNumFrames
// tells how many the file holds, also when the page asked for is missing).
// Palette and grey pictures of 1, 2, 4, 8 or 16 bits a sample (with an
// optional alpha sample) keep their palette, at 1, 4 or 8 bits a pixel;
// contiguous RGB (1 to 16 bits a sample) and CIE L*a*b* pictures become 24
// bits; every other colour picture (CMYK, YCbCr, LogL/LogLuv, separate
// planes) goes through libtiff's RGBA reader into 24 bits. A fourth sample
// (or a declared extra sample) becomes the alpha plane, colour kept apart
// from alpha. Strips and tiles are read into buffers sized by libtiff and
// every row copy is bounded by them. After reading, the codec option holds
// the file's compression and the resolution and position tags are taken
// over. The orientation tag is applied in full to palette, grey and
// L*a*b* pictures; colour pictures are only told top from bottom (mirrored
// orientations are not mirrored). With the escape value -1 only the size is
// stored.
//
// Encoding writes 1-bit images min-is-white, 4- and 8-bit images min-is-black
// when their palette is the identity grey ramp and as palette pictures
// otherwise, 24-bit images as RGB, and images with an alpha plane with an
// unassociated alpha sample. The compression is the codec option, or
// group 4 (1 bit), PackBits (8 bits), JPEG at the JPEG quality (24 bits)
// and none (4 bits). Saving never changes the image.
//
// Several pages: Encode(stream, true) keeps the file open for the next page
// (each page with its number and name "Page n"); Encode(stream, images,
// count) writes a whole document. Later pages make libtiff read back the
// earlier directories, so the stream must be readable as well as writable
// (a memory stream, or a file opened "w+b").
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

#include <cstdio>

struct tiff;

class OSTREL_API ZImageTIF : public ZImage {
public:
    ZImageTIF();
    // Copies the image; an open multi-page file stays with the original.
    ZImageTIF(const ZImageTIF& src);
    ZImageTIF& operator=(const ZImageTIF& src);
    // Closes a multi-page file still open.
    ~ZImageTIF() override;

    bool Decode(ZImgFile* hFile);
    bool Decode(FILE* hFile);
    // One page; with bAppend the file stays open for further pages.
    bool Encode(ZImgFile* hFile, bool bAppend = false);
    bool Encode(FILE* hFile, bool bAppend = false);
    // `pagecount` images as the pages of one file.
    bool Encode(ZImgFile* hFile, ZImage** pImages, int pagecount);
    bool Encode(FILE* hFile, ZImage** pImages, int pagecount);

protected:
    // Tags of the current directory and its scan lines. False when libtiff
    // refuses a tag or a scan line.
    bool EncodeBody(tiff* tif, bool multipage = false, int page = 0, int pagecount = 0);
    // Copies `rows` rows of `cols` bytes from a tile into a strip, each
    // pointer then moving by `cols` plus its own skip.
    static void TileToStrip(BYTE* out, const BYTE* in, DWORD rows, DWORD cols, DWORD outskip, DWORD inskip);
    // A read handle on the stream, null for a null stream or a stream that
    // is not TIFF.
    static tiff* TIFFOpenEx(ZImgFile* hFile);
    static void TIFFCloseEx(tiff* tif);

private:
    bool DecodePage(tiff* tif);
    bool DecodeRgba(tiff* tif, bool alpha);
    bool DecodeStrips(tiff* tif, DWORD width, DWORD length, DWORD rowsPerStrip, WORD samples, WORD bits,
                      WORD photometric, bool alpha, bool associated);
    // Closes the multi-page file, false when its last bytes could not be written.
    bool CloseFile();
    // Lets go of the buffers shared with another image (after Ghost).
    void ReleaseGhost();

    tiff* m_tif;
    bool m_multipage;
    int m_pages;
};
