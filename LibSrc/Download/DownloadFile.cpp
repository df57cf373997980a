#include "Download/DownloadFile.h"

#include "Base/ZDebug.h"
#include "Download/DownloadCommon.h"
#include "Download/DownloadResume.h"
#include "platform/File.h"
#include "platform/Message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Ostrel3 {

namespace {

// The session of the queued downloader, process-wide as the callers expect
// (IsOpenSession, CloseSession).
std::mutex s_sessionMutex;
std::atomic<HINTERNET> s_session{nullptr};
// The object the Internet library's callback reports to.
std::atomic<DownloadFile*> s_instance{nullptr};

// Read size per call: larger than a packet, so a big file does not cost a
// wake-up per 512 bytes; progress keeps its own 10,240-byte rule.
constexpr DWORD kBlockSize = 64 * 1024;

constexpr DWORD kConnectContext = 1;
constexpr DWORD kRequestContext = 2;

// "name" or "name:port" (the port is for servers off port 80, tests among them).
bool SplitHost(const char* host, char* name, size_t nameSize, INTERNET_PORT* port) {
    const char* colon = std::strchr(host, ':');
    size_t length = colon ? static_cast<size_t>(colon - host) : std::strlen(host);
    if (length == 0 || length >= nameSize) return false;
    std::memcpy(name, host, length);
    name[length] = '\0';
    *port = INTERNET_DEFAULT_HTTP_PORT;
    if (!colon) return true;
    uint32 value = 0;
    if (!DownloadParseSize(colon + 1, &value) || value == 0 || value > 65535 || colon[1] == ' ')
        return false;
    *port = static_cast<INTERNET_PORT>(value);
    return true;
}

// "bytes first-last/total" continuing exactly at `offset` of a file of `total` bytes.
bool ContentRangeContinues(const char* text, uint32 offset, uint32 total) {
    unsigned long long first = 0, last = 0, whole = 0;
    char tail = 0;
    if (std::sscanf(text, "bytes %llu-%llu/%llu%c", &first, &last, &whole, &tail) != 3) return false;
    return first == offset && whole == total && last + 1 == whole;
}

}  // namespace

DownloadFile& DownloadFile::Instance() {
    static DownloadFile instance;
    return instance;
}

DownloadFile::DownloadFile() : m_block(new char[kBlockSize]) {
    m_connectCreated.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    m_requestCreated.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    m_requestComplete.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    m_cancel.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    s_instance = this;
    OpenSession();
}

DownloadFile::~DownloadFile() {
    Shutdown();
    s_instance = nullptr;
    CloseSession();
}

void DownloadFile::Shutdown() {
    StopAndJoin();
    ZAutoLock lock(m_lock);
    m_tasks.clear();
    m_running = false;
}

bool DownloadFile::OpenSession() {
    std::lock_guard<std::mutex> lock(s_sessionMutex);
    if (s_session) return true;
    HINTERNET session = InternetOpenA(DOWNLOAD_USER_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                      nullptr, INTERNET_FLAG_ASYNC);
    if (!session) {
        ZRet(ZFAIL, "DownloadFile::OpenSession() InternetOpen fail!");
        return false;
    }
    InternetSetStatusCallback(session, &DownloadFile::StatusCallback);
    s_session = session;
    return true;
}

bool DownloadFile::IsOpenSession() { return s_session.load() != nullptr; }

void DownloadFile::CloseSession() {
    std::lock_guard<std::mutex> lock(s_sessionMutex);
    if (HINTERNET session = s_session.exchange(nullptr)) InternetCloseHandle(session);
}

bool DownloadFile::IsRunning() { return m_running; }

void DownloadFile::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    DownloadFile* self = s_instance.load();
    if (!self) return;
    if (context == kConnectContext && status == INTERNET_STATUS_HANDLE_CREATED) {
        SetEvent(self->m_connectCreated.get());
    } else if (context == kRequestContext && status == INTERNET_STATUS_HANDLE_CREATED) {
        SetEvent(self->m_requestCreated.get());
    } else if (context == kRequestContext && status == INTERNET_STATUS_RESPONSE_RECEIVED && info) {
        DWORD bytes = 0;
        std::memcpy(&bytes, info, sizeof(bytes));
        if (bytes == 0) self->m_endOfData = true;
    } else if (context == kRequestContext && status == INTERNET_STATUS_REQUEST_COMPLETE && info) {
        INTERNET_ASYNC_RESULT result;
        std::memcpy(&result, info, sizeof(result));
        Debug("pAsyncRes->dwResult = %d, pAsyncRes->dwError = %d", static_cast<int>(result.dwResult),
              static_cast<int>(result.dwError));
        self->m_completeResult = result.dwResult;
        self->m_completeError = result.dwError;
        SetEvent(self->m_requestComplete.get());
    }
}

void DownloadFile::Task_Append(unsigned id, const char* host, const char* url, const char* packname,
                               HWND window, unsigned long message, bool resume, uint32 maxSize) {
    if (!DownloadTextFits(host, DOWNLOAD_HOST_MAX) || !DownloadTextFits(url, DOWNLOAD_URL_MAX) ||
        !DownloadTextFits(packname, DOWNLOAD_PACKNAME_MAX) || !DownloadLocalNameIsSafe(packname)) {
        Debug("DownloadFile::Task_Append(%u) refused: host, url or file name missing or too long", id);
        if (window) PostMessageW(window, static_cast<UINT>(message), DOWNLOAD_FAILED, id);
        return;
    }
    DownloadTask task;
    task.dwTaskID = id;
    task.bResume = resume;
    std::strcpy(task.szHost, host);
    std::strcpy(task.szURL, url);
    std::strcpy(task.szPackName, packname);
    task.hWnd = window;
    task.dwMessage = message;
    task.dwMaxSize = maxSize;
    {
        ZAutoLock lock(m_lock);
        m_tasks.push_back(task);
    }
    WakeUp();
}

void DownloadFile::Task_Delete(unsigned id, HWND window) {
    ZAutoLock lock(m_lock);
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const DownloadTask& t) {
        return t.dwTaskID == id && t.hWnd == window;
    });
    if (it != m_tasks.end()) m_tasks.erase(it);
    if (m_running && m_current.dwTaskID == id && m_current.hWnd == window) SetEvent(m_cancel.get());
}

void DownloadFile::Post(unsigned code, uint32 value) {
    if (m_current.hWnd)
        PostMessageW(m_current.hWnd, static_cast<UINT>(m_current.dwMessage), code, value);
}

void DownloadFile::Fail() { m_failed = true; }

void DownloadFile::DropPartial() {
    DeleteFileA(DownloadTempName(m_current.szPackName).c_str());
    if (m_current.bResume) {
        DownloadTask probe = m_current;
        if (ReadResumeFile(&probe)) DeleteResumeFile();
    }
}

void DownloadFile::ResetDownload() {
    // Closing a request stops its transfer and waits for it, so no late
    // completion can reach the events or the read block of the next task.
    m_request.reset();
    m_connect.reset();
    ResetEvent(m_connectCreated.get());
    ResetEvent(m_requestCreated.get());
    ResetEvent(m_requestComplete.get());
    m_endOfData = false;
    m_range = false;
    Debug("RESETDOWNLOAD");
}

void DownloadFile::StopWorker() {
    ResetDownload();
    ZAutoLock lock(m_lock);
    m_tasks.clear();
    m_running = false;
}

DownloadFile::Step DownloadFile::WaitStep(HANDLE event, DWORD ms) {
    // The step's event, the cancel event, then the exit events (the thread
    // system's is missing when the worker runs without one).
    HANDLE handles[4] = {event, m_cancel.get(), GetExitEvent(), GetThreadSystemExitEvent()};
    DWORD count = handles[3] ? 4 : 3;
    DWORD r = WaitForMultipleObjects(count, handles, FALSE, ms);
    if (r == WAIT_OBJECT_0) return Step::Go;
    if (r == WAIT_OBJECT_0 + 1) return Step::Next;  // cancelled: nothing is posted
    if (r >= WAIT_OBJECT_0 + 2 && r < WAIT_OBJECT_0 + count) return Step::Stop;
    if (r == WAIT_TIMEOUT) {
        Fail();
        return Step::Next;
    }
    Debug("EventAnilysis failed, Unknown ret code()=%d\n, lasterror=%d", static_cast<int>(r),
          static_cast<int>(GetLastError()));
    Fail();
    return Step::Next;
}

int32 DownloadFile::Run(void*) {
    for (;;) {
        bool haveTask = false;
        {
            ZAutoLock lock(m_lock);
            if (m_tasks.empty()) {
                m_running = false;
                // Reset under the lock: a task appended after this point sets
                // the event again, so its wake-up is never lost.
                ResetEvent(GetWakeEvent());
            } else {
                m_running = true;
                m_current = m_tasks.front();
                m_tasks.pop_front();
                ResetEvent(m_cancel.get());
                haveTask = true;
            }
        }
        if (!haveTask) {
            if (ICanExit()) break;
            HANDLE handles[3] = {GetWakeEvent(), GetExitEvent(), GetThreadSystemExitEvent()};
            WaitForMultipleObjects(handles[2] ? 3 : 2, handles, FALSE, INFINITE);
            if (ICanExit()) break;
            continue;
        }
        m_failed = false;
        const Step step = RunTask();
        if (m_failed) Post(DOWNLOAD_FAILED, m_current.dwTaskID);
        if (step == Step::Stop || ICanExit()) break;
    }
    StopWorker();
    CleanUp();
    return 0;
}

DownloadFile::Step DownloadFile::RequestAndCheck(bool* continued) {
    DownloadTask& task = m_current;
    const std::string temp = DownloadTempName(task.szPackName);

    // A record of this very download, and a temporary file that still holds
    // the bytes it says are done, lets the transfer go on where it stopped.
    bool matched = false;
    if (task.bResume && ReadResumeFile(&task)) {
        int64 have = DownloadFileSize(temp);
        matched = have >= static_cast<int64>(task.dwDownSize) &&
                  have <= static_cast<int64>(task.dwPackSize);
    }
    if (!matched) {
        task.dwPackSize = 0;
        task.dwDownSize = 0;
        task.szLastModified[0] = '\0';
    }

    // A 304 asks once more with a range; a range answer that does not fit
    // starts over once. More rounds than that mean a confused server.
    for (int round = 0; round < 4; ++round) {
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
        if (task.bResume) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
        m_request.reset(HttpOpenRequestA(m_connect.get(), "GET", task.szURL, nullptr, nullptr, nullptr, flags,
                                         kRequestContext));
        if (!m_request) {
            Debug("HttpOpenRequest failed, GetLastError()=%d\n", static_cast<int>(GetLastError()));
            Fail();
            return Step::Next;
        }
        if (matched) {
            char header[DOWNLOAD_LASTMODIFIED_SIZE + 32];
            if (m_range)
                _format_str(header, sizeof(header), "Range:bytes=%u-\r\n", task.dwDownSize);
            else
                _format_str(header, sizeof(header), "If-modified-since:%s\r\n", task.szLastModified);
            HttpAddRequestHeadersA(m_request.get(), header, static_cast<DWORD>(-1),
                                   HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
        }
        ResetEvent(m_requestComplete.get());
        if (!HttpSendRequestA(m_request.get(), nullptr, 0, nullptr, 0)) {
            DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                Debug("HttpSendRequest failed, GetLastError()=%d\n", static_cast<int>(error));
                Fail();
                return Step::Next;
            }
            Step step = WaitStep(m_requestComplete.get(), REQUEST_WAIT_MS);
            if (step != Step::Go) return step;
            if (!m_completeResult) {
                // Refused or broken connection: the task fails, the queue goes on.
                Debug("HttpSendRequest failed, GetLastError()=%d\n",
                      static_cast<int>(m_completeError.load()));
                Fail();
                return Step::Next;
            }
        }

        DWORD status = 0, size = sizeof(status);
        if (!HttpQueryInfoA(m_request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                            nullptr)) {
            Debug("HttpQueryInfo [HTTP_QUERY_STATUS_CODE] failed, error(%d)",
                  static_cast<int>(GetLastError()));
            Fail();
            return Step::Next;
        }
        Debug("download host=%s, url=%s, statuscode=%d", task.szHost, task.szURL,
              static_cast<int>(status));

        if (status == HTTP_STATUS_OK) {
            m_range = false;  // a whole answer, also when a range was asked for
            task.dwDownSize = 0;
            m_received = 0;
            if (task.bResume) {
                char text[DOWNLOAD_RESUME_LASTMODIFIED_MAX + 1] = {};
                DWORD length = sizeof(text);
                std::memset(task.szLastModified, 0, sizeof(task.szLastModified));
                if (HttpQueryInfoA(m_request.get(), HTTP_QUERY_LAST_MODIFIED, text, &length, nullptr))
                    std::memcpy(task.szLastModified, text, length);
                else
                    Debug("HttpQueryInfo[HTTP_QUERY_LAST_MODIFIED] failed!\n");
            }
            *continued = false;
            return Step::Go;
        }
        if (status == HTTP_STATUS_PARTIAL_CONTENT) {
            char range[96] = "Content-Range";
            DWORD length = sizeof(range);
            if (matched && m_range &&
                HttpQueryInfoA(m_request.get(), HTTP_QUERY_CUSTOM, range, &length, nullptr) &&
                ContentRangeContinues(range, task.dwDownSize, task.dwPackSize)) {
                m_received = task.dwDownSize;
                *continued = true;
                return Step::Go;
            }
            // Not where the record says: fetch the whole file instead.
            Debug("download host=%s, url=%s: range answer does not continue at %u, starting over",
                  task.szHost, task.szURL, task.dwDownSize);
            matched = false;
            m_range = false;
            task.dwPackSize = 0;
            task.dwDownSize = 0;
            task.szLastModified[0] = '\0';
            m_request.reset();
            continue;
        }
        if (status == HTTP_STATUS_NOT_MODIFIED && matched && !m_range) {
            BOOL closed = InternetCloseHandle(m_request.release());
            if (!closed) {
                Fail();
                return Step::Next;
            }
            m_range = true;
            continue;
        }
        Post(DOWNLOAD_UNKNOWNSTATUS, task.dwTaskID);
        Debug("HttpQueryInfo [HTTP_QUERY_STATUS_CODE] unknown code %d, error(%d)",
              static_cast<int>(status), static_cast<int>(GetLastError()));
        return Step::Next;
    }
    Debug("download host=%s, url=%s: too many rounds with the server", task.szHost, task.szURL);
    Fail();
    return Step::Next;
}

DownloadFile::Step DownloadFile::ReadBody(DownloadTempFile& file) {
    DownloadTask& task = m_current;
    for (;;) {
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = m_block.get();
        buffers.dwBufferLength = kBlockSize;
        if (!InternetReadFileExA(m_request.get(), &buffers, IRF_ASYNC, kRequestContext)) {
            DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                Fail();
                Debug("InternetReadFileEx failed, error (%d)\n", static_cast<int>(error));
                return Step::Next;
            }
            Step step = WaitStep(m_requestComplete.get(), READ_WAIT_MS);
            if (step != Step::Go) {
                if (step == Step::Next)
                    Debug("InternetReadFileEx EAret == NEXT retCode=%d!!!", static_cast<int>(step));
                // Closing the request ends the read that is still pending
                // before anything else uses the block it would fill, and
                // before this frame (which holds the length it would set)
                // is gone; also when the thread is told to stop.
                m_request.reset();
                return step;
            }
            if (!m_completeResult) {
                Fail();
                Debug("InternetReadFileEx failed, error (%d)\n",
                      static_cast<int>(m_completeError.load()));
                return Step::Next;
            }
            Debug("ERROR_IO_PENDING ok, InetBuff.dwBufferLength = %d",
                  static_cast<int>(buffers.dwBufferLength));
        }
        if (WaitForSingleObject(m_cancel.get(), 0) == WAIT_OBJECT_0) {
            Debug("user cancel!");
            return Step::Next;
        }
        if (ICanExit()) return Step::Stop;

        DWORD got = buffers.dwBufferLength;
        if (got == 0) {
            m_endOfData = true;
            return Step::Go;
        }
        if (static_cast<uint64>(m_received) + got > task.dwPackSize) {
            Debug("point(%u) != m_NodeCurrent.dwPackSize(%u)\n", m_received + got, task.dwPackSize);
            Fail();
            return Step::Next;
        }
        if (!file.Write(m_block.get(), got)) {
            Debug("write %s.dl failed, lasterror(%d)", task.szPackName,
                  static_cast<int>(GetLastError()));
            Fail();
            return Step::Next;
        }
        m_received += got;
        if (static_cast<uint64>(m_received) >= static_cast<uint64>(task.dwDownSize) + PROGRESS_STEP) {
            task.dwDownSize = m_received;
            if (task.bResume) WriteResumeFile(task);
            Post(DOWNLOAD_PROGRESS, m_received);
        }
    }
}

DownloadFile::Step DownloadFile::RunTask() {
    ResetDownload();
    DownloadTask& task = m_current;
    if (!s_session && !OpenSession()) {
        Fail();
        return Step::Next;
    }
    char name[DOWNLOAD_HOST_MAX + 1];
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    if (!SplitHost(task.szHost, name, sizeof(name), &port)) {
        Debug("InternetConnect failed, bad host %s\n", task.szHost);
        Fail();
        return Step::Next;
    }
    m_connect.reset(InternetConnectA(
        s_session, name, port, nullptr, nullptr, INTERNET_SERVICE_HTTP,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, kConnectContext));
    if (!m_connect) {
        Debug("InternetConnect failed, GetLastError()=%d\n", static_cast<int>(GetLastError()));
        Fail();
        return Step::Next;
    }

    bool continued = false;
    Step step = RequestAndCheck(&continued);
    if (step != Step::Go) return step;

    if (!m_range) {
        char text[33] = {};
        DWORD length = sizeof(text);
        if (!HttpQueryInfoA(m_request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr) ||
            !DownloadParseSize(text, &task.dwPackSize)) {
            Debug("HttpQueryInfo [HTTP_QUERY_CONTENT_LENGTH] failed, error(%d)",
                  static_cast<int>(GetLastError()));
            Fail();
            return Step::Next;
        }
    }
    if (task.hWnd && task.dwMessage) Post(DOWNLOAD_FILESIZE, task.dwPackSize);

    const std::string temp = DownloadTempName(task.szPackName);
    // What the server announces bounds the transfer (a longer body fails),
    // so checking the announcement bounds the disk the task can use.
    if (!DownloadSizeAllowed(temp, task.dwPackSize, continued ? task.dwDownSize : 0,
                             task.dwMaxSize)) {
        Fail();
        DropPartial();
        return Step::Next;
    }
    DownloadTempFile file;
    // A fresh download empties whatever an older attempt left in the file.
    DWORD error = continued ? file.OpenAt(temp, task.dwDownSize) : file.OpenFresh(temp);
    if (error) {
        Debug("cannot open file temp.dat, lasterror(%d)", static_cast<int>(error));
        Fail();
        return Step::Next;
    }
    step = ReadBody(file);
    file.Close();
    if (step != Step::Go) {
        // Failed, cancelled or stopped: only a task that resumes has a use
        // for what it got so far.
        if (!task.bResume) DeleteFileA(temp.c_str());
        return step;
    }

    if (m_received != task.dwPackSize) {
        Debug("point(%d) != m_NodeCurrent.dwPackSize(%d)\n", static_cast<int>(m_received),
              static_cast<int>(task.dwPackSize));
        Fail();
        if (!task.bResume) DeleteFileA(temp.c_str());
        return Step::Next;
    }
    // The old target stays whole until the new file takes its place; a
    // target in use is reported, and no other program is touched.
    error = DownloadReplaceTarget(temp, task.szPackName);
    if (error) {
        Debug("DeleteFile(%s) failed, error(%d)\n", task.szPackName, static_cast<int>(error));
        Post(DOWNLOAD_REPLACEFAIL, task.dwTaskID);
        return Step::Next;
    }
    if (task.bResume) {
        DownloadTask probe = task;
        if (ReadResumeFile(&probe)) DeleteResumeFile();
    }
    Post(DOWNLOAD_FINISHED, task.dwTaskID);
    return Step::Next;
}

}  // namespace Ostrel3
