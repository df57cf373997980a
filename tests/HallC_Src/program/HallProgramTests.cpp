// The lobby program: its command line, and the `hall` binary in a fresh
// copy of the installation, found by title from this process, raised by a
// second start, and ended with status 0 by WM_CLOSE; a broken copy ends at
// once with status 1.
#include "HallApp.h"

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/User.h"
#include "support/Desktop.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/SecretWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ScratchDir;

TEST(HallCommandLine, SplitsAccountAndPassword) {
    struct Case {
        std::string line, account, password;
    } cases[] = {
        {"", "", ""},
        {"player", "", ""},  // one word: no account, no automatic login
        {"player secret", "player", "secret"},
        {"player secret third", "player", "secret"},
        {"   player secret   ", "player", "secret"},
        {"player  secret", "player", ""},  // the password ends at the next blank
        {"\tplayer secret\r\n", "player", "secret"},
        {std::string(48, 'a') + " pw", std::string(48, 'a'), "pw"},
    };
    for (const Case& c : cases) {
        std::string account = "x", password = "y";
        SplitHallCommandLine(c.line, account, password);
        EXPECT_EQ(c.account, account) << "'" << c.line << "'";
        EXPECT_EQ(c.password, password) << "'" << c.line << "'";
    }
}

// The application object's copy of the command line loses the password as
// the argument memory does: every argument equal to it, and nothing else,
// through the one wipe of secrets.
TEST(HallCommandLine, WipesThePasswordFromTheApplicationsCopy) {
    testsupport::SecretWatch watch({testsupport::SecretWatch::Bytes(u"secret")});
    const std::u16string none;
    struct Case {
        std::u16string line, secret, after;  // `after`: the whole buffer, NULs included
    } cases[] = {
        {u"player secret", u"secret", std::u16string(u"player ") + std::u16string(6, u'\0')},
        {u"player secret secret", u"secret",
         std::u16string(u"player ") + std::u16string(6, u'\0') + u' ' + std::u16string(6, u'\0')},
        {u"--login-file=/run/k secret player", u"secret",
         std::u16string(u"--login-file=/run/k ") + std::u16string(6, u'\0') + u" player"},
        {u"player secrets xsecret", u"secret", u"player secrets xsecret"},  // only whole arguments
        {u"玩家 密码", u"密码", std::u16string(u"玩家 ") + std::u16string(2, u'\0')},
        {u"player secret", none, u"player secret"},  // no password: nothing wiped
        {u"", u"secret", u""},
    };
    for (const Case& c : cases) {
        std::u16string buffer = c.line;
        WipeCommandLineArgument(buffer.data(), c.secret);
        EXPECT_EQ(buffer, c.after) << platform::Utf16ToUtf8(c.line);
    }
    WipeCommandLineArgument(nullptr, u"secret");  // no command line at all
    EXPECT_EQ(4, watch.Wiped(0));
    EXPECT_EQ(0, watch.LeftReadable());
}

// This process's environment as it is now, with the lobby headless
// whatever display the machine has.
std::vector<std::string> HeadlessEnvironment() {
    return testsupport::EnvironmentWith({"OSTREL_PRESENTER=headless"});
}

pid_t Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> env = HeadlessEnvironment();
    testsupport::SpawnOptions options;
    options.env = &env;
    return testsupport::Spawn(argv, options);
}

// The exit status, or -1 when it did not end within a minute.
int WaitEnd(pid_t pid) { return testsupport::WaitExit(pid, 60000); }

HWND FindByTitle(const std::u16string& title) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        HWND found = FindWindowW(nullptr, title.c_str());
        if (found || std::chrono::steady_clock::now() > limit) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The installation's folders (skins, pictures, keys), without the programs
// beside them, and `hall` with its "Reslist.ini" naming its window `title`.
bool LayOutInstallation(const ScratchDir& install, const std::string& title) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(HALL_INSTALL_DIR))
        if (entry.is_directory())
            fs::copy(entry.path(), fs::path(install.Path()) / entry.path().filename(), fs::copy_options::recursive);
    fs::copy_file(HALL_PROGRAM, install.Path("hall"));
    std::string reslist = testsupport::ReadFile(std::string(HALL_INSTALL_DIR) + "/Reslist.ini");
    size_t at = reslist.find("HALLDLG_NAME=");
    if (at == std::string::npos) return false;
    reslist.replace(at, reslist.find('\n', at) - at, "HALLDLG_NAME=" + title);
    return testsupport::WriteFile(install.Path("Reslist.ini"), reslist) &&
           testsupport::WriteFile(install.Path("client.ini"), "[bserver]\n");
}

TEST(HallProgram, FoundByTitleRaisedBySecondStartAndClosed) {
    // A private runtime folder (instance lock, window sockets) and profile store.
    ScratchDir runtime("hall_runtime"), config("hall_config"), install("hall_install");
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");

    namespace fs = std::filesystem;
    const std::string title = "Kestova Hall " + std::to_string(getpid());
    ASSERT_TRUE(LayOutInstallation(install, title));

    // Started from elsewhere: the program works in its own folder. The
    // password (too long to log in with, so the lobby waits at its login)
    // leaves the process list once read.
    const std::string secret(48, 's');
    const pid_t first = Start(install.Path("hall"), {"player", secret});
    ASSERT_GT(first, 0);
    const std::u16string wideTitle = platform::GbkToUtf16(title);
    HWND window = FindByTitle(wideTitle);
    if (!window) {
        int status = 0;
        const pid_t ended = waitpid(first, &status, WNOHANG);
        ADD_FAILURE() << "the lobby's window did not appear; "
                      << (ended == first ? "the program ended with status " + std::to_string(status)
                                         : std::string("the program still runs"))
                      << "; its log:\n" << testsupport::ReadFile(install.Path("debug.log"));
        if (ended != first) testsupport::KillAndReap(first);
        return;
    }

    const std::string commandLine = testsupport::ReadFile("/proc/" + std::to_string(first) + "/cmdline");
    EXPECT_NE(std::string::npos, commandLine.find("player"));
    EXPECT_EQ(std::string::npos, commandLine.find(secret));

    // The installation folder is told to the user's other programs.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KestovaII\\Share", 0, KEY_READ, &key));
    WCHAR path[512] = {};
    DWORD size = sizeof path, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size));
    RegCloseKey(key);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    std::string expected = fs::canonical(install.Path()).string();
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(expected, platform::Utf16ToUtf8(path));

    // A second start raises the first and ends; the first stays.
    const pid_t second = Start(install.Path("hall"), {"player", "secret"});
    ASSERT_GT(second, 0);
    EXPECT_NE(-1, WaitEnd(second));
    EXPECT_EQ(0, waitpid(first, nullptr, WNOHANG));
    EXPECT_NE(nullptr, FindWindowW(nullptr, wideTitle.c_str()));

    // Closed from another program: the lobby ends with status 0.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, WaitEnd(first));
}

// A broken configuration ends the start, naming the file, with a non-zero
// status, instead of a lobby without its title and servers: once the user
// has answered the system box that names it (captioned "Error", its OK
// control 1), played here through the input script player. (A missing skin
// picture ends the same way after the frame's skinned message box.)
TEST(HallProgram, ABrokenInstallationEndsNamingTheFileWithAFailureStatus) {
    namespace fs = std::filesystem;
    ScratchDir runtime("hall_runtime"), config("hall_config");
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");
    const std::string title = "Kestova Hall " + std::to_string(getpid());
    struct Case {
        const char* what;
        std::function<bool(const ScratchDir&)> breakIt;
        const char* named;  // what the message names
    } cases[] = {
        {"no Reslist.ini", [](const ScratchDir& d) { return fs::remove(d.Path("Reslist.ini")); }, "Reslist.ini"},
        {"Reslist.ini cut short before the window's title",
         [](const ScratchDir& d) {
             const std::string whole = testsupport::ReadFile(d.Path("Reslist.ini"));
             return testsupport::WriteFile(d.Path("Reslist.ini"), whole.substr(0, whole.find("HALLDLG_NAME=")));
         },
         "Reslist.ini"},
        {"Reslist.ini padded past the profile limit",
         [](const ScratchDir& d) {
             std::string whole = testsupport::ReadFile(d.Path("Reslist.ini"));
             whole += ";" + std::string(platform::kProfileFileLimit, 'x') + "\n";
             return testsupport::WriteFile(d.Path("Reslist.ini"), whole);
         },
         "Reslist.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir install("hall_broken");
        ASSERT_TRUE(LayOutInstallation(install, title));
        ASSERT_TRUE(c.breakIt(install));
        const std::string script = install.Path("answer-the-box.txt");
        ASSERT_TRUE(testsupport::WriteFile(script, "wait \"Error\"\nuntil \"Error\" 65535 has \"" + std::string(c.named) +
                                                       "\"\nclick \"Error\" 1\n"));
        // Headless, whatever display the machine has; the box answered by the script.
        const std::vector<std::string> env =
            testsupport::EnvironmentWith({"OSTREL_PRESENTER=headless", "OSTREL_INPUT_SCRIPT=" + script});
        const std::string errors = install.Path("stderr.txt");
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        testsupport::SpawnOptions options;
        options.stderrFd = fd;
        options.env = &env;
        const pid_t pid = testsupport::Spawn({install.Path("hall"), "player", "secret"}, options);
        close(fd);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(1, testsupport::WaitExit(pid, 180000));
        const std::string said = testsupport::ReadFile(errors);
        EXPECT_NE(std::string::npos, said.find("script: step 3: click")) << said;
        EXPECT_EQ(std::string::npos, said.find("failed")) << said;
        EXPECT_NE(std::string::npos, said.find(std::string("file ") + c.named + " is missing or damaged")) << said;
        // The box is said as it shows, while it waits, not only once answered.
        EXPECT_LT(said.find("MessageBox [Error] 游戏大厅的文件 "), said.find("script: step 3: click")) << said;
        EXPECT_EQ(nullptr, FindWindowW(nullptr, platform::GbkToUtf16(title).c_str()));
    }
}

// What a run of `hall` to its end left: its exit status (-1 when the
// watchdog of two minutes ended it) and what it wrote on standard error.
struct Ended {
    int status = -1;
    std::string said;
};

Ended RunToEnd(const ScratchDir& install, const std::vector<std::string>& arguments,
               const std::vector<std::string>& env) {
    Ended ended;
    const std::string errors = install.Path("stderr.txt");
    testsupport::SpawnOptions options;
    options.env = &env;
    std::vector<std::string> argv{install.Path("hall")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = testsupport::SpawnWithErrorsTo(errors, argv, options);
    if (pid <= 0) return ended;
    ended.status = testsupport::WaitExit(pid, 120000);
    ended.said = testsupport::ReadFile(errors);
    return ended;
}

// `hall --headless` with nobody to answer its box: the box that tells of
// the broken installation is said on standard error and answered at once
// with its OK, so the start ends with status 1 rather than wait for ever
// for a click nobody can give. That holds for the system's box (the
// configuration missing) and for the lobby's own skinned one (a skin file
// missing), and for a box an input script leaves when it ends. --headless
// wins over a display that could not be opened.
TEST(HallProgram, HeadlessWithNobodyToAnswerItABrokenInstallationEndsAtOnce) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* removed;
        const char* script;  // null: none
        const char* box;     // the box's line on standard error
        const char* logged;
    };
    const Case cases[] = {
        {"configuration missing", "Reslist.ini", nullptr,
         "MessageBox [Error] 游戏大厅的文件 Reslist.ini 缺失或已损坏，请重新安装游戏大厅！ -> 1",
         "file Reslist.ini is missing or damaged"},
        {"skin missing", "WinMain/statusbar.bmp", nullptr,
         "MessageBox [提示] 加载大厅皮肤文件失败，请重新安装游戏大厅！ -> 1",
         "file WinMain\\statusbar.bmp is missing or damaged"},
        {"skin missing, the script ends at the box", "WinMain/statusbar.bmp", "wait \"提示\"\n",
         "MessageBox [提示] 加载大厅皮肤文件失败，请重新安装游戏大厅！ -> 1",
         "file WinMain\\statusbar.bmp is missing or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir runtime("hall_runtime"), config("hall_config"), install("hall_broken");
        ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ASSERT_TRUE(LayOutInstallation(install, "Kestova Hall " + std::to_string(getpid())));
        ASSERT_TRUE(fs::remove(install.Path(c.removed)));
        const std::string display = testsupport::RefusingDisplay();
        ASSERT_FALSE(display.empty());
        std::vector<std::string> set{"DISPLAY=" + display};
        std::vector<std::string> unset{"OSTREL_PRESENTER", "OSTREL_INPUT_SCRIPT"};
        if (c.script) {
            const std::string script = install.Path("script.txt");
            ASSERT_TRUE(testsupport::WriteFile(script, c.script));
            set.push_back("OSTREL_INPUT_SCRIPT=" + script);
            unset.pop_back();
        }
        const Ended ended =
            RunToEnd(install, {"--headless", "player", "secret"}, testsupport::EnvironmentWith(set, unset));
        EXPECT_EQ(1, ended.status);
        EXPECT_NE(std::string::npos, ended.said.find(c.box)) << ended.said;
        EXPECT_NE(std::string::npos, ended.said.find(c.logged)) << ended.said;
        if (c.script) {
            EXPECT_LT(ended.said.find("script: done"), ended.said.find(c.box)) << ended.said;
        }
    }
}

// A display that cannot be opened, or a presenter that does not exist, is
// no reason to run unseen: `hall` says which and why on standard error and
// ends with status 1 before it takes its single-instance lock or publishes
// a window (the runtime folder stays empty), so the user's next start on
// the right display is a first start, not a raise of a lobby nobody sees.
TEST(HallProgram, ADisplayThatCannotBeOpenedEndsTheStartBeforeItTakesTheLock) {
    ScratchDir runtime("hall_runtime"), config("hall_config"), install("hall_install");
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ASSERT_TRUE(LayOutInstallation(install, "Kestova Hall " + std::to_string(getpid())));
    const std::string display = testsupport::RefusingDisplay();
    ASSERT_FALSE(display.empty());
    const struct {
        const char* what;
        std::vector<std::string> set;
        std::string line;
    } cases[] = {
        {"a display no X server answers",
         {"DISPLAY=" + display},
         "hall: cannot open the display \"" + display +
             "\" (DISPLAY): no X server or Wayland compositor accepts a connection there\n"},
        {"a presenter that does not exist",
         {"OSTREL_PRESENTER=nosuch"},
         "hall: no presenter is named \"nosuch\" (OSTREL_PRESENTER)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> env =
            testsupport::EnvironmentWith(c.set, {"OSTREL_PRESENTER", "WAYLAND_DISPLAY", "OSTREL_INPUT_SCRIPT"});
        const Ended ended = RunToEnd(install, {"player", "secret"}, env);
        EXPECT_EQ(1, ended.status);
        EXPECT_NE(std::string::npos, ended.said.find(c.line)) << ended.said;
        EXPECT_TRUE(std::filesystem::is_empty(runtime.Path())) << "the lock or a window was taken";
    }
}

// On a desktop, with nothing but DISPLAY naming it (no --headless, no
// OSTREL_PRESENTER), the lobby shows its window there, one the window
// manager manages; with --headless on the same desktop it runs and shows
// nothing there. Either way another program finds it by title and closes
// it, and it ends with status 0.
TEST(HallProgramOnDesktop, DisplayAloneShowsTheLobbyThereAndHeadlessKeepsItOff) {
    namespace fs = std::filesystem;
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    ScratchDir install("hall_install");
    const std::string title = "Kestova Hall " + std::to_string(getpid());
    ASSERT_TRUE(LayOutInstallation(install, title));
    // The lobby publishes its windows in the desktop's runtime folder, where
    // this process looks them up.
    setenv("XDG_RUNTIME_DIR", (desktop.home() + "/runtime").c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");
    const std::vector<std::string> env =
        desktop.Environment({}, {"OSTREL_PRESENTER", "OSTREL_INPUT_SCRIPT", "OSTREL_WINDOWS_LOCAL"});
    auto onTheScreen = [&] { return desktop.ShownTitled(title) != 0; };
    for (const auto& c : testsupport::kStartedAs) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{install.Path("hall")};
        if (c.headless) argv.push_back("--headless");
        // A password too long to log in with: the lobby waits at its login.
        argv.insert(argv.end(), {"player", std::string(48, 's')});
        testsupport::SpawnOptions options;
        options.env = &env;
        const pid_t pid = testsupport::Spawn(argv, options);
        ASSERT_GT(pid, 0);
        const HWND window = FindByTitle(platform::GbkToUtf16(title));
        if (!window) {
            ADD_FAILURE() << "the lobby's window did not appear; its log:\n"
                          << testsupport::ReadFile(install.Path("debug.log"));
            testsupport::KillAndReap(pid);
            continue;
        }
        if (!c.headless) {
            EXPECT_TRUE(desktop.WaitFor(onTheScreen)) << "not on the desktop's screen";
            EXPECT_TRUE(desktop.SnapshotScreen(std::string(HALL_SNAPSHOT_DIR) + "/hall-on-its-display.png"));
        } else {
            EXPECT_FALSE(onTheScreen());
        }
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, WaitEnd(pid));
    }
}

// A missing skin picture of the frame: the kit's skinned box (captioned
// "提示", OK is its control 49) says the lobby's skin could not be loaded;
// once the user answers it, played here through the input script player,
// the program ends with status 1 and a line naming the picture.
TEST(HallProgram, AMissingSkinPictureEndsNamingItOnceItsBoxIsAnswered) {
    namespace fs = std::filesystem;
    ScratchDir runtime("hall_runtime"), config("hall_config"), install("hall_broken_skin");
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");
    const std::string title = "Kestova Hall " + std::to_string(getpid());
    ASSERT_TRUE(LayOutInstallation(install, title));
    ASSERT_TRUE(fs::remove(install.Path("WinMain/statusbar.bmp")));

    const std::string script = install.Path("answer-the-box.txt"), shots = install.Path("snapshots");
    fs::create_directories(shots);
    ASSERT_TRUE(testsupport::WriteFile(script,
                                       "wait \"提示\"\n"
                                       "snapshot \"提示\" missing-skin-box\n"
                                       "click \"提示\" 49\n"));
    const std::vector<std::string> env =
        testsupport::EnvironmentWith({"OSTREL_INPUT_SCRIPT=" + script, "OSTREL_SNAPSHOT_DIR=" + shots});
    const std::string errors = install.Path("stderr.txt");
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    testsupport::SpawnOptions options;
    options.env = &env;
    options.stderrFd = fd;
    const pid_t pid = testsupport::Spawn({install.Path("hall"), "player", "secret"}, options);
    close(fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(1, testsupport::WaitExit(pid, 180000));

    // The box was there and answered (a step that failed would end the
    // program with status 1 too, and say so).
    const std::string said = testsupport::ReadFile(errors);
    EXPECT_NE(std::string::npos, said.find("script: step 3: click")) << said;
    EXPECT_EQ(std::string::npos, said.find("failed")) << said;
    EXPECT_GT(fs::file_size(fs::path(shots) / "missing-skin-box.png"), 0u);
    EXPECT_NE(std::string::npos, said.find("file WinMain\\statusbar.bmp is missing or damaged")) << said;
    EXPECT_EQ(nullptr, FindWindowW(nullptr, platform::GbkToUtf16(title).c_str()));
}

}  // namespace
