// The lobby program's application object: single instance, start-up checks,
// the installation path for the user's other programs, and the main frame
// shown maximised with the account the command line may carry.
//
// The command line is "<account> <password>" as a user types it. A
// password given as "-" is read from the first line of the standard input
// instead, so it never shows in the process list; a password given on the
// command line is wiped from the process's argument memory and from the
// application object's copy of the command line (m_lpCmdLine) once read.
// The web control starts the lobby with "<account> --login-file=<path>"
// instead, the password in that private file (HallLoginHandOver.h), so it
// is never on a command line at all. Neither is ever logged.
#pragma once

#include "platform/classlib/ClassLib.h"

#include <memory>
#include <string>

class WndHallFrame;

// The command line trimmed at both ends and split at its first blank: the
// account before it (empty when there is none), the password after it up
// to its next blank (the whole rest when there is none).
void SplitHallCommandLine(const std::string& line, std::string& account, std::string& password);

// Overwrites with NULs, in a NUL-terminated command line, every argument
// (a run of non-blanks) that is exactly `secret`, as the program's own
// argument memory is wiped. Nothing happens for a null line or an empty secret.
void WipeCommandLineArgument(WCHAR* commandLine, const std::u16string& secret);

class CHallApp : public CWinApp {
public:
    // `argv` (may be null) lets the application wipe the password from the
    // process's argument memory once it has been read.
    CHallApp(int argc = 0, char** argv = nullptr);
    ~CHallApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    WndHallFrame* GetFrame() const { return m_frame.get(); }

private:
    void WipeArguments(const std::string& secret);
    // Ends the start for a broken installation: says which file on the
    // standard error (and in a message box when `tellUser`), and makes the
    // program's exit status non-zero. Always FALSE, for InitInstance.
    BOOL Broken(const std::string& file, bool tellUser);

    int m_argc;
    char** m_argv;
    HANDLE m_instanceLock = nullptr;
    std::unique_ptr<WndHallFrame> m_frame;
    int m_exitCode = 0;
};
