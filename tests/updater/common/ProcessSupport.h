// Programs of the system run as processes in a test installation: started
// with their own environment (a private runtime folder, windows published
// to each other), waited for with a watchdog only, and the fake lobby's
// record read back.
#pragma once

#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace proctest {

// The environment of this process with `set` (NAME=VALUE) applied and the
// names in `unset` removed; the programs run headless whatever display the
// machine has.
inline std::vector<std::string> Environment(const std::vector<std::string>& set,
                                            const std::vector<std::string>& unset = {"OSTREL_WINDOWS_LOCAL"}) {
    std::vector<std::string> all{"OSTREL_PRESENTER=headless"};
    all.insert(all.end(), set.begin(), set.end());
    return testsupport::EnvironmentWith(all, unset);
}

inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env) {
    testsupport::SpawnOptions options;
    options.cwd = cwd;
    options.env = &env;
    return testsupport::Spawn(argv, options);
}

// The exit status of a child, waiting at most two minutes (a watchdog, not
// a time the test relies on); -1 when it did not end or was killed.
inline int WaitExit(pid_t pid) { return testsupport::WaitExit(pid, 120000); }

inline std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Waits (watchdog: a minute) until the record has lines satisfying `done`.
inline std::vector<std::string> WaitForRecord(const std::string& path,
                                              const std::function<bool(const std::vector<std::string>&)>& done) {
    for (int i = 0; i < 6000; ++i) {
        auto lines = Lines(path);
        if (done(lines)) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the fake lobby's record never got there";
    return Lines(path);
}

inline size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The pid on a record line ("start 123 ...").
inline pid_t PidOf(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    long pid = 0;
    in >> word >> pid;
    return static_cast<pid_t>(pid);
}

inline bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

}  // namespace proctest
