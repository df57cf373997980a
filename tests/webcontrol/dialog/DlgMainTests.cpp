// The download dialog driven by clicks against nginx and a scripted peer:
// a signed installer is fetched, checked and run by path; any other answer
// (404, 500, 302, a cut body, no or a stranger's signature) runs nothing;
// Cancel asks first; the installer's exit code decides the closing box.
#include "webcontrol/common/DownloadDialogFixture.h"

#include "DlgMain.h"
#include "SkellanCtrl.h"

#include "platform/Clock.h"
#include "platform/CommCtrl.h"
#include "platform/Windows.h"
#include "platform/classlib/Dialog.h"
#include "support/Process.h"
#include "support/TestWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace skellantest;

class DownloadDialog : public skellantest::DownloadDialogFixture {};

TEST_F(DownloadDialog, SignedInstallerFromNginxRunsByPathAndTheExitCodeDecides) {
    // A "setup-hall" planted where a search by name would look (the
    // current folder, the driver's folder, the path) never runs.
    ScratchDir planted("dlgplanted");
    const std::string plant = "#!/bin/sh\necho planted > '" + m_marks.Path("planted") + "'\nexit 0\n";
    for (const std::string& dir : {planted.Path(), m_program.Path(), fs::current_path().string()}) {
        WriteFile(dir + "/setup-hall", plant);
        fs::permissions(dir + "/setup-hall", fs::perms(0755));
    }
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (planted.Path() + ":" + path).c_str(), 1);
    Nginx nginx(m_www.Path());
    SetBase("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/");
    struct Case {
        const char* object;
        const char* box;
        bool ends;
    } cases[] = {
        {"setup.bin", "已经安装完成", true},
        {"fail.bin", "安装失败：安装程序没有正常结束!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        platform::ClearMessageBoxLog();
        platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the closing box
        skellan::CDlgMain dlg(m_program.Path());
        dlg.SetServerList(std::string("http://mirror/") + c.object + ",First;http://other/x.bin,Second");
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(0, dlg.Chosen());
        Click(dlg, 201);
        EXPECT_FALSE(IsWindowEnabled(dlg.Control(201)) && dlg.Busy());  // OK is off while it works
        ASSERT_TRUE(PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
        EXPECT_EQ(std::vector<std::string>{c.box}, Boxes());
        EXPECT_EQ("ran\n", ReadFile(m_marks.Path(c.object)));
        EXPECT_EQ(c.ends, dlg.Ended());
        EXPECT_EQ(100, dlg.InstallCounter());
    }
    EXPECT_FALSE(fs::exists(m_marks.Path("planted")));
    setenv("PATH", path.c_str(), 1);
    fs::remove(fs::current_path() / "setup-hall");
}

TEST_F(DownloadDialog, AnyOtherAnswerRunsNothing) {
    const std::string script = ReadFile(m_www.Path("setup.bin"));
    const std::string sig = ReadFile(m_www.Path("setup.bin.sig"));
    auto ok = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    ScriptedPeer peer({
        {"/e500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror"},
        {"/e500.sig", ok(sig)},
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: /nolen\r\nContent-Length: 0\r\n\r\n"},
        {"/moved.sig", ok(sig)},
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(script.size() + 100) + "\r\n\r\n" + script},
        {"/cut.sig", ok(sig)},
        {"/nosig", ok(script)},
        {"/nolen", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + script},
        {"/nolen.sig", ok(sig)},
    });
    Nginx nginx(m_www.Path());
    struct Case {
        const char* what;
        bool viaNginx;
        const char* object;
        bool runs;
    } cases[] = {
        {"404", true, "missing.bin", false},
        {"no signature", true, "unsigned.bin", false},
        {"a stranger's signature", true, "stranger.bin", false},
        {"500", false, "e500", false},
        {"302 not followed", false, "moved", false},
        {"cut body", false, "cut", false},
        {"no signature from the peer", false, "nosig", false},
        {"no length, whole body, signed", false, "nolen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClearMessageBoxLog();
        platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the closing box
        fs::remove(m_marks.Path("setup.bin"));
        SetBase("http://127.0.0.1:" + std::to_string(c.viaNginx ? nginx.Port() : peer.Port()) + "/");
        skellan::CDlgMain dlg(m_program.Path());
        dlg.SetServerList(std::string("http://x/") + c.object + ",A;http://y/" + c.object + ",B");
        ASSERT_TRUE(dlg.Create());
        Click(dlg, 201);
        ASSERT_TRUE(PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
        if (c.runs) {
            EXPECT_EQ(std::vector<std::string>{"已经安装完成"}, Boxes());
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{"下载失败,请退出重新打开，或使用手动下载安装的方式"}, Boxes());
        EXPECT_FALSE(fs::exists(m_marks.Path("setup.bin")));
        EXPECT_TRUE(IsWindowEnabled(dlg.Control(201)));  // the user may try again
        for (auto& e : fs::directory_iterator(dlg.DownloadFolder()))  // nothing half-written stays
            ADD_FAILURE() << e.path();
    }
}

// `skellan --headless downsetup` as a script drives it and then leaves it:
// the script clicks 确定 and ends, so the boxes that follow have nobody to
// answer them. Each is said on standard error and taken at once with its
// OK: the closing box ("已经安装完成") ends the program; a failed
// download's box leaves the dialog for another try until it is closed
// from another program, and its quit question is taken the same way.
TEST_F(DownloadDialog, HeadlessTheProgramsBoxesAfterItsScriptEndedTakeTheirOk) {
    const std::string skellan = m_program.Path("skellan");
    fs::copy_file(SKELLAN, skellan);
    Nginx nginx(m_www.Path());
    SetBase("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/");
    // The dialog is found by title from here, in a runtime folder of the test's own.
    ScratchDir runtime("dlgrun"), logs("dlglogs");
    ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
    const char* local = getenv("OSTREL_WINDOWS_LOCAL");
    const std::string wasLocal = local ? local : "";
    unsetenv("OSTREL_WINDOWS_LOCAL");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string script = logs.Path("user.txt");
    WriteFile(script, "wait \"游戏大厅自动下载安装\"\nclick \"游戏大厅自动下载安装\" 201\n");
    const std::vector<std::string> env =
        testsupport::EnvironmentWith({"OSTREL_INPUT_SCRIPT=" + script}, {"OSTREL_PRESENTER"});
    // Each box as it is said: its caption and text (its answer follows, on
    // the same line or, had it come while the script still played, later).
    const std::string closing = "MessageBox [游戏大厅下载] 已经安装完成";
    const std::string failed = "MessageBox [游戏大厅下载] 下载失败,请退出重新打开，或使用手动下载安装的方式";
    const std::string question = "MessageBox [游戏大厅下载] 安装尚未完成，您是否确认需要退出？";
    const struct {
        const char* object;
        std::vector<std::string> boxes;  // in the order they are said
    } cases[] = {
        {"setup.bin", {closing}},
        {"missing.bin", {failed, question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const std::string errors = logs.Path("stderr.txt");
        testsupport::SpawnOptions options;
        options.env = &env;
        const pid_t pid = testsupport::SpawnWithErrorsTo(
            errors, {skellan, "--headless", "downsetup", std::string("http://a/") + c.object + ",A;http://b/x.bin,B"},
            options);
        ASSERT_GT(pid, 0);
        if (c.boxes.front() == failed) {
            // The failure's box taken, the dialog waits for another try.
            const bool said = testsupport::PumpUntil([&] { return ReadFile(errors).find(failed) != std::string::npos; });
            const HWND dialog = said ? FindWindowW(nullptr, u"游戏大厅自动下载安装") : nullptr;
            if (!dialog) {
                ADD_FAILURE() << "no failure box, or no dialog after it:\n" << ReadFile(errors);
                testsupport::KillAndReap(pid);
                continue;
            }
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        // Status 0: the question, had it been cancelled, would have kept the dialog.
        EXPECT_EQ(0, testsupport::WaitExit(pid, 120000));
        const std::string said = ReadFile(errors);
        EXPECT_NE(std::string::npos, said.find("script: done")) << said;
        for (const std::string& box : c.boxes) EXPECT_NE(std::string::npos, said.find(box)) << said;
    }
    EXPECT_EQ("ran\n", ReadFile(m_marks.Path("setup.bin")));
    if (!wasLocal.empty()) setenv("OSTREL_WINDOWS_LOCAL", wasLocal.c_str(), 1);
}

TEST_F(DownloadDialog, CancelAsksAndOnlyAnOkEndsIt) {
    platform::ScopedManualClock clock;
    SetBase("http://127.0.0.1:9/");
    skellan::CDlgMain dlg(m_program.Path());
    dlg.SetServerList("http://x/a.bin,A;http://y/b.bin,B");
    ASSERT_TRUE(dlg.Create());
    platform::SetMessageBoxAnswers({IDCANCEL});
    Click(dlg, 202);
    EXPECT_EQ(std::vector<std::string>{"安装尚未完成，您是否确认需要退出？"}, Boxes());
    EXPECT_FALSE(dlg.Ended());
    clock->Advance(2000);  // a second click, not a double click
    platform::SetMessageBoxAnswers({IDOK});
    Click(dlg, 202);
    EXPECT_TRUE(dlg.Ended());
}

// A confirmed Cancel in the middle of a transfer stops it (the worker's
// blocked read ends), joins the worker and deletes the partial file.
TEST_F(DownloadDialog, CancelDuringTheTransferStopsAndDeletesIt) {
    ScriptedPeer peer(Held());
    skellan::CDlgMain dlg(m_program.Path());
    HeldTransfer(peer, dlg);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(dlg.Busy());
    EXPECT_FALSE(IsWindowEnabled(dlg.Control(201)));
    platform::SetMessageBoxAnswers({IDOK});
    Click(dlg, 202);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_FALSE(fs::exists(dlg.DownloadFolder()));
    EXPECT_EQ(std::vector<std::string>{"安装尚未完成，您是否确认需要退出？"}, Boxes());
}

// The quit question is asked in a box the user answers with a click, the
// dialog disabled meanwhile: Cancel keeps the download going, OK ends the
// dialog, stops the transfer and deletes what it had fetched.
TEST_F(DownloadDialog, TheQuitQuestionIsAnsweredByTheUser) {
    ScriptedPeer peer(Held());
    skellan::CDlgMain dlg(m_program.Path());
    const std::string partial = HeldTransfer(peer, dlg);
    ASSERT_FALSE(HasFailure());
    int asked = 0;
    // The box, once it waits for the user: its question, over the disabled
    // dialog; then a click on the button with `id`.
    auto userAnswers = [&](int id) {
        platform::SetModalHook([&, id](HWND box) {
            ++asked;
            EXPECT_EQ(GetWindow(box, GW_OWNER), dlg.Hwnd());
            EXPECT_FALSE(IsWindowEnabled(dlg.Hwnd()));
            WCHAR text[64] = {};
            GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 64);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"安装尚未完成，您是否确认需要退出？");
            platform::InjectClick(testsupport::CenterOf(GetDlgItem(box, id)));
        });
    };
    userAnswers(IDCANCEL);
    Click(dlg, 202);
    platform::SetModalHook(nullptr);
    EXPECT_EQ(1, asked);
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(dlg.Busy());
    EXPECT_TRUE(IsWindowEnabled(dlg.Hwnd()));
    EXPECT_EQ(GetActiveWindow(), dlg.Hwnd());
    EXPECT_TRUE(fs::exists(partial));

    userAnswers(IDOK);
    Click(dlg, 202);
    platform::SetModalHook(nullptr);
    EXPECT_EQ(2, asked);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_FALSE(fs::exists(dlg.DownloadFolder()));
    const auto boxes = platform::MessageBoxLog();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(IDCANCEL, boxes[0].answer);
    EXPECT_EQ(IDOK, boxes[1].answer);
    EXPECT_EQ(UINT(MB_OKCANCEL), boxes[1].type & MB_TYPEMASK);
}

TEST_F(DownloadDialog, SetupRefusals) {
    struct Case {
        const char* base;
        const char* list;
        const char* box;
    } cases[] = {
        {"ftp://127.0.0.1/", "http://x/a,A;http://y/b,B", "版本文件URL应一http://开头!"},
        {"http://127.0.0.1:9/", "http://x/a,A", "下载失败,请退出重新打开，或使用手动下载安装的方式"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        platform::ClearMessageBoxLog();
        platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the refusal
        SetBase(c.base);
        skellan::CDlgMain dlg(m_program.Path());
        dlg.SetServerList(c.list);
        EXPECT_FALSE(dlg.Create());
        EXPECT_EQ(std::vector<std::string>{c.box}, Boxes());
    }
}

// The installer runs until the test lets it end (it waits on a pipe): the
// installation bar creeps up by one per second of the clock and stops at
// 99 until the installer has ended; then it shows 100 and the dialog ends.
TEST_F(DownloadDialog, TheInstallationBarCreepsToNinetyNineOnTheClock) {
    const std::string gate = m_marks.Path("gate");
    ASSERT_EQ(0, mkfifo(gate.c_str(), 0600));
    WriteFile(m_www.Path("slow.bin"), "#!/bin/sh\nread line < '" + gate + "'\nexit 0\n");
    luntest::Sign(m_key, m_www.Path("slow.bin"), m_www.Path("slow.bin.sig"));
    Nginx nginx(m_www.Path());
    platform::ScopedManualClock clock;
    platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the closing box
    auto opened =
        Open("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/", "http://x/slow.bin,A;http://y/slow.bin,B");
    skellan::CDlgMain& dlg = *opened;
    ASSERT_NE(nullptr, dlg.Hwnd());
    HWND bar = dlg.Control(205);
    Click(dlg, 201);
    ASSERT_TRUE(PumpUntil([&] { return dlg.Status() == u"游戏大厅下载完成..."; }));
    EXPECT_TRUE(dlg.Busy());
    EXPECT_EQ(0, SendMessageW(bar, PBM_GETPOS, 0, 0));
    for (int second = 1; second <= 120; ++second) {
        clock->Advance(999);
        platform::PumpMessages();
        ASSERT_EQ(std::min(second - 1, 99), SendMessageW(bar, PBM_GETPOS, 0, 0)) << second;
        clock->Advance(1);
        platform::PumpMessages();
        ASSERT_EQ(std::min(second, 99), SendMessageW(bar, PBM_GETPOS, 0, 0)) << second;
    }
    EXPECT_TRUE(platform::MessageBoxLog().empty());
    EXPECT_FALSE(dlg.Ended());
    // The installer ends: the next tick shows 100 and the closing box.
    { std::ofstream(gate) << "go\n"; }
    ASSERT_TRUE(PumpUntil([&] { return dlg.InstallCounter() == 100; }));
    EXPECT_EQ(99, SendMessageW(bar, PBM_GETPOS, 0, 0));
    clock->Advance(1000);
    platform::PumpMessages();
    EXPECT_EQ(std::vector<std::string>{"已经安装完成"}, Boxes());
    EXPECT_TRUE(dlg.Ended());
}

// Progress counts in 64 bits: an installer of 60 MB (bytes x 100 passes
// 2^32 past 43 MB) ends with the download bar at 100 and its size in KB.
TEST_F(DownloadDialog, ProgressOfAFileOverFortyThreeMegabytes) {
    const uint64_t size = 60ull << 20;
    {
        std::ofstream out(m_www.Path("big.bin"), std::ios::binary);
        out << "#!/bin/sh\nexit 0\n";
    }
    fs::resize_file(m_www.Path("big.bin"), size);  // the rest is zeros the shell never reads
    luntest::Sign(m_key, m_www.Path("big.bin"), m_www.Path("big.bin.sig"));
    Nginx nginx(m_www.Path());
    platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the closing box
    auto opened =
        Open("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/", "http://x/big.bin,A;http://y/big.bin,B");
    skellan::CDlgMain& dlg = *opened;
    ASSERT_NE(nullptr, dlg.Hwnd());
    Click(dlg, 201);
    ASSERT_TRUE(PumpUntil([&] { return dlg.Status() == u"游戏大厅下载完成..."; }));
    EXPECT_EQ(100, SendMessageW(dlg.Control(204), PBM_GETPOS, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"已经安装完成"}, Boxes());
}

// What the user sees: the picture (bitmap 202) top left, the server list,
// the bars, and OK and Cancel as system push buttons drawn by the dialog
// with their gradient; pointed at, OK turns its hover colours. Snapshots
// go to build/snapshots/skellan.
TEST_F(DownloadDialog, TheDialogAsTheUserSeesIt) {
    platform::ScopedManualClock clock;
    auto opened = Open("http://127.0.0.1:9/", "http://x/a.bin,电信服务器;http://y/b.bin,网通服务器");
    skellan::CDlgMain& dlg = *opened;
    ASSERT_NE(nullptr, dlg.Hwnd());
    for (UINT id : {201u, 202u}) {
        WCHAR name[32] = {};
        GetClassNameW(dlg.Control(id), name, 32);
        EXPECT_EQ(std::u16string(u"Button"), std::u16string(reinterpret_cast<const char16_t*>(name))) << id;
        EXPECT_EQ(static_cast<LONG>(BS_OWNERDRAW), GetWindowLongW(dlg.Control(id), GWL_STYLE) & BS_TYPEMASK) << id;
    }
    HWND picture = FindWindowExW(dlg.Hwnd(), nullptr, WC_STATICW, nullptr);
    ASSERT_NE(nullptr, picture);
    auto* image = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(nullptr, image) << "bitmap 202 was not found beside the driver";
    BITMAP info{};
    ASSERT_NE(0, GetObjectW(image, sizeof info, &info));
    EXPECT_EQ(54, info.bmWidth);
    EXPECT_EQ(63, info.bmHeight);

    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots/skellan";
    fs::create_directories(folder);
    platform::PumpMessages();
    ASSERT_TRUE(platform::SnapshotWindowPng(dlg.Hwnd(), folder + "/download-dialog.png"));
    RECT ok;
    GetWindowRect(dlg.Control(201), &ok);
    platform::InjectMouse(platform::MouseAction::Move, POINT{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    platform::PumpMessages();
    clock->Advance(10);  // the hover time
    platform::PumpMessages();
    EXPECT_TRUE(skellan::CGradientButton::Hovered(dlg.Control(201)));
    ASSERT_TRUE(platform::SnapshotWindowPng(dlg.Hwnd(), folder + "/download-dialog-hover.png"));
    platform::InjectMouse(platform::MouseAction::Move, POINT{ok.left - 40, ok.top - 40});
    platform::PumpMessages();
    EXPECT_FALSE(skellan::CGradientButton::Hovered(dlg.Control(201)));
}

TEST(GradientButton, ColoursAtTheEndsAndMiddle) {
    struct Case {
        int i;
        bool hovered, down;
        COLORREF colour;
    } cases[] = {
        {0, false, false, RGB(255, 255, 255)},  {63, false, false, RGB(234, 234, 243)},
        {63, false, true, RGB(234, 234, 240)},  {63, true, false, RGB(240, 240, 243)},
        {63, true, true, RGB(240, 240, 234)},   {31, false, false, RGB(245, 245, 249)},
        {31, true, true, RGB(248, 248, 245)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, skellan::GradientColor(c.i, c.hovered, c.down)) << c.i << c.hovered << c.down;
}

}  // namespace
