// The Internet library (HTTP and FTP client) with the calls and semantics
// the system relies on, over libcurl.
//
// Model: a session (InternetOpen) holds the user agent, the proxy and the
// time-outs; a connection (InternetConnect) names a server; a request
// (HttpOpenRequest, or InternetOpenUrl for a whole address) is one transfer.
// Each transfer runs on an engine thread of its own from the moment it is
// sent: the thread moves the response body into a bounded buffer (the
// server is throttled while the buffer is full) and reads take from it.
//
// Synchronous sessions block in HttpSendRequest until the final response's
// headers are in, and in InternetReadFile until data, the end or an error.
// Sessions opened with INTERNET_FLAG_ASYNC answer ERROR_IO_PENDING instead
// and report the outcome through the status callback with
// INTERNET_STATUS_REQUEST_COMPLETE; a read that can be served at once
// completes synchronously. Callbacks run on the engine thread and are only
// made for handles with a non-zero context.
//
// InternetCloseHandle may be called from any thread: it ends a blocked call
// on the handle (which fails with ERROR_INTERNET_OPERATION_CANCELLED), and
// when it returns the transfer has stopped, no callback for the handle runs
// any more and no pending read writes into its caller's buffer. Closing a
// handle closes its children. Handles are never reused, so a closed handle
// fails with ERROR_INVALID_HANDLE.
//
// Time-outs (INTERNET_OPTION_RECEIVE_TIMEOUT, CONNECT_TIMEOUT) are measured
// on the clock in force (Clock.h): a ManualClock controls them in tests.
//
// The system proxy (INTERNET_OPEN_TYPE_PRECONFIG) is the registry store's
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings
// values ProxyEnable (DWORD), ProxyServer ("host:port" or
// "http=host:port;https=...") and ProxyOverride (";"-separated, "<local>"
// for names without a dot). Environment proxy variables are never used.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

using HINTERNET = void*;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;

// ---- Access types and flags -------------------------------------------------
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_NO_COOKIES 0x00080000u
#define INTERNET_FLAG_NO_UI 0x00000200u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_HTTP 3

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// ---- Status callback ---------------------------------------------------------
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status,
                                          LPVOID statusInformation, DWORD statusInformationLength);
using LPINTERNET_STATUS_CALLBACK = INTERNET_STATUS_CALLBACK*;
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<intptr_t>(-1)))

// lpvStatusInformation of INTERNET_STATUS_HANDLE_CREATED (dwResult is the new
// handle) and INTERNET_STATUS_REQUEST_COMPLETE (dwResult TRUE or FALSE, and
// the error code on failure).
struct INTERNET_ASYNC_RESULT {
    DWORD_PTR dwResult;
    DWORD dwError;
};
using LPINTERNET_ASYNC_RESULT = INTERNET_ASYNC_RESULT*;

#define INTERNET_STATUS_RESPONSE_RECEIVED 41  // info: DWORD bytes received (0 at the end)
#define INTERNET_STATUS_HANDLE_CREATED 60
#define INTERNET_STATUS_REQUEST_COMPLETE 100

// ---- Options -----------------------------------------------------------------
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_PROXY 38
// This layer's own option (a DWORD of milliseconds, 0 = none, the default):
// the longest a request may wait for its response headers, counted from
// the request on, however slowly they trickle in. The receive time-out
// restarts with every byte; this one does not.
#define PLATFORM_INTERNET_OPTION_HEADERS_TIMEOUT 0x7F000001

// INTERNET_OPTION_PROXY: the structure is followed in the caller's buffer by
// the texts its pointers name.
struct INTERNET_PROXY_INFO {
    DWORD dwAccessType;
    LPCSTR lpszProxy;
    LPCSTR lpszProxyBypass;
};
using LPINTERNET_PROXY_INFO = INTERNET_PROXY_INFO*;

// ---- Reads -------------------------------------------------------------------
struct INTERNET_BUFFERSA {
    DWORD dwStructSize;
    INTERNET_BUFFERSA* Next;
    LPCSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};
using LPINTERNET_BUFFERSA = INTERNET_BUFFERSA*;

#define IRF_ASYNC 0x00000001
#define IRF_SYNC 0x00000004
#define IRF_NO_WAIT 0x00000008

// ---- Request headers -----------------------------------------------------------
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// ---- Response information (HttpQueryInfoA) ------------------------------------------
// Text results: on success *length is the text's length without the
// terminator; when the buffer is too small the call fails with
// ERROR_INSUFFICIENT_BUFFER and *length is the size needed, terminator
// included. With HTTP_QUERY_FLAG_NUMBER the result is a DWORD. A header the
// response lacks fails with ERROR_HTTP_HEADER_NOT_FOUND. HTTP_QUERY_CUSTOM
// takes the header name from the buffer ("Content-Range").
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_CUSTOM 65535
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define HTTP_STATUS_OK 200
#define HTTP_STATUS_PARTIAL_CONTENT 206
#define HTTP_STATUS_NOT_MODIFIED 304
#define HTTP_STATUS_BAD_REQUEST 400
#define HTTP_STATUS_NOT_FOUND 404

// ---- Errors ----------------------------------------------------------------------
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_EXTENDED_ERROR 12003L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_HEADER 12153L
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155L
#define ERROR_HTTP_REDIRECT_FAILED 12156L

// ---- Calls -----------------------------------------------------------------------
PLATFORM_API HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
// Sets the callback of a handle; handles created under it later inherit it.
// Returns the previous callback (null when none), or
// INTERNET_INVALID_STATUS_CALLBACK for a bad handle.
PLATFORM_API INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle,
                                                   INTERNET_STATUS_CALLBACK callback);
// No network traffic: the server is contacted when a request is sent.
PLATFORM_API HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
PLATFORM_API HINTERNET HttpOpenRequestA(HINTERNET connect, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// `headers` holds "Name: value" lines separated by CR LF; length -1 means
// terminated text. A line whose name or value holds a control byte fails
// with ERROR_HTTP_INVALID_HEADER.
PLATFORM_API BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                            DWORD modifiers);
// Sending again on the same request starts a new transfer. Optional data is
// not supported (the system sends none) and fails with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
PLATFORM_API BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);
// A read of 0 bytes that succeeds means the end of the body. A body that
// ends before its Content-Length fails with ERROR_INTERNET_CONNECTION_ABORTED.
PLATFORM_API BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
PLATFORM_API BOOL InternetReadFileExA(HINTERNET file, LPINTERNET_BUFFERSA buffersOut, DWORD flags,
                         DWORD_PTR context);
// http://, https:// and ftp:// addresses; the transfer is started and the
// call returns (synchronous sessions only) once the response has begun.
// With a callback and a non-zero context, INTERNET_STATUS_HANDLE_CREATED
// gives the new handle before the call waits for the response, so another
// thread can close it to end the wait.
PLATFORM_API HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// The size of a file opened with an ftp:// address (the high half in *high).
PLATFORM_API DWORD FtpGetFileSize(HINTERNET file, LPDWORD high);
PLATFORM_API BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
// INTERNET_OPTION_PROXY with a null handle reads the system proxy; with a
// session handle, that session's setting. Time-outs read as DWORD.
PLATFORM_API BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);
PLATFORM_API BOOL InternetCloseHandle(HINTERNET handle);

