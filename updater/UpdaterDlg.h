// The updater's window and its timers. `lunthe` runs in the lobby's
// installation folder (its working folder when the lobby starts it):
//
// - "+exithall" anywhere on the command line: exit mode. After 3 s every
//   process of this user running the installation's `hall` is asked to end
//   and, 3 s later, ended; nothing else is touched.
// - otherwise: update mode, the whole line being the lobby window's title.
//   After 600 ms that window gets WM_CLOSE when its process runs the
//   installation's `hall`; the updater then waits for the lobby to end
//   (checked every 500 ms, at most 60 s), installs "hallpack.zip" (up to
//   four attempts, 500 ms apart; see PatchInstaller.h), and 500 ms later
//   starts `hall` again by its full path. After four failed attempts a box
//   tells the user and the unchanged lobby is started again.
//
// The window is hidden; its message boxes still show.
#pragma once

#include "platform/Types.h"

#include <string>

namespace updater {

struct UpdaterOptions {
    std::string commandLine;
    std::string installDir;  // host path
};

// Runs the updater until it is done; the process exit code.
int RunUpdater(const UpdaterOptions& options);

}  // namespace updater
