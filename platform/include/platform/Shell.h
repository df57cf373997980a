// Shell services: opening programs and web addresses (ShellExecute), the
// single-instance mutex, the tray icon and global hot keys.
//
// ShellExecute("open", x): an http or https address goes to the user's
// browser through xdg-open, run by absolute path with the address as its
// one argument; an existing folder opens the same way; anything else is a
// program started as CreateProcess starts one (platform/Process.h), with
// the parameters as its one argument. Other schemes (file:, javascript:,
// ...) are refused and logged.
//
// A named mutex is an flock on a file of the user's runtime folder
// ($XDG_RUNTIME_DIR, else a 0700 folder under /tmp), so another process of
// the same user creating the same name gets ERROR_ALREADY_EXISTS while the
// first one lives; the lock goes with its process.
//
// Tray icons and hot keys are recorded here (TrayIcons) whatever the
// desktop. Where there is one (a display, and OSTREL_PRESENTER other than
// "headless", as for the windows) the icon is also put in the desktop's
// tray, its tip shown on hover, and a click on it posted to the icon's
// window as on Windows: the callback message, wParam the icon's id, lParam
// the mouse message, the cursor position set to the click's first; a hot key
// is a global key grab (whatever the lock keys), and a combination another
// program holds fails. A tray that starts later gets the icons. Headless,
// tests "click" an icon (InjectTrayMouse) and "press" a registered
// combination (InjectHotKey), which also work with a desktop. A combination
// already registered fails either way.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

// ---- ShellExecute ------------------------------------------------------------
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Above 32 on success, else one of the SE_ERR_ codes.
PLATFORM_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
PLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int show);

// ---- Mutexes -------------------------------------------------------------------
// Waitable within the process (owned by a thread, recursive); across
// processes a name only tells whether it exists.
PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// ---- Tray icon -------------------------------------------------------------------
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;
PLATFORM_API BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

// ---- Hot keys --------------------------------------------------------------------
#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#define ERROR_HOTKEY_NOT_REGISTERED 1419L
PLATFORM_API BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
PLATFORM_API BOOL UnregisterHotKey(HWND hwnd, int id);

namespace platform {

// The user's runtime folder (created 0700 when needed; refused when another
// user owns it or others may enter it). Empty when none can be had.
PLATFORM_API std::string RuntimeDirectory();

// The program that opens web addresses (default: xdg-open from /usr/bin,
// /usr/local/bin or /bin); tests point it at a recording script. An empty
// path restores the default.
PLATFORM_API void SetUrlOpenerProgram(const std::string& hostPath);

// Lets this process's titled top-level windows take `message` from the
// user's other programs (SendMessage and PostMessage through a window found
// by title). WM_CLOSE, restore and bring to front they always take; any
// other number is refused unless the program registered it, at start-up,
// before its first window. The same-user check holds for every request.
PLATFORM_API void AllowRemoteMessage(UINT message);

// What the shell services refused or could not do, newest last (at most
// 200 lines; also written to stderr).
PLATFORM_API std::vector<std::string> ShellLog();
PLATFORM_API void ClearShellLog();

// Tray icons present now.
struct TrayIconRecord {
    HWND hwnd;
    UINT id;
    UINT callbackMessage;
    HICON icon;
    std::u16string tip;
};
PLATFORM_API std::vector<TrayIconRecord> TrayIcons();
// Posts the icon's callback message (wParam the icon id, lParam
// `mouseMessage`) to its window; FALSE when there is no such icon.
PLATFORM_API BOOL InjectTrayMouse(HWND hwnd, UINT id, UINT mouseMessage);
// Posts WM_HOTKEY for a registered combination; FALSE when none is.
PLATFORM_API BOOL InjectHotKey(UINT modifiers, UINT virtualKey);

// The desktop back end of the tray icon, the hot keys and the clipboard in
// force ("x11", or "headless" when there is none), choosing it now if no
// call has yet.
PLATFORM_API const char* DesktopShellName();
// Ends that back end: its icons, key grabs and clipboard ownership leave
// the desktop, the records stay. The next call that needs a desktop chooses
// again from the environment and shows the records there. For tests, which
// give each case a desktop of its own, and for the process's end.
PLATFORM_API void EndDesktopShell();

}  // namespace platform
