// The process log, the result-code helpers, the line log and the clock
// readings of the engine.
#include "Base/LogFile.h"
#include "Base/ZDebug.h"
#include "Base/ZDebugInternal.h"
#include "platform/Clock.h"
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

struct LogLine {
    int number = 0;
    unsigned long thread = 0;
    std::string text;
};

// "N: thread: text" lines of debug.log; a line that does not parse fails.
std::vector<LogLine> ReadLog() {
    std::vector<LogLine> lines;
    std::istringstream in(ReadBytes("debug.log"));
    std::string line;
    while (std::getline(in, line)) {
        LogLine l;
        int consumed = 0;
        if (sscanf(line.c_str(), "%d: %lu: %n", &l.number, &l.thread, &consumed) != 2 || consumed == 0) {
            ADD_FAILURE() << "malformed line: " << line;
            continue;
        }
        l.text = line.substr(static_cast<size_t>(consumed));
        lines.push_back(l);
    }
    return lines;
}

std::string LastText() {
    std::vector<LogLine> lines = ReadLog();
    return lines.empty() ? std::string("(no line)") : lines.back().text;
}

// Each test starts as a freshly loaded library would: the next line is 1.
class ProcessLogTest : public ::testing::Test {
protected:
    void SetUp() override { Ostrel3::detail::ResetProcessLog(); }
    ScopedTempDir m_dir;
};

}  // namespace

TEST_F(ProcessLogTest, FirstLineTruncatesThenLinesAppendInOrder) {
    WriteBytes("debug.log", "left over from an earlier run\n");
    Debug("first");
    OutputLog("second %d", 2);
    Debug("third");
    std::vector<LogLine> lines = ReadLog();
    ASSERT_EQ(lines.size(), 3u);
    const char* texts[] = {"first", "second 2", "third"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].number, i + 1);
        EXPECT_EQ(lines[i].thread, GetCurrentThreadId());
        EXPECT_EQ(lines[i].text, texts[i]);
    }
}

TEST_F(ProcessLogTest, PercentInTheTextIsWrittenAsItStands) {
    Debug("%s", "100% sure %d %s %n");
    EXPECT_EQ(LastText(), "100% sure %d %s %n");
    Debug("50%%");
    EXPECT_EQ(LastText(), "50%");
    ZRet(2, "%s", "rate 5%");
    EXPECT_EQ(LastText(), "rate 5%:invalid param!");
}

TEST_F(ProcessLogTest, EightThreadsWriteWholeLinesWithUniqueNumbers) {
    constexpr int kThreads = 8, kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Debug("worker %d line %d %s", t, i, std::string(40, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();

    std::vector<LogLine> lines = ReadLog();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<int> numbers;
    std::set<std::pair<int, int>> seen;
    for (const LogLine& l : lines) {
        numbers.insert(l.number);
        int t = -1, i = -1;
        char tail[64] = {};
        ASSERT_EQ(sscanf(l.text.c_str(), "worker %d line %d %63s", &t, &i, tail), 3) << l.text;
        EXPECT_EQ(std::string(tail), std::string(40, static_cast<char>('a' + t))) << l.text;
        seen.emplace(t, i);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kThreads * kLines);
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(ProcessLogTest, ResultCodeTables) {
    // GBK of the Chinese suffixes, as the log holds them.
    const std::string kUndefined = ":\xCE\xB4\xB6\xA8\xD2\xE5\xB5\xC4\xB4\xED\xCE\xF3!";       // 未定义的错误
    const std::string kNoHardware = ":\xC3\xBB\xD3\xD0\xCF\xE0\xD3\xA6" "DirectDraw\xD3\xB2\xBC\xFE!";  // 没有相应DirectDraw硬件
    const std::string kAddressInUse = ":\xB5\xD8\xD6\xB7\xB6\xCB\xBF\xDA\xB1\xBB\xD5\xBC\xD3\xC3";  // 地址端口被占用
    const std::string kBadAddress = ":\xB5\xD8\xD6\xB7\xB2\xBB\xBA\xCF\xB7\xA8";  // 地址不合法

    enum class Fn { Z, DX, WSA };
    struct Case {
        Fn fn;
        int32 code;
        int lastError;     // the thread's socket error before the call (WSARet)
        const char* line;  // null: nothing is logged
        std::string suffix;
    } cases[] = {
        {Fn::Z, 0, 0, nullptr, ""},
        {Fn::Z, 1, 0, "m", ":invalid point!"},
        {Fn::Z, 5, 0, "m", ":file read error!"},
        {Fn::Z, 10, 0, "m", ":socket error!"},
        {Fn::Z, 11, 0, "m", ""},
        {Fn::Z, -1, 0, "m", ""},  // compared unsigned: past the table
        {Fn::Z, static_cast<int32>(0x80004005u), 0, "m", ""},
        {Fn::DX, 0, 0, nullptr, ""},
        {Fn::DX, static_cast<int32>(0x887601AEu), 0, "m", ":Surface busy!"},
        {Fn::DX, static_cast<int32>(0x88760233u), 0, "m", kNoHardware},
        {Fn::DX, static_cast<int32>(0x80004005u), 0, "m", kUndefined},
        {Fn::DX, 1, 0, "m", ":Other DirectX Errors!"},
        {Fn::DX, -1, 0, "m", ":Other DirectX Errors!"},
        {Fn::WSA, 0, 10048, nullptr, ""},
        {Fn::WSA, 1, 10048, "m", kAddressInUse},
        {Fn::WSA, -1, 10049, "m", kBadAddress},
        {Fn::WSA, 10054, 10061, "m", ":WSAECONNREFUSED"},  // the thread's error decides, not the code
        {Fn::WSA, 7, 10093, "m", ":WSA not inited!"},
        {Fn::WSA, 7, 42, "m", ":other error!"},
    };
    int expectedLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.fn) << " code " << c.code << " error " << c.lastError);
        WSASetLastError(c.lastError);
        int32 result = c.fn == Fn::Z ? ZRet(c.code, "%s", "m") : c.fn == Fn::DX ? DXRet(c.code, "%s", "m")
                                                                                  : WSARet(c.code, "%s", "m");
        EXPECT_EQ(result, c.code);
        if (c.line) ++expectedLines;
        std::vector<LogLine> lines = ReadLog();
        ASSERT_EQ(static_cast<int>(lines.size()), expectedLines);
        if (c.line) {
            EXPECT_EQ(lines.back().text, std::string(c.line) + c.suffix);
        }
    }

    // Another thread's socket error is its own.
    WSASetLastError(10061);
    std::thread([] {
        WSASetLastError(10054);
        WSARet(1, "worker");
    }).join();
    EXPECT_EQ(LastText(), "worker:WSAECONNRESET");
}

TEST_F(ProcessLogTest, OverLongMessagesAreCutNotOverflowed) {
    const std::string huge(5000, 'x');
    Debug("%s", huge.c_str());
    EXPECT_EQ(LastText(), std::string(1023, 'x'));
    OutputLog("%s%s", huge.c_str(), huge.c_str());
    EXPECT_EQ(LastText(), std::string(1023, 'x'));
    ZRet(1, "%s", huge.c_str());
    EXPECT_EQ(LastText(), std::string(255, 'x') + ":invalid point!");
    DXRet(static_cast<int32>(0x8876021Cu), "%s", huge.c_str());
    EXPECT_EQ(LastText().size(), 255u + 101u);

    char small[8];
    EXPECT_EQ(_format_str(small, sizeof small, "%s-%d", "abcdef", 12345), 7);
    EXPECT_STREQ(small, "abcdef-");
    EXPECT_EQ(_format_str(small, sizeof small, "%d", 42), 2);
    EXPECT_STREQ(small, "42");
}

TEST(LogFile, ByteLayoutAndTheTrailingNul) {
    ScopedTempDir dir;
    using namespace std::string_literals;
    Ostrel3::LogFile log("line.log");
    EXPECT_TRUE(log.IsInited());
    log.Output("a");
    log.Output("b");
    EXPECT_EQ(ReadBytes("line.log"), "0 : a\r\n1 : b\r\n\0"s);

    // A file the log did not write keeps its last byte.
    WriteBytes("foreign.log", "keep");
    Ostrel3::LogFile foreign("FOREIGN.LOG");
    foreign.Output("x");
    foreign.Output("y");
    EXPECT_EQ(ReadBytes("foreign.log"), "keep0 : x\r\n1 : y\r\n\0"s);

    // Numbering restarts with Clear and SetFile, not with a new object.
    log.Clear();
    EXPECT_EQ(ReadBytes("line.log"), "");
    log.Output("c");
    Ostrel3::LogFile again("line.log");
    again.Output("d");
    EXPECT_EQ(ReadBytes("line.log"), "0 : c\r\n0 : d\r\n\0"s);
    again.SetFile("other.log");
    again.Output("e");
    EXPECT_EQ(ReadBytes("other.log"), "0 : e\r\n\0"s);

    Ostrel3::LogFile unnamed("");
    EXPECT_FALSE(unnamed.IsInited());
    unnamed.Output("nowhere");

    // Names longer than the old 256-byte field are kept whole.
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(deep);
    std::string longName = deep + "/" + std::string(60, 'f') + ".log";
    Ostrel3::LogFile longLog(longName.c_str());
    longLog.Output("long");
    EXPECT_EQ(ReadBytes(longName), "0 : long\r\n\0"s);
}

TEST(LogFile, TimeStampsAndAppDataUseTheClockAndTheProcessRecord) {
    ScopedTempDir dir;
    using namespace std::string_literals;
    platform::ScopedManualClock clock;
    // 2026-01-01 13:05:09 UTC, shown eight hours ahead in local time.
    clock->SetUtcMs(1767225600000 + (13 * 3600 + 5 * 60 + 9) * 1000LL);
    clock->SetLocalOffsetSeconds(8 * 3600);
    Ostrel3::LogFile log("time.log");
    log.Output_Time("t");
    EXPECT_EQ(ReadBytes("time.log"), "0 : -= 2026-1-1 21::5::9 =- t\r\n\0"s);

    Ostrel3::AppData* app = Ostrel3::GetAppData();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, Ostrel3::GetAppData());
    EXPECT_STREQ(app->log.GetFile(), "output.log");
    int marker = 0;
    EXPECT_EQ(Ostrel3::GetMyAppData(), nullptr);
    Ostrel3::SetMyAppData(&marker);
    EXPECT_EQ(Ostrel3::GetMyAppData(), &marker);
    Ostrel3::SetMyAppData(nullptr);
}

TEST(SysTime, ReadsUtcFromThePlatformClock) {
    platform::ScopedManualClock clock;
    clock->SetLocalOffsetSeconds(8 * 3600);  // local time must not matter
    struct Case {
        int64_t utcMs;
        uint16 packed;
        ZSYSDATE date;
    } cases[] = {
        {1767225600000 + (13 * 3600 + 5 * 60) * 1000LL, 0x050D, {2026, 1, 1, 4}},
        {1767225600000 - 1000, 0x3B17, {2025, 12, 31, 3}},  // 23:59:59 the day before
        {951782400000, 0x0000, {2000, 2, 29, 2}},            // a leap day, midnight
    };
    for (const Case& c : cases) {
        clock->SetUtcMs(c.utcMs);
        EXPECT_EQ(GetSysTime(), c.packed) << c.utcMs;
        ZSYSDATE d{};
        GetSysDate(d);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.week, c.date.week);
    }
}

namespace {

size_t CountTexts(const std::vector<LogLine>& lines, const std::string& text) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace

// A server that makes the client log the same line without end, or a new
// line for every message, may not fill the disk: the log keeps the first
// lines of a text, the first of a burst, and says how many it dropped.
TEST_F(ProcessLogTest, RepeatedAndFloodingLinesAreRateLimitedAndCounted) {
    platform::ScopedManualClock clock;

    // The same text: a thousand a minute, then one line with the count when
    // the minute is over.
    for (int i = 0; i < 5000; ++i) Debug("ZList::Add() fail!");
    std::vector<LogLine> lines = ReadLog();
    EXPECT_EQ(lines.size(), 1000u);
    EXPECT_EQ(CountTexts(lines, "ZList::Add() fail!"), 1000u);
    clock->Advance(60 * 1000);
    Debug("ZList::Add() fail!");
    lines = ReadLog();
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_EQ(lines[1000].text, "(4000 more lines like \"ZList::Add() fail!\" were not logged)");
    EXPECT_EQ(lines[1001].text, "ZList::Add() fail!");

    // Texts that all differ (a number in each): a burst of 20,000, then
    // nothing until the budget refills; the first line after says how many
    // went.
    Ostrel3::detail::ResetProcessLog();
    for (int i = 0; i < 22000; ++i) ZRet(ZFAIL, "record %d runs past the message", i);
    lines = ReadLog();
    EXPECT_EQ(lines.size(), 20000u);
    clock->Advance(1000);  // ten lines' worth
    for (int i = 0; i < 20; ++i) Debug("after %d", i);
    lines = ReadLog();
    ASSERT_EQ(lines.size(), 20011u);
    EXPECT_EQ(lines[20000].text, "(2000 lines were not logged: too many lines)");
    EXPECT_EQ(lines[20001].text, "after 0");
    EXPECT_EQ(lines.back().text, "after 9");
    // The numbering stays gapless: dropped lines take no number.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].number, static_cast<int>(i + 1));
}
