// The file-backed registry store. One text file per root holds its keys and
// values; every call reads it, and every change rewrites it atomically while
// holding the process lock and an flock shared with other processes.
//
// File format (UTF-8, one record per line, fields separated by TAB; bytes
// below 0x20, '%' and DEL are written as %XX):
//   kestova-hall registry 1
//   key	Software\Kestova\Hall
//   value	Proxy	1	127.0.0.1:8080%00
// A value line belongs to the key line above it. Lines that do not parse
// are skipped, so a damaged file loses only what it lost.
#include "platform/Registry.h"

#include "file/AtomicWrite.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first line of every file this code writes; ParseHive does not check it, and since it has no
// TAB it is split into one field that matches neither "key" nor "value", so it is skipped like any
// other unparsed line.
constexpr std::string_view kHeader = "kestova-hall registry 1";

// Case-folds ASCII letters only, so keys and values match without regard to case; bytes of
// multi-byte UTF-8 characters pass through unchanged, so non-ASCII letters still compare by exact
// bytes.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One named value of a key; the map it sits in is keyed by the folded name, so "Proxy" and "PROXY"
// are the same value.
struct Value {
    std::string name;  // as first written
    DWORD type = REG_NONE;
    std::string data;  // UTF-8 for string types, raw bytes otherwise
};

// A key and its values. Only the key's own path is stored; subkeys are the other entries of the
// hive whose folded path starts with this one's plus '\'.
struct Key {
    std::string path;  // as first written, components joined by '\'
    std::map<std::string, Value> values;  // by folded name
};

// All keys of one root file, flat. Because std::map sorts by folded path, a parent always comes
// before its children, both in SerializeHive's output and in the lower_bound search of DeleteKeyU.
struct Hive {
    std::map<std::string, Key> keys;  // by folded path; "" is the root itself
};

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ---- Storage ---------------------------------------------------------------

std::string Escape(std::string_view s) {
    // Every byte below 0x20, '%' and DEL becomes '%' and two upper-case hex digits, so a TAB
    // becomes "%09" and '%' becomes "%25"; TAB and newline never reach the file raw, which keeps
    // the line and field splits of ParseHive unambiguous.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse of Escape, accepting either case of hex digit. A '%' without two digits after it, or
// with a non-hex digit, fails the whole field, and ParseHive then drops that line rather than keep
// a partly decoded name.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// Always returns at least one field, even for an empty line, so ParseHive can read f[0] without a
// size check; "a\t\tb" gives three fields with an empty middle one.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// The root key "" always exists, even for an empty or missing file, so a predefined HKEY always
// resolves to a key. `current` points into the std::map, whose nodes stay put on later inserts, so
// it stays valid across the loop.
Hive ParseHive(std::string_view data) {
    Hive hive;
    hive.keys[""].path = "";
    Key* current = nullptr;
    while (!data.empty()) {
        size_t nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
        std::vector<std::string_view> f = SplitTabs(line);
        // A key line with a bad escape clears `current`, so the value lines under it are dropped
        // instead of being filed under the previous key.
        if (f[0] == "key" && f.size() == 2) {
            std::string path;
            if (!Unescape(f[1], path)) {
                current = nullptr;
                continue;
            }
            // A repeated key line, in any case, merges into the first one and keeps the first
            // spelling.
            Key& key = hive.keys[Fold(path)];
            if (key.path.empty()) key.path = path;
            current = &key;
        } else if (f[0] == "value" && f.size() == 4 && current) {
            Value v;
            std::string type(f[2]);
            char* end = nullptr;
            unsigned long t = std::strtoul(type.c_str(), &end, 10);
            if (type.empty() || *end || t > 0xFFFFFFFFul) continue;
            if (!Unescape(f[1], v.name) || !Unescape(f[3], v.data)) continue;
            v.type = static_cast<DWORD>(t);
            current->values[Fold(v.name)] = std::move(v);
        }
    }
    return hive;
}

// Writes every key, including the root, whose line is "key" and a TAB followed by an empty path;
// ParseHive reads that back into hive.keys[""], so a save then a load gives the same hive.
std::string SerializeHive(const Hive& hive) {
    std::string out(kHeader);
    out.push_back('\n');
    for (const auto& [folded, key] : hive.keys) {
        out += "key\t" + Escape(key.path) + "\n";
        for (const auto& [name, v] : key.values)
            out += "value\t" + Escape(v.name) + "\t" + std::to_string(v.type) + "\t" + Escape(v.data) + "\n";
    }
    return out;
}

// XDG_CONFIG_HOME is used only when absolute; otherwise HOME, then the passwd entry, then /tmp.
// With HOME=/home/u this gives "/home/u/.config/kestova-hall/registry".
std::string StoreDirectory() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/kestova-hall/registry";
}

// Makes each ancestor at every '/' and then the full path, mode 0700. Starting at 1 skips "/"
// itself: for "/a/b" it makes "/a" then "/a/b". EEXIST counts as success at every level.
bool MakeDirectories(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Indexed by root number 0 to 3, the order Resolve produces from the predefined handles; the index
// is not range-checked here.
const char* RootFileName(int root) {
    static const char* const names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                        "HKEY_USERS"};
    return names[root];
}

// The lock of the store: threads of the process through the mutex, other
// processes through flock on a lock file beside the roots.
class StoreLock {
public:
    // The process mutex is held from construction to destruction. The destructor body runs before
    // members are destroyed, so the flock is released before the mutex is.
    StoreLock() : m_lock(Mutex()) {}
    ~StoreLock() {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Takes the cross-process lock for a change; false when the store's
    // directory cannot be made.
    bool ForWriting(const std::string& dir) {
        if (!MakeDirectories(dir)) return false;
        m_fd = open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return false;
        // flock may be interrupted by a signal; only EINTR is retried. On other failures m_fd
        // stays open and the destructor closes it.
        while (flock(m_fd, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex* mutex = new std::mutex;
        return *mutex;
    }
    std::lock_guard<std::mutex> m_lock;
    int m_fd = -1;
};

// A missing or unreadable root file reads as an empty hive holding only the root key, so the first
// write creates the file.
Hive LoadRoot(const std::string& dir, int root) {
    std::string data;
    if (platform::file::ReadFileContents(dir + "/" + RootFileName(root), data) != ERROR_SUCCESS) data.clear();
    return ParseHive(data);
}

LSTATUS SaveRoot(const std::string& dir, int root, const Hive& hive) {
    DWORD err = platform::file::ReplaceFileContents(dir + "/" + RootFileName(root), SerializeHive(hive));
    return static_cast<LSTATUS>(err);
}

// ---- Handles ---------------------------------------------------------------

struct OpenKey {
    int root;
    std::string path;
};

// Maps handle values to root and path. It is never destroyed, and Find copies the entry out, so
// callers work on their copy without holding the table's mutex.
class KeyTable {
public:
    static KeyTable& Instance() {
        static KeyTable* table = new KeyTable;
        return *table;
    }
    HKEY Add(OpenKey key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        uintptr_t value = m_next;
        // Steps of 4 from 0x1000 keep handles non-null and 4-aligned.
        m_next += 4;  // never reused, so a stale HKEY names nothing
        m_keys.emplace(value, std::move(key));
        return reinterpret_cast<HKEY>(value);
    }
    bool Find(HKEY h, OpenKey& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_keys.find(reinterpret_cast<uintptr_t>(h));
        if (it == m_keys.end()) return false;
        key = it->second;
        return true;
    }
    bool Remove(HKEY h) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keys.erase(reinterpret_cast<uintptr_t>(h)) == 1;
    }

private:
    std::mutex m_mutex;
    std::map<uintptr_t, OpenKey> m_keys;
    uintptr_t m_next = 0x1000;
};

// The root and path an HKEY names: a predefined root or an open key.
bool Resolve(HKEY h, OpenKey& key) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(h);
    // The four predefined root handles; subtracting the base gives the index into RootFileName, so
    // 0x80000001 gives root 1, "HKEY_CURRENT_USER", with the empty path.
    if (value >= 0x80000000u && value <= 0x80000003u) {
        key.root = static_cast<int>(value - 0x80000000u);
        key.path.clear();
        return true;
    }
    return KeyTable::Instance().Find(h, key);
}

// `parent` + '\' + `sub`, empty components dropped (so leading, trailing
// and doubled '\' are harmless).
std::string JoinPath(const std::string& parent, std::string_view sub) {
    // With parent "Software" and sub "\Kestova\\Hall\" the result is "Software\Kestova\Hall".
    std::string out = parent;
    while (!sub.empty()) {
        size_t sep = sub.find('\\');
        std::string_view part = sub.substr(0, sep);
        if (!part.empty()) {
            if (!out.empty()) out.push_back('\\');
            out.append(part);
        }
        if (sep == std::string_view::npos) break;
        sub.remove_prefix(sep + 1);
    }
    return out;
}

// ---- Operations on UTF-8 names --------------------------------------------

LSTATUS OpenKeyU(HKEY parent, const std::string& sub, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    if (!Resolve(parent, base)) return ERROR_INVALID_HANDLE;
    OpenKey key{base.root, JoinPath(base.path, sub)};
    {
        // Reads take only the process mutex, not the flock: other processes replace the file
        // whole, so a read sees either version.
        StoreLock lock;
        Hive hive = LoadRoot(StoreDirectory(), key.root);
        auto it = hive.keys.find(Fold(key.path));
        if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
        // The handle keeps the stored spelling, not the caller's, so later lookups fold the same
        // path.
        key.path = it->second.path;
    }
    *result = KeyTable::Instance().Add(std::move(key));
    return ERROR_SUCCESS;
}

LSTATUS CreateKeyU(HKEY parent, const std::string& sub, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    if (!Resolve(parent, base)) return ERROR_INVALID_HANDLE;
    OpenKey key{base.root, JoinPath(base.path, sub)};
    bool created = false;
    {
        StoreLock lock;
        const std::string dir = StoreDirectory();
        if (!lock.ForWriting(dir)) return ERROR_ACCESS_DENIED;
        Hive hive = LoadRoot(dir, key.root);
        // A handle whose own key has since been deleted gets ERROR_KEY_DELETED rather than having
        // that key silently made again.
        if (!base.path.empty() && !hive.keys.count(Fold(base.path))) return ERROR_KEY_DELETED;
        // Every missing key on the way down is made, spelt as asked.
        std::string prefix;
        std::string_view rest(key.path);
        // Each prefix is folded and looked up; an existing one keeps its spelling, a new one is
        // spelt as asked. With "software" stored and "Software\Kestova" asked, only
        // "software\Kestova"'s second component is new, stored as "Software\Kestova".
        while (!rest.empty()) {
            size_t sep = rest.find('\\');
            prefix = JoinPath(prefix, rest.substr(0, sep));
            Key& k = hive.keys[Fold(prefix)];
            if (k.path.empty()) {
                k.path = prefix;
                created = true;
            }
            if (sep == std::string_view::npos) break;
            rest.remove_prefix(sep + 1);
        }
        key.path = hive.keys[Fold(key.path)].path;
        // The file is rewritten only when a key was made; opening an existing key changes nothing
        // on disk.
        if (created) {
            LSTATUS err = SaveRoot(dir, key.root, hive);
            if (err != ERROR_SUCCESS) return err;
        }
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = KeyTable::Instance().Add(std::move(key));
    return ERROR_SUCCESS;
}

// The handle stores a path, not the key, so a key deleted after it was opened shows up here as
// ERROR_KEY_DELETED, while a missing value is ERROR_FILE_NOT_FOUND.
LSTATUS QueryValueU(HKEY h, const std::string& name, Value& value) {
    OpenKey key;
    if (!Resolve(h, key)) return ERROR_INVALID_HANDLE;
    StoreLock lock;
    Hive hive = LoadRoot(StoreDirectory(), key.root);
    auto k = hive.keys.find(Fold(key.path));
    if (k == hive.keys.end()) return ERROR_KEY_DELETED;
    auto v = k->second.values.find(Fold(name));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    value = v->second;
    return ERROR_SUCCESS;
}

LSTATUS SetValueU(HKEY h, const std::string& name, DWORD type, std::string data) {
    OpenKey key;
    if (!Resolve(h, key)) return ERROR_INVALID_HANDLE;
    StoreLock lock;
    const std::string dir = StoreDirectory();
    if (!lock.ForWriting(dir)) return ERROR_ACCESS_DENIED;
    Hive hive = LoadRoot(dir, key.root);
    auto k = hive.keys.find(Fold(key.path));
    if (k == hive.keys.end()) return ERROR_KEY_DELETED;
    // Creates the value when missing; an existing value keeps its first spelling of the name and
    // takes the new type and data.
    Value& v = k->second.values[Fold(name)];
    if (v.name.empty()) v.name = name;
    v.type = type;
    v.data = std::move(data);
    return SaveRoot(dir, key.root, hive);
}

LSTATUS DeleteValueU(HKEY h, const std::string& name) {
    OpenKey key;
    if (!Resolve(h, key)) return ERROR_INVALID_HANDLE;
    StoreLock lock;
    const std::string dir = StoreDirectory();
    if (!lock.ForWriting(dir)) return ERROR_ACCESS_DENIED;
    Hive hive = LoadRoot(dir, key.root);
    auto k = hive.keys.find(Fold(key.path));
    if (k == hive.keys.end()) return ERROR_KEY_DELETED;
    if (k->second.values.erase(Fold(name)) == 0) return ERROR_FILE_NOT_FOUND;
    return SaveRoot(dir, key.root, hive);
}

LSTATUS DeleteKeyU(HKEY h, const std::string& sub) {
    OpenKey base;
    if (!Resolve(h, base)) return ERROR_INVALID_HANDLE;
    const std::string path = JoinPath(base.path, sub);
    if (path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot go
    StoreLock lock;
    const std::string dir = StoreDirectory();
    if (!lock.ForWriting(dir)) return ERROR_ACCESS_DENIED;
    Hive hive = LoadRoot(dir, base.root);
    const std::string folded = Fold(path);
    auto it = hive.keys.find(folded);
    if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
    // Because the map is sorted, the first entry at or after "path\" is a child exactly when one
    // exists. A sibling such as "path2" sorts before it, since '2' is below '\', so it is not
    // taken for a child.
    const std::string childPrefix = folded + "\\";
    auto child = hive.keys.lower_bound(childPrefix);
    if (child != hive.keys.end() && child->first.compare(0, childPrefix.size(), childPrefix) == 0)
        return ERROR_ACCESS_DENIED;  // Windows deletes only keys without subkeys
    // Only this key's entry goes; handles still naming it stay in KeyTable and later calls on them
    // get ERROR_KEY_DELETED.
    hive.keys.erase(it);
    return SaveRoot(dir, base.root, hive);
}

// Copies a value's bytes with the Win32 size rules.
LSTATUS CopyOut(DWORD storedType, const std::string& bytes, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    // The type is written even when the data does not fit. A null buffer with a size pointer is a
    // size query; a buffer of 8 for 10 bytes gets *dataSize set to 10 and ERROR_MORE_DATA.
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    if (type) *type = storedType;
    if (bytes.size() > 0xFFFFFFFFu) return ERROR_MORE_DATA;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (!dataSize) return ERROR_SUCCESS;
    if (!data) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// A null name becomes "", which folds to the same entry as an empty name.
std::string NameA(LPCSTR name) { return name ? platform::GbkToUtf8(name) : std::string(); }
std::string NameW(LPCWSTR name) { return name ? platform::Utf16ToUtf8(name) : std::string(); }

// Data may be null only with size 0; DWORD and QWORD values must be exactly 4 and 8 bytes.
LSTATUS CheckSize(DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    if (type == REG_QWORD && size != 8) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    return OpenKeyU(key, NameA(subKey), result);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    return OpenKeyU(key, NameW(subKey), result);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition) {
    // Unlike the open calls, create rejects a null subkey instead of treating it as the parent
    // itself.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return CreateKeyU(key, NameA(subKey), result, disposition);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return CreateKeyU(key, NameW(subKey), result, disposition);
}

LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) { return OpenKeyU(key, NameA(subKey), result); }

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return CreateKeyU(key, NameA(subKey), result, nullptr);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Value v;
    LSTATUS err = QueryValueU(key, NameA(name), v);
    if (err != ERROR_SUCCESS) return err;
    if (!IsStringType(v.type)) return CopyOut(v.type, v.data, type, data, dataSize);
    std::string text = platform::Utf8ToGbk(v.data);
    // String data is returned NUL-terminated, with the terminator counted in the size: stored
    // "abc" reports 4 bytes.
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return CopyOut(v.type, text, type, data, dataSize);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Value v;
    LSTATUS err = QueryValueU(key, NameW(name), v);
    if (err != ERROR_SUCCESS) return err;
    if (!IsStringType(v.type)) return CopyOut(v.type, v.data, type, data, dataSize);
    std::u16string text = platform::Utf8ToUtf16(v.data);
    // The same rule in UTF-16: stored "abc" becomes four char16_t, reported as 8 bytes.
    if (text.empty() || text.back() != u'\0') text.push_back(u'\0');
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    return CopyOut(v.type, bytes, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    LSTATUS err = CheckSize(type, data, dataSize);
    if (err != ERROR_SUCCESS) return err;
    std::string bytes(reinterpret_cast<const char*>(data), dataSize);
    if (IsStringType(type)) bytes = platform::GbkToUtf8(bytes);
    return SetValueU(key, NameA(name), type, std::move(bytes));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    LSTATUS err = CheckSize(type, data, dataSize);
    if (err != ERROR_SUCCESS) return err;
    std::string bytes(reinterpret_cast<const char*>(data), dataSize);
    if (IsStringType(type)) {
        // An odd last byte of the caller's data is dropped by the division; any NULs inside the
        // data are converted and kept, so the stored value holds them as %00.
        std::u16string wide(dataSize / sizeof(char16_t), u'\0');
        std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
        bytes = platform::Utf16ToUtf8(wide);
    }
    return SetValueU(key, NameW(name), type, std::move(bytes));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValueU(key, NameA(name)); }
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValueU(key, NameW(name)); }

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return DeleteKeyU(key, NameA(subKey));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return DeleteKeyU(key, NameW(subKey));
}

LSTATUS RegCloseKey(HKEY key) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(key);
    // Closing a root always succeeds; closing an unknown handle, or the same handle twice, returns
    // ERROR_INVALID_HANDLE.
    if (value >= 0x80000000u && value <= 0x80000003u) return ERROR_SUCCESS;  // roots stay open
    return KeyTable::Instance().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
