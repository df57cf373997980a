/*
 * Checks the emulated Win32 last-error code and the errno translation tables. The last error is
 * kept per thread, and the Win32 and Winsock setters and getters all share that one slot. Two
 * tables map POSIX errno values to Win32 and Winsock codes, and any value without a counterpart
 * falls to a catch-all code.
 */
#include "platform/Kernel.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsPerThreadAndSharedWithWinsock) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 rather than 0, so a 0 read on the new thread proves that thread began with its
    // own cleared slot and did not see this thread's code.
    DWORD other = 1;
    std::thread([&] {
        other = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(other, 0u);
    // The other thread's SetLastError did not reach this thread's slot.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    WSASetLastError(WSAECONNRESET);
    // WSASetLastError writes the same slot GetLastError reads; WSAECONNRESET is 10054.
    EXPECT_EQ(GetLastError(), 10054u);
    SetLastError(WSANOTINITIALISED);
    EXPECT_EQ(WSAGetLastError(), 10093);
}

TEST(ErrorMap, ErrnoToWin32) {
    const struct {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {ETIMEDOUT, ERROR_TIMEOUT},
        {EIO, ERROR_IO_DEVICE},
        {EHOSTDOWN, ERROR_GEN_FAILURE},  // no counterpart
    };
    // Several errno values fold into one code (EACCES, EPERM and EISDIR all give
    // ERROR_ACCESS_DENIED), and EHOSTDOWN stands for any unmapped value falling to
    // ERROR_GEN_FAILURE.
    for (const auto& c : cases) EXPECT_EQ(PlatformErrnoToWin32(c.err), c.code) << "errno " << c.err;
}

TEST(ErrorMap, ErrnoToWinsock) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {0, 0},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {EWOULDBLOCK, 10035},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {EALREADY, 10037},
        {ENOTSOCK, 10038},
        {EBADF, 10038},
        {EINTR, 10004},
        {EACCES, 10013},
        {EFAULT, 10014},
        {EINVAL, 10022},
        {EMFILE, 10024},
        {EMSGSIZE, 10040},
        {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},
        {ENETUNREACH, 10051},
        {ENETRESET, 10052},
        {ENOBUFS, 10055},
        {EISCONN, 10056},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065},
        {ENOENT, WSASYSCALLFAILURE},  // no counterpart
    };
    // EPIPE reports as a reset and EBADF as "not a socket"; ENOENT has no socket meaning and falls
    // to WSASYSCALLFAILURE.
    for (const auto& c : cases) EXPECT_EQ(PlatformErrnoToWsa(c.err), c.code) << "errno " << c.err;
}

}  // namespace
