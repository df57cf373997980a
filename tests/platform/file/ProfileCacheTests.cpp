// Profile files kept parsed between lookups: every change on disk and every
// write is seen by the next lookup, files over the size limit read as
// missing with one log line, and readers on several threads see a writer's
// values in order.
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

std::string Value(const char* section, const char* key, const char* file) {
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(section, key, "default", buffer, sizeof buffer, file);
    return std::string(buffer, n);
}

void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A profile file of exactly `size` bytes holding [S] k=v, padded with a
// comment line.
std::string PaddedProfile(size_t size) {
    std::string text = "[S]\r\nk=v\r\n;";
    text += std::string(size - text.size() - 2, 'x');
    text += "\r\n";
    return text;
}

std::vector<std::string> LogLinesNaming(const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : platform::DebugOutputLog())
        if (line.find(name) != std::string::npos) found.push_back(line);
    return found;
}

constexpr time_t kSecond = 1700000000;

}  // namespace

// The file is read once, then changed in a way only one part of its stamp
// shows; the next lookup must see the new contents.
TEST(ProfileCache, LookupsSeeEveryChangeOnDisk) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
        const char* expected;
    } cases[] = {
        {"rewritten in place, same size, same second, later nanoseconds",
         [](const std::string& path) {
             WriteBytes(path, "[S]\r\nk=new1\r\n");
             SetModified(path, kSecond, 200);
         },
         "new1"},
        {"rewritten in place, other size, time set back",
         [](const std::string& path) {
             WriteBytes(path, "[S]\r\nk=longer\r\n");
             SetModified(path, kSecond, 100);
         },
         "longer"},
        {"replaced by rename, same size and time",
         [](const std::string& path) {
             WriteBytes("next.tmp", "[S]\r\nk=new2\r\n");
             SetModified("next.tmp", kSecond, 100);
             ASSERT_EQ(rename("next.tmp", path.c_str()), 0);
         },
         "new2"},
        {"key removed by hand", [](const std::string& path) { WriteBytes(path, "[S]\r\n"); }, "default"},
        {"deleted", [](const std::string& path) { ASSERT_EQ(remove(path.c_str()), 0); }, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        WriteBytes("change.ini", "[S]\r\nk=old1\r\n");
        SetModified("change.ini", kSecond, 100);
        ASSERT_EQ(Value("S", "k", "change.ini"), "old1");
        ASSERT_EQ(Value("s", "K", "CHANGE.INI"), "old1");  // a second lookup answers from what was kept
        c.change("change.ini");
        EXPECT_EQ(Value("S", "k", "change.ini"), c.expected);
        EXPECT_EQ(Value("S", "k", "change.ini"), c.expected);
    }
}

// A file of the same relative name in the next folder is another file,
// though the folder before is gone and the new file may take its inode back
// with the same size and time.
TEST(ProfileCache, AFileOfTheSameNameInTheNextFolderIsReadAfresh) {
    {
        ScopedTempDir first;
        WriteBytes("same.ini", "[S]\r\nk=old1\r\n");
        SetModified("same.ini", kSecond, 100);
        ASSERT_EQ(Value("S", "k", "same.ini"), "old1");
    }
    ScopedTempDir next;
    WriteBytes("same.ini", "[S]\r\nk=new1\r\n");
    SetModified("same.ini", kSecond, 100);
    EXPECT_EQ(Value("S", "k", "same.ini"), "new1");
}

TEST(ProfileCache, EveryWriteIsSeenByTheNextRead) {
    ScopedTempDir dir;
    WriteBytes("w.ini", "[Main]\r\nName=hall\r\n");
    struct Step {
        const char* section;
        const char* key;
        const char* value;       // written, then read back through section/readKey
        const char* readKey;
        const char* expected;
    } steps[] = {
        {"Main", "Name", "lobby", "Name", "lobby"},
        {"MAIN", "name", "x", "NAME", "x"},  // same size as before, written within the same second
        {"Main", "Size", "3", "Size", "3"},
        {"Main", "Name", nullptr, "Name", "default"},
        {"Other", "k", "v", "k", "v"},
        {"Main", nullptr, nullptr, "Size", "default"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.section << "/" << (s.key ? s.key : "(null)"));
        (void)Value(s.section, s.readKey, "w.ini");  // kept before the write
        ASSERT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, "w.ini"));
        EXPECT_EQ(Value(s.section, s.readKey, "w.ini"), s.expected);
    }
    char list[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "w.ini");
    EXPECT_EQ(std::string(list, n), std::string("Other\0", 6));

    // Wide writes and reads share what is kept.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"k", u"wide", u"w.ini"));
    EXPECT_EQ(Value("Other", "k", "w.ini"), "wide");
    EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"n", 5, u"w.ini"), 5u);
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "n", "42", "w.ini"));
    EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"n", 5, u"w.ini"), 42u);
}

// More files than are kept at once: each still answers with its own value.
TEST(ProfileCache, ManyFilesEachAnswerTheirOwn) {
    ScopedTempDir dir;
    constexpr int kFiles = 150;
    for (int i = 0; i < kFiles; ++i)
        WriteBytes("f" + std::to_string(i) + ".ini", "[S]\r\nk=" + std::to_string(i) + "\r\n");
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(GetPrivateProfileIntA("S", "k", -1, ("f" + std::to_string(i) + ".ini").c_str()),
                      static_cast<UINT>(i))
                << "round " << round;
}

TEST(ProfileLimit, FilesOverTheLimitReadAsMissingAndAreLoggedOnce) {
    ScopedTempDir dir;
    platform::ClearDebugOutputLog();
    struct Case {
        const char* file;
        size_t size;
        const char* expected;
        DWORD error;
        size_t logLines;
    } cases[] = {
        {"at_limit.ini", platform::kProfileFileLimit, "v", ERROR_SUCCESS, 0},
        {"over_limit.ini", platform::kProfileFileLimit + 1, "default", ERROR_FILE_TOO_LARGE, 1},
        {"far_over.ini", 3u * 1024 * 1024, "default", ERROR_FILE_TOO_LARGE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string contents = PaddedProfile(c.size);
        WriteBytes(c.file, contents);
        for (int lookup = 0; lookup < 3; ++lookup) {
            SetLastError(999);
            EXPECT_EQ(Value("S", "k", c.file), c.expected);
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 7, c.file), c.error ? 7u : 0u);
        char list[16];
        DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, c.file);
        EXPECT_EQ(std::string(list, n), c.error ? std::string() : std::string("S\0", 2));

        // A refused file is not rewritten, and no write may push a file over.
        SetLastError(999);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "added", "1", c.file));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
        EXPECT_TRUE(ReadBytes(c.file) == contents) << "the refused file was changed";

        std::vector<std::string> lines = LogLinesNaming(c.file);
        ASSERT_EQ(lines.size(), c.logLines);
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find(std::to_string(c.size)), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(std::to_string(platform::kProfileFileLimit)), std::string::npos) << lines[0];
        }
    }

    // Cut back under the limit, the file is read again.
    WriteBytes("over_limit.ini", "[S]\r\nk=small\r\n");
    EXPECT_EQ(Value("S", "k", "over_limit.ini"), "small");
    EXPECT_EQ(LogLinesNaming("over_limit.ini").size(), 1u);

    // A file of the same name in another folder is another file, logged too.
    ScopedTempDir other;
    WriteBytes("far_over.ini", PaddedProfile(platform::kProfileFileLimit + 1));
    EXPECT_EQ(Value("S", "k", "far_over.ini"), "default");
    EXPECT_EQ(LogLinesNaming("far_over.ini").size(), 2u);
}

// Readers see the values a writer stores, each reader in the order written,
// and a read begun after the last write sees the last value.
TEST(ProfileCache, ReadersOnOtherThreadsSeeWritesInOrder) {
    ScopedTempDir dir;
    ASSERT_TRUE(WritePrivateProfileStringA("S", "n", "0", "shared.ini"));
    constexpr UINT kLast = 60;
    std::atomic<bool> written{false};
    std::vector<std::string> faults(4);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < faults.size(); ++t)
        readers.emplace_back([t, &faults, &written] {
            UINT seen = 0;
            for (;;) {
                const bool afterLastWrite = written.load();
                UINT n = GetPrivateProfileIntA("S", "n", 1000, "shared.ini");
                if (n < seen || n > kLast) {
                    faults[t] = "read " + std::to_string(n) + " after " + std::to_string(seen);
                    return;
                }
                seen = n;
                if (afterLastWrite) {
                    if (n != kLast) faults[t] = "read " + std::to_string(n) + " after the last write";
                    return;
                }
            }
        });
    for (UINT n = 1; n <= kLast; ++n)
        EXPECT_TRUE(WritePrivateProfileStringA("S", "n", std::to_string(n).c_str(), "shared.ini"));
    written = true;
    for (std::thread& t : readers) t.join();
    for (const std::string& f : faults) EXPECT_EQ(f, "");
}
