// The main frame in a scratch copy of the installation: creation and its
// first states, a skin that fails to load, module notices, the server
// notice's address, tray icon and boss key, the window and tray icons, the
// close request, the layout, painting the advertisement pane, install
// notices and the game tree's state, a running game's frame under the boss
// key and a colour change, snapshots of the frame, and a room of the test
// game at the fake game server: the lobby closed with it open, the record
// of a user who comes to my table reaching the game module, and the room's
// props filled from the lobby's prop list; and the lobby at a desktop: its
// tray icon and the boss key through the X server.
#include "CAuthDlg.h"
#include "CWndGame.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameServerScript.h"
#include "HallResources.h"
#include "HallText.h"
#include "LobbyServer.h"
#include "PropManager.h"
#include "PostedTexts.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameRightFrame.h"
#include "WndHallFrame.h"
#include "WndMain.h"
#include "WndMain_TreeCtrl.h"

#include "HallC_Src/frame/FrameInstallation.h"

#include "controls/CODBitmap.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/GdiExtras.h"
#include "platform/Handles.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "platform/classlib/Dialog.h"
#include "platform/classlib/Image.h"
#include "support/Desktop.h"
#include "support/ImageCompare.h"
#include "support/MessageRecorder.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"
#if __has_include("platform/TestHooks.h")
#include "platform/TestHooks.h"
#endif

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testsupport::ScratchDir;

class FakeParts : public HallFrameDefaults {
public:
    int RunLogin(WndHallFrame&, HallLoginRecord&, DWORD) override {
        ++logins;
        return loginAnswer;
    }
    int RunClose(WndHallFrame&, const std::string& url, DWORD, int& option) override {
        closeUrls.push_back(url);
        option = closeOption;
        return closeAnswer;
    }
    int ShowBox(const char* text, const char*, DWORD, bool) override {
        boxes.push_back(text);
        return IDOK;
    }
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    void NavigateAdPane(const std::string& url) override { adUrls.push_back(url); }
    void ShowPopupText(const char* text) override { popup.push_back(text ? text : "<hidden>"); }
    void NavigateMainWeb(const std::string& url) override { calls.push_back("main " + url); }
    void ShowWebDialog(HallWebDialog which, const std::string& url) override {
        calls.push_back("dialog " + std::to_string(static_cast<int>(which)) + " " + url);
    }
    void UpdateOneGameNode(int id) override { calls.push_back("node " + std::to_string(id)); }
    void RefreshGameList() override { calls.push_back("list"); }

    int loginAnswer = 0;
    int logins = 0;
    int closeAnswer = IDOK;
    int closeOption = HALLCLOSE_LOBBY;
    std::vector<std::string> boxes, opened, closeUrls, adUrls, popup, calls;
};

// Records the state codes the frame posts itself, and its tray icon's reports.
class RecordingFrame : public WndHallFrame {
public:
    using WndHallFrame::WndHallFrame;
    testsupport::MessageLog states{testsupport::Only({WM_HALL_STATEMSG})};
    testsupport::MessageLog tray{testsupport::Only({WM_HALL_TRAYMSG})};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        states.Record(message, wParam, lParam);
        tray.Record(message, wParam, lParam);
        return WndHallFrame::WindowProc(message, wParam, lParam);
    }
};

class HallFrameTest : public ::testing::Test {
protected:
    void SetUp() override { frametest::LayOutFrameInstallation(m_dir); }

    bool Create(RecordingFrame& frame) {
        return frame.Create(GetHallConfig()->szHallDlgName, CRect(0, 0, 1024, 720), nullptr, 0, 0) != 0;
    }
    // The frame made with an account on its command line, shown, its first
    // messages handled.
    bool CreateShown(RecordingFrame& frame) {
        frame.SetCommandLineAccount("player", "secret");
        if (!Create(frame)) return false;
        frame.ShowWindow(SW_SHOW);
        platform::PumpMessages();
        return true;
    }
    std::string Log() const {
        std::ifstream f(m_dir.Path("debug.log"));
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // The test game "cards" (the fake module, its configuration and files)
    // and the in-game frame's skin.
    void InstallGame() {
        namespace fs = std::filesystem;
        for (const char* item : {"Hall", "chat"})
            fs::copy(fs::path(HALL_INSTALL_DIR) / item, fs::path(m_dir.Path()) / item, fs::copy_options::recursive);
        fs::create_directories(m_dir.Path("cards"));
        fs::copy_file(FAKE_MODULE, m_dir.Path("cards/cards.dll"));
        for (const char* f : {"cards.ico", "level.txt", "table.txt", "playing.txt"})
            ASSERT_TRUE(testsupport::WriteFile(m_dir.Path(std::string("cards/") + f), "x"));
        ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("cards/config.txt"),
                                           "icon\tcards\\cards.ico\r\nSoftVer\t7\r\nmain\tcards\\cards.dll\r\n"
                                           "level\tcards\\level.txt\r\ntable_data\tcards\\table.txt\r\n"
                                           "playing\tcards\\playing.txt\r\n"));
    }
    static GameListData Game() {
        GameListData game{};
        std::strcpy(game.szGameDir, "cards");
        std::strcpy(game.szName, "Cards");
        game.dwGameID = 12;
        game.dwServerIP = 0x7F000001;
        game.wServerPort = 6000;
        game.dwType = 5;
        return game;
    }
    // Starts the game in `frame` and opens its in-game frame as the room does
    // when the server seats the user (a top-level window, owned by the
    // desktop), with `theme`; null when either fails.
    static WndGameFrame* StartGameWithFrame(WndHallFrame& frame, DWORD theme) {
        frame.StartGame(Game());
        GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
        if (!creator) return nullptr;
        return OpenGameFrame(*creator, theme);
    }
    static WndGameFrame* OpenGameFrame(GameCreator& creator, DWORD theme) {
        WndGameFrame* game = creator.CreateWndGameFrame();
        if (!game || !game->Create("Cards", CRect(40, 30, 840, 630), nullptr, 0, theme)) return nullptr;
        game->ShowWindow(SW_SHOW);
        platform::PumpMessages();
        return game;
    }
    // The test game started in `frame`, shown, with its in-game frame in
    // front; null when any of it fails.
    WndGameFrame* GameInFront(RecordingFrame& frame) {
        InstallGame();
        if (!CreateShown(frame)) return nullptr;
        WndGameFrame* game = StartGameWithFrame(frame, frame.GetThemeColor());
        if (!game) return nullptr;
        game->SetForegroundWindow();
        platform::PumpMessages();
        return ::GetForegroundWindow() == game->GetSafeHwnd() ? game : nullptr;
    }
    static std::string SnapshotFolder() {
        const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots";
        std::filesystem::create_directories(folder);
        return folder;
    }

    ScratchDir m_dir{"hall_frame", ScratchDir::Enter::Yes};
    FakeParts m_parts;
};

// The icon drawn at 32 x 32 on white.
testsupport::Image IconPicture(HICON icon) {
    testsupport::Image image;
    platform::WindowDc screen(nullptr);
    platform::UniqueMemoryDc dc(CreateCompatibleDC(screen.get()));
    platform::UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), 32, 32));
    {
        platform::SelectedObject keep(dc.get(), bitmap.get());
        RECT all{0, 0, 32, 32};
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawIconEx(dc.get(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    }
    EXPECT_TRUE(testsupport::BitmapImage(bitmap.get(), &image));
    return image;
}

// The picture of an icon file as the frame would load it.
testsupport::Image IconFilePicture(const std::string& path) {
    platform::UniqueIcon icon(static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
    EXPECT_TRUE(icon) << path;
    return icon ? IconPicture(icon.get()) : testsupport::Image();
}

// An advertisement pane that paints itself one colour and holds one child
// that paints another, counting their paints.
class PaintCountingPane : public CWnd {
public:
    static constexpr COLORREF kPane = RGB(10, 200, 30), kChild = RGB(200, 20, 160);
    class Child : public CWnd {
    public:
        int paints = 0;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
            ++paints;
            Fill(m_hWnd, kChild);
            return 0;
        }
    };
    Child child;
    int paints = 0;

    static void Fill(HWND hwnd, COLORREF colour) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT all{};
        ::GetClientRect(hwnd, &all);
        platform::UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(colour));
        FillRect(dc, &all, brush.get());
        EndPaint(hwnd, &ps);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) return 1;
        if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
        ++paints;
        Fill(m_hWnd, kPane);
        return 0;
    }
};

class PaintParts : public FakeParts {
public:
    CWnd* CreateAdPane(WndHallFrame& frame, const CRect& rect, UINT id) override {
        if (!pane.Create(nullptr, u"Advertisement", WS_CHILD | WS_VISIBLE, rect, &frame, id)) return nullptr;
        if (!pane.child.Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 40), &pane, 1))
            return nullptr;
        return &pane;
    }
    ~PaintParts() override {
        if (pane.GetSafeHwnd()) pane.DestroyWindow();
    }
    PaintCountingPane pane;
};

TEST_F(HallFrameTest, FirstStatesWithAndWithoutCommandLineAccount) {
    struct Case {
        std::string account;
        std::string password;
        std::vector<WPARAM> first;
    } cases[] = {
        {"", "", {HALLSTATE_LOGIN, HALLSTATE_POPUP, HALLSTATE_DOWNLOADAD}},
        {"player", "secret", {HALLSTATE_CMDLINELOGIN, HALLSTATE_POPUP, HALLSTATE_DOWNLOADAD}},
        {std::string(48, 'a'), "secret", {HALLSTATE_LOGIN, HALLSTATE_POPUP, HALLSTATE_DOWNLOADAD}},
    };
    for (const Case& c : cases) {
        RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
        frame.SetCommandLineAccount(c.account.c_str(), c.password.c_str());
        ASSERT_TRUE(Create(frame));
        platform::PumpMessages();
        const std::vector<WPARAM> states = frame.states.Codes();
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(c.first, std::vector<WPARAM>(states.begin(), states.begin() + 3)) << c.account;
        frame.DestroyWindow();
    }
}

TEST_F(HallFrameTest, MissingSkinPictureFailsCreationWithABox) {
    std::filesystem::remove(m_dir.Path("WinMain/btn_bbs.bmp"));
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    EXPECT_FALSE(Create(frame));
    EXPECT_EQ(nullptr, frame.GetSafeHwnd());
    ASSERT_EQ(1u, m_parts.boxes.size());
    EXPECT_NE(std::string::npos, Log().find("load file <WinMain\\btn_bbs.bmp> failed!"));
    EXPECT_TRUE(platform::TrayIcons().empty());
}

TEST_F(HallFrameTest, ModuleNoticesShowTheirTextsOnce) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    platform::PumpMessages();
    m_parts.boxes.clear();

    struct Step {
        WPARAM code;
        const char* notice;  // a server notice, posted as the room posts it
        std::vector<std::string> boxes;  // UTF-8
        std::vector<std::string> opened;
    } steps[] = {
        {ROOM_TO_FRAME_NOCONNECT, nullptr, {"无法连接到您选择的服务器，可能是网络原因或服务器正在维护中，请稍后再试，或联系网管，谢谢！"}, {}},
        {ROOM_TO_FRAME_FULL, nullptr, {"服务器已经人满为患，请尝试连接其它服务器，或 稍后再试！"}, {}},
        // A server notice: text and address; the next cut shows no box, the one after does.
        {ROOM_TO_FRAME_NOTICE, "Maintenance at noon&http://127.0.0.1/notice.html", {"Maintenance at noon"}, {"http://127.0.0.1/notice.html"}},
        {ROOM_TO_FRAME_LOST, nullptr, {}, {}},
        {ROOM_TO_FRAME_LOST, nullptr, {"您与游戏服务器的连接被断开，稍后请尝试重新连接!"}, {}},
    };
    for (const Step& s : steps) {
        m_parts.boxes.clear();
        m_parts.opened.clear();
        if (s.notice) {
            ASSERT_TRUE(PostedTexts::Post(frame.GetSafeHwnd(), WM_HALL_GAMEMODULEMSG, s.code, s.notice));
            platform::PumpMessages();
        } else {
            frame.SendMessage(WM_HALL_GAMEMODULEMSG, s.code, 0);
        }
        std::vector<std::string> expected;
        for (const std::string& b : s.boxes) expected.push_back(HallGbk(b.c_str()));
        EXPECT_EQ(expected, m_parts.boxes) << "notice " << s.code;
        EXPECT_EQ(s.opened, m_parts.opened) << "notice " << s.code;
    }
    frame.DestroyWindow();
}

TEST_F(HallFrameTest, ServerNoticeOpensOnlyWebAddresses) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    platform::PumpMessages();
    struct Case {
        std::string notice;
        std::vector<std::string> opened;
        size_t boxes;
    } cases[] = {
        {"&https://127.0.0.1/a", {"https://127.0.0.1/a"}, 0},
        {"text only", {}, 1},
        {"run this&file:///bin/sh", {}, 1},
        {"&/usr/bin/xterm", {}, 0},
        {"two&http://127.0.0.1/x&y", {"http://127.0.0.1/x&y"}, 1},
        {"long&http://127.0.0.1/" + std::string(300, 'a'), {"http://127.0.0.1/" + std::string(255 - 17, 'a')}, 1},
    };
    for (const Case& c : cases) {
        m_parts.boxes.clear();
        m_parts.opened.clear();
        ASSERT_TRUE(PostedTexts::Post(frame.GetSafeHwnd(), WM_HALL_GAMEMODULEMSG, ROOM_TO_FRAME_NOTICE, c.notice));
        platform::PumpMessages();
        EXPECT_EQ(c.opened, m_parts.opened) << c.notice;
        EXPECT_EQ(c.boxes, m_parts.boxes.size()) << c.notice;
        EXPECT_EQ(0u, PostedTexts::Pending(frame.GetSafeHwnd()));
    }
    // A value that is no text the room posted here is not read.
    m_parts.boxes.clear();
    m_parts.opened.clear();
    const std::string stray = "&https://127.0.0.1/stray";
    frame.SendMessage(WM_HALL_GAMEMODULEMSG, ROOM_TO_FRAME_NOTICE, reinterpret_cast<LPARAM>(stray.c_str()));
    EXPECT_TRUE(m_parts.boxes.empty());
    EXPECT_TRUE(m_parts.opened.empty());
    // Notices still queued when the frame goes are freed with it.
    ASSERT_TRUE(PostedTexts::Post(frame.GetSafeHwnd(), WM_HALL_GAMEMODULEMSG, ROOM_TO_FRAME_NOTICE, "late"));
    const HWND gone = frame.GetSafeHwnd();
    frame.DestroyWindow();
    EXPECT_EQ(0u, PostedTexts::Pending(gone));
}

TEST_F(HallFrameTest, UnknownServerIdNamesTheId) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    platform::PumpMessages();
    m_parts.boxes.clear();
    frame.SendMessage(WM_HALL_GAMEMODULEMSG, ROOM_TO_FRAME_ELSEWHERE, 321);
    ASSERT_EQ(1u, m_parts.boxes.size());
    EXPECT_EQ(HallGbk("登录失败：您已在ID为[321]的服务器，请先登录此服务器并退出来解锁，或寻求客服帮助！"), m_parts.boxes[0]);
    frame.DestroyWindow();
}

TEST_F(HallFrameTest, TrayIconAndBossKeyLiveWithTheFrame) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    auto icons = platform::TrayIcons();
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(HALL_TRAY_ID, icons[0].id);
    EXPECT_EQ(WM_HALL_TRAYMSG, icons[0].callbackMessage);
    EXPECT_EQ(platform::GbkToUtf16(GetHallConfig()->szHallRootName), icons[0].tip);

    ASSERT_TRUE(platform::InjectHotKey(MOD_ALT, 'G'));
    platform::PumpMessages();
    EXPECT_FALSE(frame.IsWindowVisible());
    ASSERT_TRUE(platform::InjectHotKey(MOD_ALT, 'G'));
    platform::PumpMessages();
    EXPECT_TRUE(frame.IsWindowVisible());

    frame.DestroyWindow();
    EXPECT_TRUE(platform::TrayIcons().empty());
    EXPECT_FALSE(platform::InjectHotKey(MOD_ALT, 'G'));
}

// A proxy login asked on a connecting thread while the frame lives comes up
// as the credentials dialog over the frame; once the frame is gone the
// question is answered with Cancel at once.
TEST_F(HallFrameTest, ProxyLoginQuestionsComeUpOverTheFrameWhileItLives) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    char user[256] = "", password[256] = "", domain[256] = "";
    auto ask = [&] {
        return std::async(std::launch::async, [&] {
            return CAuthDlg::Prompt(nullptr, "127.0.0.1:3128", user, password, domain, sizeof user);
        });
    };
    std::future<bool> asked = ask();
    HWND owner = nullptr;
    platform::SetModalHook([&](HWND modal) {
        WCHAR title[16] = {};
        GetWindowTextW(modal, title, 16);
        if (std::u16string(title) != u"认证提示") return;
        owner = GetWindow(modal, GW_OWNER);
        platform::InjectClick(testsupport::CenterOf(GetDlgItem(modal, IDCANCEL)));
    });
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    platform::SetModalHook(nullptr);
    EXPECT_FALSE(asked.get());
    EXPECT_EQ(frame.GetSafeHwnd(), owner);

    frame.DestroyWindow();
    asked = ask();
    EXPECT_FALSE(asked.get());
}

// The frame and its tray icon show the installation's "hall.ico" when there
// is one, else the program's own icon (resource 133), which the build ships.
TEST_F(HallFrameTest, WindowAndTrayIconsAreTheInstallationsOrTheProgramsOwn) {
    ASSERT_TRUE(testsupport::FileExists(m_dir.Path("res/icon/133.ico")));
    struct Case {
        const char* hallIco;  // copied to "hall.ico", or none
        const char* shows;    // the file whose picture the icons show
    } cases[] = {
        {nullptr, "res/icon/133.ico"},
        {"res/icon/144.ico", "res/icon/144.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        std::filesystem::remove(m_dir.Path("hall.ico"));
        if (c.hallIco) std::filesystem::copy_file(m_dir.Path(c.hallIco), m_dir.Path("hall.ico"));
        RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
        ASSERT_TRUE(Create(frame));
        platform::PumpMessages();
        const auto big = reinterpret_cast<HICON>(frame.SendMessage(WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(frame.SendMessage(WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(nullptr, big);
        EXPECT_EQ(big, small);
        auto icons = platform::TrayIcons();
        ASSERT_EQ(1u, icons.size());
        EXPECT_EQ(big, icons[0].icon);
        const testsupport::Image picture = IconPicture(big);
        EXPECT_TRUE(testsupport::ImagesMatch("hall_icon", picture, IconFilePicture(m_dir.Path(c.shows))));
        if (!c.hallIco) {
            // The program's icon, four times over, for a look.
            testsupport::Image large = testsupport::Image::Solid(128, 128, 0);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) large.at(x, y) = picture.at(x / 4, y / 4);
            EXPECT_TRUE(testsupport::WritePng(SnapshotFolder() + "/hall_icon.png", large));
        }
        frame.DestroyWindow();
    }
}

// The advertisement pane and its children are painted with the frame, even
// when only the frame itself was invalidated, so the frame's background never
// stays over them.
TEST_F(HallFrameTest, PaintingTheFrameRedrawsTheAdvertisementPaneAndItsChildren) {
    PaintParts parts;
    RecordingFrame frame("WinMain\\WndMain.ini", &parts);
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    const int panePaints = parts.pane.paints, childPaints = parts.pane.child.paints;

    ASSERT_TRUE(RedrawWindow(frame.GetSafeHwnd(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW));
    EXPECT_EQ(panePaints + 1, parts.pane.paints);
    EXPECT_EQ(childPaints + 1, parts.pane.child.paints);

    const std::string png = SnapshotFolder() + "/hall_frame_adpane.png";
    ASSERT_TRUE(platform::SnapshotWindowPng(frame.GetSafeHwnd(), png));
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::ReadPng(png, &shot));
    auto at = [&](CWnd& w, int x, int y) {
        CRect r;
        w.GetWindowRect(&r);
        CRect outer;
        frame.GetWindowRect(&outer);
        return shot.at(r.left - outer.left + x, r.top - outer.top + y);
    };
    auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    EXPECT_EQ(rgb(PaintCountingPane::kPane), at(parts.pane, 2, 2));
    EXPECT_EQ(rgb(PaintCountingPane::kChild), at(parts.pane.child, 2, 2));
    frame.DestroyWindow();
}

// An installed game's node is refreshed alone only while the tree's state
// word is 0, that is while the game list shows; otherwise, and for no game,
// the list is rebuilt. The user switches lists with the main pane's buttons.
TEST_F(HallFrameTest, InstallNoticeRefreshesOneGameOnlyWhileTheGameListShows) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    platform::PumpMessages();
    WndMain* pane = m_parts.GetMainPane();
    ASSERT_NE(nullptr, pane);
    struct Case {
        UINT listButton;
        LPARAM game;
        uint32 state;
        std::vector<std::string> calls;
    } cases[] = {
        {WndMain::IDC_GAMELIST, 12, 0, {"node 12"}},
        {WndMain::IDC_SERVICELIST, 12, 1, {"list"}},
        {WndMain::IDC_SERVICELIST, 0, 1, {"list"}},
        {WndMain::IDC_GAMELIST, 0, 0, {"list"}},
        {WndMain::IDC_GAMELIST, 7, 0, {"node 7"}},
    };
    for (const Case& c : cases) {
        pane->SendMessage(WM_COMMAND, c.listButton, 0);
        EXPECT_EQ(c.state, pane->GetTreeCtrl()->GetStateWord());
        m_parts.calls.clear();
        frame.SendMessage(WM_HALL_INSTALLMSG, 0, c.game);
        EXPECT_EQ(c.calls, m_parts.calls) << c.listButton << " " << c.game;
    }
    frame.DestroyWindow();
}

// The boss key hides a running game's frame, a top-level window of its own,
// with the lobby, and shows both again.
TEST_F(HallFrameTest, BossKeyHidesAndShowsTheRunningGamesFrame) {
    InstallGame();
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(CreateShown(frame));
    WndGameFrame* game = StartGameWithFrame(frame, frame.GetThemeColor());
    ASSERT_NE(nullptr, game);
    ASSERT_EQ(nullptr, ::GetParent(game->GetSafeHwnd()));
    ASSERT_TRUE(game->IsWindowVisible());

    struct Step {
        bool visible;
        const char* snapshot;
    } steps[] = {{false, "hall_bosskey_hidden.png"}, {true, "hall_bosskey_shown.png"}};
    for (const Step& s : steps) {
        ASSERT_TRUE(platform::InjectHotKey(MOD_ALT, 'G'));
        platform::PumpMessages();
        EXPECT_EQ(s.visible, frame.IsWindowVisible() != FALSE) << s.snapshot;
        EXPECT_EQ(s.visible, game->IsWindowVisible() != FALSE) << s.snapshot;
        EXPECT_TRUE(platform::SnapshotScreenPng(SnapshotFolder() + "/" + s.snapshot));
    }
    frame.DestroyWindow();
}

// The running game reaches the lobby frame it was started from: the in-game
// frame's lobby button brings the lobby frame to the front, and the
// creator's information text goes to the lobby frame's pop-up.
TEST_F(HallFrameTest, TheRunningGameReachesItsLobbyFrame) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    WndGameFrame* game = GameInFront(frame);
    ASSERT_NE(nullptr, game);

    // The lobby button of the in-game frame's right frame, clicked.
    WndGameRightFrame* right = game->GetRightFrame();
    ASSERT_NE(nullptr, right);
    right->SendMessage(WM_COMMAND, MAKEWPARAM(WndGameRightFrame::IDC_HALL, BN_CLICKED), 0);
    platform::PumpMessages();
    EXPECT_EQ(frame.GetSafeHwnd(), ::GetForegroundWindow());

    GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
    ASSERT_NE(nullptr, creator);
    m_parts.popup.clear();
    creator->ShowInfomation("Seats are being arranged");
    creator->ShowInfomation("");
    EXPECT_EQ((std::vector<std::string>{"Seats are being arranged", "<hidden>"}), m_parts.popup);
    frame.DestroyWindow();
}

// A colour chosen in the lobby reaches the running game's frame: it re-tints
// and repaints as a game frame opened in that colour looks.
TEST_F(HallFrameTest, ChosenColourRetintsTheRunningGamesFrame) {
    InstallGame();
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(CreateShown(frame));
    const DWORD before = frame.GetThemeColor(), chosen = 0x2060E0;
    ASSERT_NE(before, chosen);
    WndGameFrame* game = StartGameWithFrame(frame, before);
    ASSERT_NE(nullptr, game);
    const std::string folder = SnapshotFolder();
    ASSERT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), folder + "/hall_gameframe_before.png"));

    frame.SendMessage(WM_HALL_COLORPICKERMSG, HALL_COLORPICKER_ID, static_cast<LPARAM>(chosen));
    platform::PumpMessages();
    EXPECT_EQ(chosen, game->GetThemeColor());
    EXPECT_TRUE(game->IsWindowVisible());
    const std::string retinted = folder + "/hall_gameframe_retinted.png";
    ASSERT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), retinted));

    // The same game frame opened in the chosen colour from the start.
    GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
    ASSERT_NE(nullptr, creator);
    WndGameFrame* fresh = OpenGameFrame(*creator, chosen);
    ASSERT_NE(nullptr, fresh);
    const std::string expected = folder + "/hall_gameframe_chosen.png";
    ASSERT_TRUE(platform::SnapshotWindowPng(fresh->GetSafeHwnd(), expected));
    testsupport::Image actual, wanted;
    ASSERT_TRUE(testsupport::ReadPng(retinted, &actual));
    ASSERT_TRUE(testsupport::ReadPng(expected, &wanted));
    // Left out of the comparison: the game's own window, which the module
    // draws in its own time, and the rule button, a keyed picture over the
    // title bar whose see-through pixels keep what lay behind them when it
    // re-tinted (it re-tints itself; the frame's part is the message).
    CRect outer;
    fresh->GetWindowRect(&outer);
    for (CWnd* part : {static_cast<CWnd*>(fresh->GetGameWnd()), fresh->GetDlgItem(WndGameFrame::IDC_GAMERULE)}) {
        ASSERT_NE(nullptr, part);
        CRect r;
        part->GetWindowRect(&r);
        r.OffsetRect(-outer.left, -outer.top);
        for (int y = std::max(0, int(r.top)); y < std::min(actual.height, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(actual.width, int(r.right)); ++x)
                actual.at(x, y) = wanted.at(x, y) = 0;
    }
    EXPECT_TRUE(testsupport::ImagesMatch("hall_gameframe_retinted", actual, wanted));
    frame.DestroyWindow();
}

TEST_F(HallFrameTest, CloseRequestWithoutServerOpensTheCloseDialog) {
    struct Case {
        int answer;
        int option;
        bool ends;
        int logins;  // login dialogs shown after the close dialog
    } cases[] = {
        {IDCANCEL, HALLCLOSE_LOBBY, false, 0},
        {IDOK, HALLCLOSE_LOBBY, true, 0},
        {IDOK, HALLCLOSE_SWITCHACCOUNT, false, 1},
        {IDOK, HALLCLOSE_GAME, false, 0},
    };
    for (const Case& c : cases) {
        RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
        ASSERT_TRUE(Create(frame));
        platform::PumpMessages();
        m_parts.closeUrls.clear();
        m_parts.closeAnswer = c.answer;
        m_parts.closeOption = c.option;
        const int loginsBefore = m_parts.logins;
        frame.SendMessage(WM_COMMAND, IDC_HALL_EXIT, 0);
        platform::PumpMessages();
        ASSERT_EQ(1u, m_parts.closeUrls.size());
        EXPECT_EQ("", m_parts.closeUrls[0]);  // no server: no farewell page
        EXPECT_EQ(c.ends, frame.GetSafeHwnd() == nullptr) << c.answer << " " << c.option;
        EXPECT_EQ(c.logins, m_parts.logins - loginsBefore) << c.answer << " " << c.option;
        if (frame.GetSafeHwnd()) frame.DestroyWindow();
    }
}

TEST_F(HallFrameTest, LayoutAndSnapshot) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    CRect client;
    frame.CWnd::GetClientRect(&client);
    const int width = client.Width();
    ASSERT_GE(width - 500, 480);

    auto place = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        frame.ScreenToClient(&r);
        return r;
    };
    CRect exit = place(frame.GetButton(IDC_HALL_EXIT));
    EXPECT_EQ(18, exit.top);
    EXPECT_EQ(width - 71 - exit.Width(), exit.left);
    CRect bbs = place(frame.GetButton(IDC_HALL_BBS));
    EXPECT_EQ(exit.left - 8 - bbs.Width(), bbs.left);
    CRect pane;
    frame.GetPaneRect(pane);
    CRect tab = place(frame.GetButton(IDC_HALL_LOBBYTAB));
    EXPECT_EQ(10, tab.left);
    EXPECT_EQ(pane.bottom + 3, tab.top);
    // Client width - 500 >= 480: the wide advertisement.
    ASSERT_FALSE(m_parts.adUrls.empty());
    EXPECT_EQ(GetHallConfig()->GetAdUrl(true), m_parts.adUrls.back());

    // Kept in the build tree for a look.
    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots";
    std::filesystem::create_directories(folder);
    const std::string png = folder + "/hall_frame.png";
    EXPECT_TRUE(platform::SnapshotWindowPng(frame.GetSafeHwnd(), png));
    frame.MoveWindow(0, 0, 800, 600);
    platform::PumpMessages();
    EXPECT_EQ(GetHallConfig()->GetAdUrl(false), m_parts.adUrls.back());
    frame.DestroyWindow();
}

TEST_F(HallFrameTest, ButtonsStatesAndInstallNoticesReachTheirPanes) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    platform::PumpMessages();
    const HallConfig& config = *GetHallConfig();
    struct Case {
        UINT message;
        WPARAM w;
        LPARAM l;
        std::vector<std::string> calls;
    } cases[] = {
        {WM_COMMAND, IDC_HALL_WEBMAIN, 0, {"main " + config.GetIndexUrl()}},
        {WM_COMMAND, IDC_HALL_BBS, 0, {"main " + config.GetBbsUrl()}},
        {WM_COMMAND, IDC_HALL_FILLMONEY, 0, {"main " + config.GetEpayUrl()}},
        {WM_COMMAND, IDC_HALL_EXTEND, 0, {}},  // nobody logged in
        {WM_HALL_STATEMSG, HALLSTATE_MSGPOP, 77, {"dialog 1 http://127.0.0.1/MsgPop?UserID=77"}},
        {WM_HALL_STATEMSG, 2, 0, {}},
        {WM_HALL_STATEMSG, 15, 0, {}},
        {WM_HALL_WNDMAINMSG, MAINPANE_HISTORY, 0, {}},  // nobody logged in
        {WM_HALL_INSTALLMSG, 0, 12, {"node 12"}},
        {WM_HALL_INSTALLMSG, 0, 0, {"list"}},
        {WM_HALL_INSTALLMSG, 0, -3, {"list"}},
        {WM_HALL_INSTALLMSG, 1, 12, {}},
    };
    for (const Case& c : cases) {
        m_parts.calls.clear();
        frame.SendMessage(c.message, c.w, c.l);
        EXPECT_EQ(c.calls, m_parts.calls) << c.message << " " << c.w << " " << c.l;
    }
    frame.DestroyWindow();
}

TEST_F(HallFrameTest, ChosenColourIsStoredOnlyFromThePicker) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    frame.SendMessage(WM_HALL_COLORPICKERMSG, 2027, 0x00FF00);
    EXPECT_EQ(0u, frame.GetThemeColor());
    frame.SendMessage(WM_HALL_COLORPICKERMSG, HALL_COLORPICKER_ID, 16711680);
    EXPECT_EQ(16711680u, frame.GetThemeColor());
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_NE(std::string::npos, testsupport::ReadFile(m_dir.Path("Reslist.ini")).find("ThemeColor=16711680"));
    frame.DestroyWindow();
}

// A child of the room that, when the room forwards it a command, asks the
// frame to release the module: the room's handler is then on the stack.
class ReleasingChild : public CWnd {
public:
    HWND frame = nullptr;
    GameCreator* creator = nullptr;
    int released = -1;  // modules still running right after the notice

protected:
    BOOL OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT*) override {
        if (message != WM_COMMAND) return FALSE;
        ::SendMessageW(frame, WM_HALL_GAMEMODULEMSG, 1, reinterpret_cast<LPARAM>(creator));
        return TRUE;
    }
};

// A running game: its tab, a second game refused while it runs, then a
// close request that only asks the room to leave, and a second one that
// opens the close dialog.
TEST_F(HallFrameTest, CloseWhileAGameRunsOnlyAsksTheRoomToLeave) {
    namespace fs = std::filesystem;
    fs::create_directories(m_dir.Path("cards"));
    fs::copy_file(FAKE_MODULE, m_dir.Path("cards/cards.dll"));
    for (const char* f : {"cards.ico", "level.txt", "table.txt", "playing.txt"})
        ASSERT_TRUE(testsupport::WriteFile(m_dir.Path(std::string("cards/") + f), "x"));
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("cards/config.txt"),
                                       "icon\tcards\\cards.ico\r\nSoftVer\t7\r\nmain\tcards\\cards.dll\r\n"
                                       "level\tcards\\level.txt\r\ntable_data\tcards\\table.txt\r\n"
                                       "playing\tcards\\playing.txt\r\n"));
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(CreateShown(frame));

    GameListData game{};
    std::strcpy(game.szGameDir, "cards");
    std::strcpy(game.szName, "Cards");
    game.dwGameID = 12;
    game.dwServerIP = 0x7F000001;
    game.wServerPort = 6000;
    game.dwType = 5;
    frame.StartGame(game);
    ASSERT_EQ(1, frame.GetModuleTable().GetCount());
    EXPECT_EQ(0, frame.GetRuningModule());
    EXPECT_TRUE(frame.GetButton(IDC_HALL_MODULETAB).IsWindowVisible());

    // Another game server while one runs: a box naming the running game, nothing opened.
    GameListData other = game;
    other.wServerPort = 6001;
    frame.GetSession()->SetChosenGame(other);
    m_parts.boxes.clear();
    frame.SendMessage(WM_HALL_WNDMAINMSG, MAINPANE_ENTER_GAME, 0);
    ASSERT_EQ(1u, m_parts.boxes.size());
    EXPECT_NE(std::string::npos, m_parts.boxes[0].find("Cards"));
    EXPECT_EQ(1, frame.GetModuleTable().GetCount());

    m_parts.closeUrls.clear();
    frame.SendMessage(WM_COMMAND, IDC_HALL_EXIT, 0);
    EXPECT_TRUE(m_parts.closeUrls.empty());
    platform::PumpMessages();  // the room answers with module notice 1
    EXPECT_EQ(0, frame.GetModuleTable().GetCount());
    EXPECT_EQ(-1, frame.GetRuningModule());
    EXPECT_FALSE(frame.GetButton(IDC_HALL_MODULETAB).IsWindowVisible());

    m_parts.closeAnswer = IDCANCEL;
    frame.SendMessage(WM_COMMAND, IDC_HALL_EXIT, 0);
    EXPECT_EQ(1u, m_parts.closeUrls.size());

    // Asked from inside one of the room's handlers, the release waits for
    // the frame's retry timer instead of deleting the room under itself.
    frame.StartGame(game);
    ASSERT_EQ(1, frame.GetModuleTable().GetCount());
    GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
    WndGameHall* room = creator->GetWndHall();
    ASSERT_NE(nullptr, room);
    ReleasingChild child;
    child.frame = frame.GetSafeHwnd();
    child.creator = creator;
    ASSERT_TRUE(child.Create(nullptr, u"child", WS_CHILD, CRect(0, 0, 10, 10), room, 99));
    room->SendMessage(WM_COMMAND, MAKEWPARAM(99, BN_CLICKED), reinterpret_cast<LPARAM>(child.GetSafeHwnd()));
    EXPECT_EQ(1, frame.GetModuleTable().GetCount());
    child.DestroyWindow();
    testsupport::PumpUntil([&] { return frame.GetModuleTable().GetCount() == 0; });
    EXPECT_EQ(0, frame.GetModuleTable().GetCount());
    EXPECT_EQ(-1, frame.GetRuningModule());
    frame.DestroyWindow();
}

// Closing the lobby with a room of the test game open at the fake game
// server: the frame's destruction releases the module, and the room goes
// with everything its panes made (a leak here is reported by the
// sanitizer at the end of the run).
TEST_F(HallFrameTest, DestroyingTheFrameWithARoomOpenReleasesTheRoomWhole) {
    vpeer::GameOptions options;
    options.companion = false;
    vpeer::LobbyServer server(vpeer::GameScript(options));
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(CreateShown(frame));
    WndGameHall* room = frametest::OpenCardsRoom(m_dir, frame, server.Port());
    ASSERT_NE(nullptr, room);
    ASSERT_NE(nullptr, room->GetParts().GetHallViewWnd());
    ASSERT_NE(nullptr, room->GetParts().GetRightFrameWnd());
    const HWND roomWindow = room->GetSafeHwnd();

    frame.DestroyWindow();
    EXPECT_EQ(0, frame.GetModuleTable().GetCount());
    EXPECT_FALSE(::IsWindow(roomWindow));
}

// A user who sits down at my table reaches the game module's table window
// with his record: from the game server through the room and the in-game
// frame to the module's OnClientMsg, which reads the record the event's
// value points to.
TEST_F(HallFrameTest, TheGameWindowReadsTheRecordOfAUserWhoComesToMyTable) {
    vpeer::GameOptions options;
    vpeer::UserRec seven;
    seven.id = 7;
    seven.nick = "seven";
    options.users = {seven};  // sits down beside me when I do
    // No main server logged me in here: the lobby knows me by the id 0.
    options.myId = 0;
    vpeer::LobbyServer server(vpeer::GameScript(options));
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_TRUE(CreateShown(frame));
    WndGameHall* room = frametest::OpenCardsRoom(m_dir, frame, server.Port());
    ASSERT_NE(nullptr, room);
    GameCreator* creator = room->GetCreator();

    // The module's own reading of its table window, found in the loaded library.
    void* module = ::dlopen(m_dir.Path("cards/cards.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, module);
    auto newcomer = reinterpret_cast<int (*)(CWndGame*, char*, int)>(::dlsym(module, "CardGame_Newcomer"));
    ::dlclose(module);
    ASSERT_NE(nullptr, newcomer);
    auto read = [&] {
        char text[128] = {};
        CWndGame* game = creator->GetWndGame();
        return game && newcomer(game, text, sizeof text) ? std::string(text) : std::string("<no table>");
    };

    room->ComeInRoom(3, 1, "");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return read() == "7 seven"; })) << read();
    ASSERT_NE(nullptr, creator->GetWndGameFrame());
    EXPECT_TRUE(::IsWindow(creator->GetWndGameFrame()->GetSafeHwnd()));
    frame.DestroyWindow();
    EXPECT_EQ(0, frame.GetModuleTable().GetCount());
}

// The props a room sells: its game server names them and zeroes their
// records, and once it says the catalogue is complete each takes the lobby's
// record of it (the main server's prop list) whole: kind, price, member
// price, seconds per unit, exchange rate and texts. A prop the game server
// does not sell stays out; one the lobby has no record of stays zero.
TEST_F(HallFrameTest, TheRoomsPropsTakeTheLobbysRecordsWhole) {
    constexpr uint32_t kMe = 4711;
    const float rate = 0.75f;
    uint32_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    struct Prop {
        uint16_t id, second;
        const char* name;
        uint32_t values[4];  // price, member price, seconds per unit, rate
        const char* desc;
    } const lobbyProps[] = {
        {3, 1, "Rose", {100, 80, 0, 0}, "A red rose"},
        {5, 2, "Gold bar", {500, 450, 0, rateBits}, "Exchanged for silver"},
        {6, 1, "Hat", {30, 20, 86400, 0}, "Worn for a day"},
        {7, 1, "Crown", {900, 800, 0, 0}, "Not sold in this room"},
    };
    // The main server's catalogue: SLS_MSG_PROPINFOLIST entries, then its end.
    vpeer::Body entries;
    for (const Prop& p : lobbyProps) {
        vpeer::Body e;
        e.u16(p.id).u16(p.second).field(p.name, 32);
        for (uint32_t v : p.values) e.u32(v);
        e.z(p.desc);
        entries.bytes(vpeer::Entry(e));
    }
    vpeer::MainOptions main;
    main.userId = kMe;
    main.extraAfterTree = vpeer::Cat({vpeer::Scramble(vpeer::Msg(7, 65, entries)), vpeer::Scramble(vpeer::Msg(7, 67))});
    vpeer::LobbyServer mainServer(vpeer::MainScript(main));
    vpeer::LobbyServer balance(vpeer::BalanceScript(0x7F000001, mainServer.Port()));
    // The game server sells props 3, 5, 6 and 9 (PROP_SERVER_GAMEPROPINFO,
    // then PROP_SERVER_GAMEPROPINFO_OK) after the room's login.
    vpeer::GameOptions options;
    options.myId = kMe;
    auto game = vpeer::GameScript(options);
    vpeer::LobbyServer gameServer([game](vpeer::PeerConn& c, const vpeer::Bytes& m) {
        game(c, m);
        if (m.size() >= 4 && (m[2] >> 2) == 4 && m[3] == 107) {
            c.Send(vpeer::Msg(8, 1, vpeer::Body().u16(3).u16(5).u16(6).u16(9)));
            c.Send(vpeer::Msg(8, 9));
        }
    });
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("client.ini"), "[bserver]\nbaln_name=localhost\nbaln_ip=127.0.0.1\n"
                                                                 "baln_port=" + std::to_string(balance.Port()) + "\n"));
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    frame.SetCommandLineAccount("player", "secret");
    ASSERT_TRUE(Create(frame));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.GetSession()->GetProps().GetListSize() == 4; }));
    WndGameHall* room = frametest::OpenCardsRoom(m_dir, frame, gameServer.Port());
    ASSERT_NE(nullptr, room);
    PropCore::CPropManager* props = room->GetClient()->GetPropManagerLP();
    ASSERT_NE(nullptr, props);
    PropCore::GamePropInfoRecord rec{};
    ASSERT_TRUE(testsupport::PumpUntil([&] { return props->GetGamePropInfoRecord(3, rec) && rec.szName[0]; }));

    struct Expected {
        uint16_t id;
        bool sold;
        uint16_t kind;
        int32_t price, memberPrice, seconds;
        float rate;
        const char* name;
        const char* desc;
    } const expected[] = {
        {3, true, 1, 100, 80, 0, 0.0f, "Rose", "A red rose"},
        {5, true, 2, 500, 450, 0, 0.75f, "Gold bar", "Exchanged for silver"},
        {6, true, 1, 30, 20, 86400, 0.0f, "Hat", "Worn for a day"},
        {7, false, 0, 0, 0, 0, 0.0f, "", ""},
        {9, true, 0, 0, 0, 0, 0.0f, "", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        PropCore::GamePropInfoRecord r{};
        ASSERT_EQ(e.sold, props->GetGamePropInfoRecord(e.id, r));
        if (!e.sold) continue;
        EXPECT_EQ(e.kind, r.wKind);
        EXPECT_EQ(e.price, r.nPrice);
        EXPECT_EQ(e.memberPrice, r.nMemberPrice);
        EXPECT_EQ(e.seconds, r.nSecondsPerUnit);
        EXPECT_EQ(e.rate, r.fRate);
        EXPECT_STREQ(e.name, r.szName);
        EXPECT_STREQ(e.desc, r.szDescription);
    }
    // What the room's user meets: a rose costs its price, a hat is a time prop.
    int64 cost = 0;
    EXPECT_EQ(PropCore::PROP_RESULT_NOMAP, props->UserBuyProp(cost, nullptr, 0, 1000, 3, 2));
    EXPECT_EQ(200, cost);
    EXPECT_TRUE(props->IsTimeProp(6));
    frame.DestroyWindow();
}

// ---- At a desktop ----------------------------------------------------------------
// The lobby on a person's desktop (Xvfb with openbox and trayer), driven
// through the X server: its tray icon docks in the tray, a double click on
// it brings the frame to the front and a right click opens the tray menu by
// it, and the boss key Alt+G, typed with or without Num Lock, hides and
// shows the lobby with the running game's frame.
class HallFrameDesktopTest : public HallFrameTest {
protected:
    void SetUp() override {
        HallFrameTest::SetUp();
        ASSERT_TRUE(m_desktop.ok());
        ASSERT_TRUE(m_desktop.StartWindowManager());
        ASSERT_TRUE(m_desktop.StartTray());
        m_desktop.AdoptThisProcess();
    }
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_EQ(0, m_desktop.Tool(args).status) << args[1];
    }
    // The lobby's tray icon where the tray shows it; false when it never docked.
    bool WaitDocked(testsupport::Desktop::ShownWindow* icon) {
        return testsupport::PumpUntil([&] {
            for (const auto& w : m_desktop.Windows())
                if (w.docked && w.viewable && w.name == program_invocation_short_name) *icon = w;
            return icon->window != 0;
        });
    }
    bool NoIconDocked() {
        const auto windows = m_desktop.Windows();
        return std::none_of(windows.begin(), windows.end(), [](const auto& w) { return w.docked; });
    }
    testsupport::Desktop m_desktop{"1024x768x24"};
};

TEST_F(HallFrameDesktopTest, TrayIconDocksAndItsClicksBringTheLobbyForwardAndOpenTheTrayMenuByIt) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    ASSERT_NE(nullptr, GameInFront(frame));

    testsupport::Desktop::ShownWindow icon;
    ASSERT_TRUE(WaitDocked(&icon)) << "the lobby's icon never docked";
    EXPECT_TRUE(m_desktop.SnapshotScreen(SnapshotFolder() + "/hall_tray_docked.png"));
    const POINT at{icon.x + icon.width / 2, icon.y + icon.height / 2};
    Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});

    {
        // A double click, told on a clock held still: however slow the
        // desktop, the second press is one.
        platform::ScopedManualClock clock;
        auto ups = [&] {
            int n = 0;
            for (const auto& m : frame.tray.All()) n += m.lParam == WM_LBUTTONUP;
            return n;
        };
        Xdotool({"click", "1"});
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ups() == 1; }));
        Xdotool({"click", "1"});
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ups() == 2; }));
    }
    EXPECT_TRUE(frame.tray.Find(WM_HALL_TRAYMSG, HALL_TRAY_ID));
    EXPECT_EQ(frame.GetSafeHwnd(), ::GetForegroundWindow());

    RECT menu{};
    platform::SetModalHook([&](HWND) {
        const std::vector<HWND> open = platform::OpenMenuWindows();
        if (open.empty() || menu.right > menu.left) return;
        ::GetWindowRect(open.front(), &menu);
        platform::SnapshotScreenPng(SnapshotFolder() + "/hall_tray_menu.png");
        frame.SetFocus();
        testsupport::PressKey(VK_ESCAPE);
    });
    Xdotool({"click", "3"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return menu.right > menu.left; })) << "no tray menu";
    platform::SetModalHook(nullptr);
    EXPECT_TRUE(at.x >= menu.left && at.x <= menu.right && at.y >= menu.top && at.y <= menu.bottom)
        << menu.left << "," << menu.top << " " << menu.right << "," << menu.bottom;
    frame.DestroyWindow();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return NoIconDocked(); }));
}

TEST_F(HallFrameDesktopTest, BossKeyTypedAtTheDesktopHidesAndShowsTheLobbyAndItsGame) {
    RecordingFrame frame("WinMain\\WndMain.ini", &m_parts);
    WndGameFrame* game = GameInFront(frame);
    ASSERT_NE(nullptr, game);
    // Alt+G is the lobby's on the whole desktop, whatever the lock keys.
    EXPECT_TRUE(m_desktop.KeyGrabTaken("g", {"alt"}));
    EXPECT_TRUE(m_desktop.KeyGrabTaken("g", {"alt", "num_lock"}));

    for (const char* lock : {"", "Num_Lock"}) {
        SCOPED_TRACE(*lock ? lock : "no lock");
        if (*lock) Xdotool({"key", lock});
        Xdotool({"key", "alt+g"});
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !frame.IsWindowVisible() && !game->IsWindowVisible(); }));
        Xdotool({"key", "alt+g"});
        EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.IsWindowVisible() && game->IsWindowVisible(); }));
        if (*lock) Xdotool({"key", lock});
    }
    frame.DestroyWindow();
    // Gone with the lobby: the key is the desktop's again.
    EXPECT_FALSE(m_desktop.KeyGrabTaken("g", {"alt"}));
}

}  // namespace
