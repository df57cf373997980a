// Tells whether a text field (a table cell, a configuration value) is a
// number and converts it.
//
// Kinds returned by Parse:
//   ZPARSE_UINT (2)  the text is empty or all decimal digits and fits in 32
//                    bits unsigned; `out.u32` holds the value (empty gives 0).
//   ZPARSE_INT (18)  the text is '-' followed by nothing but decimal digits
//                    and the negated value fits in 32 bits signed; `out.s32`
//                    holds it (a lone '-' gives 0).
//   ZPARSE_NONE (0)  anything else, including a value out of range;
//                    `out` is left unchanged.
// Callers accept a field as a number only for ZPARSE_UINT.
#pragma once

#include "Base/ZType.h"

#include <memory>

union ZParserObject {
    uint32 u32;
    int32 s32;
};

constexpr uint32 ZPARSE_NONE = 0;
constexpr uint32 ZPARSE_UINT = 2;
constexpr uint32 ZPARSE_INT = 18;

class ZWordParser {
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
    // Converts a text of digits only (empty gives 0). False, leaving `value`
    // unchanged, when a character is not a digit or the value exceeds 32 bits.
    static bool ParseUInt(const char* text, uint32& value);
    // Converts '-' followed by digits only. False, leaving `value` unchanged,
    // when the form differs or the value is below the signed 32-bit range.
    static bool ParseInt(const char* text, int32& value);

private:
    std::unique_ptr<char[]> m_text;
};
