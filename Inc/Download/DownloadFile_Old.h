// The one-shot downloader: one address (http, https or ftp) into one local
// file, on a thread of its own.
//
// It posts DOWNLOAD_FILESIZE, DOWNLOAD_BEGIN, DOWNLOAD_PROGRESS (after 10,240
// bytes or more) and DOWNLOAD_FINISHED, or DOWNLOAD_FAILED and then nothing
// more, to the window it was made for (codes in DownloadTypes.h). The data
// goes to "<local>.dl" and takes the local file's place only when complete,
// so a failed or stopped download leaves an older local file as it was;
// DOWNLOAD_REPLACEFAIL tells that the local file is in use and kept.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZThread.h"
#include "Download/DownloadTypes.h"
#include "platform/WinInet.h"

#include <atomic>
#include <mutex>

namespace Ostrel3 {

class OSTREL_API DownloadFile_Old {
public:
    // Receive time-out of the transfer, in platform-clock milliseconds.
    static constexpr DWORD RECEIVE_TIMEOUT_MS = 10000;
    // The response headers are due within this time of the request in all,
    // however slowly a server trickles them (each byte would restart the
    // receive time-out).
    static constexpr DWORD HEADERS_TIMEOUT_MS = 30000;
    // Read size per call (never past the announced size).
    static constexpr DWORD BLOCK_SIZE = 64 * 1024;

    // Opens the process's synchronous session when none is open.
    DownloadFile_Old(HWND window, unsigned long message, ZThreadSystem& system);
    // Exit.
    virtual ~DownloadFile_Old();
    DownloadFile_Old(const DownloadFile_Old&) = delete;
    DownloadFile_Old& operator=(const DownloadFile_Old&) = delete;

    // Starts downloading `url` into `localName` (each shorter than 256 bytes;
    // the local name relative, without ".."). False, with DOWNLOAD_FAILED
    // posted, when a text is refused or the thread cannot start; false
    // without a post while a download of this object is still running.
    // A file announced larger than `maxSize` bytes, or than the room left on
    // the local file system, fails with DOWNLOAD_FAILED before anything is
    // written.
    bool Run(const char* url, const char* localName, uint32 maxSize = DOWNLOAD_DEFAULT_MAX_SIZE);
    // Ends the transfer at once (a pending request or a blocked read is
    // closed), waits for the thread and deletes the partial "<local>.dl". A
    // local file that was completed stays. Nothing is posted after Exit
    // returns.
    void Exit();

    const char* GetLocalName() const { return m_local; }
    bool IsRunning() const { return m_running; }

    // The thread routine: runs the download of a non-null object; returns 0.
    static DWORD _downloadfunc(void* object);
    // The session's status callback: learns a request's handle as soon as
    // it exists (the context names the object), so Exit can close a request
    // still waiting for its answer.
    static void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                               DWORD infoLength);

private:
    virtual void ChangeState(unsigned long, unsigned long) {}

    void Download();
    void Post(unsigned code, uint32 value);
    void CloseUrl();

    std::mutex m_urlMutex;  // m_url is closed by Exit from another thread
    HINTERNET m_url = nullptr;
    uint32 m_size = 0;
    uint32 m_done = 0;
    uint32 m_maxSize = DOWNLOAD_DEFAULT_MAX_SIZE;
    HWND m_window;
    unsigned long m_message;
    ZThread m_thread;
    bool m_ready = false;
    char m_address[256] = {};
    char m_logAddress[256] = {};  // m_address with any login in it masked, for the log
    char m_local[256] = {};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_exiting{false};
};

}  // namespace Ostrel3
