#include "Download/DownloadFile_Old.h"

#include "Base/ZDebug.h"
#include "Download/DownloadCommon.h"
#include "platform/File.h"
#include "platform/Message.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace Ostrel3 {

namespace {

// The address as the log may show it: a login written into it
// ("ftp://user:password@host/...") is replaced by "***".
void MaskLogin(const char* url, char* out, size_t size) {
    std::string text(url);
    const size_t scheme = text.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = text.find_first_of("/?#", start);
    const size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) text.replace(start, at - start, "***");
    std::snprintf(out, size, "%s", text.c_str());
}

std::mutex s_sessionMutex;
HINTERNET s_session = nullptr;

HINTERNET OldSession() {
    std::lock_guard<std::mutex> lock(s_sessionMutex);
    if (!s_session) {
        s_session = InternetOpenA(DOWNLOAD_USER_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                  nullptr, 0);
        if (!s_session) ZRet(ZFAIL, "DownloadFile::OpenSession() InternetOpen fail!");
        else InternetSetStatusCallback(s_session, &DownloadFile_Old::StatusCallback);
    }
    return s_session;
}

bool StartsWithHttp(const char* url) {
    return (url[0] == 'h' || url[0] == 'H') && (url[1] == 't' || url[1] == 'T') &&
           (url[2] == 't' || url[2] == 'T') && (url[3] == 'p' || url[3] == 'P');
}

}  // namespace

DownloadFile_Old::DownloadFile_Old(HWND window, unsigned long message, ZThreadSystem& system)
    : m_window(window), m_message(message) {
    OldSession();
    m_thread.SetThreadSystem(&system);
}

DownloadFile_Old::~DownloadFile_Old() { Exit(); }

void DownloadFile_Old::Post(unsigned code, uint32 value) {
    if (m_window && !m_exiting)
        PostMessageW(m_window, static_cast<UINT>(m_message), code, value);
}

void DownloadFile_Old::StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID,
                                      DWORD) {
    // Made on the download thread inside InternetOpenUrlA, while the object
    // is alive; only that call names it as its context.
    if (status != INTERNET_STATUS_HANDLE_CREATED || !context) return;
    auto* self = reinterpret_cast<DownloadFile_Old*>(context);
    std::lock_guard<std::mutex> lock(self->m_urlMutex);
    if (self->m_exiting) {
        InternetCloseHandle(handle);  // Exit came first: end the wait now
        return;
    }
    self->m_url = handle;
}

void DownloadFile_Old::CloseUrl() {
    std::lock_guard<std::mutex> lock(m_urlMutex);
    if (m_url) InternetCloseHandle(m_url);
    m_url = nullptr;
}

bool DownloadFile_Old::Run(const char* url, const char* localName, uint32 maxSize) {
    if (m_running) return false;
    if (!url || !localName || strnlen(url, sizeof(m_address)) >= sizeof(m_address) ||
        strnlen(localName, sizeof(m_local) - 3) >= sizeof(m_local) - 3 ||
        !DownloadLocalNameIsSafe(localName) || !*url) {
        Debug("DownloadFile_Old::Run refused: address or local name missing or too long");
        m_exiting = false;
        Post(DOWNLOAD_FAILED, 0);
        return false;
    }
    // A thread of an earlier Run that ended on its own is joined first.
    m_thread.WaitForExitThread();
    std::strcpy(m_address, url);
    MaskLogin(url, m_logAddress, sizeof(m_logAddress));
    std::strcpy(m_local, localName);
    m_maxSize = maxSize;
    m_exiting = false;
    m_ready = false;
    m_running = true;
    if (m_thread.CreateThread(0, &DownloadFile_Old::_downloadfunc, this, 0) != 0) {
        m_running = false;
        Post(DOWNLOAD_FAILED, 0);
        return false;
    }
    return true;
}

void DownloadFile_Old::Exit() {
    {
        // Under the handle's lock, so a request created from now on is
        // closed by the callback, and one created before is closed here.
        std::lock_guard<std::mutex> lock(m_urlMutex);
        m_exiting = true;
    }
    CloseUrl();
    if (!m_thread.WaitForExitThread()) return;  // logged; the thread keeps what it uses
    if (m_local[0]) DeleteFileA(DownloadTempName(m_local).c_str());
    m_running = false;
}

DWORD DownloadFile_Old::_downloadfunc(void* object) {
    if (object) static_cast<DownloadFile_Old*>(object)->Download();
    return 0;
}

void DownloadFile_Old::Download() {
    struct Finish {
        DownloadFile_Old* self;
        ~Finish() {
            self->CloseUrl();
            self->m_running = false;
        }
    } finish{this};

    HINTERNET session = OldSession();
    DWORD timeout = RECEIVE_TIMEOUT_MS;
    HINTERNET url = nullptr;
    if (session) {
        InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
        DWORD headers = HEADERS_TIMEOUT_MS;
        InternetSetOptionA(session, PLATFORM_INTERNET_OPTION_HEADERS_TIMEOUT, &headers,
                           sizeof(headers));
        url = InternetOpenUrlA(session, m_address, nullptr, 0,
                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                               reinterpret_cast<DWORD_PTR>(this));
    }
    if (!url) {
        {
            std::lock_guard<std::mutex> lock(m_urlMutex);
            m_url = nullptr;  // the handle the callback gave is gone with the failure
        }
        Post(DOWNLOAD_FAILED, 0);
        ZRet(ZFAIL, "DownloadFile::OpenFile(%s) fail!( 0x%x )", m_logAddress,
             static_cast<unsigned>(GetLastError()));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_urlMutex);
        m_url = url;
    }
    if (m_exiting) return;

    uint32 size = 0;
    if (StartsWithHttp(m_address)) {
        char status[33] = {};
        char length[33] = {};
        DWORD statusLength = sizeof(status), lengthLength = sizeof(length);
        uint32 code = 0;
        bool ok = HttpQueryInfoA(url, HTTP_QUERY_STATUS_CODE, status, &statusLength, nullptr) &&
                  DownloadParseSize(status, &code) && code < 400 &&
                  HttpQueryInfoA(url, HTTP_QUERY_CONTENT_LENGTH, length, &lengthLength, nullptr) &&
                  DownloadParseSize(length, &size);
        if (!ok) {
            // Reported once; nothing more is posted for this download.
            Post(DOWNLOAD_FAILED, 0);
            DWORD error = GetLastError();
            CloseUrl();
            ZRet(ZFAIL, "DownloadFile::OpenFile(%s) InternetQueryDataAvailable fail!( 0x%x )",
                 m_logAddress, static_cast<unsigned>(error));
            return;
        }
    } else {
        DWORD high = 0;
        DWORD low = FtpGetFileSize(url, &high);
        DWORD error = GetLastError();
        // Sizes are 32-bit here; a larger file would be cut to its low
        // half and reported complete, so it fails as a too long HTTP body does.
        if ((low == 0xFFFFFFFFu && error != 0) || high != 0) {
            Post(DOWNLOAD_FAILED, 0);
            ZRet(ZFAIL, "DownloadFile::OpenFile(%s) FtpGetFileSize fail!( 0x%x )", m_logAddress,
                 static_cast<unsigned>(high != 0 ? ERROR_FILE_TOO_LARGE : error));
            return;
        }
        size = low;
    }

    if (!DownloadSizeAllowed(DownloadTempName(m_local), size, 0, m_maxSize)) {
        Post(DOWNLOAD_FAILED, 0);
        return;
    }

    m_done = 0;
    m_size = size;
    m_ready = true;
    Post(DOWNLOAD_FILESIZE, size);
    Post(DOWNLOAD_BEGIN, 0);

    const std::string temp = DownloadTempName(m_local);
    DownloadTempFile file;
    if (DWORD error = file.OpenFresh(temp)) {
        Debug("DownloadFile_Old: cannot create %s, lasterror(%d)", temp.c_str(), static_cast<int>(error));
        Post(DOWNLOAD_FAILED, 0);
        return;
    }
    std::unique_ptr<char[]> block(new char[BLOCK_SIZE]);
    uint32 lastPost = 0;
    while (m_done < size) {
        if (m_thread.ICanExit() || m_exiting) {
            Debug("Download Thread Exit！");
            return;  // Exit removes the partial file
        }
        DWORD want = size - m_done < BLOCK_SIZE ? size - m_done : BLOCK_SIZE;
        DWORD got = 0;
        if (!InternetReadFile(url, block.get(), want, &got) || got == 0) {
            Debug("DownloadFile_Old: read of %s failed at %u of %u, error(%d)", m_logAddress, m_done,
                  size, static_cast<int>(GetLastError()));
            file.Close();
            DeleteFileA(temp.c_str());
            Post(DOWNLOAD_FAILED, 0);
            return;
        }
        if (!file.Write(block.get(), got)) {
            file.Close();
            DeleteFileA(temp.c_str());
            Post(DOWNLOAD_FAILED, 0);
            return;
        }
        m_done += got;
        if (m_done - lastPost >= 10240) {
            lastPost = m_done;
            Post(DOWNLOAD_PROGRESS, m_done);
        }
    }
    file.Close();
    if (m_exiting) return;
    if (DWORD error = DownloadReplaceTarget(temp, m_local)) {
        Debug("OLD--replace %s failed, error(%d)", m_local, static_cast<int>(error));
        Post(DOWNLOAD_REPLACEFAIL, 0);
        return;
    }
    Post(DOWNLOAD_FINISHED, 0);
}

}  // namespace Ostrel3
