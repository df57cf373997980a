// Whole-file reads and atomic replacement.
#include "file/AtomicWrite.h"

#include "file/FileError.h"
#include "file/PathMap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::file {

// The data goes to a temporary file in the target's directory, which is then renamed over the
// target. The directory is checked first so that a missing one reports ERROR_PATH_NOT_FOUND
// instead of whatever errno mkostemp would give.
DWORD ReplaceFileContents(const std::string& hostPath, std::string_view data) {
    struct stat old;
    // Only the permission bits are kept (07777 keeps setuid, setgid and sticky too). For example,
    // st_mode 0100600 gives 0600; with no existing file the mode is 0644.
    const mode_t mode = stat(hostPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string dir = ParentOf(hostPath);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;

    // mkostemp needs a writable, NUL-terminated buffer ending in XXXXXX and rewrites those six
    // characters in place, so temp.data() then holds the real name that unlink and rename use.
    std::string name = hostPath + ".XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return PlatformErrnoToWin32(errno);
    auto fail = [&](int err) {
        close(fd);
        unlink(temp.data());
        return PlatformErrnoToWin32(err);
    };
    for (size_t done = 0; done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += static_cast<size_t>(n);
    }
    // mkostemp creates the file as 0600, so the mode is set explicitly. fsync runs before the
    // rename so that the new name never points at contents not yet on disk.
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(temp.data());
        return PlatformErrnoToWin32(err);
    }
    // Because the temporary file sits in the same directory, the rename stays on one filesystem
    // and replaces the target in one step.
    if (rename(temp.data(), hostPath.c_str()) != 0) {
        int err = errno;
        unlink(temp.data());
        return PlatformErrnoToWin32(err);
    }
    return ERROR_SUCCESS;
}

// data is cleared first so it never carries a previous file's contents. A read error can leave the
// bytes read before it.
DWORD ReadFileContents(const std::string& hostPath, std::string& data) {
    data.clear();
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrorForPath(errno, hostPath);
    struct stat st;
    // On Linux a directory opens read-only without error and only the read fails, so it is caught
    // here and reported as ERROR_ACCESS_DENIED. If fstat itself fails, reading goes on.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    char buffer[16 * 1024];
    // The loop reads in 16 KiB chunks until read returns 0, so it does not rely on a size from
    // stat. Reads interrupted by a signal are retried.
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
    }
    close(fd);
    return ERROR_SUCCESS;
}

}  // namespace platform::file
