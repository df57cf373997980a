// The web control: finding the installation, handing the lobby a login
// (against the fake lobby as another process), the page's texts and
// addresses, and its registration as the handler of "kestova-hall:".
#include "updater/common/LuntheTestSupport.h"
#include "updater/common/ProcessSupport.h"
#include "webcontrol/common/UserRegistry.h"

#include "HallAddress.h"
#include "Registration.h"
#include "ServerList.h"
#include "SkellanCtrl.h"

#include "platform/CodePage.h"
#include "platform/Windows.h"
#include "support/Desktop.h"
#include "support/DesktopWindows.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Sets environment variables for the life of the object.
class ScopedEnv {
public:
    // Before changing a variable, Set saves its current value, or nullopt when it is unset, so the
    // destructor can undo the change. A null value unsets the variable. Setting the same name
    // twice saves two entries.
    void Set(const std::string& name, const char* value) {
        const char* old = getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    // Restores in reverse order, so a name set more than once ends with the value it had before
    // its first Set. For example, with A unset, Set(A,"1") then Set(A,"2") saves {A,none} and then
    // {A,"1"}. Walking back sets A to "1" and then unsets it.
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    // One entry per Set call, in call order: the name and its value before that call.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Stores the install folder as the per-user "Path" text under the Share key, where the control
// looks for it. The path is passed through unchanged, so tests can store odd spellings.
void SetInstallPath(const std::string& value) {
    skellantest::SetUserText(u"Software\\KestovaII\\Share", u"Path", value);
}

class Skellan : public ::testing::Test {
protected:
    // Points the XDG config and runtime folders at this test's scratch folders, so hand-over files
    // and settings stay per test and are removed with the scratch folders.
    void SetUp() override {
        m_env.Set("XDG_CONFIG_HOME", m_config.Path().c_str());
        m_env.Set("XDG_RUNTIME_DIR", m_runtime.Path().c_str());
        m_env.Set("OSTREL_WINDOWS_LOCAL", nullptr);  // these tests reach the fake lobby's window
        // The fake lobby appends its record lines to the file named here. Record() reads them
        // back.
        m_env.Set("FAKE_HALL_LOG", m_logs.Path("record.txt").c_str());
        // The runtime folder is made private (0700), as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        chmod(m_runtime.Path().c_str(), 0700);
        // Message boxes and the control log are process-wide, so they are cleared here; each test
        // then sees only its own entries.
        platform::ClearMessageBoxLog();
        skellan::ClearControlLog();
    }
    // Every lobby that wrote a "start " line is killed by the pid in that line. This includes
    // lobbies the control launched, which are not children of this process. After that, only the
    // processes StartFake spawned are reaped.
    void TearDown() override {
        for (const std::string& line : proctest::Lines(m_logs.Path("record.txt")))
            if (line.rfind("start ", 0) == 0) kill(proctest::PidOf(line), SIGKILL);
        for (pid_t p : m_children) waitpid(p, nullptr, 0);
    }
    // A test installation with the fake lobby as `hall`, its window titled
    // as reslist.ini (GBK) says.
    std::string Install(const std::string& where, const std::string& titleUtf8, const std::string& titleGbk) {
        // Builds an installation: the fake lobby copied as an executable `hall`, the UTF-8 title
        // it gives its window, and reslist.ini with CRLF line ends carrying the GBK form that the
        // control reads.
        fs::create_directories(where);
        fs::copy_file(FAKE_HALL, where + "/hall", fs::copy_options::overwrite_existing);
        fs::permissions(where + "/hall", fs::perms(0755));
        WriteFile(where + "/fakehall.title", titleUtf8 + "\n");
        WriteFile(where + "/reslist.ini", "[GeneralInfo]\r\nHALLDLG_NAME=" + titleGbk + "\r\n");
        return where;
    }
    // startsBefore is the number of "start " lines already recorded. The wait ends when one more
    // appears, so the lobby is up before the test goes on. For example, 0 waits for the first
    // start line.
    pid_t StartFake(const std::string& dir, size_t startsBefore) {
        pid_t pid = proctest::Spawn({dir + "/hall"}, dir, proctest::Environment({}));
        // Kept so TearDown can reap it with waitpid.
        m_children.push_back(pid);
        proctest::WaitForRecord(m_logs.Path("record.txt"),
                                [&](const auto& l) { return proctest::Count(l, "start ") == startsBefore + 1; });
        return pid;
    }
    std::vector<std::string> Record() const { return proctest::Lines(m_logs.Path("record.txt")); }
    // Message box texts are UTF-16. They are turned into UTF-8 so tests can compare them with
    // UTF-8 literals.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : platform::MessageBoxLog()) out.push_back(platform::Utf16ToUtf8(b.text));
        return out;
    }

    // Members are destroyed in reverse order, so m_env restores the environment before the scratch
    // folders go away.
    ScratchDir m_config{"skcfg"};
    ScratchDir m_runtime{"skrun"};
    ScratchDir m_logs{"sklog"};
    // Entered, so it is the current folder during the test and relative values such as "ab"
    // resolve inside it.
    ScratchDir m_root{"skroot", ScratchDir::Enter::Yes};
    ScopedEnv m_env;
    std::vector<pid_t> m_children;
};

// For example, "/tmp/r/inst" becomes "\\tmp\\r\\inst". Only '/' is touched.
std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The table pins both CheckHall's answer and the folder InstallDir reports for each stored value.
TEST_F(Skellan, CheckHallFindsTheInstallationAsATable) {
    const std::string good = m_root.Path("inst");
    WriteFile(good + "/hall", "x");
    WriteFile(m_root.Path("ab/hall"), "x");  // a 2-character folder, relative to the current one
    fs::create_directories(m_root.Path("empty"));
    const std::string beside = m_root.Path("driver");
    WriteFile(beside + "/hall", "x");
    // path nullopt means no stored value; programDir is the driver's own folder given to the
    // constructor; dir is the expected InstallDir, where "" means none was taken.
    struct Case {
        const char* what;
        std::optional<std::string> path;
        std::string programDir;
        bool installed;
        std::string dir;
    } cases[] = {
        {"no value", std::nullopt, "", false, ""},
        {"two characters", std::string("ab"), "", false, "ab"},
        {"folder without hall", m_root.Path("empty"), "", false, m_root.Path("empty")},
        {"good folder", good, "", true, good},
        {"good folder with a trailing slash", good + "/", "", true, good},
        // As the lobby stores it: the system's spelling, '\\' separators.
        {"good folder as the lobby writes it", Backslashed(good) + "\\", "", true, good},
        {"value over 260 bytes", good + "/" + std::string(300, 'x'), "", false, ""},
        {"no value, hall beside the driver", std::nullopt, beside, true, beside},
        {"value wins over the driver's folder", good, beside, true, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key;
        // Deletes the stored Path before each case, so a value from the previous case cannot carry
        // over. When the key is absent, RegOpenKeyExW fails and nothing is deleted.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KestovaII\\Share", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, u"Path");
            RegCloseKey(key);
        }
        if (c.path) SetInstallPath(*c.path);
        // Built after the value is stored, with the case's program folder, so each case starts
        // from a fresh control.
        skellan::CSkellanCtrl control(c.programDir);
        // CheckHall answers with the Windows TRUE/FALSE values, not a bool.
        EXPECT_EQ(c.installed ? TRUE : FALSE, control.CheckHall());
        EXPECT_EQ(c.dir, control.InstallDir());
    }
}

TEST_F(Skellan, AutoLoginHandsARunningLobbyTheTextThroughAPrivateFile) {
    // The title ends in this process's pid, so concurrent test runs find only their own lobby
    // window.
    const std::string title = "\xE5\xA4\xA7\xE5\x8E\x85 skellan " + std::to_string(getpid());
    const std::string titleGbk = "\xB4\xF3\xCC\xFC skellan " + std::to_string(getpid());
    const std::string inst = Install(m_root.Path("inst"), title, titleGbk);
    SetInstallPath(inst);
    // After this, the record holds exactly one line, the start line.
    pid_t lobby = StartFake(inst, 0);
    // An old hand-over file of someone else's making is not written through.
    fs::create_symlink(m_root.Path("victim"), m_runtime.Path("k7r.tmp"));
    skellan::CSkellanCtrl control;
    control.AutoLogin("account", "secret", "token-123");
    auto lines = Record();
    // One line for the start and one for the hand-over, so the control launched no second lobby.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("autologin " + std::to_string(lobby) + " 1 0", lines[1]);
    // The file holds only the third text: not the account and not the password.
    EXPECT_EQ("token-123", ReadFile(skellan::HandOverPath()));  // the bytes, no terminator
    EXPECT_EQ(0600u, luntest::ModeOf(skellan::HandOverPath()));
    EXPECT_FALSE(fs::exists(m_root.Path("victim")));
    EXPECT_TRUE(Boxes().empty());
}

// Here no real lobby runs, so the control must launch one itself.
TEST_F(Skellan, AutoLoginStartsTheLobbyWithTheAccountAloneOnItsCommandLine) {
    const std::string title = "\xE5\xA4\xA7\xE5\x8E\x85 start " + std::to_string(getpid());
    const std::string titleGbk = "\xB4\xF3\xCC\xFC start " + std::to_string(getpid());
    const std::string inst = Install(m_root.Path("inst"), title, titleGbk);
    SetInstallPath(inst);
    // A program of another folder wearing the lobby's title is not the lobby.
    const std::string spoof = Install(m_root.Path("spoof"), title, titleGbk);
    // The spoof is the only program holding the title. The control must not hand it anything.
    StartFake(spoof, 0);
    skellan::CSkellanCtrl control;
    control.AutoLogin("account", "pw", "token-456");
    // Waits for the second start line, the one written by the lobby the control launched.
    auto lines = proctest::WaitForRecord(m_logs.Path("record.txt"),
                                         [](const auto& l) { return proctest::Count(l, "start ") == 2; });
    // The spoof got nothing.
    EXPECT_EQ(0u, proctest::Count(lines, "autologin "));
    const std::string& start = lines.back();
    // The pid is read from the line itself, so the prefix pins the folder, the account and the
    // option. The file name after the option is checked separately.
    const std::string prefix = "start " + std::to_string(proctest::PidOf(start)) + " " + inst + " 2 account --login-file=";
    ASSERT_EQ(prefix, start.substr(0, prefix.size()));
    const std::string file = start.substr(prefix.size());
    // The login file lies directly in the runtime directory.
    EXPECT_EQ(platform::RuntimeDirectory(), fs::path(file).parent_path().string());
    // The password and the third text are joined by one '\n', with no terminator.
    EXPECT_EQ("pw\ntoken-456", ReadFile(file));  // the password, then the third text
    EXPECT_EQ(0600u, luntest::ModeOf(file));
    // One log entry, made when the control met a window with the lobby's title from a foreign
    // folder.
    EXPECT_EQ(1u, skellan::ControlLog().size());  // the spoof was noticed
}

TEST_F(Skellan, AutoLoginRefusesOrDoesNothing) {
    struct Case {
        const char* what;
        std::string a, b, c;
        bool installed;
        // The expected message box text, or empty when no box may appear.
        std::string box;  // "" = none
    } cases[] = {
        {"blank in the account", "acc ount", "pw", "t", true, ""},
        {"quote in the account", "ac\"c", "pw", "t", true, ""},
        {"account read as the lobby's option", "--login-file=/tmp/x", "pw", "t", true, ""},
        {"line end in the password", "acc", "p\nw", "t", true, ""},
        {"control character", "acc", "pw", "t\n", true, ""},
        {"too long", "acc", "pw", std::string(256, 't'), true, ""},
        {"not installed", "acc", "pw", "t", false, "未发现游戏大厅!"},
        {"no lobby, empty first text", "", "pw", "t", true, ""},
        {"no lobby, empty second text", "acc", "", "t", true, ""},
    };
    // One installation serves every case. No lobby is ever started, so its title is never looked
    // up.
    const std::string inst = Install(m_root.Path("inst"), "never shown", "never shown");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClearMessageBoxLog();
        // An answer is queued for each case, so a box, if one is shown, returns at once instead of
        // blocking the test.
        platform::SetMessageBoxAnswers({IDOK});  // the user's OK, should a box come
        // A folder that does not exist makes the control see no installation.
        SetInstallPath(c.installed ? inst : m_root.Path("nowhere"));
        skellan::CSkellanCtrl control;
        control.AutoLogin(c.a.c_str(), c.b.c_str(), c.c.c_str());
        EXPECT_EQ(c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}, Boxes());
        // No hand-over file, no launch.
        for (auto& e : fs::recursive_directory_iterator(m_runtime.Path())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name != "k7r.tmp" && name.rfind("login-", 0) != 0) << name;
        }
    }
    // Empty record: no case started the fake lobby.
    EXPECT_TRUE(Record().empty());
}

// The texts as the recording lobby writes them.
std::string Escaped(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += "\\n";
        else if (c == '\0') out += "\\0";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// Letters, digits, '-', '_' and '.' pass through; every other byte becomes %XX in upper-case hex.
// For example, ' ' (0x20) gives "%20" and '/' gives "%2F".
std::string PercentEncoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps bytes of 0x80 and above positive, so c >> 4 indexes hex within 0 to 15.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Keeps the tail of each line that starts with prefix. For example, "argv player" with "argv "
// gives "player". Lines without the prefix are dropped.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

// The driver `skellan`, as a page reaches it (arguments or an address),
// against a lobby that records its arguments, its command line as others
// read it, and the hand-over file it got; and, running, the command line
// of the `skellan` waiting for its answer. The password and the third text
// reach the lobby through a private file only; no command line holds them.
TEST_F(Skellan, AutoLoginKeepsThePasswordAndThirdTextOffEveryCommandLine) {
    const std::string title = "\xE5\xA4\xA7\xE5\x8E\x85 record " + std::to_string(getpid());
    const std::string titleGbk = "\xB4\xF3\xCC\xFC record " + std::to_string(getpid());
    const std::string inst = m_root.Path("inst");
    fs::create_directories(inst);
    // RECORDING_HALL logs its arguments, its command line and any hand-over file it takes, instead
    // of only its start.
    fs::copy_file(RECORDING_HALL, inst + "/hall");
    fs::permissions(inst + "/hall", fs::perms(0755));
    WriteFile(inst + "/fakehall.title", title + "\n");
    WriteFile(inst + "/reslist.ini", "[GeneralInfo]\r\nHALLDLG_NAME=" + titleGbk + "\r\n");
    SetInstallPath(inst);
    // A file of the user's that a page must not get the lobby to take.
    const std::string victim = m_root.Path("victim");
    WriteFile(victim, "keep");
    chmod(victim.c_str(), 0600);

    // Started means the driver launched a lobby with a login file. Handed means it passed the
    // third text to a running lobby. Nothing means neither happened.
    enum class Outcome { Started, Handed, Nothing };
    struct Case {
        const char* what;
        bool running;
        bool address;  // "kestova-hall:autologin?a=..&b=..&c=.." instead of "autologin A B C"
        std::string a, b, c;
        Outcome outcome;
    } cases[] = {
        {"no lobby", false, false, "player", "secret-pw", "third-tok", Outcome::Started},
        {"no lobby, by address", false, true, "player", "secret-pw", "third-tok", Outcome::Started},
        {"no lobby, texts with blanks", false, false, "player", "secret pw", "third tok", Outcome::Started},
        {"no lobby, empty third text", false, false, "player", "secret-pw", "", Outcome::Started},
        {"no lobby, empty password", false, false, "player", "", "third-tok", Outcome::Nothing},
        {"no lobby, empty account", false, true, "", "secret-pw", "third-tok", Outcome::Nothing},
        {"no lobby, account with a blank", false, false, "pla yer", "secret-pw", "third-tok", Outcome::Nothing},
        {"no lobby, account read as an option", false, false, "--login-file=" + victim, "secret-pw", "third-tok",
         Outcome::Nothing},
        {"running lobby", true, false, "player", "secret-pw", "third-tok", Outcome::Handed},
        {"running lobby, by address", true, true, "player", "secret-pw", "third-tok", Outcome::Handed},
        {"running lobby, texts with blanks", true, false, "player", "secret pw", "third tok", Outcome::Handed},
        {"running lobby, empty texts", true, false, "", "", "", Outcome::Handed},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record file per case, set before anything is spawned, so lines from earlier
        // cases are never counted.
        const std::string record = m_logs.Path("case" + std::to_string(++n) + ".txt");
        m_env.Set("FAKE_HALL_LOG", record.c_str());
        pid_t lobby = 0;
        if (c.running) {
            lobby = proctest::Spawn({inst + "/hall"}, inst, proctest::Environment({}));
            ASSERT_GT(lobby, 0);
            // The driver runs only after the lobby has written "done ", so it finds a ready
            // window.
            proctest::WaitForRecord(record, [](const auto& l) { return proctest::Count(l, "done ") == 1; });
        }
        std::vector<std::string> argv = {SKELLAN, "autologin", c.a, c.b, c.c};
        if (c.address)
            argv = {SKELLAN, "kestova-hall:autologin?a=" + PercentEncoded(c.a) + "&b=" + PercentEncoded(c.b) +
                                 "&c=" + PercentEncoded(c.c)};
        // The driver exits 0 in every case, including those where nothing happens.
        EXPECT_EQ(0, proctest::WaitExit(proctest::Spawn(argv, "", proctest::Environment({}))));

        std::vector<std::string> lines;
        switch (c.outcome) {
        case Outcome::Started: {
            // The launched lobby writes "done " once it has recorded everything, so the record is
            // complete after this wait.
            lines = proctest::WaitForRecord(record, [](const auto& l) { return proctest::Count(l, "done ") == 1; });
            const auto args = WithPrefix(lines, "argv ");
            EXPECT_EQ(2u, args.size());  // the account and the file, nothing else
            // The option's value must start inside the runtime directory with the login- prefix.
            const std::string prefix = "--login-file=" + platform::RuntimeDirectory() + "/login-";
            if (args.size() == 2) {
                EXPECT_EQ(c.a, args[0]);
                EXPECT_EQ(prefix, args[1].substr(0, prefix.size()));
            }
            // One line: the file mode, then the escaped content. For example, "secret pw" and
            // "third tok" give "600 secret pw\\nthird tok".
            EXPECT_EQ(std::vector<std::string>{"600 " + Escaped(c.b + "\n" + c.c)}, WithPrefix(lines, "login-file "));
            break;
        }
        case Outcome::Handed:
            lines = proctest::Lines(record);
            EXPECT_EQ(std::vector<std::string>{"1 0"}, WithPrefix(lines, "autologin "));
            // The hand-over file held only the third text, with mode 600.
            EXPECT_EQ(std::vector<std::string>{"600 " + Escaped(c.c)}, WithPrefix(lines, "k7r "));
            // The waiting driver was looked at.
            EXPECT_EQ(1u, WithPrefix(lines, "sender-cmdline ").size());
            // No argv lines, so no new lobby was started.
            EXPECT_EQ(0u, proctest::Count(lines, "argv "));
            break;
        case Outcome::Nothing:
            lines = proctest::Lines(record);
            EXPECT_EQ(0u, proctest::Count(lines, "argv "));
            EXPECT_EQ(0u, proctest::Count(lines, "autologin "));
            break;
        }
        // Combines the lobby's own command line with the driver's as the lobby read it. Exactly
        // one must exist unless nothing happened.
        auto commandLines = WithPrefix(lines, "cmdline ");
        for (const std::string& l : WithPrefix(lines, "sender-cmdline ")) commandLines.push_back(l);
        EXPECT_EQ(c.outcome == Outcome::Nothing ? 0u : 1u, commandLines.size());
        for (const std::string& l : commandLines) {
            for (const std::string& secret : {c.b, c.c}) {
                // An empty secret is skipped, since find("") would match at position 0.
                if (secret.empty()) continue;
                // Both forms are searched: the escaped one covers plain arguments and the
                // percent-encoded one covers addresses.
                EXPECT_EQ(std::string::npos, l.find(Escaped(secret))) << l;
                EXPECT_EQ(std::string::npos, l.find(PercentEncoded(secret))) << l;
            }
        }
        // No hand-over file stays behind (the recording lobby took the ones it got).
        for (auto& e : fs::directory_iterator(m_runtime.Path()))
            EXPECT_TRUE(e.path().filename() != "k7r.tmp" && e.path().filename().string().rfind("login-", 0) != 0)
                << e.path();
        // This case's lobby is killed and reaped before the next case, which may expect no lobby
        // to be running.
        if (lobby > 0) {
            kill(lobby, SIGKILL);
            waitpid(lobby, nullptr, 0);
        }
    }
    // No case, including the one passing "--login-file=" plus the victim as the account, touched
    // the file.
    EXPECT_EQ("keep", ReadFile(victim));
}

TEST_F(Skellan, DownSetupOnAnInstalledLobbyOnlySaysSo) {
    const std::string inst = Install(m_root.Path("inst"), "x", "x");
    SetInstallPath(inst);
    // The answer is queued so the box returns at once.
    platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the box
    skellan::CSkellanCtrl control;
    control.DownSetup("http://a/setup,A;http://b/setup,B");
    // Exactly one box, and nothing else is shown.
    EXPECT_EQ(std::vector<std::string>{"已经安装过游戏大厅!"}, Boxes());
}

// A list must hold exactly two entries, "url,name;url,name". The text is split at its last ';' and
// each half at its last ','.
TEST(SkellanTexts, ServerListsAndObjectNames) {
    struct Case {
        const char* text;
        bool ok;
        const char* url0 = "";
        const char* name0 = "";
        const char* url1 = "";
        const char* name1 = "";
    } cases[] = {
        {"a,A;bb,BB", true, "a", "A", "bb", "BB"},
        {"http://x/s.bin,First server;http://y/t.bin,Second", true, "http://x/s.bin", "First server", "http://y/t.bin",
         "Second"},
        {"u,v,w,N1;p;q,N2", true, "u,v,w", "N1;p", "q", "N2"},  // split at the last ';' and ','
        {"a,A", false}, {"a;b", false}, {"a,A;b", false}, {",A;b,B", false}, {"a,;b,B", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        skellan::ServerList list;
        ASSERT_EQ(c.ok, skellan::ParseServerList(c.text, list));
        if (!c.ok) continue;
        EXPECT_EQ(c.url0, list.url[0]);
        EXPECT_EQ(c.name0, list.name[0]);
        EXPECT_EQ(c.url1, list.url[1]);
        EXPECT_EQ(c.name1, list.name[1]);
    }
    // ObjectName takes the part after the last '/'. It yields "" when that part is empty or starts
    // with a dot, or contains a backslash, a blank or a query.
    struct Object {
        const char* url;
        const char* object;
    } objects[] = {
        {"http://h/dl/setup-hall_2.bin", "setup-hall_2.bin"}, {"setup", "setup"}, {"http://h/dl/", ""},
        {"http://h/..", ""}, {"http://h/.hidden", ""}, {"http://h/a\\..\\b", ""}, {"http://h/a b", ""},
        {"http://h/x?y=1", ""},
    };
    for (const Object& o : objects) EXPECT_EQ(o.object, skellan::ObjectName(o.url)) << o.url;
}

// Covers the scheme in any case, an optional "//" and trailing '/', parameters in any order, and
// percent-decoding (for example %2B gives '+').
TEST(SkellanTexts, AddressesAsATable) {
    using V = skellan::HallAddress::Verb;
    struct Case {
        const char* address;
        bool ok;
        V verb = V::Check;
        const char* list = "";
        const char* a = "";
        const char* b = "";
        const char* c = "";
    } cases[] = {
        {"kestova-hall:check", true, V::Check, "", "", "", ""},
        {"KESTOVA-HALL://Check/", true, V::Check, "", "", "", ""},
        {"kestova-hall:about", true, V::About, "", "", "", ""},
        {"kestova-hall:downsetup?list=http%3A%2F%2Fx%2Fs%2CA%3Bhttp%3A%2F%2Fy%2Ft%2CB", true, V::DownSetup,
         "http://x/s,A;http://y/t,B", "", "", ""},
        {"kestova-hall:autologin?c=tok&a=acc&b=p%2Bw", true, V::AutoLogin, "", "acc", "p+w", "tok"},
        {"kestova-hall:autologin?a=acc&b=pw", false},
        {"kestova-hall:autologin?a=acc&b=pw&c=t&c=u", false},
        {"kestova-hall:autologin?a=acc&b=pw&c=t&d=u", false},
        {"kestova-hall:autologin?a=%00&b=pw&c=t", false},
        {"kestova-hall:autologin?a=%4&b=pw&c=t", false},
        {"kestova-hall:autologin?a=%zz&b=pw&c=t", false},
        {"kestova-hall:check?x=1", false},
        {"kestova-hall:format-disk", false},
        {"http://kestova-hall:check", false},
        {"kestova-hall", false},
        {"kestova-hall:downsetup?list", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        skellan::HallAddress a;
        ASSERT_EQ(c.ok, skellan::ParseHallAddress(c.address, a));
        if (!c.ok) continue;
        EXPECT_EQ(c.verb, a.verb);
        EXPECT_EQ(c.list, a.list);
        EXPECT_EQ(c.a, a.a);
        EXPECT_EQ(c.b, a.b);
        EXPECT_EQ(c.c, a.c);
    }
    skellan::HallAddress a;
    // A 5000-character list fails, so there is a length limit on addresses.
    EXPECT_FALSE(skellan::ParseHallAddress("kestova-hall:downsetup?list=" + std::string(5000, 'x'), a));
}

TEST(SkellanRegistration, DesktopEntryAndDefaultHandlerComeAndGo) {
    ScratchDir home("skhome");
    ScopedEnv env;
    // With XDG_DATA_HOME and XDG_CONFIG_HOME unset, the XDG defaults under HOME apply:
    // ~/.local/share and ~/.config.
    env.Set("HOME", home.Path().c_str());
    env.Set("XDG_DATA_HOME", nullptr);
    env.Set("XDG_CONFIG_HOME", nullptr);
    WriteFile(home.Path(".config/mimeapps.list"),
              "[Added Associations]\ntext/html=firefox.desktop;\n[Default Applications]\n"
              "x-scheme-handler/kestova-hall=old.desktop;\nimage/png=viewer.desktop;\n");
    // The path contains a blank, so the Exec line must quote it. Its %u is the desktop-entry field
    // code for one URL.
    ASSERT_TRUE(skellan::RegisterHandler("/opt/kestova hall/skellan"));
    const std::string desktop = ReadFile(home.Path(".local/share/applications/kestova-hall-skellan.desktop"));
    EXPECT_NE(std::string::npos, desktop.find("Exec=\"/opt/kestova hall/skellan\" %u\n"));
    EXPECT_NE(std::string::npos, desktop.find("MimeType=x-scheme-handler/kestova-hall;\n"));
    // The old handler line is removed and the new one is appended at the end of [Default
    // Applications]. Other lines keep their order.
    EXPECT_EQ("[Added Associations]\ntext/html=firefox.desktop;\n[Default Applications]\n"
              "image/png=viewer.desktop;\nx-scheme-handler/kestova-hall=kestova-hall-skellan.desktop;\n",
              ReadFile(home.Path(".config/mimeapps.list")));
    ASSERT_TRUE(skellan::UnregisterHandler());
    EXPECT_FALSE(fs::exists(home.Path(".local/share/applications/kestova-hall-skellan.desktop")));
    // Unregistering removes only the handler line and the desktop file.
    EXPECT_EQ("[Added Associations]\ntext/html=firefox.desktop;\n[Default Applications]\nimage/png=viewer.desktop;\n",
              ReadFile(home.Path(".config/mimeapps.list")));
}

// Status 1 means no lobby is installed; 0 means one is; 2 means the call was refused (an unknown
// verb, a wrong argument count or no arguments).
TEST(SkellanDriver, ArgumentsAndAddressesAnswerByExitStatus) {
    ScratchDir config("skdrv");
    ScratchDir inst("skdrvinst");
    WriteFile(inst.Path("hall"), "x");
    // The control also finds a lobby beside itself, and the build folder holds
    // one: a copy alone in a folder of its own sees only the stored path.
    ScratchDir alone("skdrvbin");
    const std::string skellan = alone.Path("skellan");
    fs::copy_file(SKELLAN, skellan);
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.Path().c_str());
    EXPECT_EQ(1, luntest::Run({skellan, "check"}));
    EXPECT_EQ(1, luntest::Run({skellan, "kestova-hall:check"}));
    SetInstallPath(inst.Path());
    EXPECT_EQ(0, luntest::Run({skellan, "check"}));
    EXPECT_EQ(0, luntest::Run({skellan, "kestova-hall://check"}));
    EXPECT_EQ(2, luntest::Run({skellan, "kestova-hall:erase"}));
    EXPECT_EQ(2, luntest::Run({skellan, "autologin", "only-one"}));
    EXPECT_EQ(2, luntest::Run({skellan}));
    // Beside a lobby, the control finds it without any stored path.
    SetInstallPath("");
    EXPECT_EQ(1, luntest::Run({skellan, "check"}));
    WriteFile(alone.Path("hall"), "x");
    EXPECT_EQ(0, luntest::Run({skellan, "check"}));
}

// `skellan` with `arguments` in `env`, started; its standard error goes to
// `errors`.
pid_t StartSkellan(const std::string& skellan, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& env, const std::string& errors) {
    // options keeps a pointer to the caller's env, which stays valid for the spawn call.
    testsupport::SpawnOptions options;
    options.env = &env;
    std::vector<std::string> argv{skellan};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The child's standard error is sent to the errors file, which the tests read after exit.
    const pid_t pid = testsupport::SpawnWithErrorsTo(errors, argv, options);
    EXPECT_GT(pid, 0);
    return pid;
}

// A display that cannot be opened ends every call that may show a window,
// saying which display and why, with status 1, rather than leave a dialog
// nobody sees; the check shows none and answers as before.
TEST(SkellanDriver, ADisplayThatCannotBeOpenedEndsEveryCallButTheCheck) {
    ScratchDir config("skdrv"), alone("skdrvbin"), logs("skdrvlog");
    const std::string skellan = alone.Path("skellan");
    fs::copy_file(SKELLAN, skellan);
    const std::string display = testsupport::RefusingDisplay();
    // An empty name means no refusing display could be set up, and the test stops.
    ASSERT_FALSE(display.empty());
    // DISPLAY and XDG_CONFIG_HOME are added, and the variables in the second list are left out. So
    // only DISPLAY names a screen.
    const std::vector<std::string> env = testsupport::EnvironmentWith(
        {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config.Path()}, {"OSTREL_PRESENTER", "WAYLAND_DISPLAY"});
    // The whole line is expected, including the variable it came from and the reason.
    const std::string line = "skellan: cannot open the display \"" + display +
                             "\" (DISPLAY): no X server or Wayland compositor accepts a connection there\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool says;
    } cases[] = {
        {{"about"}, 1, true},
        {{"downsetup", "http://x/a.bin,A;http://y/b.bin,B"}, 1, true},
        {{"kestova-hall:about"}, 1, true},
        {{"check"}, 1, false},  // no lobby installed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const pid_t pid = StartSkellan(skellan, c.arguments, env, logs.Path("stderr.txt"));
        EXPECT_EQ(c.status, testsupport::WaitExit(pid, 120000));
        const std::string said = ReadFile(logs.Path("stderr.txt"));
        EXPECT_EQ(c.says, said.find(line) != std::string::npos) << said;
    }
}

// On a desktop, with nothing but DISPLAY naming it (no --headless, no
// OSTREL_PRESENTER), `skellan downsetup` shows its download dialog there;
// closed from another program, it asks its quit question in a box on the
// screen, with the keyboard, and a person's Return through the X server
// ends it. With --headless on the same desktop the dialog runs unseen and
// nobody can answer its question: it is said on standard error and taken
// at once with its OK. Either way the driver ends with status 0.
TEST(SkellanDriverOnDesktop, DisplayAloneShowsTheDialogThereAndHeadlessKeepsItOff) {
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    testsupport::DesktopWindows x(desktop.display());
    ASSERT_TRUE(x.ok());
    ScratchDir config("skdesk"), alone("skdeskbin"), logs("skdesklog");
    const std::string skellan = alone.Path("skellan");
    fs::copy_file(SKELLAN, skellan);
    ScopedEnv scoped;
    scoped.Set("XDG_CONFIG_HOME", config.Path().c_str());
    // Downloads are pointed at a loopback address, so no outside server is reached.
    skellantest::SetUserText(u"Software\\KestovaII\\Skellan", u"DownloadBase", "http://127.0.0.1:9/");
    // The driver publishes its windows in the desktop's runtime folder, where
    // this process looks them up.
    scoped.Set("XDG_RUNTIME_DIR", (desktop.home() + "/runtime").c_str());
    scoped.Set("OSTREL_WINDOWS_LOCAL", nullptr);
    const std::vector<std::string> env =
        desktop.Environment({"XDG_CONFIG_HOME=" + config.Path()}, {"OSTREL_PRESENTER", "OSTREL_INPUT_SCRIPT"});
    const std::string dialog = "游戏大厅自动下载安装", question = "游戏大厅下载";
    const std::u16string wideDialog = platform::Utf8ToUtf16(dialog);
    for (const auto& c : testsupport::kStartedAs) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"downsetup", "http://x/a.bin,A;http://y/b.bin,B"};
        // --headless goes before the verb.
        if (c.headless) arguments.insert(arguments.begin(), "--headless");
        const pid_t pid = StartSkellan(skellan, arguments, env, logs.Path("stderr.txt"));
        HWND window = nullptr;
        // The dialog is found by its title through the published windows. On a timeout the driver
        // is killed and reaped, so the next case starts clean.
        if (!desktop.WaitFor([&] { return (window = FindWindowW(nullptr, wideDialog.c_str())) != nullptr; }, 60000)) {
            ADD_FAILURE() << "the dialog never came";
            testsupport::KillAndReap(pid);
            continue;
        }
        if (c.headless) {
            // Headless: the window exists but is never shown on the desktop.
            EXPECT_EQ(0u, desktop.ShownTitled(dialog));
            // Closing the dialog prompts its quit question.
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            EXPECT_TRUE(desktop.WaitFor([&] { return desktop.ShownTitled(dialog) != 0; })) << "not on the screen";
            PostMessageW(window, WM_CLOSE, 0, 0);
            unsigned long box = 0;
            const bool asked =
                desktop.WaitFor([&] { return (box = desktop.ShownTitled(question)) != 0 && x.Focus() == box; }, 60000);
            EXPECT_TRUE(asked) << "the question never had the keyboard on the screen";
            if (asked) {
                EXPECT_TRUE(desktop.SnapshotScreen(std::string(SNAPSHOT_DIR) + "/skellan-on-its-display.png"));
                // The key goes through the X server, as a person's would.
                EXPECT_EQ(0, desktop.Tool({"xdotool", "key", "Return"}).status);
            }
        }
        EXPECT_EQ(0, testsupport::WaitExit(pid, 120000));
        const std::string said = ReadFile(logs.Path("stderr.txt"));
        // Both ways, standard error carries the question's title and text. "-> 1" is IDOK, the
        // Windows value for an OK answer.
        EXPECT_NE(std::string::npos, said.find("MessageBox [" + question + "] 安装尚未完成，您是否确认需要退出？"))
            << said;
        EXPECT_NE(std::string::npos, said.find("-> 1")) << said;
    }
}

}  // namespace
