/*
 * Downloads one game file from a server the user picks, showing its progress, and tells
 * RunDownloadDialog's caller whether it finished. WM_CREATE fills the server list from the
 * configuration. Download calls StartDownload, which hands the chosen server and path to Fetch,
 * and each WM_HALL_DOWNLOAD reply goes through OnDownloadMessage. Transfers first go through the
 * engine's shared task queue; an unknown-status reply switches to the single-file downloader, and
 * a finished package can be followed by its signature. Cancel and the destructor stop a running
 * transfer, and a failure re-enables Download so another server can be tried.
 */
#include "DlgDownload.h"

#include "DialogWebPane.h"
#include "HallConfig.h"
#include "HallFormat.h"

#include "Base/ZDebug.h"
#include "Download/DownloadFile.h"
#include "Download/DownloadFile_Old.h"
#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include "platform/CodePage.h"
#include "platform/Shell.h"

#include <cstdio>

namespace {

constexpr DWORD kKey = 0xFF00FF;

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// Adapts the engine's downloaders to DownloadBackend: queued tasks go to the shared DownloadFile
// instance under one task id and are removed by window. The single-file downloader is made on
// first use, bound to that call's window and message, and reused afterwards.
class EngineBackend : public DownloadBackend {
public:
    explicit EngineBackend(ZThreadSystem* system) : m_system(system) {}
    ~EngineBackend() override { m_single.reset(); }

    void Append(const std::string& host, const std::string& path, const std::string& file, HWND window,
                UINT message) override {
        Ostrel3::DownloadFile::Instance().Task_Append(kDownloadTaskId, host.c_str(), path.c_str(), file.c_str(), window,
                                                      message, true);
    }
    void Remove(HWND window) override { Ostrel3::DownloadFile::Instance().Task_Delete(kDownloadTaskId, window); }
    bool RunSingle(const std::string& url, const std::string& file, HWND window, UINT message) override {
        // With no thread system there is no single-file downloader, and the fetch reports false.
        if (!m_system) return false;
        if (!m_single) m_single = std::make_unique<Ostrel3::DownloadFile_Old>(window, message, *m_system);
        return m_single->Run(url.c_str(), file.c_str());
    }
    void ExitSingle() override {
        if (m_single) m_single->Exit();
    }

private:
    ZThreadSystem* m_system;
    std::unique_ptr<Ostrel3::DownloadFile_Old> m_single;
};

}  // namespace

std::unique_ptr<DownloadBackend> MakeEngineDownloadBackend(ZThreadSystem* system) {
    return std::make_unique<EngineBackend>(system);
}

DownloadServer DownloadServerFrom(const char* name, const char* address) {
    DownloadServer server;
    server.name = name ? name : "";
    std::string text = address ? address : "";
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) text = "http://" + text;
    server.prefix = text;
    const std::string rest = text.substr(text.find("://") + 3);
    server.host = rest.substr(0, rest.find('/'));
    return server;
}

// The comma operator registers the kit resources before the base dialog is given its skin file.
DlgDownload::DlgDownload(ZThreadSystem* system, CWnd* parent, DWORD theme)
    : CODDialog((COD::RegisterKitResources(), "common\\default.ini"), Gbk("下载").c_str(), COD::kTemplateEmptyPopup,
                parent, theme),
      m_system(system) {}

DlgDownload::~DlgDownload() {
    // A download still running reports to nobody from here on.
    if (m_downloading && m_backend) {
        // Stops the transfer by the method in use; a queued task is keyed on the window, so it can
        // only be removed while the window exists.
        if (m_single)
            m_backend->ExitSingle();
        else if (m_hWnd)
            m_backend->Remove(m_hWnd);
    }
    m_backend.reset();
    if (m_hWnd) DestroyWindow();
}

// An over-long path is dropped, which makes StartDownload do nothing; an over-long name is cut to
// 127 bytes, and the name also becomes the caption.
void DlgDownload::SetItem(const char* path, const char* name) {
    m_path = path ? path : "";
    m_name = name ? name : "";
    if (m_path.size() > 127) m_path.clear();  // the address path holds 127 bytes
    if (m_name.size() > 127) m_name.resize(127);
    SetCaption(m_name.c_str());
}

void DlgDownload::ShowMessage(const std::string& text) {
    COD::BBMessage(text.c_str(), Gbk("提示").c_str(), GetThemeColor(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

void DlgDownload::OpenAddress(const std::string& url) {
    if (!url.empty()) ::ShellExecuteA(m_hWnd, "open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

void DlgDownload::StartDownload() {
    // The backend is made on first use and kept; m_single is not reset here, so after a fallback
    // later attempts also use the single-file downloader.
    if (!m_backend) m_backend = MakeEngineDownloadBackend(m_system);
    const int chosen = m_servers.m_hWnd ? m_servers.GetNextItem(-1, LVNI_SELECTED) : -1;
    // Without the list window, a selected row inside m_serverList or a path, nothing starts and
    // Download stays enabled.
    if (chosen < 0 || chosen >= int(m_serverList.size()) || m_path.empty()) return;
    m_server = size_t(chosen);
    // Each attempt starts with the package itself, not its signature.
    m_fetchingSignature = false;
    Fetch();
    m_btnDownload.EnableWindow(FALSE);
    m_downloading = true;
    RepaintStatus();
}

void DlgDownload::Fetch() {
    const DownloadServer& server = m_serverList[m_server];
    // The signature is the same path with ".sig" added, saved to GetSignatureFile; the single-file
    // downloader takes the full address, the queue takes host and path apart.
    const std::string path = m_fetchingSignature ? m_path + ".sig" : m_path;
    const std::string file = m_fetchingSignature ? GetSignatureFile() : std::string(GetLocalFile());
    if (m_single)
        m_backend->RunSingle(server.prefix + path, file, m_hWnd, WM_HALL_DOWNLOAD);
    else
        m_backend->Append(server.host, path, file, m_hWnd, WM_HALL_DOWNLOAD);
}

void DlgDownload::Failed(const char* utf8Message) {
    m_downloading = false;
    m_btnDownload.EnableWindow(TRUE);
    ShowMessage(Gbk(utf8Message));
    // With a game id, the web page for that game's client is also opened as another way to get it.
    if (m_gameId)
        OpenAddress(ServiceHostUrl("/jump/GameClient.aspx?sort=" + std::to_string(GetHallConfig()->nDefaultSort) +
                                   "&part=41&userid=0&nameid=" + std::to_string(m_gameId)));
}

void DlgDownload::OnDownloadMessage(WPARAM code, LPARAM value) {
    const uint32 v = uint32(value);
    char text[128];
    switch (code) {
    case Ostrel3::DownloadFile::DOWNLOAD_FILESIZE:
        // A 3,000,000-byte file shows "0 / 2929K".
        m_total = v;
        std::snprintf(text, sizeof text, "0 / %uK", m_total / 1024);
        m_progressText = text;
        break;
    case Ostrel3::DownloadFile::DOWNLOAD_PROGRESS:
        // Progress at or past the total is ignored, which also covers a total of 0; 1,500,000 of
        // 3,000,000 gives 50.
        if (v >= m_total) return;
        // In 64 bits: a 32-bit product overflows above about 21 MB.
        m_percent = int(uint64_t(v) * 100 / m_total);
        if (m_progress.m_hWnd) m_progress.SetPos(m_percent);
        std::snprintf(text, sizeof text, "%s%uK / %uK \n", Gbk("进度: ").c_str(), v / 1024, m_total / 1024);
        m_progressText = text;
        break;
    case Ostrel3::DownloadFile::DOWNLOAD_FINISHED:
        if (m_withSignature && !m_fetchingSignature) {
            // The package is only of use with its signature beside it.
            m_fetchingSignature = true;
            Fetch();
            break;
        }
        // Only here does the dialog end with IDOK, after the package and, when required, its
        // signature; it returns without a repaint because the dialog is closing.
        m_downloading = false;
        m_btnDownload.EnableWindow(TRUE);
        m_percent = 100;
        EndDialog(IDOK);
        return;
    case Ostrel3::DownloadFile::DOWNLOAD_FAILED:
        Failed("当前服务器无法下载,您可以尝试其他服务器或通过网页下载游戏客户端");
        break;
    case Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS:
        if (m_single) {
            // The single-file downloader has no such answer to give; should it
            // come anyway, it is a failure, not another round.
            Failed("当前服务器无法下载,您可以尝试其他服务器或通过网页下载游戏客户端");
            break;
        }
        // The queue could not give a status, so this fetch and every later one go through the
        // single-file downloader.
        Debug("%s", Gbk("Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS 采用原始下载方式尝试...").c_str());
        m_single = true;
        Fetch();
        break;
    case Ostrel3::DownloadFile::DOWNLOAD_REPLACEFAIL:
        Failed("原始文件无法删除，您可以尝试通过网页下载游戏客户端");
        break;
    default:
        // Other codes change nothing and cause no repaint.
        return;
    }
    RepaintStatus();
}

void DlgDownload::RepaintStatus() {
    if (m_hWnd) {
        // The status area covers both text lines, at y 220 and 236.
        CRect status(20, 220, 254, 250);
        InvalidateRect(&status);
    }
}

void DlgDownload::OnCancel() {
    // The Cancel button is routed here as well, so both ways stop a running transfer before the
    // dialog ends.
    if (m_backend && m_downloading) {
        if (m_single)
            m_backend->ExitSingle();
        else
            m_backend->Remove(m_hWnd);
    }
    m_downloading = false;
    CDialog::OnCancel();
}

LRESULT DlgDownload::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        m_font.CreateFontW();
        if (!m_servers.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_SMALLICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                              CRect(20, 40, 254, 208), this, kIdServers))
            return -1;
        m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
        CBitmap icon;
        // A missing server picture leaves the list without an icon; the picture is keyed on
        // magenta.
        if (HBITMAP picture = static_cast<HBITMAP>(::LoadImageW(nullptr, u"common\\server.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE))) {
            icon.Attach(picture);
            m_images.Add(&icon, RGB(255, 0, 255));
        }
        m_servers.SetImageList(&m_images, LVSIL_SMALL);
        const HallConfig* config = GetHallConfig();
        for (int i = 0; i < config->GetDownServerCount(); ++i) {
            const HallServerEntry* entry = config->GetDownServer(i);
            // List rows and m_serverList are filled in the same loop, so a row index is also the
            // server index StartDownload uses.
            m_serverList.push_back(DownloadServerFrom(entry->szServerCName, entry->szServerIP));
            m_servers.InsertItem(i, platform::GbkToUtf16(entry->szServerCName).c_str(), 0);
        }
        // The first server starts selected, so Download works without a click.
        if (!m_serverList.empty()) m_servers.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (!m_progress.CreateProgCtrl("common\\progress.bmp", WS_CHILD | WS_VISIBLE, 20, 252, this, kIdProgress))
            return -1;
        m_progress.SetRange(0, 100);
        if (!m_btnDownload.LoadButton("common\\button.bmp", 66, 280, this, kIdDownload, GetThemeColor(), kKey, 1))
            return -1;
        m_btnDownload.SetBtnText(Gbk("下载").c_str());
        if (!m_btnCancel.LoadButton("common\\button.bmp", 134, 280, this, kIdCancel, GetThemeColor(), kKey, 1)) return -1;
        m_btnCancel.SetBtnText(Gbk("取消").c_str());
        FitWindow(this, 272, 324);
        SetDefaultButton(kIdDownload);
        return 0;
    }
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        // Status text appears only during a transfer or once there is progress text to show.
        if (m_downloading || !m_progressText.empty()) {
            m_font.DrawTextW(&dc, Gbk("正在下载:").c_str(), 20, 220, 0);
            m_font.DrawTextW(&dc, m_name.c_str(), 80, 220, 0);
            m_font.DrawTextW(&dc, m_progressText.c_str(), 20, 236, 0);
        }
        return 0;
    }
    case WM_HALL_DOWNLOAD:
        OnDownloadMessage(wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == kIdDownload) {
            StartDownload();
            return 0;
        }
        if (LOWORD(wParam) == kIdCancel) {
            OnCancel();
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

int RunDownloadDialog(ZThreadSystem* system, CWnd* parent, const char* path, const char* name, int gameId, bool patch) {
    // An empty path returns 0 without showing the dialog; 1 means the download, with its signature
    // when asked for, finished.
    if (!path || !path[0]) return 0;
    DlgDownload dialog(system, parent, GetHallConfig()->dwThemeColor);
    dialog.SetItem(path, name);
    dialog.SetGameId(gameId);
    dialog.SetPatch(patch);
    return dialog.DoModal() == IDOK ? 1 : 0;
}
