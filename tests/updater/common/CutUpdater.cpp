// The updater's install, cut short where a test says, as a kill or a power
// cut would cut it:
//   lunthe_cut INSTALLDIR PHASE FILES [exit|stop]
// installs "hallpack.zip" of INSTALLDIR as `lunthe` does and, when the
// attempt reaches PHASE (unpacking, staged, swapping, setting-aside,
// swapped) with FILES files in place, ends at once (_exit: no cleanup, no
// destructors) with status 99, or with "stop" stops itself (SIGSTOP) until
// the test continues it. Otherwise: 0 when the patch was installed, 1 when
// it was not (the reason on stderr), 2 for bad arguments.
#include "PatchInstaller.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

updater::InstallPhase g_phase;
size_t g_files = 0;
bool g_stop = false;

void AtPhase(updater::InstallPhase phase, size_t files) {
    if (phase != g_phase || files != g_files) return;
    if (g_stop) raise(SIGSTOP);
    else _exit(99);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return 2;
    struct {
        const char* name;
        updater::InstallPhase phase;
    } const phases[] = {
        {"unpacking", updater::InstallPhase::Unpacking},  {"staged", updater::InstallPhase::Staged},
        {"swapping", updater::InstallPhase::Swapping},    {"setting-aside", updater::InstallPhase::SettingAside},
        {"swapped", updater::InstallPhase::Swapped},
    };
    bool known = false;
    for (const auto& p : phases)
        if (std::strcmp(p.name, argv[2]) == 0) {
            g_phase = p.phase;
            known = true;
        }
    if (!known) return 2;
    g_files = std::strtoul(argv[3], nullptr, 10);
    g_stop = argc == 5 && std::strcmp(argv[4], "stop") == 0;
    updater::SetInstallHookForTests(&AtPhase);
    const updater::PatchReport report = updater::InstallPatch(argv[1]);
    if (!report.ok) std::fprintf(stderr, "lunthe_cut: %s\n", report.error.c_str());
    return report.ok ? 0 : 1;
}
