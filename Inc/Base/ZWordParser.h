// Tells whether a text field (a table cell, a configuration value) is a
// number and converts it.
//
// Kinds returned by Parse:
//   ZPARSE_UINT (2)  the text is empty or all decimal digits; `out.u32`
//                    holds the value, computed in 32-bit unsigned arithmetic
//                    (wrapping: "4294967296" gives 0; empty gives 0).
//   ZPARSE_INT (18)  the text starts with '-'; the characters after it are
//                    converted by the same rule whatever they are (each adds
//                    its code minus '0') and `out.s32` holds the negated
//                    value ("-45" gives -45, a lone '-' gives 0, "-1a" -59).
//   ZPARSE_NONE (0)  anything else; `out` is left unchanged.
// These are the lobby's documented rules, kept as they stand. Callers accept
// a field as a number only for ZPARSE_UINT.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <memory>

union ZParserObject {
    uint32 u32;
    int32 s32;
};

constexpr uint32 ZPARSE_NONE = 0;
constexpr uint32 ZPARSE_UINT = 2;
constexpr uint32 ZPARSE_INT = 18;

class OSTREL_API ZWordParser {
public:
    ZWordParser() = default;
    explicit ZWordParser(const char* text);
    virtual ~ZWordParser();

    // A copy owns its own copy of the text.
    ZWordParser(const ZWordParser& other);
    ZWordParser& operator=(const ZWordParser& other);
    ZWordParser(ZWordParser&& other) noexcept = default;
    ZWordParser& operator=(ZWordParser&& other) noexcept = default;

    // Keeps a copy of `text` (null clears it). Returns 0.
    int32 Init(const char* text);
    // Frees the kept copy.
    void Release();
    const char* GetText() const { return m_text.get(); }

    // Parses the kept text; with no text kept the kind is ZPARSE_NONE.
    uint32 Parse(ZParserObject& out);
    // Parses `text` (null gives ZPARSE_NONE); see the kinds above.
    virtual uint32 Parse(ZParserObject& out, const char* text);

protected:
    static bool IsNum(char c) { return c >= '0' && c <= '9'; }
    // True when every character is a digit; true for the empty text.
    static bool IsNums(const char* text);
    static bool IsSymbol_Sub(char c) { return c == '-'; }
    // value = value * 10 + (c - '0') for every character, wrapping in 32
    // bits (empty gives 0).
    static uint32 ParseUInt(const char* text);
    // The negated ParseUInt of the characters after a leading '-' (without
    // one, ParseUInt of the whole text).
    static int32 ParseInt(const char* text);

private:
    std::unique_ptr<char[]> m_text;
};
