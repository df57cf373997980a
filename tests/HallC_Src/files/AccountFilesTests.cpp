// The account files byte for byte as other installations have them, the
// refusals of over-long stored lengths and unsafe account names, and the
// private modes of what is written.
#include "AccountFiles.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Checks the account files against exact byte layouts. user.dat holds a 32-bit little-endian size
// and the password bytes, then a size and the name, each size counting its terminating zero.
// lastinfo.dat holds six 32-bit numbers, two 48-byte text fields, a number and a 48-byte account
// field. U32 and Field build these layouts, Mode reads permission bits, and every test gets its
// own scratch directory whose files the checks reach through dir.Path.
std::string U32(uint32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// The text is zero-padded to size bytes, matching the fixed 48-byte text fields.
std::string Field(const char* text, size_t size = 48) {
    std::string f(size, '\0');
    std::memcpy(&f[0], text, std::strlen(text));
    return f;
}

// Only the permission bits are kept, so results compare directly with 0700 or 0600; a failed stat
// is reported with its path.
mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

class AccountFilesTest : public ::testing::Test {
protected:
    ScratchDir dir{"accounts", ScratchDir::Enter::Yes};
};

// For player with abc, the file holds size 4 with the stored password and its zero, then size 7
// with player and its zero. The folders get 0700 and the file 0600. Loading finds the folder
// whatever the case of the name, and forgetting removes the file so that loading then returns 0.
TEST_F(AccountFilesTest, UserDatIsTheInvertedPasswordThenTheName) {
    ASSERT_EQ(SaveAccount("player", "abc"), 1);
    const std::string expected = std::string("\x04\0\0\0\x9E\x9D\x9C\0", 8) + std::string("\x07\0\0\0", 4) +
                                 std::string("player\0", 7);
    EXPECT_EQ(ReadFile(dir.Path("user/player/user.dat")), expected);
    EXPECT_EQ(Mode(dir.Path("user")), 0700u);
    EXPECT_EQ(Mode(dir.Path("user/player")), 0700u);
    EXPECT_EQ(Mode(dir.Path("user/player/user.dat")), 0600u);

    char account[48] = "player";
    char password[48] = {};
    ASSERT_EQ(LoadAccount(account, password), 1);
    EXPECT_STREQ(password, "abc");
    EXPECT_STREQ(account, "player");

    // A name typed in another case finds the same folder.
    char other[48] = "PLAYER";
    std::memset(password, 0, sizeof password);
    ASSERT_EQ(LoadAccount(other, password), 1);
    EXPECT_STREQ(password, "abc");

    // Clearing the remember box takes the stored password away.
    EXPECT_EQ(ForgetAccountPassword("player"), 1);
    EXPECT_FALSE(FileExists(dir.Path("user/player/user.dat")));
    EXPECT_EQ(LoadAccount(account, password), 0);
}

// A stored size from 1 to 48 is accepted; 0, anything larger, or a size that runs past the data is
// refused. The A and P fills show that a refusal leaves the first byte of both buffers alone. A
// 48-byte field with no zero is still accepted, and accepted strings stay under 48 bytes.
TEST_F(AccountFilesTest, StoredLengthsAboveFortyEightAreRefused) {
    const std::string name = U32(7) + std::string("player\0", 7);
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"47 bytes", U32(48) + std::string(47, '\x9E') + '\0' + name, true},
        {"password size 49", U32(49) + std::string(48, '\x9E') + '\0' + name, false},
        {"password size 0", U32(0) + name, false},
        {"password size huge", U32(0x7FFFFFFF) + std::string(60, '\x9E'), false},
        {"name size 49", U32(4) + std::string("\x9E\x9D\x9C\0", 4) + U32(49) + std::string(49, 'n'), false},
        {"cut in the name", U32(4) + std::string("\x9E\x9D\x9C\0", 4) + U32(7) + "pla", false},
        {"cut in the size", std::string("\x04\0", 2), false},
        {"unterminated 48", U32(48) + std::string(48, '\x9E') + U32(48) + std::string(48, 'n'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char account[48];
        char password[48];
        std::memset(account, 'A', sizeof account);
        std::memset(password, 'P', sizeof password);
        EXPECT_EQ(ParseUserDat(c.bytes, account, password), c.accepted);
        if (c.accepted) {
            EXPECT_LT(std::strlen(password), 48u);
            EXPECT_LT(std::strlen(account), 48u);
            EXPECT_EQ(password[0], 'a');
        } else {
            EXPECT_EQ(account[0], 'A');
            EXPECT_EQ(password[0], 'P');
        }
    }
}

// The six numbers take 24 bytes, the two text fields 96, the remember number 4 and the account 48,
// so 172 bytes in all. Saving writes the same bytes back, at mode 0600.
TEST_F(AccountFilesTest, LastInfoKeepsItsFieldOrderAndShortFilesKeepDefaults) {
    const std::string bytes = U32(1) + U32(3) + U32(1) + U32(2) + U32(0x7F000001) + U32(1080) + Field("puser") +
                              Field("ppass") + U32(1) + Field("player");
    ASSERT_EQ(bytes.size(), kLastInfoSize);
    ASSERT_TRUE(WriteFile(dir.Path("lastinfo.dat"), bytes));
    LastLoginInfo info;
    ASSERT_EQ(LoadServerInfo(info), 1);
    EXPECT_EQ(info.tab, 1u);
    EXPECT_EQ(info.server, 3u);
    EXPECT_EQ(info.useProxy, 1u);
    EXPECT_EQ(info.socksType, 2u);
    EXPECT_EQ(info.proxyIp, 0x7F000001u);
    EXPECT_EQ(info.proxyPort, 1080u);
    EXPECT_STREQ(info.proxyUser, "puser");
    EXPECT_STREQ(info.proxyPassword, "ppass");
    EXPECT_EQ(info.remember, 1u);
    EXPECT_STREQ(info.account, "player");

    std::filesystem::remove(dir.Path("lastinfo.dat"));
    ASSERT_EQ(SaveServerInfo(info), 1);
    EXPECT_EQ(ReadFile(dir.Path("lastinfo.dat")), bytes);
    EXPECT_EQ(Mode(dir.Path("lastinfo.dat")), 0600u);

    // 30 bytes: the six numbers; the texts and later stay as they were.
    LastLoginInfo shortInfo;
    std::strcpy(shortInfo.account, "kept");
    shortInfo.remember = 9;
    // The 30 bytes cover the six numbers plus six bytes of proxyUser, yet proxyUser stays empty
    // and the later fields keep their values.
    ParseLastInfo(bytes.substr(0, 30), shortInfo);
    EXPECT_EQ(shortInfo.proxyPort, 1080u);
    EXPECT_STREQ(shortInfo.proxyUser, "");
    EXPECT_EQ(shortInfo.remember, 9u);
    EXPECT_STREQ(shortInfo.account, "kept");

    // A text field without its zero is cut to 47 bytes.
    LastLoginInfo full;
    // 24 bytes of numbers, then 48 u's with no zero; proxyUser keeps 47 of them so it stays
    // terminated.
    ParseLastInfo(bytes.substr(0, 24) + std::string(48, 'u'), full);
    EXPECT_EQ(std::strlen(full.proxyUser), 47u);
    // The file saved above is still there, so loading succeeds until it is removed.
    EXPECT_EQ(LoadServerInfo(full), 1);
    std::filesystem::remove(dir.Path("lastinfo.dat"));
    EXPECT_EQ(LoadServerInfo(full), 0);
}

// lastuser.dat is deleted whether or not its content is accepted. A refusal leaves an empty string
// in the buffer rather than its fill, and once the file is gone nothing is taken.
TEST_F(AccountFilesTest, LastUserIsTakenOnceWhateverItHolds) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string account;  // empty: refused
    } cases[] = {
        {"a name", U32(6) + "player", "player"},
        {"with its zero", U32(7) + std::string("player\0", 7), "player"},
        {"48 bytes", U32(48) + std::string(47, 'p') + '\0', std::string(47, 'p')},
        {"49 bytes", U32(49) + std::string(49, 'p'), ""},
        {"length past the end", U32(20) + "player", ""},
        {"traversal", U32(5) + "..\\up", ""},
        {"dot-dot", U32(2) + "..", ""},
        {"empty", U32(0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(dir.Path("lastuser.dat"), c.bytes));
        char account[48];
        std::memset(account, 'x', sizeof account);
        EXPECT_EQ(TakeLastUser(account), !c.account.empty());
        EXPECT_EQ(std::string(account), c.account);
        EXPECT_FALSE(FileExists(dir.Path("lastuser.dat")));
    }
    char account[48];
    EXPECT_FALSE(TakeLastUser(account));
}

// A name is 1 to 47 bytes forming one path component. The cases refuse separators, a drive colon,
// wildcards, . and .., a trailing dot or space, and a tab. SaveAccount also refuses bad names and
// a 48-byte password without creating the folder.
TEST_F(AccountFilesTest, AccountNamesAreOnePlainComponent) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"player", true}, {"张三", true}, {"a.b", true}, {"", false}, {".", false}, {"..", false},
        {"..\\..", false}, {"a\\b", false}, {"a/b", false}, {"/etc", false}, {"C:x", false}, {"a*", false},
        {"a?", false}, {"trail.", false}, {"trail ", false}, {"tab\t", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAccountName(c.name), c.ok) << c.name;
    EXPECT_TRUE(IsAccountName(std::string(47, 'a').c_str()));
    EXPECT_FALSE(IsAccountName(std::string(48, 'a').c_str()));
    EXPECT_EQ(SaveAccount("..", "pw"), 0);
    EXPECT_EQ(SaveAccount("a\\..\\..\\b", "pw"), 0);
    EXPECT_EQ(SaveAccount("ok", std::string(48, 'p').c_str()), 0);
    EXPECT_FALSE(FileExists(dir.Path("user/ok")));
}

// A folder is removed only when its name is valid and in the given list, and LoadAllUser lists
// folders, not stray files. Removing alice takes her nested files and the link, but not what the
// link points at.
TEST_F(AccountFilesTest, ClearingRecordsRemovesOnlyAListedAccountsFolder) {
    ASSERT_EQ(SaveAccount("alice", "pw"), 1);
    ASSERT_EQ(SaveAccount("bob", "pw"), 1);
    ASSERT_TRUE(WriteFile(dir.Path("user/alice/gamelist.dat"), "x"));
    ASSERT_TRUE(WriteFile(dir.Path("user/alice/deep/deeper/file"), "x"));
    ASSERT_TRUE(WriteFile(dir.Path("outside/keep.txt"), "keep"));
    // A link inside alice's folder that points outside it.
    std::filesystem::create_directory_symlink(dir.Path("outside"), dir.Path("user/alice/link"));
    ASSERT_TRUE(WriteFile(dir.Path("user/stray.txt"), "not a folder"));

    const std::vector<std::string> listed = LoadAllUser();
    EXPECT_EQ(listed, (std::vector<std::string>{"alice", "bob"}));

    EXPECT_FALSE(DeleteAccountDirectory("..", listed));
    EXPECT_FALSE(DeleteAccountDirectory("alice\\..\\bob", listed));
    EXPECT_FALSE(DeleteAccountDirectory("carol", listed));
    EXPECT_FALSE(DeleteAccountDirectory("bob", {"alice"}));
    EXPECT_TRUE(FileExists(dir.Path("user/bob/user.dat")));

    EXPECT_TRUE(DeleteAccountDirectory("alice", listed));
    EXPECT_FALSE(FileExists(dir.Path("user/alice")));
    // The link went, not what it pointed at.
    EXPECT_EQ(ReadFile(dir.Path("outside/keep.txt")), "keep");
    EXPECT_TRUE(FileExists(dir.Path("user/bob/user.dat")));
}

}  // namespace
