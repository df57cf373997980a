/*
 * Checks that money amounts are written as plain digits up to ten million and in units of ten
 * thousand beyond, and that wide text is measured in code-page 936 bytes.
 */
#include "HallFormat.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatMoneyTest, DigitsUpToTenMillionThenTenThousands) {
    struct Case {
        int value;
        const char* utf8;
    } cases[] = {
        {0, "0"},
        {9999, "9999"},
        {10000000, "10000000"},
        {10000001, "1000.0001万"},
        {12345678, "1234.5678万"},
        {2147483647, "214748.3647万"},
        // Signed, not read as a huge unsigned amount.
        {-1, "-0.0001万"},
        {-123456789, "-12345.6789万"},
    };
    for (const Case& c : cases) {
        // Expected text is converted to GBK because both formatters return GBK bytes; 12345678 is
        // above ten million, so it splits into 1234 and 5678 followed by the unit.
        EXPECT_EQ(FormatMoneyText(c.value), platform::Utf8ToGbk(c.utf8)) << c.value;
        EXPECT_EQ(std::string(FormatMoney(c.value)), platform::Utf8ToGbk(c.utf8)) << c.value;
    }
}

TEST(GetAnsiLengthTest, CountsCodePage936Bytes) {
    EXPECT_EQ(GetAnsiLength(nullptr), 0);
    EXPECT_EQ(GetAnsiLength(u""), 0);
    EXPECT_EQ(GetAnsiLength(u"abc"), 3);
    // Each Chinese character takes two bytes and the letter takes one, which gives 5.
    EXPECT_EQ(GetAnsiLength(u"张三a"), 5);
}

}  // namespace
