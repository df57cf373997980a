// hall: the lobby program. It runs in its own folder, the installation.
// On a desktop it shows its windows; `--headless` keeps them off any
// display (for scripts and machines without one). A display it cannot
// open ends it with status 1.
#include "HallApp.h"

#include "updater/UpdateJournal.h"

#include "platform/Presenter.h"

#include <climits>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    argc = platform::TakeHeadlessArgument(argc, argv);
    // A display that cannot be opened ends the start here, before the lock
    // a second start would find: an unseen lobby nobody could reach.
    platform::StartPresenterOrExit();
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, static_cast<size_t>(n));
        folder.resize(folder.rfind('/') + 1);
        if (chdir(folder.c_str()) != 0) return 1;
        updater::RecoverInterruptedUpdate(folder);
    }
    CHallApp app(argc, argv);
    return AfxWinMain(argc, argv);
}
