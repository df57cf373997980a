// The record of an update's swap, and how an update cut short is settled.
//
// Inside the installation the updater makes two kinds of folders, and no
// others: ".lunthe-staging-XXXXXX" (the archive unpacked) and
// ".lunthe-backup-XXXXXX" (the old files set aside by the swap, named by
// number, and the journal "journal"). The journal lists every step of the
// swap and its phase:
//   swapping  written and synced before the first file moves. A swap found
//             in this phase was cut short: it is rolled back, every old
//             file put back and everything it added taken away;
//   swapped   written, once every new file is in place and synced, before
//             the work folders go. The swap is finished: only the folders
//             go.
// A work folder that no journal keeps is from an attempt that never began
// its swap, or that had settled it, and is removed. Settling is idempotent:
// cut short itself, it is simply settled again by the next one.
//
// The updater settles before each attempt to install; the lobby settles at
// its start (RecoverInterruptedUpdate), so an installation is never left
// half old, half new. Whoever installs or settles holds the installation
// lock (an advisory lock on the installation folder itself, released when
// the process ends however it ends): the lobby starting while an update
// runs leaves it alone.
//
// Only the lobby and the updater link this; it uses nothing but the C and
// C++ libraries, so the updater stays free of the other deliverables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace updater {

constexpr char kStagingPrefix[] = ".lunthe-staging-";
constexpr char kBackupPrefix[] = ".lunthe-backup-";

// Whether `name` is one of the updater's work folders by its exact pattern:
// a prefix above and six letters or digits (what mkdtemp puts there).
bool IsWorkFolderName(const std::string& name);

// One step of a swap. Paths are relative to the installation ('/'-separated,
// as found on disk); `other` is the backup's name in the backup folder
// (Replaced) or the staged file's path in the staging folder (Added).
struct SwapStep {
    enum class Kind : char { Replaced = 'R', Added = 'A', MadeFolder = 'D' };
    Kind kind = Kind::Added;
    std::string target;
    std::string other;
};

struct SwapJournal {
    enum class Phase { Swapping, Swapped };
    Phase phase = Phase::Swapping;
    std::string staging;  // the staging folder's name in the installation
    std::vector<SwapStep> steps;
};

// Writes the journal into `backupDir` all at once (a new file synced and
// renamed over the old one, then the folder synced): a reader finds the old
// journal or the new one, never a part. False with `error` set.
bool WriteSwapJournal(const std::string& backupDir, const SwapJournal& journal, std::string& error);

enum class JournalRead { Read, Missing, Damaged };
// Reads the journal of `backupDir`. Damaged: not in the format, or a path
// that leaves the installation or its work folders (`error` says which).
JournalRead ReadSwapJournal(const std::string& backupDir, SwapJournal& out, std::string& error);

// Undoes whatever part of the swap happened, last step first: an old file
// still in the backup folder goes back over its target, a file added
// (gone from staging, present at its target) is deleted, an empty folder
// made is removed. Safe to repeat. False with `error` set when a file could
// not be put back.
bool RollBackSwap(const std::string& installDir, const std::string& backupDir, const SwapJournal& journal,
                  std::string& error);

// fsync of a folder (its names), and syncfs of the file system holding `dir`
// (every file's data and names). False with errno set.
bool SyncFolder(const std::string& dir);
bool SyncFileSystemOf(const std::string& dir);

// The advisory lock on the installation folder, held while the object lives.
class InstallLock {
public:
    enum class Wait { Block, Try };
    InstallLock(const std::string& installDir, Wait wait);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct RecoveryReport {
    bool busy = false;       // another updater holds the lock: nothing was done
    int rolledBack = 0;      // swaps cut short and undone
    int finished = 0;        // swaps done whose folders remained
    int removed = 0;         // work folders removed
    std::string error;       // empty when the installation was left whole
};

// Settles every interrupted update in the installation; the caller holds
// the installation lock. Only the updater's own work folders (exact name,
// directly inside the installation, a real folder, owned by this user) are
// removed, and a folder whose swap cannot be settled is kept.
RecoveryReport SettleInterruptedUpdates(const std::string& installDir);

// The lobby's start: when the installation holds work folders, takes the
// lock without waiting (an update that runs is left alone) and settles.
// One look at the folder when there is nothing to do. Says on stderr what
// it did or could not do.
RecoveryReport RecoverInterruptedUpdate(const std::string& installDir);

}  // namespace updater
