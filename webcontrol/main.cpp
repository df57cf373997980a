// skellan: the web control's driver. A page reaches it through a
// "kestova-hall:" address (the browser asks the user first); people and
// scripts call it with arguments:
//   skellan check                  exit status 0 when the lobby is installed, else 1
//   skellan downsetup LIST         the download dialog ("URL,Name;URL,Name")
//   skellan autologin A B C        hand the lobby a login
//   skellan about
//   skellan kestova-hall:...       the same calls as an address
//   skellan --register | --unregister   make it (or stop it being) the user's handler of those addresses
// On a desktop its dialogs show there, and so does the lobby it starts;
// `--headless` among the arguments keeps both off any display. A display
// it cannot open ends every call but the check with status 1.
#include "HallAddress.h"
#include "Registration.h"
#include "SkellanCtrl.h"

#include "platform/Presenter.h"
#include "platform/Secret.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string SelfPath() {
    char buf[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Overwrites an argument in the process's argument memory, which is what
// every user of the machine reads as its command line.
void WipeArgument(char* argument) { platform::WipeSecret(argument, std::strlen(argument)); }

int Usage() {
    std::fprintf(stderr,
                 "usage: skellan [--headless] check | downsetup LIST | autologin A B C | about |"
                 " kestova-hall:ADDRESS | --register | --unregister\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    argc = platform::TakeHeadlessArgument(argc, argv);
    if (argc < 2) return Usage();
    const std::string self = SelfPath();
    const std::string dir = self.substr(0, self.rfind('/'));
    const std::string verb = argv[1];
    if (verb == "--register") return skellan::RegisterHandler(self) ? 0 : 1;
    if (verb == "--unregister") return skellan::UnregisterHandler() ? 0 : 1;

    skellan::HallAddress call;
    if (verb.compare(0, 13, "kestova-hall:") == 0 || verb.compare(0, 13, "KESTOVA-HALL:") == 0) {
        if (argc != 2 || !skellan::ParseHallAddress(verb, call)) {
            std::fprintf(stderr, "skellan: not an address this control answers\n");
            return 2;
        }
    } else if (verb == "check" && argc == 2) {
        call.verb = skellan::HallAddress::Verb::Check;
    } else if (verb == "about" && argc == 2) {
        call.verb = skellan::HallAddress::Verb::About;
    } else if (verb == "downsetup" && argc == 3) {
        call.verb = skellan::HallAddress::Verb::DownSetup;
        call.list = argv[2];
    } else if (verb == "autologin" && argc == 5) {
        call.verb = skellan::HallAddress::Verb::AutoLogin;
        call.a = argv[2];
        call.b = argv[3];
        call.c = argv[4];
    } else {
        return Usage();
    }

    // A login's password and third text are copied out; they leave the
    // command line before the control does anything with them. (The
    // account stays: the lobby's command line shows it anyway.)
    if (call.verb == skellan::HallAddress::Verb::AutoLogin) {
        if (argc == 2) {
            WipeArgument(argv[1]);
        } else {
            WipeArgument(argv[3]);
            WipeArgument(argv[4]);
        }
    }

    // Every call but the check may show a window: a display that cannot
    // be opened ends it here rather than leave a dialog nobody sees.
    if (call.verb != skellan::HallAddress::Verb::Check) platform::StartPresenterOrExit();
    skellan::CSkellanCtrl control(dir);
    switch (call.verb) {
    case skellan::HallAddress::Verb::Check: return control.CheckHall() ? 0 : 1;
    case skellan::HallAddress::Verb::DownSetup: control.DownSetup(call.list.c_str()); return 0;
    case skellan::HallAddress::Verb::AutoLogin:
        control.AutoLogin(call.a.c_str(), call.b.c_str(), call.c.c_str());
        return 0;
    case skellan::HallAddress::Verb::About: control.AboutBox(); return 0;
    }
    return 0;
}
