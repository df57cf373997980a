// The user's processes: listing, and ending only those running a program.
#include "ShellTestSupport.h"

#include "platform/Clock.h"
#include "platform/Process.h"

#include <atomic>

using shelltest::Child;
using shelltest::TempFolder;

namespace {

bool Running(pid_t pid) {
    // A child that ended stays a zombie until reaped: look at its state.
    std::string stat = shelltest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(Processes, ListHoldsThisOne) {
    bool found = false;
    for (const platform::ProcessEntry& e : platform::ListUserProcesses()) {
        if (e.pid == static_cast<DWORD>(getpid())) {
            found = true;
            EXPECT_NE(std::string::npos, e.executable.find("platform_shell_tests"));
        }
    }
    EXPECT_TRUE(found);
}

TEST(Processes, EndsOnlyTheGivenProgramTermThenKill) {
    TempFolder dir;
    // Two copies of one program: "stubborn" ignores SIGTERM, "polite" not.
    std::filesystem::copy_file("/bin/sleep", dir / "polite");
    std::filesystem::copy_file("/bin/sleep", dir / "other");
    shelltest::WriteFile(dir / "stubborn.sh", "#!/bin/sh\ntrap '' TERM\nexec " + (dir / "polite") + " 1000\n", 0755);
    chmod((dir / "polite").c_str(), 0755);
    chmod((dir / "other").c_str(), 0755);
    Child polite({dir / "polite", "1000"});
    Child stubborn({dir / "stubborn.sh"});
    Child other({dir / "other", "1000"});
    // Wait until the script has become the program (watchdog only).
    ASSERT_TRUE(shelltest::Eventually([&] {
        char buf[PATH_MAX];
        ssize_t n = readlink(("/proc/" + std::to_string(stubborn.Pid()) + "/exe").c_str(), buf, sizeof buf);
        return n > 0 && std::string(buf, static_cast<size_t>(n)) == dir / "polite";
    }));

    platform::ScopedManualClock clock;
    std::atomic<int> ended{-1};
    std::thread ender([&] { ended = platform::EndUserProcessesRunning(dir / "polite"); });
    // The polite one ends on SIGTERM; the stubborn one only after 3 s on the clock.
    EXPECT_TRUE(shelltest::Eventually([&] { return !Running(polite.Pid()); })) << "SIGTERM did not end it";
    EXPECT_TRUE(Running(stubborn.Pid()));
    EXPECT_EQ(-1, ended.load());
    clock->Advance(2999);
    EXPECT_TRUE(Running(stubborn.Pid()));
    clock->Advance(1);
    ender.join();
    EXPECT_EQ(2, ended.load());
    EXPECT_TRUE(shelltest::Eventually([&] { return !Running(stubborn.Pid()); })) << "SIGKILL did not end it";
    EXPECT_TRUE(Running(other.Pid()));
    EXPECT_EQ(0, platform::EndUserProcessesRunning(dir / "missing"));
}

}  // namespace
