/*
 * Takes the login a web control leaves in a file instead of on the command line. TakeArgument
 * finds the file's path among the arguments, and RunningLobbyPath gives the fixed path used while
 * the lobby runs. Take checks the file and reads at most 255 bytes, then deletes it. Wipe
 * overwrites secret buffers before they are released.
 */
#include "HallLoginHandOver.h"

#include "platform/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string HallLoginHandOver::RunningLobbyPath() {
    const std::string dir = platform::RuntimeDirectory();
    // Empty when no runtime folder exists, so Take then reports that there is no file.
    return dir.empty() ? std::string() : dir + "/k7r.tmp";
}

std::string HallLoginHandOver::TakeArgument(std::vector<std::string>& arguments) {
    std::string path;
    const size_t length = std::strlen(kArgument);
    for (auto it = arguments.begin(); it != arguments.end();) {
        // Every matching argument is removed, and the last one's path is kept.
        if (it->compare(0, length, kArgument) == 0) {
            path = it->substr(length);
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return path;
}

void HallLoginHandOver::Wipe(std::string& secret) {
    // Writing through a volatile pointer stops the compiler dropping the zeroing as dead stores.
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; p && i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

bool HallLoginHandOver::Take(const std::string& path, std::string& text, std::string& why) {
    Wipe(text);
    why.clear();
    if (path.empty()) {
        why = "no hand-over file";
        return false;
    }
    struct stat named {};
    // lstat looks at a link itself, not its target, so a link can be spotted below.
    if (lstat(path.c_str(), &named) != 0) {
        why = std::string("hand-over file ") + path + ": " + std::strerror(errno);
        return false;
    }
    // Ours to delete whatever else is wrong with it: a secret must not stay.
    const bool ours = named.st_uid == geteuid();
    auto refuse = [&](const char* reason) {
        // For a link, unlink removes the link, not the file it points to.
        if (ours) unlink(path.c_str());
        why = "hand-over file " + path + " refused: " + reason;
        return false;
    };
    if (S_ISLNK(named.st_mode)) return refuse("a link");
    if (!S_ISREG(named.st_mode)) return refuse("not a regular file");
    if (!ours) {
        why = "hand-over file " + path + " refused: another user's";
        return false;
    }
    if ((named.st_mode & 07777) != 0600) return refuse("others may read or write it (not 0600)");
    if (named.st_nlink != 1) return refuse("it has other names");
    // O_NOFOLLOW refuses a link put in place after lstat. O_NONBLOCK keeps the open of a
    // swapped-in FIFO from blocking, and fstat then rejects it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat opened {};
    // The file read is the one looked at.
    if (fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        !S_ISREG(opened.st_mode)) {
        close(fd);
        return refuse("it changed while being opened");
    }
    char buffer[kMaxText + 1];
    size_t got = 0;
    bool failed = false;
    // The buffer is one byte larger than the limit, so a longer file fills it and shows up as 256
    // bytes. For example, a 300-byte file gives got = 256, which is more than 255, so it is
    // refused.
    while (got < sizeof buffer) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // Deleted after a read whether the read succeeded or not.
    unlink(path.c_str());
    if (failed || got > kMaxText) {
        std::memset(buffer, 0, sizeof buffer);
        why = "hand-over file " + path + (failed ? " refused: it cannot be read" : " refused: over 255 bytes");
        return false;
    }
    // Drops one "\n", then one "\r": "pw\r\n" gives "pw". A lone trailing "\r" is also dropped.
    if (got > 0 && buffer[got - 1] == '\n') --got;
    if (got > 0 && buffer[got - 1] == '\r') --got;
    text.assign(buffer, got);
    std::memset(buffer, 0, sizeof buffer);
    return true;
}
