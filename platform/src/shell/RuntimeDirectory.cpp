// The per-user runtime folder that holds the single-instance locks and the
// published windows. It must be ours and closed to others, or another user
// could pre-create a lock or a socket in our place.
#include "platform/Shell.h"

#include "shell/ShellLog.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Usable(const std::string& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivate(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return Usable(dir);
}

}  // namespace

namespace platform {

std::string RuntimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (xdg && xdg[0] == '/' && Usable(xdg)) {
        base = xdg;
    } else {
        base = "/tmp/ostrel-" + std::to_string(getuid());
        if (!MakePrivate(base)) {
            shell::Log("runtime folder " + base + " is missing or not private to this user");
            return std::string();
        }
    }
    std::string dir = base + "/ostrel";
    if (!MakePrivate(dir)) {
        shell::Log("runtime folder " + dir + " is missing or not private to this user");
        return std::string();
    }
    return dir;
}

}  // namespace platform
