// Portable any-map reading and writing (P1-P6): bitmaps, grey maps and
// pixel maps, plain (text) and raw (binary), maxval up to 65535 (two bytes
// a sample, most significant first, above 255).
#include "image/ImageComponents.h"

#include "image/ImageByteReader.h"
#include "image/ZImgFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and '#' comments (to the end of their line).
void SkipSpace(ImageByteReader& in) {
    // Stops at the first byte that is neither white space nor '#'. A comment that runs to the end
    // of the stream ends when Next returns a negative value.
    for (;;) {
        const int c = in.Peek();
        if (c == '#') {
            int d;
            do d = in.Next();
            while (d >= 0 && d != '\n' && d != '\r');
        } else if (IsSpace(c)) {
            in.Next();
        } else {
            return;
        }
    }
}

// A decimal number of at most `limit`; false for anything else.
bool ReadNumber(ImageByteReader& in, uint32_t limit, uint32_t& out) {
    SkipSpace(in);
    int c = in.Peek();
    if (c < '0' || c > '9') return false;
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) return false;
        in.Next();
        c = in.Peek();
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// Number of bits needed to hold maxval: 1 gives 1, 100 gives 7, 255 gives 8, 65535 gives 16.
int BitsFor(uint32_t maxval) {
    int bits = 0;
    while (maxval >> bits) ++bits;
    return bits;
}

}  // namespace

bool PnmRead(ZImgFile* f, ComponentImage& img) {
    ImageByteReader in(f);
    if (in.Next() != 'P') return false;
    const int kind = in.Next() - '0';
    // The kind digit must be 1..6 and be followed by white space or '#'. Kinds 1-3 are text and
    // 4-6 raw; 1 and 4 are bitmaps, and 3 and 6 are pixel maps.
    if (kind < 1 || kind > 6 || (!IsSpace(in.Peek()) && in.Peek() != '#')) return false;
    const bool plain = kind <= 3;
    const bool bitmap = kind == 1 || kind == 4;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;

    uint32_t width, height, maxval = 1;
    if (!ReadNumber(in, 0x7FFFFFFF, width) || !ReadNumber(in, 0x7FFFFFFF, height) || width == 0 || height == 0)
        return false;
    // Bitmaps have no maxval field, so maxval stays 1 and the precision becomes 1.
    if (!bitmap && (!ReadNumber(in, 65535, maxval) || maxval == 0)) return false;
    // One white-space byte ends the header of a raw file.
    if (!plain && !IsSpace(in.Next())) return false;

    const int prec = BitsFor(maxval);
    for (int c = 0; c < channels; ++c)
        if (!img.AddComponent(width, height, prec, false)) return false;
    img.color = channels == 3 ? ComponentColor::RGB : ComponentColor::Grey;

    // Samples are stretched to the full range of the precision, so maxval
    // 100 white comes out as precision-7 white (127).
    const uint32_t top = (1u << prec) - 1;
    // Values above maxval are clamped first. With maxval 100 (top 127), v = 50 gives (50 * 127 +
    // 50) / 100 = 64. With maxval 255 (top 255), samples are stored unchanged.
    auto store = [&](ImageComponent& comp, size_t i, uint32_t v) {
        if (v > maxval) v = maxval;
        comp.data[i] = static_cast<int32_t>(maxval == top ? v : (uint64_t(v) * top + maxval / 2) / maxval);
    };

    const size_t pixels = size_t(width) * height;
    if (bitmap) {
        // Bit 1 is black; the grey sample is 0 for black and 1 for white.
        ImageComponent& comp = img.comps[0];
        if (plain) {
            for (size_t i = 0; i < pixels; ++i) {
                // Plain bitmap digits need no separator: each sample is one character, so "0110"
                // is four pixels.
                SkipSpace(in);
                const int c = in.Next();
                if (c != '0' && c != '1') return false;
                comp.data[i] = c == '0' ? 1 : 0;
            }
            return true;
        }
        // Raw bitmap rows are padded to whole bytes, with the first pixel in the high bit. Width
        // 10 takes 2 bytes, and the last 6 bits are ignored.
        std::vector<BYTE> row((width + 7) / 8);
        for (DWORD y = 0; y < height; ++y) {
            if (!in.Take(row.data(), row.size())) return false;
            for (DWORD x = 0; x < width; ++x)
                comp.data[size_t(y) * width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 1;
        }
        return true;
    }

    if (plain) {
        for (size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < channels; ++c) {
                uint32_t v;
                // Plain samples may be any 32-bit number; store clamps them to maxval instead of
                // failing.
                if (!ReadNumber(in, 0xFFFFFFFF, v)) return false;
                store(img.comps[static_cast<size_t>(c)], i, v);
            }
        return true;
    }

    // Above 255 each sample takes two bytes, high byte first. A pixel's channels are interleaved,
    // so p advances once per channel.
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    std::vector<BYTE> row(size_t(width) * channels * sampleBytes);
    for (DWORD y = 0; y < height; ++y) {
        if (!in.Take(row.data(), row.size())) return false;
        const BYTE* p = row.data();
        for (DWORD x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c, p += sampleBytes) {
                const uint32_t v = sampleBytes == 2 ? uint32_t(p[0]) << 8 | p[1] : p[0];
                store(img.comps[static_cast<size_t>(c)], size_t(y) * width + x, v);
            }
    }
    return true;
}

bool PnmWrite(ZImgFile* f, const ComponentImage& img) {
    const size_t channels = img.comps.size();
    if (channels != 1 && channels != 3) return false;
    const ImageComponent& c0 = img.comps[0];
    char head[64];
    // Always writes a raw map at maxval 255: P5 for one plane, P6 for three. Samples are clamped
    // to 0..255.
    const int n = std::snprintf(head, sizeof head, "P%c\n%u %u\n255\n", channels == 1 ? '5' : '6', c0.width, c0.height);
    if (n <= 0 || f->Write(head, 1, static_cast<size_t>(n)) != static_cast<size_t>(n)) return false;
    std::vector<BYTE> row(size_t(c0.width) * channels);
    for (DWORD y = 0; y < c0.height; ++y) {
        BYTE* p = row.data();
        for (DWORD x = 0; x < c0.width; ++x)
            for (size_t c = 0; c < channels; ++c) {
                const int32_t v = img.comps[c].At(x, y);
                *p++ = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        if (f->Write(row.data(), 1, row.size()) != row.size()) return false;
    }
    return f->Flush();
}
