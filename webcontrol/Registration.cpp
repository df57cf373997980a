/*
 * Writes the desktop entry first and the mimeapps default line second, each through a temporary
 * file renamed over the target. The whole mimeapps file is read, the scheme's line is filtered out
 * of every [Default Applications] section and, when registering, put back once.
 */
#include "Registration.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace skellan {

namespace {

namespace fs = std::filesystem;

std::string Folder(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // The variable counts only when it holds an absolute path; otherwise HOME plus the fallback is
    // used, with /nonexistent when HOME is unset.
    if (v && *v == '/') return v;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/nonexistent") + "/" + fallback;
}

std::string DesktopPath() { return Folder("XDG_DATA_HOME", ".local/share") + "/applications/" + kDesktopFileName; }
std::string MimeAppsPath() { return Folder("XDG_CONFIG_HOME", ".config") + "/mimeapps.list"; }

// A desktop entry's Exec value quotes the program and escapes what its
// rules say must be escaped.
std::string ExecQuoted(const std::string& program) {
    // For a/b%c the value becomes "a/b%%c" in quotes: '%' is doubled so it is not read as a field
    // code.
    std::string out = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    std::error_code ec;
    // Directory creation errors are ignored; a missing directory shows up as the open failing.
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    // The rename replaces the target in one step, so readers see either the old file or the new
    // one.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// mimeapps.list with our scheme's line set to `handler` (removed when
// empty) in [Default Applications], every other line kept.
bool UpdateMimeApps(const std::string& handler) {
    const std::string path = MimeAppsPath();
    std::vector<std::string> lines;
    {
        // A missing file reads as no lines.
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const std::string key = std::string(kSchemeMime) + "=";
    std::vector<std::string> out;
    bool inDefaults = false, placed = false, sawDefaults = false;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            // The new line goes at the end of the first defaults section, just before the next
            // header; a defaults section that ends the file is handled after the loop.
            if (inDefaults && !placed && !handler.empty()) {
                out.push_back(key + handler + ";");
                placed = true;
            }
            inDefaults = line == "[Default Applications]";
            sawDefaults = sawDefaults || inDefaults;
        } else if (inDefaults && line.compare(0, key.size(), key) == 0) {
            continue;
        }
        out.push_back(line);
    }
    if (!handler.empty() && !placed) {
        // If there is no defaults section, one is appended along with the line.
        if (!sawDefaults) out.push_back("[Default Applications]");
        out.push_back(key + handler + ";");
    }
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    return WriteAtomically(path, text);
}

}  // namespace

bool RegisterHandler(const std::string& program) {
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Kestova Hall web control\n"
          << "Exec=" << ExecQuoted(program) << " %u\n"
          << "NoDisplay=true\n"
          << "Terminal=false\n"
          << "MimeType=" << kSchemeMime << ";\n";
    // mimeapps.list is changed only after the desktop entry has been written.
    return WriteAtomically(DesktopPath(), entry.str()) && UpdateMimeApps(kDesktopFileName);
}

bool UnregisterHandler() {
    std::error_code ec;
    // A missing entry is not an error; the result reflects only the mimeapps rewrite.
    fs::remove(DesktopPath(), ec);
    return UpdateMimeApps(std::string());
}

}  // namespace skellan
