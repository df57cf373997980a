// CString against std::u16string, and the bounded formatter against the
// texts printf gives for the same conversions.
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

// The tables hand printf their formats at run time, to compare with it.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

// Widens an ASCII text unit by unit, so printf's narrow formats and output can be compared with
// CString's.
std::u16string U(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

TEST(CStringTest, PiecesAndSearchesMatchTheStandardString) {
    const std::u16string base = u"Kestova Hall, room 3";
    const CString s(base.c_str());
    struct Case { int first, count; };
    // The cases run past either end and use negative values. The two lines below clamp them as Mid
    // is expected to. Example: {-3, 4} clamps to first 0 and count 4, giving the first four units.
    // {25, 2} clamps to first 20, the text's length, and count 0, giving an empty text.
    for (Case c : {Case{0, 0}, Case{0, 7}, Case{8, 4}, Case{19, 5}, Case{-3, 4}, Case{25, 2}, Case{3, -1}}) {
        int first = std::max(0, std::min(c.first, static_cast<int>(base.size())));
        int count = std::max(0, std::min(c.count, static_cast<int>(base.size()) - first));
        EXPECT_EQ(s.Mid(c.first, c.count).str(), base.substr(first, count)) << c.first << "," << c.count;
    }
    EXPECT_EQ(s.Left(7).str(), u"Kestova");
    EXPECT_EQ(s.Left(100).str(), base);
    EXPECT_EQ(s.Right(6).str(), u"room 3");
    // A negative count gives an empty text rather than failing.
    EXPECT_EQ(s.Right(-1).str(), u"");
    EXPECT_EQ(s.Mid(14).str(), u"room 3");

    EXPECT_EQ(s.Find(u'a'), static_cast<int>(base.find(u'a')));
    EXPECT_EQ(s.Find(u'a', 7), static_cast<int>(base.find(u'a', 7)));
    EXPECT_EQ(s.Find(u"room"), 14);
    EXPECT_EQ(s.Find(u"room", 15), -1);
    // An empty needle is found at the start position, even when that position is the text's
    // length, 20.
    EXPECT_EQ(s.Find(u"", 20), 20);
    EXPECT_EQ(s.Find(u'a', 99), -1);
    EXPECT_EQ(s.ReverseFind(u'o'), static_cast<int>(base.rfind(u'o')));
    // The first unit from the set is the comma at 12, which comes before the 3 at 19.
    EXPECT_EQ(s.FindOneOf(u",3"), 12);
    EXPECT_EQ(s.FindOneOf(u"xyz"), -1);
    // Out of range, GetAt answers a zero unit.
    EXPECT_EQ(s.GetAt(99), 0);
}

// Find compares eight places at a time: needles of every short length, met
// at every place of a text (first, last, in the middle of a block, across
// a block's end), or nearly met (first and last units right, middle wrong),
// answer what the standard string answers, from every start.
TEST(CStringTest, FindAgreesWithTheStandardStringWhereverTheNeedleLies) {
    const std::u16string needles[] = {u"q", u"qz", u"q\xFFFFz", u"q房z", u"qrstuvwxyz", u"q0123456789abcdefz"};
    for (const std::u16string& needle : needles) {
        // Lengths 9, 17 and 40 put the needle across and beyond eight-unit blocks. The place loop
        // runs only where the whole needle fits.
        for (size_t length : {size_t{0}, needle.size() - 1, needle.size(), size_t{9}, size_t{17}, size_t{40}}) {
            for (size_t place = 0; place + needle.size() <= length; ++place) {
                for (bool spoilt : {false, true}) {
                    // Spoiling needs a middle unit. For needles of one or two units, place + 1
                    // would be the last unit or lie past it.
                    if (spoilt && needle.size() < 3) continue;
                    std::u16string text(length, u'q');  // the first unit everywhere: many candidates
                    text.replace(place, needle.size(), needle);
                    // Keeps the needle's first and last units while breaking its second, so a
                    // check of only the ends would wrongly report a match.
                    if (spoilt) text[place + 1] = u'#';
                    const CString s(text.c_str());
                    // Starts go one past the text's length. There std::u16string::find answers
                    // npos, and Find must answer -1.
                    for (size_t from = 0; from <= length + 1; ++from) {
                        const size_t expected = text.find(needle, from);
                        EXPECT_EQ(s.Find(needle.c_str(), static_cast<int>(from)),
                                  expected == std::u16string::npos ? -1 : static_cast<int>(expected))
                            << "needle " << needle.size() << " in " << length << " at " << place << " from " << from;
                    }
                }
            }
        }
    }
}

// Appending and assigning measure the text eight units at a time: every
// length, starting anywhere in a block and ending anywhere in one.
TEST(CStringTest, AppendAndAssignTakeTheWholeTextWhereverItLies) {
    // The 16-byte alignment lets offsets 0 to 15 place the text's start at every position relative
    // to a block. The largest end, 15 + 47 = 62, stays inside the 96 units.
    alignas(16) char16_t buffer[96];
    for (int offset = 0; offset < 16; ++offset) {
        for (int length = 0; length < 48; ++length) {
            // The units after the terminator stay 'x', so reading on past the zero would show up
            // in the result.
            std::fill(std::begin(buffer), std::end(buffer), u'x');
            char16_t* text = buffer + offset;
            for (int i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
            text[length] = 0;
            const std::u16string expected(text, static_cast<size_t>(length));
            CString appended(u"<");
            appended += text;
            EXPECT_EQ(appended.str(), u"<" + expected) << offset << "," << length;
            CString assigned(text);
            EXPECT_EQ(assigned.str(), expected) << offset << "," << length;
        }
    }
}

// A text that ends at the last unit of a readable page, with nothing
// readable after it, is measured without touching the next page.
TEST(CStringTest, ATextEndingAtAPageEdgeIsReadOnlyUpToItsEnd) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Maps two fresh pages. The second is then made unreadable, so any read past the first page's
    // end faults.
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    auto* end = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page);
    for (int length : {0, 1, 6, 7, 8, 9, 15}) {
        // The terminator takes the first page's last unit. For length 7, the text starts 8 units
        // before the protected page.
        char16_t* text = end - length - 1;
        for (int i = 0; i < length; ++i) text[i] = u'z';
        text[length] = 0;
        CString s;
        s += text;
        EXPECT_EQ(s.str(), std::u16string(static_cast<size_t>(length), u'z'));
    }
    munmap(pages, 2 * page);
}

TEST(CStringTest, ChangesCountWhatTheyChanged) {
    CString s(u"a-b--c-");
    // Replace answers the number of replacements: the four dashes of a-b--c-.
    EXPECT_EQ(s.Replace(u"-", u"+="), 4);
    EXPECT_EQ(s.str(), u"a+=b+=+=c+=");
    EXPECT_EQ(s.Replace(u"+=", u""), 4);
    EXPECT_EQ(s.str(), u"abc");
    // An empty old text replaces nothing and leaves abc unchanged.
    EXPECT_EQ(s.Replace(u"", u"x"), 0);
    // Insert answers the new length: abc with XY inserted at 1 is aXYbc, 5 units. A position past
    // the end appends, giving 6.
    EXPECT_EQ(s.Insert(1, u"XY"), 5);
    EXPECT_EQ(s.Insert(99, u'!'), 6);
    EXPECT_EQ(s.str(), u"aXYbc!");
    // Delete also answers the new length, and a count past the end stops at the end. aXYbc! less 2
    // units at 1 is abc!; deleting from 3 onward then leaves abc.
    EXPECT_EQ(s.Delete(1, 2), 4);
    EXPECT_EQ(s.Delete(3, 50), 3);
    EXPECT_EQ(s.str(), u"abc");
    EXPECT_EQ(s.Remove(u'b'), 1);
    EXPECT_EQ(s.str(), u"ac");

    // Trim with no argument removes the \x3000 unit as well as spaces, tabs and line ends.
    CString t(u" \t\x3000 mixed Case \r\n");
    EXPECT_EQ(t.Trim().str(), u"mixed Case");
    EXPECT_EQ(CString(u"xxhixx").Trim(u'x').str(), u"hi");
    EXPECT_EQ(CString(u"<<a>>").TrimLeft(u"<").TrimRight(u">").str(), u"a");
    EXPECT_EQ(CString(u"Ab\u00c9z\u5927").MakeUpper().str(), u"AB\u00c9Z\u5927");
    EXPECT_EQ(CString(u"Ab\u00c9z").MakeLower().str(), u"ab\u00e9z");
    EXPECT_EQ(CString(u"abc").MakeReverse().str(), u"cba");
}

TEST(CStringTest, ComparesOrdinallyAndWithoutCase) {
    struct Case { const char16_t* a; const char16_t* b; int exact; int noCase; };
    const Case cases[] = {
        {u"abc", u"abc", 0, 0}, {u"abc", u"ABC", 1, 0}, {u"ab", u"abc", -1, -1},
        {u"Reslist.ini", u"reslist.INI", -1, 0}, {u"", u"", 0, 0}, {u"b", u"A", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString(c.a).Compare(c.b), c.exact) << std::string(c.a, c.a + 3);
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.noCase);
    }
    EXPECT_TRUE(CString(u"x") == u"x");
    EXPECT_TRUE(CString(u"x") != CString(u"y"));
}

TEST(CStringTest, EightBitTextsAreCodePage936) {
    const char gbk[] = "\xb4\xf3\xcc\xfc";  // the lobby's word for "hall"
    // A char text is converted when it is taken in, and GetAnsi gives back the same bytes. The
    // converted text is two units, so appending one narrow character makes three.
    CString s(gbk);
    EXPECT_EQ(s.str(), u"\u5927\u5385");
    EXPECT_EQ(s.GetAnsi(), std::string(gbk));
    s += "!";
    EXPECT_EQ(s.GetLength(), 3);
    CString f;
    // %S takes the narrow char text and converts it the same way; %s takes the CString.
    f.Format(u"[%S|%s]", gbk, s);
    EXPECT_EQ(f.str(), u"[\u5927\u5385|\u5927\u5385!]");
}

TEST(CStringTest, BufferAccessTakesTheWrittenLength) {
    CString s(u"old");
    WCHAR* p = s.GetBuffer(10);
    p[0] = u'n'; p[1] = u'e'; p[2] = u'w'; p[3] = u'e'; p[4] = u'r'; p[5] = 0;
    // With no length given, ReleaseBuffer measures up to the first zero written, here 5 units.
    s.ReleaseBuffer();
    EXPECT_EQ(s.str(), u"newer");
    s.GetBufferSetLength(8);
    // An explicit length cuts the text to 2 units.
    s.ReleaseBuffer(2);
    EXPECT_EQ(s.str(), u"ne");
    s.GetBuffer(0);
    // A length beyond the text is not taken, so the text stays ne.
    s.ReleaseBuffer(99);
    EXPECT_EQ(s.str(), u"ne");
}

TEST(CStringTest, TokenizeWalksEveryToken) {
    CString s(u",a,,bc;d;");
    int pos = 0;
    std::u16string seen;
    // Tokenize skips runs of delimiters, so ,, yields no empty token. Once no token is left it
    // sets pos to -1, and that last, empty result is not appended.
    for (CString t = s.Tokenize(u",;", pos); pos != -1; t = s.Tokenize(u",;", pos)) seen += t.str() + u"/";
    EXPECT_EQ(seen, u"a/bc/d/");
    EXPECT_EQ(CString(u"abc123").SpanIncluding(u"abc").str(), u"abc");
    EXPECT_EQ(CString(u"key=value").SpanExcluding(u"=").str(), u"key");
}

// Each case is checked against the C library's printf on the same format.
TEST(CStringFormatTest, NumbersMatchPrintf) {
    struct Case { const char* format; long long value; };
    const Case cases[] = {
        {"%d", 0}, {"%d", -42}, {"%5d", 42}, {"%-5d|", 42}, {"%05d", -42}, {"%+d", 7}, {"% d", 7},
        {"%.3d", 7}, {"%.0d", 0}, {"%8.3d", -7}, {"%x", 255}, {"%X", 48879}, {"%#x", 255}, {"%#X", 0},
        {"%08X", 3054}, {"%u", 4000000000LL}, {"%i", 123}, {"%o", 8}, {"%#o", 8}, {"%lld", -9000000000LL},
    };
    for (const Case& c : cases) {
        char expected[64];
        // printf's own text for the same format and value is the expected result, widened by U.
        std::snprintf(expected, sizeof expected, c.format, c.value);
        CString f;
        f.Format(U(c.format).c_str(), c.value);
        EXPECT_EQ(f.str(), U(expected)) << c.format << " " << c.value;
    }
}

TEST(CStringFormatTest, TextsCharactersAndStarsMatchPrintf) {
    struct Case { const char* format; int width; int precision; const char* text; };
    const Case cases[] = {
        {"%s", 0, 0, "abc"}, {"[%6s]", 0, 0, "abc"}, {"[%-6s]", 0, 0, "abc"}, {"[%.2s]", 0, 0, "abc"},
        {"[%*s]", 5, 0, "ab"}, {"[%*s]", -5, 0, "ab"}, {"[%.*s]", 1, 0, "ab"}, {"%s%%", 0, 0, "100"},
    };
    for (const Case& c : cases) {
        char expected[64];
        bool star = std::string(c.format).find('*') != std::string::npos;
        // A * takes the width or precision as an int before the text, passed to both functions
        // alike. A negative width, as in -5, left-justifies.
        if (star)
            std::snprintf(expected, sizeof expected, c.format, c.width, c.text);
        else
            std::snprintf(expected, sizeof expected, c.format, c.text);
        CString f;
        if (star)
            f.Format(U(c.format).c_str(), c.width, U(c.text));
        else
            f.Format(U(c.format).c_str(), U(c.text));
        EXPECT_EQ(f.str(), U(expected)) << c.format;
    }
    CString f;
    // %c accepts a char16_t and a plain char alike; %3c pads to three units on the left.
    f.Format(u"%c%c|%3c", u'\u5927', 'A', u'x');
    EXPECT_EQ(f.str(), u"\u5927A|  x");
}

TEST(CStringFormatTest, BadFormatsNeverReadPastTheArguments) {
    struct Case { const char16_t* format; std::u16string expected; };
    const Case cases[] = {
        {u"%d %d %s", u"1  "},           // missing arguments print nothing
        {u"%s", u""},                      // an int where a text is expected
        {u"100%", u"100"},                 // a lone % at the end
        {u"%k", u"%k"},                    // unknown conversions show as written
        {u"%I64d|%ld|%hd", u"1||"},
    };
    for (const Case& c : cases) {
        CString f;
        // Every format gets a single int argument, 1.
        f.Format(c.format, 1);
        EXPECT_EQ(f.str(), c.expected);
    }
    CString huge;
    // A width beyond kMaxFormatField is capped, so the text is that many units long rather than
    // nearly a billion.
    huge.Format(u"%999999999d", 5);
    EXPECT_EQ(huge.GetLength(), platform::classlib::kMaxFormatField);
    CString null;
    // A null text pointer of either width prints (null).
    null.Format(u"%s|%S", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_EQ(null.str(), u"(null)|(null)");
    CString more(u"x=");
    // AppendFormat adds to the current text instead of replacing it.
    more.AppendFormat(u"%d", 3);
    EXPECT_EQ(more.str(), u"x=3");
}

TEST(CStringArrayTest, GrowsInsertsAndIgnoresBadIndexes) {
    CStringArray a;
    // Add answers the index the text took.
    EXPECT_EQ(a.Add(u"one"), 0);
    EXPECT_EQ(a.Add(u"three"), 1);
    a.InsertAt(1, u"two");
    // SetAtGrow past the end grows the array to 5, leaving an empty text at index 3.
    a.SetAtGrow(4, u"five");
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[1].str(), u"two");
    EXPECT_TRUE(a[3].IsEmpty());
    // A count past the end removes only up to the end, so 3 elements remain.
    a.RemoveAt(3, 10);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_TRUE(a.GetAt(-1).IsEmpty());
    EXPECT_TRUE(a.GetAt(3).IsEmpty());
    // ElementAt with an index out of range neither grows the array nor fails; the write is lost.
    a.ElementAt(7) = u"ignored";
    EXPECT_EQ(a.GetSize(), 3);
    a.RemoveAt(-1);
    CStringArray b;
    b.Add(u"four");
    // Append answers the index of the first element it added.
    EXPECT_EQ(a.Append(b), 3);
    EXPECT_EQ(a.GetUpperBound(), 3);
    EXPECT_EQ(a[3].str(), u"four");
}

}  // namespace
