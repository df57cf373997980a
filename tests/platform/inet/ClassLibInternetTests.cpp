// The class library's Internet classes: AfxParseURL, and a download through
// a session, a connection and a request against nginx on loopback.
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"
#include "platform/inet/LoopbackNginx.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace inet_test;

namespace {

TEST(AfxParseUrl, SplitsAddressesAndRefusesBadOnes) {
    struct Case {
        const char16_t* url;
        BOOL ok;
        DWORD service;
        const char16_t* server;
        const char16_t* object;
        INTERNET_PORT port;
    };
    const Case cases[] = {
        {u"http://down.example.com/hall/setup.exe", TRUE, AFX_INET_SERVICE_HTTP, u"down.example.com", u"/hall/setup.exe", 80},
        {u"HTTP://Host:8080", TRUE, AFX_INET_SERVICE_HTTP, u"Host", u"/", 8080},
        {u"https://h.example:8443/a?b=1#c", TRUE, AFX_INET_SERVICE_HTTPS, u"h.example", u"/a?b=1#c", 8443},
        {u"http://h?q=1", TRUE, AFX_INET_SERVICE_HTTP, u"h", u"/?q=1", 80},
        {u"ftp://user:secret@files.example/pub/", TRUE, AFX_INET_SERVICE_FTP, u"files.example", u"/pub/", 21},
        {u"http://[::1]:81/x", TRUE, AFX_INET_SERVICE_HTTP, u"::1", u"/x", 81},
        {u"  http://127.0.0.1/下载/安装.exe \r\n", TRUE, AFX_INET_SERVICE_HTTP, u"127.0.0.1", u"/下载/安装.exe", 80},
        {u"down.example.com/setup.exe", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http:///path", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://h:0/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://h:65536/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://h:8a/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://h:/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"http://[::1/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"gopherx://h/", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
        {u"", FALSE, AFX_INET_SERVICE_UNK, u"", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.url));
        DWORD service = 12345;
        CString server(u"old"), object(u"old");
        INTERNET_PORT port = 7;
        EXPECT_EQ(AfxParseURL(c.url, service, server, object, port), c.ok);
        EXPECT_EQ(service, c.service);
        EXPECT_EQ(server, CString(c.server));
        EXPECT_EQ(object, CString(c.object));
        EXPECT_EQ(port, c.port);
    }
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    EXPECT_FALSE(AfxParseURL(nullptr, service, server, object, port));
}

class InternetClasses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = new TempDir;
        s_nginx = new LoopbackNginx;
        WriteFile(*s_root / "setup-hall.exe", Pattern(100000, 3));
        s_started = s_nginx->Start(s_root->path(), &s_error);
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        delete s_root;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << s_error; }

    static TempDir* s_root;
    static LoopbackNginx* s_nginx;
    static bool s_started;
    static std::string s_error;
};

TempDir* InternetClasses::s_root = nullptr;
LoopbackNginx* InternetClasses::s_nginx = nullptr;
bool InternetClasses::s_started = false;
std::string InternetClasses::s_error;

TEST_F(InternetClasses, DownloadsThroughSessionConnectionAndRequest) {
    const CString url(platform::Utf8ToUtf16(s_nginx->Url("/setup-hall.exe")));
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    ASSERT_TRUE(AfxParseURL(url, service, server, object, port));
    ASSERT_EQ(service, DWORD(AFX_INET_SERVICE_HTTP));

    CInternetSession session;
    EXPECT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 20000));
    DWORD timeout = 0;
    EXPECT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, timeout));
    EXPECT_EQ(timeout, 20000u);
    CHttpConnection* connection = session.GetHttpConnection(server, port);
    ASSERT_NE(connection, nullptr);
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_NO_AUTO_REDIRECT;

    CHttpFile* file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr, flags);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetObject(), object);
    EXPECT_TRUE(file->SendRequest());
    DWORD status = 0;
    ASSERT_TRUE(file->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 200u);
    CString length;
    ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, length));
    EXPECT_EQ(length, CString(u"100000"));
    DWORD number = 0;
    ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, number));
    EXPECT_EQ(number, 100000u);
    std::string body;
    char block[2048];
    while (UINT n = file->Read(block, sizeof block)) body.append(block, n);
    EXPECT_EQ(body, Pattern(100000, 3));
    EXPECT_EQ(file->Read(block, sizeof block), 0u);  // stays at the end
    file->Close();
    delete file;

    // A missing object answers 404, which is no exception.
    file = connection->OpenRequest(u"GET", u"/missing.exe", nullptr, 1, nullptr, nullptr, flags);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->SendRequest());
    ASSERT_TRUE(file->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 404u);
    CString none;
    EXPECT_FALSE(file->QueryInfo(HTTP_QUERY_LOCATION, none));
    delete file;

    connection->Close();
    delete connection;
    session.Close();
    EXPECT_FALSE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 5));
}

TEST_F(InternetClasses, FailuresThrowWithTheirText) {
    // A loopback port that is bound but never listens refuses connections.
    const uint16_t refusing = testsupport::RefusingLoopbackPort();
    ASSERT_NE(refusing, 0);

    CInternetSession session(u"hall test");
    CHttpConnection* connection = session.GetHttpConnection(u"127.0.0.1", INTERNET_PORT(refusing));
    CHttpFile* file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, u"/setup-hall.exe");
    DWORD error = 0;
    CString text;
    try {
        file->SendRequest();
    } catch (CInternetException* e) {
        error = e->m_dwError;
        text = e->GetErrorMessage();
        WCHAR cut[4];
        UINT help = 9;
        EXPECT_TRUE(e->GetErrorMessage(cut, 4, &help));
        EXPECT_EQ(CString(cut), text.Left(3));
        EXPECT_EQ(help, 0u);
        platform::ClearMessageBoxLog();
        platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the box
        e->ReportError(MB_ICONHAND);
        e->Delete();
    }
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_FALSE(text.IsEmpty());
    const auto boxes = platform::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text.str());
    // Nothing to query on a request that never got an answer.
    DWORD status = 0;
    EXPECT_FALSE(file->QueryInfoStatusCode(status));
    delete file;

    // Unknown verbs and empty server names throw too.
    auto throws = [](auto call) {
        try {
            call();
        } catch (CInternetException* e) {
            e->Delete();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(throws([&] { delete connection->OpenRequest(42, u"/"); }));
    EXPECT_TRUE(throws([&] { delete session.GetHttpConnection(u""); }));
    delete connection;
}

}  // namespace
