// The web-page control: what a page may ask of the lobby's installation.
// A Linux browser hosts no in-process controls, so the scripting interface
// is a plain class; the driver program `skellan` calls it from its
// arguments or from a "kestova-hall:" address the browser hands it (after
// asking the user).
//
// The installation is the registry store's HKCU "Software\KestovaII\Share"
// value "Path" (a value over 260 bytes counts as none; the lobby writes it
// as the system spells paths, with '\' separators, and it is mapped to the
// host path) when it is longer than 2 characters and holds the program
// `hall`; else the driver's own folder when `hall` is beside it.
//
// AutoLogin hands a login to the lobby: of the page's three texts (account,
// password, third) only the account ever goes on a command line, where
// everyone on the machine may read it. A running lobby (the window titled
// by reslist.ini's HALLDLG_NAME whose process runs the installation's
// `hall`) finds the third text in the hand-over file "k7r.tmp" of the
// user's runtime folder (made new, 0600) and is told by WM_USER+18 (1, 0);
// otherwise `hall` starts with the arguments [account,
// "--login-file=<path>"], the path naming a fresh 0600 file of the runtime
// folder holding the password and the third text, a line each, which the
// lobby deletes once read. An account with blanks, quotes or control
// characters or starting with '-' (an option to the lobby), a text with
// control characters (a line end would shift the file's lines), or a text
// over 255 bytes is refused.
#pragma once

#include "SkellanApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

namespace skellan {

constexpr UINT WM_HALL_AUTOLOGIN = 0x0400 + 18;

class SKELLAN_API CSkellanCtrl {
public:
    // `programDir`: the driver's folder (host path): a `hall` beside it
    // counts as installed, and the download dialog's key lives there.
    explicit CSkellanCtrl(std::string programDir = {});

    BOOL CheckHall();
    void DownSetup(const char* serverList);
    void AutoLogin(const char* first, const char* second, const char* third);
    void AboutBox();

    // The installation folder found by the last CheckHall (host path).
    const std::string& InstallDir() const { return m_installDir; }

private:
    std::string m_programDir;
    std::string m_installDir;
};

// The registry value "Path" as a host path (empty when missing or over 260 bytes).
SKELLAN_API std::string ReadInstallPath();
// Whether a page's account may go on the lobby's command line as its one
// word and not as an option.
SKELLAN_API bool IsAcceptableLoginText(const std::string& text);
// Whether a page's password or third text may go into a hand-over file.
SKELLAN_API bool IsAcceptableHandedText(const std::string& text);
// The hand-over file a running lobby reads.
SKELLAN_API std::string HandOverPath();

// What the control refused or could not do, newest last (also on stderr).
SKELLAN_API std::vector<std::string> ControlLog();
SKELLAN_API void ClearControlLog();
SKELLAN_API void LogLine(const std::string& line);

}  // namespace skellan
