/*
 * Reads and writes TGA images through ZImgFile. Decode checks the 18-byte header, skips the ID
 * field, creates the image (with an alpha plane for 32-bit pixels) and loads any colour map. It
 * then reads the rows raw or run-length into bottom-up or top-down positions, and mirrors the
 * whole image afterwards for right-to-left files. One RlePacket is carried across all rows,
 * because a packet may run past the end of a row. Encode writes only uncompressed files: type 1
 * with a 256-entry 24-bit map for 8-bit images, otherwise type 2, which is 32-bit when a 24-bit
 * image has an alpha plane.
 */
#include "image/ZImageTga.h"

#include "image/ImageBytes.h"
#include "image/ZImgFile.h"

#include <cstring>
#include <vector>

using imagebytes::Get16;
using imagebytes::Put16;

namespace {

constexpr size_t kHeaderSize = 18;
// Descriptor bits: pixels stored right to left, and rows stored top to bottom.
constexpr BYTE kRightToLeft = 0x10;
constexpr BYTE kTopToBottom = 0x20;

// A depth of 8 gives 1 byte, 15 and 16 give 2, 24 gives 3 and 32 gives 4.
DWORD BytesPerPixel(BYTE depth) { return (static_cast<DWORD>(depth) + 7) / 8; }

// Types 9 to 11 are the run-length forms of types 1 to 3.
bool IsRle(BYTE type) { return type == 9 || type == 10 || type == 11; }

bool IsGrey(BYTE type) { return type == 3 || type == 11; }

// A 15- or 16-bit pixel: five bits each of red, green and blue, the top bit
// unused.
void Expand16(WORD v, BYTE* bgr) {
    // The low three bits of each channel stay zero: 0x7FFF gives 0xF8 for all three channels.
    bgr[0] = static_cast<BYTE>((v << 3) & 0xFF);
    bgr[1] = static_cast<BYTE>((v >> 2) & 0xF8);
    bgr[2] = static_cast<BYTE>((v >> 7) & 0xF8);
}

}  // namespace

// x and y are the pixel's place in the image. An 8-bit sample stays an index in an 8-bit image and
// becomes a grey triple otherwise. The fourth byte of a 32-bit pixel goes to the alpha plane when
// one exists.
void TgaCodec::PutPixel(BYTE* row, const TgaHeader& h, const BYTE* src, DWORD x, DWORD y) {
    switch (h.pixelDepth) {
    case 8:
        if (GetBpp() == 8)
            row[x] = src[0];
        else
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = src[0];
        break;
    case 15:
    case 16:
        Expand16(Get16(src), row + 3 * x);
        break;
    case 24:
        std::memcpy(row + 3 * x, src, 3);
        break;
    case 32:
        std::memcpy(row + 3 * x, src, 3);
        if (pAlpha) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = src[3];
        break;
    default:
        break;
    }
}

bool TgaCodec::ReadRawRow(BYTE* row, const TgaHeader& h, ZImgFile* hFile, DWORD count, DWORD y, DWORD xoffset) {
    const DWORD bpp = BytesPerPixel(h.pixelDepth);
    BYTE chunk[4096];
    // Pixels are read in batches that fit the 4096-byte buffer, which is 1365 pixels at 24 bits.
    // Starting at xoffset lets a literal run-length packet continue part-way through a row.
    const DWORD perChunk = sizeof chunk / bpp;
    DWORD x = xoffset;
    while (count > 0) {
        const DWORD n = count < perChunk ? count : perChunk;
        if (hFile->Read(chunk, 1, size_t(n) * bpp) != size_t(n) * bpp) return false;
        for (DWORD i = 0; i < n; ++i) PutPixel(row, h, chunk + size_t(i) * bpp, x + i, y);
        x += n;
        count -= n;
    }
    return true;
}

bool TgaCodec::ReadRleRow(BYTE* row, const TgaHeader& h, ZImgFile* hFile, DWORD width, DWORD y, RlePacket& packet) {
    const DWORD bpp = BytesPerPixel(h.pixelDepth);
    DWORD x = 0;
    while (x < width) {
        if (packet.left == 0) {
            const long c = hFile->GetC();
            if (c < 0) return false;
            // In the header byte, a set top bit means one value repeated, and the low seven bits
            // are the count less one: 0x83 is four copies and 0x03 is four literal pixels.
            packet.run = (c & 0x80) != 0;
            packet.left = static_cast<DWORD>(c & 0x7F) + 1;
            // A run's value is read once here; literal pixels are read later through ReadRawRow.
            if (packet.run && hFile->Read(packet.value, 1, bpp) != bpp) return false;
        }
        // A packet longer than the rest of the row continues on the next row.
        const DWORD n = packet.left < width - x ? packet.left : width - x;
        if (packet.run) {
            for (DWORD i = 0; i < n; ++i) PutPixel(row, h, packet.value, x + i, y);
        } else if (!ReadRawRow(row, h, hFile, n, y, x)) {
            return false;
        }
        x += n;
        packet.left -= n;
    }
    return true;
}

bool TgaCodec::Decode(ZImgFile* hFile) {
    if (hFile == nullptr) return false;

    BYTE raw[kHeaderSize];
    if (hFile->Read(raw, 1, sizeof raw) != sizeof raw) {
        SetLastError("Not a TGA");
        return false;
    }
    TgaHeader h;
    h.idLength = raw[0];
    h.colorMapType = raw[1];
    h.imageType = raw[2];
    // The colour map length is at offset 5, the entry size at 7, the width at 12, the height at
    // 14, the depth at 16 and the descriptor at 17; the map's first index and the origin are not
    // read.
    h.colorMapLength = Get16(raw + 5);
    h.colorMapEntrySize = raw[7];
    h.width = Get16(raw + 12);
    h.height = Get16(raw + 14);
    h.pixelDepth = raw[16];
    h.descriptor = raw[17];

    if (!(h.imageType >= 1 && h.imageType <= 3) && !IsRle(h.imageType)) {
        SetLastError("Unknown TGA image type");
        return false;
    }
    // A colour-map type is 0 or 1; anything else is not a TGA header (text
    // files such as "P6\n..." would otherwise pass for run-length TGA).
    if (h.width == 0 || h.height == 0 || h.pixelDepth == 0 || h.colorMapLength > 256 || h.colorMapType > 1 ||
        (h.pixelDepth != 8 && h.pixelDepth != 15 && h.pixelDepth != 16 && h.pixelDepth != 24 && h.pixelDepth != 32)) {
        SetLastError("bad TGA header");
        return false;
    }

    // Skips the image ID text that follows the header.
    if (h.idLength != 0 && !hFile->Seek(h.idLength, SEEK_CUR)) {
        SetLastError("corrupted TGA");
        return false;
    }
    if (Create(h.width, h.height, h.pixelDepth, ZIMAGE_FORMAT_TGA) == nullptr) {
        SetLastError("TGA Create failed");
        return false;
    }
    if (h.pixelDepth == 32) {
        AlphaCreate();
        if (!AlphaIsValid()) {
            SetLastError("TGA Create failed");
            return false;
        }
    }
    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }

    if (h.colorMapType != 0) {
        // Entries are as wide as the header says: 24 and 32 bits hold blue,
        // green, red (and alpha); 15 and 16 bits hold five bits each.
        const DWORD entry = h.colorMapEntrySize == 15 || h.colorMapEntrySize == 16 ? 2
                            : h.colorMapEntrySize == 32                            ? 4
                                                                                   : 3;
        BYTE map[256 * 4];
        // The header check limits this to 256 entries of at most 4 bytes each, which fits in map.
        const size_t mapBytes = size_t(h.colorMapLength) * entry;
        if (hFile->Read(map, 1, mapBytes) != mapBytes) {
            SetLastError("corrupted TGA");
            return false;
        }
        for (DWORD i = 0; i < h.colorMapLength; ++i) {
            BYTE bgr[3];
            if (entry == 2)
                Expand16(Get16(map + 2 * i), bgr);
            else
                std::memcpy(bgr, map + size_t(i) * entry, 3);
            // Entries are blue, green, red; any fourth byte is ignored.
            SetPaletteColor(static_cast<BYTE>(i), bgr[2], bgr[1], bgr[0]);
        }
    }
    // Grey images get a grey ramp in place of any map read above.
    if (IsGrey(h.imageType)) SetGrayPalette();

    const bool topDown = (h.descriptor & kTopToBottom) != 0;
    RlePacket packet;
    for (DWORD y = 0; y < h.height; ++y) {
        if (GetEscape() != 0) {
            SetLastError("Cancelled");
            return false;
        }
        // File rows run bottom to top unless the top-to-bottom bit is set; with that bit and a
        // height of 4, file row 0 goes to image row 3.
        const DWORD target = topDown ? h.height - 1 - y : y;
        BYTE* row = GetBits(target);
        const bool ok = IsRle(h.imageType) ? ReadRleRow(row, h, hFile, h.width, target, packet)
                                           : ReadRawRow(row, h, hFile, h.width, target, 0);
        if (!ok) {
            SetLastError("corrupted TGA");
            return false;
        }
    }

    if ((h.descriptor & kRightToLeft) != 0 && !Mirror()) {
        SetLastError("TGA Create failed");
        return false;
    }
    return true;
}

bool TgaCodec::Encode(ZImgFile* hFile) {
    // Fails whenever EncodeSafeCheck returns true.
    if (EncodeSafeCheck(hFile)) return false;
    const WORD bpp = GetBpp();
    if (bpp < 8) {
        SetLastError("Bit depth must be 8 or 24");
        return false;
    }
    const bool alpha = bpp == 24 && AlphaIsValid();
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    if (width > 0xFFFF || height > 0xFFFF) {
        SetLastError("Write Error in TGA file");
        return false;
    }

    BYTE raw[kHeaderSize] = {};
    // Descriptor byte 17 stays 0, so rows are written in order from y = 0, which is the order
    // Decode reads such files back.
    raw[1] = IsIndexed() ? 1 : 0;
    raw[2] = bpp == 8 ? 1 : 2;
    Put16(raw + 5, bpp == 8 ? 256 : 0);
    raw[7] = bpp == 8 ? 24 : 0;
    Put16(raw + 12, width);
    Put16(raw + 14, height);
    raw[16] = static_cast<BYTE>(alpha ? 32 : bpp);
    bool ok = hFile->Write(raw, 1, sizeof raw) == sizeof raw;

    if (ok && bpp == 8) {
        BYTE map[256 * 3] = {};
        const RGBQUAD* pal = GetPalette();
        const DWORD n = GetNumColors() < 256 ? GetNumColors() : 256;
        for (DWORD i = 0; i < n; ++i) {
            map[3 * i] = pal[i].rgbBlue;
            map[3 * i + 1] = pal[i].rgbGreen;
            map[3 * i + 2] = pal[i].rgbRed;
        }
        ok = hFile->Write(map, 1, sizeof map) == sizeof map;
    }

    if (alpha) {
        std::vector<BYTE> line(size_t(width) * 4);
        const DWORD amax = AlphaGetMax();
        for (DWORD y = 0; ok && y < height; ++y) {
            const BYTE* src = GetBits(y);
            for (DWORD x = 0; x < width; ++x) {
                std::memcpy(&line[size_t(x) * 4], src + size_t(x) * 3, 3);
                // Alpha is scaled by AlphaGetMax: a value of 200 with a maximum of 128 is written
                // as 100.
                line[size_t(x) * 4 + 3] = static_cast<BYTE>(AlphaGet(x, y) * amax / 255);
            }
            ok = hFile->Write(line.data(), 1, line.size()) == line.size();
        }
    } else {
        // Only width times bytes per pixel of each row is written, without any row padding.
        const size_t lineBytes = size_t(width) * (bpp / 8);
        for (DWORD y = 0; ok && y < height; ++y) ok = hFile->Write(GetBits(y), 1, lineBytes) == lineBytes;
    }
    // A failed flush counts as a write error.
    if (!ok || !hFile->Flush()) {
        SetLastError("Write Error in TGA file");
        return false;
    }
    return true;
}
