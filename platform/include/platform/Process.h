// Starting programs and looking at the user's processes.
//
// Programs are started with an argument vector (posix_spawn), never through
// a shell and never by a PATH search: a command line is a program path
// (quoted when it holds blanks) and the rest of the line, which the program
// receives as ONE argument (absent when empty). The path is resolved against
// the current directory, with '\' as '/', case-insensitively, and a name
// "X.exe" is the program `x` in the same folder. The process handle is
// waitable (signalled when it ends) and tells its exit code: the code it
// passed to exit, or 128 + the signal number when a signal ended it.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFOW = STARTUPINFOW*;
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

#define ERROR_BAD_FORMAT 11L

// `application` (when given) is the program and `commandLine` its argument
// line; otherwise the first word of `commandLine` is the program. The
// window mode, environment and inheritance arguments are not used; hThread
// is null. The caller closes hProcess.
PLATFORM_API BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info);
PLATFORM_API BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
// Above 31 on success; 0, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
// ERROR_BAD_FORMAT otherwise. Nobody waits for the program; it is reaped.
PLATFORM_API UINT WinExec(LPCSTR commandLine, UINT show);
// STILL_ACTIVE while the process runs.
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
PLATFORM_API DWORD GetProcessId(HANDLE process);

namespace platform {

// One of the user's processes, from /proc.
struct ProcessEntry {
    DWORD pid = 0;
    std::string executable;  // what /proc/<pid>/exe names (host path), empty when unreadable
    std::string name;        // the kernel's short name (comm)
};

// The processes of the calling user (real uid), this one included.
PLATFORM_API std::vector<ProcessEntry> ListUserProcesses();

// Ends every process of the user (other than this one) that runs
// `executable` (a host path; compared after resolving links): SIGTERM,
// then SIGKILL to those still running 3 seconds later on the platform
// clock. Processes of others and of other programs are never touched.
// Returns how many were ended.
PLATFORM_API int EndUserProcessesRunning(const std::string& executable);

// Starts the program at the host path `program` (absolute, not searched)
// with exactly these arguments, in `directory` (the current one when
// empty); nobody waits for it and it is reaped. Its process id, or 0 with
// the last error set as CreateProcess sets it.
PLATFORM_API DWORD StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory);

// The system's command line split as the launcher splits it: the program as
// written and the rest of the line (leading blanks dropped). For tests and
// for callers that show what would run.
struct CommandLine {
    std::string program;
    std::string argument;
};
PLATFORM_API CommandLine SplitCommandLine(const std::string& line);

// The host path a program name of the system stands for ("X.exe" -> `x`
// beside it), resolved against `directory` (the current one when empty).
PLATFORM_API std::string ProgramHostPath(const std::string& program, const std::string& directory);

}  // namespace platform
