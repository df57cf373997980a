// Directory searches: wildcards, case, directories and the end of a search.
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

// `directories` is a subset of `names`, marked by the directory attribute. `error` is set only
// when FindFirstFileA fails, and then both sets are empty.
struct Found {
    std::set<std::string> names;
    std::set<std::string> directories;
    DWORD error = ERROR_SUCCESS;  // of FindFirstFileA when it fails
};

Found Search(const char* pattern) {
    Found found;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) {
        found.error = GetLastError();
        return found;
    }
    do {
        found.names.insert(fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found.directories.insert(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    // The loop ends only when FindNextFileA fails, and this check shows it ended at the end of the
    // search, not on an error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return found;
}

}  // namespace

TEST(FindFile, WildcardsCaseAndDirectories) {
    ScopedTempDir dir;
    WriteBytes("a.txt", "1");
    WriteBytes("B.TXT", "22");
    WriteBytes("c.log", "333");
    WriteBytes("readme", "");
    std::filesystem::create_directory("Dir1");
    WriteBytes("Dir1/x.dat", "");

    using Set = std::set<std::string>;
    // "." and ".." are listed along with the real entries.
    const Set all = {".", "..", "a.txt", "B.TXT", "c.log", "readme", "Dir1"};
    struct Case {
        const char* pattern;
        Set names;
        Set directories;
        DWORD error;
    } cases[] = {
        {"*.txt", {"a.txt", "B.TXT"}, {}, ERROR_SUCCESS},
        {"?.TXT", {"a.txt", "B.TXT"}, {}, ERROR_SUCCESS},
        {"*", all, {".", "..", "Dir1"}, ERROR_SUCCESS},
        {"*.*", all, {".", "..", "Dir1"}, ERROR_SUCCESS},
        {"README.*", {"readme"}, {}, ERROR_SUCCESS},
        {"*.", {".", "..", "readme", "Dir1"}, {".", "..", "Dir1"}, ERROR_SUCCESS},
        {"dir?", {"Dir1"}, {"Dir1"}, ERROR_SUCCESS},
        {"C.LOG", {"c.log"}, {}, ERROR_SUCCESS},
        {"dir1\\*.DAT", {"x.dat"}, {}, ERROR_SUCCESS},
        {"DIR1/*", {".", "..", "x.dat"}, {".", ".."}, ERROR_SUCCESS},
        {"*a*t*", {"a.txt"}, {}, ERROR_SUCCESS},
        {"*E*E", {"readme"}, {}, ERROR_SUCCESS},
        {"nomatch*", {}, {}, ERROR_FILE_NOT_FOUND},
        {"missing\\*", {}, {}, ERROR_PATH_NOT_FOUND},
        {"dir1\\", {}, {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        Found f = Search(c.pattern);
        EXPECT_EQ(f.names, c.names) << c.pattern;
        EXPECT_EQ(f.directories, c.directories) << c.pattern;
        EXPECT_EQ(f.error, c.error) << c.pattern;
    }
}

TEST(FindFile, ReportsSizesAndRejectsForeignHandles) {
    ScopedTempDir dir;
    WriteBytes("sized.bin", std::string(1000, 'x'));
    WIN32_FIND_DATAA fd;
    // An exact name in another case gives one entry, so FindNextFileA fails next.
    HANDLE h = FindFirstFileA("SIZED.BIN", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 1000u);
    EXPECT_EQ(fd.nFileSizeHigh, 0u);
    EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileA(h, &fd));
    EXPECT_TRUE(FindClose(h));
    // A closed search handle fails a second FindClose.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A file handle is not a search.
    HANDLE file = CreateFileA("sized.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FindClose accepts only search handles, and the file handle stays open for CloseHandle.
    EXPECT_FALSE(FindClose(file));
    EXPECT_TRUE(CloseHandle(file));

    WIN32_FIND_DATAW wfd;
    // The wide search returns the name as spelt on disk.
    HANDLE w = FindFirstFileW(u"*.BIN", &wfd);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(wfd.cFileName), u"sized.bin");
    FindClose(w);
}
