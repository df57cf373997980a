// A started child process as a kernel object: waitable, signalled once it
// has ended, with its exit code. One reaper thread per child collects it,
// so no zombie stays whether or not anyone holds a handle.
#pragma once

#include "kernel/KernelObject.h"
#include "platform/Types.h"

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace platform::process {

class ProcessObject final : public kernel::KernelObject {
public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) {}
    bool IsWaitable() const override { return true; }
    bool IsSignalledLocked() const override { return m_ended; }
    pid_t Pid() const { return m_pid; }
    // STILL_ACTIVE while running.
    DWORD ExitCode() const;
    // Starts the reaper; call once, right after the spawn.
    static void Reap(const std::shared_ptr<ProcessObject>& process);

private:
    const pid_t m_pid;
    bool m_ended = false;   // guarded by LockWaits()
    DWORD m_exitCode = 0;   // guarded by LockWaits()
};

enum class LaunchError { None, NotFound, PathNotFound, BadFormat, Denied, Failed };

// Starts `program` (a host path, already resolved) with `argument` as its
// only argument when not empty, in `directory` when not empty.
std::shared_ptr<ProcessObject> Spawn(const std::string& program, const std::string& argument,
                                     const std::string& directory, LaunchError& error);
// The same with any number of arguments, each passed as it is.
std::shared_ptr<ProcessObject> SpawnVector(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& directory, LaunchError& error);

}  // namespace platform::process
