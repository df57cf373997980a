// Operations on names: delete, move, copy, directories and attributes.
#include "file/FileError.h"
#include "file/FileObject.h"
#include "file/PathMap.h"
#include "platform/File.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

using namespace platform;
using namespace platform::file;

namespace {

// Compares device and inode, the same identity FileId keeps.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Trailing slashes are skipped, but a lone "/" is kept. For example, "dir/Name/" gives "Name" and
// "Name" gives itself.
std::string LastComponent(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
}

// lstat lets a symbolic link be deleted itself rather than its target. Directories are refused
// here and left to RemoveDirectory.
BOOL DeleteHost(const std::string& spelling) {
    const std::string path = Resolve(spelling);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return FailWith(ErrorForPath(errno, path));
    if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    ShareTable& shares = ShareTable::Instance();
    // The lock is held across the share check and the unlink, so no open can register on the file
    // in between.
    auto lock = shares.Lock();
    FileId id{st.st_dev, st.st_ino};
    // A link skips the share check, because its lstat identity is the link's own and not that of
    // the file it points to.
    if (!S_ISLNK(st.st_mode) && !shares.DeleteAllowedLocked(id)) return FailWith(ERROR_SHARING_VIOLATION);
    if (unlink(path.c_str()) != 0) return FailWith(ErrorForPath(errno, path));
    return TRUE;
}

// Declared ahead because MoveHost falls back to copying across file systems.
BOOL CopyHost(const std::string& fromSpelling, const std::string& toSpelling, bool failIfExists);

// Renames without replacing: renameat2 where the file system offers it,
// else link + unlink for files (atomic refusal too); a directory on such a
// file system falls back to check-then-rename.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
    // With RENAME_NOREPLACE, an existing target makes the call fail with EEXIST instead of being
    // replaced.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These errors mean the call or the flag is not supported. Any other error is a real failure
    // and is returned as it is.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (!isDir) {
        // link fails with EEXIST when the target exists, so the refusal is atomic here as well.
        if (link(from.c_str(), to.c_str()) != 0) return errno;
        // If the old name cannot be removed, the new link is removed too, so the file does not
        // stay under both names.
        if (unlink(from.c_str()) != 0) {
            int err = errno;
            unlink(to.c_str());
            return err;
        }
        return 0;
    }
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The move resolves both names, handles a change of spelling only, checks delete sharing under the
// table lock, renames, and copies when the move crosses file systems. It returns a host errno
// turned into a Windows error.
BOOL MoveHost(const std::string& fromSpelling, const std::string& toSpelling, DWORD flags) {
    const std::string from = Resolve(fromSpelling);
    struct stat sf;
    if (lstat(from.c_str(), &sf) != 0) return FailWith(ErrorForPath(errno, from));
    std::string to = Resolve(toSpelling);
    struct stat stTo;
    bool targetExists = lstat(to.c_str(), &stTo) == 0;
    // This branch also covers a hard link to the source, since only identity is compared.
    if (targetExists && SameFile(sf, stTo)) {
        // The target names the source itself, maybe in another case: a
        // rename to a new spelling of the same name, as Windows allows.
        const std::string spelt = LastComponent(toSpelling);
        const std::string parent = ParentOf(to);
        // A bare name has ParentOf "." and would become "./Name". Keeping the spelling alone keeps
        // `to` comparable with `from`.
        if (to.find('/') == std::string::npos) to = spelt;
        else to = parent == "/" ? "/" + spelt : parent + "/" + spelt;
        // If the new spelling equals the old one, nothing changes on disk.
        if (to == from) return TRUE;
        if (rename(from.c_str(), to.c_str()) != 0) return FailWith(ErrorForPath(errno, to));
        return TRUE;
    }

    ShareTable& shares = ShareTable::Instance();
    auto lock = shares.Lock();
    // A move removes the source's name, so every open of the source must allow deletion.
    if (!S_ISLNK(sf.st_mode) && !shares.DeleteAllowedLocked(FileId{sf.st_dev, sf.st_ino}))
        return FailWith(ERROR_SHARING_VIOLATION);
    int err = 0;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (targetExists) {
            // A replace never overwrites a directory. It also deletes the old target, so every
            // open of the target must allow deletion.
            if (S_ISDIR(stTo.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
            if (!shares.DeleteAllowedLocked(FileId{stTo.st_dev, stTo.st_ino}))
                return FailWith(ERROR_SHARING_VIOLATION);
        }
        // rename replaces an existing target atomically.
        if (rename(from.c_str(), to.c_str()) != 0) err = errno;
    } else {
        // This early check only gives a quick answer. RenameNoReplace still refuses if a target
        // appears after the check.
        if (targetExists) return FailWith(ERROR_ALREADY_EXISTS);
        err = RenameNoReplace(from, to, S_ISDIR(sf.st_mode));
    }
    if (err == 0) return TRUE;
    // ENOTEMPTY comes from renaming a directory onto a non-empty directory.
    if (err == EEXIST || err == ENOTEMPTY) return FailWith(ERROR_ALREADY_EXISTS);
    // EXDEV means source and target lie on different file systems. The lock is released first
    // because CopyHost takes Lock() itself and std::mutex is not recursive. Directories are not
    // copied.
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(sf.st_mode)) {
        lock.unlock();
        if (!CopyHost(from, to, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
        unlink(from.c_str());
        return TRUE;
    }
    // The source was just found by lstat, so ENOENT is blamed on the target's path, for example a
    // missing target folder.
    return FailWith(ErrorForPath(err, err == ENOENT ? to : from));
}

// Opens the source, checks sharing for both ends under the table lock, creates the target,
// registers both as FileObjects, then copies with the lock released.
BOOL CopyHost(const std::string& fromSpelling, const std::string& toSpelling, bool failIfExists) {
    const std::string from = Resolve(fromSpelling);
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailWith(ErrorForPath(errno, from));
    struct stat sf;
    // A directory, or a source whose fstat fails, gives ERROR_ACCESS_DENIED.
    if (fstat(in, &sf) != 0 || S_ISDIR(sf.st_mode)) {
        close(in);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    const std::string to = Resolve(toSpelling);

    // Both ends count as open files while the copy runs, with the share
    // modes CopyFile uses on Windows.
    ShareTable& shares = ShareTable::Instance();
    auto lock = shares.Lock();
    FileId fromId{sf.st_dev, sf.st_ino};
    // The source is read while sharing read only, so this fails if another open writes to it or
    // does not share read.
    if (!shares.CompatibleLocked(fromId, GENERIC_READ, FILE_SHARE_READ)) {
        close(in);
        return FailWith(ERROR_SHARING_VIOLATION);
    }
    // Every early return below still holds the lock, so the descriptors are
    // closed by hand until the file objects own them.
    auto refuse = [in](DWORD code) {
        close(in);
        return FailWith(code);
    };
    struct stat st;
    // stat follows links, so a target that is a link is checked through the file it points to.
    if (stat(to.c_str(), &st) == 0) {
        if (failIfExists) return refuse(ERROR_FILE_EXISTS);
        if (S_ISDIR(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
        // Copying onto the source itself would empty it through O_TRUNC before any read, so it is
        // refused. Share 0 on the target means any other open of it blocks the copy.
        if (SameFile(sf, st) || !shares.CompatibleLocked(FileId{st.st_dev, st.st_ino}, GENERIC_WRITE, 0))
            return refuse(ERROR_SHARING_VIOLATION);
    }
    // O_EXCL makes failIfExists hold even if the target appears after the stat. The mode applies
    // only when the file is created.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                   sf.st_mode & 0777);
    if (out < 0) {
        int err = errno;
        return refuse(err == EEXIST ? ERROR_FILE_EXISTS : ErrorForPath(err, to));
    }
    struct stat so;
    if (fstat(out, &so) != 0) so = {};
    // From here on, the FileObjects own both descriptors, and their destructors close them and
    // remove the table entries on every return.
    auto source = std::make_shared<FileObject>(in, fromId, GENERIC_READ, FILE_SHARE_READ);
    auto target = std::make_shared<FileObject>(out, FileId{so.st_dev, so.st_ino}, GENERIC_WRITE, 0);
    shares.AddLocked(source.get());
    shares.AddLocked(target.get());
    // The lock is released so other opens are not blocked during the copy, and so the destructors'
    // Remove can take it.
    lock.unlock();

    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWith(PlatformErrnoToWin32(errno));
        if (n == 0) break;
        // write may store fewer bytes than asked, so the loop continues from `done` until the
        // whole chunk is written.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                int err = errno;
                unlink(to.c_str());  // no half copy left under the target's name
                return FailWith(PlatformErrnoToWin32(err));
            }
            done += w;
        }
    }
    // open's mode only applies to a new file and is reduced by the umask, so the source's
    // permission bits are set again here. An existing target otherwise keeps its old mode.
    fchmod(out, sf.st_mode & 0777);
    const struct timespec times[2] = {sf.st_atim, sf.st_mtim};
    futimens(out, times);  // Windows keeps the last-write time
    return TRUE;
}

// EEXIST becomes ERROR_ALREADY_EXISTS and a missing parent becomes ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryHost(const std::string& spelling) {
    const std::string path = Resolve(spelling);
    if (mkdir(path.c_str(), 0777) != 0) {
        int err = errno;
        return FailWith(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                             : PlatformErrnoToWin32(err));
    }
    return TRUE;
}

BOOL RemoveDirectoryHost(const std::string& spelling) {
    const std::string path = Resolve(spelling);
    // rmdir refuses files with ENOTDIR, which becomes ERROR_DIRECTORY.
    if (rmdir(path.c_str()) != 0) {
        int err = errno;
        if (err == ENOTDIR) return FailWith(ERROR_DIRECTORY);
        // POSIX allows either EEXIST or ENOTEMPTY for a non-empty directory.
        if (err == EEXIST || err == ENOTEMPTY) return FailWith(ERROR_DIR_NOT_EMPTY);
        return FailWith(ErrorForPath(err, path));
    }
    return TRUE;
}

DWORD AttributesHost(const std::string& spelling) {
    const std::string path = Resolve(spelling);
    struct stat st;
    // stat follows links, and lstat is the fallback for a link whose target is gone, so such a
    // link still reports attributes.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
        SetLastError(ErrorForPath(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // For example, a 0644 file gives FILE_ATTRIBUTE_NORMAL, 0444 gives READONLY, and a 0555
    // directory gives DIRECTORY plus READONLY.
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// ANSI names go through the narrow HostSpelling, and wide names through the UTF-16 one.
std::string Spell(LPCSTR name) { return HostSpelling(std::string_view(name)); }
std::string Spell(LPCWSTR name) { return HostSpelling(name); }

}  // namespace

// A null name fails with ERROR_INVALID_PARAMETER before any path work, as do the wrappers below.
BOOL DeleteFileA(LPCSTR name) { return name ? DeleteHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER); }
BOOL DeleteFileW(LPCWSTR name) { return name ? DeleteHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER); }

// Flags 0 means no replacing and no copying across file systems.
BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, 0); }

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) return FailWith(ERROR_INVALID_PARAMETER);
    return MoveHost(Spell(from), Spell(to), flags);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) return FailWith(ERROR_INVALID_PARAMETER);
    return MoveHost(Spell(from), Spell(to), flags);
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    if (!from || !to) return FailWith(ERROR_INVALID_PARAMETER);
    // Any nonzero BOOL counts as true.
    return CopyHost(Spell(from), Spell(to), failIfExists != FALSE);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    if (!from || !to) return FailWith(ERROR_INVALID_PARAMETER);
    return CopyHost(Spell(from), Spell(to), failIfExists != FALSE);
}

// Security attributes are ignored.
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    return name ? CreateDirectoryHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER);
}
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    return name ? CreateDirectoryHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER);
}
BOOL RemoveDirectoryA(LPCSTR name) {
    return name ? RemoveDirectoryHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER);
}
BOOL RemoveDirectoryW(LPCWSTR name) {
    return name ? RemoveDirectoryHost(Spell(name)) : FailWith(ERROR_INVALID_PARAMETER);
}

DWORD GetFileAttributesA(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesHost(Spell(name));
}

DWORD GetFileAttributesW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesHost(Spell(name));
}

namespace {
// A negative value means no override. The atomic lets tests set it from any thread.
std::atomic<int64_t> g_testFreeSpace{-1};
}  // namespace

void platform::SetDiskFreeSpaceForTests(int64_t bytes) { g_testFreeSpace = bytes; }

BOOL GetDiskFreeSpaceExA(LPCSTR name, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    // A null or empty name measures the current directory.
    const std::string path = name && *name ? Resolve(Spell(name)) : std::string(".");
    struct statvfs fs;
    if (statvfs(path.c_str(), &fs) != 0) return FailWith(ErrorForPath(errno, path));
    // Block counts are in f_frsize units, with f_bsize used when that is zero. For example,
    // 4096-byte units with f_bavail 1000 give 4,096,000 bytes.
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // f_bavail leaves out blocks reserved for the superuser, while f_bfree counts them.
    uint64_t avail = uint64_t(fs.f_bavail) * unit;
    uint64_t freeInAll = uint64_t(fs.f_bfree) * unit;
    const int64_t forced = g_testFreeSpace.load();
    // The override sets both free values, while the total stays the real one.
    if (forced >= 0) avail = freeInAll = uint64_t(forced);
    if (freeToCaller) freeToCaller->QuadPart = avail;
    if (total) total->QuadPart = uint64_t(fs.f_blocks) * unit;
    if (totalFree) totalFree->QuadPart = freeInAll;
    return TRUE;
}
