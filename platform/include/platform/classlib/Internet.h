// The class library's thin Internet classes over the WinInet layer: a
// session, an HTTP connection to one server, and a request read as a file;
// AfxParseURL splits an address. Failures of the session, of opening or
// sending a request and of reading throw a CInternetException* (delete it
// with Delete()); queries answer FALSE.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/User.h"
#include "platform/WinInet.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/String.h"

// Services AfxParseURL tells apart.
#define AFX_INET_SERVICE_FTP INTERNET_SERVICE_FTP
#define AFX_INET_SERVICE_HTTP INTERNET_SERVICE_HTTP
#define AFX_INET_SERVICE_UNK 0x1000
#define AFX_INET_SERVICE_FILE (AFX_INET_SERVICE_UNK + 1)
#define AFX_INET_SERVICE_MAILTO (AFX_INET_SERVICE_UNK + 2)
#define AFX_INET_SERVICE_NEWS (AFX_INET_SERVICE_UNK + 5)
#define AFX_INET_SERVICE_TELNET (AFX_INET_SERVICE_UNK + 8)
#define AFX_INET_SERVICE_HTTPS (AFX_INET_SERVICE_UNK + 11)

#define PRE_CONFIG_INTERNET_ACCESS INTERNET_OPEN_TYPE_PRECONFIG
#define LOCAL_INTERNET_ACCESS INTERNET_OPEN_TYPE_DIRECT

// "scheme://[user[:password]@]server[:port][/object]": the service, the
// server, the object (from the first '/' on, "/" when none) and the port
// (the service's own when none is given). FALSE, with the service
// AFX_INET_SERVICE_UNK, for a text that is no such address or whose port is
// not a number from 1 to 65535.
PLATFORM_API BOOL AfxParseURL(LPCWSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port);

class PLATFORM_API CInternetException : public CObject {
public:
    explicit CInternetException(DWORD error, DWORD_PTR context = 0) : m_dwError(error), m_dwContext(context) {}
    DWORD m_dwError;
    DWORD_PTR m_dwContext;
    // The error's text, cut to `max` characters with its terminator.
    BOOL GetErrorMessage(LPWSTR text, UINT max, UINT* helpContext = nullptr) const;
    CString GetErrorMessage() const;
    // Shows the text in a message box; answers the box's answer.
    int ReportError(UINT type = MB_OK, UINT helpId = 0) const;
    void Delete() { delete this; }
};

class CInternetSession;
class CHttpFile;

class PLATFORM_API CInternetConnection : public CObject {
public:
    ~CInternetConnection() override { Close(); }
    CInternetConnection(const CInternetConnection&) = delete;
    CInternetConnection& operator=(const CInternetConnection&) = delete;
    virtual void Close();
    operator HINTERNET() const { return m_hConnection; }
    CInternetSession* GetSession() const { return m_pSession; }
    CString GetServerName() const { return m_strServerName; }
    DWORD_PTR GetContext() const { return m_dwContext; }

protected:
    CInternetConnection(CInternetSession* session, LPCWSTR server, INTERNET_PORT port, DWORD_PTR context)
        : m_pSession(session), m_strServerName(server), m_nPort(port), m_dwContext(context) {}
    CInternetSession* m_pSession;
    CString m_strServerName;
    INTERNET_PORT m_nPort;
    DWORD_PTR m_dwContext;
    HINTERNET m_hConnection = nullptr;
    friend class CInternetSession;
};

class PLATFORM_API CHttpConnection : public CInternetConnection {
public:
    enum { HTTP_VERB_MIN = 0, HTTP_VERB_POST = 0, HTTP_VERB_GET = 1, HTTP_VERB_HEAD = 2, HTTP_VERB_PUT = 3,
           HTTP_VERB_LINK = 4, HTTP_VERB_DELETE = 5, HTTP_VERB_UNLINK = 6, HTTP_VERB_MAX = 6 };
    // A request for `object` (nothing is sent yet); the caller deletes it.
    CHttpFile* OpenRequest(int verb, LPCWSTR object, LPCWSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCWSTR* acceptTypes = nullptr, LPCWSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    CHttpFile* OpenRequest(LPCWSTR verb, LPCWSTR object, LPCWSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCWSTR* acceptTypes = nullptr, LPCWSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

private:
    using CInternetConnection::CInternetConnection;
    friend class CInternetSession;
};

class PLATFORM_API CHttpFile : public CObject {
public:
    ~CHttpFile() override { Close(); }
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    BOOL AddRequestHeaders(LPCWSTR headers, DWORD modifiers = HTTP_ADDREQ_FLAG_ADD, int length = -1);
    // Sends the request and waits for the response's headers.
    BOOL SendRequest(LPCWSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                     DWORD optionalLength = 0);
    BOOL QueryInfo(DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index = nullptr) const;
    BOOL QueryInfo(DWORD level, CString& value, LPDWORD index = nullptr) const;
    BOOL QueryInfo(DWORD level, DWORD& value, LPDWORD index = nullptr) const;
    BOOL QueryInfoStatusCode(DWORD& status) const;
    // Up to `count` bytes of the body; 0 at its end.
    UINT Read(void* buffer, UINT count);
    virtual void Close();
    CString GetObject() const { return m_strObject; }
    CString GetVerb() const { return m_strVerb; }
    operator HINTERNET() const { return m_hFile; }

private:
    CHttpFile(HINTERNET file, LPCWSTR verb, LPCWSTR object, DWORD_PTR context)
        : m_hFile(file), m_strVerb(verb), m_strObject(object), m_dwContext(context) {}
    HINTERNET m_hFile;
    CString m_strVerb;
    CString m_strObject;
    DWORD_PTR m_dwContext;
    friend class CHttpConnection;
};

class PLATFORM_API CInternetSession : public CObject {
public:
    explicit CInternetSession(LPCWSTR agent = nullptr, DWORD_PTR context = 1,
                              DWORD accessType = PRE_CONFIG_INTERNET_ACCESS, LPCWSTR proxy = nullptr,
                              LPCWSTR proxyBypass = nullptr, DWORD flags = 0);
    ~CInternetSession() override { Close(); }
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
    BOOL QueryOption(DWORD option, DWORD& value) const;
    // A connection to `server` (no traffic until a request is sent); the
    // caller deletes it, before the session.
    CHttpConnection* GetHttpConnection(LPCWSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                       LPCWSTR user = nullptr, LPCWSTR password = nullptr);
    CHttpConnection* GetHttpConnection(LPCWSTR server, DWORD flags, INTERNET_PORT port, LPCWSTR user,
                                       LPCWSTR password);
    virtual void Close();
    operator HINTERNET() const { return m_hSession; }
    DWORD_PTR GetContext() const { return m_dwContext; }

private:
    HINTERNET m_hSession = nullptr;
    DWORD_PTR m_dwContext;
};
