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
    if (IsNums(text)) {
        uint32 value;
        if (!ParseUInt(text, value)) return ZPARSE_NONE;  // out of range
        out.u32 = value;
        return ZPARSE_UINT;
    }
    if (IsSymbol_Sub(text[0])) {
        int32 value;
        if (!ParseInt(text, value)) return ZPARSE_NONE;
        out.s32 = value;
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

bool ZWordParser::ParseUInt(const char* text, uint32& value) {
    uint32 v = 0;
    for (; *text; ++text) {
        if (!IsNum(*text)) return false;
        uint32 digit = static_cast<uint32>(*text - '0');
        if (v > (UINT32_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool ZWordParser::ParseInt(const char* text, int32& value) {
    if (!IsSymbol_Sub(text[0])) return false;
    uint32 magnitude;
    if (!ParseUInt(text + 1, magnitude)) return false;
    // The most negative value, 2147483648 in magnitude, still fits.
    if (magnitude > 0x80000000u) return false;
    value = static_cast<int32>(0u - magnitude);
    return true;
}
