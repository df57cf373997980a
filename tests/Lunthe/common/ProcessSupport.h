// Programs of the system run as processes in a test installation: started
// with their own environment (a private runtime folder, windows published
// to each other), waited for with a watchdog only, and the fake lobby's
// record read back.
#pragma once

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace proctest {

// The environment of this process with `set` (NAME=VALUE) applied and the
// names in `unset` removed.
inline std::vector<std::string> Environment(const std::vector<std::string>& set,
                                            const std::vector<std::string>& unset = {"OSTREL_WINDOWS_LOCAL"}) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& u : unset) drop = drop || u == name;
        for (const auto& s : set) drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop) out.push_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of a child, waiting at most two minutes (a watchdog, not
// a time the test relies on); -1 when it did not end or was killed.
inline int WaitExit(pid_t pid) {
    for (int i = 0; i < 12000; ++i) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "process " << pid << " did not end";
    return -1;
}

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
