// CWinApp: the one application object of a program, and AfxWinMain, which
// each program's main() calls: it fills the command line, runs InitInstance
// and then the message loop until WM_QUIT.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/classlib/String.h"
#include "platform/classlib/Wnd.h"

PLATFORM_API int AfxWinMain(int argc, char** argv);

class PLATFORM_API CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The application object registers itself; one per process.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // argv[1..] joined by single blanks (UTF-16).
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOW;
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    LPCWSTR m_pszProfileName = nullptr;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_exitCode; }
    // Runs the thread's message loop until WM_QUIT; answers ExitInstance().
    virtual int Run();
    // The chain before dispatch: windows from the message's own up to the
    // main window, then the application. TRUE means "handled, do not
    // dispatch".
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Called when the queue is empty; the count restarts after each message.
    // Answers TRUE to be called again before waiting.
    virtual BOOL OnIdle(LONG count);
    // Takes one message (waiting for it) and dispatches it; FALSE on WM_QUIT.
    BOOL PumpMessage();

    // Profile values under HKEY_CURRENT_USER\Software\<key>\<app name>\<section>.
    void SetRegistryKey(LPCWSTR company);
    UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);

private:
    friend int AfxWinMain(int argc, char** argv);
    CString m_commandLine;
    CString m_appName;
    CString m_registryKey;
    int m_exitCode = 0;
};

PLATFORM_API CWinApp* AfxGetApp();
PLATFORM_API CWnd* AfxGetMainWnd();
PLATFORM_API HINSTANCE AfxGetInstanceHandle();
PLATFORM_API HINSTANCE AfxGetResourceHandle();
// Runs the application object: command line from argv, InitInstance, Run.
// Answers the process exit code (-1 with no application object).
PLATFORM_API int AfxWinMain(int argc, char** argv);

// Start-up calls that need nothing on this platform.
inline BOOL AfxSocketInit() { return TRUE; }
inline BOOL AfxOleInit() { return TRUE; }
inline void AfxEnableControlContainer() {}
