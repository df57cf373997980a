// CString on std::u16string; see platform/classlib/String.h.
#include "platform/classlib/String.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace {

using Traits = std::char_traits<WCHAR>;

// A null pointer counts as an empty string here, so callers may pass null text.
size_t LengthOf(const WCHAR* text) { return text ? Traits::length(text) : 0; }

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// Latin letters only: the lobby compares ids and file names this way, and a
// wider folding would make CompareNoCase disagree with the 8-bit one.
WCHAR FoldLower(WCHAR c) {
    // Folds only ASCII A–Z and the 0xC0–0xDE block minus 0xD7 by adding 32. For example, 0x41
    // becomes 0x61 and 0xC0 becomes 0xE0; every other unit passes through unchanged.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<WCHAR>(c + 32);
    return c;
}
WCHAR FoldUpper(WCHAR c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 32);
    return c;
}

// The \t..\r range covers tab, newline, vertical tab, form feed and carriage return.
bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x3000 || c == 0xA0; }

// A null set matches nothing, and the terminating zero is never part of the set.
bool InSet(WCHAR c, const WCHAR* set) {
    for (const WCHAR* p = set; p && *p; ++p)
        if (*p == c) return true;
    return false;
}

}  // namespace

namespace platform::classlib {

// Returns the index of the first match at or after from, or npos. An empty needle matches at from
// itself when from is within the text.
size_t FindText(const WCHAR* text, size_t textLength, size_t from, const WCHAR* needle, size_t needleLength) {
    if (needleLength == 0) return from <= textLength ? from : std::u16string::npos;
    // This guard keeps last from underflowing below.
    if (from > textLength || textLength - from < needleLength) return std::u16string::npos;
    const size_t last = textLength - needleLength;  // the last place the needle can start
    size_t at = from;
#if defined(__SSE2__)
    // Eight places at a time: those whose first and last units both match
    // are compared in full. Both loads stay inside the text.
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i final = _mm_set1_epi16(static_cast<short>(needle[needleLength - 1]));
    // Requiring last - at >= 8 keeps both 8-unit loads inside the text. With textLength 20 and
    // needleLength 4, last is 16, so this loop handles places 0–7 and 8–15 and the scalar loop
    // handles place 16.
    for (; at <= last && last - at >= 8; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + needleLength - 1));
        // The movemask yields two bits per 16-bit lane, so lane i sets bits 2i and 2i+1. bit/2
        // recovers the lane, and clearing 3u<<bit drops both of its bits. Because ctz takes the
        // lowest bit, lanes are tried left to right, so the first full match returned is the
        // leftmost.
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, final))));
        while (candidates) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(candidates));
            const size_t place = at + bit / 2;
            // The first and last units already match, so only the needleLength-2 units between
            // them are compared.
            if (needleLength <= 2 || Traits::compare(text + place + 1, needle + 1, needleLength - 2) == 0) return place;
            candidates &= ~(3u << bit);
        }
    }
#endif
    // Finishes the places the vector loop left over, or every place when SSE2 is unavailable.
    for (; at <= last; ++at)
        if (text[at] == needle[0] && Traits::compare(text + at, needle, needleLength) == 0) return at;
    return std::u16string::npos;
}

}  // namespace platform::classlib

// A null pointer or a non-positive length yields an empty string.
CString::CString(const WCHAR* text, int length) {
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(WCHAR ch, int repeat) {
    if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), ch);
}

void CString::Assign(const WCHAR* text) {
    if (text)
        m_text.assign(text, platform::classlib::TextLength(text));
    else
        m_text.clear();
}

// A negative length means the bytes run up to the first NUL.
void CString::AssignAnsi(const char* ansi, int length) {
    if (!ansi) {
        m_text.clear();
        return;
    }
    std::string_view bytes = length < 0 ? std::string_view(ansi) : std::string_view(ansi, static_cast<size_t>(length));
    m_text = platform::GbkToUtf16(bytes);
}

std::string CString::GetAnsi() const { return platform::Utf16ToGbk(m_text); }

// An out-of-range index reads as 0 rather than failing; SetAt silently ignores it.
WCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : WCHAR(0);
}

void CString::SetAt(int index, WCHAR ch) {
    if (index >= 0 && index < GetLength()) m_text[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const char* ansi) {
    if (ansi) m_text += platform::GbkToUtf16(ansi);
    return *this;
}

CString& CString::Append(const WCHAR* text, int length) {
    if (text && length > 0) m_text.append(text, static_cast<size_t>(length));
    return *this;
}

// The result is normalised to -1, 0 or 1, and null compares as empty.
int CString::Compare(const WCHAR* text) const {
    int r = std::u16string_view(m_text).compare(std::u16string_view(text ? text : u"", LengthOf(text)));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Walks both strings to the first terminator, so a zero unit inside m_text ends the comparison
// early. A shorter string sorts first because 0 is below any folded unit; for example, "abc"
// against "ABD" gives -1 at c < d.
int CString::CompareNoCase(const WCHAR* text) const {
    const WCHAR* a = m_text.c_str();
    const WCHAR* b = text ? text : u"";
    for (;; ++a, ++b) {
        WCHAR ca = FoldLower(*a), cb = FoldLower(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

CString CString::Left(int count) const {
    return CString(m_text.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength()))));
}

// For "hello", Right(3) gives n = 3 and substr(2), which is "llo". A negative count gives an empty
// string.
CString CString::Right(int count) const {
    int n = Clamp(count, 0, GetLength());
    return CString(m_text.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Both bounds are clamped. For "hello", Mid(3, 10) gives start 3 and n = 2, which is "lo", and
// Mid(-2, 3) starts at 0.
CString CString::Mid(int first, int count) const {
    int start = Clamp(first, 0, GetLength());
    int n = Clamp(count, 0, GetLength() - start);
    return CString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

CString CString::SpanIncluding(const WCHAR* set) const {
    size_t n = 0;
    while (n < m_text.size() && InSet(m_text[n], set)) ++n;
    return CString(m_text.substr(0, n));
}

// A null set matches nothing, so this returns the whole string, while SpanIncluding returns an
// empty one.
CString CString::SpanExcluding(const WCHAR* set) const {
    size_t n = 0;
    while (n < m_text.size() && !InSet(m_text[n], set)) ++n;
    return CString(m_text.substr(0, n));
}

// Skips leading delimiters and returns the next token, setting start past the delimiter that ended
// it, or to -1 when no token is left. For "a,,b" with ",", successive calls yield "a" (start 2),
// then "b" (start 4), then empty with start -1.
CString CString::Tokenize(const WCHAR* delimiters, int& start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    size_t from = static_cast<size_t>(start);
    while (from < m_text.size() && InSet(m_text[from], delimiters)) ++from;
    if (from >= m_text.size()) {
        start = -1;
        return CString();
    }
    size_t to = from;
    while (to < m_text.size() && !InSet(m_text[to], delimiters)) ++to;
    // Capping at the length makes the next call see start == length and report the end.
    start = static_cast<int>(std::min(to + 1, m_text.size()));
    return CString(m_text.substr(from, to - from));
}

int CString::ReverseFind(WCHAR ch) const {
    size_t at = m_text.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const WCHAR* set) const {
    for (size_t i = 0; i < m_text.size(); ++i)
        if (InSet(m_text[i], set)) return static_cast<int>(i);
    return -1;
}

int CString::Replace(WCHAR from, WCHAR to) {
    int count = 0;
    for (WCHAR& c : m_text)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}

// Replaces non-overlapping matches left to right. For "aaa" with "aa"→"b", this gives "ba" and
// returns 1. A null or empty from does nothing, and a null to deletes the matches.
int CString::Replace(const WCHAR* from, const WCHAR* to) {
    size_t fromLen = LengthOf(from);
    if (fromLen == 0) return 0;
    std::u16string_view replacement(to ? to : u"", LengthOf(to));
    std::u16string result;
    int count = 0;
    size_t pos = 0;
    for (size_t at; (at = m_text.find(from, pos, fromLen)) != std::u16string::npos; pos = at + fromLen) {
        result.append(m_text, pos, at - pos);
        result.append(replacement);
        ++count;
    }
    // With no match, m_text is left untouched instead of being swapped with an empty result.
    if (count) {
        result.append(m_text, pos, std::u16string::npos);
        m_text.swap(result);
    }
    return count;
}

int CString::Remove(WCHAR ch) {
    size_t before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

// The index is clamped to [0, length], so out-of-range inserts go at either end; the new length is
// returned.
int CString::Insert(int index, WCHAR ch) {
    m_text.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const WCHAR* text) {
    if (text) m_text.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), text);
    return GetLength();
}

// For "hello", Delete(3, 10) clamps n to 2, leaving "hel", and returns 3.
int CString::Delete(int index, int count) {
    int start = Clamp(index, 0, GetLength());
    int n = Clamp(count, 0, GetLength() - start);
    m_text.erase(static_cast<size_t>(start), static_cast<size_t>(n));
    return GetLength();
}

// Uses the same limited Latin folding as CompareNoCase, so other scripts are left unchanged.
CString& CString::MakeUpper() {
    for (WCHAR& c : m_text) c = FoldUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (WCHAR& c : m_text) c = FoldLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const WCHAR* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_text.size() && IsSpace(m_text[n])) ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(WCHAR ch) {
    size_t n = 0;
    while (n < m_text.size() && m_text[n] == ch) ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(const WCHAR* set) {
    size_t n = 0;
    while (n < m_text.size() && InSet(m_text[n], set)) ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    while (!m_text.empty() && IsSpace(m_text.back())) m_text.pop_back();
    return *this;
}

CString& CString::TrimRight(WCHAR ch) {
    while (!m_text.empty() && m_text.back() == ch) m_text.pop_back();
    return *this;
}

CString& CString::TrimRight(const WCHAR* set) {
    while (!m_text.empty() && InSet(m_text.back(), set)) m_text.pop_back();
    return *this;
}

// Grows the string with zero units up to minLength but never shrinks it. The pointer stays valid
// only until the string changes again; ReleaseBuffer then sets the real length.
WCHAR* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

WCHAR* CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

// A negative length cuts at the first zero unit, if there is one. Otherwise the string only
// shrinks: on a 10-unit buffer, ReleaseBuffer(4) leaves 4 units and ReleaseBuffer(20) leaves all
// 10.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        size_t end = m_text.find(WCHAR(0));
        if (end != std::u16string::npos) m_text.resize(end);
    } else {
        m_text.resize(std::min(static_cast<size_t>(newLength), m_text.size()));
    }
}

// A null format leaves the string unchanged; otherwise the formatted text is appended after the
// existing contents.
void CString::AppendFormatArgs(const WCHAR* format, std::initializer_list<platform::classlib::FormatArg> args) {
    if (!format) return;
    platform::classlib::FormatInto(m_text, format, args.begin(), args.size());
}
