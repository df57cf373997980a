// Profile (INI) files: the lookups and edits on the parsed documents, and
// the Windows buffer rules of the A and W calls.
#include "platform/Profile.h"

#include "file/AtomicWrite.h"
#include "file/FileError.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "profile/IniDocument.h"
#include "profile/ProfileCache.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::profile::IniDocument;
using platform::profile::Trim;
using platform::profile::TrimRight;

// Writes of all threads go one at a time: a read-modify-write of one file
// must not interleave with another. Reads do not take it: a rewrite
// replaces the file whole, so a read sees the old file or the new one.
std::mutex& ProfileWriteMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// What a lookup found: one text, or a list of names.
struct ProfileResult {
    bool isList = false;
    std::string text;
    std::vector<std::string> names;
    bool found = false;  // the key exists (the text is its value, not the default)
    DWORD error = ERROR_SUCCESS;
};

ProfileResult Lookup(const std::string& hostFile, const char* section, const char* key, const char* defaultValue) {
    ProfileResult result;
    platform::profile::ProfileLoad load = platform::profile::ProfileCache_Load(hostFile);
    static const auto* empty = new IniDocument;  // never destroyed: lookups may run during exit
    const IniDocument& doc = load.doc ? *load.doc : *empty;
    // A refused file answers like a missing one but says why.
    if (load.error == ERROR_FILE_TOO_LARGE) result.error = ERROR_FILE_TOO_LARGE;
    else if (load.error != ERROR_SUCCESS) result.error = ERROR_FILE_NOT_FOUND;

    if (!section) {
        result.isList = true;
        result.names = doc.SectionNames();
        return result;
    }
    size_t header = doc.FindSection(section);
    if (!key) {
        result.isList = true;
        if (header != IniDocument::npos) result.names = doc.KeyNames(header);
        return result;
    }
    size_t at = header == IniDocument::npos ? IniDocument::npos : doc.FindKey(header, key);
    if (at != IniDocument::npos) {
        result.text = doc.At(at).value;
        result.found = true;
    } else {
        result.text = std::string(TrimRight(defaultValue ? std::string_view(defaultValue) : std::string_view()));
    }
    return result;
}

// Copies a result into a caller's buffer with the Windows rules (see
// Profile.h). `convert` turns an 8-bit text into the buffer's characters.
template <class Char, class Convert>
DWORD CopyResult(const ProfileResult& result, Char* buffer, DWORD size, Convert convert) {
    DWORD error = result.error;
    DWORD written = 0;
    if (!result.isList) {
        std::basic_string<Char> text = convert(result.text);
        size_t n = text.size();
        if (n > size - 1) {
            n = size - 1;
            error = ERROR_MORE_DATA;
        }
        std::memcpy(buffer, text.data(), n * sizeof(Char));
        buffer[n] = 0;
        written = static_cast<DWORD>(n);
    } else {
        std::basic_string<Char> list;
        for (const std::string& name : result.names) {
            list += convert(name);
            list.push_back(0);
        }
        if (list.size() + 1 <= size) {
            std::memcpy(buffer, list.data(), list.size() * sizeof(Char));
            buffer[list.size()] = 0;
            if (list.empty() && size >= 2) buffer[1] = 0;  // an empty list still ends in two NULs
            written = static_cast<DWORD>(list.size());
        } else {
            error = ERROR_MORE_DATA;
            if (size >= 2) {
                std::memcpy(buffer, list.data(), (size - 2) * sizeof(Char));
                buffer[size - 2] = 0;
                buffer[size - 1] = 0;
                written = size - 2;
            } else {
                buffer[0] = 0;
            }
        }
    }
    return Fail(error, written);
}

UINT ParseProfileInt(const ProfileResult& r, INT defaultValue) {
    if (!r.found || r.text.empty()) return static_cast<UINT>(defaultValue);
    std::string_view t(r.text);
    bool negative = false;
    if (!t.empty() && t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    uint32_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint32_t>(c - '0');  // wraps like the 32-bit original
    }
    return negative ? 0u - value : value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

BOOL Write(const std::string& hostFile, const char* section, const char* key, const char* value) {
    if (!section) {
        // All null asks Windows to flush its cache; writes here reach the
        // file at once, so there is nothing to flush.
        return key || value ? Fail(ERROR_INVALID_PARAMETER, FALSE) : TRUE;
    }
    std::string_view s(section);
    if (HasLineBreak(s) || s.find(']') != std::string_view::npos) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (key && (HasLineBreak(key) || std::strchr(key, '=') || Trim(key).empty()))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (value && HasLineBreak(value)) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    std::lock_guard<std::mutex> lock(ProfileWriteMutex());
    std::string data;
    DWORD err = platform::profile::ProfileCache_ReadBytes(hostFile, data);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return Fail(err, FALSE);
    const bool existed = err == ERROR_SUCCESS;
    IniDocument doc;
    doc.Parse(data);
    if (!key) doc.DeleteSection(Trim(section));
    else if (!value) doc.DeleteKey(Trim(section), Trim(key));
    else doc.SetKey(Trim(section), Trim(key), value);
    std::string out = doc.Serialize();
    if (existed && out == data) return TRUE;
    if (!existed && !value) return TRUE;  // deleting from a missing file changes nothing
    // A file this layer would refuse to read back is not written: the caller
    // hears of it now rather than finding every setting of the file gone.
    if (out.size() > platform::kProfileFileLimit) return Fail(ERROR_FILE_TOO_LARGE, FALSE);
    err = platform::file::ReplaceFileContents(hostFile, out);
    platform::profile::ProfileCache_Forget(hostFile);
    if (err != ERROR_SUCCESS) return Fail(err, FALSE);
    return TRUE;
}

// Wide arguments: GBK for the file's contents, as Windows converts through
// the ANSI code page; null stays null.
std::optional<std::string> Narrow(LPCWSTR s) {
    if (!s) return std::nullopt;
    return platform::Utf16ToGbk(s);
}

const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0 || !fileName) return Fail(ERROR_INVALID_PARAMETER, 0);
    ProfileResult r = Lookup(platform::MapPath(fileName), section, key, defaultValue);
    return CopyResult(r, buffer, size, [](const std::string& s) { return s; });
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (!buffer || size == 0 || !fileName) return Fail(ERROR_INVALID_PARAMETER, 0);
    auto s = Narrow(section), k = Narrow(key), d = Narrow(defaultValue);
    ProfileResult r = Lookup(platform::MapPath(fileName), Ptr(s), Ptr(k), Ptr(d));
    return CopyResult(r, buffer, size, [](const std::string& text) { return platform::GbkToUtf16(text); });
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(Lookup(platform::MapPath(fileName), section, key, nullptr), defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    auto s = Narrow(section), k = Narrow(key);
    if (!s || !k || !fileName) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(Lookup(platform::MapPath(fileName), s->c_str(), k->c_str(), nullptr), defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return Write(platform::MapPath(fileName), section, key, value);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto s = Narrow(section), k = Narrow(key), v = Narrow(value);
    return Write(platform::MapPath(fileName), Ptr(s), Ptr(k), Ptr(v));
}
