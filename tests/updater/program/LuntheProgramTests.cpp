// `lunthe` as the lobby starts it: in a test installation with a fake
// lobby (a titled window that ends on WM_CLOSE and records its starts).
#include "common/LuntheTestSupport.h"
#include "common/ProcessSupport.h"

#include "support/Desktop.h"
#include "support/DesktopWindows.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

class LuntheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        m_title = "\xE5\xA4\xA7\xE5\x8E\x85 lunthe-test " + std::to_string(getpid());
        m_key = luntest::MakeKey(m_keys.Path());
        fs::copy_file(FAKE_HALL, Inst("hall"));
        fs::permissions(Inst("hall"), fs::perms(0755));
        WriteFile(Inst("fakehall.title"), m_title + "\n");
        WriteFile(Inst("keys/update.pub"), ReadFile(m_key.publicPem));
        WriteFile(Inst("hallpack.txt"), "version 1");
        WriteFile(Inst("skin/a.bmp"), "old skin");
        m_env = proctest::Environment({"XDG_RUNTIME_DIR=" + m_runtime.Path(), "FAKE_HALL_LOG=" + Record()});
    }
    void TearDown() override {
        // Every fake lobby still running goes.
        for (const std::string& line : proctest::Lines(Record()))
            if (line.rfind("start ", 0) == 0) kill(proctest::PidOf(line), SIGKILL);
        if (m_first > 0) waitpid(m_first, nullptr, 0);
    }
    std::string Inst(const std::string& name) const { return m_inst.Path(name); }
    std::string Record() const { return m_logs.Path("record.txt"); }

    void MakePatch(const std::vector<std::string>& entries, bool sign) {
        std::vector<std::string> argv = {"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_patch.py",
                                         Inst("hallpack.zip")};
        argv.insert(argv.end(), entries.begin(), entries.end());
        ASSERT_EQ(0, luntest::Run(argv));
        if (sign) luntest::Sign(m_key, Inst("hallpack.zip"), Inst("hallpack.zip.sig"));
    }

    // The fake lobby, started as the user would, with its window up.
    void StartLobby() {
        m_first = proctest::Spawn({Inst("hall")}, m_inst.Path(), m_env);
        ASSERT_GT(m_first, 0);
        proctest::WaitForRecord(Record(), [](const auto& l) { return proctest::Count(l, "start ") == 1; });
    }

    // `lunthe` run to its end; `script`, when given, plays the user's part
    // (the input script player's steps).
    int RunLunthe(const std::string& commandLine, const std::string& script = "") {
        std::vector<std::string> env = m_env;
        if (!script.empty()) {
            WriteFile(m_logs.Path("user.txt"), script);
            env = proctest::Environment({"XDG_RUNTIME_DIR=" + m_runtime.Path(), "FAKE_HALL_LOG=" + Record(),
                                         "OSTREL_INPUT_SCRIPT=" + m_logs.Path("user.txt")});
        }
        pid_t pid = proctest::Spawn({LUNTHE, commandLine}, m_inst.Path(), env);
        EXPECT_GT(pid, 0);
        return proctest::WaitExit(pid);
    }

    // `lunthe` run to its end with `arguments` in `env`, its standard error
    // kept in *said.
    int RunLuntheSaying(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                        std::string* said) {
        const std::string errors = m_logs.Path("stderr.txt");
        testsupport::SpawnOptions options;
        options.cwd = m_inst.Path();
        options.env = &env;
        std::vector<std::string> argv{LUNTHE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = testsupport::SpawnWithErrorsTo(errors, argv, options);
        EXPECT_GT(pid, 0);
        const int status = proctest::WaitExit(pid);
        *said = ReadFile(errors);
        return status;
    }
    // The environment the lobby `lunthe` started again runs with (its
    // second start in the record), one NAME=VALUE each.
    std::vector<std::string> RestartedLobbysEnvironment() {
        const auto lines = proctest::WaitForRecord(Record(), [](const auto& l) { return proctest::Count(l, "start ") == 2; });
        std::vector<std::string> env;
        if (lines.empty()) return env;
        const std::string block = ReadFile("/proc/" + std::to_string(proctest::PidOf(lines.back())) + "/environ");
        for (size_t at = 0; at < block.size();) {
            const size_t end = block.find('\0', at);
            env.push_back(block.substr(at, end - at));
            at = end == std::string::npos ? block.size() : end + 1;
        }
        return env;
    }

    ScratchDir m_keys{"luntkeys"};
    ScratchDir m_inst{"luntinst"};
    ScratchDir m_runtime{"luntrun"};
    ScratchDir m_logs{"luntlog"};
    luntest::TestKey m_key;
    std::string m_title;
    std::vector<std::string> m_env;
    pid_t m_first = 0;
};

TEST_F(LuntheProgram, SignedPatchLandsAndTheLobbyStartsAgain) {
    MakePatch({"hallpack.txt=version 2", "skin/a.bmp=new skin", "games/new.txt=added"}, true);
    StartLobby();
    EXPECT_EQ(0, RunLunthe(m_title));
    auto lines = proctest::WaitForRecord(Record(), [](const auto& l) { return proctest::Count(l, "start ") == 2; });
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("close " + std::to_string(m_first), lines[1]);
    EXPECT_NE(m_first, proctest::PidOf(lines[2]));
    EXPECT_EQ("start " + std::to_string(proctest::PidOf(lines[2])) + " " + m_inst.Path() + " 0", lines[2]);
    EXPECT_EQ("version 2", ReadFile(Inst("hallpack.txt")));
    EXPECT_EQ("new skin", ReadFile(Inst("skin/a.bmp")));
    EXPECT_EQ("added", ReadFile(Inst("games/new.txt")));
}

TEST_F(LuntheProgram, DamagedOrUnsignedPatchLeavesTheFolderByteIdenticalAndRestartsTheLobby) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        bool sign;
    } cases[] = {
        {"damaged", {"skin/a.bmp=new skin", "hall!crc=broken", "hallpack.txt=version 2"}, true},
        {"unsigned", {"skin/a.bmp=new skin", "hallpack.txt=version 2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove(Record());
        fs::remove(Inst("hallpack.zip.sig"));
        MakePatch(c.entries, c.sign);
        const auto before = luntest::Snapshot(m_inst.Path());
        StartLobby();
        // The failure box is shown, and the user answers it: a failed step
        // would end the updater with status 1.
        EXPECT_EQ(2, RunLunthe(m_title, "wait \"大厅补丁包更新失败\"\n"
                                        "until \"大厅补丁包更新失败\" 65535 text \"解压失败！请重新登录后再试!!!\"\n"
                                        "click \"大厅补丁包更新失败\" 1\n"));
        auto lines = proctest::WaitForRecord(Record(), [](const auto& l) { return proctest::Count(l, "start ") == 2; });
        EXPECT_EQ(1u, proctest::Count(lines, "close "));
        EXPECT_EQ(before, luntest::Snapshot(m_inst.Path()));
    }
}

TEST_F(LuntheProgram, ExitModeEndsOnlyThisInstallationsLobbyAndNeverOpensTheArchive) {
    MakePatch({"skin/a.bmp=new skin"}, true);
    ScratchDir other("luntother");
    fs::copy_file(FAKE_HALL, other.Path("hall"));
    fs::permissions(other.Path("hall"), fs::perms(0755));
    WriteFile(other.Path("fakehall.title"), m_title + " other\n");
    StartLobby();
    pid_t stranger = proctest::Spawn({other.Path("hall")}, other.Path(), m_env);
    ASSERT_GT(stranger, 0);
    proctest::WaitForRecord(Record(), [](const auto& l) { return proctest::Count(l, "start ") == 2; });
    const auto before = luntest::Snapshot(m_inst.Path());

    EXPECT_EQ(0, RunLunthe("+exithall"));
    EXPECT_EQ(m_first, waitpid(m_first, nullptr, 0));  // ended
    m_first = 0;
    int status = 0;
    EXPECT_EQ(0, waitpid(stranger, &status, WNOHANG));  // the other installation's lobby runs on
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
    EXPECT_EQ(before, luntest::Snapshot(m_inst.Path()));
}

// A display that cannot be opened ends `lunthe` at once, saying which and
// why, with status 1: the lobby is not closed and the installation, the
// archive with it, stays as it was for a run that can show its box.
TEST_F(LuntheProgram, ADisplayThatCannotBeOpenedEndsItBeforeItTouchesAnything) {
    MakePatch({"skin/a.bmp=new skin"}, true);
    StartLobby();
    const auto before = luntest::Snapshot(m_inst.Path());
    const std::string display = testsupport::RefusingDisplay();
    ASSERT_FALSE(display.empty());
    const std::vector<std::string> env = testsupport::EnvironmentWith(
        {"XDG_RUNTIME_DIR=" + m_runtime.Path(), "FAKE_HALL_LOG=" + Record(), "DISPLAY=" + display},
        {"OSTREL_PRESENTER", "WAYLAND_DISPLAY", "OSTREL_WINDOWS_LOCAL"});
    std::string said;
    EXPECT_EQ(1, RunLuntheSaying({m_title}, env, &said));
    EXPECT_NE(std::string::npos, said.find("lunthe: cannot open the display \"" + display +
                            "\" (DISPLAY): no X server or Wayland compositor accepts a connection there\n"))
        << said;
    EXPECT_EQ(0u, proctest::Count(proctest::Lines(Record()), "close "));
    EXPECT_EQ(before, luntest::Snapshot(m_inst.Path()));
}

// The refused archive's box on a desktop with nothing but DISPLAY naming
// it: a window the window manager manages, with the keyboard, answered by
// a person's Return through the X server; the lobby it starts again runs
// on that display too. With --headless nobody can see the box: it is said
// on standard error and answered at once with its OK, and the lobby
// started again inherits the headless presenter. Either way the old lobby
// comes back and the updater ends with status 2.
TEST_F(LuntheProgram, TheRefusedArchivesBoxOnItsDisplayOrHeadlessAndTheLobbyStartedAgain) {
    namespace fs = std::filesystem;
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    testsupport::DesktopWindows x(desktop.display());
    ASSERT_TRUE(x.ok());
    const std::string caption = "大厅补丁包更新失败";
    auto theBox = [&] { return desktop.ShownTitled(caption); };
    for (const auto& c : testsupport::kStartedAs) {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove(Record());
        MakePatch({"skin/a.bmp=new skin", "hallpack.txt=version 2"}, false);  // unsigned: refused
        StartLobby();
        const std::vector<std::string> env = desktop.Environment(
            {"XDG_RUNTIME_DIR=" + m_runtime.Path(), "FAKE_HALL_LOG=" + Record()},
            {"OSTREL_PRESENTER", "OSTREL_INPUT_SCRIPT", "OSTREL_WINDOWS_LOCAL"});
        std::vector<std::string> arguments{m_title};
        if (c.headless) arguments.insert(arguments.begin(), "--headless");
        std::string said;
        int status = -1;
        std::thread person;
        if (!c.headless) {
            person = std::thread([&] {
                unsigned long box = 0;
                const bool up = desktop.WaitFor([&] { return (box = theBox()) != 0 && x.Focus() == box; }, 60000);
                EXPECT_TRUE(up) << "the box never had the keyboard on the screen";
                if (!up) return;
                EXPECT_TRUE(desktop.SnapshotScreen(std::string(SNAPSHOT_DIR) + "/lunthe-refused-box.png"));
                EXPECT_EQ(0, desktop.Tool({"xdotool", "key", "Return"}).status);
            });
        }
        status = RunLuntheSaying(arguments, env, &said);
        if (person.joinable()) person.join();
        EXPECT_EQ(2, status) << said;
        EXPECT_NE(std::string::npos, said.find("MessageBox [" + caption + "] 解压失败！请重新登录后再试!!!"))
            << said;
        EXPECT_NE(std::string::npos, said.find("-> 1")) << said;
        const std::vector<std::string> lobby = RestartedLobbysEnvironment();
        const bool inherited =
            std::find(lobby.begin(), lobby.end(), "OSTREL_PRESENTER=headless") != lobby.end();
        EXPECT_EQ(c.headless, inherited);
        EXPECT_NE(std::find(lobby.begin(), lobby.end(), "DISPLAY=" + desktop.display()), lobby.end());
        if (c.headless) {
            EXPECT_EQ(0u, theBox());
        }
    }
}

}  // namespace
