/*
 * Reads and writes type-0 wireless bitmaps through a ZImgFile stream as a 1-bit ZImage. Decode
 * checks the 4-byte header, creates the image, sets the gray palette and then copies each packed
 * row straight into the pixel buffer. Encode refuses images that the single-byte header fields
 * cannot describe, then writes the header and the rows back the same way.
 */
#include "image/ZImageWbmp.h"

#include "image/ZImgFile.h"

bool WbmpCodec::Decode(ZImgFile* hFile) {
    if (hFile == nullptr) return false;
    BYTE h[4];
    if (hFile->Read(h, 1, sizeof h) != sizeof h) {
        SetLastError("Not a WBMP");
        return false;
    }
    if (h[0] != 0) {
        SetLastError("Unsupported WBMP type");
        return false;
    }
    const DWORD width = h[2];
    const DWORD height = h[3];
    if (width == 0 || height == 0) {
        SetLastError("Corrupted WBMP");
        return false;
    }
    if (Create(width, height, 1, ZIMAGE_FORMAT_WBMP) == nullptr) {
        SetLastError("WBMP Create failed");
        return false;
    }
    SetGrayPalette();
    const size_t rowBytes = (width + 7) / 8;
    for (DWORD y = 0; y < height; ++y) {
        // File rows run top-down while GetBits(height - 1 - y) is the destination, so row 0 of the
        // file lands in the last buffer row; Encode reverses this when writing.
        if (hFile->Read(GetBits(height - 1 - y), 1, rowBytes) != rowBytes) {
            SetLastError("Corrupted WBMP");
            return false;
        }
    }
    return true;
}

bool WbmpCodec::Encode(ZImgFile* hFile) {
    if (EncodeSafeCheck(hFile)) return false;
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    if (width > 255 || height > 255 || GetBpp() > 1) {
        SetLastError("Can't save this image as WBMP");
        return false;
    }
    // The second header byte is always written as 0, and each size fits one byte because of the
    // check above.
    const BYTE h[4] = {0, 0, static_cast<BYTE>(width), static_cast<BYTE>(height)};
    bool ok = hFile->Write(h, 1, sizeof h) == sizeof h;
    const size_t rowBytes = (width + 7) / 8;
    for (DWORD y = 0; ok && y < height; ++y) ok = hFile->Write(GetBits(height - 1 - y), 1, rowBytes) == rowBytes;
    if (!ok || !hFile->Flush()) {
        SetLastError("Write Error in WBMP file");
        return false;
    }
    return true;
}
