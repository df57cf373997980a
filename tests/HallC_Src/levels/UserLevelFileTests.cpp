// Level tables read from TAB files: lookups by value, the "maxcols" row,
// bad bounds, blank rows and long names.
#include "UserLevel.h"

#include "platform/CodePage.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Level names come back from UserLevel in GBK, so they are converted to UTF-8 before being
// compared with this file's UTF-8 literals.
std::string Utf8(const char* gbk) { return platform::GbkToUtf8(gbk); }

// Every Load in a test writes the same "levels.txt" in the fixture's scratch directory, so a later
// Load replaces the earlier file's contents.
class UserLevelFileTest : public ::testing::Test {
protected:
    // Writes `rows` (CR LF after each) and loads them.
    int Load(UserLevel& level, const std::vector<std::string>& rows, int second) {
        std::string text;
        // Every row gets its own CR LF, the last one included, so an empty final row puts a blank
        // line at the end of the file: {"a\t0", "b\t10", ""} becomes "a\t0\r\nb\t10\r\n\r\n".
        for (const std::string& row : rows) text += row + "\r\n";
        const std::string path = m_dir.Path("levels.txt");
        testsupport::WriteFile(path, text);
        // The tests treat a return of 1 as a good load and 0 as a failed one. `second` goes to
        // Init unchanged, and the cases below show what it selects.
        return level.Init(path.c_str(), second);
    }
    std::vector<std::string> Names(const UserLevel& level) {
        std::vector<std::string> names;
        // Levels are read in index order from 0 up to GetLevelNums(), so the names keep the order
        // of the file's rows.
        for (uint32 i = 0; i < level.GetLevelNums(); ++i) names.push_back(level.GetLevel(i)->szName);
        return names;
    }
    testsupport::ScratchDir m_dir{"levels"};
};

// The bounds 0, 100 and 500 are lower bounds. A value takes the last level whose bound it reaches,
// and anything below the first bound falls to level 0. For example, 499 stays "player" because 499
// < 500, and LONG_MIN gives "novice".
TEST_F(UserLevelFileTest, ValuesFindTheirLevel) {
    UserLevel level;
    ASSERT_EQ(Load(level, {"novice\t0", "player\t100", "master\t500"}, 0), 1);
    // The smallest value is written as -2147483647L - 1 because the literal 2147483648 does not
    // fit a 32-bit long before it is negated.
    const struct {
        long value;
        int index;
        const char* name;
    } cases[] = {{-5, 0, "novice"},  {0, 0, "novice"},  {99, 0, "novice"},       {100, 1, "player"},
                 {499, 1, "player"}, {500, 2, "master"}, {1000000, 2, "master"}, {-2147483647L - 1, 0, "novice"}};
    for (const auto& c : cases) {
        // The index and the name are checked for the same value, so both lookups have to pick the
        // same level.
        EXPECT_EQ(level.GetUserLevelLogo(c.value), c.index) << c.value;
        EXPECT_STREQ(level.GetUserLevel(c.value), c.name) << c.value;
    }
}

TEST_F(UserLevelFileTest, FilesAndWhatTheyGive) {
    // longName's 70 bytes are expected to be cut to their first 63. In cjkLong, 62 ASCII bytes
    // plus a two-byte GBK character reach 64 bytes, so the character would straddle the limit.
    // Only the 62 'a's are kept.
    const std::string longName(70, 'n');
    // A name of 63 bytes whose last character is double-byte: cut before it.
    const std::string cjkLong = std::string(62, 'a') + platform::Utf8ToGbk("级") + "z";
    // Each case gives a label, the file's rows, the `second` argument, the expected Init result,
    // and the names and bounds expected afterwards. A nonzero `second` with a "maxcols 3" row
    // takes the bounds from the third column (1000, 5000). With `second` at 0, or a maxcols wider
    // than the table, the bounds come from column 1.
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int second;
        int answer;
        std::vector<std::string> names;
        std::vector<int32> bounds;
    } cases[] = {
        {"one level", {"only\t7"}, 0, 1, {"only"}, {7}},
        {"a trailing empty line is no level", {"a\t0", "b\t10", ""}, 0, 1, {"a", "b"}, {0, 10}},
        {"blank rows in the middle are skipped", {"a\t0", "\t", "b\t10"}, 0, 1, {"a", "b"}, {0, 10}},
        {"maxcols last: the money bounds", {"a\t0\t1000", "b\t10\t5000", "maxcols\t3"}, 1, 1, {"a", "b"}, {1000, 5000}},
        // The table is as wide as its first row: a "maxcols" row first leaves two columns.
        {"maxcols first is no level", {"maxcols\t3", "a\t0\t1000", "b\t10\t5000"}, 1, 1, {"a", "b"}, {0, 10}},
        {"maxcols without the money flag: column 1", {"a\t0\t1000", "b\t10\t5000", "maxcols\t3"}, 0, 1, {"a", "b"}, {0, 10}},
        {"maxcols beyond the file's columns", {"a\t0", "b\t10", "maxcols\t9"}, 1, 1, {"a", "b"}, {0, 10}},
        {"non-numeric money bound fails", {"a\t0\t1000", "b\t10\tlots", "maxcols\t3"}, 1, 0, {}, {}},
        {"bad bound in row 3 keeps rows 1 and 2", {"a\t0", "b\t10", "c\tx", "d\t30"}, 0, 1, {"a", "b"}, {0, 10}},
        {"negative bounds", {"debt\t-500", "even\t0"}, 0, 1, {"debt", "even"}, {-500, 0}},
        {"a lone minus is no number", {"a\t0", "b\t-"}, 0, 1, {"a"}, {0}},
        {"a bound past 32 bits is no number", {"a\t0", "b\t4294967296"}, 0, 1, {"a"}, {0}},
        {"descending bounds fail", {"a\t100", "b\t50"}, 0, 0, {}, {}},
        {"a long name is cut to 63 bytes", {longName + "\t0"}, 0, 1, {std::string(63, 'n')}, {0}},
        {"a cut never splits a character", {cjkLong + "\t0"}, 0, 1, {std::string(62, 'a')}, {0}},
        {"an empty file", {}, 0, 1, {}, {}},
    };
    // Each case uses a fresh UserLevel so no levels carry over. A failed load (answer 0) is
    // expected to leave no levels at all, while an empty file loads successfully with none.
    for (const Case& c : cases) {
        UserLevel level;
        EXPECT_EQ(Load(level, c.rows, c.second), c.answer) << c.what;
        EXPECT_EQ(Names(level), c.names) << c.what;
        std::vector<int32> bounds;
        for (uint32 i = 0; i < level.GetLevelNums(); ++i) bounds.push_back(level.GetLevel(i)->lBound);
        EXPECT_EQ(bounds, c.bounds) << c.what;
    }
}

// Both a default-constructed table and one whose file is missing return the same placeholder name
// and logo index 0. A missing file still makes Init return 1.
TEST_F(UserLevelFileTest, AnEmptyTableHasNoLevel) {
    UserLevel none;
    EXPECT_EQ(Utf8(none.GetUserLevel(5)), "未定义");
    EXPECT_EQ(none.GetUserLevelLogo(5), 0);
    UserLevel missing;
    EXPECT_EQ(missing.Init(m_dir.Path("absent.txt").c_str(), 0), 1);
    EXPECT_EQ(missing.GetLevelNums(), 0u);
    EXPECT_EQ(Utf8(missing.GetUserLevel(0)), "未定义");
}

// ParseLevelNumber accepts the empty string as 0 and accepts exactly the 32-bit signed range. It
// rejects a leading space, trailing characters, a lone minus and any overflow.
TEST_F(UserLevelFileTest, ParsingNumbers) {
    const struct {
        const char* text;
        bool ok;
        int32 value;
    } cases[] = {{"", true, 0},           {"0", true, 0},           {"2147483647", true, 2147483647},
                 {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1}, {"-2147483649", false, 0},
                 {"-", false, 0},          {"-1a", false, 0},        {"1a", false, 0},
                 {" 1", false, 0},         {"99999999999", false, 0}};
    for (const auto& c : cases) {
        // The preset 12345 makes a successful parse visibly overwrite v. On failure v is not
        // checked.
        int32 v = 12345;
        EXPECT_EQ(ParseLevelNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
