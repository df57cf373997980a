/*
 * Recognises an image held in memory from its first bytes and reads its pixel size without
 * decoding it. ZImageReadHeader tries the PNG, JPEG, GIF and BMP readers in that order, and the
 * first one that accepts the bytes fills a local record. Each reader writes that record only when
 * it succeeds. A result with zero width or height is rejected, and the caller's record is written
 * only when every check passes.
 */
#include "image/ZImageProbe.h"

#include "image/ImageBytes.h"

#include <cstdint>
#include <cstring>

namespace {

// Big-endian readers for the PNG and JPEG fields; the GIF and BMP fields go through Get16 and
// Get32 instead.
uint32_t Be16(const BYTE* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
using imagebytes::Get16;
using imagebytes::Get32;

bool ReadPng(const BYTE* d, size_t n, ZImageHeaderInfo* info) {
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then IHDR first, always 13 bytes long.
    if (n < 8 + 8 + 13 || std::memcmp(d, kSignature, 8) != 0) return false;
    if (Be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    // The IHDR data starts after its 4-byte length and 4-byte type, so the width is at offset 16
    // and the height at 20, both big-endian.
    info->width = Be32(d + 16);
    info->height = Be32(d + 20);
    info->type = ZIMAGE_FORMAT_PNG;
    return true;
}

// Walks the marker segments after the FF D8 start marker until it reaches a start-of-frame
// segment, whose data holds the precision, then the height, then the width.
bool ReadJpeg(const BYTE* d, size_t n, ZImageHeaderInfo* info) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return false;
        const BYTE marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image end or scan before any frame
        // The length counts its own two bytes but not the marker, so the next marker is at at + 2
        // + length: at 2 with length 16, the next marker is at 20.
        const size_t length = Be16(d + at + 2);
        if (length < 2) return false;
        // SOF0-SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The width's second byte is at at + 8, which the bound at + 9 <= n keeps inside the
            // buffer.
            if (length < 8 || at + 2 + 7 > n) return false;
            info->height = Be16(d + at + 5);
            info->width = Be16(d + at + 7);
            info->type = ZIMAGE_FORMAT_JPG;
            return true;
        }
        at += 2 + length;
    }
    return false;
}

bool ReadGif(const BYTE* d, size_t n, ZImageHeaderInfo* info) {
    // The 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor.
    if (n < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return false;
    uint32_t width = Get16(d + 6), height = Get16(d + 8);
    size_t at = 13;
    // When a global colour table is present it takes 3 << (k + 1) bytes for size field k, so k = 7
    // skips 768 bytes.
    if (d[10] & 0x80) at += size_t(3) << ((d[10] & 7) + 1);
    // Sub-blocks up to their zero terminator; false when cut short.
    auto skipBlocks = [&]() {
        while (at < n) {
            const size_t length = d[at++];
            if (length == 0) return true;
            at += length;
        }
        return false;
    };
    bool sawImage = false;
    while (at < n) {
        const BYTE kind = d[at++];
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {       // extension: label, then sub-blocks
            if (at >= n) return false;
            ++at;
            if (!skipBlocks()) return false;
        } else if (kind == 0x2C) {  // image descriptor
            if (at + 9 > n) return false;
            // The reported size grows to take in any frame that reaches past the logical screen:
            // on a 100 by 100 screen, a frame at left 90 with width 20 makes the width 110.
            const uint32_t right = Get16(d + at) + Get16(d + at + 4);
            const uint32_t bottom = Get16(d + at + 2) + Get16(d + at + 6);
            const BYTE flags = d[at + 8];
            if (Get16(d + at + 4) == 0 || Get16(d + at + 6) == 0) return false;
            if (right > width) width = right;
            if (bottom > height) height = bottom;
            sawImage = true;
            at += 9;
            if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
            ++at;  // the code size
            // at past n means the code-size byte itself was missing.
            if (at > n || !skipBlocks()) return false;
        } else {
            return false;
        }
    }
    // A file that reaches its trailer or its end before any image descriptor is not accepted.
    if (!sawImage) return false;
    info->width = width;
    info->height = height;
    info->type = ZIMAGE_FORMAT_GIF;
    return true;
}

bool ReadBmp(const BYTE* d, size_t n, ZImageHeaderInfo* info) {
    // Needs the 14-byte file header plus the first 12 bytes of the info header, whose size field
    // at offset 14 tells the two layouts apart.
    if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
    const uint32_t headerSize = Get32(d + 14);
    if (headerSize == 12) {  // the OS/2 core header: 16-bit sizes
        info->width = Get16(d + 18);
        info->height = Get16(d + 20);
    } else if (headerSize >= 40 && n >= 14 + 40) {
        const int32_t w = int32_t(Get32(d + 18)), h = int32_t(Get32(d + 22));
        // A negative height is a top-down picture; INT32_MIN has no positive.
        if (w <= 0 || h == INT32_MIN) return false;
        info->width = uint32_t(w);
        info->height = uint32_t(h < 0 ? -h : h);
    } else {
        return false;
    }
    info->type = ZIMAGE_FORMAT_BMP;
    return true;
}

}  // namespace

bool ZImageReadHeader(const BYTE* data, size_t size, ZImageHeaderInfo* out) {
    if (!data || !out) return false;
    ZImageHeaderInfo info;
    if (!ReadPng(data, size, &info) && !ReadJpeg(data, size, &info) && !ReadGif(data, size, &info) &&
        !ReadBmp(data, size, &info))
        return false;
    if (info.width == 0 || info.height == 0) return false;
    *out = info;
    return true;
}
