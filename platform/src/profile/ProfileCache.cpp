#include "profile/ProfileCache.h"

#include "file/FileError.h"
#include "platform/Kernel.h"
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace platform::profile {

namespace {

// What tells one version of a file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtimeSeconds == o.mtimeSeconds &&
               mtimeNanoseconds == o.mtimeNanoseconds;
    }
};

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

struct Entry {
    FileStamp stamp;
    std::shared_ptr<const IniDocument> doc;  // null: the file was refused
    size_t bytes = 0;                        // file contents counted against kCachedBytes
    uint64_t lastUse = 0;
};

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
    size_t bytes = 0;
    uint64_t clock = 0;
};

Cache& TheCache() {
    static auto* cache = new Cache;  // never destroyed: lookups may run during exit
    return *cache;
}

// Entries are keyed by the full path. The stamp cannot tell a file of the
// same relative name in another directory apart: a directory removed frees
// its inodes, and a file made next may take one back with the same size and
// times (files unpacked with their stored times).
std::string FullPath(const std::string& hostPath) {
    if (!hostPath.empty() && hostPath.front() == '/') return hostPath;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return hostPath;
    std::string full(cwd);
    if (full.back() != '/') full += '/';
    return full + hostPath;
}

// Caller holds the lock.
void EraseLocked(Cache& cache, std::unordered_map<std::string, Entry>::iterator it) {
    cache.bytes -= it->second.bytes;
    cache.entries.erase(it);
}

// Caller holds the lock. Makes room for an entry of `bytes`.
void EvictLocked(Cache& cache, size_t bytes) {
    while (!cache.entries.empty() &&
           (cache.entries.size() >= kCachedFiles || cache.bytes + bytes > kCachedBytes)) {
        auto oldest = cache.entries.begin();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        EraseLocked(cache, oldest);
    }
}

// Caller holds the lock.
void StoreLocked(Cache& cache, const std::string& key, Entry entry) {
    auto it = cache.entries.find(key);
    if (it != cache.entries.end()) EraseLocked(cache, it);
    EvictLocked(cache, entry.bytes);
    entry.lastUse = ++cache.clock;
    cache.bytes += entry.bytes;
    cache.entries.emplace(key, std::move(entry));
}

void ForgetKey(const std::string& key) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.entries.find(key);
    if (it != cache.entries.end()) EraseLocked(cache, it);
}

// Records that the file is refused and logs it, once while it stays refused
// (a file padded on every start must not fill the log a line per lookup).
void Refuse(const std::string& key, const FileStamp& stamp, uint64_t size) {
    bool logged;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.entries.find(key);
        // The same file (not one of the same name elsewhere) refused before.
        logged = it != cache.entries.end() && !it->second.doc && it->second.stamp.device == stamp.device &&
                 it->second.stamp.inode == stamp.inode;
        Entry entry;
        entry.stamp = stamp;
        StoreLocked(cache, key, std::move(entry));
    }
    if (logged) return;
    const std::string line = "profile file " + FullPath(key) + " is " + std::to_string(size) +
                             " bytes, over the limit of " + std::to_string(kProfileFileLimit) +
                             " bytes for settings files; it is read as missing and not rewritten";
    OutputDebugStringA(line.c_str());
}

// Reads the whole file unless it is over the limit, which it may also pass
// while being read (a file still growing, or a device without a size).
// `stamp` describes the file opened, which may be newer than a stat before.
DWORD ReadCapped(const std::string& hostPath, std::string& data, FileStamp& stamp, uint64_t& size) {
    data.clear();
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file::ErrorForPath(errno, hostPath);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    stamp = StampOf(st);
    size = static_cast<uint64_t>(st.st_size);
    if (size > kProfileFileLimit) {
        close(fd);
        return ERROR_FILE_TOO_LARGE;
    }
    data.reserve(static_cast<size_t>(size));
    char buffer[16 * 1024];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return PlatformErrnoToWin32(err);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > kProfileFileLimit) {
            close(fd);
            size = data.size();
            data.clear();
            return ERROR_FILE_TOO_LARGE;
        }
    }
    close(fd);
    return ERROR_SUCCESS;
}

}  // namespace

ProfileLoad ProfileCache_Load(const std::string& hostPath) {
    Cache& cache = TheCache();
    const std::string key = FullPath(hostPath);
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) {
        const DWORD err = file::ErrorForPath(errno, hostPath);
        ForgetKey(key);
        return {nullptr, err};
    }
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.entries.find(key);
        if (it != cache.entries.end() && it->second.stamp == StampOf(st)) {
            it->second.lastUse = ++cache.clock;
            if (!it->second.doc) return {nullptr, ERROR_FILE_TOO_LARGE};
            return {it->second.doc, ERROR_SUCCESS};
        }
    }

    std::string data;
    FileStamp stamp;
    uint64_t size = 0;
    DWORD err = ReadCapped(hostPath, data, stamp, size);
    if (err == ERROR_FILE_TOO_LARGE) Refuse(key, stamp, size);
    if (err != ERROR_SUCCESS) return {nullptr, err};
    auto doc = std::make_shared<IniDocument>();
    doc->Parse(data);
    Entry entry;
    entry.stamp = stamp;
    entry.doc = doc;
    entry.bytes = data.size();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        StoreLocked(cache, key, std::move(entry));
    }
    return {std::move(doc), ERROR_SUCCESS};
}

DWORD ProfileCache_ReadBytes(const std::string& hostPath, std::string& data) {
    FileStamp stamp;
    uint64_t size = 0;
    DWORD err = ReadCapped(hostPath, data, stamp, size);
    if (err == ERROR_FILE_TOO_LARGE) Refuse(FullPath(hostPath), stamp, size);
    return err;
}

void ProfileCache_Forget(const std::string& hostPath) { ForgetKey(FullPath(hostPath)); }

}  // namespace platform::profile
