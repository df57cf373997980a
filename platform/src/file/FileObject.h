// The kernel objects behind file and find handles, and the process's record
// of open files that enforces Windows share modes.
#pragma once

#include "kernel/KernelObject.h"
#include "platform/Types.h"

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace platform::file {

// Identity of a file on disk.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// An open file: owns its descriptor. Its share entry is dropped when the
// last handle is closed (the descriptor itself when the last user is done).
class FileObject final : public kernel::KernelObject {
public:
    FileObject(int fd, FileId id, DWORD access, DWORD share);
    ~FileObject() override;

    int Fd() const { return m_fd; }
    DWORD Access() const { return m_access; }
    void OnLastHandleClosed() override;

private:
    friend class ShareTable;
    int m_fd;
    FileId m_id;
    DWORD m_access;
    DWORD m_share;
    bool m_registered = false;
};

// Open files of the process, by identity. Checking and registering happen
// under one lock the caller holds (Lock()) across the open itself, so two
// threads cannot both pass the check for the same file.
class ShareTable {
public:
    static ShareTable& Instance();
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // Caller holds Lock(). True when a new open with `access`/`share` is
    // compatible with every open of `id`.
    bool CompatibleLocked(const FileId& id, DWORD access, DWORD share) const;
    // Caller holds Lock(). True when every open of `id` allows deletion.
    bool DeleteAllowedLocked(const FileId& id) const;
    void AddLocked(FileObject* file);
    void Remove(FileObject* file);

private:
    std::mutex m_mutex;
    std::vector<FileObject*> m_open;
};

// Identity of the file at a host path; false when it does not exist.
bool IdentityOf(const std::string& hostPath, FileId& id);

// A host time as Windows counts it: 100-nanosecond intervals since 1601.
FILETIME ToFileTime(const struct timespec& ts);

// One entry of a directory search.
struct FoundEntry {
    std::string hostName;  // UTF-8, as on disk
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME written{};
    FILETIME accessed{};
    FILETIME changed{};
};

// A directory search: the matching entries, read when the search started.
class FindObject final : public kernel::KernelObject {
public:
    explicit FindObject(std::vector<FoundEntry> entries) : m_entries(std::move(entries)) {}
    // A copy of the next entry; false at the end.
    bool Next(FoundEntry& entry);

private:
    std::mutex m_mutex;
    std::vector<FoundEntry> m_entries;
    size_t m_next = 0;
};

}  // namespace platform::file
