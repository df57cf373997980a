/*
 * Parses and combines addresses with string work alone. UrlScheme picks out the scheme and
 * lower-cases it. ResolveUrl splits a base into origin and path, joins a reference to it, and
 * normalises the result with RemoveDots. FileUrlPath turns a local file: address into a host path,
 * decoding %XX with HexValue. PathInside then checks on the real file system whether such a path
 * lies inside a folder.
 */
#include "browser/Url.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform::browser {

namespace {

// Removes "." and ".." segments from an absolute path ("/a/./b/../c").
std::string RemoveDots(const std::string& path) {
    // Each segment between slashes is kept except empty and "." ones, and ".." pops the last one
    // (at the root it is just dropped), so "/a/./b/../c" gives "/a/c" and "/../x" gives "/x";
    // looping up to at == size also reads the text after the last slash.
    std::vector<std::string> out;
    size_t at = 0;
    auto endsWith = [&](const char* tail) {
        const std::string t = tail;
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    // A path ending in a directory keeps its slash: "/a/b/.." gives "/a/", and nothing left gives
    // "/".
    const bool trailing = endsWith("/") || endsWith("/.") || endsWith("/..");
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string segment = path.substr(at, slash - at);
        if (segment == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!segment.empty() && segment != ".") {
            out.push_back(segment);
        }
        at = slash + 1;
    }
    std::string joined;
    for (const auto& s : out) joined += "/" + s;
    if (joined.empty() || trailing) joined += "/";
    return joined;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string UrlScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
    return scheme;
}

bool IsWebUrl(const std::string& url) {
    std::string scheme = UrlScheme(url);
    return scheme == "http" || scheme == "https";
}

std::string ResolveUrl(const std::string& base, const std::string& refIn) {
    std::string ref = refIn;
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.front()))) ref.erase(0, 1);
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back()))) ref.pop_back();
    if (!UrlScheme(ref).empty()) return ref;
    std::string scheme = UrlScheme(base);
    if (scheme.empty()) return ref;
    // Split the base into "scheme://authority" and its path.
    size_t pathStart = scheme.size() + 1;
    if (base.compare(pathStart, 2, "//") == 0) {
        size_t slash = base.find('/', pathStart + 2);
        pathStart = slash == std::string::npos ? base.size() : slash;
    }
    const std::string origin = base.substr(0, pathStart);
    std::string basePath = base.substr(pathStart);
    basePath = basePath.substr(0, basePath.find_first_of("?#"));
    // An empty or all-space reference gives the base itself, fragment included.
    if (ref.empty()) return base;
    if (ref.compare(0, 2, "//") == 0) return scheme + ":" + ref;
    if (ref[0] == '#') return base.substr(0, base.find('#')) + ref;
    std::string query;
    size_t q = ref.find_first_of("?#");
    if (q != std::string::npos) {
        query = ref.substr(q);
        ref.erase(q);
    }
    std::string path;
    if (!ref.empty() && ref[0] == '/') {
        path = ref;
    } else {
        size_t lastSlash = basePath.rfind('/');
        path = (lastSlash == std::string::npos ? std::string("/") : basePath.substr(0, lastSlash + 1)) + ref;
    }
    return origin + RemoveDots(path) + query;
}

std::string FileUrlPath(const std::string& url) {
    if (UrlScheme(url) != "file") return {};
    // The scheme is known to be "file", so its five characters are skipped; backslashes become
    // slashes before the host is split off.
    std::string rest = url.substr(5);
    for (char& c : rest)
        if (c == '\\') c = '/';
    // "file://host/path" names another machine; only an empty host or
    // "localhost" is this one.
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost") return {};
        rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            char c = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            if (c == 0) return {};
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.empty() || path[0] != '/') return {};
    // Collapse repeated slashes ("file:///\home\x\snap" gives "//home/x/snap").
    std::string collapsed;
    for (char c : path)
        if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
    return collapsed;
}

// realpath resolves links and dot parts and fails for a path that does not exist, so both must
// exist. The prefix must end at a slash, so "/a/bc" is not inside "/a/b", and a root of "/" holds
// every path.
std::string PathInside(const std::string& path, const std::string& dir) {
    char resolved[PATH_MAX];
    char root[PATH_MAX];
    if (path.empty() || dir.empty()) return {};
    if (!realpath(path.c_str(), resolved) || !realpath(dir.c_str(), root)) return {};
    std::string p = resolved;
    std::string r = root;
    if (p == r) return p;
    if (r != "/" && p.compare(0, r.size(), r) == 0 && p.size() > r.size() && p[r.size()] == '/') return p;
    if (r == "/") return p;
    return {};
}

}  // namespace platform::browser
