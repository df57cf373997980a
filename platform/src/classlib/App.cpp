// CWinApp and AfxWinMain.
#include "platform/classlib/App.h"

#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "window/WindowHooks.h"

#include <cstdlib>
#include <string>

namespace {
// The first CWinApp constructed; reset to null when that one is destroyed.
CWinApp* g_app = nullptr;

// The library's pre-translation in the window system's own loops. In a
// modal loop: the modal window's tree for its messages, the application's
// chain for the others. In the layer's pump: the application's chain, as
// Run has it, or without an application the window's and its parents'.
BOOL PreTranslateInLoop(HWND modal, MSG* msg) {
    if (!modal) {
        if (g_app) return g_app->PreTranslateMessage(msg);
        return CWnd::WalkPreTranslateTree(nullptr, msg);
    }
    if (msg->hwnd && (msg->hwnd == modal || ::IsChild(modal, msg->hwnd))) return CWnd::WalkPreTranslateTree(modal, msg);
    if (g_app) return g_app->PreTranslateMessage(msg);
    return FALSE;
}

// A static object whose constructor installs the loop hook during static initialisation, before
// any CWinApp runs.
struct LoopHookInstaller {
    LoopHookInstaller() { platform::window::Window_InstallClassLibHooks({&PreTranslateInLoop}); }
} g_loopHookInstaller;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(LPCWSTR appName) {
    if (appName) m_appName = appName;
    // The name pointer stays null when no name is given; AfxWinMain fills it in later from
    // argv[0].
    m_pszAppName = m_appName.IsEmpty() ? nullptr : m_appName.GetString();
    // Only the first instance becomes the application; later ones never replace it.
    if (!g_app) g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    // The pre-translate walk stops at the main window; with no main window, the stop is null.
    HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return CWnd::WalkPreTranslateTree(stop, msg);
}

BOOL CWinApp::OnIdle(LONG) {
    AfxDeleteTempMaps();
    return FALSE;
}

BOOL CWinApp::PumpMessage() {
    MSG msg;
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
        // GetMessageW returns 0 on WM_QUIT, giving that message's wParam as the exit code, and -1
        // on error, giving -1. Both end Run.
        m_exitCode = got == 0 ? static_cast<int>(msg.wParam) : -1;
        return FALSE;
    }
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

int CWinApp::Run() {
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // While the queue is empty, OnIdle is called with a rising count until it returns FALSE.
        // The base OnIdle returns FALSE at once, so it runs once and PumpMessage then blocks in
        // GetMessageW. Each message handled resets the count.
        while (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) break;
        }
        if (!PumpMessage()) break;
        idleCount = 0;
    }
    return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCWSTR company) {
    // A null company is stored as an empty key, which turns every profile read into its default
    // and makes every write fail.
    m_registryKey = company ? company : u"";
    m_pszRegistryKey = m_registryKey.GetString();
}

namespace {

std::u16string SectionPath(const CString& company, const CString& app, LPCWSTR section) {
    // With company Co, app App and section Opts the path is Software\Co\App\Opts. A null or empty
    // section gives Software\Co\App.
    std::u16string path = u"Software\\" + company.str() + u"\\" + app.str();
    if (section && *section) path += u"\\" + std::u16string(section);
    return path;
}

}  // namespace

UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
    CString text = GetProfileString(section, entry, nullptr);
    // Values are stored as text. Missing or empty text gives the default; text strtol cannot parse
    // gives 0.
    if (text.IsEmpty()) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(std::strtol(text.GetAnsi().c_str(), nullptr, 10));
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
    CString text;
    text.Format(u"%d", value);
    return WriteProfileString(section, entry, text);
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
    CString fallback(defaultValue);
    // Only REG_SZ values are read; a missing key, a missing value or any other type gives the
    // default.
    if (m_registryKey.IsEmpty() || !entry) return fallback;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(m_registryKey, m_appName, section).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return fallback;
    DWORD type = 0, size = 0;
    CString value = fallback;
    if (::RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // The first query yields the size in bytes. One extra character leaves room for a
        // terminator even when the stored value has none. The string is then cut at its first
        // null.
        std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
        if (::RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) == ERROR_SUCCESS) {
            buffer.resize(std::char_traits<WCHAR>::length(buffer.c_str()));
            value = CString(buffer);
        }
    }
    ::RegCloseKey(key);
    return value;
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
    if (m_registryKey.IsEmpty() || !entry) return FALSE;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(m_registryKey, m_appName, section).c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    LSTATUS status;
    // A null value deletes the entry. The written size includes the terminating null.
    if (value) {
        std::u16string text(value);
        status = ::RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    } else {
        status = ::RegDeleteValueW(key, entry);
    }
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    std::string joined;
    // Arguments after the program name are joined with single spaces, so the original quoting is
    // lost.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    // Linux passes arguments in UTF-8.
    app->m_commandLine = CString(platform::Utf8ToUtf16(joined));
    // m_lpCmdLine points into m_commandLine's own buffer and stays valid while that string is
    // unchanged.
    app->m_lpCmdLine = app->m_commandLine.GetBuffer(0);
    // The line may hold a password the program wipes from its own copies:
    // this one goes before its memory is handed back.
    platform::WipeString(joined);
    // The program's own module handle, where Windows loads programs; its
    // pictures are read from the installation's "res" folder.
    if (!app->m_hInstance) app->m_hInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    if (app->m_appName.IsEmpty()) {
        // The name is the last '/' component of argv[0], or "app" when argv[0] is missing.
        std::string name = argc > 0 && argv[0] ? argv[0] : "app";
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        app->m_appName = CString(platform::Utf8ToUtf16(name));
        app->m_pszAppName = app->m_appName.GetString();
    }
    // When InitInstance fails, ExitInstance runs and Run is never entered.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
