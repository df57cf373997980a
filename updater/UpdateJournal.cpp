// The swap journal, the installation lock and the settling of updates cut
// short. Linked into both `lunthe` and `hall`.
#include "UpdateJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

// The journal's final name inside the backup folder; it is first written as kJournalTemp and then
// renamed to this name, so a reader finds a whole journal or none.
constexpr char kJournalName[] = "journal";
constexpr char kJournalTemp[] = "journal.tmp";
// Every journal begins with exactly this line, trailing newline included; ReadSwapJournal calls
// anything that does not begin with it damaged.
constexpr char kJournalHead[] = "lunthe swap journal 1\n";
// Far above any real archive's list (a few hundred bytes a file).
constexpr size_t kJournalMax = 64u << 20;

// Adds exactly one slash: Join("/a/", "b") and Join("/a", "b") both give "/a/b", and an empty dir
// gives the bare name.
std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans further.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Uses lstat, so a dangling symbolic link still counts as existing and a link is never followed.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// One of our work folders at `path`: a real folder (not a link) of this user.
bool OwnFolder(const std::string& path) {
    // lstat keeps a symbolic link to a folder from passing as a folder, and the owner is compared
    // with the effective user id.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// A path the journal may name: relative, '/'-separated, no empty, "." or
// ".." component, and not inside one of the work folders.
bool ConfinedPath(const std::string& path) {
    // A NUL inside the path is refused because the path later goes to C calls that would stop at
    // it.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Splits on '/'. For "a//b", "/a" or "a/" one part comes out empty and fails, so no path
        // is absolute or ends in a slash. For "data/x.bin" the parts are "data" and "x.bin", and
        // the result is true.
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        // Only the first component is checked, because work folders sit directly inside the
        // installation. "sub/.lunthe-staging-abc123" passes.
        if (start == 0 && IsWorkFolderName(part)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Backup entries are named by number: one to twelve decimal digits. "0" and "000123" pass; "12a"
// and "" fail.
bool BackupName(const std::string& name) {
    if (name.empty() || name.size() > 12) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Writes a length-prefixed field: "abc" becomes "3 abc". Names that hold spaces or newlines
// therefore come back whole through JournalReader::Field.
void AppendField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ' ';
    out += field;
}

// Reads the journal's text from its start, field by field.
class JournalReader {
public:
    // Keeps a reference to the text, so the string must outlive the reader. m_at only ever moves
    // forward.
    explicit JournalReader(const std::string& text) : m_text(text) {}
    bool Literal(const std::string& expected) {
        // compare stops at the text's end, so a literal that runs past it fails without reading
        // out of bounds.
        if (m_text.compare(m_at, expected.size(), expected) != 0) return false;
        m_at += expected.size();
        return true;
    }
    // "<length> <bytes>"
    bool Field(std::string& out) {
        size_t length = 0, digits = 0;
        // At most nine digits are read, so the length stays below one billion and cannot overflow.
        // A tenth digit is left unread and then fails the Literal(" ") check.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' && digits < 9) {
            length = length * 10 + static_cast<size_t>(m_text[m_at++] - '0');
            ++digits;
        }
        // m_at never passes the text's size, so the subtraction cannot wrap. With "3 abcX" the
        // field is "abc" and m_at is left at "X".
        if (digits == 0 || !Literal(" ") || m_text.size() - m_at < length) return false;
        out = m_text.substr(m_at, length);
        m_at += length;
        return true;
    }
    bool Line(std::string& out) {
        // Takes the text up to the next newline and steps past it. When no newline is left it
        // fails and m_at stays where it was.
        const size_t end = m_text.find('\n', m_at);
        if (end == std::string::npos) return false;
        out = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return true;
    }
    bool AtEnd() const { return m_at == m_text.size(); }
    // Returns NUL at the end of the text, which ReadSwapJournal rejects as an unknown step kind.
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void Skip() { ++m_at; }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

bool ReadWhole(const std::string& path, std::string& out, int& error) {
    // O_NOFOLLOW makes the open fail when the journal's name is a symbolic link.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    // A file that is not regular, or that is too large, is reported as EFBIG. Only ENOENT from
    // open reads as Missing to the caller.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kJournalMax) {
        close(fd);
        error = EFBIG;
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Returns true only at end of file (n == 0), with error set to 0. A read error, or text
        // growing past kJournalMax while being read, returns false.
        if (n <= 0 || out.size() + static_cast<size_t>(n) > kJournalMax) {
            error = n == 0 ? 0 : (n < 0 ? errno : EFBIG);
            close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

bool RemoveWorkFolder(const std::string& installDir, const std::string& name, std::string& error) {
    const std::string path = Join(installDir, name);
    // Any name that does not fit the pattern, or is not a real folder of this user, returns false
    // and leaves `error` untouched. The caller then just does not count it.
    if (!IsWorkFolderName(name) || !OwnFolder(path)) return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) {
        // Errors build up joined by "; ", so one report can name several failures.
        error += (error.empty() ? "" : "; ") + ("cannot remove " + path + ": " + ec.message());
        return false;
    }
    return true;
}

// Takes every name directly inside the installation that fits the pattern, whatever its type. An
// installation that cannot be opened gives an empty list.
std::vector<std::string> WorkFolders(const std::string& installDir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(installDir.c_str())) {
        while (dirent* e = readdir(d))
            if (IsWorkFolderName(e->d_name)) names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

}  // namespace

bool IsWorkFolderName(const std::string& name) {
    std::string rest;
    // sizeof on the array counts the closing NUL, hence the - 1. For ".lunthe-backup-a1B2c3" the
    // rest is "a1B2c3", six letters and digits, so the result is true.
    if (StartsWith(name, kStagingPrefix)) rest = name.substr(sizeof kStagingPrefix - 1);
    else if (StartsWith(name, kBackupPrefix)) rest = name.substr(sizeof kBackupPrefix - 1);
    else return false;
    if (rest.size() != 6) return false;
    for (char c : rest)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool WriteSwapJournal(const std::string& backupDir, const SwapJournal& journal, std::string& error) {
    std::string text = kJournalHead;
    text += journal.phase == SwapJournal::Phase::Swapped ? "phase swapped\n" : "phase swapping\n";
    text += "staging ";
    AppendField(text, journal.staging);
    text += "\n";
    // Each step becomes one line: the kind's letter, the target field and the other field. For
    // example, "R 8 data/a.x 1 3".
    for (const SwapStep& step : journal.steps) {
        text += static_cast<char>(step.kind);
        text += ' ';
        AppendField(text, step.target);
        text += ' ';
        AppendField(text, step.other);
        text += '\n';
    }
    text += "end\n";

    const std::string temp = Join(backupDir, kJournalTemp);
    // O_TRUNC discards a temp file left by an earlier try, O_NOFOLLOW refuses a link at that name,
    // and 0600 keeps the file to this user.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write the swap journal " + temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may write only part of the text or be interrupted. The loop resumes after `done` bytes
    // and stops on an error or on zero.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so after a crash the journal name never holds an empty
    // or partial file.
    const bool written = done == text.size() && fsync(fd) == 0;
    const int writeError = errno;
    close(fd);
    if (!written) {
        // Only the partial temp file is removed; a journal already in place is left as it was.
        unlink(temp.c_str());
        error = "cannot write the swap journal " + temp + ": " + std::strerror(writeError);
        return false;
    }
    // Syncing the backup folder after the rename makes the new name itself survive a crash.
    if (rename(temp.c_str(), Join(backupDir, kJournalName).c_str()) != 0 || !SyncFolder(backupDir)) {
        error = "cannot put the swap journal in place in " + backupDir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

JournalRead ReadSwapJournal(const std::string& backupDir, SwapJournal& out, std::string& error) {
    const std::string path = Join(backupDir, kJournalName);
    std::string text;
    int readError = 0;
    if (!ReadWhole(path, text, readError)) {
        if (readError == ENOENT) return JournalRead::Missing;
        error = "cannot read the swap journal " + path + ": " + std::strerror(readError);
        return JournalRead::Damaged;
    }
    auto damaged = [&](const std::string& why) {
        error = "damaged swap journal " + path + ": " + why;
        return JournalRead::Damaged;
    };
    JournalReader in(text);
    std::string phase;
    if (!in.Literal(kJournalHead) || !in.Line(phase)) return damaged("not a swap journal");
    SwapJournal journal;
    if (phase == "phase swapping") journal.phase = SwapJournal::Phase::Swapping;
    else if (phase == "phase swapped") journal.phase = SwapJournal::Phase::Swapped;
    else return damaged("unknown phase");
    // The staging field must be a staging-prefixed work folder name. This keeps rollback and
    // removal inside the installation's own staging folder.
    if (!in.Literal("staging ") || !in.Field(journal.staging) || !in.Literal("\n") ||
        !StartsWith(journal.staging, kStagingPrefix) || !IsWorkFolderName(journal.staging))
        return damaged("no staging folder");
    // Steps are read until the literal "end\n". A journal cut off earlier fails inside the loop,
    // on a missing kind or a short field.
    while (!in.Literal("end\n")) {
        SwapStep step;
        const char kind = in.Peek();
        if (kind != 'R' && kind != 'A' && kind != 'D') return damaged("a step of an unknown kind");
        in.Skip();
        step.kind = static_cast<SwapStep::Kind>(kind);
        if (!in.Literal(" ") || !in.Field(step.target) || !in.Literal(" ") || !in.Field(step.other) ||
            !in.Literal("\n"))
            return damaged("a cut step");
        if (!ConfinedPath(step.target)) return damaged("a target outside the installation");
        // What `other` may hold depends on the kind: a numeric backup name (R), a confined path in
        // staging (A), or nothing (D).
        const bool otherOk = step.kind == SwapStep::Kind::Replaced ? BackupName(step.other)
                             : step.kind == SwapStep::Kind::Added  ? ConfinedPath(step.other)
                                                                   : step.other.empty();
        if (!otherOk) return damaged("a step naming a file outside its work folder");
        journal.steps.push_back(std::move(step));
    }
    if (!in.AtEnd()) return damaged("bytes after its end");
    // `out` is assigned only here, so on Damaged the caller's journal stays untouched.
    out = std::move(journal);
    return JournalRead::Read;
}

bool RollBackSwap(const std::string& installDir, const std::string& backupDir, const SwapJournal& journal,
                  std::string& error) {
    const std::string staging = Join(installDir, journal.staging);
    bool whole = true;
    // Steps are undone last first. A folder made for added files is only empty, and so removable,
    // once those files have gone.
    for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
        const std::string target = Join(installDir, it->target);
        switch (it->kind) {
        case SwapStep::Kind::Replaced: {
            // Still in the backup folder: set aside, maybe replaced since.
            const std::string backup = Join(backupDir, it->other);
            // When the backup is missing, the file was never set aside or an earlier rollback
            // already put it back. Otherwise the rename puts it back over whatever new file is at
            // the target.
            if (Exists(backup) && rename(backup.c_str(), target.c_str()) != 0) {
                error += (error.empty() ? "" : "; ") + ("cannot put back " + target + ": " + std::strerror(errno));
                whole = false;
            }
            break;
        }
        case SwapStep::Kind::Added:
            // Moved out of staging: it is the one at the target.
            if (!Exists(Join(staging, it->other)) && Exists(target) && unlink(target.c_str()) != 0 && errno != ENOENT) {
                error += (error.empty() ? "" : "; ") + ("cannot take away " + target + ": " + std::strerror(errno));
                whole = false;
            }
            break;
        case SwapStep::Kind::MadeFolder:
            // The result of rmdir is ignored, so a folder that stays does not make the rollback
            // count as partial.
            rmdir(target.c_str());  // only when empty: a folder someone filled since stays
            break;
        }
    }
    // False only when some file could not be put back or taken away.
    return whole;
}

bool SyncFolder(const std::string& dir) {
    // Opening the folder read-only with O_DIRECTORY gives a descriptor that fsync accepts. errno
    // is saved across close so the caller's message reports the sync's own failure.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool SyncFileSystemOf(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // syncfs flushes the whole file system that holds `dir`, not only this folder.
    const bool ok = syncfs(fd) == 0;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

InstallLock::InstallLock(const std::string& installDir, Wait wait) {
    // The lock sits on the installation folder's own descriptor. If the open fails, Held() is
    // false and errno is the one from open.
    m_fd = open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    // Try adds LOCK_NB, so a lock held elsewhere fails at once instead of waiting. An interrupted
    // flock is retried.
    const int how = LOCK_EX | (wait == Wait::Try ? LOCK_NB : 0);
    int r;
    do r = flock(m_fd, how);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int saved = errno;
        close(m_fd);
        // m_fd is reset so that Held() reads false and the destructor closes nothing twice.
        m_fd = -1;
        errno = saved;
    }
}

InstallLock::~InstallLock() {
    if (m_fd >= 0) close(m_fd);  // closing the only descriptor releases the lock
}

RecoveryReport SettleInterruptedUpdates(const std::string& installDir) {
    RecoveryReport report;
    // Works in two passes. The first decides which backup folders, and which of their staging
    // folders, must stay. The second removes every other work folder, including staging folders
    // whose backup had no journal or a finished one.
    const std::vector<std::string> names = WorkFolders(installDir);
    std::set<std::string> keep;
    for (const std::string& name : names) {
        if (!StartsWith(name, kBackupPrefix)) continue;
        const std::string backup = Join(installDir, name);
        // A backup name that is a link or belongs to another user is not judged. It also fails
        // RemoveWorkFolder, so it stays.
        if (!OwnFolder(backup)) continue;
        SwapJournal journal;
        std::string error;
        switch (ReadSwapJournal(backup, journal, error)) {
        case JournalRead::Missing: break;  // its swap never began: nothing of it is in place
        case JournalRead::Damaged:
            // Nothing can be told about it: the old files in it stay for a person to see.
            keep.insert(name);
            report.error += (report.error.empty() ? "" : "; ") + error;
            break;
        case JournalRead::Read:
            // The new files are already in place; the second pass only lets the folders go.
            if (journal.phase == SwapJournal::Phase::Swapped) {
                ++report.finished;
            } else if (RollBackSwap(installDir, backup, journal, error)) {
                ++report.rolledBack;
            } else {
                // A failed rollback keeps both folders: old files still wait in the backup and
                // added files still wait in staging. The next settling can then try again.
                keep.insert(name);
                keep.insert(journal.staging);
                report.error += (report.error.empty() ? "" : "; ") + error;
            }
            break;
        }
    }
    for (const std::string& name : names)
        if (!keep.count(name) && RemoveWorkFolder(installDir, name, report.error)) ++report.removed;
    return report;
}

RecoveryReport RecoverInterruptedUpdate(const std::string& installDir) {
    RecoveryReport report;
    // One listing without the lock; with no work folder the report comes back all zero and empty.
    if (WorkFolders(installDir).empty()) return report;
    // The lock is released when `lock` goes out of scope at return.
    InstallLock lock(installDir, InstallLock::Wait::Try);
    if (!lock.Held()) {
        report.busy = true;
        std::fprintf(stderr, "update recovery: an update of %s is running; left to it\n", installDir.c_str());
        return report;
    }
    report = SettleInterruptedUpdates(installDir);
    if (report.rolledBack || report.finished)
        std::fprintf(stderr, "update recovery: %d interrupted update(s) undone, %d finished\n", report.rolledBack,
                     report.finished);
    if (!report.error.empty()) std::fprintf(stderr, "update recovery: %s\n", report.error.c_str());
    return report;
}

}  // namespace updater
