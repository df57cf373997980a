#include "HallPaths.h"

bool SplitHostPath(const std::string& address, std::string& host, std::string& path) {
    // The slash is not looked for in the first 20 characters only. That
    // window held the host in a fixed buffer; here the host is a string of
    // its own size, and an avatar server whose name and port run past 19
    // characters ("avatars.example.com:8080") would otherwise never give a
    // picture: every user with an uploaded one would show none.
    const size_t slash = address.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    host = address.substr(0, slash);
    path = address.substr(slash);
    return true;
}

bool IsInstallationPath(const std::string& path, size_t maxLength) {
    if (path.empty() || path.size() > maxLength) return false;
    if (path[0] == '\\' || path[0] == '/') return false;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            if (c < 0x20 || c == ':' || c == '*' || c == '?') return false;
            if (c != '\\' && c != '/') continue;
        }
        const std::string part = path.substr(start, i - start);
        if (part == "..") return false;
        start = i + 1;
    }
    return true;
}

bool IsWebAddress(const std::string& url) {
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}
