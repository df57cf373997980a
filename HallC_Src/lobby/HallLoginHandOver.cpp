#include "HallLoginHandOver.h"

#include "platform/Secret.h"
#include "platform/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

std::string HallLoginHandOver::RunningLobbyPath() {
    const std::string dir = platform::RuntimeDirectory();
    return dir.empty() ? std::string() : dir + "/k7r.tmp";
}

std::string HallLoginHandOver::TakeArgument(std::vector<std::string>& arguments) {
    std::string path;
    const size_t length = std::strlen(kArgument);
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (it->compare(0, length, kArgument) == 0) {
            path = it->substr(length);
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return path;
}


namespace {

// Whether `path` names a file directly in the runtime folder, where the web
// control writes its hand-over files.
bool InRuntimeFolder(const std::string& path) {
    const std::string dir = platform::RuntimeDirectory();
    const size_t slash = path.rfind('/');
    return !dir.empty() && slash != std::string::npos && path.compare(0, slash, dir) == 0 && slash == dir.size();
}

// Reads the hand-over file at `path` (at most `limit` bytes) into `bytes`
// and deletes it (when it is the user's own in the runtime folder, refused
// or not). False with
// `why` (never the text) when it is refused or missing.
bool ReadPrivate(const std::string& path, size_t limit, std::string& bytes, std::string& why) {
    platform::WipeString(bytes);
    why.clear();
    if (path.empty()) {
        why = "no hand-over file";
        return false;
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) {
        why = std::string("hand-over file ") + path + ": " + std::strerror(errno);
        return false;
    }
    // Ours to delete whatever else is wrong with it, so a secret does not
    // stay: but only where hand-overs are written. A path typed by hand
    // that names some other file of the user's is refused and left alone.
    const bool ours = named.st_uid == geteuid();
    const bool handOverFolder = InRuntimeFolder(path);
    auto refuse = [&](const std::string& reason) {
        if (ours && handOverFolder) unlink(path.c_str());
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
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat opened {};
    // The file read is the one looked at.
    if (fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        !S_ISREG(opened.st_mode)) {
        close(fd);
        return refuse("it changed while being opened");
    }
    // The file's own date against the wall clock: a hand-over is read
    // within moments of being written, by the lobby it was written for.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long age = static_cast<long long>(now.tv_sec) - static_cast<long long>(opened.st_mtim.tv_sec);
    if (age > HallLoginHandOver::kMaxAgeSeconds || age < -HallLoginHandOver::kMaxAgeSeconds) {
        close(fd);
        return refuse(age > 0 ? "stale (written " + std::to_string(age) + " s ago)" : "dated ahead of the clock");
    }
    if (opened.st_size < 0 || static_cast<unsigned long long>(opened.st_size) > limit) {
        close(fd);
        return refuse("over " + std::to_string(limit) + " bytes");
    }
    // One byte more than allowed is asked for, so a file that grew after
    // the look is still caught.
    std::vector<char> buffer(limit + 1);
    size_t got = 0;
    bool failed = false;
    while (got < buffer.size()) {
        const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (handOverFolder) unlink(path.c_str());
    if (!failed && got <= limit) bytes.assign(buffer.data(), got);
    platform::WipeSecret(buffer.data(), buffer.size());
    if (failed || got > limit) {
        why = "hand-over file " + path +
              (failed ? " refused: it cannot be read" : " refused: over " + std::to_string(limit) + " bytes");
        return false;
    }
    return true;
}

void DropLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::string HallLoginHandOver::AccountOf(const std::string& commandLine) {
    const size_t begin = commandLine.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const size_t end = commandLine.find_first_of(" \t\r\n", begin);
    return commandLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool HallLoginHandOver::Take(const std::string& path, std::string& text, std::string& why) {
    if (!ReadPrivate(path, kMaxText, text, why)) return false;
    DropLineEnd(text);
    return true;
}

bool HallLoginHandOver::TakeLogin(const std::string& path, std::string& password, std::string& third,
                                  std::string& why) {
    platform::WipeString(password);
    platform::WipeString(third);
    // Two lines of at most kMaxText bytes, each with its line end.
    std::string bytes;
    if (!ReadPrivate(path, 2 * (kMaxText + 2), bytes, why)) return false;
    const size_t end = bytes.find('\n');
    password.assign(bytes, 0, end);
    if (end != std::string::npos) third.assign(bytes, end + 1, std::string::npos);
    platform::WipeString(bytes);
    DropLineEnd(password);
    DropLineEnd(third);
    const char* wrong = nullptr;
    if (third.find('\n') != std::string::npos) wrong = "more than two lines";
    else if (password.size() > kMaxText || third.size() > kMaxText) wrong = "a line over 255 bytes";
    if (wrong) {
        platform::WipeString(password);
        platform::WipeString(third);
        why = "hand-over file " + path + " refused: " + wrong;
        return false;
    }
    return true;
}
