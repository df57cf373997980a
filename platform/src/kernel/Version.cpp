// The system version the program sees, and the debugger output.
#include "platform/Kernel.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

// Only a structure of exactly sizeof(OSVERSIONINFOW) is accepted; any other size fails. The values
// reported are fixed and do not depend on the host, and the service-pack string is left empty.
BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

namespace {

// The most lines kept; older lines are dropped first.
constexpr size_t kDebugLogLines = 1000;

struct DebugLog {
    std::mutex lock;
    std::deque<std::string> lines;
};

// Allocated and never destroyed, so the log is still there for calls made during static
// destruction.
DebugLog& TheDebugLog() {
    static auto* log = new DebugLog;
    return *log;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    // A newline is added unless the text already ends with one; the *text test keeps strlen(text)
    // - 1 from wrapping on an empty string, which prints only a newline.
    std::fprintf(stderr, "%s%s", text, *text && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
    DebugLog& log = TheDebugLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.lines.emplace_back(text);
    if (log.lines.size() > kDebugLogLines) log.lines.pop_front();
}

namespace platform {

// Returns a copy, so the caller reads it without holding the lock.
std::vector<std::string> DebugOutputLog() {
    DebugLog& log = TheDebugLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return {log.lines.begin(), log.lines.end()};
}

void ClearDebugOutputLog() {
    DebugLog& log = TheDebugLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.lines.clear();
}

}  // namespace platform
