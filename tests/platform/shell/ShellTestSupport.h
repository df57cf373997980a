// Helpers of the shell tests: a private temporary folder, small files, and
// a second process started with pipes.
#pragma once

#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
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

using testsupport::ReadFile;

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
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        // Headless, whatever display the machine has.
        std::vector<std::string> set{"OSTREL_PRESENTER=headless"};
        set.insert(set.end(), env.begin(), env.end());
        const std::vector<std::string> environment = testsupport::EnvironmentWith(set);
        testsupport::SpawnOptions options;
        options.env = &environment;
        options.stdinFd = in[0];
        options.stdoutFd = out[1];
        m_pid = testsupport::Spawn(argv, options);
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
        testsupport::KillAndReap(m_pid);
        m_pid = 0;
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
