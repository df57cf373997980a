// Helpers shared by the two downloaders: text checks, the temporary file
// and putting it in place of the target.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "platform/Types.h"

#include <string>

namespace Ostrel3 {

// Both downloaders introduce themselves with this user agent.
constexpr const char* DOWNLOAD_USER_AGENT = "Ostrel 3.0 DownloadFile";

// True when `text` is non-null, non-empty and at most `max` bytes long.
bool DownloadTextFits(const char* text, size_t max);

// A local file name the downloader may write: relative, without ".."
// components, without control bytes.
// This and DownloadParseSize are exported for the download tests and the
// response fuzzer only; not part of the engine's interface.
OSTREL_API bool DownloadLocalNameIsSafe(const char* name);

// The decimal size of a header (digits only, at most 4 GiB - 1).
OSTREL_API bool DownloadParseSize(const char* text, uint32* size);

// The temporary file a download is written to before it replaces the target.
std::string DownloadTempName(const char* target);

// The file being written. Not copyable; closes on destruction.
class DownloadTempFile {
public:
    DownloadTempFile() = default;
    ~DownloadTempFile() { Close(); }
    DownloadTempFile(const DownloadTempFile&) = delete;
    DownloadTempFile& operator=(const DownloadTempFile&) = delete;

    // A fresh download: creates the file or empties the one there. 0 or the
    // last error.
    DWORD OpenFresh(const std::string& name);
    // A continued download: opens the file, which must hold at least
    // `offset` bytes, and cuts it to `offset`, so the data that follows is
    // written right behind the bytes already done. 0 or the last error
    // (ERROR_HANDLE_EOF when the file is shorter).
    DWORD OpenAt(const std::string& name, uint32 offset);
    // Writes all bytes; false on any failure.
    bool Write(const void* data, DWORD size);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    void* m_file = nullptr;  // HANDLE
};

// True when the file system that holds `file` has room for `bytes` more.
// A file system whose free space cannot be read counts as having room
// (logged): the write itself still fails cleanly when it is full.
bool DownloadHasRoom(const std::string& file, uint64 bytes);

// Whether a download of `size` bytes, `done` of them already on disk, may
// be written to `file` under the caller's limit `maxSize`. Logs why not.
bool DownloadSizeAllowed(const std::string& file, uint32 size, uint32 done, uint32 maxSize);

// The size of a file, or -1 when it does not exist.
int64 DownloadFileSize(const std::string& name);

// Puts `temp` in place of `target` in one step; the old target stays whole
// until then. 0, or the last error (ERROR_SHARING_VIOLATION when the target
// is in use).
DWORD DownloadReplaceTarget(const std::string& temp, const char* target);

}  // namespace Ostrel3
