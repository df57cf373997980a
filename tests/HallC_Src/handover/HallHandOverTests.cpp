// The lobby's side of the web control's login hand-over: the hand-over
// file's checks as a table, then the `hall` program in a fresh
// installation driven by the web control's own program `skellan`: started
// with a login whose password comes through a private file, and, running,
// told by WM_USER+18 that another one waits.
#include "HallLoginHandOver.h"

#include "updater/common/ProcessSupport.h"
#include "LobbyServer.h"
#include "Wire.h"

#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "support/Scratch.h"
#include "support/SecretWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

bool WriteMode(const std::string& path, const std::string& text, mode_t mode) {
    if (!WriteFile(path, text)) return false;
    return chmod(path.c_str(), mode) == 0;
}

// Dates a file `seconds` from now (negative: in the past).
bool Date(const std::string& path, long seconds) {
    struct timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Points the runtime folder, where hand-over files are written, into a
// scratch folder for one test.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const ScratchDir& dir) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) m_old = old;
        m_had = old != nullptr;
        chmod(dir.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        m_path = platform::RuntimeDirectory();
    }
    ~RuntimeFolder() {
        if (m_had)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_old, m_path;
    bool m_had = false;
};

TEST(HallLoginHandOver, TakesOnlyAPrivateFileOfTheUsersAndDeletesIt) {
    ScratchDir dir("handover");
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0700));
    RuntimeFolder runtime(dir);
    const std::string path = runtime.Path("k7r.tmp");
    ASSERT_EQ(dir.Path("ostrel/k7r.tmp"), path);
    const std::string victim = dir.Path("victim");
    struct Case {
        const char* what;
        std::function<bool()> make;  // lays out `path`
        bool taken;
        std::string text;   // what is taken
        bool gone;          // `path` is deleted afterwards
    };
    std::vector<Case> cases = {
        {"the web control's bytes", [&] { return WriteMode(path, "token-123", 0600); }, true, "token-123", true},
        {"a line end written by hand", [&] { return WriteMode(path, "pw\r\n", 0600); }, true, "pw", true},
        {"255 bytes", [&] { return WriteMode(path, std::string(255, 'p'), 0600); }, true, std::string(255, 'p'), true},
        {"256 bytes", [&] { return WriteMode(path, std::string(256, 'p'), 0600); }, false, "", true},
        {"others may read it", [&] { return WriteMode(path, "pw", 0644); }, false, "", true},
        {"the group may write it", [&] { return WriteMode(path, "pw", 0620); }, false, "", true},
        {"a link to the user's file",
         [&] { return WriteMode(victim, "pw", 0600) && symlink(victim.c_str(), path.c_str()) == 0; }, false, "",
         true},
        {"a second name of a file",
         [&] { return WriteMode(victim, "pw", 0600) && link(victim.c_str(), path.c_str()) == 0; }, false, "", true},
        {"a folder", [&] { return mkdir(path.c_str(), 0700) == 0; }, false, "", false},
        {"a pipe", [&] { return mkfifo(path.c_str(), 0600) == 0; }, false, "", true},
        {"missing", [&] { return true; }, false, "", true},
        {"written 50 seconds ago", [&] { return WriteMode(path, "pw", 0600) && Date(path, -50); }, true, "pw", true},
        {"left from an hour ago", [&] { return WriteMode(path, "pw", 0600) && Date(path, -3600); }, false, "", true},
        {"dated an hour ahead", [&] { return WriteMode(path, "pw", 0600) && Date(path, 3600); }, false, "", true},
        {"a megabyte", [&] { return WriteMode(path, std::string(1 << 20, 'p'), 0600); }, false, "", true},
    };
    // Only the superuser can give a file away; another user's file is
    // neither read nor deleted.
    if (geteuid() == 0)
        cases.push_back({"another user's",
                         [&] { return WriteMode(path, "pw", 0600) && chown(path.c_str(), 65534, 65534) == 0; },
                         false, "", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        fs::remove(victim);
        ASSERT_TRUE(c.make());
        std::string text = "stale", why;
        EXPECT_EQ(c.taken, HallLoginHandOver::Take(path, text, why));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.taken, why.empty()) << why;
        EXPECT_EQ(std::string::npos, why.find("pw")) << "the text is never told: " << why;
        std::error_code ec;
        EXPECT_EQ(c.gone, !fs::exists(fs::symlink_status(path, ec))) << why;
        // What a link or second name points at stays as it was.
        if (fs::exists(victim)) {
            EXPECT_EQ("pw", ReadFile(victim));
        }
    }
    // A path typed by hand that names another file of the user's, outside
    // the runtime folder, is refused or read but never deleted.
    const std::string elsewhere = dir.Path("notes.txt");
    for (mode_t mode : {mode_t(0644), mode_t(0600)}) {
        ASSERT_TRUE(WriteMode(elsewhere, "pw", mode));
        std::string text, why;
        EXPECT_EQ(mode == 0600, HallLoginHandOver::Take(elsewhere, text, why)) << why;
        EXPECT_EQ("pw", ReadFile(elsewhere)) << why;
    }
}

// The file the web control starts the lobby with, as its bytes lie on
// disk: the password's line, then the third text's line.
TEST(HallLoginHandOver, ReadsPasswordAndThirdTextFromALoginFile) {
    ScratchDir dir("loginfile");
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0700));
    RuntimeFolder runtime(dir);
    const std::string path = runtime.Path("login-abc");
    const std::string line(255, 'p');
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
        std::string password, third;
    } cases[] = {
        {"password and third text", "secret\ntoken-1", true, "secret", "token-1"},
        {"each line ended", "secret\ntoken-1\n", true, "secret", "token-1"},
        {"ended as typed elsewhere", "secret\r\ntoken-1\r\n", true, "secret", "token-1"},
        {"blanks kept", "my secret \n a token", true, "my secret ", " a token"},
        {"password alone", "secret", true, "secret", ""},
        {"password and an empty third text", "secret\n", true, "secret", ""},
        {"empty password", "\ntoken-1", true, "", "token-1"},
        {"empty file", "", true, "", ""},
        {"two lines of 255 bytes", line + "\r\n" + line + "\r\n", true, line, line},
        {"a password over 255 bytes", line + "p\nt", false, "", ""},
        {"a third text over 255 bytes", "pw\n" + line + "t", false, "", ""},
        {"a third line", "pw\nt\nmore", false, "", ""},
        {"a file too large", std::string(515, 'p'), false, "", ""},
    };
    // Every file read is wiped from memory through the one wipe of secrets.
    testsupport::SecretWatch watch({"secret"});
    int holdingTheSecret = 0;
    for (const Case& c : cases) {
        holdingTheSecret += c.bytes.find("secret") != std::string::npos ? 1 : 0;
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteMode(path, c.bytes, 0600));
        std::string password = "old", third = "old", why;
        EXPECT_EQ(c.taken, HallLoginHandOver::TakeLogin(path, password, third, why));
        EXPECT_EQ(c.password, password);
        EXPECT_EQ(c.third, third);
        EXPECT_EQ(c.taken, why.empty()) << why;
        EXPECT_EQ(std::string::npos, why.find("secret")) << why;
        EXPECT_FALSE(fs::exists(path));  // read or refused, it does not stay
    }
    EXPECT_GE(watch.Wiped(0), holdingTheSecret);
    EXPECT_EQ(0, watch.LeftReadable());
    // The checks of every hand-over file hold for it too.
    ASSERT_TRUE(WriteMode(path, "secret\nt", 0644));
    std::string password, third, why;
    EXPECT_FALSE(HallLoginHandOver::TakeLogin(path, password, third, why));
    EXPECT_NE(std::string::npos, why.find("0600")) << why;
    ASSERT_TRUE(WriteMode(path, "secret\nt", 0600) && Date(path, -3600));
    EXPECT_FALSE(HallLoginHandOver::TakeLogin(path, password, third, why));
    EXPECT_NE(std::string::npos, why.find("stale")) << why;
    EXPECT_TRUE(password.empty() && third.empty());
}

TEST(HallLoginHandOver, TheAccountIsTheOneWordOfTheCommandLine) {
    struct Case {
        std::string line, account;
    } cases[] = {
        {"player", "player"}, {"  player  ", "player"}, {"player second", "player"},
        {"\tplayer\r\n", "player"}, {"", ""}, {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.account, HallLoginHandOver::AccountOf(c.line)) << "'" << c.line << "'";
}

TEST(HallLoginHandOver, FindsTheArgumentAmongTheOthers) {
    struct Case {
        std::vector<std::string> arguments;
        std::string path;
        std::vector<std::string> rest;
    } cases[] = {
        {{"player", "pw", "--login-file=/run/user/1/ostrel/login-abc"}, "/run/user/1/ostrel/login-abc", {"player", "pw"}},
        {{"player", "--login-file=/a b/c"}, "/a b/c", {"player"}},
        {{"player", "pw"}, "", {"player", "pw"}},
        {{"player", "pw", "--login-files=x"}, "", {"player", "pw", "--login-files=x"}},
        {{}, "", {}},
    };
    for (Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        EXPECT_EQ(c.path, HallLoginHandOver::TakeArgument(arguments));
        EXPECT_EQ(c.rest, arguments);
    }
}

// ---- the lobby program and the web control's program ----------------------

pid_t Start(const std::vector<std::string>& argv) { return proctest::Spawn(argv, "", proctest::Environment({})); }

bool WaitFor(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The logins (account, password) a main server was sent, read from the
// login message's layout: machine code[33] at 4, u16, u8 account length,
// u8 password length, u16 token kind, then the texts.
std::vector<std::pair<std::string, std::string>> Logins(vpeer::LobbyServer& server) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const vpeer::Bytes& m : server.Received()) {
        if (m.size() < 45 || (m[2] >> 2) != 3 || m[3] != 31) continue;
        const size_t la = m[39], lp = m[40];
        if (45 + la + lp > m.size()) continue;
        out.emplace_back(std::string(m.begin() + 43, m.begin() + 43 + la),
                         std::string(m.begin() + 43 + la, m.begin() + 43 + la + lp));
    }
    return out;
}

void Replace(std::string& text, const std::string& key, const std::string& line) {
    const size_t at = text.find(key);
    ASSERT_NE(std::string::npos, at) << key;
    text.replace(at, text.find('\n', at) - at, line);
}

// A file of /proc, empty when its process has gone meanwhile.
std::string ReadProc(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "re")) {
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The processes whose parent is this one.
std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = ReadProc("/proc/" + name + "/stat");
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid())
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// The lobby that `skellan` starts outlives `skellan`; while this lives it
// becomes this process's child, so the case can count, end and wait for
// every lobby it caused, and none keeps the case's output open.
class AdoptOrphans {
public:
    AdoptOrphans() { EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1)); }
    ~AdoptOrphans() {
        for (pid_t child : Children()) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

TEST(HallLoginHandOver, SkellanStartsTheLobbyWithThePasswordInAFileAndHandsTheRunningOneAnother) {
    ScratchDir runtime("handover_runtime"), config("handover_config"), install("handover_install");
    AdoptOrphans adopt;  // gone before the folders
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");  // skellan finds the lobby's window from its own process

    // The lobby's servers: the password it must send is the page's second
    // text, handed over in a file, in the lobby's code page (GBK "密").
    const std::string password = "from-the-page-\xC3\xDC";
    vpeer::MainOptions options;
    options.account = "player";
    options.password = password;
    vpeer::LobbyServer main(vpeer::MainScript(options));
    vpeer::LobbyServer balance(vpeer::BalanceScript(0x7F000001, main.Port()));
    ASSERT_TRUE(main.Port() && balance.Port());

    for (const auto& entry : fs::directory_iterator(HALL_INSTALL_DIR))
        if (entry.is_directory())
            fs::copy(entry.path(), fs::path(install.Path()) / entry.path().filename(), fs::copy_options::recursive);
    fs::copy_file(HALL_PROGRAM, install.Path("hall"));
    const std::string title = "Kestova Hall " + std::to_string(getpid());
    std::string reslist = ReadFile(std::string(HALL_INSTALL_DIR) + "/Reslist.ini");
    Replace(reslist, "HALLDLG_NAME=", "HALLDLG_NAME=" + title);
    Replace(reslist, "ServerPort=", "ServerPort=" + std::to_string(main.Port()));
    ASSERT_TRUE(WriteFile(install.Path("Reslist.ini"), reslist));
    ASSERT_TRUE(WriteFile(install.Path("client.ini"), "[bserver]\nbaln_name=localhost\nbaln_ip=127.0.0.1\nbaln_port=" +
                                                          std::to_string(balance.Port()) + "\n"));
    // Where the web control finds the installation, as the lobby leaves it.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\KestovaII\\Share", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string where = platform::Utf8ToUtf16(install.Path());
    RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(where.c_str()),
                   static_cast<DWORD>((where.size() + 1) * 2));
    RegCloseKey(key);

    // No lobby runs: skellan starts it.
    const pid_t first = Start({SKELLAN, "autologin", "player", "from-the-page-\xE5\xAF\x86", "third-text"});
    ASSERT_GT(first, 0) << "skellan cannot be started";
    EXPECT_EQ(0, proctest::WaitExit(first));
    const std::u16string wideTitle = platform::Utf8ToUtf16(title);
    HWND lobby = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (lobby = FindWindowW(nullptr, wideTitle.c_str())) != nullptr; }))
        << ReadFile(install.Path("debug.log"));
    DWORD pid = 0;
    GetWindowThreadProcessId(lobby, &pid);
    ASSERT_NE(0u, pid);
    EXPECT_EQ(std::vector<pid_t>{static_cast<pid_t>(pid)}, Children());  // the one lobby, adopted
    ASSERT_TRUE(WaitFor([&] { return !Logins(main).empty(); })) << ReadFile(install.Path("debug.log"));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"player", password}}), Logins(main));
    // The hand-over file is gone; the command line never held the
    // password or the third text.
    const std::string dir = platform::RuntimeDirectory();
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("login-", 0)) << e.path();
    const std::string commandLine = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_NE(std::string::npos, commandLine.find("player"));
    EXPECT_EQ(std::string::npos, commandLine.find("from-the-page"));
    EXPECT_EQ(std::string::npos, commandLine.find("third-text"));
    EXPECT_EQ(std::string("player\0", 7), commandLine.substr(commandLine.find('\0') + 1, 7));

    // The lobby runs: skellan hands it the login through "k7r.tmp" and
    // WM_USER+18; the lobby takes the file away and keeps its session.
    const pid_t second = Start({SKELLAN, "autologin", "player", "again", "another-secret"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(0, proctest::WaitExit(second));
    const std::string handOver = HallLoginHandOver::RunningLobbyPath();
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(fs::symlink_status(handOver)); }));
    EXPECT_EQ(1u, Logins(main).size());
    EXPECT_EQ(lobby, FindWindowW(nullptr, wideTitle.c_str()));
    // No second lobby was started, of this installation or another.
    EXPECT_EQ(std::vector<pid_t>{static_cast<pid_t>(pid)}, Children());
    // Told again with no file waiting (or refused): the lobby says so.
    EXPECT_TRUE(WriteMode(handOver, "readable", 0644));
    EXPECT_EQ(0, SendMessageW(lobby, WM_USER + 18, 1, 0));
    EXPECT_FALSE(fs::exists(handOver));
    EXPECT_EQ(0, SendMessageW(lobby, WM_USER + 18, 1, 0));

    // Adopted: ended and waited for here.
    EXPECT_EQ(0, kill(static_cast<pid_t>(pid), SIGKILL));
    EXPECT_EQ(static_cast<pid_t>(pid), waitpid(static_cast<pid_t>(pid), nullptr, 0));
    EXPECT_EQ(std::vector<pid_t>{}, Children());
}

}  // namespace
