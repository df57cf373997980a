// Pictures for the avatar bounds, written byte by byte with zlib: PNGs of a
// single colour whose few hundred kilobytes announce gigabytes of pixels,
// and a small picture padded past the download limit.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace halltest {

namespace pngbytes {

inline void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

inline std::vector<uint8_t> Header(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
    std::vector<uint8_t> ihdr;
    Be32(ihdr, width);
    Be32(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    return ihdr;
}

}  // namespace pngbytes

// A PNG of `height` copies of `row` (the packed bytes of one row): the first
// row unfiltered, every other one filtered "up" to all zeros, so the file
// stays small whatever the size. `padding` bytes of an ancillary chunk that
// decoders skip make a file as large as a test needs.
inline bool WriteRepeatedRowPng(const std::string& path, uint32_t width, uint32_t height, uint8_t bitDepth,
                                uint8_t colourType, const std::vector<uint8_t>& row, size_t padding = 0) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(kSignature, kSignature + 8);
    pngbytes::Chunk(file, "IHDR", pngbytes::Header(width, height, bitDepth, colourType));
    if (padding) pngbytes::Chunk(file, "ruBb", std::vector<uint8_t>(padding, 0x5A));

    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return false;
    std::vector<uint8_t> idat, out(1 << 16);
    std::vector<uint8_t> first(1, 0), rest(row.size() + 1, 0);
    first.insert(first.end(), row.begin(), row.end());
    rest[0] = 2;  // "up": each byte repeats the one above
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t>& in = y == 0 ? first : rest;
        z.next_in = in.data();
        z.avail_in = uInt(in.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            result = deflate(&z, flush);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    pngbytes::Chunk(file, "IDAT", idat);
    pngbytes::Chunk(file, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// A solid RGB picture (colour 0xRRGGBB), padded by `padding` bytes.
inline bool WriteSolidPng(const std::string& path, uint32_t width, uint32_t height, uint32_t colour,
                          size_t padding = 0) {
    std::vector<uint8_t> row;
    row.reserve(size_t(width) * 3);
    for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    return WriteRepeatedRowPng(path, width, height, 8, 2, row, padding);
}

// The two bombs: 9,200 x 9,200 RGB (254 MB of pixels in about 250 KB), and
// 16,384 x 16,384 at one bit per pixel (32 MB as bits, a gigabyte once
// widened to 32-bit pixels, in about 35 KB).
inline bool WriteRgbBomb(const std::string& path, uint32_t colour) { return WriteSolidPng(path, 9200, 9200, colour); }
inline bool WriteOneBitBomb(const std::string& path) {
    return WriteRepeatedRowPng(path, 16384, 16384, 1, 0, std::vector<uint8_t>(16384 / 8, 0xFF));
}

}  // namespace halltest
