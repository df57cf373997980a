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
// 3. The swap renames each staged file over its target, keeping the old one
//    aside (a replaced file keeps its mode); names match existing files and
//    folders case-insensitively, as the system's paths do; no folder that
//    is a symbolic link is entered.
// Any failure puts every old file back and removes what was made: the
// installation is as it was.
#pragma once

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

// The host path of `relative` ('/'-separated) under `dir`, each component
// matched case-insensitively against what exists when it does not exist
// as written.
std::string ResolveCaseInsensitive(const std::string& dir, const std::string& relative);

}  // namespace updater
