// Signature check, staging and swap of the patch archive.
#include "PatchInstaller.h"

#include "ZipFront.h"

#include "platform/PackageSignature.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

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

// The names in the installation's folders, read once a folder: what a name
// is spelt as on disk (exactly, else the first that differs only in case),
// and which folders are known to be real folders. Kept up to date with what
// the swap itself adds.
class FolderNames {
public:
    // How `part` is spelt in the folder `dir`.
    std::string Resolve(const std::string& dir, const std::string& part) {
        Listing& l = ListingOf(dir);
        if (!l.exact.count(part)) {
            auto it = l.byLower.find(Lower(part));
            if (it != l.byLower.end()) return it->second;
        }
        return part;
    }
    void Added(const std::string& dir, const std::string& name) {
        Listing& l = ListingOf(dir);
        l.exact.insert(name);
        l.byLower.emplace(Lower(name), name);
    }
    bool KnownFolder(const std::string& path) const { return m_folders.count(path) != 0; }
    void Folder(const std::string& path) { m_folders.insert(path); }

private:
    struct Listing {
        std::unordered_set<std::string> exact;
        std::unordered_map<std::string, std::string> byLower;  // the first of each spelling, in reading order
    };
    Listing& ListingOf(const std::string& dir) {
        auto [it, added] = m_listings.try_emplace(dir);
        if (added) {
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    it->second.exact.insert(e->d_name);
                    it->second.byLower.emplace(Lower(e->d_name), e->d_name);
                }
                closedir(d);
            }
        }
        return it->second;
    }
    std::unordered_map<std::string, Listing> m_listings;
    std::unordered_set<std::string> m_folders;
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
            const std::string name = m_names.Resolve(current, part);
            const std::string path = Join(current, name);
            if (last && !directory) return PlaceFile(staged, current, name, error);
            if (!m_names.KnownFolder(path)) {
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
                    m_names.Added(current, name);
                }
                m_names.Folder(path);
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
    bool PlaceFile(const std::string& staged, const std::string& folder, const std::string& name, std::string& error) {
        const std::string target = Join(folder, name);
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
        if (m_steps.back().kind == SwapStep::Kind::Added) m_names.Added(folder, name);
        return true;
    }

    std::string m_dir;
    std::string m_backup;
    std::vector<SwapStep> m_steps;
    FolderNames m_names;
};

// The archive mapped once: its signature is checked over the very bytes
// that are then unpacked.
class MappedArchive {
public:
    explicit MappedArchive(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = static_cast<size_t>(st.st_size);
            m_readable = true;
            if (m_size > 0) {
                // Read in ahead: the check and the unpack go through it all.
                void* map = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (map == MAP_FAILED) m_readable = false;
                else m_data = map;
            }
        }
        close(fd);
    }
    ~MappedArchive() {
        if (m_data) munmap(m_data, m_size);
    }
    MappedArchive(const MappedArchive&) = delete;
    MappedArchive& operator=(const MappedArchive&) = delete;

    bool Readable() const { return m_readable; }
    const void* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
    bool m_readable = false;
};

// A key or signature file (tiny): false when missing or not small.
bool ReadSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out.size() <= 64 * 1024;
}

platform::SignatureCheck VerifyArchive(const MappedArchive& archive, const std::string& signaturePath,
                                       const std::string& keyPath) {
    std::string key, signature;
    if (!ReadSmallFile(keyPath, key)) return platform::SignatureCheck::NoKey;
    if (!ReadSmallFile(signaturePath, signature)) return platform::SignatureCheck::NoSignature;
    if (!archive.Readable()) return platform::SignatureCheck::NoFile;
    return platform::VerifyEd25519(archive.Data(), archive.Size(), signature, key);
}

// Threads for unpacking: a few, whatever the machine has.
unsigned UnpackThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : std::min(n, 4u);
}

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
    const std::string key = ResolveCaseInsensitive(installDir, "keys/update.pub");
    const MappedArchive mapped(archive);
    platform::SignatureCheck check = VerifyArchive(mapped, archive + ".sig", key);
    if (check != platform::SignatureCheck::Valid) {
        report.error = std::string("patch not installed: ") + platform::SignatureCheckText(check);
        return report;
    }

    // (An archive too large for a memory block is opened by name.)
    ZipHandle* zip = mapped.Size() <= UINT_MAX
                         ? OpenZipGeneral(mapped.Data(), static_cast<unsigned>(mapped.Size()), ZIP_KIND_MEMORY, nullptr)
                         : OpenZipFile(archive.c_str(), nullptr);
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
    std::vector<ZipJob> jobs;
    jobs.reserve(plan.size());
    for (const Planned& p : plan) {
        ZipJob job;
        job.index = p.index;
        job.target = p.relative;
        job.mayFail = IsLunthe(p.relative);
        jobs.push_back(std::move(job));
    }
    const int failed = UnzipZipEntries(zip, jobs, UnpackThreads());
    CloseZipFile(zip);
    if (failed >= 0) {
        RemoveTree(staging);
        char code[16];
        std::snprintf(code, sizeof code, "0x%X", jobs[static_cast<size_t>(failed)].result);
        report.error = "cannot unpack " + jobs[static_cast<size_t>(failed)].target + " (" + code + ")";
        return report;
    }
    // What landed in staging, each name once: its last copy is the one there.
    std::vector<Planned> staged;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (jobs[i].result != ZR_OK) continue;  // a failed updater entry, left out
        if (!seen.insert(Lower(plan[i].relative)).second) {
            auto earlier = std::find_if(staged.begin(), staged.end(),
                                        [&](const Planned& s) { return Lower(s.relative) == Lower(plan[i].relative); });
            if (earlier != staged.end()) staged.erase(earlier);
        }
        staged.push_back(plan[i]);
    }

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
