// The installer download dialog ("游戏大厅自动下载安装"), with its picture
// (bitmap 202, the control's own resource in "res/skellan" beside the
// driver) and OK and Cancel drawn as gradient buttons: the user picks
// one of two download servers, the installer is fetched on a worker thread
// (OK disabled meanwhile; a confirmed Cancel stops it and deletes the
// partial file), checked (see SetupDownload.h) and run by its full path on
// another worker, whose exit code decides between "已经安装完成" and a
// failure box. Progress counts bytes in 64 bits; speed and remaining time
// are shown only when they can be computed.
//
// The download base is the registry store's HKCU "Software\KestovaII\Skellan"
// value "DownloadBase" (http or https; certificates are checked); the key
// is "keys/update.pub" beside `skellan`.
#pragma once

#include "SkellanApi.h"

#include "GradientButton.h"
#include "ServerList.h"
#include "SetupDownload.h"

#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace skellan {

class SKELLAN_API CDlgMain {
public:
    explicit CDlgMain(std::string programDir);
    ~CDlgMain();
    CDlgMain(const CDlgMain&) = delete;
    CDlgMain& operator=(const CDlgMain&) = delete;

    void SetServerList(const std::string& list) { m_listText = list; }

    // Runs the dialog until it ends; IDOK after an installation, else IDCANCEL.
    int DoModal();

    // For tests and DoModal: makes the window (false when the dialog does
    // not initialise, after its box), and whether it has ended.
    bool Create();
    bool Ended() const { return m_ended; }
    HWND Hwnd() const { return m_hwnd; }
    HWND Control(UINT id) const;
    int Chosen() const { return m_chosen; }
    int InstallCounter() const { return m_counter; }
    const std::u16string& Status() const { return m_status; }
    const std::string& DownloadFolder() const { return m_folder; }
    bool Busy() const { return m_downloading || m_installing; }

    // The dialog's handlers, by message.
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void OnOk();
    void OnCancel();
    void OnListClick();
    void OnDownloaded(DownloadResult result);
    void OnInstallerEnded(DWORD code, bool started);
    void OnTimer(UINT_PTR id);
    void Paint();
    void End(int result);
    void Mark(int row);
    void StopWorkers();

    std::string m_programDir;
    std::string m_listText;
    ServerList m_servers;
    std::string m_base;
    std::string m_folder;
    HWND m_hwnd = nullptr;
    HWND m_controls[5] = {};  // 201 to 205
    HFONT m_font = nullptr;
    HBITMAP m_picture = nullptr;  // bitmap 202
    int m_chosen = 100;
    std::u16string m_status;
    std::u16string m_doneText = u"0 KB", m_totalText = u"1 KB", m_leftText = u"0 s", m_speedText = u"0 kb/s";
    uint64_t m_lastTick = 0;
    std::unique_ptr<SetupDownload> m_download;
    std::thread m_downloadThread;
    std::thread m_installThread;
    HANDLE m_stopInstall = nullptr;  // set: the installer is no longer waited for
    bool m_downloading = false;
    bool m_installing = false;
    bool m_ended = false;
    int m_result = 2;
    std::atomic<int> m_counter{0};
    std::atomic<DWORD> m_exitCode{0};
};

}  // namespace skellan
