// Installing the lobby's patch archive ("hallpack.zip") over an
// installation folder, all or nothing.
//
// 1. The archive must carry a valid Ed25519 signature ("hallpack.zip.sig"
//    beside it) under the installation's public key ("keys\update.pub").
// 2. Every entry is checked (confined name, no symbolic link) and unpacked,
//    CRC checked, into a fresh staging folder inside the installation;
//    "hallpack.txt" comes last, and only when the archive has one. A failed
//    "lunthe" entry (the running updater's own file) is left out; any other
//    failure ends the attempt.
// 3. The swap is planned whole first: names match existing files and
//    folders case-insensitively, as the system's paths do; no folder that
//    is a symbolic link is entered; a folder where a file goes fails the
//    attempt before anything moves. The plan is written down as the swap
//    journal (UpdateJournal.h), then each staged file is renamed over its
//    target, the old one kept aside in the backup folder (a replaced file
//    keeps its mode). Once all are in place and synced the journal says so
//    and the work folders go.
// Any failure puts every old file back and removes what was made: the
// installation is as it was. An attempt cut short (the updater killed, the
// machine off) is settled by the next attempt or the lobby's start: wholly
// old or wholly new, and no work folder stays. An attempt holds the
// installation lock from the start, settling what an earlier one left,
// to the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace updater {

struct PatchReport {
    bool ok = false;
    std::string error;                  // what failed, for the log
    std::vector<std::string> written;   // installation-relative names, in the order they were swapped in
};

// `installDir`: host path of the installation folder. `archiveName` is
// looked for there ("hallpack.zip").
PatchReport InstallPatch(const std::string& installDir, const std::string& archiveName = "hallpack.zip");

// Where an attempt has got to, for tests that cut it short there.
enum class InstallPhase {
    Unpacking,    // the staging folder made, nothing unpacked yet
    Staged,       // everything unpacked, no backup folder yet
    Swapping,     // the journal written and `files` files in place
    SettingAside, // the old copy of file number `files` + 1 set aside, the new not yet in place
    Swapped,      // every file in place and the journal says so; the work folders still there
};
// Called at each of those points on the installing thread (null: none).
using InstallHook = void (*)(InstallPhase phase, size_t files);
void SetInstallHookForTests(InstallHook hook);

// The host path of `relative` ('/'-separated) under `dir`, each component
// matched case-insensitively against what exists when it does not exist
// as written.
std::string ResolveCaseInsensitive(const std::string& dir, const std::string& relative);

}  // namespace updater
