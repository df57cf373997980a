// The queued downloader against nginx on loopback and a scripted peer.
#include "Download/Download.h"
#include "Base/ZThreadSystem.h"
#include "LibSrc/download/RecordingWindow.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/inet/LoopbackNginx.h"
#include "platform/inet/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <future>

using namespace download_test;
using namespace inet_test;
using Ostrel3::DownloadFile;

namespace {

// Size of file.bin and other.bin. With progress posted only after 10240 or more new bytes, 100000
// bytes allow at most 9 progress posts between the size post and the finish post.
const size_t kFileSize = 100000;
// Size of the file under the "throttled" folder. The resume tests interrupt its download partway,
// and 300000 bytes leave room for a partial file that is at least 10240 bytes yet shorter than the
// whole.
const size_t kPackSize = 300000;

// Shares one loopback nginx, one served tree and one thread system across the suite. Each test
// gets its own working directory, its own recording window and a freshly started downloader
// worker.
class DownloadFileTest : public ::testing::Test {
protected:
    // The three files use different pattern seeds, so a test can tell which one ended up in a
    // target.
    static void SetUpTestSuite() {
        s_root = new TempDir;
        std::filesystem::create_directories(*s_root / "throttled");
        WriteFile(*s_root / "file.bin", Pattern(kFileSize));
        WriteFile(*s_root / "other.bin", Pattern(kFileSize, 2));
        WriteFile(*s_root / "throttled/pack.bin", Pattern(kPackSize, 3));
        s_nginx = new LoopbackNginx;
        // A failed start is recorded here, not asserted, so every test's SetUp fails with the
        // saved message.
        s_started = s_nginx->Start(s_root->path(), &s_error);
        // Initialised once; every worker started by StartWorker is handed this same thread system.
        s_system = new ZThreadSystem;
        s_system->Init();
    }
    static void TearDownTestSuite() {
        // The downloader is shut down before the thread system it was given is released and
        // deleted.
        DownloadFile::Instance().Shutdown();
        s_system->Release();
        delete s_system;
        delete s_nginx;
        delete s_root;
    }
    void SetUp() override {
        // A fatal assertion here ends the test before any worker is started.
        ASSERT_TRUE(s_started) << s_error;
        ASSERT_TRUE(m_dir.ok());
        // TearDown shuts the singleton down after every test, so each test starts it again here.
        StartWorker();
    }
    // Stops the worker after each test, so queued or stalled tasks cannot post into the next test.
    // Some tests already call Shutdown themselves, so this second call must be harmless.
    void TearDown() override { DownloadFile::Instance().Shutdown(); }

    // The thread system has to be set before CreateThread, which reports success with 0. A failing
    // ASSERT here leaves only this helper, but the fatal failure still counts against the test.
    static void StartWorker() {
        DownloadFile& d = DownloadFile::Instance();
        d.SetThreadSystem(s_system);
        ASSERT_EQ(d.CreateThread(0, nullptr, nullptr, 0), 0);
    }
    // Stops the downloader as the program would at exit, and starts it again.
    static void RestartWorker() {
        // Shutting down mid-transfer is what leaves a partial file and a resume record behind, as
        // the Interrupt helper checks.
        DownloadFile::Instance().Shutdown();
        StartWorker();
    }

    // Queues a task on the singleton, with results posted as kDownloadMessage to the given window
    // or the fixture's own. The resume flag picks a resuming task, and maxSize defaults to the
    // library's limit.
    void Append(unsigned id, const std::string& host, const std::string& path,
                const std::string& target, bool resume, RecordingWindow* window = nullptr,
                uint32 maxSize = Ostrel3::DOWNLOAD_DEFAULT_MAX_SIZE) {
        RecordingWindow& w = window ? *window : m_window;
        DownloadFile::Instance().Task_Append(id, host.c_str(), path.c_str(), target.c_str(), w.hwnd(),
                                             kDownloadMessage, resume, maxSize);
    }
    // Pumps the window until one of the four ending codes arrives with this id, and returns what
    // PumpUntil returns. Progress posts carry byte counts in the same value field, so only the
    // ending codes are matched against the id.
    bool WaitEnd(unsigned id, RecordingWindow* window = nullptr) {
        RecordingWindow& w = window ? *window : m_window;
        return w.PumpUntil([&] {
            for (const Post& p : w.posts())
                if ((p.code == DOWNLOAD_FINISHED || p.code == DOWNLOAD_FAILED ||
                     p.code == DownloadFile::DOWNLOAD_UNKNOWNSTATUS ||
                     p.code == DOWNLOAD_REPLACEFAIL) &&
                    p.value == static_cast<LPARAM>(id))
                    return true;
            return false;
        });
    }
    // The fixture's directory is the current directory: a test opens "busy.bin" by its bare name
    // and means the same file as Local("busy.bin"). Relative targets given to Task_Append
    // therefore land here.
    std::string Local(const std::string& name) const { return m_dir.path() + "/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Local(name)); }

    ScopedChdir m_dir;
    RecordingWindow m_window;
    static TempDir* s_root;
    static LoopbackNginx* s_nginx;
    static ZThreadSystem* s_system;
    static bool s_started;
    static std::string s_error;
};

TempDir* DownloadFileTest::s_root = nullptr;
LoopbackNginx* DownloadFileTest::s_nginx = nullptr;
ZThreadSystem* DownloadFileTest::s_system = nullptr;
bool DownloadFileTest::s_started = false;
std::string DownloadFileTest::s_error;

TEST_F(DownloadFileTest, DownloadPostsSizeProgressAndDoneInOrder) {
    // A plain, non-resuming task for the whole 100000-byte file.
    Append(7, s_nginx->Host(), "/file.bin", "got.bin", false);
    ASSERT_TRUE(WaitEnd(7));
    const auto& posts = m_window.posts();
    ASSERT_GE(posts.size(), 3u);
    EXPECT_EQ(posts.front(), (Post{DOWNLOAD_FILESIZE, static_cast<LPARAM>(kFileSize)}));
    EXPECT_EQ(posts.back(), (Post{DOWNLOAD_FINISHED, 7}));
    // Progress comes after each 10,240 bytes or more, never after every block.
    LPARAM last = 0;
    // Skips the first post (the size) and the last (the finish). Every post between them must be
    // progress that grows by at least 10240 and stays within the file size.
    for (size_t i = 1; i + 1 < posts.size(); ++i) {
        EXPECT_EQ(posts[i].code, DOWNLOAD_PROGRESS);
        EXPECT_GE(posts[i].value, last + 10240);
        EXPECT_LE(posts[i].value, static_cast<LPARAM>(kFileSize));
        last = posts[i].value;
    }
    EXPECT_GE(m_window.Count(DOWNLOAD_PROGRESS), 1u);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both 100000-byte strings.
    EXPECT_TRUE(ReadFile(Local("got.bin")) == Pattern(kFileSize));
    // The temporary file is the target name plus ".dl", and it is gone once the task succeeds.
    EXPECT_FALSE(Exists("got.bin.dl"));
    // A fresh task sends neither Range nor If-Modified-Since (logged as "-"), names itself in the
    // user agent, and gets 200.
    EXPECT_TRUE(s_nginx->WaitLogged("GET /file.bin HTTP/1.1|range=-|ims=-|ua=Ostrel 3.0 DownloadFile|200"));
}

// The lobby's installation holds the program "hall" beside its folder
// "Hall": a list downloaded to "hall\urllist.ini" lands in the folder
// (the free-space check of "hall\" and the temporary file included).
TEST_F(DownloadFileTest, ATargetInAFolderBesideAProgramOfTheSameNameLandsInTheFolder) {
    // Only the letter case tells the program file "hall" apart from the folder "Hall", and the
    // target uses a backslash as its separator.
    WriteFile(Local("hall"), "the program");
    std::filesystem::create_directories(Local("Hall/room"));
    Append(8, s_nginx->Host(), "/file.bin", "hall\\urllist.ini", false);
    ASSERT_TRUE(WaitEnd(8));
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 8));
    EXPECT_TRUE(ReadFile(Local("Hall/urllist.ini")) == Pattern(kFileSize));
    // The same-named program file is left untouched.
    EXPECT_EQ(ReadFile(Local("hall")), "the program");
    EXPECT_FALSE(Exists("Hall/urllist.ini.dl"));
}

TEST_F(DownloadFileTest, FreshDownloadReplacesAStaleLongerTemporaryFile) {
    // Both kinds of task are run. With no resume record in this fresh directory, the resuming task
    // also starts from byte 0.
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resuming task" : "plain task");
        WriteFile(Local("got.bin"), "old");
        // A stale temporary file three times the real size. If it were written over in place, its
        // tail would survive past byte 100000.
        WriteFile(Local("got.bin.dl"), std::string(kFileSize * 3, 'x'));
        // Distinct ids keep the second pass's WaitEnd from matching the first pass's finish, since
        // m_window keeps every post across the loop.
        unsigned id = resume ? 2 : 1;
        Append(id, s_nginx->Host(), "/file.bin", "got.bin", resume);
        ASSERT_TRUE(WaitEnd(id));
        EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, id));
        EXPECT_TRUE(ReadFile(Local("got.bin")) == Pattern(kFileSize));
    }
}

// Each answer here is neither 200, 206 nor 304. The task ends with UNKNOWNSTATUS rather than
// FAILED, and no target file is created.
TEST_F(DownloadFileTest, ServerAnswersOtherThanOkPartialOrNotModifiedPostUnknownStatus) {
    const char* paths[] = {"/missing.bin", "/status500", "/redirect"};
    // Pre-incremented, so the ids used are 41, 42 and 43.
    unsigned id = 40;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // Resuming tasks do not follow redirects, as the lobby's patch fetch expects.
        Append(++id, s_nginx->Host(), path, "x.bin", true);
        ASSERT_TRUE(WaitEnd(id));
        EXPECT_TRUE(m_window.Has(DownloadFile::DOWNLOAD_UNKNOWNSTATUS, id));
        EXPECT_FALSE(m_window.Has(DOWNLOAD_FINISHED, id));
        EXPECT_FALSE(Exists("x.bin"));
    }
}

TEST_F(DownloadFileTest, TasksRunInQueueOrderAndADeletedQueuedTaskNeverStarts) {
    // The first task's server holds its answer until released, so the others
    // are certainly still queued when one of them is deleted.
    ScriptedPeer peer([](int, const std::string&) {
        // The peer holds its answer until Release, then sends a 5-byte body.
        return std::vector<PeerStep>{Stall(), Send(ResponseHead("200 OK", "Content-Length: 5\r\n") + "first")};
    });
    Append(1, peer.Host(), "/a", "a.bin", false);
    // The query strings only mark each request, so the access log shows which tasks reached nginx.
    Append(2, s_nginx->Host(), "/file.bin?second", "b.bin", false);
    Append(3, s_nginx->Host(), "/other.bin?third", "c.bin", false);
    // Once the first request has arrived, task 1 is running and tasks 2 and 3 are still queued.
    ASSERT_TRUE(peer.WaitRequests(1));
    // Deleted with the same id and window that queued it.
    DownloadFile::Instance().Task_Delete(2, m_window.hwnd());
    peer.Release();
    // Waiting for task 3 is enough, since it can only start after task 1 has ended.
    ASSERT_TRUE(WaitEnd(3));
    std::vector<LPARAM> finished;
    for (const Post& p : m_window.posts())
        if (p.code == DOWNLOAD_FINISHED) finished.push_back(p.value);
    // The finish posts come in queue order, and the deleted task never posts one.
    EXPECT_EQ(finished, (std::vector<LPARAM>{1, 3}));
    EXPECT_EQ(ReadFile(Local("a.bin")), "first");
    EXPECT_TRUE(ReadFile(Local("c.bin")) == Pattern(kFileSize, 2));
    EXPECT_FALSE(Exists("b.bin"));
    // nginx never received the deleted task's request.
    EXPECT_EQ(s_nginx->AccessLog().find("second"), std::string::npos);
}

TEST_F(DownloadFileTest, DeletingTheRunningTaskCancelsOnlyTheTaskItNames) {
    struct Case {
        const char* name;
        bool sameWindow;
    } const cases[] = {{"same caller", true}, {"same id, other caller", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPeer peer([](int, const std::string&) {
            return std::vector<PeerStep>{
                Send(ResponseHead("200 OK", "Content-Length: 20000\r\n") + std::string(12000, 'p')),
                Stall(), Send(std::string(8000, 'q'))};
        });
        RecordingWindow mine, other;
        Append(5, peer.Host(), "/running", "run.bin", false, &mine);
        // Running for sure: its first progress arrived.
        ASSERT_TRUE(mine.WaitFor(DOWNLOAD_PROGRESS));
        DownloadFile::Instance().Task_Delete(5, k.sameWindow ? mine.hwnd() : other.hwnd());
        // Queued behind the running task; its finish shows the worker went on after the deletion
        // or after task 5 completed.
        Append(6, s_nginx->Host(), "/file.bin", "after.bin", false, &mine);
        peer.Release();
        ASSERT_TRUE(WaitEnd(6, &mine));
        // A cancelled task posts neither FINISHED nor FAILED. After an ignored deletion, the
        // released peer lets task 5 finish normally.
        EXPECT_EQ(mine.Has(DOWNLOAD_FINISHED, 5), !k.sameWindow);
        EXPECT_FALSE(mine.Has(DOWNLOAD_FAILED, 5));
        EXPECT_EQ(Exists("run.bin"), !k.sameWindow);
        // The window that only asked for a deletion is posted nothing.
        EXPECT_TRUE(other.posts().empty());
        // Removed so the next case starts without this file.
        std::filesystem::remove(Local("after.bin"));
    }
}

TEST_F(DownloadFileTest, BrokenTransfersFailTheTaskAndTheQueueGoesOn) {
    int closedPort;
    {
        // The probe listens only for this scope, so its port is closed by the time the first case
        // connects.
        ScriptedPeer probe([](int, const std::string&) { return std::vector<PeerStep>{}; });
        closedPort = probe.Port();
    }
    ScriptedPeer shortBody([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(30000, 's'))};
    });
    ScriptedPeer chunked([](int, const std::string&) {
        return std::vector<PeerStep>{
            Send(ResponseHead("200 OK", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n")};
    });
    struct Case {
        const char* name;
        std::string host;
        unsigned id;
    } const cases[] = {
        {"nobody listens", "127.0.0.1:" + std::to_string(closedPort), 21},
        {"body shorter than its length", shortBody.Host(), 22},
        {"no length", chunked.Host(), 23},
    };
    // All three broken tasks share one target, and none may leave it behind.
    for (const Case& k : cases) Append(k.id, k.host, "/x", "broken.bin", false);
    Append(29, s_nginx->Host(), "/file.bin", "fine.bin", false);
    // Task 29 is queued last, so once it ends every broken task has already ended.
    ASSERT_TRUE(WaitEnd(29));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(m_window.Has(DOWNLOAD_FAILED, k.id));
        EXPECT_FALSE(m_window.Has(DOWNLOAD_FINISHED, k.id));
    }
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 29));
    EXPECT_FALSE(Exists("broken.bin"));
}

// Each bad text ends its task with FAILED, posted like any other result.
TEST_F(DownloadFileTest, TextsOutsideTheirFieldsAreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::string host, url, target;
    } const cases[] = {
        {"host too long", std::string(65, 'h'), "/file.bin", "t.bin"},
        {"url too long", s_nginx->Host(), "/" + std::string(128, 'u'), "t.bin"},
        {"target too long", s_nginx->Host(), "/file.bin", std::string(65, 't')},
        {"empty host", "", "/file.bin", "t.bin"},
        {"target climbs out", s_nginx->Host(), "/file.bin", "..\\t.bin"},
        {"absolute target", s_nginx->Host(), "/file.bin", "/tmp/t.bin"},
        {"host with a path", "127.0.0.1/evil", "/file.bin", "t.bin"},
    };
    // Pre-incremented, so the cases use ids 61 to 67.
    unsigned id = 60;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Append(++id, k.host, k.url, k.target, false);
        ASSERT_TRUE(WaitEnd(id));
        EXPECT_TRUE(m_window.Has(DOWNLOAD_FAILED, id));
    }
    // The longest texts that fit are taken.
    std::string target(60, 't');
    // "/file.bin?" is 10 characters, so this url is 128 characters long, alongside a 60-character
    // target.
    Append(99, s_nginx->Host(), "/file.bin?" + std::string(118, 'q'), target, false);
    ASSERT_TRUE(WaitEnd(99));
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 99));
}

TEST_F(DownloadFileTest, ATargetInUseIsReportedAndKept) {
    // The target already exists with old contents that must survive.
    WriteFile(Local("busy.bin"), "old contents");
    // Open without delete sharing, as a running installer holds its file.
    HANDLE busy = CreateFileA("busy.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    // The download itself completes into the temporary file, and only the final replacement of the
    // target fails.
    Append(64, s_nginx->Host(), "/file.bin", "busy.bin", false);
    ASSERT_TRUE(WaitEnd(64));
    // Closed only after the task has ended, so the replacement was tried while the handle was
    // open.
    CloseHandle(busy);
    EXPECT_TRUE(m_window.Has(DOWNLOAD_REPLACEFAIL, 64));
    EXPECT_FALSE(m_window.Has(DOWNLOAD_FINISHED, 64));
    EXPECT_EQ(ReadFile(Local("busy.bin")), "old contents");
    // The completed temporary file is kept beside the untouched target.
    EXPECT_TRUE(ReadFile(Local("busy.bin.dl")) == Pattern(kFileSize));
}

TEST_F(DownloadFileTest, SilentServerFailsTheTaskOnTheClockInForce) {
    struct Case {
        const char* name;
        std::vector<PeerStep> script;
    };
    const Case cases[] = {
        {"no answer to the request", {Stall()}},
        {"silence in the middle of the body",
         {Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(100, 'b')), Stall()}},
    };
    // One clock for the whole test: the worker waits on it between the cases
    // too, and is stopped before it goes.
    platform::ScopedManualClock clock;
    unsigned id = 80;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Captures k by reference; the peer lives only within this iteration.
        ScriptedPeer peer([&](int, const std::string&) { return k.script; });
        Append(++id, peer.Host(), "/quiet", "quiet.bin", false);
        // The request has arrived, so what remains is the wait for an answer or for more body.
        ASSERT_TRUE(peer.WaitRequests(1));
        // Only the clock ends the waits (10 s for the answer, 20 s per read).
        ASSERT_TRUE(m_window.PumpUntil([&] {
            // Each pump adds 500 ms, so the 10 s answer wait ends after about 20 pumps and a 20 s
            // read wait after about 40.
            clock->Advance(500);
            return m_window.Has(DOWNLOAD_FAILED, id);
        }));
        // Ends the peer's stall now that the task has failed.
        peer.Release();
        EXPECT_FALSE(Exists("quiet.bin"));
    }
    // TearDown's own Shutdown then finds the worker already stopped.
    DownloadFile::Instance().Shutdown();
}

TEST_F(DownloadFileTest, AFileTooBigForItsLimitOrTheDiskFailsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string length;
        uint32 maxSize;
        int64_t freeSpace;  // -1: the real figure
        bool resume;
    } const cases[] = {
        {"4 GiB announced, default limit", "4294967295", Ostrel3::DOWNLOAD_DEFAULT_MAX_SIZE, -1, false},
        {"over the caller's limit", "50000", 49999, -1, false},
        {"over the caller's limit, resuming", "50000", 10000, -1, true},
        {"more than the disk has free", "50000", Ostrel3::DOWNLOAD_DEFAULT_MAX_SIZE, 49999, false},
    };
    // Pre-incremented, so the cases use ids 61 to 64.
    unsigned id = 60;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPeer peer([&](int, const std::string&) {
            return std::vector<PeerStep>{
                Send(ResponseHead("200 OK", "Content-Length: " + k.length + "\r\n") + std::string(20000, 'b')),
                Stall()};
        });
        // What an earlier attempt left: dropped with the failure.
        WriteFile(Local("big.bin.dl"), "partial");
        // Restored right after the wait and before the ASSERT, so an early return cannot leave the
        // false figure in force for later tests.
        platform::SetDiskFreeSpaceForTests(k.freeSpace);
        Append(++id, peer.Host(), "/big", "big.bin", k.resume, nullptr, k.maxSize);
        bool ended = WaitEnd(id);
        platform::SetDiskFreeSpaceForTests(-1);
        peer.Release();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(m_window.Has(DOWNLOAD_FAILED, id));
        EXPECT_FALSE(Exists("big.bin"));
        EXPECT_FALSE(Exists("big.bin.dl"));
        // Even the resuming case saves no resume record when it fails on size.
        EXPECT_FALSE(Exists("resume_pirsk.dat"));
    }
    // The limit is the largest size allowed.
    Append(69, s_nginx->Host(), "/file.bin", "fits.bin", false, nullptr, kFileSize);
    ASSERT_TRUE(WaitEnd(69));
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 69));
}

TEST_F(DownloadFileTest, ACancelledTaskKeepsItsPartialFileOnlyWhenItCanResume) {
    struct Case {
        bool resume;
    } const cases[] = {{false}, {true}};
    unsigned id = 70;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.resume ? "resuming" : "not resuming");
        ScriptedPeer peer([](int, const std::string&) {
            return std::vector<PeerStep>{
                Send(ResponseHead("200 OK", "Content-Length: 50000\r\nLast-Modified: Sat, 01 Aug 2026 10:00:00 GMT\r\n") +
                     std::string(12000, 'p')),
                Stall()};
        });
        RecordingWindow window;
        const unsigned running = ++id;
        Append(running, peer.Host(), "/running", "cancel.bin", k.resume, &window);
        ASSERT_TRUE(window.WaitFor(DOWNLOAD_PROGRESS));
        DownloadFile::Instance().Task_Delete(running, window.hwnd());
        // The next task runs once the cancelled one is over.
        const unsigned next = ++id;
        Append(next, s_nginx->Host(), "/file.bin", "next.bin", false, &window);
        ASSERT_TRUE(WaitEnd(next, &window));
        peer.Release();
        // A cancellation is not reported as a failure.
        EXPECT_FALSE(window.Has(DOWNLOAD_FAILED, running));
        EXPECT_FALSE(Exists("cancel.bin"));
        // Only a resuming task keeps its partial file and resume record after cancellation; a
        // plain task removes both.
        EXPECT_EQ(Exists("cancel.bin.dl"), k.resume);
        EXPECT_EQ(Exists("resume_pirsk.dat"), k.resume);
        // Cleared so the next case starts without them; removing a missing file is not an error.
        std::filesystem::remove(Local("cancel.bin.dl"));
        std::filesystem::remove(Local("resume_pirsk.dat"));
    }
}

TEST_F(DownloadFileTest, ShutdownEndsARunningAndQueuedTasksPromptly) {
    ScriptedPeer peer([](int, const std::string&) { return std::vector<PeerStep>{Stall()}; });
    Append(90, peer.Host(), "/held", "held.bin", false);
    Append(91, s_nginx->Host(), "/file.bin", "queued.bin", false);
    // The first task is now stalled mid-request, and the second is still queued.
    ASSERT_TRUE(peer.WaitRequests(1));
    // Run on another thread so a hang shows up as a timeout rather than blocking the suite.
    auto stopped = std::async(std::launch::async, [] { DownloadFile::Instance().Shutdown(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(DownloadFile::Instance().IsRunning());
    peer.Release();
    // Handles whatever posts are still pending before the checks.
    m_window.Drain();
    // Neither the stalled task nor the queued one finished.
    EXPECT_FALSE(m_window.Has(DOWNLOAD_FINISHED));
    EXPECT_FALSE(Exists("queued.bin"));
}

// A program that ends while a transfer runs, without stopping the downloader
// itself: the static downloader stops and joins its worker before its members
// go, so the process ends cleanly (sanitizers would fail the exit code).
TEST(DownloadFileExitTest, ProcessEndDuringATransferEndsCleanly) {
    // The threadsafe style runs the child as a fresh run of the test binary instead of a plain
    // fork, which matters since this process already runs other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with std::exit(0), which runs static destructors, the downloader singleton's
    // included. The _Exit codes 2 and 3 skip them and mark setup failures. The empty pattern
    // accepts any stderr.
    EXPECT_EXIT(
        {
            alarm(60);  // watchdog: a hang at exit fails instead of hanging the suite
            // Made before the downloader, so it is undone after it at exit.
            static ScopedChdir dir;
            static ScriptedPeer* peer = new ScriptedPeer([](int, const std::string&) {
                // The peer and thread system are created with new and never deleted, so they
                // remain in place while the downloader stops at exit.
                return std::vector<PeerStep>{
                    Send(ResponseHead("200 OK", "Content-Length: 50000\r\n") + std::string(20000, 'e')),
                    Stall()};
            });
            static ZThreadSystem* system = new ZThreadSystem;
            system->Init();
            DownloadFile& d = DownloadFile::Instance();
            d.SetThreadSystem(system);
            if (d.CreateThread(0, nullptr, nullptr, 0) != 0) std::_Exit(2);
            RecordingWindow window;
            d.Task_Append(1, peer->Host().c_str(), "/x", "x.bin", window.hwnd(), kDownloadMessage, false);
            if (!window.WaitFor(DOWNLOAD_PROGRESS)) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Resume -------------------------------------------------------------------------

class DownloadResumeTest : public DownloadFileTest {
protected:
    // Starts a resuming download of the throttled file and stops the
    // downloader once some progress (and so a resume record) is saved.
    void Interrupt(unsigned id, const std::string& host, const std::string& target) {
        // A local window, separate from m_window, so this attempt's posts do not mix with the
        // second attempt's.
        RecordingWindow window;
        Append(id, host, "/throttled/pack.bin", target, true, &window);
        ASSERT_TRUE(window.WaitFor(DOWNLOAD_PROGRESS));
        // Restarts right after the first progress post, while the transfer is still incomplete.
        RestartWorker();
        // The resume record file must exist and have the expected size before the test goes on.
        ASSERT_TRUE(Exists("resume_pirsk.dat"));
        ASSERT_EQ(std::filesystem::file_size(Local("resume_pirsk.dat")), 200u);
    }
};

TEST_F(DownloadResumeTest, ResumeAfterARestartAsksIfModifiedThenForTheRest) {
    // Same id, host, path and target as the second attempt below, so the saved record applies to
    // it.
    Interrupt(1009, s_nginx->Host(), "pack.bin");
    size_t partial = std::filesystem::file_size(Local("pack.bin.dl"));
    // The partial file holds at least one progress step and less than the whole file.
    ASSERT_GE(partial, 10240u);
    ASSERT_LT(partial, kPackSize);
    Append(1009, s_nginx->Host(), "/throttled/pack.bin", "pack.bin", true);
    ASSERT_TRUE(WaitEnd(1009));
    ASSERT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 1009));
    EXPECT_TRUE(ReadFile(Local("pack.bin")) == Pattern(kPackSize, 3));
    EXPECT_FALSE(Exists("pack.bin.dl"));
    EXPECT_FALSE(Exists("resume_pirsk.dat"));
    // The size post reports the whole file, not just the rest fetched by the range.
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FILESIZE, static_cast<LPARAM>(kPackSize)));
    // The second attempt: a conditional request answered 304, then a range answered 206.
    EXPECT_TRUE(s_nginx->WaitLogged("GET /throttled/pack.bin HTTP/1.1|range=-|ims=" ));
    std::string log = s_nginx->AccessLog();
    EXPECT_NE(log.find("|304"), std::string::npos) << log;
    EXPECT_NE(log.find("range=bytes="), std::string::npos) << log;
    EXPECT_NE(log.find("|206"), std::string::npos) << log;
}

// Lowercases the whole request and looks for the name at the start of a header line, so the
// request line and names merely ending in it (such as content-range) never match. The name must be
// given in lowercase.
bool HasHeader(const std::string& request, const std::string& name) {
    std::string lower;
    for (char c : request) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("\r\n" + name + ":") != std::string::npos;
}

// The fixed Last-Modified line that the scripted peers send with their answers.
const char kPeerLastModified[] = "Last-Modified: Wed, 01 Jan 2025 00:00:00 GMT\r\n";

TEST_F(DownloadResumeTest, ARecordIsAppliedOnlyToTheSameHostPathAndTarget) {
    const std::string body = Pattern(60000, 5);
    const std::string head = ResponseHead("200 OK", std::string(kPeerLastModified) + "Content-Length: 60000\r\n");
    struct Case {
        const char* name;
        bool sameHost;
        const char* target;
        bool conditional;  // the second attempt asks If-Modified-Since
    } const cases[] = {
        {"same task", true, "pack.bin", true},
        {"other host", false, "pack.bin", false},
        {"other target", true, "renamed.bin", false},
    };
    unsigned id = 2000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // First attempt: part of the body, then silence until the downloader
        // is restarted. Second: the whole file.
        ScriptedPeer peer([&](int index, const std::string&) {
            // The first request gets 20000 of the 60000 bytes, then silence; every later request
            // gets the whole file.
            if (index == 0) return std::vector<PeerStep>{Send(head + body.substr(0, 20000)), Stall()};
            return std::vector<PeerStep>{Send(head + body)};
        });
        // The IP address and "localhost" reach the same peer through different host texts.
        std::string host = "127.0.0.1:" + std::to_string(peer.Port());
        std::string alias = "localhost:" + std::to_string(peer.Port());
        Interrupt(++id, host, "pack.bin");
        // The other task's temporary file holds junk of the recorded length:
        // a wrongly applied record would keep it.
        if (std::string(k.target) != "pack.bin")
            WriteFile(Local(std::string(k.target) + ".dl"), std::string(30000, 'j'));
        RecordingWindow window;
        // Only the first case repeats the recorded host, path and target exactly.
        Append(++id, k.sameHost ? host : alias, "/throttled/pack.bin", k.target, true, &window);
        ASSERT_TRUE(WaitEnd(id, &window));
        EXPECT_TRUE(window.Has(DOWNLOAD_FINISHED, id));
        EXPECT_TRUE(ReadFile(Local(k.target)) == body);
        auto requests = peer.Requests();
        // Exactly the cut-off request and one more: a wrongly applied record would add a range
        // request.
        ASSERT_EQ(requests.size(), 2u);
        // Only the matching task sends If-Modified-Since. Because the peer answers 200 with the
        // whole body, no range request follows in any case.
        EXPECT_EQ(HasHeader(requests[1], "if-modified-since"), k.conditional) << requests[1];
        EXPECT_FALSE(HasHeader(requests[1], "range")) << requests[1];
        peer.Release();
        // Clears every file either case may leave, so the next case starts clean.
        for (const char* f : {"pack.bin", "renamed.bin", "pack.bin.dl", "renamed.bin.dl", "resume_pirsk.dat"})
            std::filesystem::remove(Local(f));
    }
}

TEST_F(DownloadResumeTest, ARangeAnswerThatDoesNotContinueStartsOver) {
    const std::string body = Pattern(60000, 6);
    const std::string lengths = std::string(kPeerLastModified) + "Content-Length: 60000\r\n";
    ScriptedPeer peer([&](int index, const std::string&) {
        switch (index) {
            case 0:
                return std::vector<PeerStep>{Send(ResponseHead("200 OK", lengths) + body.substr(0, 20000)), Stall()};
            case 1:
                return std::vector<PeerStep>{Send(ResponseHead("304 Not Modified", kPeerLastModified))};
            // The range answer restarts at byte 0 instead of continuing at the partial length, so
            // the downloader discards it.
            case 2:  // the whole file, claimed as a range from 0
                return std::vector<PeerStep>{Send(
                    ResponseHead("206 Partial Content", lengths + "Content-Range: bytes 0-59999/60000\r\n") + body)};
            default:
                return std::vector<PeerStep>{Send(ResponseHead("200 OK", lengths) + body)};
        }
    });
    // The first request, index 0, is cut off by the restart inside Interrupt.
    Interrupt(3001, peer.Host(), "pack.bin");
    Append(3001, peer.Host(), "/throttled/pack.bin", "pack.bin", true);
    ASSERT_TRUE(WaitEnd(3001));
    EXPECT_TRUE(m_window.Has(DOWNLOAD_FINISHED, 3001));
    EXPECT_TRUE(ReadFile(Local("pack.bin")) == body);
    auto requests = peer.Requests();
    // Four requests: the cut-off one, the conditional one answered 304, the range one answered
    // from 0, and a plain full request.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(HasHeader(requests[1], "if-modified-since"));
    EXPECT_TRUE(HasHeader(requests[2], "range"));
    // The final attempt starts over, with neither Range nor If-Modified-Since.
    EXPECT_FALSE(HasHeader(requests[3], "range"));
    EXPECT_FALSE(HasHeader(requests[3], "if-modified-since"));
    peer.Release();
}

}  // namespace
