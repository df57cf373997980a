// The download dialog: fetches a game package or the lobby's patch, and
// the signature beside it, from a chosen download server with progress. It queues the download with the
// process's downloader; a server answering with an unexpected status is
// tried once more with the single-file downloader, and a failure offers
// the download web page.
#pragma once

#include "HallMessages.h"

#include "Base/ZType.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODProgCtrl.h"

#include <memory>
#include <string>
#include <vector>

class ZThreadSystem;

constexpr unsigned kDownloadTaskId = 1009;

// What the dialog downloads with; the default one is the engine's.
class DownloadBackend {
public:
    virtual ~DownloadBackend() = default;
    // Queues http://host/path into `file`, reporting to `window`.
    virtual void Append(const std::string& host, const std::string& path, const std::string& file, HWND window,
                        UINT message) = 0;
    virtual void Remove(HWND window) = 0;
    // The single-file downloader: `url` into `file`.
    virtual bool RunSingle(const std::string& url, const std::string& file, HWND window, UINT message) = 0;
    // Stops it and deletes its partial file.
    virtual void ExitSingle() = 0;
};
std::unique_ptr<DownloadBackend> MakeEngineDownloadBackend(ZThreadSystem* system);

// A download server's address prefix ("http://..." added to a bare host)
// and the host the queued downloader connects to (the prefix without its
// scheme, cut at the first '/').
struct DownloadServer {
    std::string name;
    std::string prefix;
    std::string host;
};
DownloadServer DownloadServerFrom(const char* name, const char* address);

class DlgDownload : public COD::CODDialog {
public:
    enum : UINT { kIdDownload = 33, kIdCancel = 34, kIdProgress = 35, kIdServers = 36 };

    DlgDownload(ZThreadSystem* system, CWnd* parent, DWORD theme);
    ~DlgDownload() override;

    // The item's address path and display name (the caption too).
    void SetItem(const char* path, const char* name);
    void SetGameId(int id) { m_gameId = id; }
    void SetPatch(bool patch) { m_patch = patch; }
    void SetBackend(std::unique_ptr<DownloadBackend> backend) { m_backend = std::move(backend); }

    // Also fetch "<path>.sig" into "<file>.sig" before answering OK (on by
    // default: what the package runs is checked against it).
    void SetWithSignature(bool with) { m_withSignature = with; }

    const char* GetLocalFile() const { return m_patch ? "hallpack.zip" : "setup.exe"; }
    std::string GetSignatureFile() const { return std::string(GetLocalFile()) + ".sig"; }
    bool IsDownloading() const { return m_downloading; }
    int GetPercent() const { return m_percent; }
    const std::string& GetProgressText() const { return m_progressText; }

    void OnCancel() override;
    void OnOK() override {}

    // Starts the download from the selected server ("下载").
    void StartDownload();
    // One report of the downloader.
    void OnDownloadMessage(WPARAM code, LPARAM value);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void ShowMessage(const std::string& text);
    virtual void OpenAddress(const std::string& url);

private:
    void Fetch();
    void Failed(const char* utf8Message);
    void RepaintStatus();

    ZThreadSystem* m_system;
    std::unique_ptr<DownloadBackend> m_backend;
    std::string m_path;
    std::string m_name;
    std::string m_progressText;
    uint32 m_total = 0;
    int m_percent = 0;
    bool m_downloading = false;
    bool m_patch = false;
    bool m_single = false;
    int m_gameId = 0;
    bool m_withSignature = true;
    bool m_fetchingSignature = false;
    size_t m_server = 0;
    CListCtrl m_servers;
    CImageList m_images;
    COD::CODProgCtrl m_progress;
    COD::CODNormalButton m_btnDownload;
    COD::CODNormalButton m_btnCancel;
    COD::CODFont m_font;
    std::vector<DownloadServer> m_serverList;
};

// Runs the download dialog for an item; 1 when the package arrived, else 0
// (at once for an empty path).
int RunDownloadDialog(ZThreadSystem* system, CWnd* parent, const char* path, const char* name, int gameId, bool patch);
