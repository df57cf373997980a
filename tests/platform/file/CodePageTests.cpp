// Code page 936 and UTF-8 conversions: round trips with Chinese text, the
// Win32 buffer-size rules, invalid input and GBK-aware case folding.
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <string>

TEST(CodePage, ChineseTextRoundTripsThroughGbkUtf16AndUtf8) {
    struct Case {
        const char* utf8;
        std::string gbk;  // the bytes Windows writes for it in code page 936
    } cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"地址端口被占用", "\xB5\xD8\xD6\xB7\xB6\xCB\xBF\xDA\xB1\xBB\xD5\xBC\xD3\xC3"},
        {"中文 mixed 文本!", "\xD6\xD0\xCE\xC4 mixed \xCE\xC4\xB1\xBE!"},
        {"€", "\x80"},
        {"　", "\xA1\xA1"},  // ideographic space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk);
        EXPECT_EQ(platform::GbkToUtf8(c.gbk), c.utf8);
        std::u16string wide = platform::GbkToUtf16(c.gbk);
        EXPECT_EQ(wide, platform::Utf8ToUtf16(c.utf8));
        EXPECT_EQ(platform::Utf16ToGbk(wide), c.gbk);
        EXPECT_EQ(platform::Utf16ToUtf8(wide), c.utf8);
    }
    // A character outside the BMP survives UTF-8 <-> UTF-16 as a surrogate pair.
    EXPECT_EQ(platform::Utf8ToUtf16("\xF0\x9F\x80\x84"), std::u16string(u"\U0001F004"));
    EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F004"), "\xF0\x9F\x80\x84");
}

TEST(CodePage, MultiByteToWideCharBufferRules) {
    const char* gbk = "\xD6\xD0\xCE\xC4";  // 中文
    EXPECT_EQ(GetACP(), 936u);
    struct Case {
        UINT cp;
        DWORD flags;
        const char* src;
        int srcLen;
        int dstLen;
        int result;
        DWORD error;  // checked when the result is 0
    } cases[] = {
        {CP_ACP, 0, gbk, -1, 0, 3, 0},                        // size asked: two characters and the NUL
        {936, 0, gbk, 4, 0, 2, 0},                            // explicit length: no NUL counted
        {936, 0, gbk, -1, 3, 3, 0},                           // exact fit
        {936, 0, gbk, -1, 2, 0, ERROR_INSUFFICIENT_BUFFER},   // one short
        {936, 0, gbk, 0, 8, 0, ERROR_INVALID_PARAMETER},      // empty source
        {936, 0, nullptr, -1, 8, 0, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "中文", -1, 8, 3, 0},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3(", -1, 8, 0, ERROR_NO_UNICODE_TRANSLATION},
        {CP_UTF8, MB_PRECOMPOSED, "a", -1, 8, 0, ERROR_INVALID_FLAGS},
        {936, MB_ERR_INVALID_CHARS, "a\xFF", 2, 8, 0, ERROR_NO_UNICODE_TRANSLATION},
        {12345, 0, "a\x80", 2, 8, 0, ERROR_INVALID_PARAMETER},  // a code page nobody knows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cp << " len " << c.srcLen << " dst " << c.dstLen);
        WCHAR out[8] = {};
        SetLastError(0);
        int n = MultiByteToWideChar(c.cp, c.flags, c.src, c.srcLen, c.dstLen ? out : nullptr, c.dstLen);
        EXPECT_EQ(n, c.result);
        if (n == 0) { EXPECT_EQ(GetLastError(), c.error); }
        if (n == 3 && c.dstLen) { EXPECT_EQ(std::u16string(out), u"中文"); }
    }
    // Without the strict flag, bad bytes become U+FFFD and a following ASCII byte survives.
    WCHAR out[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3(", 3, out, 8), 3);
    EXPECT_EQ(std::u16string(out, 3), u"a\uFFFD(");
    EXPECT_EQ(MultiByteToWideChar(936, 0, "\xFF" "b", 2, out, 8), 2);
    EXPECT_EQ(std::u16string(out, 2), u"\uFFFDb");
}

TEST(CodePage, WideCharToMultiByteBufferRulesAndDefaultChar) {
    struct Case {
        UINT cp;
        const WCHAR* src;
        int srcLen;
        int dstLen;
        bool askUsedDefault;
        int result;
        DWORD error;
        std::string bytes;
        BOOL usedDefault;
    } cases[] = {
        {CP_ACP, u"中文", -1, 0, false, 5, 0, "", FALSE},
        {936, u"中文", -1, 5, true, 5, 0, std::string("\xD6\xD0\xCE\xC4", 5), FALSE},
        {936, u"中文", 2, 3, false, 0, ERROR_INSUFFICIENT_BUFFER, "", FALSE},
        {936, u"a\u0E01b", 3, 8, true, 3, 0, "a?b", TRUE},  // Thai has no GBK form
        {CP_UTF8, u"\U0001F004", 2, 8, false, 4, 0, "\xF0\x9F\x80\x84", FALSE},
        {CP_UTF8, u"x\xD800y", 3, 8, false, 5, 0, "x\xEF\xBF\xBDy", FALSE},  // lone surrogate
        {CP_UTF8, u"a", -1, 8, true, 0, ERROR_INVALID_PARAMETER, "", FALSE},  // UTF-8 has no default char
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cp << " dst " << c.dstLen);
        char out[8] = {};
        BOOL used = 7;
        SetLastError(0);
        int n = WideCharToMultiByte(c.cp, 0, c.src, c.srcLen, c.dstLen ? out : nullptr, c.dstLen, nullptr,
                                    c.askUsedDefault ? &used : nullptr);
        EXPECT_EQ(n, c.result);
        if (n == 0) { EXPECT_EQ(GetLastError(), c.error); }
        if (n > 0 && c.dstLen) { EXPECT_EQ(std::string(out, n), c.bytes); }
        if (n > 0 && c.askUsedDefault) { EXPECT_EQ(used, c.usedDefault); }
    }
}

TEST(CodePage, CaseFoldingKeepsGbkTrailBytes) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Args", "aRGS", true},
        {"Args", "Arg", false},
        {"\x81\x41", "\x81\x61", false},  // trail bytes that look like 'A' and 'a'
        {"\xD6\xD0X", "\xD6\xD0x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::EqualsNoCaseAnsi(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
