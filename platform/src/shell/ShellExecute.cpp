// ShellExecute: web addresses to the user's browser, folders to the file
// manager, programs through the launcher. Never a shell, never PATH.
#include "platform/Shell.h"

#include "file/PathMap.h"
#include "kernel/HandleTable.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Process.h"
#include "process/ProcessObject.h"
#include "shell/ShellLog.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_openerLock;
std::string g_opener;

// Returns the program set through SetUrlOpenerProgram if there is one, otherwise the first
// executable xdg-open among three fixed paths. The search result is not stored, so every call
// repeats it; an empty result means no opener.
std::string OpenerProgram() {
    {
        std::lock_guard<std::mutex> guard(g_openerLock);
        // The lock is held only while g_opener is read; the file checks run outside it.
        if (!g_opener.empty()) return g_opener;
    }
    for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
        if (access(candidate, X_OK) == 0) return candidate;
    return std::string();
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && platform::EqualsNoCaseAnsi(s.substr(0, n), prefix);
}

// "scheme:" at the start (letters, digits, + - . after a first letter), as
// an address has it; a drive-less relative program path never does.
bool HasScheme(const std::string& s) {
    size_t i = 0;
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i > 1 && i < s.size() && s[i] == ':';
}

bool HasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// ShellExecute reports its outcome as an integer cast into the handle type.
HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code)); }

int Open(const std::string& target) {
    std::string opener = OpenerProgram();
    if (opener.empty()) {
        platform::shell::Log("no xdg-open to open an address with");
        return SE_ERR_NOASSOC;
    }
    platform::process::LaunchError error;
    auto process = platform::process::Spawn(opener, target, std::string(), error);
    if (!process) {
        platform::shell::Log("could not start " + opener);
        return SE_ERR_NOASSOC;
    }
    // In the ShellExecute convention any value above 32 means success.
    return 42;
}

int Execute(const std::string& operation, const std::string& file, const std::string& parameters,
            const std::string& directory) {
    // An empty operation counts as "open"; every other verb is refused.
    if (!operation.empty() && !platform::EqualsNoCaseAnsi(operation, "open")) {
        platform::shell::Log("ShellExecute: operation \"" + operation + "\" not supported");
        return SE_ERR_NOASSOC;
    }
    if (file.empty()) return SE_ERR_FNF;
    if (StartsWithNoCase(file, "http://") || StartsWithNoCase(file, "https://")) {
        // Control bytes, spaces, quotes, angle brackets and backslashes are refused before the
        // address is passed to the opener as its argument.
        if (HasControl(file) || file.find_first_of(" \"'<>\\") != std::string::npos) {
            platform::shell::Log("ShellExecute: malformed web address refused");
            return SE_ERR_ACCESSDENIED;
        }
        return Open(file);
    }
    // This runs after the http/https check, so any other scheme, such as file: or mailto:, is
    // refused. The log shows only the part before the first ':'.
    if (HasScheme(file)) {
        platform::shell::Log("ShellExecute: only http and https addresses are opened; refused \"" +
                             file.substr(0, file.find(':')) + ":\"");
        return SE_ERR_ACCESSDENIED;
    }
    // The working directory is mapped to a host path first; an empty one stays empty.
    std::string dir = directory.empty() ? std::string() : platform::file::Resolve(platform::file::HostSpelling(directory));
    std::string path = platform::ProgramHostPath(file, dir);
    struct stat st {};
    // A folder is not run as a program. It is handed to the opener under its resolved real path
    // instead.
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(path.c_str(), real)) return SE_ERR_PNF;
        return Open(real);
    }
    platform::process::LaunchError error;
    auto process = platform::process::Spawn(path, parameters, dir, error);
    if (process) return 42;
    // Known launch errors map to ShellExecute codes. Anything else is logged and reported as
    // SE_ERR_NOASSOC.
    switch (error) {
    case platform::process::LaunchError::NotFound: return SE_ERR_FNF;
    case platform::process::LaunchError::PathNotFound: return SE_ERR_PNF;
    case platform::process::LaunchError::Denied: return SE_ERR_ACCESSDENIED;
    default: break;
    }
    platform::shell::Log("ShellExecute: could not start a program");
    return SE_ERR_NOASSOC;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
    return Result(Execute(operation ? operation : "", file ? file : "", parameters ? parameters : "",
                          directory ? directory : ""));
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
    // Arguments reach Execute as GBK, except a web address.
    auto gbk = [](LPCWSTR s) { return s ? platform::Utf16ToGbk(s) : std::string(); };
    std::string f = gbk(file);
    // Web addresses are handed on as UTF-8, which browsers expect.
    if (file && (StartsWithNoCase(f, "http://") || StartsWithNoCase(f, "https://"))) f = platform::Utf16ToUtf8(file);
    return Result(Execute(gbk(operation), f, gbk(parameters), gbk(directory)));
}

namespace platform {
// Overrides the search in OpenerProgram; an empty path turns the search back on.
void SetUrlOpenerProgram(const std::string& hostPath) {
    std::lock_guard<std::mutex> guard(g_openerLock);
    g_opener = hostPath;
}
}  // namespace platform
