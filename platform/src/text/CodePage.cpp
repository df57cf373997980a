// Code page conversions. UTF-8 <-> UTF-16 is done here by hand (exact
// control over invalid sequences, no state); GBK and any other "CPnnn" code
// page go through iconv, one converter per thread and direction because an
// iconv_t must not be shared between threads.
//
// The converters write into the string type they are given; the Win32
// entry points stage their results in wiping strings (platform::SecretText),
// since a password typed into an edit or handed to the proxy's login goes
// through them, and their copies must not be left in freed memory.
#include "kernel/Fail.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Secret.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <utility>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool IsAscii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80) return false;
    return true;
}

// ---- UTF-8 -----------------------------------------------------------------

// Appends the UTF-16 form of `utf8`; invalid sequences become U+FFFD (one per
// offending byte, as Windows does) or, when `strict`, make the call fail.
template <class Units>
bool DecodeUtf8(std::string_view in, Units& out, bool strict) {
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            if (strict) return false;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        size_t j = i + 1;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(in[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            if (strict) return false;
            out.push_back(kReplacement);
            ++i;  // resynchronise on the next byte
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return true;
}

// Appends the UTF-8 form of `utf16`; a lone surrogate becomes U+FFFD or,
// when `strict`, makes the call fail.
template <class Bytes>
bool EncodeUtf8(std::u16string_view in, Bytes& out, bool strict) {
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

// ---- iconv code pages ----------------------------------------------------

enum class Direction { ToUtf16, FromUtf16 };

// The calling thread's converter for (code page, direction), or null when
// iconv does not know the code page.
iconv_t ThreadConverter(UINT codePage, Direction dir) {
    struct Converters {
        std::map<std::pair<UINT, Direction>, iconv_t> map;
        ~Converters() {
            for (auto& entry : map)
                if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
        }
    };
    thread_local Converters converters;
    auto key = std::make_pair(codePage, dir);
    auto it = converters.map.find(key);
    if (it == converters.map.end()) {
        char name[16];
        snprintf(name, sizeof name, "CP%u", codePage);
        iconv_t cd = dir == Direction::ToUtf16 ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
        it = converters.map.emplace(key, cd).first;
    }
    if (it->second == reinterpret_cast<iconv_t>(-1)) return nullptr;
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    return it->second;
}

// Decodes `in` in `codePage` to UTF-16. Invalid bytes become U+FFFD one byte
// at a time (so an ASCII byte after a bad lead byte survives), or fail when
// `strict`. Returns false also when the code page is unknown (*known false).
template <class Units>
bool DecodeIconv(UINT codePage, std::string_view in, Units& out, bool strict, bool* known) {
    if (known) *known = true;
    if (IsAscii(in)) {
        out.append(in.begin(), in.end());
        return true;
    }
    iconv_t cd = ThreadConverter(codePage, Direction::ToUtf16);
    if (!cd) {
        if (known) *known = false;
        return false;
    }
    // One byte never yields more than one UTF-16 unit pair; size for the worst.
    Units buffer(in.size() * 2 + 2, u'\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(buffer.data());
    size_t dstLeft = buffer.size() * sizeof(char16_t);
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            if (strict) return false;
            if (dstLeft < sizeof(char16_t)) return false;  // cannot happen: sized for the worst case
            char16_t rep = kReplacement;
            memcpy(dst, &rep, sizeof rep);
            dst += sizeof rep;
            dstLeft -= sizeof rep;
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        return false;  // E2BIG cannot happen with the size above
    }
    size_t units = (buffer.size() * sizeof(char16_t) - dstLeft) / sizeof(char16_t);
    out.append(buffer.data(), units);
    return true;
}

// Encodes UTF-16 to `codePage`. A character the code page lacks becomes
// `defaultChar` (and sets *usedDefault) or fails when `strict`.
template <class Bytes>
bool EncodeIconv(UINT codePage, std::u16string_view in, Bytes& out, bool strict, char defaultChar,
                 bool* usedDefault, bool* known) {
    if (known) *known = true;
    if (IsAscii(in)) {
        for (char16_t c : in) out.push_back(static_cast<char>(c));
        return true;
    }
    iconv_t cd = ThreadConverter(codePage, Direction::FromUtf16);
    if (!cd) {
        if (known) *known = false;
        return false;
    }
    // A UTF-16 unit gives at most 4 bytes in any multi-byte code page iconv knows.
    Bytes buffer(in.size() * 4 + 4, '\0');
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    size_t srcLeft = in.size() * sizeof(char16_t);
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            if (strict) return false;
            if (dstLeft < 1) return false;
            *dst++ = defaultChar;
            --dstLeft;
            if (usedDefault) *usedDefault = true;
            // Skip the whole character: a valid surrogate pair is one character.
            size_t skip = sizeof(char16_t);
            char16_t first;
            memcpy(&first, src, sizeof first);
            if (srcLeft >= 2 * sizeof(char16_t) && first >= 0xD800 && first <= 0xDBFF) {
                char16_t second;
                memcpy(&second, src + sizeof first, sizeof second);
                if (second >= 0xDC00 && second <= 0xDFFF) skip = 2 * sizeof(char16_t);
            }
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        return false;
    }
    out.append(buffer.data(), buffer.size() - dstLeft);
    return true;
}

UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP: return CP_GBK;
    default: return codePage;
    }
}

}  // namespace

UINT GetACP() { return CP_GBK; }
UINT GetOEMCP() { return CP_GBK; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    codePage = ResolveCodePage(codePage);
    const DWORD allowed = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS, 0);
    if (codePage != CP_UTF8 && !ThreadConverter(codePage, Direction::ToUtf16)) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    std::string_view in(src, srcLen == -1 ? strlen(src) + 1 : static_cast<size_t>(srcLen));
    platform::SecretText16 wide;
    bool known = true;
    bool ok = codePage == CP_UTF8 ? DecodeUtf8(in, wide, strict) : DecodeIconv(codePage, in, wide, strict, &known);
    if (!ok) return Fail(known ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER, 0);
    if (wide.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER, 0);
    const int needed = static_cast<int>(wide.size());
    if (dstLen == 0) return needed;
    if (needed > dstLen) {
        // Windows fills what fits, then reports the shortage.
        memcpy(dst, wide.data(), static_cast<size_t>(dstLen) * sizeof(WCHAR));
        return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    }
    memcpy(dst, wide.data(), wide.size() * sizeof(WCHAR));
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    codePage = ResolveCodePage(codePage);
    if (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) {
        // UTF-8 can encode every character: Windows refuses these arguments.
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    const DWORD allowed = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS, 0);
    if (codePage != CP_UTF8 && !ThreadConverter(codePage, Direction::FromUtf16)) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    size_t length = 0;
    if (srcLen == -1) {
        while (src[length]) ++length;
        ++length;
    } else {
        length = static_cast<size_t>(srcLen);
    }
    std::u16string_view in(src, length);
    platform::SecretText bytes;
    bool known = true;
    bool used = false;
    bool ok = codePage == CP_UTF8
                  ? EncodeUtf8(in, bytes, (flags & WC_ERR_INVALID_CHARS) != 0)
                  : EncodeIconv(codePage, in, bytes, false, defaultChar ? defaultChar[0] : '?', &used, &known);
    if (!ok) return Fail(known ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER, 0);
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER, 0);
    const int needed = static_cast<int>(bytes.size());
    if (dstLen == 0) return needed;
    if (needed > dstLen) {
        memcpy(dst, bytes.data(), static_cast<size_t>(dstLen));
        return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    }
    memcpy(dst, bytes.data(), bytes.size());
    return needed;
}

namespace platform {

std::string Utf8ToGbk(std::string_view utf8) {
    std::u16string wide;
    DecodeUtf8(utf8, wide, false);
    return Utf16ToGbk(wide);
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    EncodeUtf8(GbkToUtf16(gbk), out, false);
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    std::u16string out;
    if (!DecodeIconv(CP_GBK, gbk, out, false, nullptr)) {
        // Only when iconv lacks GBK altogether: keep ASCII, mark the rest.
        out.clear();
        for (unsigned char c : gbk) out.push_back(c < 0x80 ? c : kReplacement);
    }
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string out;
    if (!EncodeIconv(CP_GBK, utf16, out, false, '?', nullptr, nullptr)) {
        out.clear();
        for (char16_t c : utf16) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    DecodeUtf8(utf8, out, false);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    EncodeUtf8(utf16, out, false);
    return out;
}

bool TryGbkToUtf8(std::string_view gbk, std::string& out) {
    out.clear();
    if (IsAscii(gbk)) {
        out.assign(gbk);
        return true;
    }
    std::u16string wide;
    if (!DecodeIconv(CP_GBK, gbk, wide, true, nullptr)) return false;
    return EncodeUtf8(wide, out, true);
}

bool TryUtf8ToGbk(std::string_view utf8, std::string& out) {
    out.clear();
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    std::u16string wide;
    if (!DecodeUtf8(utf8, wide, true)) return false;
    return EncodeIconv(CP_GBK, wide, out, true, '?', nullptr, nullptr);
}

std::string FoldCaseAnsi(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
            ++i;  // a double-byte character: keep its trail byte
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCaseAnsi(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldCaseAnsi(a) == FoldCaseAnsi(b);
}

}  // namespace platform
