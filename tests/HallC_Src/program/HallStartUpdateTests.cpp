// The lobby's start settles an update the updater could not finish (cut
// short in a child, as a kill would cut it): before its window is up, the
// installation is wholly old or wholly new and the updater's folders are gone.
#include "updater/common/LuntheTestSupport.h"

#include "platform/CodePage.h"
#include "platform/User.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace hallstartupdate {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Count of old files the patch replaces; with the one file it adds, the patch holds kPatched + 1
// entries, which is the file count of the later cases.
constexpr int kPatched = 10;

// The window titled `title`, waiting at most a minute (a watchdog only).
HWND WaitForWindow(const std::u16string& title) {
    // The minute is a watchdog only; the window is polled every 10 ms until it appears.
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        HWND found = FindWindowW(nullptr, title.c_str());
        // Returns null once the limit has passed and no window was found.
        if (found || std::chrono::steady_clock::now() > limit) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(HallStart, SettlesAnUpdateCutShortBeforeTheLobbyComesUp) {
    ScratchDir runtime("hallupd_runtime"), config("hallupd_config"), keys("hallupd_keys");
    // The runtime directory is made owner-only (0700) before it is used as XDG_RUNTIME_DIR.
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    unsetenv("OSTREL_WINDOWS_LOCAL");
    const luntest::TestKey key = luntest::MakeKey(keys.Path());

    struct Case {
        const char* phase;
        size_t files;
        bool settledNew;
    } const cases[] = {
        {"setting-aside", 4, false},       // one old file missing, four new in place: undone
        {"swapping", kPatched + 1, false}, // every file in, the swap not yet said done: undone
        {"swapped", kPatched + 1, true},   // said done: finished
    };
    // Each case builds a fresh installation, cuts an update at its phase, then starts the lobby
    // from it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + " " + std::to_string(c.files));
        ScratchDir install("hallupd_install");
        // Only the installation's subdirectories are copied; its top-level files are written per
        // case below.
        for (const auto& entry : fs::directory_iterator(HALL_INSTALL_DIR))
            if (entry.is_directory())
                fs::copy(entry.path(), fs::path(install.Path()) / entry.path().filename(), fs::copy_options::recursive);
        fs::copy_file(HALL_PROGRAM, install.Path("hall"));
        // Holding the pid and phase, the title matches only this case's window, so FindWindowW
        // cannot catch a lobby of another run or case.
        const std::string title = "Kestova Hall update " + std::to_string(getpid()) + " " + c.phase;
        std::string reslist = ReadFile(std::string(HALL_INSTALL_DIR) + "/Reslist.ini");
        size_t at = reslist.find("HALLDLG_NAME=");
        ASSERT_NE(std::string::npos, at);
        // Replaces the rest of the HALLDLG_NAME line. If that line has no newline, find gives npos
        // and the count npos - at still reaches the string's end.
        reslist.replace(at, reslist.find('\n', at) - at, "HALLDLG_NAME=" + title);
        ASSERT_TRUE(WriteFile(install.Path("Reslist.ini"), reslist));
        ASSERT_TRUE(WriteFile(install.Path("client.ini"), "[bserver]\n"));
        ASSERT_TRUE(WriteFile(install.Path("keys/update.pub"), ReadFile(key.publicPem)));

        // make_patch.py takes the zip's path and then path=content pairs: here ten changed files
        // and one added one.
        std::vector<std::string> argv = {"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_patch.py",
                                         install.Path("hallpack.zip")};
        for (int i = 0; i < kPatched; ++i) {
            WriteFile(install.Path("patched/" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
            argv.push_back("patched/" + std::to_string(i) + ".txt=new " + std::to_string(i));
        }
        argv.push_back("patched/added/x.txt=added");
        ASSERT_EQ(0, luntest::Run(argv));
        luntest::Sign(key, install.Path("hallpack.zip"), install.Path("hallpack.zip.sig"));
        // The cut run must exit with 99, stopping in c.phase after c.files files.
        ASSERT_EQ(99, luntest::Run({LUNTHE_CUT, install.Path(), c.phase, std::to_string(c.files)}));

        // Headless, whatever display the machine has.
        const std::vector<std::string> env = testsupport::EnvironmentWith({"OSTREL_PRESENTER=headless"});
        testsupport::SpawnOptions options;
        options.env = &env;
        // The new environment is passed in so the lobby runs headless.
        const pid_t lobby = testsupport::Spawn({install.Path("hall"), "player", std::string(48, 's')}, options);
        ASSERT_GT(lobby, 0);
        HWND window = WaitForWindow(platform::GbkToUtf16(title));
        // A missing window fails this case only; the log is shown, the lobby is killed and the
        // loop goes on.
        if (!window) {
            ADD_FAILURE() << "the lobby's window did not appear; its log:\n" << ReadFile(install.Path("debug.log"));
            testsupport::KillAndReap(lobby);
            continue;
        }
        // All ten files must hold one version together: "new i" when the cut update is finished,
        // "old i" when it is undone.
        for (int i = 0; i < kPatched; ++i)
            EXPECT_EQ((c.settledNew ? "new " : "old ") + std::to_string(i),
                      ReadFile(install.Path("patched/" + std::to_string(i) + ".txt")));
        EXPECT_EQ(c.settledNew, fs::exists(install.Path("patched/added/x.txt")));
        // rfind(".lunthe-", 0) is 0 only for names starting with that prefix, so no updater folder
        // may remain.
        for (const auto& entry : fs::directory_iterator(install.Path()))
            EXPECT_NE(0u, entry.path().filename().string().rfind(".lunthe-", 0)) << entry.path();
        SendMessageW(window, WM_CLOSE, 0, 0);
        // The lobby must exit with status 0 within 60000 ms of the close.
        EXPECT_EQ(0, testsupport::WaitExit(lobby, 60000));
    }
}

}  // namespace hallstartupdate
