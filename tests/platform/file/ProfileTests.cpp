// Profile (INI) files: lookups, buffer rules, listing, and rewrites that
// keep everything they do not change.
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <string>

using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

// The fixture mixes cases the readers must handle: "Server" has spaces around its value, "Quoted"
// keeps its inner spaces but loses the quotes, "not a key line" has no '=' and is skipped, and
// "[args]" repeats "[Args]" in another case. Lookups stop at the first match, so that second
// section's Server is never returned and the section list names "Args" only once.
const char kFixture[] =
    "; lobby settings\r\n"
    "[Args]\r\n"
    "Server = lobby.example.com \r\n"
    "Port=8080\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Empty=\r\n"
    "Count=12abc\r\n"
    "Negative=-5\r\n"
    "Word=abc\r\n"
    "not a key line\r\n"
    "\r\n"
    "[args]\r\n"
    "Server=second section is never read\r\n"
    "[Other]\r\n"
    "Key=Value\r\n";

// result is what the call returned; buffer is the whole buffer, so a test can check bytes past the
// terminator too.
struct Get {
    DWORD result;
    std::string buffer;  // the whole buffer; bytes not written stay '#'
};

// Filling with '#' first makes every byte the call wrote stand out, including the terminating NUL
// and any list terminators.
Get Read(const char* section, const char* key, const char* def, DWORD size, const char* file = "lobby.ini") {
    std::string buffer(size, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file);
    return {n, buffer};
}

}  // namespace

TEST(Profile, ReadsValuesWithWindowsRules) {
    using namespace std::string_literals;
    ScopedTempDir dir;
    WriteBytes("lobby.ini", kFixture);
    // text holds the expected leading bytes with their NULs; error is the last-error value the
    // call must leave.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        DWORD result;
        std::string text;
        DWORD error;
    } cases[] = {
        {"args", "SERVER", "x", 64, 17, "lobby.example.com\0"s, ERROR_SUCCESS},
        {"ARGS", "port", "x", 64, 4, "8080\0"s, ERROR_SUCCESS},
        {"Args", "Quoted", "x", 64, 10, "  spaced  \0"s, ERROR_SUCCESS},
        {"Args", "Empty", "def", 64, 0, "\0"s, ERROR_SUCCESS},
        {"Args", "Missing", "def  ", 64, 3, "def\0"s, ERROR_SUCCESS},
        {"Args", "Missing", nullptr, 64, 0, "\0"s, ERROR_SUCCESS},
        {"Nowhere", "Server", "d", 64, 1, "d\0"s, ERROR_SUCCESS},
        {"Args", "Server", "", 6, 5, "lobby\0"s, ERROR_MORE_DATA},
        {"Args", "Server", "", 1, 0, "\0"s, ERROR_MORE_DATA},
        {"Args", "Missing", "longdefault", 5, 4, "long\0"s, ERROR_MORE_DATA},
        {"other", "KEY", "", 64, 5, "Value\0"s, ERROR_SUCCESS},
        // Lists: each name NUL-terminated, one more NUL at the end.
        {nullptr, nullptr, "", 64, 11, "Args\0Other\0\0"s, ERROR_SUCCESS},
        {nullptr, nullptr, "", 8, 6, "Args\0O\0\0"s, ERROR_MORE_DATA},
        {"ARGS", nullptr, "", 64, 45, "Server\0Port\0Quoted\0Empty\0Count\0Negative\0Word\0\0"s, ERROR_SUCCESS},
        {"Nowhere", nullptr, "", 64, 0, "\0\0"s, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)")
                                          << " size " << c.size);
        // A stale 999 would fail the check below, so even successful reads must set ERROR_SUCCESS
        // themselves.
        SetLastError(999);
        Get g = Read(c.section, c.key, c.def, c.size);
        EXPECT_EQ(g.result, c.result);
        // Each expected string ends in "\0", so this also checks where the terminator lands. For
        // example, Server with size 6 copies "lobby" plus NUL and returns 5 (size - 1) with
        // ERROR_MORE_DATA. The key list returns 45: Server 7 + Port 5 + Quoted 7 + Empty 6 + Count
        // 6 + Negative 9 + Word 5, without the final NUL. The 8-byte section list keeps both NULs
        // and returns 6.
        EXPECT_EQ(g.buffer.substr(0, c.text.size()), c.text);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // A missing file still yields the default, "fallback" plus NUL in 9 bytes, but the last error
    // becomes ERROR_FILE_NOT_FOUND.
    Get missingFile = Read("Args", "Server", "fallback", 64, "absent.ini");
    EXPECT_EQ(missingFile.buffer.substr(0, 9), "fallback"s + '\0');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Read("Args", "Port", "", 64, "LOBBY.INI").buffer.substr(0, 5), "8080"s + '\0');  // file name case too
}

TEST(Profile, ReadsIntegers) {
    ScopedTempDir dir;
    WriteBytes("lobby.ini", kFixture);
    struct Case {
        const char* key;
        INT def;
        UINT expected;
    } cases[] = {
        {"Port", 7, 8080},    {"Count", 7, 12}, {"Word", 7, 0},        {"Negative", 7, static_cast<UINT>(-5)},
        {"Missing", 7, 7},    {"Empty", 7, 7},  {"Server", 7, 0},
    };
    // Only leading decimal digits count. "12abc" gives 12, while "abc" and the Server value give 0
    // rather than the default. "-5" comes back as the UINT 4294967291. A missing key or an empty
    // value gives the default, 7.
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("ARGS", c.key, c.def, "lobby.ini"), c.expected) << c.key;
    // A missing file also gives the default.
    EXPECT_EQ(GetPrivateProfileIntA("Args", "Port", 3, "absent.ini"), 3u);
}

TEST(Profile, WritesKeepCommentsUnknownLinesAndLineEnds) {
    ScopedTempDir dir;
    struct Step {
        const char* section;
        const char* key;
        const char* value;
        const char* fileAfter;
    } steps[] = {
        {"Main", "Name", "hall", "[Main]\r\nName=hall\r\n"},
        {"main", "NAME", "lobby", "[Main]\r\nName=lobby\r\n"},  // existing spelling kept
        {"Main", "Size", "3", "[Main]\r\nName=lobby\r\nSize=3\r\n"},
        {"Extra", "k", "v", "[Main]\r\nName=lobby\r\nSize=3\r\n[Extra]\r\nk=v\r\n"},
        {"MAIN", "name", nullptr, "[Main]\r\nSize=3\r\n[Extra]\r\nk=v\r\n"},
        {"Main", "Gone", nullptr, "[Main]\r\nSize=3\r\n[Extra]\r\nk=v\r\n"},
        {"main", nullptr, nullptr, "[Extra]\r\nk=v\r\n"},
    };
    // The file is rewritten after every step. A new file uses CRLF. A write in another case
    // updates the existing key under its old spelling, and a new key follows the section's last
    // key. A null value removes the key, and removing an absent key leaves the file as it was. A
    // null key removes the section's header and all its lines.
    for (const Step& s : steps) {
        ASSERT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, "new.ini"));
        EXPECT_EQ(ReadBytes("new.ini"), s.fileAfter) << s.section << "/" << (s.key ? s.key : "(null)");
    }

    // A hand-written file: comments, odd lines, blank separators and LF line
    // ends survive; a new key lands after the section's last line.
    WriteBytes("hand.ini", "; top\n[A]\nx=1\n  odd line\n\n[B]\ny=2");
    // "a" matches "[A]". The new key goes after "  odd line" but before the blank separator, using
    // the file's LF ends.
    ASSERT_TRUE(WritePrivateProfileStringA("a", "z", "3", "hand.ini"));
    EXPECT_EQ(ReadBytes("hand.ini"), "; top\n[A]\nx=1\n  odd line\nz=3\n\n[B]\ny=2");
    // The last line had no line end, so one is added before "w=4\n".
    ASSERT_TRUE(WritePrivateProfileStringA("B", "w", "4", "HAND.INI"));
    EXPECT_EQ(ReadBytes("hand.ini"), "; top\n[A]\nx=1\n  odd line\nz=3\n\n[B]\ny=2\nw=4\n");
    // The blank line that separated "[A]" goes with the section; "; top" stays.
    ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, "hand.ini"));
    EXPECT_EQ(ReadBytes("hand.ini"), "; top\n[B]\ny=2\nw=4\n");
}

TEST(Profile, RefusesLineInjectionAndMissingDirectories) {
    ScopedTempDir dir;
    WriteBytes("safe.ini", "[S]\r\nk=v\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "k", "v\r\n[Admin]\r\nrole=owner"},
        {"S", "k\nx", "v"},
        {"S", "a=b", "v"},
        {"S]x", "k", "v"},
        {"S\r\n", "k", "v"},
    };
    // Each case would put a line break or '=' into a key, a ']' or a line break into a section, or
    // a line break into a value. Each is refused whole with ERROR_INVALID_PARAMETER, and the file
    // check below shows nothing was written.
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, "safe.ini")) << c.value;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(ReadBytes("safe.ini"), "[S]\r\nk=v\r\n");
    // The write does not create the missing directory; it fails with ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "nodir\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Profile, WideCallsShareTheFileWithGbk) {
    ScopedTempDir dir;
    ASSERT_TRUE(WritePrivateProfileStringW(u"房间", u"名字", u"欢乐大厅", u"wide.ini"));
    // The file holds GBK, as Windows' ANSI files do.
    EXPECT_EQ(ReadBytes("wide.ini"), platform::Utf8ToGbk("[房间]\r\n名字=欢乐大厅\r\n"));
    char narrow[32];
    std::string gbkSection = platform::Utf8ToGbk("房间"), gbkKey = platform::Utf8ToGbk("名字");
    // Narrow callers pass GBK bytes for the names and get back the GBK bytes the wide call stored.
    DWORD n = GetPrivateProfileStringA(gbkSection.c_str(), gbkKey.c_str(), "", narrow, sizeof narrow, "wide.ini");
    EXPECT_EQ(std::string(narrow, n), platform::Utf8ToGbk("欢乐大厅"));
    WCHAR wide[8];
    // The count is in UTF-16 units: four characters, with the file name matched in any case.
    EXPECT_EQ(GetPrivateProfileStringW(u"房间", u"名字", u"", wide, 8, u"WIDE.INI"), 4u);
    EXPECT_EQ(std::u16string(wide), u"欢乐大厅");
    // With room for 3 units, two characters and a NUL are copied and 2 is returned, the same
    // truncation rule as the narrow reads.
    EXPECT_EQ(GetPrivateProfileStringW(u"房间", u"名字", u"", wide, 3, u"wide.ini"), 2u);
    EXPECT_EQ(std::u16string(wide), u"欢乐");
}
