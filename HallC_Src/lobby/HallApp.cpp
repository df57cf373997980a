#include "HallApp.h"

#include "HallConfig.h"
#include "HallLoginHandOver.h"
#include "HallText.h"
#include "WndHallFrame.h"

#include "Base/ZDebug.h"
#include "image/ZImageArgb.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/File.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr const char16_t* kInstanceName = u"KESTOVA_HALL_C";

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}


}  // namespace

void SplitHallCommandLine(const std::string& line, std::string& account, std::string& password) {
    const std::string text = Trim(line);
    account.clear();
    password.clear();
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return;
    account = text.substr(0, blank);
    std::string rest = text.substr(blank + 1);
    size_t next = rest.find(' ');
    password = next == std::string::npos ? rest : rest.substr(0, next);
    platform::WipeString(rest);
}

void WipeCommandLineArgument(WCHAR* commandLine, const std::u16string& secret) {
    if (!commandLine || secret.empty()) return;
    // Measured first: a wiped argument ends the line, and a later copy of
    // the secret must not stay behind that end.
    WCHAR* const stop = commandLine + std::char_traits<WCHAR>::length(commandLine);
    for (WCHAR* at = commandLine; at < stop;) {
        if (*at == u' ') {
            ++at;
            continue;
        }
        WCHAR* end = std::find(at, stop, u' ');
        if (static_cast<size_t>(end - at) == secret.size() && std::equal(at, end, secret.begin()))
            platform::WipeSecret(at, secret.size() * sizeof(WCHAR));
        at = end;
    }
}

CHallApp::CHallApp(int argc, char** argv) : CWinApp(u"hall"), m_argc(argc), m_argv(argv) {}

CHallApp::~CHallApp() {
    m_frame.reset();
    if (m_instanceLock) CloseHandle(m_instanceLock);
}

void CHallApp::WipeArguments(const std::string& secret) {
    if (!m_argv || secret.empty()) return;
    for (int i = 1; i < m_argc; ++i)
        if (m_argv[i] && secret == m_argv[i]) platform::WipeSecret(m_argv[i], std::strlen(m_argv[i]));
}

BOOL CHallApp::InitInstance() {
    InitCommonControls();

    // The web control's hand-over file is taken (and deleted) before
    // anything else, also by a second start that ends at once.
    std::vector<std::string> arguments;
    for (int i = 1; m_argv && i < m_argc; ++i)
        if (m_argv[i]) arguments.emplace_back(m_argv[i]);
    const std::string loginFile = HallLoginHandOver::TakeArgument(arguments);
    std::string handed;
    if (!loginFile.empty()) {
        // The password, and the page's third text, which has no use at
        // start (a running lobby drops it too).
        std::string third, why;
        const bool taken = HallLoginHandOver::TakeLogin(loginFile, handed, third, why);
        platform::WipeString(third);
        if (!taken) {
            std::fprintf(stderr, "hall: %s\n", why.c_str());
            Debug("%s", why.c_str());
        }
    }

    // Without its configuration (missing, cut short before the window's
    // title, or refused as too large) the lobby cannot start.
    if (!GetHallConfig()->IsLoaded() || !GetHallConfig()->szHallDlgName[0]) {
        platform::WipeString(handed);
        return Broken("Reslist.ini", true);
    }

    // One lobby per user: a second start raises the first and ends.
    m_instanceLock = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(kInstanceName));
    if (!m_instanceLock || GetLastError() == ERROR_ALREADY_EXISTS) {
        platform::WipeString(handed);
        std::u16string title = platform::GbkToUtf16(GetHallConfig()->szHallDlgName);
        HWND running = FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(title.c_str()));
        if (running) {
            ShowWindow(running, SW_RESTORE);
            SetForegroundWindow(running);
        }
        return FALSE;
    }

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version) && version.dwPlatformId != 2) {
        MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(platform::GbkToUtf16(HallGbk("很抱歉，此版客户端已经不支持windows 98或更早期的操作系统！")).c_str()),
                    nullptr, MB_OK);
        return FALSE;
    }
    if (!AfxSocketInit() || !AfxOleInit()) return FALSE;
    AfxEnableControlContainer();
    SetRegistryKey(reinterpret_cast<LPCWSTR>(u"Harlowen"));

    // Where the lobby is installed, for the updater and the web control.
    WCHAR directory[256] = {};
    DWORD length = GetCurrentDirectoryW(255, directory);
    HKEY key = nullptr;
    if (length > 0 && RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(u"Software\\KestovaII\\Share"), 0,
                                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Path"), 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                       (length + 1) * sizeof(WCHAR));
        RegCloseKey(key);
    }

    // Pictures on the lobby's pages (chat faces, badges, web panes) are
    // decoded by the engine's image library.
    platform::SetBrowserImageDecoder([](const uint8_t* data, size_t size, platform::BrowserImage* out) {
        return ZImageDecodeArgb(data, size, out->width, out->height, out->pixels);
    });

    // The updater and the web control reach the frame from their own
    // processes with these two; the platform refuses any number the
    // program has not registered.
    platform::AllowRemoteMessage(WM_HALL_INSTALLMSG);
    platform::AllowRemoteMessage(WM_HALL_AUTOLOGIN);
    m_frame.reset(new WndHallFrame("WinMain\\WndMain.ini"));
    // The command line as the program was given it, less the hand-over
    // argument, in the lobby's code page.
    std::string joined;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
        platform::WipeString(arguments[i]);
    }
    std::string line = platform::Utf8ToGbk(joined);
    std::string account, password;
    SplitHallCommandLine(line, account, password);
    // With a login file the command line holds the account alone.
    if (!loginFile.empty()) account = HallLoginHandOver::AccountOf(line);
    platform::WipeString(line);
    {
        // The password as the program's arguments hold it (UTF-8) and as
        // the application object's copy of them does (UTF-16): wiped from both.
        std::string account8, password8;
        SplitHallCommandLine(joined, account8, password8);
        WipeArguments(password8);
        std::u16string password16 = platform::Utf8ToUtf16(password8);
        WipeCommandLineArgument(m_lpCmdLine, password16);
        platform::WipeString(password16);
        platform::WipeString(password8);
    }
    platform::WipeString(joined);
    if (!loginFile.empty()) {
        // The handed password (none when the file was refused), in the
        // lobby's code page as a typed one is.
        platform::WipeString(password);
        password = platform::Utf8ToGbk(handed);
        platform::WipeString(handed);
    } else if (password == "-") {
        // The password comes through the standard input.
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    m_frame->SetCommandLineAccount(account.c_str(), password.c_str());
    platform::WipeString(password);

    if (!m_frame->Create(GetHallConfig()->szHallDlgName, CRect(0, 0, 0, 0), nullptr, 0,
                         GetHallConfig()->dwThemeColor)) {
        // The frame has told the user already (its skin's message box).
        const std::string skin = m_frame->GetMissingSkin();
        m_frame.reset();
        return Broken(skin.empty() ? std::string("WinMain\\WndMain.ini") : skin, false);
    }
    m_pMainWnd = m_frame.get();
    m_frame->ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

BOOL CHallApp::Broken(const std::string& file, bool tellUser) {
    std::fprintf(stderr, "hall: the installation's file %s is missing or damaged; reinstall the lobby\n", file.c_str());
    Debug("the installation's file %s is missing or damaged", file.c_str());
    if (tellUser) {
        const std::string text = HallGbk("游戏大厅的文件 ") + file + HallGbk(" 缺失或已损坏，请重新安装游戏大厅！");
        MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(platform::GbkToUtf16(text).c_str()), nullptr, MB_OK);
    }
    m_exitCode = 1;
    return FALSE;
}

int CHallApp::ExitInstance() {
    m_frame.reset();
    const int status = CWinApp::ExitInstance();
    return m_exitCode != 0 ? m_exitCode : status;
}
