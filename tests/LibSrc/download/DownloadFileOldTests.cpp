// The one-shot downloader against nginx on loopback and a scripted peer.
#include "Download/Download.h"
#include "Base/ZThreadSystem.h"
#include "LibSrc/download/RecordingWindow.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/inet/FtpPeer.h"
#include "platform/inet/LoopbackNginx.h"
#include "platform/inet/ScriptedPeer.h"

#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace download_test;
using namespace inet_test;
using Ostrel3::DownloadFile_Old;

namespace {

const size_t kFileSize = 150000;

class DownloadFileOldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = new TempDir;
        WriteFile(*s_root / "file.bin", Pattern(kFileSize, 9));
        WriteFile(*s_root / "empty.bin", "");
        s_nginx = new LoopbackNginx;
        s_started = s_nginx->Start(s_root->path(), &s_error);
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        delete s_root;
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error;
        ASSERT_TRUE(m_dir.ok());
        m_system.Init();
        m_downloader = std::make_unique<DownloadFile_Old>(m_window.hwnd(), kDownloadMessage, m_system);
    }
    void TearDown() override {
        m_downloader.reset();
        m_system.Release();
    }

    bool WaitIdle() {
        return m_window.PumpUntil([&] { return !m_downloader->IsRunning(); });
    }
    std::string Local(const std::string& name) const { return m_dir.path() + "/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Local(name)); }

    ScopedChdir m_dir;
    RecordingWindow m_window;
    ZThreadSystem m_system;
    std::unique_ptr<DownloadFile_Old> m_downloader;
    static TempDir* s_root;
    static LoopbackNginx* s_nginx;
    static bool s_started;
    static std::string s_error;
};

TempDir* DownloadFileOldTest::s_root = nullptr;
LoopbackNginx* DownloadFileOldTest::s_nginx = nullptr;
bool DownloadFileOldTest::s_started = false;
std::string DownloadFileOldTest::s_error;

TEST_F(DownloadFileOldTest, DownloadPostsSizeBeginProgressAndDone) {
    WriteFile(Local("one.bin"), "older version");
    ASSERT_TRUE(m_downloader->Run(s_nginx->Url("/file.bin").c_str(), "one.bin"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_FINISHED));
    ASSERT_TRUE(WaitIdle());
    m_window.Drain();
    const auto& posts = m_window.posts();
    ASSERT_GE(posts.size(), 4u);
    EXPECT_EQ(posts[0], (Post{DOWNLOAD_FILESIZE, static_cast<LPARAM>(kFileSize)}));
    EXPECT_EQ(posts[1], (Post{DOWNLOAD_BEGIN, 0}));
    EXPECT_EQ(posts.back(), (Post{DOWNLOAD_FINISHED, 0}));
    LPARAM last = 0;
    for (size_t i = 2; i + 1 < posts.size(); ++i) {
        EXPECT_EQ(posts[i].code, DOWNLOAD_PROGRESS);
        EXPECT_GE(posts[i].value, last + 10240);
        last = posts[i].value;
    }
    EXPECT_TRUE(ReadFile(Local("one.bin")) == Pattern(kFileSize, 9));
    EXPECT_FALSE(Exists("one.bin.dl"));
    EXPECT_STREQ(m_downloader->GetLocalName(), "one.bin");
    EXPECT_TRUE(s_nginx->WaitLogged("ua=Ostrel 3.0 DownloadFile"));

    // Exit after completion keeps the finished file.
    m_downloader->Exit();
    EXPECT_TRUE(Exists("one.bin"));
}

TEST_F(DownloadFileOldTest, AnEmptyFileIsCompleteAtOnce) {
    ASSERT_TRUE(m_downloader->Run(s_nginx->Url("/empty.bin").c_str(), "empty.bin"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_FINISHED));
    EXPECT_TRUE(Exists("empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(Local("empty.bin")), 0u);
}

TEST_F(DownloadFileOldTest, AFailureIsPostedOnceAndKeepsTheOldFile) {
    int closedPort;
    {
        ScriptedPeer probe([](int, const std::string&) { return std::vector<PeerStep>{}; });
        closedPort = probe.Port();
    }
    ScriptedPeer shortBody([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(20000, 's'))};
    });
    struct Case {
        const char* name;
        std::string url;
        bool began;  // size and begin were posted before the failure
    } const cases[] = {
        {"missing", s_nginx->Url("/missing.bin"), false},
        {"server error", s_nginx->Url("/status500"), false},
        {"nobody listens", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", false},
        {"nobody listens, login in the address",
         "http://user:s3cret@127.0.0.1:" + std::to_string(closedPort) + "/x", false},
        {"unsupported scheme", "gopher://127.0.0.1/x", false},
        {"body shorter than its length", "http://" + shortBody.Host() + "/x", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteFile(Local("keep.bin"), "old");
        RecordingWindow window;
        DownloadFile_Old downloader(window.hwnd(), kDownloadMessage, m_system);
        ASSERT_TRUE(downloader.Run(k.url.c_str(), "keep.bin"));
        ASSERT_TRUE(window.PumpUntil([&] { return !downloader.IsRunning(); }));
        window.Drain();
        ASSERT_FALSE(window.posts().empty());
        EXPECT_EQ(window.posts().back(), (Post{DOWNLOAD_FAILED, 0}));
        EXPECT_EQ(window.Count(DOWNLOAD_FAILED), 1u);
        EXPECT_EQ(window.Has(DOWNLOAD_BEGIN), k.began);
        EXPECT_FALSE(window.Has(DOWNLOAD_FINISHED));
        EXPECT_EQ(ReadFile(Local("keep.bin")), "old");
        EXPECT_FALSE(Exists("keep.bin.dl"));
    }
    // A login written into an address never reaches the log.
    EXPECT_NE(ReadFile(Local("debug.log")).find("***@127.0.0.1"), std::string::npos);
    EXPECT_EQ(ReadFile(Local("debug.log")).find("s3cret"), std::string::npos);
}

TEST_F(DownloadFileOldTest, ExitEndsABlockedReadAndRemovesOnlyThePartialFile) {
    ScriptedPeer peer([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(100, 'p')), Stall()};
    });
    WriteFile(Local("keep.bin"), "old");
    ASSERT_TRUE(m_downloader->Run(("http://" + peer.Host() + "/x").c_str(), "keep.bin"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_BEGIN));
    auto exited = std::async(std::launch::async, [&] { m_downloader->Exit(); });
    ASSERT_EQ(exited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(m_downloader->IsRunning());
    m_window.Drain();
    EXPECT_EQ(m_window.posts().back(), (Post{DOWNLOAD_BEGIN, 0}));  // nothing after Exit
    EXPECT_EQ(ReadFile(Local("keep.bin")), "old");
    EXPECT_FALSE(Exists("keep.bin.dl"));
    peer.Release();
}

TEST_F(DownloadFileOldTest, SilenceInTheBodyFailsOnTheClockInForce) {
    ScriptedPeer peer([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(100, 'p')), Stall()};
    });
    platform::ScopedManualClock clock;
    ASSERT_TRUE(m_downloader->Run(("http://" + peer.Host() + "/x").c_str(), "quiet.bin"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_BEGIN));
    ASSERT_TRUE(m_window.PumpUntil([&] {
        clock->Advance(500);
        return m_window.Has(DOWNLOAD_FAILED);
    }));
    peer.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Exists("quiet.bin"));
}

// A server that sends its response head one line at a time, each line when
// the test says, so that no silence ever reaches the receive time-out.
class TricklePeer {
public:
    ~TricklePeer() {
        if (m_conn >= 0) close(m_conn);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/slow"; }
    // Takes the connection and its request head (bounded waits).
    bool Accept() {
        m_conn = m_listener.Accept(20000);
        if (m_conn < 0) return false;
        const std::string head = testsupport::ReceiveHead(m_conn, 65536, nullptr, 20000);
        return head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0;
    }
    void Line(const std::string& text) { testsupport::SendAll(m_conn, text); }

private:
    testsupport::LoopbackListener m_listener{4};
    int m_conn = -1;
};

TEST_F(DownloadFileOldTest, HeadersTrickledLineByLineFailByTheHeadersDeadline) {
    TricklePeer peer;
    platform::ScopedManualClock clock;
    ASSERT_TRUE(m_downloader->Run(peer.Url().c_str(), "slow.bin"));
    ASSERT_TRUE(peer.Accept());
    const uint64_t start = clock->MonotonicMs();
    peer.Line("HTTP/1.1 200 OK\r\n");
    // A line every 3 s of the clock, so the 10 s receive time-out never runs
    // out, until the clock is past the headers deadline; then the clock
    // stays, and the failure must come without it.
    for (int i = 0; clock->MonotonicMs() - start < DownloadFile_Old::HEADERS_TIMEOUT_MS; ++i) {
        clock->Advance(3000);
        peer.Line("X-Line-" + std::to_string(i) + ": trickle\r\n");
        m_window.PumpUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_FAILED, 0, 60000));
    ASSERT_TRUE(WaitIdle());
    m_window.Drain();
    EXPECT_EQ(m_window.posts(), (std::vector<Post>{{DOWNLOAD_FAILED, 0}}));
    EXPECT_FALSE(Exists("slow.bin"));
    EXPECT_FALSE(Exists("slow.bin.dl"));
}

TEST_F(DownloadFileOldTest, ExitClosesARequestStillWaitingForItsAnswer) {
    ScriptedPeer peer([](int, const std::string&) { return std::vector<PeerStep>{Stall()}; });
    // The clock never moves: only closing the request can end the wait.
    platform::ScopedManualClock clock;
    ASSERT_TRUE(m_downloader->Run(("http://" + peer.Host() + "/x").c_str(), "wait.bin"));
    ASSERT_TRUE(peer.WaitRequests(1));
    auto exited = std::async(std::launch::async, [&] { m_downloader->Exit(); });
    ASSERT_EQ(exited.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(m_downloader->IsRunning());
    m_window.Drain();
    EXPECT_TRUE(m_window.posts().empty());
    EXPECT_FALSE(Exists("wait.bin"));
    EXPECT_FALSE(Exists("wait.bin.dl"));
    peer.Release();
}

TEST_F(DownloadFileOldTest, AFileTooBigForItsLimitOrTheDiskFailsBeforeAnythingIsWritten) {
    ScriptedPeer huge([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Content-Length: 4294967295\r\n") + std::string(20000, 'h')), Stall()};
    });
    struct Case {
        const char* name;
        std::string url;
        uint32 maxSize;
        int64_t freeSpace;  // -1: the real figure
    } const cases[] = {
        {"4 GiB announced, default limit", "http://" + huge.Host() + "/x", Ostrel3::DOWNLOAD_DEFAULT_MAX_SIZE, -1},
        {"over the caller's limit", s_nginx->Url("/file.bin"), kFileSize - 1, -1},
        {"more than the disk has free", s_nginx->Url("/file.bin"), Ostrel3::DOWNLOAD_DEFAULT_MAX_SIZE,
         kFileSize - 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingWindow window;
        DownloadFile_Old downloader(window.hwnd(), kDownloadMessage, m_system);
        platform::SetDiskFreeSpaceForTests(k.freeSpace);
        ASSERT_TRUE(downloader.Run(k.url.c_str(), "big.bin", k.maxSize));
        bool ended = window.PumpUntil([&] { return !downloader.IsRunning(); });
        platform::SetDiskFreeSpaceForTests(-1);
        ASSERT_TRUE(ended);
        window.Drain();
        EXPECT_EQ(window.posts(), (std::vector<Post>{{DOWNLOAD_FAILED, 0}}));
        EXPECT_FALSE(Exists("big.bin"));
        EXPECT_FALSE(Exists("big.bin.dl"));
    }
    huge.Release();
    // The limit is the largest size allowed.
    ASSERT_TRUE(m_downloader->Run(s_nginx->Url("/file.bin").c_str(), "fits.bin", kFileSize));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_FINISHED, 0));
}

TEST_F(DownloadFileOldTest, ALocalFileInUseIsReported) {
    WriteFile(Local("setup.exe"), "running installer");
    HANDLE busy = CreateFileA("setup.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_downloader->Run(s_nginx->Url("/file.bin").c_str(), "setup.exe"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_REPLACEFAIL, 0));
    CloseHandle(busy);
    EXPECT_FALSE(m_window.Has(DOWNLOAD_FINISHED));
    EXPECT_EQ(ReadFile(Local("setup.exe")), "running installer");
}

TEST_F(DownloadFileOldTest, RefusesTextsItCannotKeepAndASecondRunWhileBusy) {
    std::string longUrl = s_nginx->Url("/" + std::string(300, 'a'));
    EXPECT_FALSE(m_downloader->Run(longUrl.c_str(), "x.bin"));
    EXPECT_FALSE(m_downloader->Run(s_nginx->Url("/file.bin").c_str(), "../x.bin"));
    m_window.Drain();
    EXPECT_EQ(m_window.Count(DOWNLOAD_FAILED), 2u);

    ScriptedPeer peer([](int, const std::string&) { return std::vector<PeerStep>{Stall()}; });
    ASSERT_TRUE(m_downloader->Run(("http://" + peer.Host() + "/x").c_str(), "busy.bin"));
    EXPECT_FALSE(m_downloader->Run(s_nginx->Url("/file.bin").c_str(), "other.bin"));
    peer.Release();
    ASSERT_TRUE(WaitIdle());
}

TEST_F(DownloadFileOldTest, FtpAddressesTakeTheServersFileSize) {
    const std::string data = Pattern(70000, 11);
    FtpPeer peer("pack.zip", data);
    ASSERT_TRUE(m_downloader->Run(peer.Url("/pack.zip").c_str(), "pack.zip"));
    ASSERT_TRUE(m_window.WaitFor(DOWNLOAD_FINISHED, 0));
    ASSERT_TRUE(WaitIdle());
    m_window.Drain();
    EXPECT_EQ(m_window.posts().front(), (Post{DOWNLOAD_FILESIZE, 70000}));
    EXPECT_TRUE(ReadFile(Local("pack.zip")) == data);

    // A missing file, and one whose size does not fit 32 bits (its low half
    // is what the peer sends): failed at once, and no file is made.
    FtpPeer huge("huge.zip", data, (1LL << 32) + static_cast<long long>(data.size()));
    const std::string failing[] = {peer.Url("/other.zip"), huge.Url("/huge.zip")};
    for (const std::string& url : failing) {
        SCOPED_TRACE(url);
        RecordingWindow window;
        DownloadFile_Old failed(window.hwnd(), kDownloadMessage, m_system);
        ASSERT_TRUE(failed.Run(url.c_str(), "other.zip"));
        ASSERT_TRUE(window.PumpUntil([&] { return !failed.IsRunning(); }));
        window.Drain();
        EXPECT_EQ(window.posts(), (std::vector<Post>{{DOWNLOAD_FAILED, 0}}));
        EXPECT_FALSE(Exists("other.zip"));
    }
}

}  // namespace
