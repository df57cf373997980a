// The rules behind the service dialogs' amount and id boxes.
#include "RoomServiceDialog.h"

#include <gtest/gtest.h>

namespace {

using roomservice::AmountRead;

// The step is the power of ten one digit shorter than the limit: 987 has three digits, giving 10;
// 12345 gives 1000; any limit below 100 gives 1.
TEST(ServiceAmounts, IncrementFollowsTheLimitsDigits) {
    const struct {
        int64_t limit, step;
    } cases[] = {{0, 1}, {9, 1}, {50, 1}, {99, 1}, {100, 10}, {987, 10}, {1000, 100}, {12345, 1000},
                 {2147483647, 100000000}};
    for (const auto& c : cases) EXPECT_EQ(roomservice::AmountIncrement(c.limit), c.step) << c.limit;
}

// Stepping up from 0 with limit 987 adds 10 each time: 10, 20, up to 980 at index 97. The next
// step would reach 990, so the amount clamps to exactly 987 and stays there.
TEST(ServiceAmounts, AddStopsAtTheLimitExactlyAndSubtractAtZero) {
    int64_t amount = 0;
    std::vector<int64_t> seen;
    for (int i = 0; i < 100; ++i) {
        amount = roomservice::StepAmount(amount, 987, true);
        seen.push_back(amount);
    }
    EXPECT_EQ(seen[0], 10);
    EXPECT_EQ(seen[97], 980);
    EXPECT_EQ(seen[98], 987);
    EXPECT_EQ(seen[99], 987);
    const struct {
        int64_t amount, limit;
        bool up;
        int64_t after;
    } cases[] = {
        {0, 50, true, 1},          {49, 50, true, 50},     {50, 50, true, 50},  {70, 50, true, 70},
        {5, 987, false, 0},        {0, 987, false, 0},     {25, 987, false, 15}, {0, 0, true, 0},
        {2147483000, 2147483647, true, 2147483647},
    };
    // An amount already above the limit (70 with limit 50) is left as it is rather than pulled
    // down. A step down clamps at 0 (5 goes to 0, 25 goes to 15). Near 2147483647 the step of
    // 100000000 is clamped to the limit.
    for (const auto& c : cases)
        EXPECT_EQ(roomservice::StepAmount(c.amount, c.limit, c.up), c.after) << c.amount << "/" << c.limit << "/" << c.up;
}

// Only plain digits are accepted: no sign, no space, no trailing letters. Leading zeros are
// allowed, and all-zero text reads as Zero. Text above 2147483647 is Invalid even when the limit
// is higher, while a value within range but above the limit is AboveLimit.
TEST(ServiceAmounts, ReadingIsStrict) {
    const struct {
        const char* text;
        int64_t limit;
        AmountRead read;
        int64_t value;
    } cases[] = {
        {"", 100, AmountRead::Empty, 0},
        {"0", 100, AmountRead::Zero, 0},
        {"000", 100, AmountRead::Zero, 0},
        {"1", 100, AmountRead::Ok, 1},
        {"0100", 100, AmountRead::Ok, 100},
        {"101", 100, AmountRead::AboveLimit, 0},
        {"-5", 100, AmountRead::Invalid, 0},
        {"+5", 100, AmountRead::Invalid, 0},
        {" 5", 100, AmountRead::Invalid, 0},
        {"12abc", 100, AmountRead::Invalid, 0},
        {"2147483647", 2147483647, AmountRead::Ok, 2147483647},
        {"2147483648", 4294967295, AmountRead::Invalid, 0},
        {"99999999999", 4294967295, AmountRead::Invalid, 0},
        {"000000000000007", 10, AmountRead::Ok, 7},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that `ReadAmount` writes `value` on every result, setting it to 0
        // whenever the read is not Ok.
        int64_t value = -1;
        EXPECT_EQ(roomservice::ReadAmount(c.text, c.limit, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Ids run from 1 to 4294967295, digits only. Unlike amounts, the eleven-character "00000000001" is
// refused. On failure `id` is overwritten with 0; it starts at 7 so an untouched value would be
// caught.
TEST(ServiceAmounts, UserIdsAreDigitsFromOneTo32Bits) {
    const struct {
        const char* text;
        bool ok;
        uint32_t id;
    } cases[] = {{"", false, 0},          {"0", false, 0},          {"1", true, 1},
                 {"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {"12a", false, 0},
                 {"00000000001", false, 0}, {"-1", false, 0}};
    for (const auto& c : cases) {
        uint32_t id = 7;
        EXPECT_EQ(roomservice::ReadUserId(c.text, id), c.ok) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
}

// The opener hook records URLs instead of opening them. Only the https address reaches it; file,
// javascript and empty addresses return false without calling it.
TEST(ServiceAmounts, OnlyWebAddressesOpen) {
    std::vector<std::string> opened;
    roomservice::SetWebPageOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_FALSE(roomservice::OpenWebPage("file:///etc/passwd"));
    EXPECT_FALSE(roomservice::OpenWebPage("javascript:alert(1)"));
    EXPECT_FALSE(roomservice::OpenWebPage(""));
    EXPECT_TRUE(roomservice::OpenWebPage("https://127.0.0.1/x"));
    // Resetting the hook to null keeps the recording lambda, which captures a local vector, from
    // outliving this test.
    roomservice::SetWebPageOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/x"});
}

}  // namespace
