/*
 * Holds the shared DIB blit for records. It reads a BITMAPINFOHEADER, checks that the header,
 * colour table and pixel rows lie inside the given sizes, and charges the destination area to the
 * canvas budget. It then copies the parts into owned buffers and calls StretchDIBits.
 */
#include "metafile/MetafilePlay.h"

#include <vector>

namespace platform::metafile {

void Metafile_StretchDib(Canvas& canvas, const RECT& dest, int xSrc, int ySrc, int wSrc, int hSrc,
                         const BYTE* header, size_t headerSize, const BYTE* bits, size_t bitsSize, DWORD rop) {
    if (header == nullptr || bits == nullptr || headerSize < sizeof(BITMAPINFOHEADER)) return;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, header, sizeof bih);
    // Negative heights mark top-down rows. Taking the size in 64 bits lets even the most negative
    // int be negated.
    const int64_t height = bih.biHeight < 0 ? -int64_t(bih.biHeight) : int64_t(bih.biHeight);
    if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biSize > headerSize || bih.biWidth <= 0 ||
        bih.biWidth > 65536 || height == 0 || height > 65536)
        return;
    const WORD bpp = bih.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return;
    const bool fields = bih.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    if (bih.biCompression != BI_RGB && !fields) return;
    uint64_t colors = bih.biClrUsed;
    // Without a count, a format of 8 bits or fewer has a full table of 2^bpp entries, so 8 bits
    // gives 256.
    if (colors == 0 && bpp <= 8) colors = 1u << bpp;
    if (colors > 256) return;
    // With bit fields and a plain 40-byte header, three 4-byte masks follow the header.
    const uint64_t table = colors * 4 + (fields && bih.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0);
    if (bih.biSize + table > headerSize) return;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, so (72+31)/32*4 = 12 bytes.
    const uint64_t rowBytes = (uint64_t(bih.biWidth) * bpp + 31) / 32 * 4;
    const uint64_t needed = rowBytes * uint64_t(height);
    if (needed > bitsSize || !canvas.SpendArea(dest)) return;
    // Record fields are not aligned for the drawing layer: work on copies.
    std::vector<BYTE> info(header, header + bih.biSize + table);
    std::vector<BYTE> pixels(bits, bits + needed);
    StretchDIBits(canvas.Dc(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, xSrc, ySrc, wSrc,
                  hSrc, pixels.data(), reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, rop);
}

}  // namespace platform::metafile
