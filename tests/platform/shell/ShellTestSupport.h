// Helpers of the shell tests: a private temporary folder, small files, and
// a second process started with pipes.
#pragma once

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace shelltest {

class TempFolder : public testsupport::ScratchDir {
public:
    TempFolder() : ScratchDir("shell") { EXPECT_FALSE(Path().empty()); }
    std::string operator/(const std::string& name) const { return Path(name); }
};

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits until `done` holds, at most a minute of real time (a watchdog for a
// hung run only); returns done().
template <class Done>
bool Eventually(Done done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Waits (watchdog only) for a file that a child writes and renames into
// place when done.
inline bool WaitForFile(const std::string& path) {
    return Eventually([&] { return access(path.c_str(), F_OK) == 0; });
}

// A script that records its arguments and working folder, one per line,
// into "<itself>.out" (atomically).
inline void WriteRecorder(const std::string& path) {
    WriteFile(path,
              "#!/bin/sh\n"
              "{ echo \"argc=$#\"; echo \"pwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } > \"$0.tmp\"\n"
              "mv \"$0.tmp\" \"$0.out\"\n"
              "exit 7\n",
              0755);
}

// A child process with its stdin and stdout as pipes.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.emplace_back(*e);
        for (const auto& e : env) envText.push_back(e);
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~Child() {
        Kill();
        if (m_stdin >= 0) close(m_stdin);
        if (m_stdout >= 0) close(m_stdout);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    // One line the child wrote ("" at its end of output).
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(m_stdout, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void WriteLine(const std::string& line) {
        std::string l = line + "\n";
        if (write(m_stdin, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ADD_FAILURE() << "child gone";
    }
    void Kill() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
    int m_stdin = -1;
    int m_stdout = -1;
};

}  // namespace shelltest

namespace shelltest {

// Points this process (and the children given Env()) at a private runtime folder.
class RuntimeFolder {
public:
    RuntimeFolder() {
        chmod(m_dir.Path().c_str(), 0700);
        const char* old = getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    }
    ~RuntimeFolder() {
        if (m_hadOld) {
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    const std::string& Path() const { return m_dir.Path(); }
    std::vector<std::string> Env() const { return {"XDG_RUNTIME_DIR=" + m_dir.Path()}; }

private:
    TempFolder m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace shelltest
