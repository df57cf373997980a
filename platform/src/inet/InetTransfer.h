// One HTTP or FTP transfer on an engine thread of its own.
//
// The engine thread drives libcurl's multi interface and moves the body into
// a bounded buffer; while the buffer is full the transfer is paused, so a
// slow reader throttles the server instead of growing memory. Readers take
// from the buffer on their own thread. Every wait and time-out reads the
// clock in force. Stop() ends the transfer and joins the engine: after it
// returns no callback runs and no pending read touches its caller's buffer.
#pragma once

#include "inet/InetHeaders.h"
#include "platform/Types.h"
#include "platform/WinInet.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::inet {

struct TransferSetup {
    std::string url;           // normalised, scheme in lower case
    std::string verb = "GET";  // GET or HEAD (others are sent as a custom verb)
    bool isHttp = true;
    std::vector<std::string> headers;  // "Name: value"
    std::string userAgent;
    std::string proxy;  // empty: no proxy
    std::string user;
    std::string password;
    bool followRedirects = true;
    uint32_t receiveTimeoutMs = 60000;  // longest silence while data is wanted; 0 = none
    uint32_t connectTimeoutMs = 60000;
    uint32_t headersTimeoutMs = 0;  // longest wait for the response headers in all; 0 = none
};

// Reports an asynchronous completion: the status and its information, as the
// status callback receives them. Runs on the engine thread.
using TransferNotify = std::function<void(DWORD_PTR context, DWORD status, void* info, DWORD size)>;

// Sets up libcurl (and the TLS library under it) once per process. Called
// when the first session opens, so the TLS library's exit handler is
// registered before any static owner of a session is made, and so runs only
// after that owner has stopped its transfers at exit.
void InetGlobalInit();

class InetTransfer : public std::enable_shared_from_this<InetTransfer> {
public:
    // Bytes the engine keeps ahead of the reader.
    static constexpr size_t kBufferLimit = 1u << 20;

    // Starts the transfer. With `asyncResponse` the beginning of the response
    // (or the failure) is reported through `notify` as
    // INTERNET_STATUS_REQUEST_COMPLETE with `context`. Null with *error set
    // when the transfer cannot be set up.
    static std::shared_ptr<InetTransfer> Start(TransferSetup setup, TransferNotify notify,
                                               bool asyncResponse, DWORD_PTR context,
                                               DWORD* error);
    ~InetTransfer();
    InetTransfer(const InetTransfer&) = delete;
    InetTransfer& operator=(const InetTransfer&) = delete;

    // Ends the transfer and waits for the engine thread (unless called on it).
    // Blocked waiters fail with ERROR_INTERNET_OPERATION_CANCELLED.
    void Stop();

    // Blocks until the final response has begun (HTTP: its headers are in;
    // FTP: data flows or the file ended). 0 or the error.
    DWORD WaitResponse();

    // Copies up to `size` buffered bytes. 0 with *got 0 means the end of the
    // body. Blocks while nothing is buffered.
    DWORD Read(void* buffer, DWORD size, DWORD* got);
    // Asynchronous form: completes at once when data, the end or an error is
    // known (returns 0 or the error); otherwise ERROR_IO_PENDING, and the
    // engine fills `buffer` and *got before INTERNET_STATUS_REQUEST_COMPLETE.
    DWORD BeginRead(void* buffer, DWORD size, DWORD* got, DWORD_PTR context);

    // Response headers; valid once the response has begun.
    bool ResponseReady();
    // Calls `f` with the headers under the transfer's lock.
    template <class F>
    auto WithHeaders(F f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(static_cast<const ResponseHeaders&>(m_headers));
    }
    // FTP file size (or -1 when the server did not tell it).
    int64_t ContentLength();

private:
    enum class Pending { None, Response, Read };

    InetTransfer(TransferSetup setup, TransferNotify notify);
    void Engine();
    bool SetupCurl();
    void CleanupCurl();
    void WakeLocked();
    // Settles a pending asynchronous operation when it can be; fills `out`
    // with the completion to report. Called with the lock held.
    bool SettleLocked(DWORD_PTR* context, INTERNET_ASYNC_RESULT* result, DWORD* received,
                      bool* reportReceived);
    DWORD TakeLocked(void* buffer, DWORD size, DWORD* got);
    void MarkReadyLocked();

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    TransferSetup m_setup;
    TransferNotify m_notify;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::mutex m_joinMutex;
    std::thread m_thread;

    // Engine-thread state (curl handles live only there).
    void* m_multi = nullptr;
    void* m_easy = nullptr;
    void* m_headerList = nullptr;
    uint64_t m_lastActivity = 0;
    bool m_curlPaused = false;

    // Shared state, under m_mutex.
    bool m_engineRunning = false;
    bool m_stop = false;
    bool m_ready = false;     // final response has begun
    bool m_finished = false;  // transfer ended (successfully when m_error is 0)
    DWORD m_error = 0;
    bool m_wantResume = false;
    ResponseHeaders m_headers;
    int64_t m_contentLength = -1;
    std::vector<char> m_buffer;
    size_t m_head = 0;

    Pending m_pending = Pending::None;
    DWORD_PTR m_pendingContext = 0;
    void* m_pendingBuffer = nullptr;
    DWORD m_pendingSize = 0;
    DWORD* m_pendingGot = nullptr;
};

}  // namespace platform::inet
