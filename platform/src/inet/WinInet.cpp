// The Internet library calls over the handle table and the transfer engine.
#include "kernel/Fail.h"
#include "platform/WinInet.h"

#include "inet/InetHandle.h"
#include "inet/InetHeaders.h"
#include "inet/InetTransfer.h"
#include "inet/SystemProxy.h"
#include "platform/Kernel.h"

#include <cstring>
#include <string>

using namespace platform::inet;

namespace {

// Looks a handle up and checks its kind, leaving the reason in *error: ERROR_INVALID_HANDLE for a
// handle not in the table, ERROR_INTERNET_INCORRECT_HANDLE_TYPE for one of another kind. The
// returned shared pointer keeps the object alive even if the handle is closed meanwhile.
std::shared_ptr<InetObject> LookupKind(HINTERNET h, InetKind kind, DWORD* error) {
    auto o = InetLookup(h);
    if (!o) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (o->kind != kind) {
        *error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return o;
}

// Callbacks are made only for handles with a context, as the system expects.
void Notify(const InetObject& o, DWORD_PTR context, DWORD status, void* info, DWORD size) {
    // The callback is loaded once, so a concurrent InternetSetStatusCallback cannot swap it
    // between the checks and the call.
    INTERNET_STATUS_CALLBACK cb = o.callback.load();
    if (cb && cb != INTERNET_INVALID_STATUS_CALLBACK && context)
        cb(o.handle, context, status, info, size);
}

void NotifyCreated(const InetObject& o) {
    // Only asynchronous sessions report creation; the result carries the new handle as its value
    // and no error.
    if (!o.Session().async) return;
    INTERNET_ASYNC_RESULT created{reinterpret_cast<DWORD_PTR>(o.handle), 0};
    Notify(o, o.context, INTERNET_STATUS_HANDLE_CREATED, &created, sizeof(created));
}

std::string ProxyForRequest(const InetObject& session, const std::string& scheme,
                            const std::string& host) {
    // Empty means connect directly: for sessions not using a proxy, or for hosts matching the
    // bypass list. Otherwise it is whatever ProxyFor gives for this scheme and the session's proxy
    // text.
    if (session.accessType != INTERNET_OPEN_TYPE_PROXY) return {};
    if (ProxyBypassed(host, session.bypass)) return {};
    return ProxyFor(scheme, session.proxy);
}

// The host of an address "scheme://[user@]host[:port]/..." for the bypass list.
std::string HostOfUrl(const std::string& url) {
    size_t start = url.find("://");
    // Without a scheme separator, everything up to the first '/', '?' or '#' is taken as the
    // authority.
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 literal keeps its brackets and ignores the colons inside. For example,
    // "user@[::1]:8080" becomes "[::1]:8080" after the '@' step and then "[::1]"; a plain
    // "host:81" becomes "host".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        return authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

TransferNotify MakeNotify(const std::shared_ptr<InetObject>& request) {
    // The callback holds the request only weakly, so a transfer does not keep a closed request
    // alive, and notifications after the object is gone are dropped.
    std::weak_ptr<InetObject> weak = request;
    return [weak](DWORD_PTR context, DWORD status, void* info, DWORD size) {
        if (auto o = weak.lock()) Notify(*o, context, status, info, size);
    };
}

TransferSetup SetupFor(const InetObject& request) {
    // Copies what a transfer needs from the request and its session; HttpSendRequestA calls it
    // under the request's mutex. Redirects are followed unless INTERNET_FLAG_NO_AUTO_REDIRECT is
    // set. Credentials come only from a Connect parent, so requests from InternetOpenUrlA, whose
    // parent is the session, carry none.
    const InetObject& session = request.Session();
    TransferSetup s;
    s.url = request.url;
    s.verb = request.verb;
    s.isHttp = request.isHttp;
    s.headers = request.headers.Lines();
    s.userAgent = session.agent;
    s.proxy = ProxyForRequest(session, request.scheme, request.host);
    s.followRedirects = !(request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
    s.receiveTimeoutMs = request.ReceiveTimeoutMs();
    s.connectTimeoutMs = request.ConnectTimeoutMs();
    s.headersTimeoutMs = request.HeadersTimeoutMs();
    if (request.parent && request.parent->kind == InetKind::Connect) {
        s.user = request.parent->user;
        s.password = request.parent->password;
    }
    return s;
}

std::shared_ptr<InetTransfer> TransferOf(InetObject& o) {
    // Copies the pointer under the lock, so the caller keeps the transfer alive even if
    // StopTransferOf clears the field right after.
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.transfer;
}

// Why a request handle has no transfer to read from: none was started, or
// the handle was closed (it leaves the table before its transfer stops) by
// another thread after this one looked it up.
DWORD NoTransferError(HINTERNET handle) {
    DWORD error = 0;
    // If the handle still looks up as a request, it just has no transfer (incorrect state);
    // otherwise the lookup's own error is returned.
    return LookupKind(handle, InetKind::Request, &error) ? ERROR_INTERNET_INCORRECT_HANDLE_STATE : error;
}

void StopTransferOf(InetObject& o) {
    std::shared_ptr<InetTransfer> t;
    {
        // The transfer is moved out under the lock but stopped after the lock is released. A
        // second call finds the field empty and stops nothing.
        std::lock_guard<std::mutex> lock(o.mutex);
        t = std::move(o.transfer);
    }
    if (t) t->Stop();
}

bool ParseDword(const std::string& text, DWORD* out) {
    // Accepts leading spaces, then decimal digits only. " 42" gives 42; "", "  ", "4 2", "42 " and
    // "-1" fail.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after every digit, so the 64-bit sum stays at most 0xFFFFFFFF * 10 + 9 and
        // cannot overflow; "4294967296" fails.
        if (v > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<DWORD>(v);
    return true;
}

BOOL CopyText(const std::string& text, LPVOID buffer, LPDWORD length) {
    // When the buffer is missing or short, *length gets the size with the terminator; on success
    // it gets the length without it. For "text/html" a 5-byte buffer fails and reports 10, while a
    // 10-byte buffer succeeds and reports 9.
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!buffer || *length < needed) {
        *length = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *length = needed - 1;
    return TRUE;
}

}  // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags) {
    InetGlobalInit();
    auto s = std::make_shared<InetObject>(InetKind::Session);
    s->agent = agent ? agent : "";
    s->flags = flags;
    s->async = (flags & INTERNET_FLAG_ASYNC) != 0;
    if (accessType == INTERNET_OPEN_TYPE_DIRECT) {
        s->accessType = INTERNET_OPEN_TYPE_DIRECT;
    } else if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        // An explicit proxy access type needs nonempty proxy text; a null bypass list becomes
        // empty.
        if (!proxy || !*proxy) return Fail<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
        s->accessType = INTERNET_OPEN_TYPE_PROXY;
        s->proxy = proxy;
        s->bypass = proxyBypass ? proxyBypass : "";
    } else {
        // Any other access type reads the registry setting now; later registry changes do not
        // reach this session.
        ProxySetting system = ReadSystemProxy();
        s->accessType = system.accessType;
        s->proxy = system.proxy;
        s->bypass = system.bypass;
    }
    HINTERNET h = InetRegister(s);
    return Fail(0, h);
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle,
                                                   INTERNET_STATUS_CALLBACK callback) {
    // Works on every handle kind and returns the previous callback. Children copy their parent's
    // callback when created, so a change here does not reach handles made earlier.
    auto o = InetLookup(handle);
    if (!o) return Fail(ERROR_INVALID_HANDLE, INTERNET_INVALID_STATUS_CALLBACK);
    return o->callback.exchange(callback);
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context) {
    DWORD error = 0;
    auto s = LookupKind(session, InetKind::Session, &error);
    if (!s) return Fail<HINTERNET>(error, nullptr);
    // Only the HTTP service is accepted, and the server name must pass IsValidHostName.
    if (service != INTERNET_SERVICE_HTTP) return Fail<HINTERNET>(ERROR_NOT_SUPPORTED, nullptr);
    if (!serverName || !IsValidHostName(serverName))
        return Fail<HINTERNET>(ERROR_INTERNET_INVALID_URL, nullptr);
    auto c = std::make_shared<InetObject>(InetKind::Connect);
    c->parent = s;
    c->server = serverName;
    c->port = port;
    c->user = userName ? userName : "";
    c->password = password ? password : "";
    c->flags = flags;
    c->context = context;
    // Copied, not shared: later changes to the session's callback leave this connection's
    // unchanged.
    c->callback = s->callback.load();
    InetRegister(c);
    // c->handle is read only after registration, both for the notification and for the return
    // value.
    NotifyCreated(*c);
    return Fail(0, c->handle);
}

HINTERNET HttpOpenRequestA(HINTERNET connect, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    DWORD error = 0;
    auto c = LookupKind(connect, InetKind::Connect, &error);
    if (!c) return Fail<HINTERNET>(error, nullptr);
    auto r = std::make_shared<InetObject>(InetKind::Request);
    r->parent = c;
    // An empty or null verb means GET. Any verb with characters outside A to Z, such as "get" or
    // "M-SEARCH", is rejected.
    r->verb = verb && *verb ? verb : "GET";
    for (char ch : r->verb)
        if (ch < 'A' || ch > 'Z') return Fail<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
    std::string path;
    if (!NormalizeObjectPath(objectName ? objectName : "/", &path))
        return Fail<HINTERNET>(ERROR_INTERNET_INVALID_URL, nullptr);
    bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
    INTERNET_PORT port = c->port;
    // A connection made with INTERNET_INVALID_PORT_NUMBER takes the default port of the chosen
    // scheme.
    if (port == INTERNET_INVALID_PORT_NUMBER)
        port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    r->scheme = secure ? "https" : "http";
    r->host = c->server;
    r->url = r->scheme + "://" + c->server;
    if (port != (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT))
        r->url += ":" + std::to_string(port);
    r->url += path;
    r->isHttp = true;
    r->flags = flags;
    r->context = context;
    r->callback = c->callback.load();
    // Referer and Accept go into the request's stored headers, so every later send carries them.
    if (referrer && *referrer &&
        r->headers.Apply(std::string("Referer: ") + referrer, HTTP_ADDREQ_FLAG_ADD) != 0)
        return Fail<HINTERNET>(ERROR_HTTP_INVALID_HEADER, nullptr);
    if (acceptTypes && *acceptTypes) {
        std::string accept;
        for (LPCSTR* a = acceptTypes; *a; ++a) accept += (accept.empty() ? "" : ", ") + std::string(*a);
        if (r->headers.Apply("Accept: " + accept, HTTP_ADDREQ_FLAG_ADD) != 0)
            return Fail<HINTERNET>(ERROR_HTTP_INVALID_HEADER, nullptr);
    }
    (void)version;  // HTTP/1.1 always
    InetRegister(r);
    NotifyCreated(*r);
    return Fail(0, r->handle);
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                            DWORD modifiers) {
    DWORD error = 0;
    auto r = LookupKind(request, InetKind::Request, &error);
    if (!r) return Fail(error, FALSE);
    if (!headers) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // A length of 0xFFFFFFFF means the text is zero-terminated; the same rule holds in
    // HttpSendRequestA and InternetOpenUrlA.
    size_t length = headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength;
    // HttpSendRequestA copies the headers under this same mutex, so a send sees all or none of one
    // call's additions.
    std::lock_guard<std::mutex> lock(r->mutex);
    error = r->headers.Apply(std::string_view(headers, length), modifiers);
    return error ? Fail(error, FALSE) : TRUE;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    DWORD error = 0;
    auto r = LookupKind(request, InetKind::Request, &error);
    if (!r) return Fail(error, FALSE);
    // Only requests without a body are accepted.
    if (optional && optionalLength) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    StopTransferOf(*r);  // sending again starts over

    TransferSetup setup;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        if (headers) {
            size_t length = headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength;
            // Headers given to the send apply to this send only. They are added to a copy, and the
            // request's stored headers stay as they were.
            RequestHeaders extra = r->headers;
            error = extra.Apply(std::string_view(headers, length), HTTP_ADDREQ_FLAG_ADD);
            if (error) return Fail(error, FALSE);
            setup = SetupFor(*r);
            setup.headers = extra.Lines();
        } else {
            setup = SetupFor(*r);
        }
    }
    bool async = r->Session().async;
    // Started outside the mutex; the notify callback reports with the request's context.
    auto t = InetTransfer::Start(std::move(setup), MakeNotify(r), async, r->context, &error);
    if (!t) return Fail(error, FALSE);
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        // Stored only after a successful start. After a failed send the request has no transfer,
        // and reads and queries fail with ERROR_INTERNET_INCORRECT_HANDLE_STATE.
        r->transfer = t;
    }
    // An asynchronous send always returns FALSE with ERROR_IO_PENDING; the outcome is left to the
    // transfer and its notifications.
    if (async) return Fail(ERROR_IO_PENDING, FALSE);
    error = t->WaitResponse();
    return error ? Fail(error, FALSE) : TRUE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index) {
    DWORD error = 0;
    auto r = LookupKind(request, InetKind::Request, &error);
    if (!r) return Fail(error, FALSE);
    if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto t = TransferOf(*r);
    // Headers can be queried only once the transfer says the response is ready.
    if (!t || !t->ResponseReady() || !r->isHttp) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, FALSE);
    // The low 16 bits choose what to query; of the modifier bits above them, only
    // HTTP_QUERY_FLAG_NUMBER is honoured.
    DWORD level = infoLevel & 0xFFFF;
    bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The index picks among repeated headers of one name. It advances only after a named header
    // was returned, so a caller can loop until ERROR_HTTP_HEADER_NOT_FOUND.
    DWORD which = index ? *index : 0;

    std::string name;
    switch (level) {
        case HTTP_QUERY_CONTENT_TYPE: name = "Content-Type"; break;
        case HTTP_QUERY_CONTENT_LENGTH: name = "Content-Length"; break;
        case HTTP_QUERY_LAST_MODIFIED: name = "Last-Modified"; break;
        case HTTP_QUERY_LOCATION: name = "Location"; break;
        case HTTP_QUERY_CUSTOM:
            if (!buffer) return Fail(ERROR_INVALID_PARAMETER, FALSE);
            // For a custom query, the buffer holds the header name on entry, read up to
            // *bufferLength bytes or the first zero. On success the value then overwrites it.
            name.assign(static_cast<const char*>(buffer),
                        strnlen(static_cast<const char*>(buffer), *bufferLength));
            if (name.empty()) return Fail(ERROR_INVALID_PARAMETER, FALSE);
            break;
        case HTTP_QUERY_STATUS_CODE:
        case HTTP_QUERY_STATUS_TEXT:
        case HTTP_QUERY_RAW_HEADERS_CRLF:
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }

    bool found = true;
    std::string text = t->WithHeaders([&](const ResponseHeaders& h) {
        // Status, status text and raw headers ignore the index and never advance it. The status
        // code is rendered as text so that HTTP_QUERY_FLAG_NUMBER can parse it back, turning 404
        // into the DWORD 404.
        if (level == HTTP_QUERY_STATUS_CODE) return std::to_string(h.Status());
        if (level == HTTP_QUERY_STATUS_TEXT) return h.StatusText();
        if (level == HTTP_QUERY_RAW_HEADERS_CRLF) return h.RawCrlf();
        const std::string* v = h.Find(name, which);
        if (!v) {
            found = false;
            return std::string();
        }
        return *v;
    });
    if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND, FALSE);

    if (number) {
        DWORD value = 0;
        // A value that is not a plain decimal fails with ERROR_HTTP_INVALID_HEADER before the
        // buffer size is checked.
        if (!ParseDword(text, &value)) return Fail(ERROR_HTTP_INVALID_HEADER, FALSE);
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        }
        std::memcpy(buffer, &value, sizeof(value));
        *bufferLength = sizeof(DWORD);
    } else if (!CopyText(text, buffer, bufferLength)) {
        return FALSE;
    }
    if (index && !name.empty()) ++*index;
    return TRUE;
}

BOOL InternetReadFileExA(HINTERNET file, LPINTERNET_BUFFERSA buffersOut, DWORD flags,
                         DWORD_PTR context) {
    DWORD error = 0;
    auto r = LookupKind(file, InetKind::Request, &error);
    if (!r) return Fail(error, FALSE);
    // dwStructSize must match exactly, and a null data pointer is allowed only with a zero length.
    if (!buffersOut || buffersOut->dwStructSize != sizeof(INTERNET_BUFFERSA) ||
        (!buffersOut->lpvBuffer && buffersOut->dwBufferLength))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto t = TransferOf(*r);
    if (!t) return Fail(NoTransferError(file), FALSE);
    // The requested size is kept apart, because dwBufferLength is also where the count of bytes
    // read is written.
    DWORD size = buffersOut->dwBufferLength;
    // On an asynchronous session the read is begun unless IRF_SYNC is given. Its context is the
    // one passed here, or the request's own when that is zero.
    if (r->Session().async && !(flags & IRF_SYNC)) {
        error = t->BeginRead(buffersOut->lpvBuffer, size, &buffersOut->dwBufferLength,
                             context ? context : r->context);
    } else {
        error = t->Read(buffersOut->lpvBuffer, size, &buffersOut->dwBufferLength);
    }
    return error ? Fail(error, FALSE) : TRUE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    DWORD error = 0;
    auto r = LookupKind(file, InetKind::Request, &error);
    if (!r) return Fail(error, FALSE);
    if (!bytesRead || (!buffer && bytesToRead)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    *bytesRead = 0;
    auto t = TransferOf(*r);
    if (!t) return Fail(NoTransferError(file), FALSE);
    // This call has no IRF_SYNC, so on an asynchronous session it always goes through BeginRead
    // with the request's context.
    if (r->Session().async)
        error = t->BeginRead(buffer, bytesToRead, bytesRead, r->context);
    else
        error = t->Read(buffer, bytesToRead, bytesRead);
    return error ? Fail(error, FALSE) : TRUE;
}

HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
    DWORD error = 0;
    auto s = LookupKind(session, InetKind::Session, &error);
    if (!s) return Fail<HINTERNET>(error, nullptr);
    // The system opens whole addresses only on synchronous sessions.
    if (s->async) return Fail<HINTERNET>(ERROR_NOT_SUPPORTED, nullptr);
    if (!url) return Fail<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
    auto r = std::make_shared<InetObject>(InetKind::Request);
    r->parent = s;
    r->verb = "GET";
    // NormalizeUrl also reports whether the address is HTTP. The scheme is the text before the
    // first ':' of the normalized address.
    error = NormalizeUrl(url, &r->url, &r->isHttp);
    if (error) return Fail<HINTERNET>(error, nullptr);
    r->scheme = r->url.substr(0, r->url.find(':'));
    r->host = HostOfUrl(r->url);
    r->flags = flags;
    r->context = context;
    r->callback = s->callback.load();
    if (headers) {
        size_t length = headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength;
        error = r->headers.Apply(std::string_view(headers, length), HTTP_ADDREQ_FLAG_ADD);
        if (error) return Fail<HINTERNET>(error, nullptr);
    }
    // Started synchronously with context 0. The request is not yet in the table, so no other
    // thread can see it and setting the transfer needs no lock.
    auto t = InetTransfer::Start(SetupFor(*r), MakeNotify(r), false, 0, &error);
    if (!t) return Fail<HINTERNET>(error, nullptr);
    r->transfer = t;
    // Registered under the session while the response is awaited, so closing
    // the session ends the wait; the caller learns the handle first, so it
    // can close just this request.
    InetRegister(r);
    // NotifyCreated reports only on asynchronous sessions, which never reach here, so creation is
    // reported directly. Notify still skips it when the context is zero.
    INTERNET_ASYNC_RESULT created{reinterpret_cast<DWORD_PTR>(r->handle), 0};
    Notify(*r, r->context, INTERNET_STATUS_HANDLE_CREATED, &created, sizeof(created));
    error = t->WaitResponse();
    // On failure the handle leaves the table and its transfer is stopped, so nothing is left
    // behind.
    if (error) {
        InetUnregister(r->handle);
        StopTransferOf(*r);
        return Fail<HINTERNET>(error, nullptr);
    }
    return Fail(0, r->handle);
}

DWORD FtpGetFileSize(HINTERNET file, LPDWORD high) {
    DWORD error = 0;
    auto r = LookupKind(file, InetKind::Request, &error);
    if (!r) return Fail(error, 0xFFFFFFFFu);
    auto t = TransferOf(*r);
    // A missing transfer or an unready response gives the incorrect state error. A negative
    // content length on a ready response gives ERROR_INTERNET_EXTENDED_ERROR.
    int64_t size = t && t->ResponseReady() ? t->ContentLength() : -1;
    if (size < 0) {
        return Fail(t ? ERROR_INTERNET_EXTENDED_ERROR : ERROR_INTERNET_INCORRECT_HANDLE_STATE, 0xFFFFFFFFu);
    }
    // The size is split into 32-bit halves: 5000000000 bytes returns 705032704 and sets *high to
    // 1.
    if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    return Fail(0, static_cast<DWORD>(size & 0xFFFFFFFFu));
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    std::shared_ptr<InetObject> o;
    // A null handle sets the process-wide defaults; a valid handle sets that object's own values.
    if (handle) {
        o = InetLookup(handle);
        if (!o) return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    switch (option) {
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
        case INTERNET_OPTION_CONNECT_TIMEOUT:
        case INTERNET_OPTION_SEND_TIMEOUT:
        case PLATFORM_INTERNET_OPTION_HEADERS_TIMEOUT: {
            if (!buffer || bufferLength < sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
            DWORD value = 0;
            std::memcpy(&value, buffer, sizeof(value));
            // Sends are small and go with the request, so the send limit has
            // no effect of its own.
            if (option == INTERNET_OPTION_SEND_TIMEOUT) return TRUE;
            // Picks the atomic to store into: the receive, headers or connect limit, on the object
            // or in the globals.
            std::atomic<int64_t>& slot =
                option == INTERNET_OPTION_RECEIVE_TIMEOUT
                    ? (o ? o->receiveTimeout : g_inetReceiveTimeout)
                : option == PLATFORM_INTERNET_OPTION_HEADERS_TIMEOUT
                    ? (o ? o->headersTimeout : g_inetHeadersTimeout)
                    : (o ? o->connectTimeout : g_inetConnectTimeout);
            // The DWORD widens without sign, so 0xFFFFFFFF is stored as 4294967295, not -1.
            slot = value;
            return TRUE;
        }
        default:
            return Fail(ERROR_INTERNET_INVALID_OPTION, FALSE);
    }
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
    if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<InetObject> o;
    if (handle) {
        o = InetLookup(handle);
        if (!o) return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    switch (option) {
        case INTERNET_OPTION_PROXY: {
            DWORD access;
            std::string proxy, bypass;
            // With a handle, its session's proxy is reported; without one, the registry setting
            // read now.
            if (o) {
                const InetObject& s = o->Session();
                access = s.accessType;
                proxy = s.proxy;
                bypass = s.bypass;
            } else {
                ProxySetting system = ReadSystemProxy();
                access = system.accessType;
                proxy = system.proxy;
                bypass = system.bypass;
            }
            // Direct access or an empty proxy is reported as direct with no texts. A bypass list
            // is reported only together with a proxy.
            bool hasProxy = access == INTERNET_OPEN_TYPE_PROXY && !proxy.empty();
            bool hasBypass = hasProxy && !bypass.empty();
            // The structure is followed by each reported text with its terminator. Proxy "p:80"
            // with bypass "<local>" needs sizeof(INTERNET_PROXY_INFO) + 5 + 8 bytes.
            size_t needed = sizeof(INTERNET_PROXY_INFO) + (hasProxy ? proxy.size() + 1 : 0) +
                            (hasBypass ? bypass.size() + 1 : 0);
            if (!buffer || *bufferLength < needed) {
                *bufferLength = static_cast<DWORD>(needed);
                return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            }
            // The texts follow the structure in the caller's buffer; the
            // structure is copied bytewise since the buffer need not be aligned.
            char* base = static_cast<char*>(buffer);
            char* text = base + sizeof(INTERNET_PROXY_INFO);
            INTERNET_PROXY_INFO info{hasProxy ? static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY)
                                              : static_cast<DWORD>(INTERNET_OPEN_TYPE_DIRECT),
                                     nullptr, nullptr};
            if (hasProxy) {
                std::memcpy(text, proxy.c_str(), proxy.size() + 1);
                // The pointers point into the caller's buffer, so they stay valid only as long as
                // that buffer.
                info.lpszProxy = text;
                text += proxy.size() + 1;
            }
            if (hasBypass) {
                std::memcpy(text, bypass.c_str(), bypass.size() + 1);
                info.lpszProxyBypass = text;
            }
            std::memcpy(base, &info, sizeof(info));
            *bufferLength = static_cast<DWORD>(needed);
            return TRUE;
        }
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
        case INTERNET_OPTION_CONNECT_TIMEOUT: {
            if (!buffer || *bufferLength < sizeof(DWORD)) {
                *bufferLength = sizeof(DWORD);
                return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            }
            DWORD value;
            if (o)
                value = option == INTERNET_OPTION_RECEIVE_TIMEOUT ? o->ReceiveTimeoutMs()
                                                                  : o->ConnectTimeoutMs();
            else {
                // Without a handle, a fresh session object reports the timeouts a new session
                // would get.
                InetObject probe(InetKind::Session);
                value = option == INTERNET_OPTION_RECEIVE_TIMEOUT ? probe.ReceiveTimeoutMs()
                                                                  : probe.ConnectTimeoutMs();
            }
            std::memcpy(buffer, &value, sizeof(value));
            *bufferLength = sizeof(DWORD);
            return TRUE;
        }
        default:
            return Fail(ERROR_INTERNET_INVALID_OPTION, FALSE);
    }
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // The removed objects may include more than the handle's own; closing a session ends the wait
    // of a request being opened under it. Each removed request's transfer is stopped only after it
    // has left the table, so new lookups of it already fail.
    auto removed = InetUnregister(handle);
    if (removed.empty()) return Fail(ERROR_INVALID_HANDLE, FALSE);
    for (auto& o : removed)
        if (o->kind == InetKind::Request) StopTransferOf(*o);
    return TRUE;
}
