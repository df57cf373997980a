// Path mapping, opening and sharing, file I/O and operations on names.
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>

using testutil::Exists;
using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

// Opens with the given arguments; the handle is closed with the object.
class File {
public:
    // The members are initialized in declaration order, m_h before m_error, so GetLastError runs
    // right after CreateFileA and holds the error of this open; swapping the two fields would read
    // the error before the call.
    File(const char* name, DWORD access, DWORD share, DWORD disposition)
        : m_h(CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)),
          m_error(GetLastError()) {}
    // A failed open leaves INVALID_HANDLE_VALUE, which is never passed to CloseHandle.
    ~File() {
        if (ok()) CloseHandle(m_h);
    }
    // Copies are deleted so one handle cannot be closed twice by two objects.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
    DWORD error() const { return m_error; }

private:
    HANDLE m_h;
    DWORD m_error;
};

// Paths are relative, so callers make a ScopedTempDir first; the test of the current directory
// shows it becomes the working directory. The mixed-case spellings let other tests look names up
// in another case and compare against the spelling on disk.
void MakeTree() {
    std::filesystem::create_directories("Data/Sub");
    WriteBytes("Data/Sub/File.TXT", "content");
}

}  // namespace

// Each component is replaced by its spelling on disk until one is missing, and the rest are then
// kept as written: in "data\\Missing\\X.txt", "data" becomes "Data", and "Missing" and "X.txt"
// stay. "." and ".." are kept, and the lookup goes on through them.
TEST(PathMap, MapsSeparatorsAndLooksNamesUpCaseInsensitively) {
    ScopedTempDir dir;
    MakeTree();
    struct Case {
        const char* system;
        const char* host;
    } cases[] = {
        {"Data\\Sub\\File.TXT", "Data/Sub/File.TXT"},
        {"data\\sub\\file.txt", "Data/Sub/File.TXT"},
        {"DATA/SUB/FILE.TXT", "Data/Sub/File.TXT"},
        {"data\\SUB\\new.txt", "Data/Sub/new.txt"},         // directory part found, new name kept
        {"data\\Missing\\X.txt", "Data/Missing/X.txt"},     // first missing component ends the lookup
        {"data\\..\\data\\sub", "Data/../Data/Sub"},
        {".\\DATA", "./Data"},
        {"", ""},
    };
    // Streaming the system path names the failing case.
    for (const Case& c : cases) EXPECT_EQ(platform::MapPath(c.system), c.host) << c.system;

    // An absolute path spelt in another case finds the temporary directory.
    std::string upper = dir.Path() + "/DATA/SUB/FILE.TXT";
    // Every component is uppercased, including those of the temporary directory itself, so the
    // lookup must also restore the spelling of the absolute part. The cast to unsigned char keeps
    // toupper defined for bytes above 127.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    EXPECT_EQ(platform::MapPath(upper.c_str()), dir.Path() + "/Data/Sub/File.TXT");
}

// A program and its folder of pictures may share a name in other cases
// ("hall" beside "Hall"): a path through the name reaches the folder.
TEST(PathMap, InnerComponentsFindAFolderBesideAFileOfTheSameName) {
    ScopedTempDir dir;
    MakeTree();
    // A file "Skin" and a folder "SKIN" now differ only by case.
    WriteBytes("Data/Sub/Skin", "a program");
    std::filesystem::create_directories("Data/Sub/SKIN/room");
    WriteBytes("Data/Sub/SKIN/room/a.bmp", "a picture");
    struct Case {
        const char* system;
        const char* host;
    } cases[] = {
        {"Data\\Sub\\Skin", "Data/Sub/Skin"},                     // the file itself, as written
        {"data\\sub\\skin\\room\\a.bmp", "Data/Sub/SKIN/room/a.bmp"},
        {"Data\\Sub\\Skin\\room\\A.BMP", "Data/Sub/SKIN/room/a.bmp"},  // "Skin" as written is the file
        {"Data\\Sub\\Skin\\new.txt", "Data/Sub/SKIN/new.txt"},
        {"Data\\Sub\\File.TXT\\x", "Data/Sub/File.TXT/x"},      // no folder of that name: kept
        {"Data\\Sub\\Skin\\", "Data/Sub/SKIN/"},                 // a trailing separator names the folder
        {"data\\sub\\skin\\", "Data/Sub/SKIN/"},
        {"Data\\Sub\\File.TXT\\", "Data/Sub/File.TXT/"},         // no folder of that name: kept
    };
    for (const Case& c : cases) EXPECT_EQ(platform::MapPath(c.system), c.host) << c.system;
    // The free space of the folder, as a download asks before writing into it.
    ULARGE_INTEGER avail{};
    // The free-space call must map like MapPath: the lowercase name with a trailing backslash has
    // to reach the folder, not the file.
    EXPECT_TRUE(GetDiskFreeSpaceExA("data\\sub\\skin\\", &avail, nullptr, nullptr)) << GetLastError();
    EXPECT_GT(avail.QuadPart, 0u);
    {
        // This open goes through a middle component that also matches the file, so it succeeds
        // only if that component resolves to the folder.
        File f("data\\sub\\skin\\room\\a.bmp", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_TRUE(f.ok()) << f.error();
    }
}

TEST(PathMap, CreatesInCaseMismatchedDirectoryAndKeepsGbkNamesAsUtf8) {
    ScopedTempDir dir;
    MakeTree();
    {
        // The directory part is spelt in the wrong case, so the file must land in the existing
        // "Data/Sub".
        File f("data\\SUB\\Created.txt", GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_TRUE(f.ok()) << f.error();
    }
    EXPECT_TRUE(Exists("Data/Sub/Created.txt"));
    // The check for "data" shows that no second, lowercase tree was made.
    EXPECT_FALSE(Exists("data"));

    // "中文.txt" in GBK is stored under its UTF-8 name and found again.
    const char* gbkName = "\xD6\xD0\xCE\xC4.txt";
    {
        // The GBK name is converted when it is stored; the check below looks for its UTF-8 bytes
        // on disk.
        File f(gbkName, GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_TRUE(f.ok()) << f.error();
    }
    EXPECT_TRUE(Exists("\xE4\xB8\xAD\xE6\x96\x87.txt"));
    WIN32_FIND_DATAA fd;
    // The uppercase pattern still matches ".txt". The current directory holds only "Data" and this
    // file, so the first result must be the file, and its name comes back converted to GBK.
    HANDLE h = FindFirstFileA("*.TXT", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fd.cFileName, gbkName);
    FindClose(h);
}

TEST(PathMap, CurrentDirectoryUsesBackslashesAndMapsBack) {
    ScopedTempDir dir;
    MakeTree();
    char buffer[MAX_PATH];
    // On success the length excludes the NUL, and the host path has its '/' turned into '\\'.
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    std::string expected = dir.Path();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    // A short buffer gets the needed size including the NUL.
    EXPECT_EQ(GetCurrentDirectoryA(3, buffer), expected.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), expected.size() + 1);

    // "DATA\\sub" is mapped through the case lookup to Data/Sub.
    ASSERT_TRUE(SetCurrentDirectoryA("DATA\\sub"));
    EXPECT_TRUE(Exists("File.TXT"));
    // A missing directory reports ERROR_FILE_NOT_FOUND here.
    EXPECT_FALSE(SetCurrentDirectoryA("nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // This relies on the short calls above leaving the full path from the first call in the
    // buffer.
    ASSERT_TRUE(SetCurrentDirectoryA(buffer));  // back through the '\' spelling
    EXPECT_TRUE(Exists("Data"));
}

TEST(PathMap, ModuleFileNameIsTheProgram) {
    char buffer[MAX_PATH];
    // The result is a system-style path with backslashes, so the name after the last '\\' is the
    // test program's own.
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    std::string path(buffer, n);
    EXPECT_EQ(path.substr(path.rfind('\\') + 1), "platform_file_tests");
    // Mapped back, it is an absolute host path.
    EXPECT_EQ(platform::MapPath(buffer)[0], '/');

    char small[5];
    // With 5 bytes, the call returns the buffer size and sets ERROR_INSUFFICIENT_BUFFER; the next
    // check shows 4 characters plus a NUL were written.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), path.substr(0, 4));
}

TEST(CreateFile, DispositionsAndTheirErrors) {
    ScopedTempDir dir;
    WriteBytes("old.bin", "12345");
    // The cases share one directory and run in order, so "new1.bin" exists after its case and the
    // last case empties old.bin. On success, OPEN_ALWAYS and CREATE_ALWAYS report
    // ERROR_ALREADY_EXISTS when the file was already there.
    struct Case {
        const char* name;
        DWORD disposition;
        bool ok;
        DWORD error;  // GetLastError after the call
        const char* contentAfter;  // of `name`, null when it must not exist
    } cases[] = {
        {"old.bin", CREATE_NEW, false, ERROR_FILE_EXISTS, "12345"},
        {"OLD.BIN", OPEN_EXISTING, true, ERROR_SUCCESS, "12345"},
        {"old.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "12345"},
        {"new1.bin", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"missing.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"nodir\\x.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"missing.bin", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"old.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each File closes at the end of its iteration, so no case is refused by an exclusive
        // handle left from the one before.
        File f(c.name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(f.ok(), c.ok);
        EXPECT_EQ(f.error(), c.error);
        // MapPath gives the spelling on disk ("OLD.BIN" becomes "old.bin"), which the host-side
        // helpers need.
        std::string host = platform::MapPath(c.name);
        if (c.contentAfter) {
            EXPECT_EQ(ReadBytes(host), c.contentAfter);
        } else {
            EXPECT_FALSE(Exists(host));
        }
    }
    // Opening a directory through CreateFileA is refused with ERROR_ACCESS_DENIED.
    File directory(".", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(directory.ok());
    EXPECT_EQ(directory.error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CreateFile, ShareModesOfOpenHandles) {
    ScopedTempDir dir;
    WriteBytes("shared.dat", "payload");
    // A second open succeeds only if the first's share mode allows the second's access and the
    // second's share mode allows the first's access. For {W, SR|SW, R, SR}, the second does not
    // share writing, which the first holds, so it is refused. Access 0 asks for neither, so even
    // share 0 does not block it.
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    struct Case {
        DWORD access1, share1, access2, share2;
        bool secondOpens;
    } cases[] = {
        {R, SR, R, SR, true},
        {R | W, 0, R, SR | SW, false},     // the engine's "no sharing" modes
        {R, SR, W, SR | SW, false},        // first does not let others write
        {W, SR | SW, R, SR, false},        // second would not let the writer write
        {W, SR | SW, R, SR | SW, true},
        {R, SR, R | W, SR, false},
        {R, 0, 0, SR | SW, true},          // no access: attributes only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                          << c.share2);
        File first("shared.dat", c.access1, c.share1, OPEN_EXISTING);
        ASSERT_TRUE(first.ok());
        // The second open uses another case, so the check must apply to the file itself, not to
        // its spelling.
        File second("SHARED.DAT", c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second.ok(), c.secondOpens);
        // Only refused opens have their error checked.
        if (!c.secondOpens) { EXPECT_EQ(second.error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)); }
    }

    // A refused CREATE_ALWAYS must not empty the file held without sharing;
    // delete and rename are refused too, until the holder closes.
    HANDLE held = CreateFileA("shared.dat", R | W, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The payload check after this shows the share check comes before truncation.
    File truncating("shared.dat", W, SR | SW, CREATE_ALWAYS);
    EXPECT_FALSE(truncating.ok());
    EXPECT_EQ(ReadBytes("shared.dat"), "payload");
    EXPECT_FALSE(DeleteFileA("shared.dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA("shared.dat", "moved.dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_TRUE(CloseHandle(held));
    // A closed handle is no longer valid, so the second close fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(held));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An exclusive open now succeeds, so no sharing state outlives the closed handle.
    File again("shared.dat", R | W, 0, OPEN_EXISTING);
    EXPECT_TRUE(again.ok());
}

TEST(FileIo, ReadWriteSeekAndSize) {
    ScopedTempDir dir;
    File f("io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_TRUE(f.ok());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f.get(), "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // The 7 proves that GetFileSize writes 0 into the high part.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(f.get(), &high), 11u);
    EXPECT_EQ(high, 0u);

    // The seeks run in order on one handle: 6 from the start; 11 - 1 = 10; 10 - 3 = 7; 7 - 100 is
    // negative and fails, leaving 7; 0 from the current position reads back 7. Method 9 is
    // invalid.
    struct Seek {
        LONG distance;
        DWORD method;
        DWORD result;  // new position, or INVALID_SET_FILE_POINTER
        DWORD error;
    } seeks[] = {
        {6, FILE_BEGIN, 6, ERROR_SUCCESS},
        {-1, FILE_END, 10, ERROR_SUCCESS},
        {-3, FILE_CURRENT, 7, ERROR_SUCCESS},
        {-100, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},  // position stays 7
        {0, FILE_CURRENT, 7, ERROR_SUCCESS},
        {0, 9, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
    };
    for (const Seek& s : seeks) {
        // The stale value makes each successful seek prove it sets ERROR_SUCCESS itself.
        SetLastError(12345);
        EXPECT_EQ(SetFilePointer(f.get(), s.distance, nullptr, s.method), s.result) << s.distance;
        EXPECT_EQ(GetLastError(), s.error) << s.distance;
    }
    char buffer[16] = {};
    // From position 7 of 11 bytes, a 16-byte read returns the last 4.
    ASSERT_TRUE(ReadFile(f.get(), buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "orld");
    ASSERT_TRUE(ReadFile(f.get(), buffer, sizeof buffer, &n, nullptr));  // at the end: success, 0 bytes
    EXPECT_EQ(n, 0u);

    // With the high part: 4 GiB + 2 from the start, reported back split.
    LONG hi = 1;
    // With hi = 1, the target is 1 * 2^32 + 2 = 4294967298; the low part comes back as the result
    // and 1 is written into hi.
    EXPECT_EQ(SetFilePointer(f.get(), 2, &hi, FILE_BEGIN), 2u);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Moving -2^32 from 4294967298 lands on 2, so hi is set to 0.
    hi = -1;  // -4 GiB from the current position: back to 2
    EXPECT_EQ(SetFilePointer(f.get(), 0, &hi, FILE_CURRENT), 2u);
    EXPECT_EQ(hi, 0);
    // Truncating at position 2 makes the size 2.
    ASSERT_TRUE(SetEndOfFile(f.get()));
    EXPECT_EQ(GetFileSize(f.get(), nullptr), 2u);

    // `f` was opened with share 0, so this open is refused even though it shares everything.
    File readOnly("io.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_FALSE(readOnly.ok());  // `f` shares nothing
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x12345678), buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The file index names the file on disk: two handles on one file agree, a
// file moved over it has another; size and write time are the host's.
TEST(FileIo, InformationByHandleNamesTheFile) {
    ScopedTempDir dir;
    WriteBytes("a.bin", "12345");
    WriteBytes("b.bin", "abc");
    struct stat st;
    ASSERT_EQ(stat("a.bin", &st), 0);
    // The handle has access 0 and full sharing, and it closes when the lambda returns; the struct
    // is returned by value.
    auto info = [](const char* name) {
        BY_HANDLE_FILE_INFORMATION i = {};
        File f(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
        EXPECT_TRUE(f.ok()) << name;
        EXPECT_TRUE(GetFileInformationByHandle(f.get(), &i)) << name;
        return i;
    };
    const BY_HANDLE_FILE_INFORMATION a = info("a.bin");
    const BY_HANDLE_FILE_INFORMATION again = info("A.BIN");
    EXPECT_EQ(a.nFileSizeLow, 5u);
    EXPECT_EQ(a.nFileSizeHigh, 0u);
    EXPECT_EQ(a.nNumberOfLinks, 1u);
    EXPECT_EQ(a.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    // The host inode is split into the high and low index halves.
    const uint64_t index = uint64_t{a.nFileIndexHigh} << 32 | a.nFileIndexLow;
    EXPECT_EQ(index, static_cast<uint64_t>(st.st_ino));
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 s separate 1601 from 1970: mtime 0
    // s, 0 ns gives 116444736000000000.
    const uint64_t written = uint64_t{a.ftLastWriteTime.dwHighDateTime} << 32 | a.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100);
    EXPECT_EQ(again.dwVolumeSerialNumber, a.dwVolumeSerialNumber);
    EXPECT_EQ(again.nFileIndexLow, a.nFileIndexLow);
    EXPECT_EQ(again.nFileIndexHigh, a.nFileIndexHigh);

    ASSERT_TRUE(MoveFileExA("b.bin", "a.bin", MOVEFILE_REPLACE_EXISTING));
    const BY_HANDLE_FILE_INFORMATION moved = info("a.bin");
    EXPECT_EQ(moved.dwVolumeSerialNumber, a.dwVolumeSerialNumber);
    // After the replace, "a.bin" names the moved file's inode, so its index differs.
    EXPECT_NE(uint64_t{moved.nFileIndexHigh} << 32 | moved.nFileIndexLow, index);
    EXPECT_EQ(moved.nFileSizeLow, 3u);

    BY_HANDLE_FILE_INFORMATION unused;
    EXPECT_FALSE(GetFileInformationByHandle(reinterpret_cast<HANDLE>(0x12345678), &unused));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    File f("a.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // A null output pointer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetFileInformationByHandle(f.get(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileNames, MoveNeverReplacesUnlessAsked) {
    ScopedTempDir dir;
    WriteBytes("a.txt", "A");
    WriteBytes("b.txt", "B");
    // Without MOVEFILE_REPLACE_EXISTING, an existing target is refused with ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFileA("a.txt", "b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(MoveFileA("A.TXT", "B.TXT"));  // the target exists in another case
    EXPECT_EQ(ReadBytes("a.txt"), "A");
    EXPECT_EQ(ReadBytes("b.txt"), "B");

    EXPECT_TRUE(MoveFileA("a.txt", "c.txt"));
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(ReadBytes("c.txt"), "A");
    // a.txt was moved away above.
    EXPECT_FALSE(MoveFileA("a.txt", "d.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(MoveFileExA("c.txt", "b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes("b.txt"), "A");
    // The target matches the source case-insensitively, but it is the same file, so the move is
    // allowed and only the spelling changes.
    EXPECT_TRUE(MoveFileA("b.txt", "B.txt"));  // a new spelling of the same name
    EXPECT_TRUE(Exists("B.txt"));
    EXPECT_FALSE(Exists("b.txt"));

    std::filesystem::create_directory("sub");
    // "SUB" is mapped to the existing "sub".
    EXPECT_TRUE(MoveFileA("B.txt", "SUB\\moved.txt"));
    EXPECT_EQ(ReadBytes("sub/moved.txt"), "A");
}

TEST(FileNames, CopyDeleteDirectoriesAndAttributes) {
    ScopedTempDir dir;
    WriteBytes("src.txt", "copy me");
    WriteBytes("dst.txt", "old");
    // With fail-if-exists, a target in another case counts as existing, and its contents stay.
    EXPECT_FALSE(CopyFileA("src.txt", "DST.TXT", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes("dst.txt"), "old");
    EXPECT_TRUE(CopyFileA("SRC.TXT", "dst.txt", FALSE));
    EXPECT_EQ(ReadBytes("dst.txt"), "copy me");
    // Copying a file onto itself fails and must not empty the source.
    EXPECT_FALSE(CopyFileA("src.txt", "src.txt", FALSE));
    EXPECT_EQ(ReadBytes("src.txt"), "copy me");

    EXPECT_TRUE(CreateDirectoryA("Folder", nullptr));
    EXPECT_FALSE(CreateDirectoryA("FOLDER", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Missing parents are not created.
    EXPECT_FALSE(CreateDirectoryA("no\\such\\parent", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // "folder" resolves to "Folder".
    EXPECT_TRUE(CopyFileA("src.txt", "folder\\inner.txt", TRUE));

    struct Attr {
        const char* name;
        DWORD attributes;
    } attrs[] = {
        {"folder", FILE_ATTRIBUTE_DIRECTORY},
        {"FOLDER\\INNER.TXT", FILE_ATTRIBUTE_NORMAL},
        {"nothing", INVALID_FILE_ATTRIBUTES},
    };
    for (const Attr& a : attrs) EXPECT_EQ(GetFileAttributesA(a.name), a.attributes) << a.name;

    // A non-empty directory is refused with ERROR_DIR_NOT_EMPTY.
    EXPECT_FALSE(RemoveDirectoryA("folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // DeleteFileA refuses a directory with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeleteFileA("folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(DeleteFileA("Folder\\Inner.txt"));
    EXPECT_FALSE(DeleteFileA("Folder\\Inner.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryA("FOLDER"));
    EXPECT_FALSE(Exists("Folder"));
}

TEST(DiskSpace, FreeSpaceOfAFolderItsTotalAndATestFigure) {
    ScopedTempDir dir;
    ASSERT_TRUE(CreateDirectoryA("Sub", nullptr));
    ULARGE_INTEGER avail{}, total{}, all{};
    // Backslashes and another case, as the system spells folders.
    ASSERT_TRUE(GetDiskFreeSpaceExA("sub\\", &avail, &total, &all));
    EXPECT_GT(total.QuadPart, 0u);
    // The available space cannot exceed the free space, and the free space cannot exceed the
    // total.
    EXPECT_LE(avail.QuadPart, all.QuadPart);
    EXPECT_LE(all.QuadPart, total.QuadPart);
    // A null root means the current directory.
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &avail, nullptr, nullptr));  // the current directory
    EXPECT_FALSE(GetDiskFreeSpaceExA("missing\\", &avail, nullptr, nullptr));
    EXPECT_NE(GetLastError(), 0u);

    platform::SetDiskFreeSpaceForTests(1234);
    bool ok = GetDiskFreeSpaceExA("Sub", &avail, nullptr, &all);
    // The figure is reset before the ASSERT, so a failure cannot leave it set for later tests.
    platform::SetDiskFreeSpaceForTests(-1);
    ASSERT_TRUE(ok);
    // The test figure replaces both the available and the free count; the name without a trailing
    // separator is accepted.
    EXPECT_EQ(avail.QuadPart, 1234u);
    EXPECT_EQ(all.QuadPart, 1234u);
}
