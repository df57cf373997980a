// The user's processes from /proc, and ending the ones that run a given
// program. A process is signalled through a pidfd, so a pid reused between
// the look-up and the signal can never reach another process.
#include "platform/Process.h"

#include "platform/ClockWait.h"
#include "platform/Kernel.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint64_t kTermGraceMs = 3000;

std::string ReadLink(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

bool OwnedByUser(const std::string& procDir) {
    // The real uid from "status": the owner of /proc/<pid> changes for
    // non-dumpable processes.
    std::ifstream status(procDir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            return std::strtoul(line.c_str() + 4, nullptr, 10) == static_cast<unsigned long>(getuid());
        }
    }
    return false;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int fd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }
bool Ended(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, waitMs) > 0;
}

}  // namespace

namespace platform {

std::vector<ProcessEntry> ListUserProcesses() {
    std::vector<ProcessEntry> result;
    DIR* dir = opendir("/proc");
    if (!dir) return result;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (!*e->d_name || *end || pid == 0 || pid > INT_MAX) continue;
        std::string procDir = std::string("/proc/") + e->d_name;
        if (!OwnedByUser(procDir)) continue;
        ProcessEntry entry;
        entry.pid = static_cast<DWORD>(pid);
        entry.executable = ReadLink(procDir + "/exe");
        std::ifstream comm(procDir + "/comm");
        std::getline(comm, entry.name);
        result.push_back(std::move(entry));
    }
    closedir(dir);
    return result;
}

int EndUserProcessesRunning(const std::string& executable) {
    char resolved[PATH_MAX];
    if (executable.empty() || !realpath(executable.c_str(), resolved)) return 0;
    const std::string target = resolved;
    const pid_t self = getpid();
    // The grace period counts from the first SIGTERM.
    const uint64_t deadline = CurrentClock().MonotonicMs() + kTermGraceMs;
    std::vector<int> pidfds;
    for (const ProcessEntry& entry : ListUserProcesses()) {
        if (static_cast<pid_t>(entry.pid) == self || entry.executable != target) continue;
        int fd = PidfdOpen(static_cast<pid_t>(entry.pid));
        if (fd < 0) continue;
        // Check again through the pidfd's process: same program, same user.
        std::string procDir = "/proc/" + std::to_string(entry.pid);
        if (ReadLink(procDir + "/exe") != target || !OwnedByUser(procDir) || PidfdSignal(fd, SIGTERM) != 0) {
            close(fd);
            continue;
        }
        pidfds.push_back(fd);
    }
    int ended = 0;
    for (int fd : pidfds) {
        while (!Ended(fd, 5) && CurrentClock().MonotonicMs() < deadline) {
        }
        if (!Ended(fd, 0)) PidfdSignal(fd, SIGKILL);
        ++ended;
        close(fd);
    }
    return ended;
}

}  // namespace platform
