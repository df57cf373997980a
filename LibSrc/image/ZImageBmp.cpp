#include "image/ZImageBmp.h"

#include "image/ImageBytes.h"
#include "image/ZImgFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using imagebytes::Get16;
using imagebytes::Get32;
using imagebytes::Put16;
using imagebytes::Put32;

namespace {

constexpr WORD kBmpType = 0x4D42;  // "BM"

// Row size of a bitmap in bytes, computed wide so no field can wrap it.
uint64_t RowBytes(uint64_t bits, uint64_t width) { return (bits * width + 31) / 32 * 4; }

long DpiFromPelsPerMeter(LONG ppm) { return static_cast<long>(std::floor(ppm * 0.0254 + 0.5)); }

}  // namespace

bool BmpCodec::ReadInfo(ZImgFile* hFile, BITMAPINFOHEADER* bmpinfo) {
    if (hFile == nullptr || bmpinfo == nullptr) return false;
    BYTE b[40];
    if (hFile->Read(b, 1, sizeof b) != sizeof b) return false;

    BITMAPINFOHEADER& h = *bmpinfo;
    std::memset(&h, 0, sizeof h);
    h.biSize = Get32(b);
    if (h.biSize == 12) {
        // OS/2 core header: 16-bit fields, and only 12 of the 40 bytes are its.
        h.biWidth = Get16(b + 4);
        h.biHeight = Get16(b + 6);
        h.biPlanes = Get16(b + 8);
        h.biBitCount = Get16(b + 10);
        if (!hFile->Seek(-28, SEEK_CUR)) return false;
    } else {
        if (h.biSize < 40) return false;
        h.biWidth = static_cast<LONG>(Get32(b + 4));
        h.biHeight = static_cast<LONG>(Get32(b + 8));
        h.biPlanes = Get16(b + 12);
        h.biBitCount = Get16(b + 14);
        h.biCompression = Get32(b + 16);
        h.biSizeImage = Get32(b + 20);
        h.biXPelsPerMeter = static_cast<LONG>(Get32(b + 24));
        h.biYPelsPerMeter = static_cast<LONG>(Get32(b + 28));
        h.biClrUsed = Get32(b + 32);
        h.biClrImportant = Get32(b + 36);
        if (h.biSize == 64) {
            if (!hFile->Seek(24, SEEK_CUR)) return false;
        } else if (h.biSize > 40) {
            // Later headers (V4, V5) carry colour masks and profiles; they are
            // read only when plain: uncompressed, no palette, one plane, and an
            // image size that matches the pixels.
            const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
            const uint64_t width = h.biWidth < 0 ? 0 : static_cast<uint64_t>(h.biWidth);
            if (RowBytes(h.biBitCount, width) * height != h.biSizeImage || h.biPlanes != 1 ||
                h.biCompression != BI_RGB || h.biClrUsed != 0)
                return false;
            if (!hFile->Seek(static_cast<long>(h.biSize) - 40, SEEK_CUR)) return false;
        }
    }

    if (h.biSizeImage == 0) {
        const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
        const uint64_t width = h.biWidth < 0 ? 0 : static_cast<uint64_t>(h.biWidth);
        const uint64_t size = RowBytes(h.biBitCount, width) * height;
        h.biSizeImage = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    }
    if (h.biClrUsed == 0 && h.biBitCount <= 8) h.biClrUsed = 1u << h.biBitCount;
    return true;
}

bool BmpCodec::Decode(ZImgFile* hFile) {
    if (hFile == nullptr) return false;

    const long start = hFile->Tell();
    BYTE fileHeader[14];
    if (hFile->Read(fileHeader, 1, sizeof fileHeader) != sizeof fileHeader) {
        SetLastError("Not a BMP");
        return false;
    }
    DWORD dataOffset = Get32(fileHeader + 10);
    if (Get16(fileHeader) != kBmpType) {
        // A bare DIB: the information header comes first.
        dataOffset = 0;
        if (!hFile->Seek(start, SEEK_SET)) {
            SetLastError("Not a BMP");
            return false;
        }
    }

    BITMAPINFOHEADER bih;
    if (!ReadInfo(hFile, &bih) || bih.biWidth <= 0 || bih.biHeight == 0 ||
        bih.biHeight == static_cast<LONG>(0x80000000u)) {
        SetLastError("Error reading BMP info");
        return false;
    }
    const bool topDown = bih.biHeight < 0;
    const DWORD width = static_cast<DWORD>(bih.biWidth);
    const DWORD height = static_cast<DWORD>(topDown ? -bih.biHeight : bih.biHeight);
    const bool os2 = bih.biSize == 12;

    if (GetEscape() == -1) {
        head.biWidth = static_cast<LONG>(width);
        head.biHeight = static_cast<LONG>(height);
        SetLastError("output dimensions returned");
        return true;
    }

    // Colour masks of a 40-byte header follow it, before the palette.
    DWORD masks[3] = {0, 0, 0};
    if (bih.biCompression == BI_BITFIELDS && (bih.biBitCount == 16 || bih.biBitCount == 32)) {
        BYTE m[12];
        if (hFile->Read(m, 1, sizeof m) == sizeof m) {
            masks[0] = Get32(m);
            masks[1] = Get32(m + 4);
            masks[2] = Get32(m + 8);
        }
    }

    if (Create(width, height, bih.biBitCount, ZIMAGE_FORMAT_BMP) == nullptr) {
        SetLastError("Can't allocate memory");
        return false;
    }
    // Only a resolution above 0 is taken. Most writers store 0 when they
    // have none, and a negative one is none either. Taken as they stand they
    // would give the image 0 or fewer dots per inch: a TIFF saved from it
    // would carry a zero resolution that readers divide by, or fail to save
    // at all for a negative one. The image keeps its default 96 dpi
    // instead, as a clipboard block whose header has no resolution does.
    if (bih.biXPelsPerMeter > 0) {
        head.biXPelsPerMeter = bih.biXPelsPerMeter;
        info.xDPI = static_cast<int32_t>(DpiFromPelsPerMeter(bih.biXPelsPerMeter));
    }
    if (bih.biYPelsPerMeter > 0) {
        head.biYPelsPerMeter = bih.biYPelsPerMeter;
        info.yDPI = static_cast<int32_t>(DpiFromPelsPerMeter(bih.biYPelsPerMeter));
    }
    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }

    if (IsIndexed()) {
        // The file may list more colours than the image holds: the extra
        // entries are skipped, never stored.
        const DWORD fileColors = bih.biClrUsed;
        const DWORD own = GetNumColors();
        const DWORD take = fileColors < own ? fileColors : own;
        const DWORD entrySize = os2 ? 3 : 4;
        RGBQUAD* pal = GetPalette();
        BYTE entry[4];
        for (DWORD i = 0; i < take; ++i) {
            if (hFile->Read(entry, 1, entrySize) != entrySize) break;
            pal[i].rgbBlue = entry[0];
            pal[i].rgbGreen = entry[1];
            pal[i].rgbRed = entry[2];
            pal[i].rgbReserved = 0;
        }
        if (fileColors > take && dataOffset == 0)
            hFile->Seek(static_cast<long>(uint64_t(fileColors - take) * entrySize), SEEK_CUR);
        info.last_c_isvalid = false;
    }
    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }

    // An offset past the end leaves nothing to read: the pixels stay blank.
    if (dataOffset != 0) hFile->Seek(start + static_cast<long>(dataOffset), SEEK_SET);

    BYTE* bits = GetBits(0);
    const uint64_t own = head.biSizeImage;
    auto readRaw = [&](uint64_t fileBytes) {
        const uint64_t n = fileBytes < own ? fileBytes : own;
        hFile->Read(bits, 1, static_cast<size_t>(n));
    };

    switch (bih.biBitCount) {
    case 1:
    case 4:
    case 8:
        if (bih.biCompression == BI_RGB) {
            readRaw(bih.biSizeImage);
        } else if (bih.biCompression == BI_RLE8 && bih.biBitCount == 8) {
            DecodeRle8(hFile);
        } else if (bih.biCompression == BI_RLE4 && bih.biBitCount == 4) {
            DecodeRle4(hFile);
        } else {
            SetLastError("compression type not supported");
            return false;
        }
        break;
    case 24:
        if (bih.biCompression != BI_RGB) {
            SetLastError("unknown compression");
            return false;
        }
        readRaw(bih.biSizeImage);
        break;
    case 16: {
        // 16-bit rows are never longer than 24-bit ones: read them into the
        // pixel block and widen in place.
        const uint64_t rowBytes = RowBytes(16, width);
        const size_t got = hFile->Read(bits, 1, static_cast<size_t>(std::min<uint64_t>(rowBytes * height, own)));
        if (bih.biCompression != BI_BITFIELDS) masks[0] = masks[1] = masks[2] = 0;
        WidenRows(bits, masks, 16, got / rowBytes + (got % rowBytes ? 1 : 0));
        break;
    }
    case 32: {
        if (bih.biCompression != BI_RGB && bih.biCompression != BI_BITFIELDS) {
            SetLastError("unknown compression");
            return false;
        }
        // Only as many rows as the stream still holds are read and widened;
        // the rest stay blank.
        const uint64_t rowBytes = uint64_t(width) * 4;
        uint64_t want = rowBytes * height;
        const long size = hFile->Size();
        const long pos = hFile->Tell();
        if (size >= 0 && pos >= 0 && size >= pos)
            want = std::min<uint64_t>(want, (uint64_t(size - pos) + rowBytes - 1) / rowBytes * rowBytes);
        if (want == 0) break;
        BYTE* temp = static_cast<BYTE*>(calloc(static_cast<size_t>(want), 1));
        if (temp == nullptr) {
            SetLastError("can't allocate memory");
            return false;
        }
        const size_t got = hFile->Read(temp, 1, static_cast<size_t>(want));
        if (bih.biCompression != BI_BITFIELDS) masks[0] = masks[1] = masks[2] = 0;
        WidenRows(temp, masks, 32, got / rowBytes + (got % rowBytes ? 1 : 0));
        free(temp);
        break;
    }
    default:
        break;  // other depths keep the pixels as created
    }

    if (topDown) Flip();
    std::memcpy(pDib, &head, sizeof head);
    return true;
}

void BmpCodec::WidenRows(const BYTE* src, const DWORD masks[3], BYTE bpp, uint64_t rows) {
    // Rows past the data hold zeros, which widen to zeros: the conversion
    // runs over the rows that came from the stream only, so a huge header
    // with a few bytes behind it costs no more than those bytes.
    const LONG height = head.biHeight;
    if (rows == 0) return;
    if (rows < static_cast<uint64_t>(height)) head.biHeight = static_cast<LONG>(rows);
    Bitfield2RGB(src, masks[0], masks[1], masks[2], bpp);
    head.biHeight = height;
}

void BmpCodec::DecodeRle8(ZImgFile* hFile) {
    BYTE* bits = GetBits(0);
    const uint64_t total = head.biSizeImage;
    const uint64_t eff = GetEffWidth();
    uint64_t x = 0, y = 0;
    auto put = [&](BYTE v) {
        const uint64_t pos = y * eff + x;
        if (pos < total) bits[pos] = v;
        ++x;
    };
    for (;;) {
        long count = hFile->GetC();
        if (count < 0) return;
        if (count > 0) {
            long v = hFile->GetC();
            if (v < 0) return;
            for (long i = 0; i < count; ++i) put(static_cast<BYTE>(v));
            continue;
        }
        long esc = hFile->GetC();
        if (esc < 0 || esc == 1) return;  // end of stream or end of bitmap
        if (esc == 0) {
            x = 0;
            ++y;
        } else if (esc == 2) {
            long dx = hFile->GetC();
            long dy = hFile->GetC();
            if (dx < 0 || dy < 0) return;
            x += static_cast<uint64_t>(dx);
            y += static_cast<uint64_t>(dy);
        } else {
            for (long i = 0; i < esc; ++i) {
                long v = hFile->GetC();
                if (v < 0) return;
                put(static_cast<BYTE>(v));
            }
            if (esc & 1) hFile->GetC();
        }
        if (y * eff >= total) return;  // rows only move up: every later write would be dropped
    }
}

void BmpCodec::DecodeRle4(ZImgFile* hFile) {
    BYTE* bits = GetBits(0);
    const uint64_t total = head.biSizeImage;
    const uint64_t eff = GetEffWidth();
    uint64_t x = 0, y = 0;  // x in bytes
    bool high = true;       // next pixel goes into the high nibble
    auto put = [&](BYTE nibble) {
        const uint64_t pos = y * eff + x;
        if (pos < total) {
            if (high)
                bits[pos] = static_cast<BYTE>((bits[pos] & 0x0F) | nibble << 4);
            else
                bits[pos] = static_cast<BYTE>((bits[pos] & 0xF0) | nibble);
        }
        if (!high) ++x;
        high = !high;
    };
    for (;;) {
        long count = hFile->GetC();
        if (count < 0) return;
        if (count > 0) {
            long v = hFile->GetC();
            if (v < 0) return;
            for (long i = 0; i < count; ++i) put(static_cast<BYTE>((i & 1) ? (v & 0x0F) : (v >> 4)));
            continue;
        }
        long esc = hFile->GetC();
        if (esc < 0 || esc == 1) return;
        if (esc == 0) {
            x = 0;
            ++y;
            high = true;
        } else if (esc == 2) {
            long dx = hFile->GetC();
            long dy = hFile->GetC();
            if (dx < 0 || dy < 0) return;
            x += static_cast<uint64_t>(dx) / 2;
            y += static_cast<uint64_t>(dy);
        } else {
            const long bytes = (esc + 1) / 2;
            BYTE data[128];
            if (hFile->Read(data, 1, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) return;
            for (long i = 0; i < esc; ++i) {
                BYTE b = data[i / 2];
                put(static_cast<BYTE>((i & 1) ? (b & 0x0F) : (b >> 4)));
            }
            if (bytes & 1) hFile->GetC();
        }
        if (y * eff >= total) return;
    }
}

bool BmpCodec::Encode(ZImgFile* hFile) {
    if (EncodeSafeCheck(hFile)) return false;
    // The header is written from the image's own copy; the pixel block is
    // only read, so saving never touches the image (or the one it ghosts).
    BITMAPINFOHEADER h = head;
    h.biSize = sizeof(BITMAPINFOHEADER);
    const DWORD paletteSize = GetPaletteSize();
    const DWORD blockSize = static_cast<DWORD>(GetSize());

    BYTE header[14 + 40];
    Put16(header, kBmpType);
    Put32(header + 2, blockSize + 14);
    Put16(header + 6, 0);
    Put16(header + 8, 0);
    Put32(header + 10, 14 + h.biSize + paletteSize);
    BYTE* ih = header + 14;
    Put32(ih, h.biSize);
    Put32(ih + 4, static_cast<DWORD>(h.biWidth));
    Put32(ih + 8, static_cast<DWORD>(h.biHeight));
    Put16(ih + 12, h.biPlanes);
    Put16(ih + 14, h.biBitCount);
    Put32(ih + 16, h.biCompression);
    Put32(ih + 20, h.biSizeImage);
    Put32(ih + 24, static_cast<DWORD>(h.biXPelsPerMeter));
    Put32(ih + 28, static_cast<DWORD>(h.biYPelsPerMeter));
    Put32(ih + 32, h.biClrUsed);
    Put32(ih + 36, h.biClrImportant);

    const BYTE* rest = static_cast<const BYTE*>(pDib) + sizeof(BITMAPINFOHEADER);
    const size_t restSize = blockSize - sizeof(BITMAPINFOHEADER);
    if (hFile->Write(header, 1, sizeof header) != sizeof header || hFile->Write(rest, 1, restSize) != restSize ||
        !hFile->Flush()) {
        SetLastError("Write Error in BMP file");
        return false;
    }
    return true;
}
