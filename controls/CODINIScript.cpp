// The INI binding of skins and settings.
#include "controls/CODINIScript.h"

#include "platform/File.h"
#include "platform/Kernel.h"
#include "platform/Profile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace COD {

// A missing file is refused before any path is joined, so the stored path keeps naming the last
// file bound.
int CODINIScript::InitINIFile(const char* path) {
    if (!path || !*path) return 0;
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    char directory[MAX_PATH + 1] = {};
    // The call answers the length without the terminator, or the size it would need when the
    // buffer is too small, so any answer at or above the buffer size means the directory was not
    // copied.
    const DWORD length = ::GetCurrentDirectoryA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) {
        ::OutputDebugStringA("CODINIScript: the current directory is too long for an INI path");
        return 0;
    }
    std::string full = std::string(directory) + "\\" + path;
    // The terminator must fit too: a joined path of 254 bytes is kept, one of 255 is refused.
    if (full.size() + 1 > sizeof m_szPath) {
        // Never bind a cut path: it would name another file.
        std::string line = "CODINIScript: INI path over 255 bytes: " + full;
        ::OutputDebugStringA(line.c_str());
        return 0;
    }
    std::memcpy(m_szPath, full.c_str(), full.size() + 1);
    return 1;
}

int CODINIScript::GetProfileStringW(const char* section, const char* key, char* out, DWORD size) {
    return int(::GetPrivateProfileStringA(section, key, nullptr, out, size, m_szPath));
}

UINT CODINIScript::GetProfileIntW(const char* section, const char* key) {
    return ::GetPrivateProfileIntA(section, key, 0, m_szPath);
}

int CODINIScript::SetProfileString(const char* section, const char* key, char* value) {
    return ::WritePrivateProfileStringA(section, key, value, m_szPath);
}

int CODINIScript::SetProfileInt(const char* section, const char* key, int value) {
    char text[16];
    // Sixteen bytes hold any int; the longest, the most negative value, is eleven characters with
    // its sign.
    std::snprintf(text, sizeof text, "%d", value);
    return ::WritePrivateProfileStringA(section, key, text, m_szPath);
}

}  // namespace COD
