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
//
// Its picture (bitmap 130) and icon (icon 128) are the program's own
// resources, in "res/lunthe" beside the program.
#pragma once

#include "platform/Types.h"

#include <string>

namespace updater {

struct UpdaterOptions {
    std::string commandLine;
    std::string installDir;  // host path
    std::string programDir;  // host path of the folder `lunthe` is in
};

class CUpdaterDlg {
public:
    explicit CUpdaterDlg(const UpdaterOptions& options);
    ~CUpdaterDlg();
    CUpdaterDlg(const CUpdaterDlg&) = delete;
    CUpdaterDlg& operator=(const CUpdaterDlg&) = delete;

    // Makes the hidden window with its picture and icon and starts the
    // first timer; false when there is no window.
    bool Create();
    // Runs the timers' messages until the updater closes; the exit code.
    int Run();

    // Draws the window's face on `dc`: the picture with the status line
    // over it, or the icon while minimised.
    void Paint(HDC dc) const;

    HWND Hwnd() const { return m_hwnd; }
    HBITMAP Picture() const { return m_picture; }
    HICON Icon() const { return m_icon; }
    const std::u16string& Status() const { return m_status; }

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void SetStatus(const char16_t* text);
    void Close();
    bool LobbyRunning() const;
    bool IsLobbyProcess(DWORD pid) const;
    void OnTimer(UINT_PTR id);
    void CloseLobbyWindow();
    void Unpack();
    void StartLobby();

    std::string m_line;
    std::string m_dir;
    std::string m_programDir;
    std::string m_hall;
    bool m_exitMode;
    HWND m_hwnd = nullptr;
    HBITMAP m_picture = nullptr;
    HICON m_icon = nullptr;
    std::u16string m_status;
    uint64_t m_waitStart = 0;
    int m_exitCode = 0;
};

// Runs the updater until it is done; the process exit code.
int RunUpdater(const UpdaterOptions& options);

}  // namespace updater
