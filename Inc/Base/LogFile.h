// A log of its own for an object, and the process-wide application record
// that holds the engine's "output.log".
//
// A LogFile appends numbered lines "N : text" CR LF to its file and keeps a
// NUL after the last line, which the next line overwrites. The file is
// opened and closed within each call (read-write, open always, no sharing).
// Lines of all LogFile objects are written one at a time, so threads never
// interleave lines or lose one to a sharing refusal.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <string>

namespace Ostrel3 {

class OSTREL_API LogFile {
public:
    // Kept for callers that size their own name buffers; names of any
    // length are accepted.
    static constexpr int FILENAME_LEN = 256;

    LogFile();  // "output.log"
    explicit LogFile(const char* name);

    // Copies the name and restarts the numbering at 0.
    void SetFile(const char* name);
    bool IsInited() const { return !m_name.empty(); }
    const char* GetFile() const { return m_name.c_str(); }

    // Appends "N : text" CR LF NUL, overwriting the file's last byte only
    // when it is the NUL a previous line left. A file that cannot be opened
    // is skipped silently.
    void Output(const char* text);
    // As Output, with the prefix "N : -= Y-M-D h::m::s =- " in local time.
    void Output_Time(const char* text);
    // Empties the file and restarts the numbering at 0.
    void Clear();

private:
    void Append(const std::string& prefix, const char* text);

    std::string m_name;
    int32 m_count = 0;
};

// The engine's process-wide record: its LogFile on "output.log" and one
// untyped pointer the application may keep there (null at start).
struct AppData {
    LogFile log;
    void* myData = nullptr;
};

OSTREL_API AppData* GetAppData();
OSTREL_API void SetMyAppData(void* data);
OSTREL_API void* GetMyAppData();

}  // namespace Ostrel3
