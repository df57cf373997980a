/*
 * Reads and writes PCX images. Decode checks the 128-byte header and creates the image. It then
 * expands the whole run-length body into one buffer and takes the palette from the header or from
 * the block after the body. Finally it turns each scan line into pixels, placing the file's first
 * row in the last bitmap row. Encode writes the header, then run-length encodes every row into a
 * memory file that is copied to hFile only once the whole body is built. RleEmitByte carries a run
 * across calls in an RleState, RleEmitRow encodes one finished buffer, and the pack and unpack
 * helpers move indices to and from bit planes.
 */
#include "image/ZImagePcx.h"

#include "image/ImageByteReader.h"
#include "image/ImageBytes.h"
#include "image/ZImgFile.h"
#include "image/ZImgMemFile.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

using imagebytes::Get16;
using imagebytes::Put16;

namespace {

// The PCX header is a fixed 128 bytes.
constexpr size_t kHeaderSize = 128;
constexpr BYTE kManufacturer = 10;
constexpr BYTE kPaletteMarker = 12;
// The count lives in the low six bits of 0xC0 | count, so 63 is the longest run.
constexpr int kMaxRun = 63;

// A lone byte of 0xC0 or more would read back as a count, so it goes out as the pair 0xC1, value.
bool WriteRun(ZImgFile* out, int count, int value) {
    // A single byte below 0xC0 stands for itself; anything else needs a count.
    if (count == 1 && value < 0xC0) return out->PutC(static_cast<unsigned char>(value));
    const BYTE pair[2] = {static_cast<BYTE>(0xC0 | count), static_cast<BYTE>(value)};
    return out->Write(pair, 1, 2) == 2;
}

}  // namespace

// Run state persists across calls. Seventy equal bytes flush a run of 63 when the 64th arrives,
// and the remaining 7 wait for the next different byte or a row end.
bool PcxCodec::RleEmitByte(RleState& s, int c, ZImgFile* out) {
    if (c < 0) {
        bool ok = s.count == 0 || WriteRun(out, s.count, s.last);
        // A negative c flushes the pending run; kRowEndOdd also appends one zero, the pad byte
        // that odd-width 8-bit rows need to reach their even bytesPerLine.
        if (ok && c == kRowEndOdd) ok = out->PutC(0);
        s.count = 0;
        s.last = 0;
        return ok;
    }
    if (s.count == 0) {
        s.last = c;
        s.count = 1;
        return true;
    }
    if (c == s.last) {
        if (s.count == kMaxRun) {
            if (!WriteRun(out, s.count, s.last)) return false;
            s.count = 0;
        }
        ++s.count;
        return true;
    }
    const bool ok = WriteRun(out, s.count, s.last);
    s.last = c;
    s.count = 1;
    return ok;
}

// Runs stop at the end of the buffer, and the final run is always written.
bool PcxCodec::RleEmitRow(const BYTE* row, DWORD n, ZImgFile* out) {
    DWORD i = 0;
    while (i < n) {
        const BYTE v = row[i];
        int run = 1;
        while (i + run < n && run < kMaxRun && row[i + run] == v) ++run;
        if (!WriteRun(out, run, v)) return false;
        i += static_cast<DWORD>(run);
    }
    return true;
}

// Bit plane of each index is packed most significant bit first: x = 9 lands in byte 1 under mask
// 0x40. Bits past width stay zero as padding.
void PcxCodec::PackPlaneBits(BYTE* out, const BYTE* indices, DWORD width, int plane, DWORD bytesPerLine) {
    std::memset(out, 0, bytesPerLine);
    for (DWORD x = 0; x < width && x / 8 < bytesPerLine; ++x)
        if ((indices[x] >> plane) & 1) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// With bits = 2 there are 4 pixels per byte; x = 5 reads byte 1 with shift 8 - 2 * 2 = 4.
void PcxCodec::UnpackPacked(BYTE* indices, const BYTE* row, DWORD width, int bits) {
    const DWORD perByte = 8u / static_cast<DWORD>(bits);
    const BYTE mask = static_cast<BYTE>((1u << bits) - 1);
    for (DWORD x = 0; x < width; ++x) {
        const int shift = 8 - bits * static_cast<int>(x % perByte + 1);
        indices[x] = static_cast<BYTE>((row[x / perByte] >> shift) & mask);
    }
}

// The planes lie back to back, each bytesPerLine long; plane p supplies bit p of the index.
void PcxCodec::UnpackPlanes(BYTE* indices, const BYTE* row, DWORD width, int planes, DWORD bytesPerLine) {
    for (DWORD x = 0; x < width; ++x) {
        BYTE v = 0;
        for (int p = 0; p < planes; ++p)
            if ((row[size_t(p) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) v |= static_cast<BYTE>(1u << p);
        indices[x] = v;
    }
}

bool PcxCodec::Decode(ZImgFile* hFile) {
    if (hFile == nullptr) return false;

    BYTE h[kHeaderSize];
    if (hFile->Read(h, 1, sizeof h) != sizeof h) {
        SetLastError("Can't read PCX image");
        return false;
    }
    if (h[0] != kManufacturer) {
        SetLastError("Error: Not a PCX file");
        return false;
    }
    // Encoding value 1 is run-length encoding, the only scheme accepted.
    if (h[2] != 1) {
        SetLastError("PCX file has unknown encoding scheme");
        return false;
    }
    const int bits = h[3];
    const int planes = h[65];
    // The window is inclusive: xmin 0 and xmax 639 give width 640. A reversed window gives 0 or
    // less and is rejected below.
    const long width = static_cast<long>(Get16(h + 8)) - Get16(h + 4) + 1;
    const long height = static_cast<long>(Get16(h + 10)) - Get16(h + 6) + 1;
    const DWORD bytesPerLine = Get16(h + 66);
    const long xdpi = Get16(h + 12);
    const long ydpi = Get16(h + 14);

    if (planes > 4) {
        SetLastError("Can't handle image with more than 4 planes");
        return false;
    }
    // Each plane row must hold the width: the row unpacking reads that far.
    const uint64_t neededBits = uint64_t(width > 0 ? width : 0) * static_cast<uint64_t>(bits);
    // For example, width 640 at 1 bit needs bytesPerLine of at least 80.
    if (width <= 0 || height <= 0 || planes < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) ||
        uint64_t(bytesPerLine) * 8 < neededBits) {
        SetLastError("corrupted PCX");
        return false;
    }
    // The accepted shapes are one plane of 1, 2, 4 or 8 bits, two to four planes of 1 bit, and
    // three or four planes of 8 bits.
    if (planes > 1 && bits > 1 && !(bits == 8 && (planes == 3 || planes == 4))) {
        SetLastError("Can't handle more than 1 bit per pixel");
        return false;
    }

    const bool truecolor = bits == 8 && planes >= 3;
    // Two to four planes of one bit hold up to 16 colours.
    const DWORD bpp = truecolor ? 24 : (bits == 1 && planes > 1 ? 4 : static_cast<DWORD>(bits));
    if (Create(static_cast<DWORD>(width), static_cast<DWORD>(height), bpp, ZIMAGE_FORMAT_PCX) == nullptr)
        return false;  // Create's own text says why
    if (xdpi > 0) SetXDPI(xdpi);
    if (ydpi > 0) SetYDPI(ydpi);
    // A fourth 8-bit plane carries alpha.
    if (planes == 4 && truecolor) {
        AlphaCreate();
        if (!AlphaIsValid()) {
            SetLastError("ZImage::Create can't allocate memory");
            return false;
        }
    }
    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }

    const uint64_t lineBytes = uint64_t(bytesPerLine) * static_cast<uint64_t>(planes);
    const uint64_t bodySize = lineBytes * static_cast<uint64_t>(height);
    // The size comes from header fields, so it is bounded before anything is allocated.
    if (bodySize > ZIMAGE_MAX_MEMORY) {
        SetLastError("ZIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    std::unique_ptr<BYTE[]> body(new (std::nothrow) BYTE[static_cast<size_t>(bodySize)]);
    if (!body) {
        SetLastError("ZImage::Create can't allocate memory");
        return false;
    }

    {
        ImageByteReader in(hFile);
        uint64_t pos = 0;
        // pos counts over the whole body, so runs may cross row and plane boundaries.
        while (pos < bodySize) {
            int c = in.Next();
            if (c < 0) {
                SetLastError("corrupted PCX");
                return false;
            }
            if ((c & 0xC0) == 0xC0) {
                // A count of 0 (byte 0xC0) consumes its value byte and writes nothing.
                const uint64_t n = static_cast<uint64_t>(c & 0x3F);
                c = in.Next();
                if (c < 0) {
                    SetLastError("corrupted PCX");
                    return false;
                }
                if (n > bodySize - pos) {
                    SetLastError("repeat count spans end of image");
                    return false;
                }
                std::memset(body.get() + pos, c, static_cast<size_t>(n));
                pos += n;
            } else {
                body[static_cast<size_t>(pos++)] = static_cast<BYTE>(c);
            }
        }
        in.Rewind();
    }

    // The palette: the header's 16 colours, or the 256 after the body.
    BYTE palette[256 * 3] = {};
    // The header holds 16 colours as RGB triples at offsets 16 through 63.
    std::memcpy(palette, h + 16, 48);
    if (bits == 8 && planes == 1) {
        if (hFile->GetC() != kPaletteMarker) {
            SetLastError("bad color map signature");
            return false;
        }
        if (hFile->Read(palette, 1, sizeof palette) != sizeof palette) {
            SetLastError("corrupted PCX");
            return false;
        }
    } else if (bits == 1 && planes == 1) {
        static const BYTE blackWhite[6] = {0, 0, 0, 255, 255, 255};
        std::memcpy(palette, blackWhite, sizeof blackWhite);
    }
    const DWORD colors = GetNumColors() < 256 ? GetNumColors() : 256;
    for (DWORD i = 0; i < colors; ++i)
        SetPaletteColor(static_cast<BYTE>(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);

    std::vector<BYTE> indices(static_cast<size_t>(width));
    for (long y = 0; y < height; ++y) {
        if (GetEscape() != 0) {
            SetLastError("Cancelled");
            return false;
        }
        // The file's first row becomes the last bitmap row.
        const DWORD target = static_cast<DWORD>(height - 1 - y);
        const BYTE* src = body.get() + lineBytes * static_cast<uint64_t>(y);
        if (truecolor) {
            BYTE* dst = GetBits(target);
            for (long x = 0; x < width; ++x) {
                // The file stores the red, green and blue planes in that order; the bitmap stores
                // B, G, R.
                dst[3 * x + 2] = src[x];
                dst[3 * x + 1] = src[bytesPerLine + x];
                dst[3 * x] = src[2 * size_t(bytesPerLine) + x];
            }
            if (planes == 4) {
                // Alpha uses one byte per pixel and width bytes per row, under the same row
                // numbering.
                BYTE* alpha = pAlpha + size_t(target) * static_cast<size_t>(width);
                std::memcpy(alpha, src + 3 * size_t(bytesPerLine), static_cast<size_t>(width));
            }
            continue;
        }
        if (planes == 1)
            UnpackPacked(indices.data(), src, static_cast<DWORD>(width), bits);
        else
            UnpackPlanes(indices.data(), src, static_cast<DWORD>(width), planes, bytesPerLine);
        for (long x = 0; x < width; ++x)
            BlindSetPixelIndex(x, static_cast<long>(target), indices[static_cast<size_t>(x)]);
    }
    return true;
}

bool PcxCodec::Encode(ZImgFile* hFile) {
    // A true result from EncodeSafeCheck stops encoding.
    if (EncodeSafeCheck(hFile)) return false;

    const WORD bpp = GetBpp();
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    const bool alpha = bpp == 24 && AlphaIsValid();
    int bits, planes;
    DWORD bytesPerLine;
    // 8- and 24-bit images write byte planes; other depths write 1-bit planes, four of them for a
    // 16-colour image.
    if (bpp == 8 || bpp == 24) {
        bits = 8;
        planes = bpp == 8 ? 1 : (alpha ? 4 : 3);
        bytesPerLine = width;
    } else {
        bits = 1;
        planes = GetNumColors() == 16 ? 4 : 1;
        bytesPerLine = (width + 7) / 8;
    }
    // bytesPerLine is rounded up to even: width 5 at 8 bits gives 6.
    bytesPerLine += bytesPerLine & 1;
    // The header stores width - 1 and height - 1 in 16 bits, so 0x10000 is the largest size.
    if (width > 0x10000 || height > 0x10000 || bytesPerLine > 0xFFFF) {
        SetLastError("cannot write PCX header");
        return false;
    }

    // One-plane monochrome files show index 0 black: an image whose first
    // entry is the brighter one is written with its indices inverted.
    const RGBQUAD* pal = GetPalette();
    const bool invert = bpp == 1 && pal != nullptr && CompareColors(&pal[0], &pal[1]) > 0;

    BYTE h[kHeaderSize] = {};
    h[0] = kManufacturer;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<BYTE>(bits);
    Put16(h + 8, width - 1);
    Put16(h + 10, height - 1);
    // DPI is clamped into the 16-bit range 0 ... 0xFFFF.
    Put16(h + 12, static_cast<DWORD>(GetXDPI() < 0 ? 0 : GetXDPI() > 0xFFFF ? 0xFFFF : GetXDPI()));
    Put16(h + 14, static_cast<DWORD>(GetYDPI() < 0 ? 0 : GetYDPI() > 0xFFFF ? 0xFFFF : GetYDPI()));
    if (bits == 1 && planes == 1) {
        static const BYTE blackWhite[6] = {0, 0, 0, 255, 255, 255};
        std::memcpy(h + 16, blackWhite, sizeof blackWhite);
    } else if (planes == 4 && bits == 1) {
        for (int i = 0; i < 16; ++i) {
            h[16 + 3 * i] = pal[i].rgbRed;
            h[17 + 3 * i] = pal[i].rgbGreen;
            h[18 + 3 * i] = pal[i].rgbBlue;
        }
    }
    h[65] = static_cast<BYTE>(planes);
    Put16(h + 66, bytesPerLine);
    Put16(h + 68, bpp == 24 ? 1 : 0);
    if (hFile->Write(h, 1, sizeof h) != sizeof h) {
        SetLastError("cannot write PCX header");
        return false;
    }

    ZImgMemFile body;
    if (!body.Open()) {
        SetLastError("cannot write PCX image");
        return false;
    }
    bool ok = true;
    // Odd widths end each 8-bit plane row with the extra zero that RleEmitByte adds for
    // kRowEndOdd.
    const int rowEnd = (width & 1) ? kRowEndOdd : kRowEndEven;
    if (bits == 8) {
        for (DWORD y = 0; ok && y < height; ++y) {
            const BYTE* row = GetBits(height - 1 - y);
            if (bpp == 8) {
                RleState s;
                for (DWORD x = 0; ok && x < width; ++x) ok = RleEmitByte(s, row[x], &body);
                ok = ok && RleEmitByte(s, rowEnd, &body);
                continue;
            }
            // Planes red, green, blue, then alpha, each its own row.
            static const int channel[3] = {2, 1, 0};
            for (int p = 0; ok && p < planes; ++p) {
                RleState s;
                for (DWORD x = 0; ok && x < width; ++x) {
                    // channel picks the byte offset of red, green and blue within a B, G, R pixel.
                    const int v = p < 3 ? row[3 * size_t(x) + channel[p]]
                                        : AlphaGet(static_cast<long>(x), static_cast<long>(height - 1 - y));
                    ok = RleEmitByte(s, v, &body);
                }
                ok = ok && RleEmitByte(s, rowEnd, &body);
            }
        }
        if (ok && bpp == 8) {
            // Marker plus 768 bytes; entries past GetNumColors stay zero.
            BYTE tail[1 + 256 * 3] = {kPaletteMarker};
            for (DWORD i = 0; i < 256 && i < GetNumColors(); ++i) {
                tail[1 + 3 * i] = pal[i].rgbRed;
                tail[2 + 3 * i] = pal[i].rgbGreen;
                tail[3 + 3 * i] = pal[i].rgbBlue;
            }
            ok = body.Write(tail, 1, sizeof tail) == sizeof tail;
        }
    } else {
        // For 1-bit planes each row is first read as indices, then split into padded planes that
        // RleEmitRow encodes whole.
        std::vector<BYTE> indices(width);
        std::vector<BYTE> plane(bytesPerLine);
        for (DWORD y = 0; ok && y < height; ++y) {
            const long row = static_cast<long>(height - 1 - y);
            for (DWORD x = 0; x < width; ++x) {
                const BYTE v = BlindGetPixelIndex(static_cast<long>(x), row);
                indices[x] = invert ? static_cast<BYTE>(1 - v) : v;
            }
            for (int p = 0; ok && p < planes; ++p) {
                PackPlaneBits(plane.data(), indices.data(), width, p, bytesPerLine);
                ok = RleEmitRow(plane.data(), bytesPerLine, &body);
            }
        }
    }

    // The body reaches hFile in one write followed by a flush; a failure at any step reports the
    // same error.
    const long size = body.Size();
    if (!ok || size < 0 ||
        hFile->Write(body.GetBuffer(false), 1, static_cast<size_t>(size)) != static_cast<size_t>(size) ||
        !hFile->Flush()) {
        SetLastError("cannot write PCX image");
        return false;
    }
    return true;
}
