// The web-parameter codec against hand-computed symbols, its refusals, and
// the signatures against OpenSSL's MD5.
#include "UrlParamCodec.h"

#include <gtest/gtest.h>

#include "Md5Oracle.h"

#include <cstdio>

namespace {

const char* const kSalt = "7k3m9x2q8w4z6r1t5";

TEST(UrlParamCodecTest, EncodesByHandComputedSymbols) {
    // '1' + 'Q' = 130 -> table[2] '9', table[8] '1'; '[' + 'w' = 210 -> '9', 'N'; ...
    struct Case {
        const char* clear;
        const char* symbols;
    } cases[] = {
        {"1[]0[]0", "919N2XMQR8N597"},
        {"1", "91"},
        {"", ""},
    };
    // Each clear character becomes two symbols, taken from the high and low nibbles of its sum
    // with the key character at the same position. The seven characters of "1[]0[]0" therefore
    // give fourteen symbols.
    for (const Case& c : cases) {
        const std::u16string clear(c.clear, c.clear + std::char_traits<char>::length(c.clear));
        const std::u16string symbols(c.symbols, c.symbols + std::char_traits<char>::length(c.symbols));
        EXPECT_EQ(EncodeWebParam(clear, WebParamKey()), symbols) << c.clear;
        // The narrow-text wrapper must produce the same symbols with the same key.
        EXPECT_EQ(EncodeWebParamText(c.clear), c.symbols);
        UrlParamCodec codec;
        std::u16string back;
        ASSERT_TRUE(codec.Decode(symbols, WebParamKey(), back));
        EXPECT_EQ(back, clear);
    }
}

TEST(UrlParamCodecTest, RoundTripsEveryEncodableText) {
    UrlParamCodec codec;
    const std::u16string& key = WebLoginKey();
    ASSERT_EQ(key.size(), 102u);
    std::u16string clear;
    // (i*37) % (255 - key[i]) lies in 0..254-key[i], so each character is between 1 and 255-key[i]
    // and its sum with the key stays at most 255. For example, i = 0 gives 1.
    for (size_t i = 0; i < key.size(); ++i) clear += static_cast<char16_t>(1 + (i * 37) % (255 - key[i]));
    std::u16string symbols, back;
    ASSERT_TRUE(codec.Encode(clear, key, symbols));
    EXPECT_EQ(symbols.size(), 2 * clear.size());
    ASSERT_TRUE(codec.Decode(symbols, key, back));
    EXPECT_EQ(back, clear);
}

TEST(UrlParamCodecTest, RefusesWhatLiesOutsideTableOrKey) {
    UrlParamCodec codec;
    const std::u16string& key = WebParamKey();
    ASSERT_EQ(key.size(), 51u);
    std::u16string out = u"untouched";
    // Encoding: longer than the key; a sum of 256 or more (a Chinese character, a high byte).
    EXPECT_FALSE(codec.Encode(std::u16string(52, u'1'), key, out));
    EXPECT_FALSE(codec.Encode(u"1[]张三", key, out));
    EXPECT_FALSE(codec.Encode(std::u16string(1, char16_t(0xFF)), key, out));
    // A refused Encode must leave the output string as it was.
    EXPECT_EQ(out, u"untouched");
    // High bytes in narrow text make the wrapper return empty text instead of symbols.
    EXPECT_TRUE(EncodeWebParamText("\xD5\xC5").empty());

    struct Case {
        const char* what;
        std::u16string symbols;
    } cases[] = {
        {"odd length", u"919"},
        {"symbol outside the table", u"9A"},
        {"lower-case symbol", u"9n"},
        {"more pairs than the key", std::u16string(104, u'P')},
        {"below the key character", u"4Q"},      // 5*16 + 0 = 80 < 'Q' (81)
        {"a zero character", u"KQ"},             // 5*16 + 1 = 81 = 'Q'
    };
    for (const Case& c : cases) {
        out = u"untouched";
        // A refused Decode, like a refused Encode, leaves the output untouched.
        EXPECT_FALSE(codec.Decode(c.symbols, key, out)) << c.what;
        EXPECT_EQ(out, u"untouched") << c.what;
    }
    // 8*16 + 1 = 129 = 'Q' + '0'.
    EXPECT_TRUE(codec.Decode(u"K1", key, out));
    EXPECT_EQ(out, u"0");
}

// Numbers are joined as decimal text with no separator and then the salt is appended, so 4711 and
// 0 sign "47110" followed by kSalt.
TEST(UrlParamCodecTest, SignaturesAreMd5OfTheJoinedTextAndSalt) {
    struct Case {
        int a, b;
    } numbers[] = {{4711, 0}, {0, 0}, {-5, 12}, {2147483647, 3}};
    for (const Case& c : numbers)
        EXPECT_EQ(SignWebNumbers(c.a, c.b), OpenSslMd5Hex(std::to_string(c.a) + std::to_string(c.b) + kSalt));
    for (const char* text : {"", "1[]0[]0", "player"})
        EXPECT_EQ(SignWebText(text), OpenSslMd5Hex(std::string(text) + kSalt)) << text;
}

}  // namespace
