// The current directory and the running program's path, in the system's
// spelling ('\' separators, GBK or UTF-16).
#include "file/FileError.h"
#include "file/PathMap.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

using namespace platform;
using namespace platform::file;

namespace {

bool HostCurrentDirectory(std::string& out) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return Fail(PlatformErrnoToWin32(errno), false);
    out = buffer;
    return true;
}

bool HostProgramPath(std::string& out) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n < 0) return Fail(PlatformErrnoToWin32(errno), false);
    out.assign(buffer, static_cast<size_t>(n));
    return true;
}

std::u16string WideSystemPath(const std::string& hostPath) {
    std::u16string out = Utf8ToUtf16(hostPath);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

// GetCurrentDirectory's contract: the length without the NUL, or the size
// needed with the NUL when the buffer is short (nothing written then).
template <class Char>
DWORD CopyOrNeed(const std::basic_string<Char>& text, DWORD size, Char* buffer) {
    if (text.size() + 1 > size || !buffer) return static_cast<DWORD>(text.size() + 1);
    memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(text.size());
}

// GetModuleFileName's contract: a short buffer gets a truncated, terminated
// path, the return value `size` and ERROR_INSUFFICIENT_BUFFER.
template <class Char>
DWORD CopyTruncated(const std::basic_string<Char>& text, DWORD size, Char* buffer) {
    if (!buffer || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    if (text.size() + 1 > size) {
        memcpy(buffer, text.data(), (size - 1) * sizeof(Char));
        buffer[size - 1] = 0;
        return Fail(ERROR_INSUFFICIENT_BUFFER, size);
    }
    memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

BOOL ChangeDirectory(const std::string& spelling) {
    const std::string path = Resolve(spelling);
    if (chdir(path.c_str()) != 0) {
        int err = errno;
        return Fail(err == ENOTDIR ? ERROR_DIRECTORY : ErrorForPath(err, path), FALSE);
    }
    return TRUE;
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string host;
    if (!HostCurrentDirectory(host)) return 0;
    return CopyOrNeed(HostPathToSystem(host), size, buffer);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::string host;
    if (!HostCurrentDirectory(host)) return 0;
    return CopyOrNeed(WideSystemPath(host), size, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return ChangeDirectory(HostSpelling(std::string_view(name)));
}

BOOL SetCurrentDirectoryW(LPCWSTR name) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return ChangeDirectory(HostSpelling(name));
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    // Other modules' paths belong to the module loader; only the program
    // itself is known here.
    if (module) return Fail(ERROR_INVALID_HANDLE, 0);
    std::string host;
    if (!HostProgramPath(host)) return 0;
    return CopyTruncated(HostPathToSystem(host), size, buffer);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module) return Fail(ERROR_INVALID_HANDLE, 0);
    std::string host;
    if (!HostProgramPath(host)) return 0;
    return CopyTruncated(WideSystemPath(host), size, buffer);
}
