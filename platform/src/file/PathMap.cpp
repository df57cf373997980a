// System path to host path mapping: separators, encoding and the
// case-insensitive lookup of names that do not exist as written.
#include "file/PathMap.h"

#include "platform/CodePage.h"
#include "platform/File.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace platform::file {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, std::string_view name);

// The entry of `dir` whose name equals `name` case-insensitively (only a
// folder when `folder` is set). When several do (possible on Linux), the
// smallest in byte order wins, so the choice does not depend on directory
// order.
bool FindNoCase(const std::string& dir, const std::string& name, bool folder, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (struct dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (!HostNamesEqualNoCase(entry, name)) continue;
        if (folder && !IsFolder(Join(dir, entry))) continue;
        if (!any || entry < found) found.assign(entry);
        any = true;
    }
    closedir(d);
    return any;
}

std::string Join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

}  // namespace

bool HostNamesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::string HostSpelling(std::string_view systemPath) {
    std::string out;
    if (!TryGbkToUtf8(systemPath, out)) out.assign(systemPath);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string HostSpelling(const WCHAR* systemPath) {
    std::u16string_view wide = systemPath ? std::u16string_view(systemPath) : std::u16string_view();
    std::string out = Utf16ToUtf8(wide);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string Resolve(const std::string& hostPath) {
    if (hostPath.empty() || Exists(hostPath)) return hostPath;

    std::vector<std::string_view> parts;
    std::string_view rest(hostPath);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }

    std::string out = hostPath[0] == '/' ? "/" : "";
    // A path ending in a separator names a folder ("hall\" for the free
    // space where a download goes), so its last component is one too.
    const bool namesFolder = hostPath.back() == '/';
    bool lost = false;  // once a component exists in no spelling, copy the rest
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        // A component with more after it must be a folder: a file "hall"
        // beside a folder "Hall" leaves "hall\room\x" to the folder.
        const bool inner = i + 1 < parts.size() || namesFolder;
        std::string candidate = Join(out, part);
        if (lost || part == "." || part == ".." || (inner ? IsFolder(candidate) : Exists(candidate))) {
            out = std::move(candidate);
            continue;
        }
        std::string found;
        if (FindNoCase(out, std::string(part), inner, found)) {
            out = Join(out, found);
        } else {
            out = std::move(candidate);
            lost = true;
        }
    }
    if (hostPath.size() > 1 && hostPath.back() == '/' && (out.empty() || out.back() != '/')) out.push_back('/');
    return out;
}

std::string HostNameToSystem(std::string_view hostName) {
    std::string out;
    if (!TryUtf8ToGbk(hostName, out)) out.assign(hostName);
    return out;
}

std::string ParentOf(const std::string& hostPath) {
    size_t end = hostPath.size();
    while (end > 1 && hostPath[end - 1] == '/') --end;  // "dir/" names dir
    size_t slash = hostPath.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

}  // namespace platform::file

namespace platform {

std::string MapPath(const char* systemPath) {
    if (!systemPath) return std::string();
    return file::Resolve(file::HostSpelling(std::string_view(systemPath)));
}

std::string MapPath(const WCHAR* systemPath) {
    if (!systemPath) return std::string();
    return file::Resolve(file::HostSpelling(systemPath));
}

std::string HostPathToSystem(const std::string& hostPath) {
    std::string out = file::HostNameToSystem(hostPath);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace platform
