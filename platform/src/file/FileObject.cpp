// File and find objects and the share-mode table.
#include "file/FileObject.h"

#include "file/FileError.h"
#include "file/PathMap.h"
#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::file {

FileObject::FileObject(int fd, FileId id, DWORD access, DWORD share)
    : m_fd(fd), m_id(id), m_access(access), m_share(share) {}

// Remove skips an entry that OnLastHandleClosed already dropped, because it clears m_registered,
// so calling it here as well is harmless. A negative descriptor is never closed.
FileObject::~FileObject() {
    ShareTable::Instance().Remove(this);
    if (m_fd >= 0) close(m_fd);
}

void FileObject::OnLastHandleClosed() {
    // The file counts as closed for sharing as soon as its last handle is
    // gone, even if a read in progress still holds the object.
    ShareTable::Instance().Remove(this);
}

ShareTable& ShareTable::Instance() {
    // Never destroyed: file objects may be released during exit.
    static ShareTable* table = new ShareTable;
    return *table;
}

// The check runs both ways against each open of the same identity: the new access must fit that
// open's share mode, and that open's access must fit the new share mode. GENERIC_ALL counts as
// both read and write.
bool ShareTable::CompatibleLocked(const FileId& id, DWORD access, DWORD share) const {
    const bool wantRead = access & (GENERIC_READ | GENERIC_ALL);
    const bool wantWrite = access & (GENERIC_WRITE | GENERIC_ALL);
    for (const FileObject* f : m_open) {
        if (!(f->m_id == id)) continue;
        const bool hasRead = f->m_access & (GENERIC_READ | GENERIC_ALL);
        const bool hasWrite = f->m_access & (GENERIC_WRITE | GENERIC_ALL);
        // For example, an existing GENERIC_READ open with share FILE_SHARE_READ lets a new read
        // open with FILE_SHARE_READ pass, but a new GENERIC_WRITE open fails here on the next
        // line. A new read open with share 0 fails at the hasRead test.
        if (wantRead && !(f->m_share & FILE_SHARE_READ)) return false;
        if (wantWrite && !(f->m_share & FILE_SHARE_WRITE)) return false;
        if (hasRead && !(share & FILE_SHARE_READ)) return false;
        if (hasWrite && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

// Only the existing opens' share modes count. One open of the identity without FILE_SHARE_DELETE
// is enough to refuse.
bool ShareTable::DeleteAllowedLocked(const FileId& id) const {
    for (const FileObject* f : m_open)
        if (f->m_id == id && !(f->m_share & FILE_SHARE_DELETE)) return false;
    return true;
}

// Caller holds Lock(), and the check that allowed this open ran under that same lock. m_registered
// tells Remove that there is an entry to drop.
void ShareTable::AddLocked(FileObject* file) {
    m_open.push_back(file);
    file->m_registered = true;
}

// Remove takes m_mutex itself, so a FileObject must not be released, and must not reach
// OnLastHandleClosed, while its thread holds Lock().
void ShareTable::Remove(FileObject* file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!file->m_registered) return;
    file->m_registered = false;
    auto it = std::find(m_open.begin(), m_open.end(), file);
    if (it != m_open.end()) m_open.erase(it);
}

// stat follows symbolic links, so the identity is that of the file a link points to.
bool IdentityOf(const std::string& hostPath, FileId& id) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return false;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return true;
}

// m_next advances under the object's mutex, so concurrent calls on one search each get a different
// entry.
bool FindObject::Next(FoundEntry& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next >= m_entries.size()) return false;
    entry = m_entries[m_next++];
    return true;
}

// ENOENT is split by its parent. For "a/b/c", if "a/b" is a directory the result is
// ERROR_FILE_NOT_FOUND. If "a/b" is missing or is not a directory, the result is
// ERROR_PATH_NOT_FOUND.
DWORD ErrorForPath(int err, const std::string& hostPath) {
    if (err == ENOENT) {
        struct stat st;
        std::string parent = ParentOf(hostPath);
        if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
        return ERROR_PATH_NOT_FOUND;
    }
    return PlatformErrnoToWin32(err);
}

}  // namespace platform::file
