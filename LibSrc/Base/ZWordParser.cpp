/*
 * Keeps a private copy of a text and reads it as a number. All-digit text becomes an unsigned
 * value, and text whose first character passes IsSymbol_Sub becomes a signed one; anything else
 * gives ZPARSE_NONE. Copying and assignment duplicate the text, so each parser owns its own
 * buffer.
 */
#include "Base/ZWordParser.h"

#include <cstring>

namespace {

std::unique_ptr<char[]> CopyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    return copy;
}

}  // namespace

ZWordParser::ZWordParser(const char* text) { Init(text); }

ZWordParser::~ZWordParser() { Release(); }

ZWordParser::ZWordParser(const ZWordParser& other) : m_text(CopyText(other.m_text.get())) {}

ZWordParser& ZWordParser::operator=(const ZWordParser& other) {
    if (this != &other) m_text = CopyText(other.m_text.get());
    return *this;
}

int32 ZWordParser::Init(const char* text) {
    m_text = CopyText(text);
    return 0;
}

void ZWordParser::Release() { m_text.reset(); }

uint32 ZWordParser::Parse(ZParserObject& out) { return Parse(out, m_text.get()); }

uint32 ZWordParser::Parse(ZParserObject& out, const char* text) {
    if (!text) return ZPARSE_NONE;
    // An empty text passes IsNums, since its loop never runs, and so parses as unsigned 0.
    if (IsNums(text)) {
        out.u32 = ParseUInt(text);
        return ZPARSE_UINT;
    }
    if (IsSymbol_Sub(text[0])) {
        out.s32 = ParseInt(text);
        return ZPARSE_INT;
    }
    return ZPARSE_NONE;
}

bool ZWordParser::IsNums(const char* text) {
    for (; *text; ++text) {
        if (!IsNum(*text)) return false;
    }
    return true;
}

uint32 ZWordParser::ParseUInt(const char* text) {
    uint32 value = 0;
    for (; *text; ++text) {
        // Characters are signed bytes, as where the rule comes from: a byte
        // of 0x80 or above adds a negative amount.
        const int digit = static_cast<signed char>(*text) - '0';
        // Overflow wraps modulo 2^32, so "4294967296" gives 0.
        value = value * 10u + static_cast<uint32>(digit);
    }
    return value;
}

int32 ZWordParser::ParseInt(const char* text) {
    // Negating in unsigned arithmetic wraps instead of overflowing: a leading symbol followed by 5
    // gives 0u - 5 = 4294967291, which is cast to -5.
    if (IsSymbol_Sub(text[0])) return static_cast<int32>(0u - ParseUInt(text + 1));
    return static_cast<int32>(ParseUInt(text));
}
