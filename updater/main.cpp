// lunthe: patches the lobby from "hallpack.zip" and starts it again, or
// ends it ("+exithall"). See UpdaterDlg.h. On a desktop it shows its
// dialog; `--headless` keeps it (and the lobby it starts) off any display.
// A display it cannot open ends it with status 1, before it touches the
// installation.
#include "UpdaterDlg.h"

#include "platform/Presenter.h"

#include <climits>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    argc = platform::TakeHeadlessArgument(argc, argv);
    platform::StartPresenterOrExit();
    updater::UpdaterOptions options;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) options.commandLine += ' ';
        options.commandLine += argv[i];
    }
    char cwd[PATH_MAX];
    options.installDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        options.programDir.assign(self, static_cast<size_t>(n));
        options.programDir.resize(options.programDir.rfind('/'));
    }
    return updater::RunUpdater(options);
}
