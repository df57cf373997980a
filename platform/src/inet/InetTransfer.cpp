/*
 * Runs one libcurl easy handle inside its own multi handle on a dedicated engine thread and turns
 * libcurl outcomes into WinInet error codes. Start builds the transfer and launches Engine, which
 * loops over curl_multi_perform and curl_multi_poll; the OnHeader and OnBody callbacks run inside
 * that perform call and fill the header store and the body buffer. Readers on other threads use
 * WaitResponse, Read and BeginRead, and they coordinate with the engine through m_mutex and the
 * m_changed condition variable. A pending asynchronous response or read is settled by the engine,
 * which calls the notify function outside the lock. Stop sets m_stop and wakes the engine, and the
 * engine frees the curl handles once its loop ends.
 */
#include "inet/InetTransfer.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace platform::inet {

namespace {

CURL* Easy(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

uint64_t NowMs() { return CurrentClock().MonotonicMs(); }

// Maps a libcurl result onto the closest WinInet error. Any code not listed becomes
// ERROR_INTERNET_INTERNAL_ERROR, including CURLE_FAILED_INIT, which the engine uses when a perform
// call fails.
DWORD MapCurlResult(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_LOGIN_DENIED:
        case CURLE_FTP_COULDNT_RETR_FILE:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

}  // namespace

void InetGlobalInit() {
    static std::once_flag once;
    // call_once lets several threads make the first call at the same time while curl_global_init
    // still runs only once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

InetTransfer::InetTransfer(TransferSetup setup, TransferNotify notify)
    : m_setup(std::move(setup)), m_notify(std::move(notify)) {}

InetTransfer::~InetTransfer() {
    Stop();
    CleanupCurl();
}

// The steps run in a fixed order: global init, curl setup, registration of the pending response,
// then the thread. On any failure the shared_ptr is dropped, so the destructor runs Stop and
// CleanupCurl on whatever was built.
std::shared_ptr<InetTransfer> InetTransfer::Start(TransferSetup setup, TransferNotify notify,
                                                  bool asyncResponse, DWORD_PTR context,
                                                  DWORD* error) {
    InetGlobalInit();
    std::shared_ptr<InetTransfer> t(new InetTransfer(std::move(setup), std::move(notify)));
    // A failed setup can leave m_multi, m_easy or m_headerList set. The destructor, which runs
    // when t is released, frees them through CleanupCurl.
    if (!t->SetupCurl()) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return nullptr;
    }
    if (asyncResponse) {
        // Registered before the engine starts, so even a failure that comes at
        // once is reported through the callback.
        t->m_pending = Pending::Response;
        t->m_pendingContext = context;
    }
    // Set before the thread exists, so a Stop or BeginRead issued as soon as Start returns still
    // reaches curl_multi_wakeup.
    t->m_engineRunning = true;
    try {
        // The engine keeps the transfer alive until it ends, so a handle
        // closed from inside its own callback stays valid until then.
        t->m_thread = std::thread([self = t] { self->Engine(); });
    } catch (const std::system_error&) {
        // Cleared so that WakeLocked, called from the destructor's Stop, skips the wakeup for an
        // engine that never ran.
        t->m_engineRunning = false;
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    *error = 0;
    return t;
}

// The handles are stored in the members before the header list is built, so every later early
// return leaves them for CleanupCurl to free.
bool InetTransfer::SetupCurl() {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    // When only one handle was created, it is freed here, because nothing has been stored in the
    // members yet.
    if (!multi || !easy) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        return false;
    }
    m_multi = multi;
    m_easy = easy;
    curl_slist* list = nullptr;
    for (const std::string& h : m_setup.headers) {
        curl_slist* next = curl_slist_append(list, h.c_str());
        // On failure the partial list is freed here and m_headerList stays null, so the list is
        // never freed twice.
        if (!next) {
            curl_slist_free_all(list);
            return false;
        }
        list = next;
    }
    m_headerList = list;

    bool ok = true;
    // Collects the result of every setopt call. After the first failure ok stays false while the
    // remaining calls still run, and the single check below rejects the setup.
    auto set = [&](CURLcode c) { ok = ok && c == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_URL, m_setup.url.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_setup.followRedirects ? 1L : 0L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L));
    // An empty proxy also keeps libcurl away from the environment's proxy
    // variables: the system proxy is the registry store's setting alone.
    set(curl_easy_setopt(easy, CURLOPT_PROXY, m_setup.proxy.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024));
    // An empty user agent or user leaves that option unset, so libcurl's default applies.
    if (!m_setup.userAgent.empty())
        set(curl_easy_setopt(easy, CURLOPT_USERAGENT, m_setup.userAgent.c_str()));
    if (!m_setup.user.empty()) {
        set(curl_easy_setopt(easy, CURLOPT_USERNAME, m_setup.user.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_PASSWORD, m_setup.password.c_str()));
    }
    if (list) set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list));
    // A zero connect time-out leaves the option unset rather than meaning no limit.
    if (m_setup.connectTimeoutMs)
        set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(m_setup.connectTimeoutMs)));
    // The comparison is exact: HEAD sets NOBODY so no body is awaited, GET needs no option, and
    // anything else, including a lower-case "head", is sent as a custom verb.
    if (m_setup.verb == "HEAD")
        set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
    else if (m_setup.verb != "GET")
        set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_setup.verb.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &InetTransfer::OnHeader));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &InetTransfer::OnBody));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
    if (!ok) return false;
    return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

// Each step checks its own pointer and the pointers are nulled at the end, so this can run after a
// partial SetupCurl and again from the destructor after the engine has already cleaned up. The
// easy handle is removed from the multi handle before either one is freed.
void InetTransfer::CleanupCurl() {
    if (m_multi && m_easy) curl_multi_remove_handle(Multi(m_multi), Easy(m_easy));
    if (m_easy) curl_easy_cleanup(Easy(m_easy));
    if (m_multi) curl_multi_cleanup(Multi(m_multi));
    if (m_headerList) curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
    m_easy = nullptr;
    m_multi = nullptr;
    m_headerList = nullptr;
}

void InetTransfer::WakeLocked() {
    // Only while the engine runs does this make its curl_multi_poll return early, so the engine
    // sees the new state at once.
    if (m_engineRunning && m_multi) curl_multi_wakeup(Multi(m_multi));
}

// The flag and the wakeup are set under m_mutex, and waiters are notified after it is released.
// m_joinMutex serialises concurrent Stop calls, so only one of them joins or detaches the thread.
void InetTransfer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        WakeLocked();
    }
    m_changed.notify_all();
    std::lock_guard<std::mutex> join(m_joinMutex);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // closed from its own callback: the engine ends after it
    else
        m_thread.join();
}

void InetTransfer::MarkReadyLocked() {
    // Runs once per transfer. m_contentLength stays -1 when getinfo fails or libcurl does not know
    // the size.
    if (m_ready) return;
    m_ready = true;
    curl_off_t length = -1;
    if (m_easy && curl_easy_getinfo(Easy(m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                      CURLE_OK)
        m_contentLength = length;
}

// Runs on the engine thread inside curl_multi_perform. Returning 0 instead of n after a stop makes
// libcurl abort the transfer.
size_t InetTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<InetTransfer*>(self);
    size_t n = size * count;
    std::lock_guard<std::mutex> lock(t->m_mutex);
    if (t->m_stop) return 0;
    t->m_lastActivity = NowMs();
    // Once the response is ready, later lines such as trailers are not fed, so m_headers keeps the
    // block of the final response.
    if (!t->m_setup.isHttp || t->m_ready) return n;  // FTP replies and trailers
    // Acts only on the blank line that closes a block with a status. For example, a "100 Continue"
    // block closes with status 100 and is passed over, and the next status line restarts the
    // store.
    if (!t->m_headers.Feed(std::string_view(data, n)) || !t->m_headers.HasStatus()) return n;
    DWORD status = t->m_headers.Status();
    if (status < 200) return n;  // interim response: the final one follows
    // With following on, a 301 that carries a Location is passed over because libcurl issues the
    // next request itself. Without a Location, or with following off, that response is the final
    // one.
    if (t->m_setup.followRedirects &&
        IsFollowedRedirect(status, t->m_headers.Find("Location") != nullptr))
        return n;
    t->MarkReadyLocked();
    t->m_changed.notify_all();
    return n;
}

size_t InetTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<InetTransfer*>(self);
    size_t n = size * count;
    std::lock_guard<std::mutex> lock(t->m_mutex);
    if (t->m_stop) return 0;
    // Body bytes also count as the start of the response, which covers FTP, where OnHeader never
    // marks it ready.
    t->MarkReadyLocked();
    size_t buffered = t->m_buffer.size() - t->m_head;
    // A block is always accepted into an empty buffer, even one larger than the limit. For
    // example, with a 1 MiB limit and 900 KiB buffered, a 200 KiB block makes 1100 KiB, which is
    // over the limit, so libcurl is paused.
    if (buffered > 0 && buffered + n > kBufferLimit) {
        // libcurl keeps this block and hands it over again once resumed.
        t->m_curlPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Consumed bytes are erased only once they make up at least half of the vector, which spreads
    // the cost of the shift over the bytes already read.
    if (t->m_head > 0 && t->m_head >= t->m_buffer.size() / 2) {
        t->m_buffer.erase(t->m_buffer.begin(), t->m_buffer.begin() + static_cast<ptrdiff_t>(t->m_head));
        t->m_head = 0;
    }
    t->m_buffer.insert(t->m_buffer.end(), data, data + n);
    t->m_lastActivity = NowMs();
    t->m_changed.notify_all();
    return n;
}

// Always returns 0. For example, with 10 bytes buffered and size 4, it copies 4 bytes and moves
// m_head by 4. When a paused transfer has drained to half the limit, it asks the engine to resume,
// once, through m_wantResume.
DWORD InetTransfer::TakeLocked(void* buffer, DWORD size, DWORD* got) {
    size_t buffered = m_buffer.size() - m_head;
    size_t n = std::min<size_t>(buffered, size);
    if (n) std::memcpy(buffer, m_buffer.data() + m_head, n);
    m_head += n;
    if (m_head == m_buffer.size()) {
        m_buffer.clear();
        m_head = 0;
    }
    *got = static_cast<DWORD>(n);
    if (m_curlPaused && m_buffer.size() - m_head <= kBufferLimit / 2 && !m_wantResume) {
        m_wantResume = true;
        WakeLocked();
    }
    return 0;
}

// A pending response completes with TRUE once ready, or with FALSE and m_error once finished. A
// pending read is settled the same way through TakeLocked. Clearing the pending slot keeps the
// caller's buffer from being touched again.
bool InetTransfer::SettleLocked(DWORD_PTR* context, INTERNET_ASYNC_RESULT* result,
                                DWORD* received, bool* reportReceived) {
    *reportReceived = false;
    if (m_pending == Pending::Response) {
        if (!m_ready && !m_finished) return false;
        bool ok = m_ready;
        *result = {static_cast<DWORD_PTR>(ok ? TRUE : FALSE), ok ? 0u : m_error};
    } else if (m_pending == Pending::Read) {
        bool hasData = m_buffer.size() > m_head;
        if (!hasData && !m_finished) return false;
        // Buffered data is delivered before any error, and the error is reported on a later read
        // once the buffer is empty.
        if (hasData || m_error == 0) {
            TakeLocked(m_pendingBuffer, m_pendingSize, m_pendingGot);
            *received = *m_pendingGot;
            *reportReceived = true;
            *result = {static_cast<DWORD_PTR>(TRUE), 0};
        } else {
            *result = {static_cast<DWORD_PTR>(FALSE), m_error};
        }
    } else {
        return false;
    }
    *context = m_pendingContext;
    m_pending = Pending::None;
    m_pendingBuffer = nullptr;
    m_pendingGot = nullptr;
    return true;
}

// Each pass applies a requested resume, drives libcurl, records the end, checks both time-outs,
// settles any pending operation, notifies outside the lock and then polls for at most `wait` ms.
void InetTransfer::Engine() {
    m_lastActivity = NowMs();
    const uint64_t idleLimit = m_setup.receiveTimeoutMs;
    const uint64_t headersLimit = m_setup.headersTimeoutMs;
    const uint64_t started = m_lastActivity;
    for (;;) {
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
            if (m_wantResume) {
                m_wantResume = false;
                resume = m_curlPaused;
                m_curlPaused = false;
            }
        }
        // The resume runs outside m_mutex because continuing can hand the held block straight to
        // OnBody, which takes the lock. Resetting m_lastActivity keeps the paused time from
        // counting as silence.
        if (resume) {
            m_lastActivity = NowMs();
            curl_easy_pause(Easy(m_easy), CURLPAUSE_CONT);
        }

        int running = 0;
        bool done = false;
        CURLcode result = CURLE_OK;
        // A failed multi call ends the transfer as CURLE_FAILED_INIT.
        if (curl_multi_perform(Multi(m_multi), &running) != CURLM_OK) {
            done = true;
            result = CURLE_FAILED_INIT;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(Multi(m_multi), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }

        DWORD_PTR context = 0;
        INTERNET_ASYNC_RESULT completion{};
        DWORD received = 0;
        bool reportReceived = false;
        bool settled = false;
        bool finished = false;
        // The 500 ms slice is shortened to the time-out that falls due first. For example, a 3000
        // ms headers limit with 2800 ms spent gives a wait of 200 ms.
        uint64_t wait = 500;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
            uint64_t now = NowMs();
            // The result is recorded only once. A successful end also marks the response ready, so
            // a response without body bytes still counts as begun.
            if (done && !m_finished) {
                m_finished = true;
                m_error = MapCurlResult(result);
                if (m_error == 0) MarkReadyLocked();
            }
            if (!m_finished && !m_ready && headersLimit) {
                // However slowly the headers trickle in, they are due by then.
                uint64_t spent = now - std::min(now, started);
                if (spent >= headersLimit) {
                    m_finished = true;
                    m_error = ERROR_INTERNET_TIMEOUT;
                } else {
                    wait = std::min<uint64_t>(wait, headersLimit - spent);
                }
            }
            // Idle time is not checked while paused, because then the silence comes from the
            // reader rather than the server.
            if (!m_finished && !m_curlPaused && idleLimit) {
                uint64_t idle = now - std::min(now, m_lastActivity);
                if (idle >= idleLimit) {
                    m_finished = true;
                    m_error = ERROR_INTERNET_TIMEOUT;
                } else {
                    wait = std::min<uint64_t>(wait, idleLimit - idle);
                }
            }
            settled = SettleLocked(&context, &completion, &received, &reportReceived);
            finished = m_finished;
            m_changed.notify_all();
        }
        // The callbacks run without m_mutex, so notify can call Read, BeginRead or Stop on this
        // transfer without deadlocking.
        if (settled && m_notify) {
            if (reportReceived)
                m_notify(context, INTERNET_STATUS_RESPONSE_RECEIVED, &received, sizeof(received));
            m_notify(context, INTERNET_STATUS_REQUEST_COMPLETE, &completion, sizeof(completion));
        }
        if (finished) break;
        // Under a manual clock only short slices let an Advance end the wait.
        if (IsClockManual()) wait = 2;
        // Raising the wait to at least 1 ms keeps a computed 0 from turning the poll into a busy
        // loop.
        curl_multi_poll(Multi(m_multi), nullptr, 0, static_cast<int>(std::max<uint64_t>(wait, 1)),
                        nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The loop only reaches here unfinished when m_stop ended it.
        if (!m_finished) {
            m_finished = true;
            m_error = ERROR_INTERNET_OPERATION_CANCELLED;
        }
        // An operation still pending when the transfer was stopped is dropped:
        // its owner closed the handle and expects no callback.
        m_pending = Pending::None;
        m_pendingBuffer = nullptr;
        m_pendingGot = nullptr;
        // After this, WakeLocked no longer touches the multi handle that CleanupCurl frees below.
        m_engineRunning = false;
    }
    m_changed.notify_all();
    CleanupCurl();
}

DWORD InetTransfer::WaitResponse() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A stop wins over a response that has already begun.
    m_changed.wait(lock, [&] { return m_ready || m_finished || m_stop; });
    if (m_stop) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (m_ready) return 0;
    return m_error ? m_error : ERROR_INTERNET_INTERNAL_ERROR;
}

DWORD InetTransfer::Read(void* buffer, DWORD size, DWORD* got) {
    *got = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Refused while an asynchronous operation is pending, because both would take from the same
    // buffer.
    if (m_pending != Pending::None) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    m_changed.wait(lock, [&] { return m_buffer.size() > m_head || m_finished || m_stop; });
    if (m_stop) return ERROR_INTERNET_OPERATION_CANCELLED;
    // Buffered data comes first. After a clean end this returns 0 with *got 0; otherwise it
    // returns the error.
    if (m_buffer.size() > m_head || m_error == 0) return TakeLocked(buffer, size, got);
    return m_error;
}

// Completes at once when data is buffered or the transfer has ended. Otherwise it stores the
// caller's buffer and the got pointer for SettleLocked to fill later.
DWORD InetTransfer::BeginRead(void* buffer, DWORD size, DWORD* got, DWORD_PTR context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (m_pending != Pending::None) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    if (m_buffer.size() > m_head || (m_finished && m_error == 0))
        return TakeLocked(buffer, size, got);
    if (m_finished) return m_error;
    *got = 0;
    m_pending = Pending::Read;
    m_pendingContext = context;
    m_pendingBuffer = buffer;
    m_pendingSize = size;
    m_pendingGot = got;
    // Wakes the engine so its next pass tries to settle the read without waiting out the current
    // poll slice.
    WakeLocked();
    return ERROR_IO_PENDING;
}

bool InetTransfer::ResponseReady() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready;
}

// -1 until MarkReadyLocked has read the length from libcurl.
int64_t InetTransfer::ContentLength() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_contentLength;
}

}  // namespace platform::inet
