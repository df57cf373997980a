// The lobby's main job as a person runs it: scripts/run.sh plays the
// scenario against lobby-peers and the demo's web server, and must end with
// status 0, having printed the servers' conversation and left a snapshot of
// each step that shows something.
#include "support/ImageCompare.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs scripts/run.sh --headless --no-build on `build` and `run` with its
// output in `log`, `extraEnv` ("NAME=value") added; the exit status, or -1.
int RunScript(const std::string& build, const std::string& run, const std::string& log,
              const std::vector<std::string>& extraEnv = {}) {
    const std::string script = std::string(OSTREL_SOURCE_DIR) + "/scripts/run.sh";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::vector<std::string> env = testsupport::EnvironmentWith(extraEnv);
    testsupport::SpawnOptions options;
    options.env = &env;
    options.searchPath = true;
    options.stdinFd = nothing;
    options.stdoutFd = out;
    options.stderrFd = out;
    const int status =
        out < 0 || nothing < 0
            ? -1
            : testsupport::Run({"bash", script, "--headless", "--run-dir", run, "--build-dir", build, "--no-build"},
                               options);
    if (out >= 0) close(out);
    if (nothing >= 0) close(nothing);
    return status;
}

int RunDemo(const std::string& log) { return RunScript(DEMO_BUILD_DIR, DEMO_RUN_DIR, log); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The snapshot names the scenario asks for, in order.
std::vector<std::string> ScenarioSnapshots() {
    std::vector<std::string> names;
    for (const std::string& line : Lines(testsupport::ReadFile(std::string(OSTREL_SOURCE_DIR) +
                                                               "/scripts/run/scenario.txt"))) {
        std::istringstream words(line);
        std::string verb, target, name;
        if (!(words >> verb) || verb != "snapshot") continue;
        // The window is a quoted title or "screen"; the name is the last word.
        const size_t last = line.find_last_of(' ');
        names.push_back(line.substr(last + 1));
    }
    return names;
}

// The scenario waits for what each answer changes, never for a time: on a
// loaded machine a sleep is too short and on an idle one too long.
TEST(HallDemo, TheScenarioNeverSleeps) {
    int number = 0;
    for (const std::string& line : Lines(testsupport::ReadFile(std::string(OSTREL_SOURCE_DIR) +
                                                                "/scripts/run/scenario.txt"))) {
        ++number;
        std::istringstream words(line);
        std::string verb;
        if (words >> verb) {
            EXPECT_NE(verb, "sleep") << "line " << number << ": " << line;
        }
    }
    EXPECT_GT(number, 0);
}

TEST(HallDemo, PlaysTheScenarioAgainstTheBundledServers) {
    const std::string log = std::string(DEMO_BUILD_DIR) + "/demo-run.log";
    const int status = RunDemo(log);
    const std::string output = testsupport::ReadFile(log);
    ASSERT_EQ(status, 0) << output;
    const std::vector<std::string> lines = Lines(output);

    // The ports first, then the conversation in the order a session has it.
    bool ports = false;
    for (const std::string& l : lines) ports = ports || l.rfind("lobby-peers balance=", 0) == 0;
    EXPECT_TRUE(ports) << output;
    const std::vector<std::string> steps = {
        "  server: balance: main server asked for",
        "  server: main: login of \"demo\"",
        "  server: game: room login",
        "  server: game: the user's room preferences",
        "  server: game: sit down at table 3 seat 1",
        "  server: game: ready: the game deals",
        "  server: game: game \"play 7H\"",
        "  server: game: table chat \"Good game, Ada!\"",
        "  server: game: private chat to 5001 \"Hi Ada, one more game later?\"",
        "  server: game: left the table",
    };
    size_t at = 0;
    for (const std::string& step : steps) {
        while (at < lines.size() && lines[at] != step) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step << "\n" << output;
    }
    // The last step closes the lobby, which may end before the player says
    // "done": that step's line is the scenario's end as well.
    int last = 0, number = 0;
    for (const std::string& line : Lines(testsupport::ReadFile(std::string(OSTREL_SOURCE_DIR) +
                                                                "/scripts/run/scenario.txt"))) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') last = number;
    }
    EXPECT_TRUE(output.find("  scenario: done:") != std::string::npos ||
                output.find("  scenario: step " + std::to_string(last) + ": ") != std::string::npos)
        << output;
    EXPECT_EQ(output.find(" failed: "), std::string::npos) << output;
    EXPECT_EQ(lines.back().rfind("demo passed in ", 0), 0u) << output;

    // The advertisement list came down into the installation's "hall"
    // folder, beside the program of the same name.
    EXPECT_FALSE(testsupport::ReadFile(std::string(DEMO_RUN_DIR) + "/demo/Hall/urllist.ini").empty());

    // Every snapshot is there, listed, and shows more than a plain area.
    const std::vector<std::string> names = ScenarioSnapshots();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(output.find("  " + name + ".png\n"), std::string::npos) << "not listed";
        testsupport::Image image;
        ASSERT_TRUE(testsupport::ReadPng(std::string(DEMO_RUN_DIR) + "/demo/snapshots/" + name + ".png", &image));
        std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
        EXPECT_GE(colours.size(), 16u) << "a blank picture";
    }
}

// A build tree with the pieces the demo copies, a lobby that ends at once
// and the given servers' program, which never ends on its own.
void MakeFakeBuild(const testsupport::ScratchDir& dir, const std::string& servers) {
    const std::string bin = dir.Path("build/bin");
    testsupport::WriteFile(dir.Path("build/build.ninja"), "");
    testsupport::WriteFile(bin + "/cards/cards.dll", "");
    testsupport::WriteFile(bin + "/cards/config.txt", "");
    testsupport::WriteFile(bin + "/libfake.so", "");
    testsupport::WriteFile(bin + "/client.ini", "[bserver]\n");
    testsupport::WriteFile(bin + "/Reslist.ini", "[main]\n");
    testsupport::WriteFile(bin + "/hall", "#!/bin/sh\nexit 0\n");
    testsupport::WriteFile(bin + "/lobby-peers", "#!/bin/sh\n" + servers + "exec sleep 100000\n");
    chmod((bin + "/hall").c_str(), 0755);
    chmod((bin + "/lobby-peers").c_str(), 0755);
}

// Servers that hang cannot hang the demo: each wait on them has a watchdog
// that stops them, says so, and fails the run. (The watchdog is short here;
// the servers never answer, so only the watchdog can end these waits.)
TEST(HallDemo, WatchdogsEndServersThatHang) {
    struct Case { const char* name; const char* servers; const char* expected[2]; };
    const Case cases[] = {
        {"never names its ports", "",
         {"demo failed: watchdog: the lobby's servers named no ports within 1 s",
          "watchdog: lobby-peers (its input is closed) did not end within 1 s: stopping it (TERM)"}},
        {"ignores its closed input", "echo 'lobby-peers balance=1 main=2 game=3'\n",
         {"watchdog: lobby-peers (its input is closed) did not end within 1 s: stopping it (TERM)",
          "demo failed: a watchdog ended a server or a follower that hung (above)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("demo-watchdog");
        MakeFakeBuild(dir, c.servers);
        const std::string log = dir.Path("run.log");
        EXPECT_EQ(1, RunScript(dir.Path("build"), dir.Path("run"), log, {"OSTREL_DEMO_WATCHDOG=1"}));
        const std::string output = testsupport::ReadFile(log);
        for (const char* line : c.expected) EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << output;
    }
}

}  // namespace
