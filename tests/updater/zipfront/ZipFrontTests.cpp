// The zip front over archives written by python's zipfile and Info-ZIP's
// zip: names confined to the base folder, times, modes, and every kind of
// damage giving its code with nothing left behind.
#include "common/LuntheTestSupport.h"

#include "ZipFront.h"

#include "platform/File.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;

// Shared by the tests that read prepared archives: each test gets its own scratch folder, and
// SetUp fills it with the fixture archives before the test body runs, so Fixture paths are only
// valid after SetUp.
class ZipFront : public ::testing::Test {
protected:
    void SetUp() override { luntest::MakeFixtures(m_fixtures.Path()); }
    std::string Fixture(const std::string& name) const { return m_fixtures.Path(name); }
    ScratchDir m_fixtures{"zipfx"};
};

// Turns a FILETIME, which counts 100-nanosecond ticks since 1601, into Unix seconds. It divides by
// 10,000,000 and then subtracts the 11644473600 seconds between 1601 and 1970, so a value of
// 116444736000000000 ticks gives 0.
int64_t UnixOf(const FILETIME& t) {
    uint64_t v = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // The division truncates, so any fraction of a second is dropped before the epoch shift.
    return static_cast<int64_t>(v / 10000000ULL) - 11644473600LL;
}

// Checks both stages of the name rule at once. SanitiseZipName strips drive letters and leading
// slashes. ConfinedName then refuses any name with "..", ".", empty parts or a colon, and turns
// backslashes into slashes.
TEST(ZipNames, SanitisingAndConfinementAsOneTable) {
    struct Case {
        const char* stored;
        const char* sanitised;
        const char* confined;  // "" = refused
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"dir/sub/file.txt", "dir/sub/file.txt", "dir/sub/file.txt"},
        {"../x", "../x", ""},
        {"..\\x", "..\\x", ""},
        {"a/../../x", "../x", ""},
        {"a\\..\\..\\x", "..\\x", ""},
        {"a/..\\../x", "../x", ""},
        {"C:x", "x", "x"},
        {"C:\\win\\x", "win\\x", "win/x"},
        {"C:/C:/x", "x", "x"},
        {"/abs", "abs", "abs"},
        {"\\abs", "abs", "abs"},
        {"//two", "two", "two"},
        {"a/./b", "a/./b", ""},
        {"a//b", "a//b", ""},
        {"./here", "./here", ""},
        {"ok/..", "ok/..", ""},
        {"dir/", "dir/", "dir"},
        {"a/b:c", "a/b:c", ""},
        {"a/../b.txt", "b.txt", "b.txt"},
        {"", "", ""},
        {"/", "", ""},
    };
    // The table values show what the sanitiser does. "a/../../x" collapses to "../x" and is
    // refused later. "C:/C:/x" loses both drive prefixes. "dir/" keeps its slash until confinement
    // drops it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string s = updater::SanitiseZipName(c.stored);
        EXPECT_EQ(c.sanitised, s);
        EXPECT_EQ(c.confined, updater::ConfinedName(s));
    }
    // The length limit lies between these two cases: 259 characters pass and 260 are refused,
    // whatever the characters are.
    EXPECT_EQ("", updater::ConfinedName(std::string(260, 'a')));
    EXPECT_EQ(std::string(259, 'a'), updater::ConfinedName(std::string(259, 'a')));
}

// Every entry of names.zip unpacked under its own sanitised name into a
// base folder inside a jail: what is accepted lands where the table says,
// what is refused leaves nothing, and the jail holds nothing but the base.
TEST_F(ZipFront, EveryStoredNameLandsInsideTheBaseOrIsRefused) {
    // The jail is the base's parent. Anything written outside the base would show up as a second
    // top-level entry in the check at the end.
    ScratchDir jail("zipjail");
    const std::string base = jail.Path("inst");
    fs::create_directories(base);
    // The name is 2 + 200 + 1 + 56 = 259 characters, the longest accepted. The case with 57 's'
    // characters comes to 260 and must be refused.
    const std::string long259 = "p/" + std::string(200, 'q') + "/" + std::string(56, 'r');
    struct Case {
        std::string stored;
        std::string written;  // "" = refused
    } cases[] = {
        {"plain.txt", "plain.txt"}, {"dir/sub/file.txt", "dir/sub/file.txt"}, {"../x", ""}, {"..\\x", ""},
        {"a/../../x", ""}, {"a\\..\\..\\x", ""}, {"C:x", "x"}, {"C:\\win\\x", "win/x"}, {"/abs", "abs"},
        {"\\abs", "abs"}, {"//two", "two"}, {"a/./b", ""}, {"a//b", ""}, {"./here", ""}, {"ok/..", ""},
        {"dir/", "dir"}, {"a:b", "b"}, {"x/" + std::string(300, 'n'), ""}, {long259, long259},
        {"p/" + std::string(200, 'q') + "/" + std::string(57, 's'), ""}, {"a/../b.txt", "b.txt"},
    };
    // The archive's entries must be in the same order as the cases table, because entry i is
    // compared with cases[i].
    ZipHandle* h = OpenZipFile(Fixture("names.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(ZR_OK, SetZipBaseDir(h, base.c_str()));
    ZipEntryInfo info;
    // Index -1 asks for the entry count, which comes back in info.index rather than as an entry.
    ASSERT_EQ(ZR_OK, GetZipEntry(h, -1, &info));
    // The count is checked first, so a fixture with more or fewer entries fails here instead of
    // being read out of step with the table.
    ASSERT_EQ(static_cast<int>(std::size(cases)), info.index);
    for (int i = 0; i < info.index; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.stored.substr(0, 40));
        ZipEntryInfo e;
        uint32_t r = GetZipEntry(h, i, &e);
        // If GetZipEntry fails, the name counts as refused and yields "", which matches the
        // table's marker for refused names.
        const std::string relative = r == ZR_OK ? updater::ConfinedName(e.name) : std::string();
        EXPECT_EQ(c.written, relative);
        if (c.written.empty()) {
            // The stored name itself is refused as a target too.
            EXPECT_NE(ZR_OK, UnzipZipEntry(h, i, c.stored.c_str()));
            continue;
        }
        ASSERT_EQ(ZR_OK, UnzipZipEntry(h, i, e.name));
        // A stored name ending in '/' is a folder entry, so only its existence is checked. Other
        // entries hold the text "data of " followed by their stored name.
        if (c.stored.back() == '/') {
            EXPECT_TRUE(fs::is_directory(base + "/" + c.written));
        } else {
            EXPECT_EQ("data of " + c.stored, ReadFile(base + "/" + c.written));
        }
    }
    // Targets the caller makes up are held to the same rule.
    for (const char* bad : {"/tmp/escape", "../escape", "C:\\escape", "a/../../escape", ""})
        EXPECT_EQ(ZR_ARGS, UnzipZipEntry(h, 0, bad)) << bad;
    // The jail listing below is taken after closing, so it sees everything the handle wrote.
    EXPECT_EQ(ZR_OK, CloseZipFile(h));
    // Paths are cut to what follows the jail path. "/inst" as the only entry proves that no
    // accepted or refused name created anything beside the base.
    EXPECT_EQ((std::vector<std::string>{"/inst"}), [&] {
        std::vector<std::string> top;
        for (auto& e : fs::directory_iterator(jail.Path())) top.push_back(e.path().string().substr(jail.Path().size()));
        return top;
    }());
}

// Links placed in the base before unpacking must neither be followed for folders nor written
// through for files.
TEST_F(ZipFront, NoWriteFollowsALinkInTheBase) {
    ScratchDir jail("ziplink");
    const std::string base = jail.Path("inst");
    fs::create_directories(base);
    fs::create_directories(jail.Path("outside"));
    // "dir" points outside the base. Entering it would write dir/sub/file.txt into "outside".
    fs::create_directory_symlink(jail.Path("outside"), base + "/dir");
    testsupport::WriteFile(jail.Path("secret"), "keep");
    // "plain.txt" is a link to a file outside the base. Writing through it would change "keep".
    fs::create_symlink(jail.Path("secret"), base + "/plain.txt");
    ZipHandle* h = OpenZipFile(Fixture("names.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    SetZipBaseDir(h, base.c_str());
    // A link is refused as a path component, so the whole unpack fails instead of following it.
    EXPECT_EQ(ZR_NOFILE, UnzipZipEntry(h, 1, "dir/sub/file.txt"));  // "dir" is a link: not entered
    // For the last component, the link itself is replaced by a regular file, as the checks below
    // confirm.
    EXPECT_EQ(ZR_OK, UnzipZipEntry(h, 0, "plain.txt"));            // the link is replaced, not written through
    CloseZipFile(h);
    EXPECT_TRUE(fs::is_empty(jail.Path("outside")));
    EXPECT_EQ("keep", ReadFile(jail.Path("secret")));
    EXPECT_FALSE(fs::is_symlink(base + "/plain.txt"));
    EXPECT_EQ("data of plain.txt", ReadFile(base + "/plain.txt"));
}

TEST_F(ZipFront, TimesComeFromTheExtendedTimestampElseFromTheDosTime) {
    ScratchDir out("ziptimes");
    ZipHandle* h = OpenZipFile(Fixture("times.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    SetZipBaseDir(h, out.Path().c_str());
    // Builds the expected DOS time from local calendar fields, because DOS times carry no zone.
    // The seconds value is even because DOS times keep seconds in steps of two.
    std::tm tm{};
    tm.tm_year = 2020 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 6;
    // A value of -1 lets mktime decide whether daylight saving applies on that date, so the result
    // matches the local time the unpacker reads.
    tm.tm_isdst = -1;
    // This local-time value is the fallback for any time the extended timestamp does not supply.
    const int64_t dos = static_cast<int64_t>(std::mktime(&tm));
    struct Case {
        const char* name;
        int64_t mtime, atime, ctime;
    } cases[] = {
        {"all.txt", 1000000000, 1100000000, 1200000000},
        {"mtime.txt", 1300000000, dos, dos},
        {"short.txt", 1400000000, dos, dos},  // the times the block holds; the cut ones stay DOS
        {"none.txt", dos, dos, dos},
        {"overlong.txt", dos, dos, dos},      // a block longer than its field is not read
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ZipEntryInfo e;
        ASSERT_EQ(ZR_OK, GetZipEntry(h, i, &e));
        EXPECT_STREQ(cases[i].name, e.name);
        // Each of the three entry times is compared in Unix seconds through UnixOf.
        EXPECT_EQ(cases[i].mtime, UnixOf(e.modificationTime));
        EXPECT_EQ(cases[i].atime, UnixOf(e.accessTime));
        EXPECT_EQ(cases[i].ctime, UnixOf(e.creationTime));
        ASSERT_EQ(ZR_OK, UnzipZipEntry(h, i, e.name));
        struct stat st {};
        ASSERT_EQ(0, stat(out.Path(cases[i].name).c_str(), &st));
        // Only mtime and atime are compared on disk. ctime is checked only in the entry info.
        EXPECT_EQ(cases[i].mtime, st.st_mtime);
        EXPECT_EQ(cases[i].atime, st.st_atime);
    }
    CloseZipFile(h);
}

// The entries of modes.zip are read by fixed index 0 to 4, in the order of the comments below.
TEST_F(ZipFront, AttributesAndModes) {
    ScratchDir out("zipmodes");
    ZipHandle* h = OpenZipFile(Fixture("modes.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    SetZipBaseDir(h, out.Path().c_str());
    ZipEntryInfo e;
    // A Unix entry: set-id and others' write dropped.
    ASSERT_EQ(ZR_OK, GetZipEntry(h, 0, &e));
    // A Unix-made entry reports only the archive attribute, and its permission bits travel
    // separately.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), e.attributes);
    ASSERT_EQ(ZR_OK, UnzipZipEntry(h, 0, e.name));
    EXPECT_EQ(0755u, luntest::ModeOf(out.Path("tool.sh")));
    // A DOS entry without bits: 0644.
    ASSERT_EQ(ZR_OK, UnzipZipEntry(h, 1, "ro.txt"));
    EXPECT_EQ(0644u, luntest::ModeOf(out.Path("ro.txt")));
    // A symbolic link is never made.
    ASSERT_EQ(ZR_OK, GetZipEntry(h, 2, &e));
    EXPECT_TRUE(e.isSymlink);
    // Refusing a link gives ZR_NOFILE, and symlink_status confirms that no dangling link was left
    // either.
    EXPECT_EQ(ZR_NOFILE, UnzipZipEntry(h, 2, "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(out.Path("link"))));
    // Owner write clear on a Unix entry reads as read-only; the file is still writable by its owner.
    ASSERT_EQ(ZR_OK, GetZipEntry(h, 3, &e));
    // Only the low nine permission bits are compared, so any file-type bits in unixMode do not
    // affect the check.
    EXPECT_EQ(0600u, e.unixMode & 0777);
    ASSERT_EQ(ZR_OK, UnzipZipEntry(h, 3, "plain"));
    EXPECT_EQ(0600u, luntest::ModeOf(out.Path("plain")));
    // DOS read-only, hidden and system bits are reported, not applied.
    ASSERT_EQ(ZR_OK, GetZipEntry(h, 4, &e));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE),
              e.attributes);
    ASSERT_EQ(ZR_OK, UnzipZipEntry(h, 4, e.name));
    // The DOS read-only bit is not turned into a mode without owner write. The file gets the same
    // 0644 as an entry without bits.
    EXPECT_EQ(0644u, luntest::ModeOf(out.Path("readonly-dos.txt")));
    CloseZipFile(h);
}

// Each case opens its archive afresh into a new scratch folder, so the existence check sees only
// what that one unpack left.
TEST_F(ZipFront, DamageGivesItsCodeAndLeavesNoPartialFile) {
    struct Case {
        const char* archive;
        int index;
        uint32_t code;
    } cases[] = {
        {"good.zip", 1, ZR_OK},
        {"badcrc.zip", 1, ZR_FLATE},
        {"baddeflate.zip", 1, ZR_FLATE},
        {"badcrc.zip", 2, ZR_OK},  // the entries around a bad one are fine
        {"sizes.zip", 0, ZR_FLATE},  // the stream goes on past the declared size
        {"sizes.zip", 1, ZR_FLATE},  // the stream ends before it
        {"sizes.zip", 2, ZR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " #" + std::to_string(c.index));
        ScratchDir out("zipdmg");
        ZipHandle* h = OpenZipFile(Fixture(c.archive).c_str(), nullptr);
        ASSERT_NE(nullptr, h);
        SetZipBaseDir(h, out.Path().c_str());
        ZipEntryInfo e;
        // Reading the entry must still succeed for damaged data, because the damage is found only
        // while inflating.
        ASSERT_EQ(ZR_OK, GetZipEntry(h, c.index, &e));
        EXPECT_EQ(c.code, UnzipZipEntry(h, c.index, e.name));
        // The code returned and the one kept for ZipLastError must agree, including ZR_OK on
        // success.
        EXPECT_EQ(c.code, ZipLastError());
        // A file exists only on success. A failed inflate removes whatever it had written under
        // the entry's name.
        EXPECT_EQ(c.code == ZR_OK, fs::exists(out.Path(e.name)));
        CloseZipFile(h);
    }
    // A truncated archive has no readable directory.
    EXPECT_EQ(nullptr, OpenZipFile(Fixture("truncated.zip").c_str(), nullptr));
    EXPECT_EQ(ZR_NOFILE, ZipLastError());
    EXPECT_EQ(nullptr, OpenZipFile(Fixture("missing.zip").c_str(), nullptr));
    EXPECT_EQ(ZR_NOFILE, ZipLastError());
}

// Entries too large to inflate whole go through in pieces, held to the same
// sizes and CRC.
TEST(ZipFrontLarge, LargeEntriesKeepTheirSizesAndCrc) {
    ScratchDir dir("zipbig");
    // The script is run with "big" to write big.zip into the scratch folder. The archive is made
    // at test time rather than kept as a fixture.
    ASSERT_EQ(0, luntest::Run({"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_zips.py",
                               dir.Path(), "big"}));
    ZipHandle* h = OpenZipFile(dir.Path("big.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    ScratchDir out("zipbigout");
    SetZipBaseDir(h, out.Path().c_str());
    const struct {
        const char* name;
        uint32_t code;
    } cases[] = {{"fine.bin", ZR_OK}, {"over.bin", ZR_FLATE}, {"under.bin", ZR_FLATE}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Entry index i is assumed to be cases[i].name, so the archive's order matters here.
        EXPECT_EQ(cases[i].code, UnzipZipEntry(h, i, cases[i].name));
        EXPECT_EQ(cases[i].code == ZR_OK, fs::exists(out.Path(cases[i].name)));
    }
    CloseZipFile(h);
    const std::string fine = ReadFile(out.Path("fine.bin"));
    // fine.bin is 256 blocks of 17·4096 + 1 bytes, 17,826,048 bytes in all.
    ASSERT_EQ(256u * (17 * 4096 + 1), fine.size());
    // Every 4099th byte is sampled, and each must equal its own offset mod 256. At offset 4099
    // that is 3.
    for (size_t i = 0; i < fine.size(); i += 4099) ASSERT_EQ(static_cast<char>(i % 256), fine[i]) << i;
}

// The archive is made by the zip tool with the password "right", and the plain file is deleted so
// only unpacking could bring it back.
TEST_F(ZipFront, EncryptedEntryNeedsItsPassword) {
    ScratchDir out("zipenc");
    testsupport::WriteFile(out.Path("secret.txt"), "the secret text\n");
    ASSERT_EQ(0, luntest::Run({"zip", "-q", "-P", "right", "enc.zip", "secret.txt"}, out.Path()));
    fs::remove(out.Path("secret.txt"));
    struct Case {
        const char* password;
        uint32_t code;
    } cases[] = {{nullptr, ZR_PASSWORD}, {"wrong", ZR_PASSWORD}};  // (Debian's minizip decrypts nothing)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "(none)");
        // The password is given at open, and nullptr means none. Both the missing and the wrong
        // password end in ZR_PASSWORD.
        ZipHandle* h = OpenZipFile(out.Path("enc.zip").c_str(), c.password);
        ASSERT_NE(nullptr, h);
        SetZipBaseDir(h, out.Path().c_str());
        EXPECT_EQ(c.code, UnzipZipEntry(h, 0, "secret.txt"));
        // A failed decrypt must not leave secret.txt behind.
        EXPECT_FALSE(fs::exists(out.Path("secret.txt")));
        CloseZipFile(h);
    }
}

// Many entries at once on several threads give what one by one gives: the
// same files, the same result per entry, and the same first failure with
// every entry before it done.
TEST_F(ZipFront, BatchUnpackMatchesOneByOne) {
    struct Job {
        int index;
        const char* target;
        bool mayFail;
    };
    struct Case {
        const char* what;
        std::vector<Job> jobs;
        int failed;  // position of the failure that ends the batch, -1 none
        std::vector<uint32_t> results;  // of the jobs up to it
    } cases[] = {
        {"all good, a name twice: the later copy wins",
         {{0, "a/one.txt", false}, {1, "a/two.bin", false}, {2, "b/c/three.txt", false}, {3, "a/one.txt", false},
          {5, "d", false}, {6, "e.txt", false}},
         -1,
         {ZR_OK, ZR_OK, ZR_OK, ZR_OK, ZR_OK, ZR_OK}},
        {"a failure allowed to fail",
         {{0, "a/one.txt", false}, {4, "bad.txt", true}, {6, "e.txt", false}},
         -1,
         {ZR_OK, ZR_FLATE, ZR_OK}},
        {"a failure that ends the batch",
         {{0, "a/one.txt", false}, {1, "a/two.bin", false}, {4, "bad.txt", false}, {6, "e.txt", false},
          {2, "b/c/three.txt", false}},
         2,
         {ZR_OK, ZR_OK, ZR_FLATE}},
        {"a file where another entry needs a folder",
         {{0, "x", false}, {6, "x/e.txt", false}},
         1,
         {ZR_OK, ZR_NOFILE}},
        {"an unsafe target",
         {{0, "a/one.txt", false}, {6, "../e.txt", false}},
         1,
         {ZR_OK, ZR_ARGS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshots are kept only for batches that do not stop early. When one does stop, both
        // maps stay empty and compare equal trivially.
        std::map<std::string, std::string> trees[2];
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            ScratchDir out("zipbatch");
            ZipHandle* h = OpenZipFile(Fixture("batch.zip").c_str(), nullptr);
            ASSERT_NE(nullptr, h);
            SetZipBaseDir(h, out.Path().c_str());
            std::vector<updater::ZipJob> jobs;
            for (const Job& j : c.jobs) {
                updater::ZipJob job;
                job.index = j.index;
                job.target = j.target;
                job.mayFail = j.mayFail;
                jobs.push_back(job);
            }
            // The return value is the position in jobs of the failure that ended the batch, not
            // the entry index. It is -1 when none did.
            EXPECT_EQ(c.failed, updater::UnzipZipEntries(h, jobs, threads));
            // After an early stop, ZipLastError holds that failing job's result. Otherwise it
            // holds ZR_OK, even when an allowed failure happened.
            EXPECT_EQ(c.failed < 0 ? ZR_OK : c.results.back(), ZipLastError());
            // Every job up to and including the stopping one must have run and recorded its
            // result. Jobs after it are not checked.
            for (size_t i = 0; i < c.results.size(); ++i) {
                EXPECT_TRUE(jobs[i].ran) << i;
                EXPECT_EQ(c.results[i], jobs[i].result) << i;
            }
            CloseZipFile(h);
            if (c.failed < 0) trees[threads == 1 ? 0 : 1] = luntest::Snapshot(out.Path());
        }
        EXPECT_EQ(trees[0], trees[1]);
    }
    ScratchDir out("zipbatchfiles");
    ZipHandle* h = OpenZipFile(Fixture("batch.zip").c_str(), nullptr);
    ASSERT_NE(nullptr, h);
    SetZipBaseDir(h, out.Path().c_str());
    // The jobs are default-built, so mayFail keeps ZipJob's default.
    std::vector<updater::ZipJob> jobs(4);
    const char* targets[] = {"a/one.txt", "a/two.bin", "a/one.txt", "e.txt"};
    const int indexes[] = {0, 1, 3, 6};
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].index = indexes[i];
        jobs[i].target = targets[i];
    }
    // With four threads, entries 0 and 3 both target a/one.txt. The later job's content must still
    // be the one left.
    EXPECT_EQ(-1, updater::UnzipZipEntries(h, jobs, 4));
    CloseZipFile(h);
    // "one again" is entry 3's content, which shows that the later job won.
    EXPECT_EQ("one again", ReadFile(out.Path("a/one.txt")));
    EXPECT_EQ(50000u, ReadFile(out.Path("a/two.bin")).size());
    EXPECT_EQ("stored", ReadFile(out.Path("e.txt")));
}

// An Info-ZIP archive (with its own "UT" and Unix blocks) read from memory
// and from an open file handle gives the same entries as from its name.
TEST_F(ZipFront, SourcesNameMemoryAndHandleAgree) {
    // The archive is made with the zip tool at test time, so its extra blocks are whatever that
    // tool writes.
    ScratchDir src("zipsrc");
    testsupport::WriteFile(src.Path("tree/a.txt"), "alpha");
    testsupport::WriteFile(src.Path("tree/sub/b.txt"), std::string(100000, 'b'));
    ASSERT_EQ(0, luntest::Run({"zip", "-q", "-r", "cli.zip", "tree"}, src.Path()));
    const std::string bytes = ReadFile(src.Path("cli.zip"));
    // The handle is opened for reading, and read sharing allows it to sit alongside the other two
    // opens of the same file.
    HANDLE file = CreateFileA(src.Path("cli.zip").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // All three sources must give the same four entries. The memory source is given the byte
    // count, and the handle source is given 0 as its size.
    ZipHandle* handles[] = {
        OpenZipFile(src.Path("cli.zip").c_str(), nullptr),
        OpenZipGeneral(bytes.data(), static_cast<unsigned>(bytes.size()), ZIP_KIND_MEMORY, nullptr),
        OpenZipGeneral(file, 0, ZIP_KIND_HANDLE, nullptr),
    };
    for (ZipHandle* h : handles) {
        ASSERT_NE(nullptr, h);
        ScratchDir out("zipsrcout");
        SetZipBaseDir(h, out.Path().c_str());
        ZipEntryInfo e;
        ASSERT_EQ(ZR_OK, GetZipEntry(h, -1, &e));
        ASSERT_EQ(4, e.index);  // tree/, tree/a.txt, tree/sub/, tree/sub/b.txt
        // Going from the last entry to the first makes each look-up move backwards through the
        // directory.
        for (int i = e.index - 1; i >= 0; --i) {  // backwards: each look-up goes back
            ZipEntryInfo entry;
            ASSERT_EQ(ZR_OK, GetZipEntry(h, i, &entry));
            ASSERT_EQ(ZR_OK, UnzipZipEntry(h, i, entry.name)) << entry.name;
        }
        EXPECT_EQ("alpha", ReadFile(out.Path("tree/a.txt")));
        EXPECT_EQ(std::string(100000, 'b'), ReadFile(out.Path("tree/sub/b.txt")));
        // Index 4 equals the count and -2 is below the -1 count request, so both are out of range.
        EXPECT_EQ(ZR_ARGS, GetZipEntry(h, 4, &e));
        EXPECT_EQ(ZR_ARGS, GetZipEntry(h, -2, &e));
        EXPECT_EQ(ZR_OK, CloseZipFile(h));
    }
    // The raw handle is closed only after every ZipHandle built on it has been closed.
    CloseHandle(file);
    EXPECT_EQ(ZR_ARGS, CloseZipFile(nullptr));
    // A ZipHandle built by hand, not returned by an open call, is reported as ZR_NOTOPEN instead
    // of being closed.
    ZipHandle other{2, nullptr};
    EXPECT_EQ(ZR_NOTOPEN, CloseZipFile(&other));
    ZipEntryInfo e;
    EXPECT_EQ(ZR_ARGS, GetZipEntry(nullptr, 0, &e));
}

}  // namespace
