// CString: the class library's text, UTF-16 like the lobby's windows. An
// 8-bit argument (constructor, assignment, append, Format's %S) is code page
// 936 and is converted on the way in; GetAnsi() gives the 936 bytes back.
//
// Positions and lengths count UTF-16 units, as on Windows. Every index is
// clamped to the text instead of asserting, so a caller's off-by-one gives a
// shorter result and never touches memory outside the string.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CString;

namespace platform::classlib {

// The length of a NUL-terminated UTF-16 text, eight units at a time. It
// reads whole aligned 16-byte blocks, which never cross into another page,
// so it may look at bytes just past the text's end (as the C library's own
// string functions do): the sanitizers are told not to check those reads.
#if defined(__SSE2__)
#define PLATFORM_TEXT_SCAN __attribute__((no_sanitize("address"), no_sanitize("thread")))
// Bit pairs set for the NUL units of an aligned 16-byte block.
PLATFORM_TEXT_SCAN inline unsigned NulUnits(const char* block) {
    const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128())));
}
PLATFORM_TEXT_SCAN inline size_t TextLength(const WCHAR* text) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    if (at & 1) return std::char_traits<WCHAR>::length(text);  // not on a unit boundary
    const char* block = reinterpret_cast<const char*>(at & ~uintptr_t{15});
    unsigned found = NulUnits(block) & (~0u << (at & 15));  // none before the text counts
    while (found == 0) {
        block += 16;
        found = NulUnits(block);
    }
    return static_cast<size_t>(block + __builtin_ctz(found) - reinterpret_cast<const char*>(text)) / 2;
}
#undef PLATFORM_TEXT_SCAN
#else
inline size_t TextLength(const WCHAR* text) { return std::char_traits<WCHAR>::length(text); }
#endif

// Where `needle` (`needleLength` units) first occurs in `text` at or after
// `from` (<= textLength), or npos. Reads nothing outside either text.
PLATFORM_API size_t FindText(const WCHAR* text, size_t textLength, size_t from, const WCHAR* needle, size_t needleLength);

// One argument of CString::Format, captured by type, so a conversion that
// does not match its argument prints a placeholder instead of reading
// whatever lies on the stack.
struct PLATFORM_API FormatArg {
    enum class Kind { Signed, Unsigned, Wide, Narrow, Pointer };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    const WCHAR* wide = nullptr;
    size_t wideLen = 0;
    const char* narrow = nullptr;

    FormatArg(int v) : kind(Kind::Signed), i(v) {}
    FormatArg(long v) : kind(Kind::Signed), i(v) {}
    FormatArg(long long v) : kind(Kind::Signed), i(v) {}
    FormatArg(short v) : kind(Kind::Signed), i(v) {}
    FormatArg(signed char v) : kind(Kind::Signed), i(v) {}
    FormatArg(char v) : kind(Kind::Signed), i(static_cast<unsigned char>(v)) {}
    FormatArg(bool v) : kind(Kind::Signed), i(v ? 1 : 0) {}
    FormatArg(unsigned v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long long v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned short v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned char v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(char16_t v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(const WCHAR* v) : kind(Kind::Wide), wide(v), wideLen(v ? std::char_traits<WCHAR>::length(v) : 0) {}
    FormatArg(WCHAR* v) : FormatArg(static_cast<const WCHAR*>(v)) {}
    FormatArg(const char* v) : kind(Kind::Narrow), narrow(v) {}
    FormatArg(char* v) : kind(Kind::Narrow), narrow(v) {}
    FormatArg(const std::u16string& v) : kind(Kind::Wide), wide(v.c_str()), wideLen(v.size()) {}
    FormatArg(const CString& v);
    FormatArg(const void* v) : kind(Kind::Pointer), u(reinterpret_cast<uintptr_t>(v)) {}
    FormatArg(std::nullptr_t) : kind(Kind::Pointer), u(0) {}
};

// Appends the formatted text to `out`. Conversions: d i u x X c s S %, flags
// "-+ 0#", width and precision (digits or *), length modifiers h l ll I64 I32
// (accepted and ignored: arguments carry their own type). %s takes a wide
// text (or a CString), %S an 8-bit 936 text. A conversion with no argument
// left, or with an argument of the wrong kind, prints nothing for the
// argument. Width and precision are capped at kMaxFormatField.
constexpr int kMaxFormatField = 4096;
PLATFORM_API void FormatInto(std::u16string& out, std::u16string_view format, const FormatArg* args, size_t count);

}  // namespace platform::classlib

class PLATFORM_API CString {
public:
    using XCHAR = WCHAR;

    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const WCHAR* text) { Assign(text); }
    CString(const WCHAR* text, int length);
    CString(const char* ansi) { AssignAnsi(ansi, -1); }
    CString(const char* ansi, int length) { AssignAnsi(ansi, length); }
    CString(WCHAR ch, int repeat = 1);
    CString(std::u16string text) : m_text(std::move(text)) {}
    CString(std::u16string_view text) : m_text(text) {}
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const WCHAR* text) { Assign(text); return *this; }
    CString& operator=(const char* ansi) { AssignAnsi(ansi, -1); return *this; }
    CString& operator=(WCHAR ch) { m_text.assign(1, ch); return *this; }

    // Length and access.
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    WCHAR GetAt(int index) const;
    void SetAt(int index, WCHAR ch);
    WCHAR operator[](int index) const { return GetAt(index); }
    operator const WCHAR*() const { return m_text.c_str(); }
    const WCHAR* GetString() const { return m_text.c_str(); }
    const std::u16string& str() const { return m_text; }
    std::u16string_view view() const { return m_text; }
    // The text in code page 936, for 8-bit interfaces.
    std::string GetAnsi() const;

    // Concatenation.
    CString& operator+=(const CString& text) { m_text += text.m_text; return *this; }
    CString& operator+=(const WCHAR* text) {
        if (text) m_text.append(text, platform::classlib::TextLength(text));
        return *this;
    }
    CString& operator+=(const char* ansi);
    CString& operator+=(WCHAR ch) { m_text += ch; return *this; }
    CString& Append(const WCHAR* text, int length);
    void AppendChar(WCHAR ch) { m_text += ch; }

    // Comparison: ordinal over UTF-16 units; NoCase folds ASCII and Latin-1 letters.
    int Compare(const WCHAR* text) const;
    int CompareNoCase(const WCHAR* text) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_text < a.m_text; }
    friend bool operator==(const CString& a, const WCHAR* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const WCHAR* b) { return a.Compare(b) != 0; }
    friend bool operator==(const WCHAR* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const WCHAR* a, const CString& b) { return b.Compare(a) != 0; }

    // Pieces. Counts and positions out of range are clamped.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const WCHAR* set) const;
    CString SpanExcluding(const WCHAR* set) const;
    // The next token after `start` (moved past it); -1 in `start` once none is left.
    CString Tokenize(const WCHAR* delimiters, int& start) const;

    // Searching: -1 when absent.
    // Inline, so a literal's length is known where it is searched for.
    int Find(WCHAR ch, int start = 0) const {
        if (start < 0 || start >= GetLength()) return -1;
        size_t at = m_text.find(ch, static_cast<size_t>(start));
        return at == std::u16string::npos ? -1 : static_cast<int>(at);
    }
    int Find(const WCHAR* text, int start = 0) const {
        if (!text || start < 0 || start > GetLength()) return -1;
        size_t at = platform::classlib::FindText(m_text.data(), m_text.size(), static_cast<size_t>(start), text,
                                                 platform::classlib::TextLength(text));
        return at == std::u16string::npos ? -1 : static_cast<int>(at);
    }
    int ReverseFind(WCHAR ch) const;
    int FindOneOf(const WCHAR* set) const;

    // Changing. Each returns what the class library returns.
    int Replace(WCHAR from, WCHAR to);
    int Replace(const WCHAR* from, const WCHAR* to);
    int Remove(WCHAR ch);
    int Insert(int index, WCHAR ch);
    int Insert(int index, const WCHAR* text);
    int Delete(int index, int count = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(WCHAR ch);
    CString& Trim(const WCHAR* set);
    CString& TrimLeft();
    CString& TrimLeft(WCHAR ch);
    CString& TrimLeft(const WCHAR* set);
    CString& TrimRight();
    CString& TrimRight(WCHAR ch);
    CString& TrimRight(const WCHAR* set);

    // Direct buffer access. GetBuffer gives room for at least `minLength`
    // units plus a terminator; ReleaseBuffer(-1) takes the length up to the
    // first NUL, otherwise the given length (clamped to the buffer).
    WCHAR* GetBuffer(int minLength = 0);
    WCHAR* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Preallocate(int length) { if (length > 0) m_text.reserve(static_cast<size_t>(length)); }

    // Formatting; see platform::classlib::FormatInto.
    template <typename... Args>
    void Format(const WCHAR* format, const Args&... args) {
        m_text.clear();
        AppendFormatArgs(format, {platform::classlib::FormatArg(args)...});
    }
    template <typename... Args>
    void AppendFormat(const WCHAR* format, const Args&... args) {
        AppendFormatArgs(format, {platform::classlib::FormatArg(args)...});
    }
    // An 8-bit (936) format string is converted first.
    template <typename... Args>
    void Format(const char* format, const Args&... args) {
        m_text.clear();
        AppendFormatArgs(CString(format), {platform::classlib::FormatArg(args)...});
    }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, const WCHAR* b) { CString r(a); r += b; return r; }
    friend CString operator+(const WCHAR* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, WCHAR b) { CString r(a); r += b; return r; }
    friend CString operator+(WCHAR a, const CString& b) { CString r(a); r += b; return r; }

private:
    void Assign(const WCHAR* text);
    void AssignAnsi(const char* ansi, int length);
    void AppendFormatArgs(const WCHAR* format, std::initializer_list<platform::classlib::FormatArg> args);

    std::u16string m_text;
};

inline platform::classlib::FormatArg::FormatArg(const CString& v)
    : kind(Kind::Wide), wide(v.GetString()), wideLen(static_cast<size_t>(v.GetLength())) {}

using LPCTSTR = const WCHAR*;
using LPTSTR = WCHAR*;
