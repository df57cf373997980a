/*
 * Encodes bytes to standard base64 with '=' padding and decodes it back, packing each three bytes
 * into a 24-bit value read as four 6-bit alphabet indices. Base64Encode sizes a string with
 * Base64Length and fills it through Base64EncodeTo. Base64Decode checks length and padding before
 * allocating, and replaces the caller's vector only once every group has decoded.
 */
#include "Cormish/Base64.h"

namespace Cormish {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: the 6-bit value of a character, or -1 for anything outside it, '='
// included.
int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void Base64EncodeTo(const void* data, size_t size, char* out) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i += 3) {
        // Missing trailing bytes stay zero; a single input byte yields two alphabet characters and
        // then "==".
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < size) v |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < size) v |= p[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = i + 2 < size ? kAlphabet[v & 63] : '=';
    }
}

std::string Base64Encode(const void* data, size_t size) {
    std::string out(Base64Length(size), '\0');
    Base64EncodeTo(data, size, out.data());
    return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out, size_t maxOut) {
    out.clear();
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    size_t n = e - b;
    // Only whole four-character groups pass. "QUI=" gives n 4, pad 1 and outLen 4/4*3-1 = 2,
    // checked against maxOut before anything is allocated.
    if (n == 0 || n % 4 != 0) return false;
    size_t pad = 0;
    if (text[e - 1] == '=') ++pad;
    if (text[e - 2] == '=') ++pad;
    size_t outLen = n / 4 * 3 - pad;
    if (outLen > maxOut) return false;
    std::vector<uint8_t> r;
    r.reserve(outLen);
    for (size_t i = b; i < e; i += 4) {
        bool last = i + 4 == e;
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // '=' is taken as zero only in the padding positions of the last group; anywhere else
            // Value rejects it.
            if (c == '=' && last && k >= 4 - static_cast<int>(pad)) {
                v[k] = 0;
                continue;
            }
            v[k] = Value(c);
            if (v[k] < 0) return false;
        }
        uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        r.push_back(uint8_t(w >> 16));
        // The last group drops one output byte per padding character.
        if (!last || pad < 2) r.push_back(uint8_t(w >> 8));
        if (!last || pad < 1) r.push_back(uint8_t(w));
    }
    out.swap(r);
    return true;
}

}  // namespace Cormish
