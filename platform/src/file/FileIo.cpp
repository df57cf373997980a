// CreateFile and the calls on an open file handle.
#include "file/FileError.h"
#include "file/FileObject.h"
#include "file/PathMap.h"
#include "kernel/HandleTable.h"
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

using namespace platform;
using namespace platform::file;

namespace {

// The path is turned into open flags, the share check and the open run under the ShareTable lock,
// truncation happens only after the check passes, and the FileObject is then registered as a
// handle.
HANDLE OpenHostFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    // GENERIC_ALL counts as both read and write. Access with neither opens O_RDONLY; for example,
    // access 0 still gets a read-only descriptor.
    const bool read = access & (GENERIC_READ | GENERIC_ALL);
    const bool write = access & (GENERIC_WRITE | GENERIC_ALL);
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    bool truncate = false;
    // CREATE_NEW relies on O_EXCL, so an existing file fails with EEXIST (ERROR_FILE_EXISTS).
    // CREATE_ALWAYS does not use O_TRUNC, so that emptying can wait for the share check.
    // TRUNCATE_EXISTING has no O_CREAT, so a missing file fails, and it requires write access.
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        truncate = true;
        break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        truncate = true;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }

    struct stat before;
    // Whether the file existed beforehand decides the ERROR_ALREADY_EXISTS report at the end. An
    // existing directory is refused before open can run.
    const bool existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);

    // The share check and the open happen under one lock, and truncation
    // waits until the check passed: a file held without sharing is never
    // emptied by a refused CREATE_ALWAYS.
    ShareTable& shares = ShareTable::Instance();
    auto lock = shares.Lock();
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == EEXIST) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        return Fail(ErrorForPath(err, path), INVALID_HANDLE_VALUE);
    }
    struct stat st;
    // The descriptor is checked again because the name may have changed since stat. Its device and
    // inode pair is the identity the share table keys on.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    FileId id{st.st_dev, st.st_ino};
    // A refused open only closes the descriptor; the file's contents are untouched.
    if (!shares.CompatibleLocked(id, access, share)) {
        close(fd);
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    // An already empty file (st_size 0) skips ftruncate.
    if (truncate && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        return Fail(PlatformErrnoToWin32(err), INVALID_HANDLE_VALUE);
    }
    // The handle is added while the lock is still held, so a concurrent open sees it in its own
    // share check.
    auto file = std::make_shared<FileObject>(fd, id, access, share);
    shares.AddLocked(file.get());
    lock.unlock();

    HANDLE h = kernel::RegisterHandle(file);
    if (!h) return INVALID_HANDLE_VALUE;  // last error set; the object closes itself
    // CREATE_ALWAYS and OPEN_ALWAYS on an existing file still succeed, but set
    // ERROR_ALREADY_EXISTS so the caller can tell via GetLastError; every other success clears the
    // last error.
    const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Null comes back, with ERROR_INVALID_HANDLE, whenever the handle does not resolve to a
// FileObject.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
    auto file = kernel::ResolveHandleAs<FileObject>(h);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    // Flags, attributes, security and template are ignored. An empty mapped path fails in
    // OpenHostFile with ERROR_PATH_NOT_FOUND.
    return OpenHostFile(MapPath(name), access, share, disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    return OpenHostFile(MapPath(name), access, share, disposition);
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    // Overlapped I/O is refused. A null buffer is allowed only with a count of 0.
    if (overlapped || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto file = FileOf(h);
    if (!file) return FALSE;
    if (!(file->Access() & (GENERIC_READ | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED, FALSE);
    DWORD done = 0;
    auto* out = static_cast<char*>(buffer);
    // The loop keeps reading until count bytes arrive or end of file. On an error, *read still
    // reports the bytes read before it.
    while (done < count) {
        ssize_t n = ::read(file->Fd(), out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (read) *read = done;
            return Fail(PlatformErrnoToWin32(errno), FALSE);
        }
        if (n == 0) break;  // end of file: success with what was read
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    if (overlapped || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto file = FileOf(h);
    if (!file) return FALSE;
    if (!(file->Access() & (GENERIC_WRITE | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED, FALSE);
    DWORD done = 0;
    const auto* in = static_cast<const char*>(buffer);
    // Short writes continue from where they stopped, and interrupted writes are retried.
    while (done < count) {
        ssize_t n = ::write(file->Fd(), in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return Fail(PlatformErrnoToWin32(errno), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method) {
    auto file = FileOf(h);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With distanceHigh, its 32 bits form the high half and distance, taken unsigned, the low
    // half; high 1 with low 0 gives 4294967296. Without it, distance is sign-extended, so -10
    // moves back 10 bytes.
    int64_t offset = distanceHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                static_cast<uint32_t>(distance))
                         : static_cast<int64_t>(distance);
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    // Windows refuses a position before the start and keeps the old one;
    // lseek does too (EINVAL), but check first to report the Windows code.
    off_t base = 0;
    // The base is 0 for FILE_BEGIN, the current position for FILE_CURRENT, or the file size for
    // FILE_END. A failure to get it leaves base at -1.
    if (whence == SEEK_CUR) {
        base = lseek(file->Fd(), 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st;
        base = fstat(file->Fd(), &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return Fail(PlatformErrnoToWin32(errno), INVALID_SET_FILE_POINTER);
    // Base 100 with offset -200 would give -100, which fails with ERROR_NEGATIVE_SEEK before lseek
    // runs, so the position stays put. The second test catches sums beyond INT64_MAX.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    }
    off_t pos = lseek(file->Fd(), base + offset, SEEK_SET);
    if (pos < 0) return Fail(PlatformErrnoToWin32(errno), INVALID_SET_FILE_POINTER);
    const uint64_t upos = static_cast<uint64_t>(pos);
    if (distanceHigh) {
        *distanceHigh = static_cast<LONG>(upos >> 32);
    } else if (upos > 0xFFFFFFFFu) {
        // A 32-bit caller cannot be told this position.
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    // The last error is cleared because a valid low half can equal INVALID_SET_FILE_POINTER;
    // callers tell the two cases apart by GetLastError.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(upos & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    auto file = FileOf(h);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(file->Fd(), &st) != 0) return Fail(PlatformErrnoToWin32(errno), INVALID_FILE_SIZE);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // For a 5 GiB file (0x140000000) the function returns 0x40000000 with *sizeHigh 1. With no
    // sizeHigh, the high half is dropped.
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL GetFileInformationByHandle(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info) {
    if (!info) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto file = FileOf(h);
    if (!file) return FALSE;
    struct stat st;
    if (fstat(file->Fd(), &st) != 0) return Fail(PlatformErrnoToWin32(errno), FALSE);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t index = static_cast<uint64_t>(st.st_ino);
    *info = BY_HANDLE_FILE_INFORMATION{};
    // Only read-only or normal is derived, from the owner's write bit.
    info->dwFileAttributes = (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    info->ftCreationTime = ToFileTime(st.st_ctim);
    info->ftLastAccessTime = ToFileTime(st.st_atim);
    info->ftLastWriteTime = ToFileTime(st.st_mtim);
    // Windows' volume serial is 32 bits; the device number is folded into it.
    const uint64_t dev = static_cast<uint64_t>(st.st_dev);
    // The device number's halves are XORed; for example, dev 0x100000803 gives 0x803 ^ 0x1 =
    // 0x802.
    info->dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    // The inode number split into halves serves as the file index.
    info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE h) {
    auto file = FileOf(h);
    if (!file) return FALSE;
    if (!(file->Access() & (GENERIC_WRITE | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The file is cut or extended to the current position; at position 10, a 100-byte file becomes
    // 10 bytes.
    off_t pos = lseek(file->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ftruncate(file->Fd(), pos) != 0) return Fail(PlatformErrnoToWin32(errno), FALSE);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
    auto file = FileOf(h);
    if (!file) return FALSE;
    if (fsync(file->Fd()) != 0) return Fail(PlatformErrnoToWin32(errno), FALSE);
    return TRUE;
}
