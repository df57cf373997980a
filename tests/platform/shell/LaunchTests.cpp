// Launching: programs by argument vector, never through a shell or PATH,
// and web addresses only as http/https through the opener.
#include "ShellTestSupport.h"

#include "platform/Kernel.h"
#include "platform/Process.h"
#include "platform/Shell.h"

#include <climits>

using shelltest::ReadFile;
using shelltest::TempFolder;
using shelltest::WaitForFile;
using shelltest::WriteRecorder;

namespace {

// Relative command lines and work directories resolve against the process directory, which this
// switches for one test and restores afterwards.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) {
        char buf[PATH_MAX];
        // If getcwd fails, m_previous stays empty, the destructor's chdir fails, and that failure
        // is recorded.
        if (getcwd(buf, sizeof buf)) m_previous = buf;
        EXPECT_EQ(0, chdir(dir.c_str()));
    }
    ~CurrentDir() {
        if (chdir(m_previous.c_str()) != 0) ADD_FAILURE();
    }

private:
    std::string m_previous;
};

TEST(SplitCommandLine, ProgramAndOneArgument) {
    struct Case {
        const char* line;
        const char* program;
        const char* argument;
    } cases[] = {
        {"Lunthe.exe KESTOVA hall", "Lunthe.exe", "KESTOVA hall"},
        {"  setup.exe", "setup.exe", ""},
        {"\"game dir\\setup.exe\"   -q  x", "game dir\\setup.exe", "-q  x"},
        {"\"unclosed quote", "unclosed quote", ""},
        {"", "", ""},
        {"prog\targ", "prog", "arg"},
    };
    // The cases show that quotes keep spaces and backslashes, leading blanks are dropped, only the
    // first separator is consumed ("-q  x" keeps both blanks), an unclosed quote runs to the end,
    // and a tab separates.
    for (const Case& c : cases) {
        platform::CommandLine parts = platform::SplitCommandLine(c.line);
        EXPECT_EQ(c.program, parts.program) << c.line;
        EXPECT_EQ(c.argument, parts.argument) << c.line;
    }
}

// Recorder scripts write argc, pwd and their argument to <path>.out and exit with 7.
TEST(CreateProcess, StartsByPathWithTheRestAsOneArgument) {
    TempFolder dir;
    WriteRecorder(dir / "lunthe");
    WriteRecorder(dir / "game dir/setup");
    std::filesystem::create_directories(dir / "work");
    CurrentDir cwd(dir.Path());

    struct Case {
        std::string line;
        const char* workDir;  // null: inherit
        std::string recorder;
        std::string expected;
    } cases[] = {
        {"Lunthe.exe  title with  blanks", nullptr, dir / "lunthe",
         "argc=1\npwd=" + dir.Path() + "\narg=title with  blanks\n"},
        {"lunthe", "work", dir / "lunthe", "argc=0\npwd=" + (dir / "work") + "\n"},
        {"\"GAME DIR\\Setup.exe\" a;touch pwned $(id) `id`", nullptr, dir / "game dir/setup",
         "argc=1\npwd=" + dir.Path() + "\narg=a;touch pwned $(id) `id`\n"},
        {dir / "lunthe" + " abs", nullptr, dir / "lunthe", "argc=1\npwd=" + dir.Path() + "\narg=abs\n"},
    };
    // The cases show ".exe" dropped and names matched regardless of case, backslashes read as
    // slashes, the rest passed verbatim as one argument, a relative work directory resolved
    // against the current one, and absolute paths accepted.
    for (Case& c : cases) {
        // A stale .out from an earlier case must not satisfy this one.
        std::filesystem::remove(c.recorder + ".out");
        PROCESS_INFORMATION info{};
        // CreateProcessA takes a writable buffer, so a copy of the line is passed.
        std::string line = c.line;
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.workDir, nullptr,
                                   &info))
            << c.line << " error " << GetLastError();
        EXPECT_GT(GetProcessId(info.hProcess), 0u);
        // Waiting for exit ensures the .out file is complete before it is read.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(7u, code);
        CloseHandle(info.hProcess);
        EXPECT_EQ(c.expected, ReadFile(c.recorder + ".out")) << c.line;
    }
    // The shell syntax in the third case reached the recorder as text and was never run.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(CreateProcess, RefusesWhatIsNotAProgramHere) {
    TempFolder dir;
    shelltest::WriteFile(dir / "notes.txt", "text", 0644);
    std::filesystem::create_directories(dir / "folder");
    CurrentDir cwd(dir.Path());
    struct Case {
        const char* line;
        DWORD error;
    } cases[] = {
        {"sh -c id", ERROR_FILE_NOT_FOUND},   // no PATH search
        {"missing.exe", ERROR_FILE_NOT_FOUND},
        {"nowhere\\setup.exe", ERROR_PATH_NOT_FOUND},
        {"notes.txt", ERROR_ACCESS_DENIED},   // not executable
        {"folder", ERROR_BAD_FORMAT},
        {"", ERROR_FILE_NOT_FOUND},
    };
    // There is no PATH search ("sh"); a missing folder gives PATH_NOT_FOUND, a non-executable file
    // ACCESS_DENIED, a directory BAD_FORMAT, and an empty line FILE_NOT_FOUND.
    for (const Case& c : cases) {
        std::string line = c.line;
        PROCESS_INFORMATION info{};
        EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
            << c.line;
        EXPECT_EQ(c.error, GetLastError()) << c.line;
    }
}

TEST(CreateProcess, ExitCodeWhileRunningAndAfterASignal) {
    TempFolder dir;
    // exec replaces the shell, so the pid killed below is sleep itself.
    shelltest::WriteFile(dir / "waiter", "#!/bin/sh\nexec sleep 1000\n", 0755);
    CurrentDir cwd(dir.Path());
    PROCESS_INFORMATION info{};
    char line[] = "waiter";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
    kill(static_cast<pid_t>(info.dwProcessId), SIGKILL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // A signal death reads as 128 plus the signal number: 128 + 9 = 137 for SIGKILL.
    EXPECT_EQ(128u + SIGKILL, code);
    CloseHandle(info.hProcess);
}

TEST(WinExec, StartsAndAnswersAsWindowsDoes) {
    TempFolder dir;
    WriteRecorder(dir / "hall");
    CurrentDir cwd(dir.Path());
    // Results above 31 mean success.
    EXPECT_GT(WinExec("Hall.exe", 5), 31u);
    ASSERT_TRUE(WaitForFile(dir / "hall.out"));
    EXPECT_EQ("argc=0\npwd=" + dir.Path() + "\n", ReadFile(dir / "hall.out"));
    // The failure code is returned as the value itself, 2, which is at most 31.
    EXPECT_EQ(static_cast<UINT>(ERROR_FILE_NOT_FOUND), WinExec("ntsd -c q -pn Hall.exe", 0));
    EXPECT_EQ(0u, WinExec(nullptr, 0));
}

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test installs a recorder as the opener, so an opened address lands in xdg-open.out;
        // the log is cleared so its size counts only this test's refusals.
        WriteRecorder(m_dir / "xdg-open");
        platform::SetUrlOpenerProgram(m_dir / "xdg-open");
        platform::ClearShellLog();
    }
    void TearDown() override { platform::SetUrlOpenerProgram(""); }
    std::string Opened() {
        // The output is removed after reading so the next call waits for fresh output; "(nothing)"
        // means none arrived in time.
        if (!WaitForFile(m_dir / "xdg-open.out")) return "(nothing)";
        std::string text = ReadFile(m_dir / "xdg-open.out");
        std::filesystem::remove(m_dir / "xdg-open.out");
        return text;
    }
    TempFolder m_dir;
};

TEST_F(ShellExecuteTest, WebAddressesGoToTheOpenerAsOneArgument) {
    // Query characters and an upper-case scheme are accepted, and each address is passed unchanged
    // as one argument.
    const char* urls[] = {"http://127.0.0.1/pay?a=1&b=2;x", "HTTPS://127.0.0.1:8443/login#frag"};
    for (const char* url : urls) {
        HINSTANCE r = ShellExecuteA(nullptr, "open", url, nullptr, nullptr, 5);
        EXPECT_GT(reinterpret_cast<intptr_t>(r), 32) << url;
        char cwd[PATH_MAX];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        EXPECT_EQ("argc=1\npwd=" + std::string(cwd) + "\narg=" + url + "\n", Opened()) << url;
    }
    // The wide call hands the address on in UTF-8.
    HINSTANCE r = ShellExecuteW(nullptr, u"open", u"http://127.0.0.1/\u5927\u5385", nullptr, nullptr, 3);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    // The escaped bytes are the UTF-8 form of the two characters in the wide address.
    EXPECT_NE(std::string::npos, Opened().find("arg=http://127.0.0.1/\xE5\xA4\xA7\xE5\x8E\x85\n"));
}

TEST_F(ShellExecuteTest, OtherSchemesAreRefusedAndLogged) {
    // Other schemes are refused, and so are http addresses holding a space or a newline.
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://127.0.0.1/x",
                             "http://127.0.0.1/a b", "http://127.0.0.1/\n"};
    for (const char* target : refused) {
        HINSTANCE r = ShellExecuteA(nullptr, "open", target, nullptr, nullptr, 5);
        EXPECT_LE(reinterpret_cast<intptr_t>(r), 32) << target;
    }
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "http://127.0.0.1/", nullptr, nullptr, 5)),
              32);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "xdg-open.out"));
    // Six refused targets plus the "print" verb give 7 log entries.
    EXPECT_EQ(std::size(refused) + 1, platform::ShellLog().size());
}

TEST_F(ShellExecuteTest, ProgramsWithParametersAndFolders) {
    WriteRecorder(m_dir / "game/setup");
    // Setup.exe resolves to game/setup, the parameters arrive as one argument, and the folder
    // becomes its working directory.
    HINSTANCE r = ShellExecuteA(nullptr, "open", (m_dir / "game/Setup.exe").c_str(), "/S /D=x", (m_dir / "game").c_str(), 3);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    ASSERT_TRUE(WaitForFile(m_dir / "game/setup.out"));
    EXPECT_EQ("argc=1\npwd=" + (m_dir / "game") + "\narg=/S /D=x\n", ReadFile(m_dir / "game/setup.out"));

    // A folder with a null verb goes to the opener with its path as the argument.
    r = ShellExecuteA(nullptr, nullptr, (m_dir / "game").c_str(), nullptr, nullptr, 5);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    EXPECT_NE(std::string::npos, Opened().find("arg=" + (m_dir / "game") + "\n"));

    r = ShellExecuteA(nullptr, "open", (m_dir / "missing.exe").c_str(), nullptr, nullptr, 5);
    EXPECT_EQ(SE_ERR_FNF, reinterpret_cast<intptr_t>(r));
}

}  // namespace
