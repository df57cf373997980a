// A binding to one skin or settings INI file, read and written with 8-bit
// profile calls. The path is made absolute when bound: the current
// directory (the installation folder once the lobby runs), "\" and the name.
#pragma once

#include "controls/CODApi.h"
#include "platform/Types.h"

namespace COD {

class COD_API CODINIScript {
public:
    CODINIScript() = default;
    CODINIScript(const CODINIScript&) = default;
    CODINIScript& operator=(const CODINIScript&) = default;
    ~CODINIScript() {}

    // 0 when the file does not exist or the joined path would not fit the
    // 255-byte buffer (logged; the stored path is then unchanged), else 1.
    int InitINIFile(const char* path);
    int GetProfileStringW(const char* section, const char* key, char* out, DWORD size);
    // Leading decimal digits of the value; 0 when missing.
    UINT GetProfileIntW(const char* section, const char* key);
    int SetProfileString(const char* section, const char* key, char* value);
    int SetProfileInt(const char* section, const char* key, int value);

    const char* GetPath() const { return m_szPath; }

private:
    char m_szPath[255] = {};
};

}  // namespace COD
