// The thin Internet classes over the WinInet layer, and AfxParseURL.
#include "platform/classlib/Internet.h"

#include "platform/CodePage.h"
#include "platform/User.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Converts UTF-16 to GBK. A null pointer gives an empty string, so callers test the original
// pointer themselves when the API needs null rather than "".
std::string Narrow(LPCWSTR text) { return text ? platform::Utf16ToGbk(std::u16string_view(text)) : std::string(); }

// The last error is reported, with 0 replaced by ERROR_INTERNET_INTERNAL_ERROR so that an
// exception never carries code 0. The exception is thrown as a pointer made with new.
[[noreturn]] void Throw(DWORD_PTR context) {
    DWORD error = GetLastError();
    throw new CInternetException(error ? error : DWORD(ERROR_INTERNET_INTERNAL_ERROR), context);
}

// Maps a lowercase scheme name to its service type and default port; "file" has port 0.
struct Scheme {
    const char16_t* name;
    DWORD service;
    INTERNET_PORT port;
};

const Scheme kSchemes[] = {
    {u"http", AFX_INET_SERVICE_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {u"https", AFX_INET_SERVICE_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {u"ftp", AFX_INET_SERVICE_FTP, INTERNET_DEFAULT_FTP_PORT},
    {u"file", AFX_INET_SERVICE_FILE, 0},
    {u"news", AFX_INET_SERVICE_NEWS, 119},
    {u"telnet", AFX_INET_SERVICE_TELNET, 23},
};

// Folds only ASCII A-Z; other characters pass through unchanged.
std::u16string Lower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return out;
}

}  // namespace

BOOL AfxParseURL(LPCWSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port) {
    serviceType = AFX_INET_SERVICE_UNK;
    server.Empty();
    object.Empty();
    port = 0;
    if (!url) return FALSE;
    std::u16string_view text(url);
    // Blanks around the address are no part of it.
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
        text.remove_suffix(1);
    const size_t mark = text.find(u"://");
    // Requires a non-empty scheme before "://".
    if (mark == std::u16string_view::npos || mark == 0) return FALSE;
    const std::u16string scheme = Lower(text.substr(0, mark));
    const Scheme* known = nullptr;
    for (const Scheme& s : kSchemes)
        if (scheme == s.name) known = &s;
    if (!known) return FALSE;
    std::u16string_view rest = text.substr(mark + 3);
    // The authority ends at the first '/', '?' or '#'. The object keeps the query and fragment.
    const size_t end = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, end);
    std::u16string path(end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end));
    if (path.empty() || path.front() != u'/') path.insert(path.begin(), u'/');
    // Credentials are no part of the server.
    if (const size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) authority.remove_prefix(at + 1);
    std::u16string_view host = authority, portText;
    // A bracketed host has its brackets stripped. Anything after ']' other than ":port" fails.
    if (!authority.empty() && authority.front() == u'[') {
        const size_t close = authority.find(u']');
        if (close == std::u16string_view::npos) return FALSE;
        host = authority.substr(1, close - 1);
        std::u16string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != u':') return FALSE;
            portText = after.substr(1);
        }
    } else if (const size_t colon = authority.rfind(u':'); colon != std::u16string_view::npos) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    INTERNET_PORT number = known->port;
    if (!portText.empty() || authority.find(u':') != std::u16string_view::npos) {
        // At most five digits are accepted before accumulating, so value cannot overflow. Port 0
        // and anything above 65535 are refused.
        if (portText.empty() || portText.size() > 5) return FALSE;
        unsigned value = 0;
        for (char16_t c : portText) {
            if (c < u'0' || c > u'9') return FALSE;
            value = value * 10 + unsigned(c - u'0');
        }
        if (value == 0 || value > 65535) return FALSE;
        number = INTERNET_PORT(value);
    }
    if (host.empty() && known->service != AFX_INET_SERVICE_FILE) return FALSE;
    serviceType = known->service;
    server = CString(std::u16string(host));
    object = CString(std::move(path));
    port = number;
    return TRUE;
}

// ---- CInternetException ---------------------------------------------------------

namespace {

struct ErrorText {
    DWORD code;
    const char16_t* text;
};

const ErrorText kErrorTexts[] = {
    {ERROR_INTERNET_TIMEOUT, u"操作超时"},
    {ERROR_INTERNET_INTERNAL_ERROR, u"出现了内部错误"},
    {ERROR_INTERNET_INVALID_URL, u"URL 无效"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, u"无法识别 URL 的协议"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, u"无法解析服务器的名称或地址"},
    {ERROR_INTERNET_INVALID_OPTION, u"选项无效"},
    {ERROR_INTERNET_OPERATION_CANCELLED, u"操作已取消"},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, u"句柄类型不正确"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE, u"句柄状态不正确"},
    {ERROR_INTERNET_CANNOT_CONNECT, u"无法与服务器建立连接"},
    {ERROR_INTERNET_CONNECTION_ABORTED, u"与服务器的连接意外终止"},
    {ERROR_INTERNET_CONNECTION_RESET, u"与服务器的连接被重置"},
    {ERROR_HTTP_HEADER_NOT_FOUND, u"找不到请求的标头"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, u"服务器返回了无效的响应"},
    {ERROR_HTTP_INVALID_HEADER, u"提供的标头无效"},
    {ERROR_HTTP_REDIRECT_FAILED, u"重定向失败"},
    {ERROR_INVALID_HANDLE, u"句柄无效"},
    {ERROR_INVALID_PARAMETER, u"参数错误"},
};

}  // namespace

// Uses a linear search of the table. An unknown code prints in decimal after a fixed prefix, so
// 12345 becomes the prefix followed by "12345".
CString CInternetException::GetErrorMessage() const {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == m_dwError) return CString(e.text);
    char number[32];
    std::snprintf(number, sizeof number, "%u", unsigned(m_dwError));
    return CString(u"Internet 错误 ") + CString(number);
}

// Copies at most max-1 units and always terminates. For example, a 10-unit message with max 4
// copies 3 units plus the terminator. Null text or max 0 gives FALSE, and the help context is
// always 0.
BOOL CInternetException::GetErrorMessage(LPWSTR text, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!text || max == 0) return FALSE;
    const CString message = GetErrorMessage();
    const UINT n = std::min<UINT>(UINT(message.GetLength()), max - 1);
    std::copy_n(message.GetString(), n, text);
    text[n] = 0;
    return TRUE;
}

int CInternetException::ReportError(UINT type, UINT) const {
    const CString message = GetErrorMessage();
    // The second argument is ignored. The message box has the default caption and is owned by the
    // active window.
    return MessageBoxW(GetActiveWindow(), message, nullptr, type);
}

// ---- CInternetSession -------------------------------------------------------------

CInternetSession::CInternetSession(LPCWSTR agent, DWORD_PTR context, DWORD accessType, LPCWSTR proxy,
                                   LPCWSTR proxyBypass, DWORD flags)
    : m_dwContext(context) {
    // Without an agent, "hall" is sent. Proxy and bypass become null rather than empty strings
    // when their pointers are null.
    const std::string name = agent ? Narrow(agent) : std::string("hall");
    const std::string proxyText = Narrow(proxy), bypassText = Narrow(proxyBypass);
    m_hSession = InternetOpenA(name.c_str(), accessType, proxy ? proxyText.c_str() : nullptr,
                               proxyBypass ? bypassText.c_str() : nullptr, flags);
    // Construction throws on failure, so a constructed session holds a handle until Close.
    if (!m_hSession) Throw(context);
}

// Close may be called repeatedly; later calls do nothing.
void CInternetSession::Close() {
    if (m_hSession) InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD) {
    // The flags argument is ignored; the DWORD is passed by address with its size.
    return m_hSession ? InternetSetOptionA(m_hSession, option, &value, sizeof value) : FALSE;
}

BOOL CInternetSession::QueryOption(DWORD option, DWORD& value) const {
    DWORD size = sizeof value;
    return m_hSession ? InternetQueryOptionA(m_hSession, option, &value, &size) : FALSE;
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                                     LPCWSTR password) {
    return GetHttpConnection(server, 0, port, user, password);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR server, DWORD flags, INTERNET_PORT port, LPCWSTR user,
                                                     LPCWSTR password) {
    // A missing session reports ERROR_INVALID_HANDLE and an empty server ERROR_INVALID_URL. Both
    // are thrown through the last error.
    if (!m_hSession || !server || !*server) {
        SetLastError(m_hSession ? DWORD(ERROR_INTERNET_INVALID_URL) : DWORD(ERROR_INVALID_HANDLE));
        Throw(m_dwContext);
    }
    const std::string host = Narrow(server), userText = Narrow(user), passwordText = Narrow(password);
    HINTERNET handle = InternetConnectA(m_hSession, host.c_str(), port, user ? userText.c_str() : nullptr,
                                        password ? passwordText.c_str() : nullptr, INTERNET_SERVICE_HTTP, flags,
                                        m_dwContext);
    if (!handle) Throw(m_dwContext);
    // The caller receives a new CHttpConnection. Its handle is set after construction.
    auto* connection = new CHttpConnection(this, server, port, m_dwContext);
    connection->m_hConnection = handle;
    return connection;
}

// ---- Connections and requests -----------------------------------------------------

void CInternetConnection::Close() {
    if (m_hConnection) InternetCloseHandle(m_hConnection);
    m_hConnection = nullptr;
}

CHttpFile* CHttpConnection::OpenRequest(int verb, LPCWSTR object, LPCWSTR referer, DWORD_PTR context,
                                        LPCWSTR* acceptTypes, LPCWSTR version, DWORD flags) {
    static const char16_t* const kVerbs[] = {u"POST", u"GET", u"HEAD", u"PUT", u"LINK", u"DELETE", u"UNLINK"};
    // Verb numbers outside HTTP_VERB_MIN..HTTP_VERB_MAX throw ERROR_INVALID_PARAMETER before
    // kVerbs is indexed.
    if (verb < HTTP_VERB_MIN || verb > HTTP_VERB_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        Throw(context);
    }
    return OpenRequest(kVerbs[verb], object, referer, context, acceptTypes, version, flags);
}

CHttpFile* CHttpConnection::OpenRequest(LPCWSTR verb, LPCWSTR object, LPCWSTR referer, DWORD_PTR context,
                                        LPCWSTR* acceptTypes, LPCWSTR version, DWORD flags) {
    // A null verb means "GET" and a null object "/", both for the request and for the returned
    // file.
    const std::string verbText = Narrow(verb ? verb : u"GET"), objectText = Narrow(object ? object : u"/");
    const std::string refererText = Narrow(referer), versionText = Narrow(version);
    std::vector<std::string> accepts;
    std::vector<LPCSTR> acceptList;
    // The narrow strings are all built before any pointer is taken from them. Otherwise vector
    // growth could move them and leave the c_str pointers dangling.
    for (LPCWSTR* a = acceptTypes; a && *a; ++a) accepts.push_back(Narrow(*a));
    for (const std::string& a : accepts) acceptList.push_back(a.c_str());
    // The accept list ends with null, as HttpOpenRequestA expects. It is passed only when
    // acceptTypes was given.
    acceptList.push_back(nullptr);
    HINTERNET handle = m_hConnection
                           ? HttpOpenRequestA(m_hConnection, verbText.c_str(), objectText.c_str(),
                                              version ? versionText.c_str() : nullptr,
                                              referer ? refererText.c_str() : nullptr,
                                              acceptTypes ? acceptList.data() : nullptr, flags, context)
                           : nullptr;
    // Setting the error here lets Throw report a missing connection as ERROR_INVALID_HANDLE.
    if (!m_hConnection) SetLastError(ERROR_INVALID_HANDLE);
    if (!handle) Throw(context);
    return new CHttpFile(handle, verb ? verb : u"GET", object ? object : u"/", context);
}

BOOL CHttpFile::AddRequestHeaders(LPCWSTR headers, DWORD modifiers, int length) {
    if (!m_hFile || !headers) return FALSE;
    // A negative length means the headers are null-terminated; otherwise exactly length units are
    // converted.
    const std::string text = length < 0 ? Narrow(headers) : platform::Utf16ToGbk(std::u16string_view(headers, size_t(length)));
    return HttpAddRequestHeadersA(m_hFile, text.c_str(), DWORD(text.size()), modifiers);
}

BOOL CHttpFile::SendRequest(LPCWSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
    std::string text;
    // A headersLength of 0 means the headers are null-terminated.
    if (headers) text = headersLength ? platform::Utf16ToGbk(std::u16string_view(headers, headersLength)) : Narrow(headers);
    if (!m_hFile) SetLastError(ERROR_INVALID_HANDLE);
    // SendRequest never returns FALSE: a missing handle or a failed send throws instead.
    if (!m_hFile || !HttpSendRequestA(m_hFile, headers ? text.c_str() : nullptr, DWORD(text.size()), optional,
                                      optionalLength)) {
        Throw(m_dwContext);
    }
    return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index) const {
    return m_hFile ? HttpQueryInfoA(m_hFile, level, buffer, length, index) : FALSE;
}

// Starts with a 256-byte buffer. On ERROR_INSUFFICIENT_BUFFER it grows to the reported size plus
// one, for at most four attempts. It gives up when the reported size is no larger than the buffer,
// which avoids retrying forever.
BOOL CHttpFile::QueryInfo(DWORD level, CString& value, LPDWORD index) const {
    if (!m_hFile) return FALSE;
    std::vector<char> buffer(256);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = DWORD(buffer.size());
        if (HttpQueryInfoA(m_hFile, level, buffer.data(), &size, index)) {
            // The size is capped at the buffer in case the reported byte count exceeds it.
            value = CString(platform::GbkToUtf16(std::string_view(buffer.data(), std::min<size_t>(size, buffer.size()))));
            return TRUE;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return FALSE;
        buffer.resize(size_t(size) + 1);
    }
    return FALSE;
}

BOOL CHttpFile::QueryInfo(DWORD level, DWORD& value, LPDWORD index) const {
    DWORD size = sizeof value;
    // HTTP_QUERY_FLAG_NUMBER asks WinInet for the value as a DWORD instead of text.
    return m_hFile ? HttpQueryInfoA(m_hFile, level | HTTP_QUERY_FLAG_NUMBER, &value, &size, index) : FALSE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const { return QueryInfo(HTTP_QUERY_STATUS_CODE, status); }

UINT CHttpFile::Read(void* buffer, UINT count) {
    DWORD read = 0;
    if (!m_hFile) SetLastError(ERROR_INVALID_HANDLE);
    // A failed read throws. A successful read returns the bytes read, which is 0 at the end of the
    // data.
    if (!m_hFile || !InternetReadFile(m_hFile, buffer, count, &read)) Throw(m_dwContext);
    return read;
}

void CHttpFile::Close() {
    if (m_hFile) InternetCloseHandle(m_hFile);
    m_hFile = nullptr;
}
