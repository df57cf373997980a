// Signature check, staging and swap of the patch archive.
#include "PatchInstaller.h"

#include "ZipFront.h"

#include "platform/PackageSignature.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string MakeTempFolder(const std::string& dir, const char* prefix) {
    std::string pattern = Join(dir, std::string(prefix) + "XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return buf.data();
}

void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool IsLunthe(const std::string& name) {
    const std::string l = Lower(name);
    return l == "lunthe" || l == "lunthe.exe";
}

// One step of the swap, undone in reverse on failure.
struct SwapStep {
    enum class Kind { Replaced, Added, MadeFolder } kind;
    std::string target;
    std::string backup;
};

class Swap {
public:
    Swap(std::string installDir, std::string backupDir) : m_dir(std::move(installDir)), m_backup(std::move(backupDir)) {}

    // Moves one staged file or folder into place. False with `error` set.
    bool Place(const std::string& staged, const std::string& relative, bool directory, std::string& error) {
        // Walk the folders above the target, making missing ones, never
        // through a link.
        std::string current = m_dir;
        size_t start = 0;
        for (;;) {
            size_t slash = relative.find('/', start);
            const bool last = slash == std::string::npos;
            std::string part = relative.substr(start, last ? std::string::npos : slash - start);
            std::string path = ResolveCaseInsensitive(current, part);
            if (last && !directory) return PlaceFile(staged, path, error);
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    error = "not a folder (or a link): " + path;
                    return false;
                }
            } else {
                if (mkdir(path.c_str(), 0755) != 0) {
                    error = "cannot make folder " + path + ": " + std::strerror(errno);
                    return false;
                }
                m_steps.push_back({SwapStep::Kind::MadeFolder, path, {}});
            }
            if (last) return true;
            current = path;
            start = slash + 1;
        }
    }

    void Commit() { RemoveTree(m_backup); }

    void RollBack() {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            switch (it->kind) {
            case SwapStep::Kind::Replaced: rename(it->backup.c_str(), it->target.c_str()); break;
            case SwapStep::Kind::Added: unlink(it->target.c_str()); break;
            case SwapStep::Kind::MadeFolder: rmdir(it->target.c_str()); break;
            }
        }
        m_steps.clear();
        RemoveTree(m_backup);
    }

private:
    bool PlaceFile(const std::string& staged, const std::string& target, std::string& error) {
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = "a folder stands where a file goes: " + target;
                return false;
            }
            if (S_ISREG(st.st_mode)) chmod(staged.c_str(), st.st_mode & 07777);  // a replaced file keeps its mode
            const std::string backup = Join(m_backup, std::to_string(m_steps.size()));
            if (rename(target.c_str(), backup.c_str()) != 0) {
                error = "cannot set aside " + target + ": " + std::strerror(errno);
                return false;
            }
            m_steps.push_back({SwapStep::Kind::Replaced, target, backup});
        } else {
            m_steps.push_back({SwapStep::Kind::Added, target, {}});
        }
        if (rename(staged.c_str(), target.c_str()) != 0) {
            error = "cannot move " + target + " into place: " + std::strerror(errno);
            if (m_steps.back().kind == SwapStep::Kind::Added) m_steps.pop_back();
            return false;
        }
        return true;
    }

    std::string m_dir;
    std::string m_backup;
    std::vector<SwapStep> m_steps;
};

struct Planned {
    int index;
    std::string relative;
    bool directory;
};

}  // namespace

std::string ResolveCaseInsensitive(const std::string& dir, const std::string& relative) {
    std::string current = dir;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(start, slash - start);
        std::string path = Join(current, part);
        struct stat st {};
        if (!part.empty() && lstat(path.c_str(), &st) != 0) {
            if (DIR* d = opendir(current.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        path = Join(current, e->d_name);
                        break;
                    }
                }
                closedir(d);
            }
        }
        current = path;
        start = slash + 1;
    }
    return current;
}

PatchReport InstallPatch(const std::string& installDir, const std::string& archiveName) {
    PatchReport report;
    const std::string archive = ResolveCaseInsensitive(installDir, archiveName);
    const std::string signature = archive + ".sig";
    const std::string key = ResolveCaseInsensitive(installDir, "keys/update.pub");
    platform::SignatureCheck check = platform::VerifyFileSignature(archive, signature, key);
    if (check != platform::SignatureCheck::Valid) {
        report.error = std::string("patch not installed: ") + platform::SignatureCheckText(check);
        return report;
    }

    ZipHandle* zip = OpenZipFile(archive.c_str(), nullptr);
    if (!zip) {
        report.error = "cannot open the patch archive";
        return report;
    }
    ZipEntryInfo info;
    GetZipEntry(zip, -1, &info);
    const int count = info.index;

    // Plan: every entry's confined name, "hallpack.txt" last.
    std::vector<Planned> plan;
    int listIndex = -1;
    for (int i = 0; i < count; ++i) {
        uint32_t r = GetZipEntry(zip, i, &info);
        std::string relative = r == ZR_OK ? ConfinedName(info.name) : std::string();
        if (r != ZR_OK || relative.empty() || info.isSymlink) {
            if (r == ZR_OK && IsLunthe(relative)) continue;
            CloseZipFile(zip);
            report.error = "refused entry " + std::to_string(i) + " (" + info.name + ")";
            return report;
        }
        if (Lower(relative) == "hallpack.txt") {
            listIndex = i;
            continue;
        }
        plan.push_back({i, relative, info.isDirectory});
    }
    if (listIndex >= 0) plan.push_back({listIndex, "hallpack.txt", false});

    const std::string staging = MakeTempFolder(installDir, ".lunthe-staging-");
    if (staging.empty()) {
        CloseZipFile(zip);
        report.error = "cannot make a staging folder";
        return report;
    }
    SetZipBaseDir(zip, staging.c_str());
    std::vector<Planned> staged;
    std::set<std::string> seen;
    for (const Planned& p : plan) {
        uint32_t r = UnzipZipEntry(zip, p.index, p.relative.c_str());
        if (r != ZR_OK) {
            if (IsLunthe(p.relative)) continue;
            CloseZipFile(zip);
            RemoveTree(staging);
            char code[16];
            std::snprintf(code, sizeof code, "0x%X", r);
            report.error = "cannot unpack " + p.relative + " (" + code + ")";
            return report;
        }
        // A name given twice: its last copy is in staging, moved in once.
        if (!seen.insert(Lower(p.relative)).second) {
            for (auto it = staged.begin(); it != staged.end(); ++it) {
                if (Lower(it->relative) == Lower(p.relative)) {
                    staged.erase(it);
                    break;
                }
            }
        }
        staged.push_back(p);
    }
    CloseZipFile(zip);

    const std::string backup = MakeTempFolder(installDir, ".lunthe-backup-");
    if (backup.empty()) {
        RemoveTree(staging);
        report.error = "cannot make a backup folder";
        return report;
    }
    Swap swap(installDir, backup);
    for (const Planned& p : staged) {
        std::string error;
        if (!swap.Place(Join(staging, p.relative), p.relative, p.directory, error)) {
            swap.RollBack();
            RemoveTree(staging);
            report.error = error;
            report.written.clear();
            return report;
        }
        if (!p.directory) report.written.push_back(p.relative);
    }
    swap.Commit();
    RemoveTree(staging);
    report.ok = true;
    return report;
}

}  // namespace updater
