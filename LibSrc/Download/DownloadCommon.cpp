#include "Download/DownloadCommon.h"

#include "Base/ZDebug.h"
#include "platform/File.h"
#include "platform/Kernel.h"

#include <cstring>

namespace Ostrel3 {

bool DownloadTextFits(const char* text, size_t max) {
    if (!text || !*text) return false;
    return strnlen(text, max + 1) <= max;
}

bool DownloadLocalNameIsSafe(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p != '\0' && static_cast<unsigned char>(*p) < 0x20) return false;
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') break;
            component = p + 1;
        }
    }
    return true;
}

bool DownloadParseSize(const char* text, uint32* size) {
    if (!text) return false;
    while (*text == ' ') ++text;
    if (!*text) return false;
    uint64 v = 0;
    for (; *text; ++text) {
        if (*text == ' ') {
            while (*text == ' ') ++text;
            if (*text) return false;
            break;
        }
        if (*text < '0' || *text > '9') return false;
        v = v * 10 + static_cast<uint64>(*text - '0');
        if (v > 0xFFFFFFFFu) return false;
    }
    *size = static_cast<uint32>(v);
    return true;
}

std::string DownloadTempName(const char* target) { return std::string(target) + ".dl"; }

DWORD DownloadTempFile::OpenFresh(const std::string& name) {
    Close();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    m_file = h;
    return 0;
}

DWORD DownloadTempFile::OpenAt(const std::string& name, uint32 offset) {
    Close();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    m_file = h;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    uint64 size = (static_cast<uint64>(high) << 32) | low;
    if (low == INVALID_FILE_SIZE && GetLastError() != 0) {
        DWORD error = GetLastError();
        Close();
        return error;
    }
    if (size < offset) {
        Close();
        return ERROR_HANDLE_EOF;
    }
    LONG offsetHigh = 0;
    if (SetFilePointer(h, static_cast<LONG>(offset), &offsetHigh, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != 0) {
        DWORD error = GetLastError();
        Close();
        return error;
    }
    if (!SetEndOfFile(h)) {
        DWORD error = GetLastError();
        Close();
        return error;
    }
    return 0;
}

bool DownloadTempFile::Write(const void* data, DWORD size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(m_file, p, size, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

void DownloadTempFile::Close() {
    if (m_file) CloseHandle(m_file);
    m_file = nullptr;
}

int64 DownloadFileSize(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    CloseHandle(h);
    return static_cast<int64>((static_cast<uint64>(high) << 32) | low);
}

DWORD DownloadReplaceTarget(const std::string& temp, const char* target) {
    if (MoveFileExA(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return 0;
    DWORD error = GetLastError();
    return error ? error : ERROR_ACCESS_DENIED;
}

bool DownloadHasRoom(const std::string& file, uint64 bytes) {
    const size_t cut = file.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string(".") : file.substr(0, cut + 1);
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExA(dir.c_str(), &avail, nullptr, nullptr)) {
        Debug("download: free space of %s unknown, error(%d)", dir.c_str(), static_cast<int>(GetLastError()));
        return true;
    }
    return avail.QuadPart >= bytes;
}

bool DownloadSizeAllowed(const std::string& file, uint32 size, uint32 done, uint32 maxSize) {
    if (size > maxSize) {
        Debug("download %s: %u bytes announced, over the limit of %u", file.c_str(), size, maxSize);
        return false;
    }
    const uint64 rest = size > done ? uint64(size - done) : 0;
    if (!DownloadHasRoom(file, rest)) {
        Debug("download %s: no room for %llu more bytes", file.c_str(), static_cast<unsigned long long>(rest));
        return false;
    }
    return true;
}

}  // namespace Ostrel3
