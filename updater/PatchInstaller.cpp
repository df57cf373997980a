// Signature check, staging and swap of the patch archive.
#include "PatchInstaller.h"

#include "UpdateJournal.h"
#include "ZipFront.h"

#include "platform/PackageSignature.h"

#include <algorithm>
#include <atomic>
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

std::atomic<InstallHook> g_hook{nullptr};

void Reached(InstallPhase phase, size_t files) {
    if (InstallHook hook = g_hook.load()) hook(phase, files);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A step of the swap with the staged file it moves (none for a folder made).
struct PlannedStep {
    SwapStep step;
    std::string staged;  // host path
};

// The whole swap worked out before anything moves: which folders are made,
// which files replace one (and under which backup name) and which are new.
// A name that cannot take its entry fails the plan, so such an archive
// changes nothing.
class SwapPlan {
public:
    SwapPlan(std::string installDir, std::string staging) : m_dir(std::move(installDir)), m_staging(std::move(staging)) {}

    // Plans one staged file or folder. False with `error` set.
    bool Add(const std::string& relative, bool directory, std::string& error) {
        if (IsWorkFolderName(relative.substr(0, relative.find('/')))) {
            error = "a name the updater keeps for its own folders: " + relative;
            return false;
        }
        // Walk the folders above the target, planning missing ones, never
        // through a link.
        std::string current = m_dir, currentRelative;
        size_t start = 0;
        for (;;) {
            size_t slash = relative.find('/', start);
            const bool last = slash == std::string::npos;
            std::string part = relative.substr(start, last ? std::string::npos : slash - start);
            const std::string name = m_names.Resolve(current, part);
            const std::string path = Join(current, name);
            const std::string pathRelative = currentRelative.empty() ? name : currentRelative + "/" + name;
            if (last && !directory) return AddFile(relative, current, name, pathRelative, error);
            if (!m_names.KnownFolder(path)) {
                struct stat st {};
                if (m_files.count(path)) {
                    error = "a file and a folder of the same name: " + path;
                    return false;
                }
                if (lstat(path.c_str(), &st) == 0) {
                    if (!S_ISDIR(st.st_mode)) {
                        error = "not a folder (or a link): " + path;
                        return false;
                    }
                } else {
                    m_steps.push_back({{SwapStep::Kind::MadeFolder, pathRelative, {}}, {}});
                    m_names.Added(current, name);
                }
                m_names.Folder(path);
            }
            if (last) return true;
            current = path;
            currentRelative = pathRelative;
            start = slash + 1;
        }
    }

    const std::vector<PlannedStep>& Steps() const { return m_steps; }

private:
    bool AddFile(const std::string& stagedRelative, const std::string& folder, const std::string& name,
                 const std::string& targetRelative, std::string& error) {
        const std::string target = Join(folder, name);
        if (m_names.KnownFolder(target)) {
            error = "a file and a folder of the same name: " + target;
            return false;
        }
        const std::string staged = Join(m_staging, stagedRelative);
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = "a folder stands where a file goes: " + target;
                return false;
            }
            m_steps.push_back({{SwapStep::Kind::Replaced, targetRelative, std::to_string(m_backups++)}, staged});
        } else {
            m_steps.push_back({{SwapStep::Kind::Added, targetRelative, stagedRelative}, staged});
            m_names.Added(folder, name);
        }
        m_files.insert(target);
        return true;
    }

    std::string m_dir;
    std::string m_staging;
    std::vector<PlannedStep> m_steps;
    std::unordered_set<std::string> m_files;
    size_t m_backups = 0;
    FolderNames m_names;
};

// Carries out the planned steps in order. False with `error` set at the
// first that fails; what was done is for RollBackSwap to undo.
bool RunSwap(const std::string& installDir, const std::string& backupDir, const std::vector<PlannedStep>& steps,
             std::string& error) {
    size_t files = 0;
    for (const PlannedStep& planned : steps) {
        const SwapStep& step = planned.step;
        const std::string target = Join(installDir, step.target);
        switch (step.kind) {
        case SwapStep::Kind::MadeFolder:
            if (mkdir(target.c_str(), 0755) != 0) {
                error = "cannot make folder " + target + ": " + std::strerror(errno);
                return false;
            }
            continue;
        case SwapStep::Kind::Replaced: {
            struct stat st {};
            if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                chmod(planned.staged.c_str(), st.st_mode & 07777);  // a replaced file keeps its mode
            if (rename(target.c_str(), Join(backupDir, step.other).c_str()) != 0) {
                error = "cannot set aside " + target + ": " + std::strerror(errno);
                return false;
            }
            Reached(InstallPhase::SettingAside, files);
            break;
        }
        case SwapStep::Kind::Added: break;
        }
        if (rename(planned.staged.c_str(), target.c_str()) != 0) {
            error = "cannot move " + target + " into place: " + std::strerror(errno);
            return false;
        }
        Reached(InstallPhase::Swapping, ++files);
    }
    return true;
}

// Undoes a swap that failed under way. The work folders go once every old
// file is back; otherwise they stay, with the journal, for the next attempt
// or the lobby's start to settle.
void AbandonSwap(const std::string& installDir, const std::string& staging, const std::string& backup,
                 const SwapJournal& journal, std::string& error) {
    std::string undo;
    if (!RollBackSwap(installDir, backup, journal, undo)) {
        error += "; and " + undo;
        return;
    }
    RemoveTree(staging);
    RemoveTree(backup);
}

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

void SetInstallHookForTests(InstallHook hook) { g_hook = hook; }

PatchReport InstallPatch(const std::string& installDir, const std::string& archiveName) {
    PatchReport report;
    // Held to the end: the lobby starting meanwhile must not settle this
    // attempt's folders as an interrupted one, nor a second updater swap too.
    InstallLock lock(installDir, InstallLock::Wait::Block);
    if (!lock.Held()) {
        report.error = "cannot lock the installation folder " + installDir + ": " + std::strerror(errno);
        return report;
    }
    // What an attempt cut short left is settled first, archive or not.
    const RecoveryReport settled = SettleInterruptedUpdates(installDir);
    if (!settled.error.empty()) {
        report.error = "an interrupted update cannot be settled: " + settled.error;
        return report;
    }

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

    const std::string staging = MakeTempFolder(installDir, kStagingPrefix);
    if (staging.empty()) {
        CloseZipFile(zip);
        report.error = "cannot make a staging folder";
        return report;
    }
    Reached(InstallPhase::Unpacking, 0);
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

    Reached(InstallPhase::Staged, 0);

    SwapPlan swapPlan(installDir, staging);
    for (const Planned& p : staged) {
        if (!swapPlan.Add(p.relative, p.directory, report.error)) {
            RemoveTree(staging);
            return report;
        }
    }
    const std::string backup = MakeTempFolder(installDir, kBackupPrefix);
    if (backup.empty()) {
        RemoveTree(staging);
        report.error = "cannot make a backup folder";
        return report;
    }
    SwapJournal journal;
    journal.staging = BaseName(staging);
    for (const PlannedStep& p : swapPlan.Steps()) journal.steps.push_back(p.step);
    // The journal and the backup folder holding it are on disk before the
    // first file moves: whatever happens next, the swap can be told and undone.
    if (!SyncFolder(installDir)) {
        RemoveTree(staging);
        RemoveTree(backup);
        report.error = "cannot sync the installation folder: " + std::string(std::strerror(errno));
        return report;
    }
    if (!WriteSwapJournal(backup, journal, report.error)) {
        RemoveTree(staging);
        RemoveTree(backup);
        return report;
    }
    Reached(InstallPhase::Swapping, 0);
    if (!RunSwap(installDir, backup, swapPlan.Steps(), report.error)) {
        AbandonSwap(installDir, staging, backup, journal, report.error);
        return report;
    }
    // The new files, their names included, reach the disk before the journal
    // says the swap is done; from then on it is finished, never undone.
    journal.phase = SwapJournal::Phase::Swapped;
    if (!SyncFileSystemOf(installDir)) {
        report.error = "cannot sync the installation: " + std::string(std::strerror(errno));
        AbandonSwap(installDir, staging, backup, journal, report.error);
        return report;
    }
    if (!WriteSwapJournal(backup, journal, report.error)) {
        journal.phase = SwapJournal::Phase::Swapping;
        AbandonSwap(installDir, staging, backup, journal, report.error);
        return report;
    }
    for (const Planned& p : staged)
        if (!p.directory) report.written.push_back(p.relative);
    Reached(InstallPhase::Swapped, report.written.size());
    RemoveTree(staging);
    RemoveTree(backup);
    report.ok = true;
    return report;
}

}  // namespace updater
