// The process-wide queued downloader.
//
// One engine thread takes download tasks in the order they were queued and
// fetches each over HTTP (port 80 unless the host names one as "name:port")
// into "<target>.dl", then puts that file in place of the target. Size,
// progress and outcome are posted to the window that queued the task
// (codes in DownloadTypes.h). A task queued with `resume` keeps its place in
// "resume_pirsk.dat" in the current directory: the next attempt for the same
// host, path and target asks the server whether the file changed
// (If-Modified-Since) and, when it did not, fetches only the rest (Range).
//
// Every wait of the worker also waits for the thread system's and its own
// exit event, so shutting down ends it within one wait; time-outs are
// measured on the platform clock.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZLock.h"
#include "Base/ZThread.h"
#include "Download/DownloadTypes.h"
#include "platform/Handles.h"
#include "platform/Kernel.h"
#include "platform/WinInet.h"

#include <atomic>
#include <deque>
#include <memory>

namespace Ostrel3 {

class DownloadTempFile;

class OSTREL_API DownloadFile : public ZThread {
public:
    enum : unsigned {
        DOWNLOAD_FILESIZE = ::DOWNLOAD_FILESIZE,
        DOWNLOAD_PROGRESS = ::DOWNLOAD_PROGRESS,
        DOWNLOAD_FINISHED = ::DOWNLOAD_FINISHED,
        DOWNLOAD_BEGIN = ::DOWNLOAD_BEGIN,
        DOWNLOAD_FAILED = ::DOWNLOAD_FAILED,
        DOWNLOAD_UNKNOWNSTATUS = 32,
        DOWNLOAD_REPLACEFAIL = ::DOWNLOAD_REPLACEFAIL,
    };

    // Time limits of the worker's waits, in platform-clock milliseconds.
    static constexpr DWORD REQUEST_WAIT_MS = 10000;  // for the answer to a request
    static constexpr DWORD READ_WAIT_MS = 20000;     // for each block of the body
    // Progress is posted (and the resume record written) after this many bytes.
    static constexpr uint32 PROGRESS_STEP = 10240;

    // The one downloader, made on first use. The owner gives it its thread
    // system and starts it: SetThreadSystem(&system); CreateThread(0, 0, 0, 0).
    static DownloadFile& Instance();

    // Stops the worker and waits for it; the destructor does too. The program
    // calls it before its thread system goes and before static destruction.
    void Shutdown();

    // Queues a download of http://host/url into `packname` (relative to the
    // current directory). Texts over their limits (DOWNLOAD_*_MAX), empty
    // texts, and target names that are absolute or climb with ".." are
    // refused: DOWNLOAD_FAILED is posted at once and nothing is queued.
    // A file announced larger than `maxSize` bytes, or larger than the room
    // left on the target's file system, fails with DOWNLOAD_FAILED before
    // anything is written, and its partial file (and resume record) goes.
    void Task_Append(unsigned id, const char* host, const char* url, const char* packname,
                     HWND window, unsigned long message, bool resume,
                     uint32 maxSize = DOWNLOAD_DEFAULT_MAX_SIZE);
    // Removes the first queued task with this id queued by `window`; when the
    // running task is that one, cancels it at its next wait or read, and no
    // completion code is posted for it. Task ids are the caller's own: the
    // same id of another window is left alone. A cancelled task that does
    // not resume deletes its partial file; one that resumes keeps it for
    // the next attempt, as its resume record expects.
    void Task_Delete(unsigned id, HWND window);

    bool IsRunning();
    static bool IsOpenSession();
    static void CloseSession();

    int32 Run(void* arg) override;
    ~DownloadFile() override;

private:
    DownloadFile();
    virtual void ChangeState(unsigned long, unsigned long) {}

    enum class Step { Go, Next, Stop };

    Step RunTask();
    Step RequestAndCheck(bool* continued);
    Step ReadBody(DownloadTempFile& file);
    Step WaitStep(HANDLE event, DWORD ms);
    void ResetDownload();
    void StopWorker();
    void Post(unsigned code, uint32 value);
    // Marks the current task failed; the failure is posted once the task has
    // cleaned up after itself, so a window told of it finds no partial file.
    void Fail();
    // Deletes the current task's partial file, and its resume record with
    // it (a record without its file is of no use).
    void DropPartial();
    bool OpenSession();

    static void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                               DWORD infoLength);

    ZCriticalSection m_lock;
    std::deque<DownloadTask> m_tasks;
    std::atomic<bool> m_running{false};
    bool m_range = false;

    // The worker's own state (only the worker touches it).
    platform::UniqueInternet m_connect;
    platform::UniqueInternet m_request;
    platform::UniqueHandle m_connectCreated;
    platform::UniqueHandle m_requestCreated;
    platform::UniqueHandle m_requestComplete;
    platform::UniqueHandle m_cancel;  // manual-reset; set by Task_Delete
    std::atomic<bool> m_endOfData{false};
    bool m_failed = false;  // worker thread only
    std::atomic<DWORD_PTR> m_completeResult{0};
    std::atomic<DWORD> m_completeError{0};
    DownloadTask m_current;
    uint32 m_received = 0;
    std::unique_ptr<char[]> m_block;
};

}  // namespace Ostrel3
