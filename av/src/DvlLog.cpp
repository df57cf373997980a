/*
 * Formats into 1,024 bytes (vsnprintf cuts longer text), stamps the entry with local time to the
 * millisecond, converts it to code page 936, and appends it under a static mutex, so concurrent
 * entries do not interleave.
 */
#include "DvlLog.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace dravel {

void DvlLog(const char* format, ...) {
    static std::mutex lock;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "\r\n%04d-%02d-%02d %02d:%02d:%02d %03d\t", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, t.wMilliseconds);
    const std::string entry = stamp + platform::Utf8ToGbk(text);
    std::lock_guard<std::mutex> guard(lock);
    if (FILE* f = std::fopen("DVL.log", "ab")) {
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fclose(f);
    }
}

}  // namespace dravel
