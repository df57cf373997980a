/*
 * Starts child processes with posix_spawn and waits for them. Spawn turns SpawnOptions into file
 * actions and null-terminated argument and environment arrays, and SpawnWithErrorsTo lends it a
 * file as standard error. WaitExit either blocks or polls under a watchdog, killing and reaping a
 * child that outlives it.
 */
#include "support/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// An entry with no '=' counts as a name on its own, since find gives npos and substr then keeps
// the whole entry.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    // The spawn calls take non-const pointers, so the strings must outlive the vector. The vector
    // ends with the null pointer those calls need.
    for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set, const std::vector<std::string>& unset) {
    std::vector<std::string> out;
    // Entries named in `set` or `unset` are dropped and `set` is appended. With HOME=/h and
    // PATH=/bin, set {"HOME=/x"} and unset {"PATH"} give {"HOME=/x"}.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = NameOf(entry);
        const bool replaced =
            std::any_of(set.begin(), set.end(), [&](const std::string& s) { return NameOf(s) == name; });
        if (!replaced && std::find(unset.begin(), unset.end(), name) == unset.end()) out.push_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    if (options.stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdinFd, 0);
    if (options.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdoutFd, 1);
    if (options.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stderrFd, 2);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp;
    if (options.env) envp = Pointers(*options.env);
    char* const* env = options.env ? envp.data() : environ;
    pid_t pid = 0;
    const int rc = options.searchPath ? posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env)
                                      : posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

pid_t SpawnWithErrorsTo(const std::string& errors, const std::vector<std::string>& argv, SpawnOptions options) {
    // O_CLOEXEC keeps this descriptor out of the child except as its copy on descriptor 2. The
    // parent's copy is closed once the child has started.
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    options.stderrFd = fd;
    const pid_t pid = Spawn(argv, options);
    close(fd);
    return pid;
}

int WaitExit(pid_t pid, int watchdogMs, bool failOnWatchdog) {
    if (pid <= 0) return -1;
    int status = 0;
    if (watchdogMs < 0) {
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
    for (;;) {
        // WNOHANG returns 0 while the child runs. Polled every 10 ms, a 500 ms watchdog makes
        // about 50 checks before the kill.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // An error other than an interruption, such as a pid that is not this process's child,
        // returns at once, with no kill.
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > limit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    KillAndReap(pid);
    if (failOnWatchdog) ADD_FAILURE() << "process " << pid << " did not end";
    return -1;
}

void KillAndReap(pid_t pid) {
    if (pid <= 0) return;
    // SIGKILL cannot be caught, so the blocking wait ends and the child does not stay a zombie.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// A failed Spawn gives pid 0, which WaitExit turns into -1.
int Run(const std::vector<std::string>& argv, const SpawnOptions& options) { return WaitExit(Spawn(argv, options)); }

}  // namespace testsupport
