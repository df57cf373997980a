/*
 * Checks the member-type name for each code, and checks that copies and assignments of a UserLevel
 * share one level table that stays readable after the object they came from is destroyed.
 */
#include "UserLevel.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string Utf8(const char* gbk) { return platform::GbkToUtf8(gbk); }

TEST(MemberTypeTest, NamesByCode) {
    const char* expected[] = {"普通玩家", "普通会员", "高级会员", "超级会员", "钻石会员",
                              "至尊会员", "爱心天使", "慈善天使", "慈善特使", "普通玩家"};
    // Codes 0 to 9 each have a name. Code 9 and code -1 both give the same name as code 0.
    for (int code = 0; code <= 9; ++code) EXPECT_EQ(Utf8(GetMemberTypeName(code)), expected[code]) << code;
    EXPECT_EQ(Utf8(GetMemberTypeName(-1)), "普通玩家");
}

TEST(UserLevelTest, CopiesShareTheTableSafely) {
    auto first = std::make_unique<UserLevel>();
    EXPECT_EQ(first->GetLevelNums(), 0u);
    // GetLevelName counts from 1. Index 0 and any index past the count return null, as the checks
    // on `assigned` below show for 0 and 4.
    EXPECT_EQ(first->GetLevelName(1), nullptr);
    first->SetLevels({"novice", "player", "master"});
    UserLevel copy(*first);
    UserLevel assigned;
    assigned = copy;
    // Equal name pointers from the copy and the original show that they read one table, not two.
    EXPECT_EQ(copy.GetLevelName(1), first->GetLevelName(1));  // one table
    first.reset();  // the original goes first: the copies keep the table (AddressSanitizer checks)
    EXPECT_EQ(copy.GetLevelNums(), 3u);
    EXPECT_STREQ(copy.GetLevelName(3), "master");
    EXPECT_STREQ(assigned.GetLevelName(2), "player");
    EXPECT_EQ(assigned.GetLevelName(0), nullptr);
    EXPECT_EQ(assigned.GetLevelName(4), nullptr);
    // Assigning an empty UserLevel empties only `assigned`; `copy` keeps its three levels.
    assigned = UserLevel();
    EXPECT_EQ(assigned.GetLevelNums(), 0u);
    EXPECT_STREQ(copy.GetLevelName(1), "novice");
}

}  // namespace
