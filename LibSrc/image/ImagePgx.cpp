// PGX, the one-component test format of JPEG-2000: a text header
// "PG <ML|LM> <+|-> <depth> <width> <height>" and one line end, then the
// samples, 1, 2 or 4 bytes each by depth, most significant byte first for
// "ML" and last for "LM".
#include "image/ImageComponents.h"

#include "image/ImageByteReader.h"
#include "image/ZImgFile.h"

#include <cstdio>
#include <vector>

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

void SkipBlanks(ImageByteReader& in) {
    while (IsBlank(in.Peek())) in.Next();
}

// Reads decimal digits after blanks and fails when there are none, or as soon as the value passes
// limit. v is 64-bit and limit is at most 32 bits, so the check itself cannot overflow. The first
// non-digit is left unread.
bool ReadNumber(ImageByteReader& in, uint32_t limit, uint32_t& out) {
    SkipBlanks(in);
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

}  // namespace

bool PgxRead(ZImgFile* f, ComponentImage& img) {
    ImageByteReader in(f);
    // "PG" must be followed by a blank, and the byte-order token must be exactly ML or LM.
    if (in.Next() != 'P' || in.Next() != 'G' || !IsBlank(in.Peek())) return false;
    SkipBlanks(in);
    const int e1 = in.Next();
    const int e2 = in.Next();
    bool bigEndian;
    if (e1 == 'M' && e2 == 'L')
        bigEndian = true;
    else if (e1 == 'L' && e2 == 'M')
        bigEndian = false;
    else
        return false;
    SkipBlanks(in);
    bool sgnd = false;
    // The sign is optional; when it is absent the samples are unsigned.
    if (in.Peek() == '+' || in.Peek() == '-') sgnd = in.Next() == '-';
    uint32_t depth, width, height;
    if (!ReadNumber(in, 31, depth) || depth == 0 || !ReadNumber(in, 0x7FFFFFFF, width) ||
        !ReadNumber(in, 0x7FFFFFFF, height) || width == 0 || height == 0)
        return false;
    SkipBlanks(in);
    int c = in.Next();
    // A CR LF pair counts as one line end; a lone CR or LF also ends the header, and anything else
    // fails.
    if (c == '\r' && in.Peek() == '\n') c = in.Next();
    if (!IsLineEnd(c)) return false;

    if (!img.AddComponent(width, height, static_cast<int>(depth), sgnd)) return false;
    img.color = ComponentColor::Grey;
    ImageComponent& comp = img.comps[0];

    const size_t sampleBytes = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
    const uint32_t mask = depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    std::vector<BYTE> row(size_t(width) * sampleBytes);
    for (DWORD y = 0; y < height; ++y) {
        if (!in.Take(row.data(), row.size())) return false;
        const BYTE* p = row.data();
        for (DWORD x = 0; x < width; ++x, p += sampleBytes) {
            uint32_t v = 0;
            for (size_t b = 0; b < sampleBytes; ++b)
                v |= uint32_t(p[bigEndian ? b : sampleBytes - 1 - b]) << (8 * (sampleBytes - 1 - b));
            v &= mask;
            int32_t s;
            // Signed samples with the top bit set are sign-extended: depth 12 and v = 0xFFF give
            // 4095 - 4096 = -1.
            if (sgnd && (v >> (depth - 1)) & 1)
                s = static_cast<int32_t>(static_cast<int64_t>(v) - (int64_t(1) << depth));
            else
                s = static_cast<int32_t>(v);
            comp.data[size_t(y) * width + x] = s;
        }
    }
    return true;
}

bool PgxWrite(ZImgFile* f, const ComponentImage& img) {
    if (img.comps.size() != 1) return false;
    const ImageComponent& comp = img.comps[0];
    char head[64];
    // Always written big-endian, unsigned, depth 8, one byte a sample; samples outside 0..255 are
    // clamped.
    const int n = std::snprintf(head, sizeof head, "PG ML + 8 %u %u\n", comp.width, comp.height);
    if (n <= 0 || f->Write(head, 1, static_cast<size_t>(n)) != static_cast<size_t>(n)) return false;
    std::vector<BYTE> row(comp.width);
    for (DWORD y = 0; y < comp.height; ++y) {
        for (DWORD x = 0; x < comp.width; ++x) {
            const int32_t v = comp.At(x, y);
            row[x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        if (f->Write(row.data(), 1, row.size()) != row.size()) return false;
    }
    return f->Flush();
}
