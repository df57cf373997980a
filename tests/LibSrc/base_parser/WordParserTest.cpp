#include "Base/ZWordParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr uint32 kUntouched = 0xDEADBEEFu;

struct ParseCase {
    const char* text;
    uint32 kind;
    uint32 value;  // out.u32 after the call (kUntouched when left alone)
};

const ParseCase kParseCases[] = {
    {"123", ZPARSE_UINT, 123},
    {"", ZPARSE_UINT, 0},
    {"0", ZPARSE_UINT, 0},
    {"007", ZPARSE_UINT, 7},
    {"4294967295", ZPARSE_UINT, 4294967295u},
    {"-45", ZPARSE_INT, static_cast<uint32>(-45)},
    {"-", ZPARSE_INT, 0},
    {"-0", ZPARSE_INT, 0},
    {"-2147483648", ZPARSE_INT, 0x80000000u},
    // Digits wrap in 32 bits, as the lobby's tables have always been read.
    {"4294967296", ZPARSE_UINT, 0},
    {"4294967301", ZPARSE_UINT, 5},
    {"99999999999999999999", ZPARSE_UINT, 1661992959u},
    {"-2147483649", ZPARSE_INT, 0x7FFFFFFFu},
    {"-4294967296", ZPARSE_INT, 0},
    // After a leading '-' every character adds its code minus '0'.
    {"-1a", ZPARSE_INT, static_cast<uint32>(-59)},
    {"--5", ZPARSE_INT, 25},
    {"-5-", ZPARSE_INT, static_cast<uint32>(-47)},
    {"- 5", ZPARSE_INT, 155},
    {"-\xD6", ZPARSE_INT, 90},  // a GBK lead byte counts as a signed byte
    {"12a", ZPARSE_NONE, kUntouched},
    {"a12", ZPARSE_NONE, kUntouched},
    {"+5", ZPARSE_NONE, kUntouched},
    {" 5", ZPARSE_NONE, kUntouched},
    {"5 ", ZPARSE_NONE, kUntouched},
    {"1.5", ZPARSE_NONE, kUntouched},
    {"\xD6\xD0", ZPARSE_NONE, kUntouched},  // GBK bytes
};

TEST(ZWordParser, ParseTable) {
    ZWordParser parser;
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        ZParserObject out;
        out.u32 = kUntouched;
        EXPECT_EQ(parser.Parse(out, c.text), c.kind);
        EXPECT_EQ(out.u32, c.value);

        // The stored-text form gives the same answer.
        ZWordParser stored(c.text);
        ZParserObject out2;
        out2.u32 = kUntouched;
        EXPECT_EQ(stored.Parse(out2), c.kind);
        EXPECT_EQ(out2.u32, c.value);
    }
}

TEST(ZWordParser, NullTextIsNotANumber) {
    ZWordParser parser;
    ZParserObject out;
    out.u32 = kUntouched;
    EXPECT_EQ(parser.Parse(out), ZPARSE_NONE);
    EXPECT_EQ(parser.Parse(out, nullptr), ZPARSE_NONE);
    EXPECT_EQ(out.u32, kUntouched);
    EXPECT_EQ(parser.Init(nullptr), 0);
    EXPECT_EQ(parser.GetText(), nullptr);
}

TEST(ZWordParser, InitKeepsItsOwnCopyAndReleaseClears) {
    char text[] = "42";
    ZWordParser parser;
    EXPECT_EQ(parser.Init(text), 0);
    text[0] = 'x';  // the caller's buffer changes; the parser's copy does not
    ZParserObject out;
    EXPECT_EQ(parser.Parse(out), ZPARSE_UINT);
    EXPECT_EQ(out.u32, 42u);
    parser.Release();
    EXPECT_EQ(parser.GetText(), nullptr);
    EXPECT_EQ(parser.Parse(out), ZPARSE_NONE);
}

// Copies own their texts: destroying or re-initialising one never frees or
// changes another's (ASan reports a double free or use after free here).
TEST(ZWordParser, CopiesAreIndependent) {
    ZParserObject out;
    auto a = std::make_unique<ZWordParser>("17");
    ZWordParser b(*a);
    ZWordParser c;
    c = *a;
    EXPECT_NE(b.GetText(), a->GetText());
    EXPECT_NE(c.GetText(), a->GetText());
    a.reset();
    EXPECT_EQ(b.Parse(out), ZPARSE_UINT);
    EXPECT_EQ(out.u32, 17u);
    b.Init("-3");
    EXPECT_EQ(c.Parse(out), ZPARSE_UINT);
    EXPECT_EQ(out.u32, 17u);
    ZWordParser& alias = c;
    c = alias;  // self-assignment keeps the text
    EXPECT_STREQ(c.GetText(), "17");

    ZWordParser d(std::move(b));
    EXPECT_STREQ(d.GetText(), "-3");
    ZWordParser empty;
    d = empty;
    EXPECT_EQ(d.GetText(), nullptr);
}

// A derived parser reuses the protected helpers and is reached through the
// virtual Parse from the stored-text form.
class HexOrDecimalParser : public ZWordParser {
public:
    using ZWordParser::Parse;
    uint32 Parse(ZParserObject& out, const char* text) override {
        if (text && std::strncmp(text, "0x", 2) == 0 && text[2]) {
            uint32 v = 0;
            for (const char* p = text + 2; *p; ++p) {
                int d = IsNum(*p) ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10 : -1;
                if (d < 0) return ZPARSE_NONE;
                v = v * 16 + static_cast<uint32>(d);
            }
            out.u32 = v;
            return ZPARSE_UINT;
        }
        return ZWordParser::Parse(out, text);
    }
};

TEST(ZWordParser, ParseIsVirtual) {
    HexOrDecimalParser parser;
    parser.Init("0x1f");
    ZParserObject out;
    EXPECT_EQ(parser.Parse(out), ZPARSE_UINT);
    EXPECT_EQ(out.u32, 31u);
    EXPECT_EQ(parser.Parse(out, "-9"), ZPARSE_INT);
    EXPECT_EQ(out.s32, -9);
}

}  // namespace
