// Ostrel3::LogFile and the process-wide application record.
#include "Base/LogFile.h"

#include "Base/ZFile.h"
#include "platform/Clock.h"

#include <cstdio>
#include <mutex>

namespace Ostrel3 {

namespace {

// One line of any LogFile at a time: the file is opened without sharing,
// so two writers at once would lose a line to the refused open.
std::mutex& LogFileMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

}  // namespace

LogFile::LogFile() : m_name("output.log") {}

LogFile::LogFile(const char* name) : m_name(name ? name : "") {}

void LogFile::SetFile(const char* name) {
    std::lock_guard<std::mutex> lock(LogFileMutex());
    m_name = name ? name : "";
    m_count = 0;
}

void LogFile::Append(const std::string& prefix, const char* text) {
    ZFile file;
    if (file.Open(m_name.c_str(), 3) != ZOK) return;
    // Step back over the NUL the previous line left, but only over a NUL:
    // a file this object did not write keeps its last byte.
    if (file.GetSize() > 0 && file.Seek(-1, ZFILE_END) != 0xFFFFFFFFu) {
        char last = 1;
        if (file.Read(&last, 1) != 1 || last != '\0') file.Seek(0, ZFILE_END);
        else file.Seek(-1, ZFILE_END);
    }
    std::string line = prefix;
    if (text) line += text;
    line.append("\r\n", 2);
    line.push_back('\0');
    file.Write(line.data(), static_cast<DWORD>(line.size()));
}

void LogFile::Output(const char* text) {
    if (!IsInited()) return;
    std::lock_guard<std::mutex> lock(LogFileMutex());
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%d : ", m_count);
    ++m_count;
    Append(prefix, text);
}

void LogFile::Output_Time(const char* text) {
    if (!IsInited()) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::lock_guard<std::mutex> lock(LogFileMutex());
    char prefix[128];
    snprintf(prefix, sizeof prefix, "%d : -= %d-%d-%d %d::%d::%d =- ", m_count, t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    ++m_count;
    Append(prefix, text);
}

void LogFile::Clear() {
    if (!IsInited()) return;
    std::lock_guard<std::mutex> lock(LogFileMutex());
    ZFile file;
    file.Open(m_name.c_str(), 2);
    m_count = 0;
}

AppData* GetAppData() {
    // Never destroyed: any thread may log through it while the process exits.
    static AppData* data = new AppData;
    return data;
}

void SetMyAppData(void* data) { GetAppData()->myData = data; }

void* GetMyAppData() { return GetAppData()->myData; }

namespace {
// Made when the library is loaded, as the engine's record always was.
[[maybe_unused]] AppData* const kAppData = GetAppData();
}  // namespace

}  // namespace Ostrel3
