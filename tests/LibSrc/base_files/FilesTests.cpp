// ZFile, the text tables, ZTextList and the file functions.
#include "Base/FileUtil.h"
#include "Base/ZExcelTable.h"
#include "Base/ZFile.h"
#include "Base/ZTextList.h"
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using testutil::Exists;
using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

static_assert(!std::is_copy_constructible_v<ZFile> && !std::is_copy_assignable_v<ZFile>);
static_assert(!std::is_copy_constructible_v<ZExcelTXT> && !std::is_copy_assignable_v<ZExcelTXT>);
static_assert(!std::is_copy_constructible_v<ZExcelTable> && !std::is_copy_assignable_v<ZExcelTable>);
static_assert(!std::is_copy_constructible_v<ZTextList> && !std::is_copy_assignable_v<ZTextList>);

namespace {

// The text of the last line of debug.log, after "N: thread: ".
std::string LastLogText() {
    // Reads the engine's debug.log from the current directory; an absent or empty log gives "(no
    // log)".
    std::string log = ReadBytes("debug.log");
    if (log.empty()) return "(no log)";
    // Dropping the final newline lets rfind find the break before the last line; with a single
    // line, rfind gives npos, npos + 1 wraps to 0, and the whole text is taken.
    log.pop_back();  // the final '\n'
    std::string line = log.substr(log.rfind('\n') + 1);
    // Skips two ": " separators: for "3: 12: open x" the second one is at 5, so "open x" is
    // returned; with fewer than two, the whole line comes back.
    size_t second = line.find(": ", line.find(": ") + 2);
    return second == std::string::npos ? line : line.substr(second + 2);
}

}  // namespace

TEST(ZFile, ModesSharingAndSeeking) {
    ScopedTempDir dir;
    ZFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(nullptr, 0), 0u);  // closed: nothing happens

    // Mode 1 on a file that does not exist returns 1 and logs the mode with the system error code.
    EXPECT_EQ(f.Open("missing.bin", 1), 1);
    EXPECT_EQ(LastLogText(), "open missing.bin error, mode=1, lasterror = 2:invalid point!");
    // Mode 7 also returns 1.
    EXPECT_EQ(f.Open("x.bin", 7), 1);

    // Mode 2 creates the missing file for writing.
    ASSERT_EQ(f.Open("data.bin", 2), 0);
    EXPECT_EQ(f.Write("0123456789", 10), 10u);
    f.Close();
    // A second Close on a closed ZFile is allowed.
    f.Close();
    EXPECT_EQ(ReadBytes("data.bin"), "0123456789");

    // The upper-case name still opens data.bin, so file names are matched without regard to case.
    ASSERT_EQ(f.Open("DATA.BIN", 3), 0);  // open always keeps the contents
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetSize(), 10u);
    struct Seek {
        LONG offset;
        int from;
        DWORD position;
    } seeks[] = {
        {2, ZFILE_BEGIN, 2}, {3, ZFILE_CURRENT, 5}, {1, 9, 6},  // any other origin: current
        {-1, ZFILE_END, 9},  {0, ZFILE_BEGIN, 0},
    };
    for (const Seek& s : seeks) {
        // Seek returns the new position: -1 from the end of 10 bytes gives 9.
        EXPECT_EQ(f.Seek(s.offset, static_cast<ZFILE_SEEKFROM>(s.from)), s.position);
        EXPECT_EQ(f.GetFilePointer(), s.position);
    }
    // A seek before the start returns 0xFFFFFFFF and leaves the pointer where it was, here 0.
    EXPECT_EQ(f.Seek(-1, ZFILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(f.GetFilePointer(), 0u);
    char buffer[4] = {};
    EXPECT_EQ(f.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    // Modes 2 and 3 share nothing: a second open fails with the sharing error.
    ZFile second;
    EXPECT_EQ(second.Open("data.bin", 1), 1);
    EXPECT_EQ(LastLogText(), "open data.bin error, mode=1, lasterror = 32:invalid point!");
    f.Close();
    // Once f has closed the file, the same mode-1 open succeeds.
    EXPECT_EQ(second.Open("data.bin", 1), 0);
    // Reopening an open ZFile closes the old file first.
    EXPECT_EQ(second.Open("data.bin", 3), 0);
    // second now holds the file in mode 3, so f's mode-1 open is refused.
    EXPECT_EQ(f.Open("data.bin", 1), 1);
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct TableCase {
    const char* title;
    std::string bytes;
    // The width is the expected column count of the table; it is not compared when rows is empty.
    int width;
    Rows rows;  // rows.size() is the height
};

void ExpectTable(const ZExcelTable& t, const TableCase& c) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(t.GetRow(), static_cast<int>(c.rows.size()));
    // An empty table has no width worth comparing, so only its row count is checked.
    if (c.rows.empty()) return;
    ASSERT_EQ(t.GetWidth(), c.width);
    for (int y = 0; y < t.GetRow(); ++y) {
        for (int x = 0; x < t.GetWidth(); ++x) {
            const char* cell = t.GetData(x, y);
            ASSERT_NE(cell, nullptr) << x << "," << y;
            EXPECT_EQ(std::string(cell), c.rows[y][x]) << x << "," << y;
        }
    }
}

// Expected tables for the loader. The first row sets the width, and later rows are cut to it or
// padded with empty cells ("c d e f" keeps c and d; "g" gets an empty second cell). A CR or CR LF
// ends a row, but LF alone never does. A last line with no line end is dropped, and a NUL ends the
// text.
const TableCase kTables[] = {
    {"CR LF 2x2", "a\tb\r\nc\td\r\n", 2, {{"a", "b"}, {"c", "d"}}},
    {"last line without CR LF", "a\tb\r\nc\td", 2, {{"a", "b"}}},
    {"LF-only line ends", "a\tb\nc\td\n", 0, {}},
    {"empty cells", "a\t\tc\r\n\t\t\r\n", 3, {{"a", "", "c"}, {"", "", ""}}},
    {"later row wider than the first", "a\tb\r\nc\td\te\tf\r\ng\r\n", 2, {{"a", "b"}, {"c", "d"}, {"g", ""}}},
    {"lone CR at the end", "a\tb\r\nc\r", 2, {{"a", "b"}, {"c", ""}}},
    {"CR without LF inside", "a\rb\tc\r\nd\r\n", 1, {{"a"}, {"b"}, {"d"}}},
    {"only a CR", "\r", 1, {{""}}},
    {"empty file", "", 0, {}},
    {"GBK bytes in cells", "\xD6\xD0\xCE\xC4\t\xB4\xF3\r\n\xCC\xFC\t\x81\x41\r\n", 2,
     {{"\xD6\xD0\xCE\xC4", "\xB4\xF3"}, {"\xCC\xFC", "\x81\x41"}}},
    {"NUL inside ends the text", std::string("a\tb\r\nc\0d\r\n", 10), 2, {{"a", "b"}}},
};

}  // namespace

// Bytes held in memory read like a file: the same positions, short reads
// at the end, refused seeks before the start, and nothing written.
TEST(ZFile, MemoryFilesReadLikeDiskFiles) {
    const char bytes[] = "0123456789";
    ZFile f;
    // Opens the ten digits without the terminating NUL, so the size is 10.
    ASSERT_EQ(0, f.OpenMemory(bytes, 10));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(10u, f.GetSize());
    char buf[8] = {};
    EXPECT_EQ(4u, f.Read(buf, 4));
    EXPECT_EQ(std::string("0123"), std::string(buf, 4));
    EXPECT_EQ(2u, f.Seek(-2, ZFILE_CURRENT));
    // From position 2, a move of -3 would go before the start: it is refused with 0xFFFFFFFF and
    // the pointer stays at 2.
    EXPECT_EQ(0xFFFFFFFFu, f.Seek(-3, ZFILE_CURRENT));
    EXPECT_EQ(2u, f.GetFilePointer());
    EXPECT_EQ(7u, f.Seek(-3, ZFILE_END));
    // Only 3 bytes remain after position 7, so the 8-byte read comes back short.
    EXPECT_EQ(3u, f.Read(buf, 8));
    EXPECT_EQ(std::string("789"), std::string(buf, 3));
    EXPECT_EQ(0u, f.Read(buf, 8));
    // A seek past the end is accepted and reported as 12, but reads there return nothing.
    EXPECT_EQ(12u, f.Seek(12, ZFILE_BEGIN));
    EXPECT_EQ(0u, f.Read(buf, 1));
    // A memory file refuses writes and reports 0 bytes written.
    EXPECT_EQ(0u, f.Write("x", 1));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(0u, f.Read(buf, 1));
    // A null buffer opens as an empty file, whatever size is given.
    ASSERT_EQ(0, f.OpenMemory(nullptr, 5));
    EXPECT_EQ(0u, f.GetSize());
}

TEST(ZExcelTable, FixturesFromFilesAndMemory) {
    ScopedTempDir dir;
    for (const TableCase& c : kTables) {
        WriteBytes("table.txt", c.bytes);
        // The file was written in lower case, yet the upper-case name finds it.
        ZExcelTable fromFile("TABLE.TXT");
        ExpectTable(fromFile, c);
        ZExcelTable fromMemory;
        // The same bytes loaded from memory must yield the same table as the file.
        fromMemory.LoadMemory(c.bytes.data(), c.bytes.size(), c.title);
        ExpectTable(fromMemory, c);
    }
}

TEST(ZExcelTable, FindsRowsByteForByteAndStaysInside) {
    ScopedTempDir dir;
    WriteBytes("t.txt", "a\tb\r\nc\td\r\n\xCC\xFC\t\x81\x41\r\n");
    ZExcelTable t("t.txt");
    struct Case {
        int column;
        const char* text;
        int row;
    } cases[] = {
        {0, "c", 1}, {1, "b", 0}, {0, "x", -1}, {0, "C", -1},  // bytes, not case-insensitive
        {0, "\xCC\xFC", 2}, {1, "\x81\x61", -1}, {1, "\x81\x41", 2},
        {2, "a", -1}, {-1, "a", -1}, {0, nullptr, -1},
    };
    // Find_Y compares the bytes exactly and returns the row index; a column outside the table, a
    // null text or no match all give -1.
    for (const Case& c : cases) EXPECT_EQ(t.Find_Y(c.column, c.text), c.row) << c.column << " " << (c.text ? c.text : "");
    // Outside the table: an empty scratch cell, never a stray pointer.
    EXPECT_STREQ(t.GetData(5, 0), "");
    EXPECT_STREQ(t.GetData(0, 99), "");

    // Loading again from a file that is gone leaves no cell pointing into
    // the text the table held before (ASan reports a use after free here).
    ZExcelTable reloaded("t.txt");
    reloaded.Load("gone.txt");
    EXPECT_EQ(reloaded.GetRow(), 0);
    // After a failed load, GetData returns null, unlike the empty string it returns outside a
    // loaded table.
    EXPECT_EQ(reloaded.GetData(0, 0), nullptr);

    ZExcelTable missing("missing.txt");
    EXPECT_EQ(missing.GetRow(), 0);
    EXPECT_EQ(missing.Find_Y(0, "a"), -1);
    // A missing file logs twice: first the open failure, then the empty-table notice, which is the
    // last line.
    EXPECT_EQ(LastLogText(), "ZExcelTable::InitTable() height == 0!");
    EXPECT_NE(ReadBytes("debug.log").find("ZExcelTXT::Load(missing.txt) open file fail!"), std::string::npos);
}

// Release gives the memory back before the object goes; the object stays
// usable and loads again from scratch.
TEST(ZExcelTable, ReleaseFreesTheTableAndItLoadsAgain) {
    ScopedTempDir dir;
    const TableCase table = {"reloaded", "a\tb\r\nc\td\r\n", 2, {{"a", "b"}, {"c", "d"}}};
    WriteBytes("t.txt", table.bytes);
    ZExcelTable t("t.txt");
    ExpectTable(t, table);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        t.Release();
        EXPECT_EQ(t.GetRow(), 0);
        EXPECT_EQ(t.GetCol(), 0);
        EXPECT_STREQ(t.GetName(), "");
        EXPECT_EQ(t.Find_Y(0, "c"), -1);
        // Release must clear every cell pointer, not only the counts, so no cell can still point
        // into the freed text.
        EXPECT_EQ(t.GetData(0, 0), nullptr) << "no cell points into the freed text";
        // Saving a released table succeeds and writes an empty file.
        ASSERT_EQ(t.Save("empty.txt"), 0);
        EXPECT_EQ(ReadBytes("empty.txt"), "");
        t.Release();  // twice is harmless

        if (round == 0) {
            // The first round reloads from the file and the second from memory, so both paths are
            // shown to work after a Release.
            ASSERT_EQ(t.Load("t.txt"), 0);
        } else {
            ASSERT_EQ(t.LoadMemory(table.bytes.data(), table.bytes.size(), "mem"), 0);
        }
        ExpectTable(t, table);
        EXPECT_EQ(t.Find_Y(0, "c"), 1);
    }
    // The destructor releases the reloaded table once more.
}

TEST(ZExcelTable, ASmallFileCannotAskForAHugeTable) {
    ScopedTempDir dir;
    // 16,000 TABs in the first row and 16,000 line ends: 256 million cells
    // (2 GiB of cell pointers) from 32 KB.
    std::string bytes(16000, '\t');
    bytes += std::string(16000, '\r');
    ZExcelTable t;
    t.LoadMemory(bytes.data(), bytes.size(), "huge");
    // The loader refuses the whole table, leaving no rows, and the log names InitTable as the step
    // that failed.
    EXPECT_EQ(t.GetRow(), 0);
    EXPECT_EQ(t.Find_Y(0, ""), -1);
    EXPECT_EQ(LastLogText(), "ZExcelTable::InitTable() fail!");
}

TEST(ZExcelTable, SaveWritesTheCellsRowByRow) {
    ScopedTempDir dir;
    WriteBytes("in.txt", "a\tb\r\nc\td\te\r\ng\r\n");
    ZExcelTable t("in.txt");
    char changed[] = "B";
    char* cell = changed;
    // Replaces column 1 of row 0 with "B" before the save.
    t.SetData(1, 0, cell);
    ASSERT_EQ(t.Save("out.txt"), 0);
    // Save writes each row at the table width of 2, with a TAB between cells and CR LF after each
    // row: "e" was already cut at load, and "g" gets an empty second cell, hence "g\t".
    EXPECT_EQ(ReadBytes("out.txt"), "a\tB\r\nc\td\r\ng\t\r\n");

    ZExcelTable reloaded("out.txt");
    ExpectTable(reloaded, {"saved", "", 2, {{"a", "B"}, {"c", "d"}, {"g", ""}}});
    ASSERT_EQ(reloaded.Save("again.txt"), 0);
    // Saving what was loaded from a saved file gives the same bytes, so the format is stable over
    // a round trip.
    EXPECT_EQ(ReadBytes("again.txt"), ReadBytes("out.txt"));

    // The directory nodir does not exist, so Save cannot open the path and returns ZFAIL.
    EXPECT_EQ(t.Save("nodir\\out.txt"), ZFAIL);
    EXPECT_EQ(LastLogText(), "ZExcelTXT::Save(nodir\\out.txt) open file fail!");
}

TEST(ZTextList, OperationsKeepOrderAndReuseSlots) {
    enum class Op { Add, DelText, DelIndex, Remove, Clear };
    struct Step {
        Op op;
        const char* text;
        int a, b;
        int result;  // Add's return value
        std::vector<std::string> after;
    } steps[] = {
        {Op::Add, "a", 0, 0, 0, {"a"}},
        {Op::Add, "b", 0, 0, 1, {"a", "b"}},
        {Op::Add, "c", 0, 0, 2, {"a", "b", "c"}},
        {Op::DelText, "b", 0, 0, 0, {"a", "c"}},
        {Op::DelText, "zz", 0, 0, 0, {"a", "c"}},
        {Op::Add, "d", 0, 0, 2, {"a", "c", "d"}},
        {Op::Add, "longer than a slot", 0, 0, 3, {"a", "c", "d", "longer "}},
        {Op::Add, "full", 0, 0, 4, {"a", "c", "d", "longer "}},  // returns the capacity
        {Op::DelIndex, nullptr, 0, 0, 0, {"c", "d", "longer "}},
        {Op::DelIndex, nullptr, 3, 0, 0, {"c", "d", "longer "}},   // past the used entries
        {Op::DelIndex, nullptr, -1, 0, 0, {"c", "d", "longer "}},
        {Op::Remove, nullptr, 1, 9, 0, {"c"}},                     // count clamped
        {Op::Remove, nullptr, 5, 1, 0, {"c"}},
        {Op::Add, nullptr, 0, 0, 1, {"c", ""}},
        {Op::Clear, nullptr, 0, 0, 0, {}},
    };
    // Four entries with 8-byte slots, so "longer than a slot" keeps its first 7 bytes plus the
    // terminator; an Add to a full list returns the capacity, 4.
    ZTextList list(4, 8);
    EXPECT_EQ(list.GetMaxCount(), 4);
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(s.op) << " " << (s.text ? s.text : "") << " " << s.a);
        switch (s.op) {
        case Op::Add: EXPECT_EQ(list.Add(s.text), s.result); break;
        case Op::DelText: list.Del(s.text); break;
        case Op::DelIndex: list.Del(s.a); break;
        case Op::Remove: list.Remove(s.a, s.b); break;
        case Op::Clear: list.Clear(); break;
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(s.after.size()));
        for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(std::string(list.GetData(i)), s.after[i]) << i;
        // The position one past the last used entry reads as null.
        EXPECT_EQ(list.GetData(list.GetCount()), nullptr);
        EXPECT_EQ(list.IsFull(), list.GetCount() == 4);
    }

    // Remove(1, 2) on six entries leaves 0, 3, 4, 5, and the freed slots
    // are the ones the next adds fill.
    ZTextList six(6, 4);
    for (const char* t : {"0", "1", "2", "3", "4", "5"}) six.Add(t);
    char* slot1 = six.GetData(1);
    char* slot2 = six.GetData(2);
    // Remove moves later entries down but keeps the freed slot buffers, and the next Adds fill
    // them in order.
    six.Remove(1, 2);
    ASSERT_EQ(six.GetCount(), 4);
    EXPECT_STREQ(six.GetData(0), "0");
    EXPECT_STREQ(six.GetData(1), "3");
    EXPECT_STREQ(six.GetData(3), "5");
    EXPECT_EQ(six.Add("x"), 4);
    EXPECT_EQ(six.GetData(4), slot1);
    EXPECT_EQ(six.Add("y"), 5);
    EXPECT_EQ(six.GetData(5), slot2);

    // A zero or negative count or length, or a size too large to allocate, leaves a list of
    // capacity 0 that is full from the start and answers Add with 0.
    for (auto [count, length] : {std::pair{0, 8}, {4, 0}, {-1, 8}, {1 << 30, 1 << 30}}) {
        ZTextList refused(count, length);
        EXPECT_EQ(refused.GetMaxCount(), 0);
        EXPECT_EQ(refused.Add("x"), 0);
        EXPECT_TRUE(refused.IsFull());
    }
}

TEST(FileFunctions, HasFileDelFileExAndRename) {
    ScopedTempDir dir;
    std::filesystem::create_directories("Sub/dir.tmp");
    WriteBytes("Sub/a.tmp", "");
    WriteBytes("Sub/B.TMP", "");
    WriteBytes("Sub/keep.txt", "");
    WriteBytes("top.tmp", "");
    struct Has {
        const char* name;
        bool found;
    } has[] = {
        {"top.tmp", true},   {"TOP.TMP", true}, {"sub", true},         {"sub\\dir.tmp", true},
        {"*.tmp", true},     {"sub\\*.txt", true}, {"missing", false}, {"sub\\*.bin", false},
        {"nodir\\*", false},
    };
    // HasFile matches names without regard to case, accepts backslash separators and * patterns,
    // and counts directories as found; a pattern in a missing directory finds nothing.
    for (const Has& h : has) EXPECT_EQ(HasFile(h.name), h.found) << h.name;

    // The pattern matches files without regard to case, so B.TMP is deleted too.
    Ostrel3::DelFileEx("SUB\\*.tmp");
    EXPECT_FALSE(Exists("Sub/a.tmp"));
    EXPECT_FALSE(Exists("Sub/B.TMP"));
    EXPECT_TRUE(Exists("Sub/keep.txt"));
    EXPECT_TRUE(Exists("Sub/dir.tmp"));  // directories are not deleted
    EXPECT_TRUE(Exists("top.tmp"));      // only the pattern's directory
    // A pattern in a missing directory deletes nothing.
    Ostrel3::DelFileEx("nothing\\*.x");

    WriteBytes("a.txt", "A");
    WriteBytes("b.txt", "B");
    Ostrel3::RenameFile("a.txt", "b.txt");  // never replaces
    EXPECT_EQ(ReadBytes("a.txt"), "A");
    EXPECT_EQ(ReadBytes("b.txt"), "B");
    // Rename moves a file into another directory, finding A.TXT and sub regardless of case.
    Ostrel3::RenameFile("A.TXT", "sub\\c.txt");
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(ReadBytes("Sub/c.txt"), "A");
    Ostrel3::DelFile("SUB\\C.TXT");
    EXPECT_FALSE(Exists("Sub/c.txt"));
    // Deleting a name that does not exist is accepted quietly.
    Ostrel3::DelFile("never-there.txt");
}
