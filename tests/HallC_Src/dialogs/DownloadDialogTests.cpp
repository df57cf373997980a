// The download dialog: the downloader's reports as a table (a fake that
// records what the dialog asks of it, codes posted as the downloader
// threads post them), and one real download through the engine's queued
// downloader from nginx on loopback.
#include "../login/DialogTestSupport.h"
#include "DlgDownload.h"

#include "Base/ZThreadSystem.h"
#include "Download/DownloadFile.h"
#include "platform/inet/LoopbackNginx.h"
#include "support/TestWindow.h"


namespace {

using namespace halltest;

// What the fake downloader saw: each queued request as host, path and local file joined by bars,
// each single-file request as URL and file, and how many times the dialog removed its queue or
// stopped the single-file downloader.
struct Calls {
    std::vector<std::string> appended;  // "host|path|file"
    std::vector<std::string> single;    // "url|file"
    int removed = 0;
    int exited = 0;
};

// Records every call the dialog makes into a Calls that the test owns and that must outlive the
// dialog. RunSingle reports success every time, so a single-file fallback always starts and the
// test sees what it asked for.
class FakeBackend : public DownloadBackend {
public:
    explicit FakeBackend(Calls& calls) : m_calls(calls) {}
    void Append(const std::string& host, const std::string& path, const std::string& file, HWND, UINT) override {
        m_calls.appended.push_back(host + "|" + path + "|" + file);
    }
    void Remove(HWND) override { ++m_calls.removed; }
    bool RunSingle(const std::string& url, const std::string& file, HWND, UINT) override {
        m_calls.single.push_back(url + "|" + file);
        return true;
    }
    void ExitSingle() override { ++m_calls.exited; }

private:
    Calls& m_calls;
};

// Keeps the dialog's message texts and the addresses it would open in two lists, so a case can
// compare them after DoModal returns.
class RecordingDownload : public DlgDownload {
public:
    using DlgDownload::DlgDownload;
    std::vector<std::string> messages, opened;

protected:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void OpenAddress(const std::string& url) override { opened.push_back(url); }
};

// Two download servers in the Reslist.ini form. The first address has no scheme and carries a
// path; the second has a scheme and a trailing slash.
const char kDownloadServers[] = "[DlServer]\r\nCount=2\r\n[down0]\r\nservercname=Local\r\nserverip=127.0.0.1:8080/files\r\n"
                                "[down1]\r\nservercname=Mirror\r\nserverip=http://127.0.0.2/\r\n";

class DownloadDialogTest : public HallDialogTest {
protected:
    // Writes kReslist followed by the given server sections into the scratch folder, then reloads
    // the configuration so the dialog reads these servers.
    void UseServers(const std::string& sections) {
        testsupport::WriteFile(m_dir.Path("Reslist.ini"), std::string(kReslist) + sections);
        ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
    }
};

TEST(DownloadServerTest, PrefixAndHost) {
    struct Case {
        const char* address;
        const char* prefix;
        const char* host;
    } cases[] = {
        {"127.0.0.1", "http://127.0.0.1", "127.0.0.1"},
        {"127.0.0.1:8080/files", "http://127.0.0.1:8080/files", "127.0.0.1:8080"},
        {"http://dl.kestova.test/", "http://dl.kestova.test/", "dl.kestova.test"},
    };
    for (const Case& c : cases) {
        const DownloadServer s = DownloadServerFrom("n", c.address);
        EXPECT_EQ(s.prefix, c.prefix);
        EXPECT_EQ(s.host, c.host);
    }
}

// Each case clicks Download, then posts its reports in order as WM_HALL_DOWNLOAD with code and
// value, and checks the dialog's answer, the backend calls, the messages, the pages opened and
// whether a download is still running.
TEST_F(DownloadDialogTest, ReportsOfTheDownloader) {
    UseServers(kDownloadServers);
    const std::string failed = Gbk("当前服务器无法下载,您可以尝试其他服务器或通过网页下载游戏客户端");
    const std::string replace = Gbk("原始文件无法删除，您可以尝试通过网页下载游戏客户端");
    const std::string page = "http://127.0.0.1/jump/GameClient.aspx?sort=3&part=41&userid=0&nameid=12";
    struct Report {
        WPARAM code;
        LPARAM value;
    };
    // queued is down0's host and the item's path, to which each case adds the local file. single
    // is down0's prefix plus the same path, the URL that a fallback fetches.
    const std::string queued = "127.0.0.1:8080|/games/chess.exe|", single = "http://127.0.0.1:8080/files/games/chess.exe";
    struct Case {
        const char* what;
        int gameId;
        bool patch;
        std::vector<Report> reports;
        INT_PTR answer;
        std::vector<std::string> appended, singles, messages, opened;
        // Worked cases: in "package and signature" the first code 4 queues the .sig and the second
        // ends the dialog with IDOK. In "unexpected status, then done" code 32 moves to
        // single-file fetches of the file and then its .sig. Codes 8 and 128 leave the dialog
        // downloading.
        bool downloading;
    } cases[] = {
        {"package and signature",
         12, false, {{1, 4096}, {2, 2048}, {4, 1009}, {1, 64}, {4, 1009}}, IDOK,
         {queued + "setup.exe", "127.0.0.1:8080|/games/chess.exe.sig|setup.exe.sig"}, {}, {}, {}, false},
        {"failed with a game", 12, false, {{16, 1009}}, -5, {queued + "setup.exe"}, {}, {failed}, {page}, false},
        {"failed without a game", 0, false, {{16, 1009}}, -5, {queued + "setup.exe"}, {}, {failed}, {}, false},
        {"signature missing", 0, false, {{4, 1009}, {16, 1009}}, -5,
         {queued + "setup.exe", "127.0.0.1:8080|/games/chess.exe.sig|setup.exe.sig"}, {}, {failed}, {}, false},
        {"old file kept", 12, true, {{64, 1009}}, -5, {queued + "hallpack.zip"}, {}, {replace}, {page}, false},
        {"unexpected status, then done", 0, true, {{32, 1009}, {1, 10}, {4, 0}, {4, 0}}, IDOK, {queued + "hallpack.zip"},
         {single + "|hallpack.zip", single + ".sig|hallpack.zip.sig"}, {}, {}, false},
        {"unexpected status twice", 0, false, {{32, 1009}, {32, 0}}, -5, {queued + "setup.exe"},
         {single + "|setup.exe"}, {failed}, {}, false},
        {"other codes ignored", 0, false, {{8, 0}, {128, 0}}, -5, {queued + "setup.exe"}, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        Calls calls;
        RecordingDownload dialog(nullptr, nullptr, 0);
        dialog.SetBackend(std::make_unique<FakeBackend>(calls));
        dialog.SetItem("/games/chess.exe", Gbk("象棋").c_str());
        dialog.SetGameId(c.gameId);
        dialog.SetPatch(c.patch);
        // The first step presses Download; every later step posts one report, so reports arrive
        // only after the download has begun.
        std::vector<std::function<void(HWND)>> steps{[](HWND d) { ClickChild(d, DlgDownload::kIdDownload); }};
        // r is captured by value because the step runs after this loop iteration has ended.
        for (const Report& r : c.reports) steps.push_back([r](HWND d) { PostMessageW(d, WM_HALL_DOWNLOAD, r.code, r.value); });
        RunSteps(dialog, steps, c.answer);
        EXPECT_EQ(calls.appended, c.appended) << c.what;
        // A fallback fetches from the same server and path.
        EXPECT_EQ(calls.single, c.singles) << c.what;
        EXPECT_EQ(dialog.messages, c.messages) << c.what;
        EXPECT_EQ(dialog.opened, c.opened) << c.what;
        EXPECT_EQ(dialog.IsDownloading(), c.downloading) << c.what;
    }
}

// Sizes past 2^31 bytes: 1,500,000,000 of 3,000,000,000 gives 50 percent. The K figures are bytes
// divided by 1024 and truncated: 1500000000/1024 = 1464843.75 gives 1464843, and 3000000000/1024 =
// 2929687.5 gives 2929687.
TEST_F(DownloadDialogTest, ProgressInSixtyFourBits) {
    UseServers(kDownloadServers);
    Calls calls;
    RecordingDownload dialog(nullptr, nullptr, 0);
    dialog.SetBackend(std::make_unique<FakeBackend>(calls));
    dialog.SetItem("/games/big.exe", "big");
    RunSteps(dialog,
             {[](HWND d) { ClickChild(d, DlgDownload::kIdDownload); },
              [](HWND d) { PostMessageW(d, WM_HALL_DOWNLOAD, 1, LPARAM(3000000000u)); },
              [](HWND d) { PostMessageW(d, WM_HALL_DOWNLOAD, 2, LPARAM(1500000000u)); },
              [&](HWND d) {
                  EXPECT_EQ(dialog.GetPercent(), 50);
                  EXPECT_EQ(dialog.GetProgressText(), Gbk("进度: ") + "1464843K / 2929687K \n");
                  PostMessageW(d, WM_HALL_DOWNLOAD, 2, LPARAM(3000000001u));  // past the total: ignored
              },
              [&](HWND d) {
                  EXPECT_EQ(dialog.GetPercent(), 50);
                  EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_download.png")));
                  ClickChild(d, DlgDownload::kIdCancel);
              }},
             IDCANCEL);
    // Cancelling a queued download removes it from the queue once and leaves the single-file
    // downloader alone.
    EXPECT_EQ(calls.removed, 1);
    EXPECT_EQ(calls.exited, 0);
}

// After code 32 the dialog is on the single-file path, so Escape stops that downloader and leaves
// the queue untouched.
TEST_F(DownloadDialogTest, CancelStopsTheSingleFileDownloader) {
    UseServers(kDownloadServers);
    Calls calls;
    RecordingDownload dialog(nullptr, nullptr, 0);
    dialog.SetBackend(std::make_unique<FakeBackend>(calls));
    dialog.SetItem("/games/chess.exe", "chess");
    RunSteps(dialog,
             {[](HWND d) { ClickChild(d, DlgDownload::kIdDownload); },
              [](HWND d) { PostMessageW(d, WM_HALL_DOWNLOAD, 32, 1009); },
              [](HWND) {
                  testsupport::PressKey(VK_ESCAPE);
              }},
             IDCANCEL);
    EXPECT_EQ(calls.exited, 1);
    EXPECT_EQ(calls.removed, 0);
}

// With an empty path RunDownloadDialog returns 0 without any modal window; the hook never running
// shows that no dialog was shown.
TEST_F(DownloadDialogTest, EmptyPathRunsNothing) {
    bool ran = false;
    platform::SetModalHook([&](HWND) { ran = true; });
    EXPECT_EQ(RunDownloadDialog(nullptr, nullptr, "", "x", 0, false), 0);
    EXPECT_FALSE(ran);
}

// nginx serves a scratch root holding a 200000-byte patterned file and a 64-byte signature, and
// the only configured server points at nginx's host.
TEST_F(DownloadDialogTest, RealDownloadFromNginx) {
    inet_test::TempDir root;
    std::filesystem::create_directories(root.path() + "/games");
    const std::string body = inet_test::Pattern(200000, 5);
    inet_test::WriteFile(root.path() + "/games/setup.exe", body);
    inet_test::WriteFile(root.path() + "/games/setup.exe.sig", std::string(64, 'S'));
    inet_test::LoopbackNginx nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(root.path(), &error)) << error;
    UseServers("[DlServer]\r\nCount=1\r\n[down0]\r\nservercname=Local\r\nserverip=http://" + nginx.Host() + "\r\n");

    // The thread system is initialised before the engine is given it and its thread is created.
    // After the dialog ends, the engine is shut down before the system is released.
    ZThreadSystem system;
    system.Init();
    Ostrel3::DownloadFile& engine = Ostrel3::DownloadFile::Instance();
    engine.SetThreadSystem(&system);
    ASSERT_EQ(engine.CreateThread(0, nullptr, nullptr, 0), 0);

    DlgDownload dialog(&system, nullptr, 0);
    dialog.SetItem("/games/setup.exe", "setup");
    bool clicked = false;
    // Only the download dialog is driven. The first call presses Download, and each later call
    // waits for the next message, so the modal loop does not spin.
    platform::SetModalHook([&](HWND modal) {
        if (modal != dialog.m_hWnd) return;
        if (!clicked) {
            clicked = true;
            ClickChild(modal, DlgDownload::kIdDownload);
        } else {
            // Until the downloader's next report; its own time limits end
            // a transfer that stalls.
            ::WaitMessage();
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    platform::SetModalHook(nullptr);
    engine.Shutdown();
    system.Release();
    // The file lands in the scratch folder byte for byte, no .dl file is left behind, and the
    // signature arrives beside it.
    EXPECT_TRUE(testsupport::ReadFile(m_dir.Path("setup.exe")) == body);
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("setup.exe.dl")));
    EXPECT_EQ(testsupport::ReadFile(m_dir.Path("setup.exe.sig")), std::string(64, 'S'));
}

}  // namespace
