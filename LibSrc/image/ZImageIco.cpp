/*
 * Decodes one entry of a Windows icon or cursor stream and encodes a one-entry icon. Decode reads
 * the 6-byte header and walks the 16-byte directory entries up to the frame index. It then seeks
 * to that entry's data, measured from where the stream stood on entry. Data that begins with the
 * PNG signature goes to DecodePngEntry, and anything else goes to DecodeBitmapEntry, which reads a
 * 40-byte bitmap header, the palette, the pixels and the AND mask that ApplyMask turns into
 * transparency. Encode builds the whole file in one zero-filled buffer and writes it with one
 * call.
 */
#include "image/ZImageIco.h"

#include "image/ImageBytes.h"
#include "image/ZImagePng.h"
#include "image/ZImgFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using imagebytes::Get16;
using imagebytes::Get32;
using imagebytes::Put16;
using imagebytes::Put32;

namespace {

// The eight-byte PNG file signature; icon entries whose data starts with it are whole PNG files.
constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Lets Buffer own memory from calloc and hand it back with free.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using Buffer = std::unique_ptr<BYTE, FreeDeleter>;

}  // namespace

// Fails unless the reserved word is 0 and the type word is 1 or 2. The frame count is stored
// before the frame check, so a caller learns it even when the frame index is out of range.
bool IcoCodec::Decode(ZImgFile* hFile) {
    if (hFile == nullptr) return false;
    const long start = hFile->Tell();
    BYTE dir[6];
    if (hFile->Read(dir, 1, sizeof dir) != sizeof dir || Get16(dir) != 0 ||
        (Get16(dir + 2) != 1 && Get16(dir + 2) != 2)) {
        SetLastError("Not an icon");
        return false;
    }
    const WORD count = Get16(dir + 4);
    info.nNumFrames = count;
    if (info.nFrame < 0 || info.nFrame >= count) {
        SetLastError("Icon: no such frame");
        return false;
    }

    BYTE entry[16];
    // Reads entries 0 through nFrame and keeps only the last one in entry; frame 2 reads three
    // entries, 48 bytes.
    for (long i = 0; i <= info.nFrame; ++i) {
        if (hFile->Read(entry, 1, sizeof entry) != sizeof entry) {
            SetLastError("Icon: directory cut short");
            return false;
        }
    }
    // A size byte of 0 stands for 256 pixels, as icon files write it.
    const DWORD width = entry[0] ? entry[0] : 256;
    const DWORD height = entry[1] ? entry[1] : 256;
    // Bytes 12-15 of the entry hold the data offset, added to start so an icon inside a larger
    // stream still works.
    const DWORD offset = Get32(entry + 12);
    if (!hFile->Seek(start + static_cast<long>(offset), SEEK_SET)) {
        SetLastError("Icon: image data missing");
        return false;
    }

    BYTE sig[8];
    const size_t got = hFile->Read(sig, 1, sizeof sig);
    // Rewinds after peeking at the signature so either decoder starts at the entry's first byte;
    // fewer than 8 bytes read counts as a bitmap.
    if (!hFile->Seek(start + static_cast<long>(offset), SEEK_SET)) return false;
    if (got == sizeof sig && std::memcmp(sig, kPngSignature, sizeof sig) == 0) return DecodePngEntry(hFile);
    return DecodeBitmapEntry(hFile, width, height);
}

// The PNG codec decodes from the current position. The frame count, frame index, codec options and
// error text are saved before Transfer and restored after, so they keep the icon's values whatever
// Transfer sets.
bool IcoCodec::DecodePngEntry(ZImgFile* hFile) {
    std::unique_ptr<PngCodec> png(new PngCodec());
    if (!png->Decode(hFile)) {
        SetLastError(png->GetLastError());
        return false;
    }
    const int32_t frames = info.nNumFrames;
    const int32_t frame = info.nFrame;
    ZImageInfo keep = info;
    if (!Transfer(*png)) return false;
    // The picture is the PNG's; the stream facts stay the icon's.
    info.dwType = ZIMAGE_FORMAT_ICO;
    info.nNumFrames = frames;
    info.nFrame = frame;
    info.dwCodecOpt = keep.dwCodecOpt;
    std::memcpy(info.szLastError, keep.szLastError, sizeof info.szLastError);
    return true;
}

// Width and height come from the directory, not from this header, whose height covers the pixels
// and the mask together. Only bitCount (offset 14) and clrUsed (offset 32) are taken from the
// header.
bool IcoCodec::DecodeBitmapEntry(ZImgFile* hFile, DWORD width, DWORD height) {
    BYTE ih[40];
    if (hFile->Read(ih, 1, sizeof ih) != sizeof ih) {
        SetLastError("Icon: image data missing");
        return false;
    }
    const WORD bitCount = Get16(ih + 14);
    const DWORD clrUsed = Get32(ih + 32);
    if (Create(width, height, bitCount, ZIMAGE_FORMAT_ICO) == nullptr) return false;

    if (IsIndexed()) {
        // The file may list fewer or more colours than the image holds.
        const DWORD fileColors = clrUsed != 0 ? clrUsed : (bitCount <= 8 ? 1u << bitCount : 0u);
        const DWORD take = fileColors < GetNumColors() ? fileColors : GetNumColors();
        RGBQUAD* pal = GetPalette();
        hFile->Read(pal, sizeof(RGBQUAD), take);
        for (DWORD i = 0; i < take; ++i) pal[i].rgbReserved = 0;
        if (fileColors > take) hFile->Seek(static_cast<long>(uint64_t(fileColors - take) * 4), SEEK_CUR);
        info.last_c_isvalid = false;
    }

    // 32-bit entries are read as blue, green, red and alpha into temp, then split into the 24-bit
    // rows and the alpha plane, row y to row y.
    const bool alpha32 = bitCount > 24;
    if (alpha32) {
        const size_t n = size_t(width) * height * 4;
        Buffer temp(static_cast<BYTE*>(calloc(n, 1)));
        if (!temp) {
            SetLastError("can't allocate memory");
            return false;
        }
        hFile->Read(temp.get(), 1, n);
        AlphaCreate();
        BYTE* alpha = AlphaGetBits();
        if (alpha == nullptr) return false;
        const BYTE* src = temp.get();
        for (DWORD y = 0; y < height; ++y) {
            BYTE* dst = GetBits(y);
            for (DWORD x = 0; x < width; ++x, src += 4) {
                dst[3 * x] = src[0];
                dst[3 * x + 1] = src[1];
                dst[3 * x + 2] = src[2];
                alpha[size_t(y) * width + x] = src[3];
            }
        }
    } else {
        // Other depths are read straight into the bits, one biSizeImage block, in the image's own
        // row layout.
        hFile->Read(GetBits(0), 1, head.biSizeImage);
    }

    // One bit per pixel, rows padded to 4 bytes: width 16 gives 4 bytes, width 33 gives 8.
    const DWORD maskRow = (width + 31) / 32 * 4;
    const size_t maskSize = size_t(maskRow) * height;
    Buffer mask(static_cast<BYTE*>(calloc(maskSize, 1)));
    // A failed allocation or an empty read both keep the picture without transparency and still
    // report success.
    if (!mask) return true;
    if (hFile->Read(mask.get(), 1, maskSize) == 0) return true;  // no mask: the picture as it is
    ApplyMask(mask.get(), maskRow, alpha32);
    return true;
}

// The mask is tried in order as an inverted picture, a spare palette index, a single transparent
// colour, and finally the alpha plane, which is kept when none of the others fits.
void IcoCodec::ApplyMask(const BYTE* mask, DWORD maskRow, bool hadAlpha) {
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    const size_t maskSize = size_t(maskRow) * height;

    bool allSet = true;
    for (size_t i = 0; i < maskSize && allSet; ++i) allSet = mask[i] == 0xFF;
    // Every mask byte is 0xFF: index 0 becomes the transparent index, the picture is inverted, and
    // no alpha plane is made.
    if (allSet) {
        SetTransIndex(0);
        Negative();
        return;
    }

    // Most significant bit first: x = 9 reads byte 1 of the row, shifted right by 6.
    auto masked = [&](DWORD x, DWORD y) { return (mask[size_t(y) * maskRow + x / 8] >> (7 - x % 8)) & 1; };
    AlphaCreate();
    BYTE* alpha = AlphaGetBits();
    if (alpha == nullptr) return;
    size_t count = 0;
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            if (masked(x, y)) {
                alpha[size_t(y) * width + x] = 0;
                ++count;
            }
    // No masked pixel and no alpha from the file, so the plane adds nothing.
    if (count == 0 && !hadAlpha) {
        AlphaDelete();
        return;
    }
    // GetBpp is 24 for 32-bit entries, so their file alpha, with the masked pixels cleared, is
    // kept as is.
    if (GetBpp() == 24 && hadAlpha) return;  // 32-bit icons keep their own alpha

    // Only the first unused index is tried. Here count is above zero, so painting always happens
    // and the alpha plane is dropped.
    if (GetBpp() <= 8) {
        bool used[256] = {};
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x) used[GetPixelIndex(static_cast<long>(x), static_cast<long>(y))] = true;
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            if (used[i]) continue;
            // A spare palette entry takes every masked pixel and becomes the
            // transparent index: no alpha plane needed.
            bool painted = false;
            for (DWORD y = 0; y < height; ++y)
                for (DWORD x = 0; x < width; ++x)
                    if (masked(x, y)) {
                        SetPixelIndex(static_cast<long>(x), static_cast<long>(y), static_cast<BYTE>(i));
                        painted = true;
                    }
            if (painted) SetTransIndex(static_cast<long>(i));
            AlphaDelete();
            return;
        }
        return;  // every index in use: the alpha plane carries the mask
    }

    // 24 bits: one colour under the whole mask becomes the transparent colour.
    bool first = true;
    RGBQUAD colour{};
    // hadAlpha is false on this path, and count is above zero, so at least one masked pixel sets
    // colour.
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x) {
            if (!masked(x, y)) continue;
            RGBQUAD c = GetPixelColor(static_cast<long>(x), static_cast<long>(y), false);
            c.rgbReserved = 0;
            if (first) {
                colour = c;
                first = false;
            } else if (std::memcmp(&c, &colour, sizeof c) != 0) {
                return;  // several colours: keep the alpha plane
            }
        }
    SetTransColor(colour);
    SetTransIndex(0);
    AlphaDelete();
}

bool IcoCodec::Encode(ZImgFile* hFile) {
    // A true result from EncodeSafeCheck means the image can't be saved.
    if (EncodeSafeCheck(hFile)) return false;
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    // The directory stores each size in one byte, so 256 and above are refused.
    if (width > 255 || height > 255) {
        SetLastError("Can't save this image as icon");
        return false;
    }
    const WORD bpp = GetBpp();
    if (bpp <= 8 && GetPalette() == nullptr) return false;

    // Only a 24-bit image with an alpha plane is written as 32-bit pixels; every other depth is
    // written at its own depth.
    const bool alpha32 = bpp == 24 && AlphaIsValid();
    const WORD bitCount = alpha32 ? 32 : bpp;
    const DWORD pixelBytes = alpha32 ? width * height * 4 : head.biSizeImage;
    const DWORD numColors = GetNumColors();
    const DWORD maskRow = (width + 31) / 32 * 4;
    const DWORD maskBytes = maskRow * height;

    std::vector<BYTE> out;
    // Holds the header, one entry, the bitmap header, the palette, the pixels and the mask. resize
    // zero-fills, so every mask bit starts clear and only transparent pixels are set below.
    out.resize(6 + 16 + 40 + numColors * 4 + pixelBytes + maskBytes);
    BYTE* p = out.data();
    Put16(p, 0);
    // Type 1 (icon), one image.
    Put16(p + 2, 1);
    Put16(p + 4, 1);
    p += 6;
    p[0] = static_cast<BYTE>(width);
    p[1] = static_cast<BYTE>(height);
    // Only the low byte is kept, so 256 colours are written as 0.
    p[2] = static_cast<BYTE>(numColors & 0xFF);
    p[3] = 0;
    Put16(p + 4, 0);
    Put16(p + 6, bitCount);
    // The entry's byte count covers everything after the 22 bytes of header and directory; its
    // data starts at offset 22 (6 + 16).
    Put32(p + 8, pixelBytes + numColors * 4 + 40 + maskBytes);
    Put32(p + 12, 22);
    p += 16;
    Put32(p, 40);
    Put32(p + 4, width);
    // The header height is doubled to cover the pixel rows and the mask rows that follow them.
    Put32(p + 8, height * 2);
    Put16(p + 12, 1);
    Put16(p + 14, bitCount);
    Put32(p + 16, 0);
    Put32(p + 20, pixelBytes);
    p += 40;
    const RGBQUAD* pal = GetPalette();
    // Palette entries go out as blue, green, red with a zero fourth byte.
    for (DWORD i = 0; i < numColors; ++i, p += 4) {
        p[0] = pal[i].rgbBlue;
        p[1] = pal[i].rgbGreen;
        p[2] = pal[i].rgbRed;
        p[3] = 0;
    }
    if (alpha32) {
        const BYTE* alpha = AlphaGetBits();
        for (DWORD y = 0; y < height; ++y) {
            const BYTE* src = GetBits(y);
            for (DWORD x = 0; x < width; ++x, p += 4) {
                p[0] = src[3 * x];
                p[1] = src[3 * x + 1];
                p[2] = src[3 * x + 2];
                p[3] = alpha[size_t(y) * width + x];
            }
        }
    } else {
        std::memcpy(p, GetBits(0), pixelBytes);
        p += pixelBytes;
    }

    // AND mask: a set bit marks a transparent pixel.
    const bool hasAlpha = AlphaIsValid();
    const bool paletteAlpha = AlphaPaletteIsValid();
    const long transIndex = GetTransIndex();
    RGBQUAD tc = GetTransColor();
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = p + size_t(y) * maskRow;
        for (DWORD x = 0; x < width; ++x) {
            bool m = false;
            // A pixel is masked if its alpha is 0. Failing that, it is masked if its palette
            // entry's alpha is 0, or, with a transparent index set, if its RGB equals the
            // transparent colour.
            if (hasAlpha && AlphaGet(static_cast<long>(x), static_cast<long>(y)) == 0)
                m = true;
            else if (paletteAlpha && pal != nullptr &&
                     pal[GetPixelIndex(static_cast<long>(x), static_cast<long>(y))].rgbReserved == 0)
                m = true;
            else if (transIndex >= 0) {
                RGBQUAD c = GetPixelColor(static_cast<long>(x), static_cast<long>(y), false);
                m = c.rgbBlue == tc.rgbBlue && c.rgbGreen == tc.rgbGreen && c.rgbRed == tc.rgbRed;
            }
            // x = 10 sets bit 0x20 of byte 1 of the row.
            if (m) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }

    if (hFile->Write(out.data(), 1, out.size()) != out.size() || !hFile->Flush()) {
        SetLastError("Write Error in ICO file");
        return false;
    }
    return true;
}
