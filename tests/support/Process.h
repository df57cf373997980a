// Child processes for tests: programs of the system and outside tools
// started with a chosen environment, folder and standard streams, and
// waited for. A wait has a watchdog against a hung child only; no test
// relies on how long a child takes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// This process's environment with `set` (NAME=VALUE) applied, replacing
// any entry of the same name, and the names in `unset` removed.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

struct SpawnOptions {
    std::string cwd;                                // empty: this process's folder
    const std::vector<std::string>* env = nullptr;  // null: this process's environment
    bool searchPath = false;                        // look argv[0] up on PATH
    int stdinFd = -1;                               // when set, the child's standard input
    int stdoutFd = -1;                              // when set, the child's standard output
    int stderrFd = -1;                              // when set, the child's standard error
};

// Starts argv[0] with `argv`; the child's pid, or 0 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// The same with the child's standard error written to the file `errors`
// (made anew, 0600), for a test to read what the program said.
pid_t SpawnWithErrorsTo(const std::string& errors, const std::vector<std::string>& argv,
                        SpawnOptions options = {});

// The exit status of child `pid`; -1 when a signal ended it or it is not
// this process's child. With `watchdogMs` >= 0 a child still running after
// that long is killed and reaped and -1 returned; a test failure is added
// then unless `failOnWatchdog` is false (for callers that report it).
int WaitExit(pid_t pid, int watchdogMs = -1, bool failOnWatchdog = true);

// Kills child `pid` and reaps it (nothing for pid <= 0).
void KillAndReap(pid_t pid);

// Spawn and WaitExit without a watchdog: the exit status, or -1 when the
// program could not start or did not exit by itself.
int Run(const std::vector<std::string>& argv, const SpawnOptions& options = {});

}  // namespace testsupport
