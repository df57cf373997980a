// The download dialog, its gradient buttons and its workers.
#include "DlgMain.h"

#include "GradientButton.h"
#include "SkellanCtrl.h"

#include "platform/CommCtrl.h"
#include "platform/File.h"
#include "platform/GdiExtras.h"
#include "platform/Windows.h"
#include "platform/classlib/Image.h"
#include "platform/classlib/ResourceModule.h"

#include <cstdio>
#include <filesystem>

namespace skellan {

namespace {

// The five control ids must stay consecutive from IDC_OK: Control() and the child helper index
// m_controls by id - IDC_OK, so 201 maps to slot 0 and 205 to slot 4.
constexpr UINT IDC_OK = 201, IDC_CANCEL = 202, IDC_LIST = 203, IDC_DOWNBAR = 204, IDC_SETUPBAR = 205;
// Private messages that the worker threads post to the dialog. WM_DOWNLOAD_DONE carries a
// DownloadResult in wParam. WM_INSTALL_DONE carries the installer's exit code in wParam, with
// lParam 1 when the process was started and 0 when it was not.
constexpr UINT WM_DOWNLOAD_PROGRESS = WM_APP + 1;
constexpr UINT WM_DOWNLOAD_DONE = WM_APP + 2;
constexpr UINT WM_INSTALL_DONE = WM_APP + 3;
// The install timer ticks once a second and moves the setup bar. The speed timer ticks every 500
// ms and refreshes the rate and the download bar.
constexpr UINT_PTR kTimerInstall = 1, kTimerSpeed = 2;
const char16_t* const kCaption = u"游戏大厅下载";
const char16_t* const kFailed = u"下载失败,请退出重新打开，或使用手动下载安装的方式";

// Dialog units of the template ("MS Sans Serif" 8) to pixels.
int X(int dlu) { return dlu * 3 / 2; }
int Y(int dlu) { return dlu * 13 / 8; }

// Both overloads reinterpret UTF-16 text as WCHAR. The string overload points into the string's
// own buffer, so the string must outlive every message that uses the pointer; that is why heading
// and name are kept in locals.
LPCWSTR W(const char16_t* s) { return reinterpret_cast<LPCWSTR>(s); }
LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// Prints the number in decimal, then appends the unit. For example, Format(2, u" KB") gives "2
// KB".
std::u16string Format(unsigned long long value, const char16_t* unit) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", value);
    return platform::Utf8ToUtf16(buf) + unit;
}

// At WM_NCCREATE it stores CreateWindowExW's lpParam (the CDlgMain) in GWLP_USERDATA. Messages
// reach Handle only when that dialog's Hwnd() matches this window; anything earlier, and anything
// after End clears the user data, goes to DefWindowProcW.
LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* dlg = reinterpret_cast<CDlgMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!dlg && msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        dlg = static_cast<CDlgMain*>(cs->lpCreateParams);
    }
    return dlg && dlg->Hwnd() == hwnd ? dlg->Handle(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The static flag registers the class and initialises the common controls on the first call only.
void RegisterClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    InitCommonControls();
    WNDCLASSW dc{};
    dc.lpfnWndProc = DialogProc;
    dc.lpszClassName = u"SkellanDownloadDialog";
    dc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    RegisterClassW(&dc);
}

// Gives an empty text when the key is missing, or when DownloadBase is missing or not REG_SZ. The
// size leaves one WCHAR of the zeroed buffer untouched, so the text stays terminated even if the
// stored value is not.
std::string ReadDownloadBase() {
    HKEY key = nullptr;
    std::string result;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KestovaII\\Skellan", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return result;
    WCHAR buf[1024] = {};
    DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
    if (RegQueryValueExW(key, u"DownloadBase", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        result = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(buf));
    RegCloseKey(key);
    return result;
}

}  // namespace

CDlgMain::CDlgMain(std::string programDir) : m_programDir(std::move(programDir)) {}

// Workers are stopped and joined first, because the threads post to m_hwnd and wait on
// m_stopInstall. The window and the event are released only after that.
CDlgMain::~CDlgMain() {
    StopWorkers();
    if (m_hwnd) DestroyWindow(m_hwnd);
    if (m_font) DeleteObject(m_font);
    if (m_picture) DeleteObject(m_picture);
    if (m_stopInstall) CloseHandle(m_stopInstall);
}

// Ids outside 201..205 give a null handle.
HWND CDlgMain::Control(UINT id) const {
    return id >= IDC_OK && id <= IDC_SETUPBAR ? m_controls[id - IDC_OK] : nullptr;
}

bool CDlgMain::Create() {
    m_base = ReadDownloadBase();
    if (m_base.compare(0, 7, "http://") != 0 && m_base.compare(0, 8, "https://") != 0) {
        MessageBoxW(nullptr, u"版本文件URL应一http://开头!", nullptr, MB_ICONHAND);
        return false;
    }
    if (!ParseServerList(m_listText, m_servers)) {
        LogLine("the server list is not two \"URL,Name\" entries");
        MessageBoxW(nullptr, W(kFailed), W(kCaption), MB_OK);
        return false;
    }
    RegisterClasses();
    m_counter = 0;
    m_font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 134, 0, 0, 0, 0, u"宋体");
    // Grows the 369 x 276 client area to the outer frame size for these styles.
    RECT frame{0, 0, X(246), Y(170)};
    AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU | WS_POPUP, FALSE, WS_EX_DLGMODALFRAME);
    // The picture (bitmap 202) is the control's own resource, in "res/skellan" beside the driver.
    const HINSTANCE module =
        platform::classlib::ResourceModule(platform::HostPathToSystem(m_programDir + "/res/skellan"));
    m_picture = LoadBitmapW(module, MAKEINTRESOURCEW(202));
    if (!m_picture) LogLine("the dialog's picture is missing from " + m_programDir + "/res/skellan");
    // Passing this as the creation parameter is what lets DialogProc link the window to this
    // dialog.
    m_hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, u"SkellanDownloadDialog", u"游戏大厅自动下载安装",
                             WS_CAPTION | WS_SYSMENU | WS_POPUP, 100, 100, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, nullptr, this);
    if (!m_hwnd) return false;
    // Creates a visible child placed in dialog units, gives it the dialog's font, and records it
    // under its id. The picture static has no id, so it is created directly.
    auto child = [&](const char16_t* cls, const char16_t* text, UINT id, DWORD style, int x, int y, int cx, int cy) {
        HWND h = CreateWindowExW(0, W(cls), W(text), WS_CHILD | WS_VISIBLE | style, X(x), Y(y), X(cx), Y(cy), m_hwnd,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        m_controls[id - IDC_OK] = h;
        return h;
    };
    CGradientButton::Attach(child(WC_BUTTONW, u"确定", IDC_OK, BS_PUSHBUTTON | WS_TABSTOP, 125, 147, 50, 14));
    CGradientButton::Attach(child(WC_BUTTONW, u"取消", IDC_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 183, 147, 50, 14));
    HWND picture = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, X(12), Y(6), X(36), Y(39),
                                   m_hwnd, nullptr, nullptr, nullptr);
    if (picture && m_picture) SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture));
    HWND list = child(WC_LISTVIEWW, u"", IDC_LIST, LVS_REPORT | WS_BORDER, 10, 53, 223, 49);
    child(PROGRESS_CLASSW, u"", IDC_DOWNBAR, 0, 56, 108, 177, 14);
    child(PROGRESS_CLASSW, u"", IDC_SETUPBAR, 0, 56, 125, 177, 14);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x24, 0x24);
    SendMessageW(list, LVM_SETBKCOLOR, 0, RGB(247, 247, 255));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, RGB(247, 247, 255));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 255));
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 320;
    std::u16string heading = u"下载服务器名称";
    column.pszText = const_cast<LPWSTR>(W(heading));
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // Adds exactly two rows, one per server; m_servers is expected to hold two names.
    for (int row = 0; row < 2; ++row) {
        std::u16string name = platform::Utf8ToUtf16(m_servers.name[row]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(W(name));
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    m_status = u"按确定将开始下载...";
    Mark(0);
    m_chosen = 0;
    ShowWindow(m_hwnd, SW_SHOW);
    return true;
}

// Runs a private message loop until End sets m_ended, or until GetMessageW returns 0 or -1. When
// Create fails it returns IDCANCEL without a loop.
int CDlgMain::DoModal() {
    if (!Create()) return IDCANCEL;
    MSG msg;
    while (!m_ended && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return m_result;
}

// Gives the chosen row state image 2 and the other row image 1, so only one row shows as chosen.
void CDlgMain::Mark(int row) {
    HWND list = Control(IDC_LIST);
    for (int r = 0; r < 2; ++r) {
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(r == row ? 2 : 1);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
}

// Clicks are ignored while a download or an install runs. A click on empty space yields -1 and
// leaves the choice as it was.
void CDlgMain::OnListClick() {
    if (m_downloading || m_installing) return;
    int row = static_cast<int>(SendMessageW(Control(IDC_LIST), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row != 0 && row != 1) return;
    Mark(row);
    m_chosen = row;
}

// The download folder is made once and reused on retries. m_download is only replaced on a later
// OK, which m_downloading blocks until OnDownloaded has joined the thread, so the raw job pointer
// the thread holds stays valid.
void CDlgMain::OnOk() {
    if (m_downloading || m_installing) return;
    if (m_chosen != 0 && m_chosen != 1) {
        MessageBoxW(m_hwnd, u"请选择下载服务器", W(kCaption), MB_OK);
        return;
    }
    const std::string object = ObjectName(m_servers.url[m_chosen]);
    if (m_folder.empty()) m_folder = MakeDownloadFolder();
    if (object.empty() || m_folder.empty()) {
        LogLine(object.empty() ? "the server's object name is not a plain file name" : "no download folder");
        MessageBoxW(m_hwnd, W(kFailed), W(kCaption), MB_OK);
        return;
    }
    m_status = u"正在连接到服务器...";
    EnableWindow(Control(IDC_OK), FALSE);
    m_downloading = true;
    m_lastTick = 0;
    m_download = std::make_unique<SetupDownload>(m_base, m_programDir + "/keys/update.pub");
    SetTimer(m_hwnd, kTimerSpeed, 500, nullptr);
    HWND hwnd = m_hwnd;
    SetupDownload* job = m_download.get();
    const std::string folder = m_folder;
    // The thread works on copies of the window handle, object name and folder, and reports only by
    // posting WM_DOWNLOAD_DONE.
    m_downloadThread = std::thread([hwnd, job, object, folder] {
        DownloadResult r = job->Run(object, folder);
        PostMessageW(hwnd, WM_DOWNLOAD_DONE, static_cast<WPARAM>(r), 0);
    });
    m_status = u"正在下载游戏大厅...";
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

// Joins the finished download thread, stops the rate timer and refreshes the figures. On failure
// the OK button comes back for a retry: a write failure gets its own message, and a cancellation
// shows none.
void CDlgMain::OnDownloaded(DownloadResult result) {
    if (m_downloadThread.joinable()) m_downloadThread.join();
    m_downloading = false;
    KillTimer(m_hwnd, kTimerSpeed);
    Handle(WM_DOWNLOAD_PROGRESS, 0, 0);
    if (result != DownloadResult::Ok) {
        LogLine("download failed: " + m_download->Error());
        EnableWindow(Control(IDC_OK), TRUE);
        m_status = u"当前状态...";
        InvalidateRect(m_hwnd, nullptr, TRUE);
        if (result == DownloadResult::WriteFailed) {
            std::u16string text = u"写文件" + platform::Utf8ToUtf16(m_folder + "/setup-hall") +
                                  u"错误！\n文件正在使用中，请先关闭程序！";
            MessageBoxW(m_hwnd, W(text), nullptr, MB_ICONHAND);
        } else if (result != DownloadResult::Cancelled) {
            MessageBoxW(m_hwnd, W(kFailed), W(kCaption), MB_OK);
        }
        return;
    }
    m_status = u"游戏大厅下载完成...";
    m_installing = true;
    // The manual-reset event is made once and reset before each install, so a signal from an
    // earlier stop does not end the new wait at once.
    if (!m_stopInstall) m_stopInstall = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_stopInstall);
    const std::string installer = m_download->Installer();
    const std::string folder = m_folder;
    HWND hwnd = m_hwnd;
    HANDLE stop = m_stopInstall;
    m_installThread = std::thread([hwnd, installer, folder, stop] {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(installer.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
            PostMessageW(hwnd, WM_INSTALL_DONE, 0, 0);
            return;
        }
        // Until the installer ends, or the dialog ends first and stops waiting for it.
        const HANDLE waits[2] = {pi.hProcess, stop};
        // If the stop event fires first, the process is still running and GetExitCodeProcess
        // reports STILL_ACTIVE. If that call fails, code stays 1; either way the install reads as
        // failed.
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        PostMessageW(hwnd, WM_INSTALL_DONE, code, 1);
    });
    SetTimer(m_hwnd, kTimerInstall, 1000, nullptr);
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

// When the installer never started, the install state and its timer are cleared at once. Otherwise
// counter 100 makes the next tick of the install timer finish the install.
void CDlgMain::OnInstallerEnded(DWORD code, bool started) {
    if (m_installThread.joinable()) m_installThread.join();
    if (!started) {
        m_installing = false;
        KillTimer(m_hwnd, kTimerInstall);
        MessageBoxW(m_hwnd, u"安装失败：安装进程启动失败!", W(kCaption), MB_ICONHAND);
        return;
    }
    m_exitCode = code;
    m_counter = 100;  // the next tick of timer 1 finishes
}

// delta holds the bytes received since the previous 500 ms tick; two ticks make a second, so delta
// / 512 is KB per second. For example, 262144 bytes in one tick shows "512 KB/秒". The estimates
// change only when bytes arrived.
void CDlgMain::OnTimer(UINT_PTR id) {
    if (id == kTimerSpeed) {
        const uint64_t done = m_download ? m_download->done.load() : 0;
        const uint64_t total = m_download ? m_download->total.load() : 0;
        const uint64_t delta = done - m_lastTick;
        if (delta > 0) {
            m_speedText = Format(static_cast<unsigned long long>(delta / 512), u" KB/秒");
            if (total >= done) m_leftText = Format(static_cast<unsigned long long>((total - done) / delta), u" 秒");
        }
        m_lastTick = done;
        Handle(WM_DOWNLOAD_PROGRESS, 0, 0);
        return;
    }
    if (id != kTimerInstall) return;
    // The setup bar creeps up one step per second to 99, then holds until OnInstallerEnded raises
    // the counter to 100. For example, an installer that ends after 5 s leaves the bar at 5, and
    // the next tick jumps it to 100.
    if (m_counter < 99) {
        ++m_counter;
        SendMessageW(Control(IDC_SETUPBAR), PBM_SETPOS, static_cast<WPARAM>(m_counter.load()), 0);
        return;
    }
    if (m_counter < 100) return;
    KillTimer(m_hwnd, kTimerInstall);
    m_installing = false;
    SendMessageW(Control(IDC_SETUPBAR), PBM_SETPOS, 100, 0);
    // A nonzero exit code re-enables OK; the next click starts over from the download.
    if (m_exitCode != 0) {
        m_status = u"当前状态...";
        MessageBoxW(m_hwnd, u"安装失败：安装程序没有正常结束!", W(kCaption), MB_ICONHAND);
        EnableWindow(Control(IDC_OK), TRUE);
        return;
    }
    MessageBoxW(m_hwnd, u"已经安装完成", W(kCaption), MB_OK);
    m_status = u"游戏大厅安装完成";
    // IDOK makes End keep the download folder.
    End(IDOK);
}

void CDlgMain::OnCancel() {
    // WM_CLOSE also comes here, so closing the window needs the same confirmation.
    if (MessageBoxW(m_hwnd, u"安装尚未完成，您是否确认需要退出？", W(kCaption), MB_OKCANCEL) != IDOK) return;
    End(IDCANCEL);
}

// Cancelling the download and signalling the stop event come before the joins, so neither join
// waits on a running transfer or on the installer.
void CDlgMain::StopWorkers() {
    if (m_download) m_download->Cancel();
    if (m_stopInstall) SetEvent(m_stopInstall);
    if (m_downloadThread.joinable()) m_downloadThread.join();
    if (m_installThread.joinable()) m_installThread.join();
}

void CDlgMain::End(int result) {
    StopWorkers();
    // Any result but IDOK removes the download folder. The error_code overload keeps a failed
    // removal from throwing.
    if (!m_folder.empty() && result != IDOK) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);  // the partial or unused download goes
    }
    m_result = result;
    m_ended = true;
    // m_hwnd and the user data are cleared before DestroyWindow, so messages sent during
    // destruction go to DefWindowProcW and the destructor does not destroy the window again. The
    // child handles are dropped because they die with the parent.
    if (m_hwnd) {
        HWND h = m_hwnd;
        m_hwnd = nullptr;
        KillTimer(h, kTimerInstall);
        KillTimer(h, kTimerSpeed);
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        for (HWND& c : m_controls) c = nullptr;
        DestroyWindow(h);
    }
}

void CDlgMain::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    HGDIOBJ old = SelectObject(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // Rectangles are given in template dialog units and converted with X and Y. The value texts
    // are filled by the timer and progress handlers, which then invalidate the window.
    auto text = [&](const std::u16string& s, int x, int y, int cx, int cy) {
        RECT r{X(x), Y(y), X(x + cx), Y(y + cy)};
        DrawTextW(dc, W(s), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    };
    // The template's places; a label reaches to the text beside it.
    text(u"下载估计剩余时间：", 53, 9, 90, 10);
    text(u"传输速度:", 54, 23, 90, 10);
    text(u"已下载:", 54, 37, 54, 10);
    text(u"总大小:", 153, 37, 41, 10);
    text(u"下载进度", 8, 112, 48, 10);
    text(u"安装进度", 9, 126, 47, 10);
    text(m_leftText, 144, 9, 49, 10);
    text(m_speedText, 144, 25, 69, 10);
    text(m_doneText, 108, 37, 45, 10);
    text(m_totalText, 194, 36, 51, 10);
    text(m_status, 10, 146, 109, 12);
    SelectObject(dc, old);
    EndPaint(m_hwnd, &ps);
}

LRESULT CDlgMain::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_OK) OnOk();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CANCEL) OnCancel();
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->idFrom == IDC_LIST && hdr->code == static_cast<UINT>(NM_CLICK)) OnListClick();
        return 0;
    }
    case WM_CLOSE: OnCancel(); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
    case WM_DOWNLOAD_PROGRESS:
    // Both messages refresh the figures. The bar moves only when the total is known: 3 MB of 12 MB
    // gives done * 100 / total = 25. After the refresh, WM_DOWNLOAD_DONE goes on to OnDownloaded
    // with the result from wParam.
    case WM_DOWNLOAD_DONE: {
        if (m_download) {
            const uint64_t done = m_download->done.load(), total = m_download->total.load();
            m_doneText = Format(static_cast<unsigned long long>(done / 1024), u" KB");
            if (total > 0) {
                m_totalText = Format(static_cast<unsigned long long>(total / 1024), u" KB");
                SendMessageW(Control(IDC_DOWNBAR), PBM_SETPOS, static_cast<WPARAM>(done * 100 / total), 0);
            }
            InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        if (msg == WM_DOWNLOAD_DONE) OnDownloaded(static_cast<DownloadResult>(wParam));
        return 0;
    }
    case WM_INSTALL_DONE: OnInstallerEnded(static_cast<DWORD>(wParam), lParam != 0); return 0;
    // Owner-drawn buttons are painted by CGradientButton; TRUE tells the system that the item was
    // drawn.
    case WM_DRAWITEM: return CGradientButton::Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_PAINT: Paint(); return 0;
    default: return DefWindowProcW(m_hwnd, msg, wParam, lParam);
    }
}

}  // namespace skellan
