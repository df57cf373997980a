// Launching programs by argument vector: CreateProcess, WinExec and the
// process handle they give.
#include "platform/Process.h"

#include "file/PathMap.h"
#include "kernel/HandleTable.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "process/ProcessObject.h"

#include <cerrno>
#include <climits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::process {

// Reads the reaper's result under the wait lock, so it sees m_ended and m_exitCode together; until
// the child is reaped it reports STILL_ACTIVE.
DWORD ProcessObject::ExitCode() const {
    auto lock = kernel::LockWaits();
    return m_ended ? m_exitCode : static_cast<DWORD>(STILL_ACTIVE);
}

// Starts a detached thread per process that blocks in waitpid; the lambda's copy of the shared
// pointer keeps the object alive until the child is reaped, even after every handle is closed.
void ProcessObject::Reap(const std::shared_ptr<ProcessObject>& process) {
    std::thread([process] {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(process->m_pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        // A normal exit passes its status through; death by signal becomes 128 plus the signal
        // number (SIGKILL, 9, gives 137); a waitpid failure other than EINTR reports 1.
        DWORD code = 0;
        if (r < 0) code = 1;
        else if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status)) code = 128u + static_cast<DWORD>(WTERMSIG(status));
        // Setting the code and the flag and waking waiters under one lock means a waiter that
        // wakes always finds the final exit code.
        auto lock = kernel::LockWaits();
        process->m_exitCode = code;
        process->m_ended = true;
        process->WakeWaitersLocked();
    }).detach();
}

// Wraps the single argument string as one argv entry, so an argument holding spaces reaches the
// child unsplit; an empty argument adds no entry.
std::shared_ptr<ProcessObject> Spawn(const std::string& program, const std::string& argument,
                                     const std::string& directory, LaunchError& error) {
    std::vector<std::string> arguments;
    if (!argument.empty()) arguments.push_back(argument);
    return SpawnVector(program, arguments, directory, error);
}

// Checks the host path before spawning so failures map to distinct Win32 errors; on success the
// returned object is already being reaped.
std::shared_ptr<ProcessObject> SpawnVector(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& directory, LaunchError& error) {
    error = LaunchError::None;
    struct stat st {};
    // A relative or missing program is a lookup failure: NotFound if its parent directory exists,
    // PathNotFound if not.
    if (program.empty() || program[0] != '/' || stat(program.c_str(), &st) != 0) {
        std::string parent = file::ParentOf(program);
        struct stat dirSt {};
        error = (stat(parent.c_str(), &dirSt) == 0) ? LaunchError::NotFound : LaunchError::PathNotFound;
        return nullptr;
    }
    // Anything that is not a regular file is BadFormat; a regular file without execute permission
    // is Denied.
    if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
        error = S_ISREG(st.st_mode) ? LaunchError::Denied : LaunchError::BadFormat;
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes into the directory itself before exec, so this process's working directory
    // is never touched.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv;
    // argv[0] is the full host path; the argument strings must outlive the posix_spawn call, which
    // they do because they are borrowed from the caller.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child inherits this process's whole environment.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = (rc == ENOENT) ? LaunchError::NotFound
                : (rc == ENOEXEC) ? LaunchError::BadFormat
                : (rc == EACCES) ? LaunchError::Denied
                                 : LaunchError::Failed;
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    ProcessObject::Reap(process);
    return process;
}

}  // namespace platform::process

namespace platform {

// Splits only the first word off: for `  "a b\x.exe" -q` the program is `a b\x.exe` and the
// argument is `-q`; the argument is the rest of the line as one string, quotes included.
CommandLine SplitCommandLine(const std::string& line) {
    CommandLine result;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return result;
    if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        // An unclosed quote makes everything after it the program, with no argument.
        if (close == std::string::npos) {
            result.program = line.substr(i + 1);
            return result;
        }
        result.program = line.substr(i + 1, close - i - 1);
        i = close + 1;
    } else {
        size_t end = line.find_first_of(" \t", i);
        result.program = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end;
    }
    if (i != std::string::npos && i < line.size()) {
        size_t start = line.find_first_not_of(" \t", i);
        if (start != std::string::npos) result.argument = line.substr(start);
    }
    return result;
}

// Turns a program name into a host path: relative names are joined to the directory, or to the
// current working directory when it is empty, then resolved.
std::string ProgramHostPath(const std::string& program, const std::string& directory) {
    if (program.empty()) return std::string();
    std::string path = file::HostSpelling(program);
    if (path[0] != '/') {
        std::string base = directory;
        if (base.empty()) {
            char cwd[PATH_MAX];
            if (!getcwd(cwd, sizeof cwd)) return std::string();
            base = cwd;
        }
        if (base.back() != '/') base += '/';
        path = base + path;
    }
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    // A final component ending in .exe in any case loses the suffix and has its ASCII letters
    // lowered, so `/opt/App/Tool.EXE` becomes `/opt/App/tool`; a name of exactly four characters
    // is left alone.
    if (name.size() > 4 && EqualsNoCaseAnsi(name.substr(name.size() - 4), ".exe")) {
        name.resize(name.size() - 4);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        path = path.substr(0, slash + 1) + name;
    }
    return file::Resolve(path);
}

}  // namespace platform

namespace {

using namespace platform;
using platform::process::LaunchError;

// LaunchError::Failed, and any value not listed, becomes ERROR_GEN_FAILURE.
DWORD Win32Error(LaunchError e) {
    switch (e) {
    case LaunchError::None: return ERROR_SUCCESS;
    case LaunchError::NotFound: return ERROR_FILE_NOT_FOUND;
    case LaunchError::PathNotFound: return ERROR_PATH_NOT_FOUND;
    case LaunchError::BadFormat: return ERROR_BAD_FORMAT;
    case LaunchError::Denied: return ERROR_ACCESS_DENIED;
    case LaunchError::Failed: break;
    }
    return ERROR_GEN_FAILURE;
}

BOOL CreateProcessCommon(const std::string* application, const std::string& commandLine,
                         const std::string* directory, LPPROCESS_INFORMATION info) {
    CommandLine parts;
    if (application) {
        parts.program = *application;
        // With an application named, the command line conventionally repeats
        // the program as its first word; what follows is the argument.
        CommandLine rest = SplitCommandLine(commandLine);
        // An empty command line yields no argument even when an application is named.
        parts.argument = commandLine.empty() ? std::string() : rest.argument;
    } else {
        parts = SplitCommandLine(commandLine);
    }
    // The working directory is mapped to a host path, but the program is joined to the host
    // working directory, not to this directory.
    std::string dir = directory ? file::Resolve(file::HostSpelling(*directory)) : std::string();
    std::string program = ProgramHostPath(parts.program, std::string());
    LaunchError error;
    auto process = process::Spawn(program, parts.argument, dir, error);
    if (!process) {
        SetLastError(Win32Error(error));
        return FALSE;
    }
    // The process handle is the only kernel object made; no thread handle or thread id exists.
    HANDLE h = kernel::RegisterHandle(process);
    if (!h) return FALSE;
    if (info) {
        info->hProcess = h;
        info->hThread = nullptr;
        info->dwProcessId = static_cast<DWORD>(process->Pid());
        info->dwThreadId = 0;
    } else {
        // Without an info block no one could close the handle, so it is released at once; the
        // reaper's reference keeps the process object alive.
        CloseHandle(h);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

// Security attributes, inherit flag, creation flags, environment and startup info are accepted but
// ignored.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION info) {
    if (!application && !commandLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string app = application ? application : "";
    std::string dir = currentDirectory ? currentDirectory : "";
    return CreateProcessCommon(application ? &app : nullptr, commandLine ? commandLine : "",
                               currentDirectory ? &dir : nullptr, info);
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
    if (!application && !commandLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Paths and arguments travel as GBK inside the layer, as the 8-bit calls do.
    std::string app = application ? Utf16ToGbk(application) : "";
    std::string line = commandLine ? Utf16ToGbk(commandLine) : "";
    std::string dir = currentDirectory ? Utf16ToGbk(currentDirectory) : "";
    return CreateProcessCommon(application ? &app : nullptr, line, currentDirectory ? &dir : nullptr, info);
}

namespace platform {

// Spawns by explicit argument vector and returns the pid, or 0 with the last error set; no handle
// is registered, so the exit code cannot be queried through one.
DWORD StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory) {
    LaunchError error;
    auto process = process::SpawnVector(program, arguments, directory, error);
    if (!process) {
        SetLastError(Win32Error(error));
        return 0;
    }
    return static_cast<DWORD>(process->Pid());
}

}  // namespace platform

UINT WinExec(LPCSTR commandLine, UINT) {
    if (!commandLine) return 0;
    PROCESS_INFORMATION info{};
    std::string line = commandLine;
    if (!CreateProcessCommon(nullptr, line, nullptr, &info)) {
        DWORD e = GetLastError();
        // Win32 convention: a WinExec result of 31 or below is an error, so these codes are
        // returned directly, other failures become 0, and 33 means success.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_BAD_FORMAT) return e;
        return 0;
    }
    CloseHandle(info.hProcess);
    return 33;
}

BOOL GetExitCodeProcess(HANDLE h, LPDWORD exitCode) {
    auto process = kernel::ResolveHandleAs<process::ProcessObject>(h);
    // A valid handle with a null output pointer is a parameter error; an unknown handle or one
    // that is not a process is a handle error.
    if (!process || !exitCode) {
        SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = process->ExitCode();
    return TRUE;
}

DWORD GetProcessId(HANDLE h) {
    // The current-process pseudo handle is not in the handle table, so it is answered before
    // lookup.
    if (h == GetCurrentProcess()) return GetCurrentProcessId();
    auto process = kernel::ResolveHandleAs<process::ProcessObject>(h);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(process->Pid());
}
