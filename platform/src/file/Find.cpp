// Directory searches with Windows wildcards.
#include "file/FileError.h"
#include "file/FileObject.h"
#include "file/PathMap.h"
#include "kernel/HandleTable.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace platform;
using namespace platform::file;

namespace {

// Only ASCII letters fold. Any other character must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// '*' any run, '?' one character; letters compare case-insensitively.
// Iterative with one backtrack point, so no pattern can make it exponential.
bool MatchCore(std::u16string_view pattern, std::u16string_view name) {
    // p and n walk the pattern and name. starP and starN record the last '*' and the name position
    // it started at. On a mismatch, the star absorbs one more character and matching resumes just
    // past it. For "*x" against "axbx", the first 'x' matches at 1 but "bx" is left over, so the
    // star grows to "axb" and the match succeeds.
    size_t p = 0, n = 0;
    size_t starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Stars left at the end match the empty rest of the name.
    return p == pattern.size();
}

// Windows' extra rules: "x.*" also matches "x" (so "*.*" matches all), and
// a pattern ending in '.' matches only names without an extension.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name) {
    // For example, "*.*" fails against "README" but then matches through "*". "data." matches
    // "data", but not "data.txt", which has a dot. "." and ".." are excluded so they stay literal
    // patterns.
    if (MatchCore(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*")
        return MatchCore(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == u'.' && pattern != u"." && pattern != u".." &&
        name.find(u'.') == std::u16string_view::npos)
        return MatchCore(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

// The same mapping AttributesHost uses.
DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

HANDLE StartSearch(const std::string& hostPattern) {
    std::string dir;
    std::string namePattern;
    size_t slash = hostPattern.rfind('/');
    if (slash == std::string::npos) {
        namePattern = hostPattern;
    } else {
        dir = Resolve(hostPattern.substr(0, slash + 1));
        namePattern = hostPattern.substr(slash + 1);
    }
    // A pattern ending in a slash leaves nothing to match.
    if (namePattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        int err = errno;
        // ENOENT and ENOTDIR both become ERROR_PATH_NOT_FOUND.
        return Fail(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : PlatformErrnoToWin32(err),
                    INVALID_HANDLE_VALUE);
    }
    const std::u16string pattern = Utf8ToUtf16(namePattern);
    std::vector<FoundEntry> entries;
    // readdir also returns "." and "..", so a pattern like "*" lists them.
    while (struct dirent* e = readdir(d)) {
        std::string name(e->d_name);
        if (!MatchWildcard(pattern, Utf8ToUtf16(name))) continue;
        std::string full = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
        struct stat st;
        // Entries that neither stat nor lstat can read are dropped from the results.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        FoundEntry entry;
        entry.hostName = std::move(name);
        entry.attributes = AttributesOf(st);
        entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        entry.written = ToFileTime(st.st_mtim);
        entry.accessed = ToFileTime(st.st_atim);
        entry.changed = ToFileTime(st.st_ctim);
        entries.push_back(std::move(entry));
    }
    closedir(d);
    // No match gives ERROR_FILE_NOT_FOUND, and no handle is created.
    if (entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // A stable order: "." and ".." first, then names case-insensitively.
    std::sort(entries.begin(), entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
        auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
        if (rank(a.hostName) != rank(b.hostName)) return rank(a.hostName) < rank(b.hostName);
        // Ties after folding fall back to byte order, so names that differ only in case still keep
        // a fixed order.
        std::string fa = FoldCaseAnsi(a.hostName), fb = FoldCaseAnsi(b.hostName);
        return fa != fb ? fa < fb : a.hostName < b.hostName;
    });
    HANDLE h = kernel::RegisterHandle(std::make_shared<FindObject>(std::move(entries)));
    return h ? h : INVALID_HANDLE_VALUE;
}

// The size is split into two 32-bit halves. For example, 5 GiB (0x140000000) gives high 1 and low
// 0x40000000. No short name is given.
template <class Data>
void FillCommon(const FoundEntry& e, Data* data) {
    data->dwFileAttributes = e.attributes;
    data->ftCreationTime = e.changed;
    data->ftLastAccessTime = e.accessed;
    data->ftLastWriteTime = e.written;
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
    data->cAlternateFileName[0] = 0;
}

// Fills `data` with the next entry whose name fits cFileName; names too
// long for it are skipped, as they could not be opened through it anyway.
bool NextInto(FindObject& search, WIN32_FIND_DATAA* data) {
    // MAX_PATH includes the terminator, so a name of MAX_PATH bytes or more is skipped. memcpy
    // copies the terminator too.
    FoundEntry e;
    while (search.Next(e)) {
        std::string name = HostNameToSystem(e.hostName);
        if (name.size() >= MAX_PATH) continue;
        FillCommon(e, data);
        memcpy(data->cFileName, name.c_str(), name.size() + 1);
        return true;
    }
    return false;
}

// Here the length is counted in UTF-16 units, so a name can fit this buffer but not the ANSI one.
bool NextInto(FindObject& search, WIN32_FIND_DATAW* data) {
    FoundEntry e;
    while (search.Next(e)) {
        std::u16string name = Utf8ToUtf16(e.hostName);
        if (name.size() >= MAX_PATH) continue;
        FillCommon(e, data);
        memcpy(data->cFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return true;
    }
    return false;
}

// If the search has no entry that fits the buffer, the handle is unregistered again, so nothing
// leaks, and the call fails with ERROR_FILE_NOT_FOUND.
template <class Data>
HANDLE FindFirst(const std::string& hostPattern, Data* data) {
    if (!data) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    HANDLE h = StartSearch(hostPattern);
    if (h == INVALID_HANDLE_VALUE) return h;
    auto search = kernel::ResolveHandleAs<FindObject>(h);
    if (!search || !NextInto(*search, data)) {
        kernel::UnregisterHandle(h);
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    return h;
}

// At the end, the handle stays valid until FindClose, and each further call fails with
// ERROR_NO_MORE_FILES.
template <class Data>
BOOL FindNext(HANDLE h, Data* data) {
    if (!data) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto search = kernel::ResolveHandleAs<FindObject>(h);
    if (!search) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!NextInto(*search, data)) return Fail(ERROR_NO_MORE_FILES, FALSE);
    return TRUE;
}

}  // namespace

// For example, tv_sec 0 gives 116444736000000000 ticks, 0x019DB1DED53E8000, split into low and
// high halves.
FILETIME platform::file::ToFileTime(const struct timespec& ts) {
    // 100-nanosecond intervals since 1601-01-01.
    constexpr uint64_t kEpochDelta = 11644473600ull;
    uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + kEpochDelta) * 10000000ull +
                     static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    return FindFirst(HostSpelling(std::string_view(pattern)), data);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    return FindFirst(HostSpelling(pattern), data);
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) { return FindNext(search, data); }
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) { return FindNext(search, data); }

// Only find handles are accepted. Any other handle fails with ERROR_INVALID_HANDLE and stays
// registered.
BOOL FindClose(HANDLE search) {
    if (!kernel::ResolveHandleAs<FindObject>(search)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    kernel::UnregisterHandle(search);
    return TRUE;
}
