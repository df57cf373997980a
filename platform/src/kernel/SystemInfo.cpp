// The system version the lobby asks for, and debugger output.
#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

template <class Info>
BOOL FillVersion(Info* info) {
    // A null pointer fails with ERROR_INVALID_PARAMETER; a size field smaller than this variant's
    // structure (the A and W forms differ in size) fails with ERROR_INSUFFICIENT_BUFFER, and
    // nothing is written.
    if (!info || info->dwOSVersionInfoSize < sizeof(Info)) {
        SetLastError(info ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // The service-pack text is left empty.
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

// Once more lines than this are held, the oldest are dropped one by one, so the log keeps the
// latest 1000.
constexpr size_t kDebugLogLimit = 1000;

struct DebugLog {
    std::mutex lock;
    std::deque<std::string> lines;
};

DebugLog& TheDebugLog() {
    static auto* log = new DebugLog;
    return *log;
}

// Standard error gets UTF-8 text ending in a newline, while the log keeps the GBK text exactly as
// given, without the added newline.
void Emit(std::string gbk) {
    std::string shown = platform::GbkToUtf8(gbk);
    if (shown.empty() || shown.back() != '\n') shown.push_back('\n');
    DebugLog& log = TheDebugLog();
    // Writing and recording under one lock keeps the log in the same order as the lines on
    // standard error.
    std::lock_guard<std::mutex> guard(log.lock);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    log.lines.push_back(std::move(gbk));
    while (log.lines.size() > kDebugLogLimit) log.lines.pop_front();
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) { return FillVersion(info); }
BOOL GetVersionExW(LPOSVERSIONINFOW info) { return FillVersion(info); }

void OutputDebugStringA(LPCSTR text) { Emit(text ? std::string(text) : std::string()); }

void OutputDebugStringW(LPCWSTR text) {
    // Wide text becomes GBK here, so both forms log in the same encoding.
    Emit(text ? platform::Utf16ToGbk(std::u16string_view(text)) : std::string());
}

namespace platform {

std::vector<std::string> DebugOutputLog() {
    DebugLog& log = TheDebugLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return std::vector<std::string>(log.lines.begin(), log.lines.end());
}

void ClearDebugOutputLog() {
    DebugLog& log = TheDebugLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.lines.clear();
}

}  // namespace platform
