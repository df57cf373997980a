// The updater's hidden window: the close, wait, unpack and restart timers.
#include "UpdaterDlg.h"

#include "PatchInstaller.h"

#include "platform/File.h"
#include "platform/GdiExtras.h"
#include "platform/WindowRecords.h"
#include "platform/Windows.h"
#include "platform/classlib/Image.h"
#include "platform/classlib/ResourceModule.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace updater {

namespace {

// Three distinct timer ids on the one window; OnTimer tells them apart.
constexpr UINT_PTR kTimerClose = 1;
constexpr UINT_PTR kTimerRestart = 2;
constexpr UINT_PTR kTimerUnpack = 3;
// Exit mode waits 3000 ms before ending the lobby's processes; the update path closes the lobby
// after 600 ms.
constexpr UINT kExitDelayMs = 3000;
constexpr UINT kCloseDelayMs = 600;
// The unpack timer checks every 500 ms, giving the lobby up to 60000 ms to end before installing
// anyway.
constexpr UINT kWaitStepMs = 500;
constexpr uint64_t kWaitLimitMs = 60000;
// InstallPatch is tried up to four times, 500 ms apart.
constexpr int kAttempts = 4;

void Log(const std::string& line) { std::fprintf(stderr, "lunthe: %s\n", line.c_str()); }

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    // realpath resolves links, so two paths to the same file compare equal. It gives an empty
    // string when the path cannot be resolved, for example when the file is missing.
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

CUpdaterDlg::CUpdaterDlg(const UpdaterOptions& options)
    : m_line(options.commandLine), m_dir(options.installDir), m_programDir(options.programDir),
      m_exitMode(options.commandLine.find("+exithall") != std::string::npos) {
    m_hall = ResolveCaseInsensitive(m_dir, "hall");
}

CUpdaterDlg::~CUpdaterDlg() {
    if (m_hwnd) {
        // User data is cleared first, so Proc, while DestroyWindow runs, finds no object and never
        // touches a dialog being destroyed.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    if (m_picture) DeleteObject(m_picture);
    if (m_icon) DestroyIcon(m_icon);
}

bool CUpdaterDlg::Create() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CUpdaterDlg::Proc;
    wc.lpszClassName = u"LuntheUpdater";
    // The result is ignored, so a class that is already registered does not stop creation.
    RegisterClassW(&wc);
    m_hwnd = CreateWindowExW(0, u"LuntheUpdater", u"lunthe", WS_POPUP, 0, 0, 293, 102, nullptr, nullptr, nullptr,
                             nullptr);
    if (!m_hwnd) {
        Log("cannot make the window");
        return false;
    }
    // Messages sent during CreateWindowExW arrive before this is set and go to DefWindowProcW.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (!m_programDir.empty()) {
        // The program's own pictures, in "res/lunthe" beside it.
        const HINSTANCE module =
            platform::classlib::ResourceModule(platform::HostPathToSystem(m_programDir + "/res/lunthe"));
        m_picture = LoadBitmapW(module, MAKEINTRESOURCEW(130));
        m_icon = LoadIconW(module, MAKEINTRESOURCEW(128));
    }
    if (!m_picture || !m_icon) Log("the picture or the icon is missing from " + m_programDir + "/res/lunthe");
    if (m_icon) {
        SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    // Both modes start with the close timer; only its delay and status text differ.
    if (m_exitMode) {
        m_status = u"正在退出大厅!";
        SetTimer(m_hwnd, kTimerClose, kExitDelayMs, nullptr);
    } else {
        m_status = u"正在关闭大厅!";
        SetTimer(m_hwnd, kTimerClose, kCloseDelayMs, nullptr);
    }
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return true;
}

int CUpdaterDlg::Run() {
    MSG msg;
    // GetMessageW returns 0 on the WM_QUIT posted from WM_DESTROY and -1 on error. Either ends the
    // loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return m_exitCode;
}

LRESULT CUpdaterDlg::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CUpdaterDlg*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (msg) {
        case WM_TIMER: self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
        case WM_PAINT: self->OnPaint(); return 0;
        case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(self->m_icon);
        // Close posts WM_CLOSE, and the destruction that follows posts the quit, so Run returns
        // m_exitCode.
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_DESTROY:
            self->m_hwnd = nullptr;
            PostQuitMessage(0);
            return 0;
        default: break;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CUpdaterDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    Paint(dc);
    EndPaint(m_hwnd, &ps);
}

void CUpdaterDlg::Paint(HDC dc) const {
    RECT client;
    GetClientRect(m_hwnd, &client);
    if (IsIconic(m_hwnd)) {
        if (m_icon)
            DrawIcon(dc, (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2,
                     (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, m_icon);
        return;
    }
    if (m_picture) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m_picture);
        BitBlt(dc, 0, 0, 293, 102, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    // The font is made and freed on each paint, after the device context's old font is selected
    // back.
    HFONT font = CreateFontW(12, 0, 0, 0, 900, FALSE, FALSE, FALSE, 134, 0, 0, 0, 0, u"宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 100, 78, reinterpret_cast<LPCWSTR>(m_status.c_str()), static_cast<int>(m_status.size()));
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void CUpdaterDlg::SetStatus(const char16_t* text) {
    m_status = text;
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CUpdaterDlg::Close() { PostMessageW(m_hwnd, WM_CLOSE, 0, 0); }

// Whether a process of this user still runs the installation's lobby.
bool CUpdaterDlg::LobbyRunning() const {
    const std::string hall = RealPath(m_hall);
    if (hall.empty()) return false;
    for (const platform::ProcessEntry& p : platform::ListUserProcesses()) {
        // The updater's own process is skipped. A lobby is recognised only by its executable
        // resolving to the same path as m_hall.
        if (p.pid != static_cast<DWORD>(getpid()) && !p.executable.empty() && RealPath(p.executable) == hall)
            return true;
    }
    return false;
}

bool CUpdaterDlg::IsLobbyProcess(DWORD pid) const {
    const std::string hall = RealPath(m_hall);
    if (hall.empty() || pid == 0) return false;
    // /proc/<pid>/exe resolves to the executable that the process runs.
    return RealPath("/proc/" + std::to_string(pid) + "/exe") == hall;
}

void CUpdaterDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case kTimerClose:
        KillTimer(m_hwnd, kTimerClose);
        if (m_exitMode) {
            int ended = platform::EndUserProcessesRunning(RealPath(m_hall));
            Log("ended " + std::to_string(ended) + " lobby process(es)");
            Close();
            return;
        }
        SetStatus(u"正在解压文件!");
        CloseLobbyWindow();
        m_waitStart = platform::CurrentClock().MonotonicMs();
        SetTimer(m_hwnd, kTimerUnpack, kWaitStepMs, nullptr);
        return;
    case kTimerUnpack:
        // Returns and keeps waiting while the lobby runs and less than 60 s have passed. After
        // that the unpack goes ahead even if it still runs.
        if (LobbyRunning() && platform::CurrentClock().MonotonicMs() - m_waitStart < kWaitLimitMs) return;
        KillTimer(m_hwnd, kTimerUnpack);  // no second attempt runs while this one or its box is up
        Unpack();
        return;
    case kTimerRestart:
        KillTimer(m_hwnd, kTimerRestart);
        StartLobby();
        // Blocks the message loop for one second before closing.
        Sleep(1000);
        Close();
        return;
    default: return;
    }
}

void CUpdaterDlg::CloseLobbyWindow() {
    // A command line of one character or none names no window.
    if (m_line.size() <= 1) return;
    std::u16string title = platform::Utf8ToUtf16(m_line);
    HWND lobby = FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(title.c_str()));
    if (!lobby) {
        Log("no lobby window titled \"" + m_line + "\"");
        return;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(lobby, &pid);
    // A title alone could match another program's window, so its process must run this
    // installation's lobby.
    if (!IsLobbyProcess(pid)) {
        Log("the window titled \"" + m_line + "\" is not this installation's lobby; left alone");
        return;
    }
    // SendMessageW waits until the lobby has handled WM_CLOSE.
    SendMessageW(lobby, WM_CLOSE, 0, 0);
}

void CUpdaterDlg::Unpack() {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // A failed attempt leaves the installation as it was, so trying again is harmless.
        PatchReport report = InstallPatch(m_dir);
        if (report.ok) {
            Log("patch installed (" + std::to_string(report.written.size()) + " files)");
            SetStatus(u"正在重起大厅!");
            SetTimer(m_hwnd, kTimerRestart, 500, nullptr);
            return;
        }
        Log("attempt " + std::to_string(attempt) + ": " + report.error);
        if (attempt < kAttempts) Sleep(500);
    }
    MessageBoxW(m_hwnd, u"解压失败！请重新登录后再试!!!", u"大厅补丁包更新失败", MB_OK);
    // Exit code 2 marks a failed install. StartLobby sets 3 only while the code is still 0, so the
    // 2 is kept.
    m_exitCode = 2;
    StartLobby();  // the unchanged lobby, so the user is not left without one
    Close();
}

void CUpdaterDlg::StartLobby() {
    std::string program = m_hall;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The lobby is started with no arguments and with the installation as its working folder.
    if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, m_dir.c_str(), &si, &pi)) {
        Log("cannot start " + program);
        if (!m_exitCode) m_exitCode = 3;
        return;
    }
    CloseHandle(pi.hProcess);
}

int RunUpdater(const UpdaterOptions& options) {
    CUpdaterDlg dialog(options);
    // Returns 1 when no window can be made. Otherwise it returns the code set by Unpack or
    // StartLobby, or 0 after a successful update.
    if (!dialog.Create()) return 1;
    return dialog.Run();
}

}  // namespace updater
