// The Internet library against nginx on loopback and a scripted peer.
#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/WinInet.h"
#include "platform/inet/LoopbackNginx.h"
#include "platform/inet/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

using namespace inet_test;

namespace {

// Sizes of the files served: 300000 bytes, and 3 MiB = 3145728 bytes.
const size_t kFileSize = 300000;
const size_t kBigSize = 3 * 1024 * 1024;

// All tests of the suite share one docroot and one nginx, set up once per suite. The handles of
// each test go through Keep and are closed in TearDown.
class WinInetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite members are raw pointers because they outlive each test and must be built only
        // once. file.bin and big.bin differ by their Pattern seed (1 and 7), which is what the
        // tests compare bodies against.
        s_root = new TempDir;
        s_nginx = new LoopbackNginx;
        WriteFile(*s_root / "file.bin", Pattern(kFileSize));
        WriteFile(*s_root / "big.bin", Pattern(kBigSize, 7));
        WriteFile(*s_root / "redirected.bin", "moved here");
        // A start failure is only stored here; SetUp turns it into a failed assertion in every
        // test, with nginx's output as the message.
        s_started = s_nginx->Start(s_root->path(), &s_error);
    }
    static void TearDownTestSuite() {
        // The nginx object is deleted first, and its destructor runs the stop script before the
        // docroot directory is removed.
        delete s_nginx;
        delete s_root;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << s_error; }
    void TearDown() override {
        // Return values are ignored, so a handle that a parent's close already ended only fails
        // quietly here.
        for (HINTERNET h : m_handles) InternetCloseHandle(h);
    }

    // A null handle is passed through and not kept, so callers can still assert on it.
    HINTERNET Keep(HINTERNET h) {
        if (h) m_handles.push_back(h);
        return h;
    }
    // A direct session whose agent string nginx logs, which the first test looks for as "ua=Ostrel
    // test agent".
    HINTERNET Session(DWORD flags = 0) {
        return Keep(InternetOpenA("Ostrel test agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, flags));
    }

    // Reads to the end with small blocks; false when a read fails.
    static bool ReadAll(HINTERNET h, std::string* body, DWORD* error, DWORD block = 512) {
        // One buffer of `block` bytes is reused for every read; the body grows by whatever each
        // read returned.
        std::vector<char> buf(block);
        for (;;) {
            DWORD got = 0;
            // The error is taken right away, and the bytes read before the failure stay in body
            // for the caller to check.
            if (!InternetReadFile(h, buf.data(), block, &got)) {
                *error = GetLastError();
                return false;
            }
            // Success with zero bytes marks the end of the body.
            if (got == 0) return true;
            body->append(buf.data(), got);
        }
    }

    static DWORD StatusOf(HINTERNET request) {
        DWORD status = 0, len = sizeof(status);
        // With HTTP_QUERY_FLAG_NUMBER the status comes back as a DWORD. A failed query gives 0,
        // which no real status takes.
        if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len,
                            nullptr))
            return 0;
        return status;
    }

    static std::string Header(HINTERNET request, DWORD level, const char* custom = nullptr) {
        char buf[256] = {};
        DWORD len = sizeof(buf);
        // HTTP_QUERY_CUSTOM reads the header name from the buffer it then fills, so the name is
        // copied in first.
        if (custom) std::strcpy(buf, custom);
        if (!HttpQueryInfoA(request, level, buf, &len, nullptr)) return "<none>";
        return std::string(buf, len);
    }

    std::vector<HINTERNET> m_handles;
    static TempDir* s_root;
    static LoopbackNginx* s_nginx;
    static bool s_started;
    static std::string s_error;
};

TempDir* WinInetTest::s_root = nullptr;
LoopbackNginx* WinInetTest::s_nginx = nullptr;
bool WinInetTest::s_started = false;
std::string WinInetTest::s_error;

TEST_F(WinInetTest, OpenUrlReadsTheWholeBodyAndItsHeaders) {
    HINTERNET s = Session();
    ASSERT_NE(s, nullptr);
    HINTERNET u = Keep(InternetOpenUrlA(s, s_nginx->Url("/file.bin").c_str(), nullptr, 0,
                                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    ASSERT_NE(u, nullptr) << GetLastError();
    EXPECT_EQ(StatusOf(u), 200u);
    EXPECT_EQ(Header(u, HTTP_QUERY_CONTENT_LENGTH), std::to_string(kFileSize));
    std::string lastModified = Header(u, HTTP_QUERY_LAST_MODIFIED);
    EXPECT_NE(lastModified, "<none>");

    // A text query into a short buffer tells the size needed, terminator included.
    char small[4];
    // A 4-byte buffer is too short for any Last-Modified date.
    DWORD len = sizeof(small);
    EXPECT_FALSE(HttpQueryInfoA(u, HTTP_QUERY_LAST_MODIFIED, small, &len, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Example: a 29-character date makes len come back as 30.
    EXPECT_EQ(len, lastModified.size() + 1);
    // The failed call rewrote len with the size it needed, so it is reset before the next query.
    len = sizeof(small);
    EXPECT_FALSE(HttpQueryInfoA(u, HTTP_QUERY_CUSTOM, small, &len, nullptr));

    std::string body;
    DWORD error = 0;
    ASSERT_TRUE(ReadAll(u, &body, &error)) << error;
    EXPECT_TRUE(body == Pattern(kFileSize));
    // nginx may write the log line only after the client has read the last byte, hence the polling
    // wait.
    EXPECT_TRUE(s_nginx->WaitLogged("ua=Ostrel test agent"));
}

TEST_F(WinInetTest, LargeBodySurvivesTheBoundedBuffer) {
    HINTERNET s = Session();
    HINTERNET u = Keep(InternetOpenUrlA(s, s_nginx->Url("/big.bin").c_str(), nullptr, 0, 0, 0));
    ASSERT_NE(u, nullptr) << GetLastError();
    std::string body;
    DWORD error = 0;
    // Blocks of 700 bytes: 3145728 is not a multiple of 700, so at least the last read is shorter
    // than a block.
    ASSERT_TRUE(ReadAll(u, &body, &error, 700)) << error;
    EXPECT_EQ(body.size(), kBigSize);
    EXPECT_TRUE(body == Pattern(kBigSize, 7));
}

TEST_F(WinInetTest, RequestsAnswerWithTheServersStatus) {
    HINTERNET s = Session();
    std::string host = "127.0.0.1";
    // Connect and request handles are used here instead of InternetOpenUrl, so that headers can be
    // added before sending.
    HINTERNET c = Keep(InternetConnectA(s, host.c_str(), static_cast<INTERNET_PORT>(s_nginx->Port()),
                                        nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    ASSERT_NE(c, nullptr);

    // The file's Last-Modified, for the conditional request.
    std::string lastModified;
    {
        // This request only fetches Last-Modified for the 304 case; its body is never read, and
        // Keep closes it at the end of the test.
        HINTERNET r = Keep(HttpOpenRequestA(c, "GET", "/file.bin", nullptr, nullptr, nullptr, 0, 0));
        ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
        lastModified = Header(r, HTTP_QUERY_LAST_MODIFIED);
    }
    const std::string full = Pattern(kFileSize);
    struct Case {
        const char* name;
        const char* path;
        std::string header;
        DWORD flags;
        DWORD status;
        std::string body;
        std::string contentRange;
    } const cases[] = {
        {"plain", "/file.bin", "", 0, 200, full, "<none>"},
        {"range", "/file.bin", "Range:bytes=1000-\r\n", 0, 206, full.substr(1000),
         "bytes 1000-" + std::to_string(kFileSize - 1) + "/" + std::to_string(kFileSize)},
        {"not modified", "/file.bin", "If-modified-since:" + lastModified + "\r\n", 0, 304, "", "<none>"},
        {"missing", "/missing.bin", "", 0, 404, "", "<none>"},
        {"server error", "/status500", "", 0, 500, "", "<none>"},
        {"redirect followed", "/redirect", "", 0, 200, "moved here", "<none>"},
        {"redirect kept", "/redirect", "", INTERNET_FLAG_NO_AUTO_REDIRECT, 302, "", "<none>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // With INTERNET_FLAG_NO_AUTO_REDIRECT the 302 itself is returned instead of the target's
        // 200.
        HINTERNET r = Keep(HttpOpenRequestA(c, "GET", k.path, nullptr, nullptr, nullptr,
                                            INTERNET_FLAG_RELOAD | k.flags, 0));
        ASSERT_NE(r, nullptr);
        if (!k.header.empty()) {
            // A length of -1 marks the header text as zero-terminated.
            ASSERT_TRUE(HttpAddRequestHeadersA(r, k.header.c_str(), static_cast<DWORD>(-1),
                                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
        }
        ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
        EXPECT_EQ(StatusOf(r), k.status);
        EXPECT_EQ(Header(r, HTTP_QUERY_CUSTOM, "Content-Range"), k.contentRange);
        std::string body;
        DWORD error = 0;
        ASSERT_TRUE(ReadAll(r, &body, &error)) << error;
        // Bodies are compared only for statuses below 300 or where a body is given. The 304, 404,
        // 500 and 302 cases read to the end without a comparison.
        if (k.status < 300 || !k.body.empty()) {
            EXPECT_TRUE(body == k.body) << body.size();
        }
    }
}

TEST_F(WinInetTest, UnreachableServerFailsTheRequest) {
    // A port nobody listens on: bind one, then let it go.
    int port;
    {
        // The peer binds a loopback port and releases it on leaving the block, leaving a port that
        // nothing listens on.
        ScriptedPeer probe([](int, const std::string&) { return std::vector<PeerStep>{}; });
        port = probe.Port();
    }
    HINTERNET s = Session();
    HINTERNET c = Keep(InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                        nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    HINTERNET r = Keep(HttpOpenRequestA(c, "GET", "/x", nullptr, nullptr, nullptr, 0, 0));
    // The synchronous send fails with ERROR_INTERNET_CANNOT_CONNECT, and InternetOpenUrlA returns
    // null for the same address.
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(InternetOpenUrlA(s, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str(),
                               nullptr, 0, 0, 0),
              nullptr);
}

// ---- Asynchronous sessions ---------------------------------------------------

struct Recorder {
    // Shared by the callback threads and the test, and guarded by `mutex`.
    std::mutex mutex;
    std::vector<std::pair<DWORD_PTR, DWORD>> calls;  // context, status
    std::vector<HINTERNET> created;
    INTERNET_ASYNC_RESULT last{};
    // Auto-reset (second argument FALSE): each WaitComplete consumes exactly one completion
    // signal.
    HANDLE complete = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Recorder() { CloseHandle(complete); }
};
// The callback reaches the recorder of the running test through this pointer. It is set in SetUp
// and cleared in TearDown.
Recorder* g_recorder = nullptr;

// Records every notification. info is read as an INTERNET_ASYNC_RESULT only for HANDLE_CREATED,
// whose dwResult carries the new handle, and for REQUEST_COMPLETE, whose result is copied before
// the event is set.
void CALLBACK_Record(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    std::lock_guard<std::mutex> lock(g_recorder->mutex);
    g_recorder->calls.emplace_back(context, status);
    auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
    if (status == INTERNET_STATUS_HANDLE_CREATED)
        g_recorder->created.push_back(reinterpret_cast<HINTERNET>(result->dwResult));
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        g_recorder->last = *result;
        SetEvent(g_recorder->complete);
    }
}

class AsyncInetTest : public WinInetTest {
protected:
    void SetUp() override {
        WinInetTest::SetUp();
        g_recorder = &m_recorder;
    }
    void TearDown() override {
        // Handles are closed first and the pointer cleared after, so a callback during closing
        // still finds the recorder.
        WinInetTest::TearDown();  // no callback after the handles are closed
        g_recorder = nullptr;
    }
    // Waits (as a watchdog, not a time-out under test) for the next completion.
    INTERNET_ASYNC_RESULT WaitComplete() {
        // If the 30 s watchdog fires, the check fails and the previous result is returned.
        EXPECT_EQ(WaitForSingleObject(m_recorder.complete, 30000), WAIT_OBJECT_0);
        std::lock_guard<std::mutex> lock(m_recorder.mutex);
        return m_recorder.last;
    }
    Recorder m_recorder;
};

TEST_F(AsyncInetTest, SendAndReadCompleteThroughTheCallback) {
    HINTERNET s = Session(INTERNET_FLAG_ASYNC);
    // Setting the first callback returns the previous one, which is none.
    EXPECT_EQ(InternetSetStatusCallback(s, CALLBACK_Record), nullptr);
    // The nonzero contexts 1 and 2 let the last check see that every notification carried a
    // context.
    HINTERNET c = Keep(InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(s_nginx->Port()),
                                        nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
    HINTERNET r = Keep(HttpOpenRequestA(c, "GET", "/file.bin", nullptr, nullptr, nullptr, 0, 2));
    ASSERT_NE(r, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_recorder.mutex);
        // Only c and r are reported, in creation order: the callback was set after the session was
        // created.
        EXPECT_EQ(m_recorder.created, (std::vector<HINTERNET>{c, r}));
    }
    // Even a quick answer is reported through the callback.
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    INTERNET_ASYNC_RESULT sent = WaitComplete();
    ASSERT_EQ(sent.dwResult, static_cast<DWORD_PTR>(TRUE)) << sent.dwError;
    EXPECT_EQ(StatusOf(r), 200u);

    std::string body;
    char buf[4096];
    // guard bounds the loop. A read either completes at once or pends, and then the completion
    // fills b.dwBufferLength in the caller's structure, which is why b is read after WaitComplete.
    for (int guard = 0; guard < 100000; ++guard) {
        INTERNET_BUFFERSA b{};
        b.dwStructSize = sizeof(b);
        b.lpvBuffer = buf;
        b.dwBufferLength = sizeof(buf);
        if (!InternetReadFileExA(r, &b, IRF_ASYNC, 2)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            INTERNET_ASYNC_RESULT read = WaitComplete();
            ASSERT_EQ(read.dwResult, static_cast<DWORD_PTR>(TRUE)) << read.dwError;
        }
        // A read of zero bytes ends the body.
        if (b.dwBufferLength == 0) break;
        body.append(buf, b.dwBufferLength);
    }
    EXPECT_TRUE(body == Pattern(kFileSize));
    std::lock_guard<std::mutex> lock(m_recorder.mutex);
    for (const auto& [context, status] : m_recorder.calls) EXPECT_NE(context, 0u);
}

// The stated 100 bytes are "first" (5) plus the 95 sent after the stall, so the head promises more
// than arrives before the stall.
TEST_F(AsyncInetTest, ClosingDuringAPendingReadLeavesTheBufferAlone) {
    ScriptedPeer peer([](int, const std::string&) {
        return std::vector<PeerStep>{Send(ResponseHead("200 OK", "Content-Length: 100\r\n")),
                                     Send("first"), Stall(), Send(std::string(95, 'x'))};
    });
    // c and r are not kept: closing s must close them, and the test then checks that r is gone.
    HINTERNET s = Session(INTERNET_FLAG_ASYNC);
    InternetSetStatusCallback(s, CALLBACK_Record);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(peer.Port()), nullptr,
                                   nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET r = HttpOpenRequestA(c, "GET", "/", nullptr, nullptr, nullptr, 0, 2);
    ASSERT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    ASSERT_EQ(WaitComplete().dwResult, static_cast<DWORD_PTR>(TRUE));

    char buf[64];
    std::string got;
    INTERNET_BUFFERSA b{};
    b.dwStructSize = sizeof(b);
    // Take "first" (however it is split), then leave a read pending on the stall.
    while (got.size() < 5) {
        b.lpvBuffer = buf;
        b.dwBufferLength = sizeof(buf);
        if (!InternetReadFileExA(r, &b, IRF_ASYNC, 2)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            ASSERT_EQ(WaitComplete().dwResult, static_cast<DWORD_PTR>(TRUE));
        }
        ASSERT_GT(b.dwBufferLength, 0u);
        got.append(buf, b.dwBufferLength);
    }
    EXPECT_EQ(got, "first");
    // The '#' fill shows any byte the library might write into buf after the close.
    std::memset(buf, '#', sizeof(buf));
    b.lpvBuffer = buf;
    b.dwBufferLength = sizeof(buf);
    // With the peer stalled, this read cannot finish and must pend.
    ASSERT_FALSE(InternetReadFileExA(r, &b, IRF_ASYNC, 2));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // Counts the notifications so far, to show that none arrive after the close.
    size_t callsBefore;
    {
        std::lock_guard<std::mutex> lock(m_recorder.mutex);
        callsBefore = m_recorder.calls.size();
    }
    // s is also in m_handles, so TearDown's second close of it fails and is ignored.
    ASSERT_TRUE(InternetCloseHandle(s));  // closes the connection and the request too
    peer.Release();                       // the rest of the body arrives too late
    EXPECT_FALSE(InternetCloseHandle(r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Closing joined the transfer: nothing can complete the read any more.
    EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(sizeof(buf), '#'));
    std::lock_guard<std::mutex> lock(m_recorder.mutex);
    // No completion was reported for the pending read.
    EXPECT_EQ(m_recorder.calls.size(), callsBefore);
}

TEST_F(AsyncInetTest, UnreachableServerCompletesWithTheError) {
    int port;
    {
        ScriptedPeer probe([](int, const std::string&) { return std::vector<PeerStep>{}; });
        port = probe.Port();
    }
    HINTERNET s = Session(INTERNET_FLAG_ASYNC);
    InternetSetStatusCallback(s, CALLBACK_Record);
    HINTERNET c = Keep(InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                        nullptr, INTERNET_SERVICE_HTTP, 0, 1));
    HINTERNET r = Keep(HttpOpenRequestA(c, "GET", "/", nullptr, nullptr, nullptr, 0, 2));
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    INTERNET_ASYNC_RESULT result = WaitComplete();
    // The pending send completes through the callback with dwResult FALSE and the connect error in
    // dwError.
    EXPECT_EQ(result.dwResult, static_cast<DWORD_PTR>(FALSE));
    EXPECT_EQ(result.dwError, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

// ---- Misbehaving servers -------------------------------------------------------

TEST_F(WinInetTest, BodyShorterThanItsLengthFailsAfterTheBytesThatCame) {
    // Sends 400 of the 1000 promised bytes, then the connection closes.
    ScriptedPeer peer([](int, const std::string&) {
        return std::vector<PeerStep>{Send(ResponseHead("200 OK", "Content-Length: 1000\r\n")),
                                     Send(std::string(400, 'a'))};
    });
    HINTERNET s = Session();
    HINTERNET u = Keep(InternetOpenUrlA(s, ("http://" + peer.Host() + "/short").c_str(), nullptr, 0, 0, 0));
    ASSERT_NE(u, nullptr) << GetLastError();
    std::string body;
    DWORD error = 0;
    // The read after the 400 bytes fails with ERROR_INTERNET_CONNECTION_ABORTED, and the bytes
    // that did come are kept in body.
    EXPECT_FALSE(ReadAll(u, &body, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    EXPECT_EQ(body, std::string(400, 'a'));
}

// A stall before the headers makes InternetOpenUrlA fail; a stall in the body makes a read fail.
// Both cases must end with ERROR_INTERNET_TIMEOUT.
TEST_F(WinInetTest, SilentServerTimesOutOnTheClockInForce) {
    struct Case {
        const char* name;
        std::vector<PeerStep> script;
        bool opens;  // the headers arrive before the silence
    };
    const Case cases[] = {
        {"before the headers", {Stall()}, false},
        {"in the middle of the body",
         {Send(ResponseHead("200 OK", "Content-Length: 50\r\n") + "part"), Stall()}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPeer peer([&](int, const std::string&) { return k.script; });
        // While this object lives, the library's time is the manual clock, which only moves
        // through Advance.
        platform::ScopedManualClock clock;
        HINTERNET s = Session();
        // A 10000 ms receive timeout: about ten Advance steps of 1000 ms.
        DWORD timeout = 10000;
        ASSERT_TRUE(InternetSetOptionA(s, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout)));
        std::string url = "http://" + peer.Host() + "/";
        // The request runs on its own thread, so this thread can move the clock while the call is
        // blocked.
        auto outcome = std::async(std::launch::async, [&]() -> DWORD {
            HINTERNET u = InternetOpenUrlA(s, url.c_str(), nullptr, 0, 0, 0);
            if (!u) return GetLastError();
            std::string body;
            DWORD error = 0;
            bool ok = ReadAll(u, &body, &error);
            InternetCloseHandle(u);
            return ok ? 0 : error;
        });
        // The clock starts moving only after the request has reached the peer.
        ASSERT_TRUE(peer.WaitRequests(1));
        // Real time alone never ends the wait; moving the clock does.
        for (int i = 0; i < 12000 && outcome.wait_for(std::chrono::milliseconds(5)) !=
                                         std::future_status::ready;
             ++i)
            clock->Advance(1000);
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(outcome.get(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
        (void)k.opens;
        // Ends the stall, so the peer's connection thread finishes and the peer's destructor can
        // join it.
        peer.Release();
    }
}

TEST_F(WinInetTest, ClosingFromAnotherThreadEndsABlockedRead) {
    ScriptedPeer peer([](int, const std::string&) {
        return std::vector<PeerStep>{Send(ResponseHead("200 OK", "Content-Length: 50\r\n")), Stall()};
    });
    HINTERNET s = Session();
    HINTERNET u = InternetOpenUrlA(s, ("http://" + peer.Host() + "/").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(u, nullptr);
    // u is closed by the main thread while this read may already be blocked on the stall.
    auto reader = std::async(std::launch::async, [u]() -> DWORD {
        char buf[16];
        DWORD got = 0;
        return InternetReadFile(u, buf, sizeof(buf), &got) ? 0 : GetLastError();
    });
    // u is not kept, because it is closed here.
    EXPECT_TRUE(InternetCloseHandle(u));
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    DWORD error = reader.get();
    // Either error is accepted: the close may land before the read starts (invalid handle) or
    // during it (cancelled).
    EXPECT_TRUE(error == ERROR_INTERNET_OPERATION_CANCELLED || error == ERROR_INVALID_HANDLE) << error;
    peer.Release();
}

// ---- Handles and options ---------------------------------------------------------

TEST_F(WinInetTest, ClosingASessionClosesWhatWasOpenedUnderIt) {
    // No request is sent, so port 80 is never contacted. None of the three handles is kept, since
    // closing s ends them all.
    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET r = HttpOpenRequestA(c, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(InternetCloseHandle(s));
    // Each of the three is already closed, s included, so a second close fails.
    for (HINTERNET h : {s, c, r}) {
        EXPECT_FALSE(InternetCloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WinInetTest, RefusesNamesAndPathsThatWouldChangeTheRequest) {
    HINTERNET s = Session();
    // A '/' in the host name is refused at connect time with ERROR_INTERNET_INVALID_URL.
    EXPECT_EQ(InternetConnectA(s, "evil.example/x", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    HINTERNET c = Keep(InternetConnectA(s, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    // A CR/LF in the object path makes HttpOpenRequestA return null.
    EXPECT_EQ(HttpOpenRequestA(c, "GET", "/a\r\nX: y", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(InternetOpenUrlA(s, "file:///etc/passwd", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
}

TEST_F(WinInetTest, ProxySessionSendsThroughTheProxyUnlessBypassed) {
    // The same nginx also acts as the proxy.
    std::string proxy = "127.0.0.1:" + std::to_string(s_nginx->Port());
    struct Case {
        const char* bypass;
        std::string logged;  // request line nginx saw
    } const cases[] = {
        {"", "GET http://localhost:" + std::to_string(s_nginx->Port()) + "/redirected.bin?via=proxy HTTP/1.1"},
        {"localhost", "GET /redirected.bin?via=direct HTTP/1.1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bypass);
        HINTERNET s = Keep(InternetOpenA("p", INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), k.bypass, 0));
        ASSERT_NE(s, nullptr);
        HINTERNET c = Keep(InternetConnectA(s, "localhost", static_cast<INTERNET_PORT>(s_nginx->Port()),
                                            nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        // The query string is chosen to match the request line the case expects in the log.
        std::string path = *k.bypass ? "/redirected.bin?via=direct" : "/redirected.bin?via=proxy";
        HINTERNET r = Keep(HttpOpenRequestA(c, "GET", path.c_str(), nullptr, nullptr, nullptr, 0, 0));
        ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
        std::string body;
        DWORD error = 0;
        ASSERT_TRUE(ReadAll(r, &body, &error));
        EXPECT_EQ(body, "moved here");
        EXPECT_TRUE(s_nginx->WaitLogged(k.logged)) << s_nginx->AccessLog();

        // The session tells its proxy: structure first, the texts behind it.
        alignas(8) char buf[256];
        DWORD len = 4;
        EXPECT_FALSE(InternetQueryOptionA(s, INTERNET_OPTION_PROXY, buf, &len));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // The size needed is reported in len and is larger than the structure plus the proxy text.
        EXPECT_GT(len, sizeof(INTERNET_PROXY_INFO) + proxy.size());
        len = sizeof(buf);
        ASSERT_TRUE(InternetQueryOptionA(s, INTERNET_OPTION_PROXY, buf, &len));
        INTERNET_PROXY_INFO info;
        std::memcpy(&info, buf, sizeof(info));
        EXPECT_EQ(info.dwAccessType, static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY));
        EXPECT_STREQ(info.lpszProxy, proxy.c_str());
        // The bypass text is only compared when the case sets one.
        if (*k.bypass) {
            EXPECT_STREQ(info.lpszProxyBypass, k.bypass);
        }
    }
}

// The registry store of a temporary folder for the life of the object.
class ScopedRegistry {
public:
    // The previous XDG_CONFIG_HOME, or its absence, is remembered and restored by the destructor.
    // The destructor runs before m_dir removes the folder.
    ScopedRegistry() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    }
    ~ScopedRegistry() {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

// String values are written with their terminator (size + 1). The RegSetValueExA results are not
// checked.
void SetInternetSettings(DWORD enable, const std::string& server, const std::string& bypass) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), 4);
    RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>(server.size() + 1));
    RegSetValueExA(key, "ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(bypass.c_str()),
                   static_cast<DWORD>(bypass.size() + 1));
    RegCloseKey(key);
}

// Runs the enabled case and then the disabled one, rewriting the same key each time.
TEST_F(WinInetTest, PreconfiguredSessionsUseTheSystemProxyOfTheRegistry) {
    ScopedRegistry registry;
    std::string proxy = "127.0.0.1:" + std::to_string(s_nginx->Port());
    struct Case {
        DWORD enable;
        const char* tag;
        bool viaProxy;
    } const cases[] = {{1, "enabled", true}, {0, "disabled", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        SetInternetSettings(k.enable, proxy, "<local>");

        alignas(8) char buf[512];
        DWORD len = sizeof(buf);
        // A null handle asks for the proxy settings taken from the registry rather than those of a
        // session.
        ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buf, &len));
        INTERNET_PROXY_INFO info;
        std::memcpy(&info, buf, sizeof(info));
        if (k.viaProxy) {
            EXPECT_EQ(info.dwAccessType, static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY));
            EXPECT_STREQ(info.lpszProxy, proxy.c_str());
            EXPECT_STREQ(info.lpszProxyBypass, "<local>");
        } else {
            EXPECT_EQ(info.dwAccessType, static_cast<DWORD>(INTERNET_OPEN_TYPE_DIRECT));
            EXPECT_EQ(info.lpszProxy, nullptr);
        }

        // "<local>" bypasses names without a dot only: 127.0.0.1 goes
        // through the proxy whenever one is enabled.
        HINTERNET s = Keep(InternetOpenA("sys", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        std::string path = std::string("/redirected.bin?system=") + k.tag;
        HINTERNET u = Keep(InternetOpenUrlA(s, s_nginx->Url(path).c_str(), nullptr, 0, 0, 0));
        ASSERT_NE(u, nullptr) << GetLastError();
        std::string body;
        DWORD error = 0;
        ASSERT_TRUE(ReadAll(u, &body, &error));
        EXPECT_EQ(body, "moved here");
        std::string line = k.viaProxy ? "GET " + s_nginx->Url(path) + " HTTP/1.1" : "GET " + path + " HTTP/1.1";
        EXPECT_TRUE(s_nginx->WaitLogged(line)) << s_nginx->AccessLog();
    }
}

}  // namespace
