// The main pane: layout expanded and collapsed, the user card, avatars
// from a real HTTP server (nginx on loopback) or the stock pictures, the
// buttons' requests to the frame, and the pane filled from the fake main
// server, saved as a picture.
#include "PaneFixture.h"
#include "TreeFixture.h"

#include "HallConfig.h"
#include "HallPaths.h"
#include "WndMain.h"

#include "Fakes.h"
#include "LobbyServer.h"
#include "LoopbackNginx.h"
#include "MainServerClient.h"
#include "Wire.h"

#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include "Base/ZThreadSystem.h"
#include "Download/DownloadFile.h"
#include "HallC_Src/AvatarPictures.h"
#include "HallC_Src/DownloaderEnvironment.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"

#include "AvatarPicture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using panetest::NotifyHost;

// The process's downloader runs once for the whole suite.
::testing::Environment* const g_downloader =
    ::testing::AddGlobalTestEnvironment(new halltest::DownloaderEnvironment);

testsupport::Image Solid(int w, int h, uint32_t colour) { return testsupport::Image::Solid(w, h, colour); }

// Creates any missing parent folders first, since pictures go into folders such as avatar/ and
// web/jump that may not exist yet.
bool WritePicture(const std::string& path, const testsupport::Image& image) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return testsupport::WritePng(path, image);
}

// Pumps this thread's messages until `done` or one minute of real time (a
// guard against a hung test, not a speed assumption).
using testsupport::PumpUntil;

class MainPaneTest : public panetest::PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        // Load must answer 1 before a pane is made, because the navigations checked below carry
        // the addresses this configuration holds.
        ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
    }
    void TearDown() override {
        // The pane is destroyed before the base fixture's own teardown runs.
        pane.reset();
        PaneTest::TearDown();
    }
    // The pane fills the host's whole client area, 1000 x 700 by default, which the layout test's
    // numbers assume.
    void Make(int width = 1000, int height = 700) {
        host = static_cast<NotifyHost*>(Host(width, height));
        pane = std::make_unique<WndMain>();
        ASSERT_TRUE(pane->CreatePane(host, CRect(0, 0, width, height)));
        platform::PumpMessages();
    }
    // Reads the child's rectangle in screen coordinates and maps it into the pane's client area. A
    // missing id reports a failure and yields an empty rectangle instead of a null dereference.
    CRect ChildRect(UINT id) {
        CWnd* child = pane->GetDlgItem(int(id));
        EXPECT_NE(child, nullptr) << id;
        if (!child) return CRect();
        RECT r;
        ::GetWindowRect(child->GetSafeHwnd(), &r);
        ::MapWindowPoints(nullptr, pane->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
        return CRect(r);
    }
    bool Visible(UINT id) { return ::IsWindowVisible(pane->GetDlgItem(int(id))->GetSafeHwnd()) != FALSE; }
    std::vector<testsupport::RecordedMessage> TakePosted() {
        platform::PumpMessages();
        return host->Take();
    }
    // Injects a real click at the child's centre, converted to screen coordinates, then pumps so
    // the button's handler has run before the caller checks.
    void Click(UINT id) {
        CRect r = ChildRect(id);
        POINT p{r.left + r.Width() / 2, r.top + r.Height() / 2};
        ::ClientToScreen(pane->GetSafeHwnd(), &p);
        platform::InjectClick(p);
        platform::PumpMessages();
    }
    // Builds a user's data. `uploaded` sets the bit that makes the pane fetch the avatar from the
    // server, and `stock` picks avatar/<stock>.png; id 0 counts as nobody logged in. The
    // experience fields make the tip read 150 of 200.
    static NetCore2::MS_BaseUserData User(uint32 id, bool uploaded, uint16 stock) {
        NetCore2::MS_BaseUserData user{};
        user.dwUserID = id;
        std::strcpy(user.szAccount, "player");
        std::strcpy(user.szText1, "nick");
        user.byBit0 = uploaded ? 1 : 0;
        user.wValue18 = stock;
        user.byValue17 = 8;  // member type 3
        user.dwValue8 = 123456;
        user.dwValue12 = 42;
        user.dwValues64[1] = 200;  // next level
        user.dwValues64[2] = 150;  // current
        user.dwValues64[3] = 12;   // level
        return user;
    }
    // Reads the host snapshot's pixel at (53,52), inside the avatar box. A failed snapshot leaves
    // width 0 and gives 0, which no expected colour equals.
    uint32_t AvatarPixel() {
        const std::string file = m_dir->Path("avatar-check.png");
        testsupport::Image shot;
        EXPECT_TRUE(platform::SnapshotWindowPng(host->GetSafeHwnd(), file));
        EXPECT_TRUE(testsupport::ReadPng(file, &shot));
        return shot.width ? shot.at(53, 52) : 0;
    }

    NotifyHost* host = nullptr;
    std::unique_ptr<WndMain> pane;
};

TEST_F(MainPaneTest, LayoutExpandedAndCollapsed) {
    Make();
    const int W = 290, H = 150, T = 26;  // the skin's card and title
    // The tree starts at x 37 below the card and title (150 + 26 = 176), is 249 wide, and ends 2
    // pixels above the bottom, at 698.
    EXPECT_EQ(ChildRect(WndMain::IDC_TREE), CRect(37, H + T, 37 + 249, 700 - 2));
    EXPECT_EQ(ChildRect(WndMain::IDC_BINDACCOUNT).TopLeft(), CPoint(17, 123));
    EXPECT_FALSE(Visible(WndMain::IDC_BINDACCOUNT));
    // The row from the right: 54 ends at W - 10, then 4 pixels apart.
    int right = W - 10;
    for (UINT id : {54u, 57u, 64u, 65u, 66u, 67u}) {
        const CRect r = ChildRect(id);
        EXPECT_EQ(r.right, right) << id;
        EXPECT_EQ(r.top, 123) << id;
        right = r.left - 4;
    }
    const CRect games = ChildRect(WndMain::IDC_GAMELIST), services = ChildRect(WndMain::IDC_SERVICELIST);
    // The list tabs hang to the left of the tree, their right edges on its left edge at 37. The
    // games tab starts 2 above the tree, and the services tab overlaps the games tab's bottom by
    // 2.
    EXPECT_EQ(games.right, 37);
    EXPECT_EQ(games.top, H + T - 2);
    EXPECT_EQ(services.top, games.bottom - 2);
    const CRect switcher = ChildRect(WndMain::IDC_SWITCH);
    // The switcher sits on the card's right edge W, centred vertically, and the web pane takes
    // everything to its right.
    EXPECT_EQ(switcher.left, W);
    EXPECT_EQ(switcher.top, (700 - switcher.Height()) / 2);
    EXPECT_EQ(ChildRect(WndMain::IDC_WEB), CRect(switcher.right, 0, 1000, 700));

    Click(WndMain::IDC_SWITCH);
    EXPECT_FALSE(pane->IsExpanded());
    // Collapsed, these children all hide and the switcher moves to x 0, so the web pane widens to
    // the left.
    for (UINT id : {49u, 50u, 52u, 54u, 57u, 64u, 65u, 66u, 67u, 81u}) EXPECT_FALSE(Visible(id)) << id;
    const CRect collapsed = ChildRect(WndMain::IDC_SWITCH);
    EXPECT_EQ(collapsed.left, 0);
    EXPECT_EQ(ChildRect(WndMain::IDC_WEB), CRect(collapsed.right, 0, 1000, 700));

    Click(WndMain::IDC_SWITCH);
    EXPECT_TRUE(pane->IsExpanded());
    EXPECT_TRUE(Visible(WndMain::IDC_TREE));
    EXPECT_FALSE(Visible(WndMain::IDC_BINDACCOUNT));  // still nobody logged in
    EXPECT_EQ(ChildRect(WndMain::IDC_SWITCH).left, W);
}

TEST_F(MainPaneTest, ButtonsAskTheFrameOrShowPages) {
    Make();
    platform::RecordingBrowser* browser = platform::RecordingBrowserOf(pane->GetWebPane().GetBrowser().GetSafeHwnd());
    ASSERT_NE(browser, nullptr);
    // Drops whatever was posted while the pane was created, so the comparison below sees only the
    // two clicks.
    TakePosted();
    Click(WndMain::IDC_THEME);
    Click(WndMain::IDC_HISTORY);
    // Theme and history open no page; they post WM_HALL_WNDMAINMSG to the host with their code and
    // 0.
    EXPECT_EQ(TakePosted(),
              (std::vector<testsupport::RecordedMessage>{{WM_HALL_WNDMAINMSG, MAINPANE_COLOR_THEME, 0},
                                               {WM_HALL_WNDMAINMSG, MAINPANE_HISTORY, 0}}));

    // Logged out, the three account pages stay shut.
    browser->ClearRecord();
    for (UINT id : {65u, 66u, 67u}) Click(id);
    EXPECT_TRUE(browser->Navigations().empty());

    // The avatar button opens the jump page even when nobody is logged in, with part=8 and no user
    // id.
    Click(WndMain::IDC_AVATAR);
    ASSERT_EQ(browser->Navigations().size(), 1u);
    EXPECT_EQ(browser->Navigations().back(), u"http://127.0.0.1/jump/GameClient.aspx?sort=0&part=8&x=0&y=0");

    // Logging in id 4711 shows the bind-account button, and the three account pages then open, the
    // degree page with that id in its query.
    pane->LoginUser(User(4711, false, 1));
    platform::PumpMessages();
    EXPECT_TRUE(Visible(WndMain::IDC_BINDACCOUNT));
    Click(WndMain::IDC_BINDACCOUNT);
    EXPECT_EQ(TakePosted(), (std::vector<testsupport::RecordedMessage>{{WM_HALL_WNDMAINMSG, MAINPANE_ACCOUNT_BIND, 0}}));
    browser->ClearRecord();
    for (UINT id : {65u, 66u, 67u}) Click(id);
    EXPECT_EQ(browser->Navigations(),
              (std::vector<std::u16string>{u"http://127.0.0.1/Degree/Default.aspx?UserID=4711&sortid=0",
                                           u"http://127.0.0.1/gamepoint/Silver2Point.aspx?sortid=0",
                                           u"http://127.0.0.1/gamepoint/P2P.aspx?sortid=0"}));

    // The tree's requests: enter and update go to the frame with their value.
    pane->SendMessage(WM_TREEMAIN_MSG, TREEMAIN_ENTER_GAME, 7);
    pane->SendMessage(WM_TREEMAIN_MSG, TREEMAIN_UPDATE_GAME, 1);
    // The unknown code 9 posts nothing; enter and update are passed on with their lParam as the
    // value.
    pane->SendMessage(WM_TREEMAIN_MSG, 9, 0);
    EXPECT_EQ(TakePosted(), (std::vector<testsupport::RecordedMessage>{{WM_HALL_WNDMAINMSG, MAINPANE_ENTER_GAME, 7},
                                                             {WM_HALL_WNDMAINMSG, MAINPANE_UPDATE_GAME, 1}}));
}

TEST_F(MainPaneTest, LoginLogoutAndTheStockAvatar) {
    ASSERT_TRUE(WritePicture(m_dir->Path("avatar/3.png"), Solid(40, 40, 0xD02020)));
    Make();
    // Id 0 is refused: nobody is logged in and there is no avatar.
    pane->LoginUser(User(0, false, 3));
    platform::PumpMessages();
    EXPECT_FALSE(pane->IsUserLogin());
    EXPECT_FALSE(pane->HasAvatar());

    pane->LoginUser(User(4711, false, 3));
    // The avatar appears only after messages are pumped, so the test waits for it, up to the
    // one-minute guard.
    ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
    EXPECT_TRUE(pane->IsUserLogin());
    EXPECT_EQ(AvatarPixel(), 0xD02020u);

    // The tip takes the current experience from dwValues64[2] and the next level's from
    // dwValues64[1].
    pane->ChangeUserExperienceLevel(User(4711, false, 3));
    EXPECT_EQ(pane->GetExperienceTip(), u"您当前的经验[150] 下一级升级经验[200]");

    // Logging out drops the avatar and hides bind-account at once, without any pumping.
    pane->LogoutUser();
    EXPECT_FALSE(pane->IsUserLogin());
    EXPECT_FALSE(pane->HasAvatar());
    EXPECT_FALSE(Visible(WndMain::IDC_BINDACCOUNT));
    // A stock number without its picture: no avatar, nothing else happens.
    pane->LoginUser(User(4712, false, 99));
    platform::PumpMessages();
    EXPECT_TRUE(pane->IsUserLogin());
    EXPECT_FALSE(pane->HasAvatar());
}

TEST_F(MainPaneTest, SwitchesBetweenGameAndServiceLists) {
    NetCore2::ServerDataList list;
    // Two directories under the root. Here the one whose flags carry 0x400 shows only in the
    // service list, and the other only in the game list.
    panetest::AddDir(list, 0, 1, 0, 0, "大厅");
    panetest::AddDir(list, 1, 2, 201, 0, "棋牌游戏");
    panetest::AddDir(list, 1, 20, 5, 0x400, "客服中心");
    Make();
    pane->UpdateGameList(&list);
    WndMain_TreeCtrl* tree = pane->GetTreeCtrl();
    // The root item carries the pane's own title, not the root directory's name.
    EXPECT_EQ(panetest::DumpTree(*tree), (std::vector<std::string>{"Kestova游戏列表 #0", "  棋牌游戏 #2"}));
    Click(WndMain::IDC_GAMELIST);  // already shown: nothing changes
    EXPECT_FALSE(pane->IsServiceListShown());
    Click(WndMain::IDC_SERVICELIST);
    EXPECT_TRUE(pane->IsServiceListShown());
    EXPECT_EQ(panetest::DumpTree(*tree), (std::vector<std::string>{"Kestova服务列表 #0", "  客服中心 #16"}));
    // A new list while the services show rebuilds the service list.
    pane->UpdateGameList(&list);
    EXPECT_EQ(tree->GetShownList(), WndMain_TreeCtrl::ShownList::Service);
    Click(WndMain::IDC_GAMELIST);
    EXPECT_FALSE(pane->IsServiceListShown());
    EXPECT_EQ(panetest::DumpTree(*tree)[0], "Kestova游戏列表 #0");
    // ClearList empties the tree, root included.
    pane->ClearList();
    EXPECT_EQ(tree->GetCount(), 0u);
}

// SplitHostPath splits at the first slash and keeps the slash with the path; a missing slash, an
// empty host or an empty address fails.
TEST(MainPaneRules, AvatarAddressSplitsAtTheFirstSlash) {
    struct Case {
        const char* address;
        bool ok;
        const char* host;
        const char* path;
    } const cases[] = {
        {"127.0.0.1/a/b.png?x=1", true, "127.0.0.1", "/a/b.png?x=1"},
        {"avatars.of.a.rather-long-host.example:8080/p", true, "avatars.of.a.rather-long-host.example:8080", "/p"},
        // The slash as the 20th character and as the 21st: both split.
        {"avatar.example:8080/a.png", true, "avatar.example:8080", "/a.png"},
        {"avatars.example:8080/a.png", true, "avatars.example:8080", "/a.png"},
        {"no-slash-at-all", false, "", ""},
        {"/leading", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string host, path;
        EXPECT_EQ(SplitHostPath(c.address, host, path), c.ok) << c.address;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.address;
            EXPECT_EQ(path, c.path) << c.address;
        }
    }
}

// Serves avatars from nginx on loopback. SetUp starts it on docroot, rewrites the jump address in
// the scratch Reslist.ini to carry nginx's port, reloads the file, and writes stock picture 3 as
// the fallback.
class AvatarDownloadTest : public MainPaneTest {
protected:
    void SetUp() override {
        MainPaneTest::SetUp();
        docroot = m_dir->Path("web");
        std::filesystem::create_directories(docroot + "/jump");
        std::string error;
        ASSERT_TRUE(nginx.Start(docroot, &error)) << error;
        // The avatar server is the web-jump host on nginx's port.
        std::string ini = testsupport::ReadFile(m_dir->Path("Reslist.ini"));
        const std::string from = "http://127.0.0.1/jump";
        // Only the first occurrence is replaced, and the test stops if the configuration lacks the
        // address.
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, from.size(), "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/jump");
        ASSERT_TRUE(testsupport::WriteFile(m_dir->Path("Reslist.ini"), ini));
        ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
        ASSERT_TRUE(WritePicture(m_dir->Path("avatar/3.png"), Solid(40, 40, 0xD02020)));
    }
    void TearDown() override {
        MainPaneTest::TearDown();
        nginx.Stop();
        // Later suites read the shipped configuration.
        GetHallConfig()->Load("Reslist.ini");
    }
    // Counts the occurrences of GameClient.aspx in nginx's access log, each search starting one
    // past the previous hit; two logged requests give 2.
    size_t Requests() {
        const std::string log = nginx.AccessLog();
        size_t n = 0;
        for (size_t at = log.find("GameClient.aspx"); at != std::string::npos; at = log.find("GameClient.aspx", at + 1))
            ++n;
        return n;
    }

    std::string docroot;
    inet_test::LoopbackNginx nginx;
};

TEST_F(AvatarDownloadTest, UploadedAvatarIsFetchedOncePerLogin) {
    // The server answers GameClient.aspx with a 32 x 32 blue PNG, which the pane saves as
    // avatar/user/<id>.png.
    ASSERT_TRUE(WritePicture(docroot + "/jump/GameClient.aspx", Solid(32, 32, 0x2040D0)));
    Make();
    pane->LoginUser(User(4711, true, 3));
    ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
    EXPECT_EQ(AvatarPixel(), 0x2040D0u);
    EXPECT_TRUE(testsupport::FileExists(m_dir->Path("avatar/user/4711.png")));
    // The stock picture of the same number is left alone.
    testsupport::Image stock;
    ASSERT_TRUE(testsupport::ReadPng(m_dir->Path("avatar/3.png"), &stock));
    EXPECT_EQ(stock.at(0, 0), 0xD02020u);

    // Refreshing the card asks for nothing; a new login asks again. The
    // downloader serves its queue in order, so once the new login's picture
    // is in, a request of the refresh would have been logged before it.
    pane->LoginUser(User(4711, true, 3));
    pane->LogoutUser();
    pane->LoginUser(User(4711, true, 3));
    ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
    // WaitLogged waits until the log shows a request. Pumping until two are counted and then
    // requiring exactly two proves the refresh in between asked for nothing.
    ASSERT_TRUE(nginx.WaitLogged("GameClient.aspx"));
    EXPECT_TRUE(PumpUntil([&] { return Requests() >= 2; }));
    EXPECT_EQ(Requests(), 2u);
}

TEST_F(AvatarDownloadTest, MissingUploadFallsBackToTheStockPicture) {
    // Nothing is served at GameClient.aspx, so the download fails: the card shows stock picture 3
    // and no user file is written.
    Make();
    pane->LoginUser(User(4711, true, 3));
    ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
    EXPECT_EQ(AvatarPixel(), 0xD02020u);
    EXPECT_FALSE(testsupport::FileExists(m_dir->Path("avatar/user/4711.png")));
}

// The largest picture the avatar decoder was asked to decode, in pixels.
std::atomic<uint64_t> g_largestDecode{0};
// Keeps the largest count with compare_exchange_weak: a failed exchange reloads `seen`, and the
// loop ends once the stored value is at least `pixels`. The product is taken in 64 bits, so 16,384
// x 16,384 = 268,435,456 and larger headers do not wrap.
void NoteDecode(const ZImageHeaderInfo& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    uint64_t seen = g_largestDecode.load();
    while (pixels > seen && !g_largestDecode.compare_exchange_weak(seen, pixels)) {
    }
}

// What the avatar server hands out decides what the card shows: a picture
// whose header announces more than 1,024 x 1,024 pixels, or whose file is
// over the download limit, gives the stock picture and is never decoded;
// a normal one shows.
TEST_F(AvatarDownloadTest, BombsAndOversizedPicturesGiveTheStockPicture) {
    // The bombs and the 1,025-wide picture are downloaded and kept, but refused on their header.
    // The padded file exceeds AVATAR_DOWNLOAD_MAX_SIZE and is not kept. 1,024 x 1,024 is exactly
    // at the cap and shows.
    const std::string served = docroot + "/jump/GameClient.aspx";
    struct Case {
        const char* name;
        std::function<bool()> write;
        uint32_t shown;      // the card's colour
        bool kept;           // the download stays on disk
    } cases[] = {
        {"9,200 x 9,200 RGB bomb", [&] { return halltest::WriteRgbBomb(served, 0x2040D0); }, 0xD02020, true},
        {"16,384 x 16,384 one-bit bomb", [&] { return halltest::WriteOneBitBomb(served); }, 0xD02020, true},
        {"1,025 x 1 just past the cap", [&] { return halltest::WriteSolidPng(served, 1025, 1, 0x2040D0); }, 0xD02020, true},
        {"32 x 32 padded past 1 MB",
         [&] { return halltest::WriteSolidPng(served, 32, 32, 0x2040D0, AVATAR_DOWNLOAD_MAX_SIZE); }, 0xD02020, false},
        {"1,024 x 1,024 at the cap", [&] { return halltest::WriteSolidPng(served, 1024, 1024, 0x2040D0); }, 0x2040D0, true},
        {"normal 48 x 48", [&] { return halltest::WriteSolidPng(served, 48, 48, 0x2040D0); }, 0x2040D0, true},
    };
    // A shrunk picture may round each channel down by one.
    auto near = [](uint32_t a, uint32_t b) {
        // Compares the blue, green and red bytes separately, allowing a difference of up to 2 in
        // each.
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 2) return false;
        return true;
    };
    // The observer is installed before the pane exists, so every decode in the loop reports its
    // header.
    SetAvatarDecodeObserver(&NoteDecode);
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round logs out and deletes the saved avatar, so the login fetches again and `kept`
        // describes only this round's file.
        pane->LogoutUser();
        std::filesystem::remove_all(m_dir->Path("avatar/user"));
        ASSERT_TRUE(c.write());
        // Reset before the login, so the bound checked below covers this round's decodes only.
        g_largestDecode = 0;
        pane->LoginUser(User(4711, true, 3));
        // HasAvatar also turns true when the stock picture stands in, so the wait ends for refused
        // downloads as well.
        ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
        const uint32_t shown = AvatarPixel();
        EXPECT_TRUE(near(shown, c.shown)) << std::hex << shown << " for " << c.shown;
        EXPECT_EQ(testsupport::FileExists(m_dir->Path("avatar/user/4711.png")), c.kept);
        // Nothing past the cap ever reached the decoder.
        EXPECT_LE(g_largestDecode.load(), uint64_t(AVATAR_MAX_SIDE) * AVATAR_MAX_SIDE);
    }
    SetAvatarDecodeObserver(nullptr);
}

// The picture is scaled once, to the card's box, when it arrives: what a
// paint copies is already box-sized, and it is the whole picture.
TEST_F(AvatarDownloadTest, TheCardKeepsThePictureScaledToItsBox) {
    // 300 x 200, left half 0xC02020 and right half 0x2020C0; pixels are stored row by row, at
    // index y * 300 + x.
    testsupport::Image halves = Solid(300, 200, 0xC02020);
    for (int y = 0; y < 200; ++y)
        for (int x = 150; x < 300; ++x) halves.pixels[size_t(y) * 300 + size_t(x)] = 0x2020C0;
    ASSERT_TRUE(WritePicture(docroot + "/jump/GameClient.aspx", halves));
    Make();
    pane->LoginUser(User(4711, true, 3));
    ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
    const CRect box(WndMain::kAvatarBox);
    // The kept bitmap already has the box's size, not the download's 300 x 200.
    EXPECT_EQ(pane->GetAvatar().GetBitmapW(), box.Width());
    EXPECT_EQ(pane->GetAvatar().GetBitmapH(), box.Height());
    const std::string file = m_dir->Path("card.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(host->GetSafeHwnd(), file));
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::ReadPng(file, &shot));
    // Red on the box's left, blue on its right: the whole picture, squeezed.
    EXPECT_EQ(shot.at(box.left + 5, box.top + 40), 0xC02020u);
    // box.right is one past the last column, hence 6 in from the right against 5 in from the left.
    EXPECT_EQ(shot.at(box.right - 6, box.top + 40), 0x2020C0u);
}

// The pane filled from the fake main server's tree after a real login, as
// the frame shows it; with HALL_SNAPSHOT_DIR set the picture is kept there.
TEST_F(MainPaneTest, FilledFromTheFakeMainServer) {
    using vpeer::EncodeDirEntry;
    using vpeer::EncodeServerEntry;
    using vpeer::Msg;
    // Names travel as GBK on the wire, so the UTF-8 literals are converted.
    auto gbk = [](const char* utf8) { return platform::Utf8ToGbk(utf8); };
    vpeer::MainOptions options;
    // The tree goes out as three messages in this order: the directory entries, a message with no
    // body, and then every room entry joined into a single body.
    options.bulkTree = [&](vpeer::PeerConn& c) {
        c.Send(Msg(7, 48, vpeer::Cat({EncodeDirEntry(1, 0, 0, 0, gbk("大厅")),
                                      EncodeDirEntry(2, 1, 201, 0, gbk("棋牌游戏")),
                                      EncodeDirEntry(3, 1, 202, 0, gbk("休闲游戏")),
                                      EncodeDirEntry(10, 2, 0, 7, gbk("中国象棋")),
                                      EncodeDirEntry(11, 2, 0, 8, gbk("斗地主")),
                                      EncodeDirEntry(12, 3, 0, 9, gbk("连连看")),
                                      EncodeDirEntry(13, 1, 85, 0, gbk("比赛专区"))})));
        c.Send(Msg(7, 18));
        std::vector<vpeer::Bytes> rooms;
        struct Room {
            uint16_t id, parent, nameId;
            const char* name;
            uint32_t users, maxUsers;
            uint8_t order;
            const char* tag;
        } const list[] = {
            {100, 10, 7, "新手房", 3, 60, 1, ""},  {101, 10, 7, "高手房", 60, 60, 2, ""},
            {102, 11, 8, "欢乐场", 40, 60, 1, "Hot"}, {103, 11, 8, "比赛场", 20, 60, 2, "Hot"},
            {104, 12, 9, "休闲一区", 30, 60, 1, "New"},
        };
        // Each room's port is 7000 + its id, for example 7100 for the first, and its text1 is
        // "game" followed by its nameId.
        for (const Room& r : list) {
            vpeer::ServerEntry e;
            e.id = r.id;
            e.parent = r.parent;
            e.nameId = r.nameId;
            e.users = r.users;
            e.maxUsers = r.maxUsers;
            e.byte = r.order;
            e.typeText = r.tag;
            e.text1 = "game" + std::to_string(r.nameId);
            e.name = gbk(r.name);
            e.port = uint16_t(7000 + r.id);
            rooms.push_back(EncodeServerEntry(e));
        }
        vpeer::Bytes all;
        for (const vpeer::Bytes& b : rooms) all.insert(all.end(), b.begin(), b.end());
        c.Send(Msg(7, 17, all));
    };
    vpeer::LobbyServer server(vpeer::MainScript(options));
    ZThreadSystem threads;
    // Init answers 0 on success. The client runs on these threads, so threads.Release waits until
    // after the block, where the client has already been destroyed.
    ASSERT_EQ(0, threads.Init());
    vpeer::RecordingSink sink;
    {
        Make();
        // The client posts its events to the host window as WM_USER + 202 and also reports them to
        // the recording sink, which the test waits on.
        NetCore2::MainServerClient client(host->GetSafeHwnd(), WM_USER + 202);
        client.SetEventSink(&sink);
        sockaddr_in address = server.Addr();
        ASSERT_EQ(0, client.Init(&threads, address, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        client.SetVer(709180);
        ASSERT_EQ(ZOK, client.Login_nonencode("MACHINE-1", "player", "secret", "", 1));
        ASSERT_EQ(NetCore2::EV_MS_LISTOK, sink.WaitFor(NetCore2::EV_MS_LISTOK, 60000).w);
        // Stock picture 1 is written before LoginUser, and wValue18 = 1 below selects it.
        ASSERT_TRUE(WritePicture(m_dir->Path("avatar/1.png"), Solid(60, 60, 0x5A8AC8)));
        NetCore2::MS_BaseUserData user;
        // Starts from the data the server sent at login, then sets the stock picture, the member
        // type and the experience fields just as User does.
        client.CopyMyBaseData(user);
        user.wValue18 = 1;
        user.byValue17 = 8;
        user.dwValues64[1] = 200;
        user.dwValues64[2] = 150;
        user.dwValues64[3] = 12;
        pane->LoginUser(user);
        pane->ChangeUserExperienceLevel(user);
        pane->UpdateGameList(&client.GetList());
        ASSERT_TRUE(PumpUntil([&] { return pane->HasAvatar(); }));
        WndMain_TreeCtrl* tree = pane->GetTreeCtrl();
        const std::vector<std::string> dump = panetest::DumpTree(*tree);
        ASSERT_GE(dump.size(), 8u);
        EXPECT_EQ(dump[0], "Kestova游戏列表 #0");
        EXPECT_EQ(dump[1], "  棋牌游戏 #2");
        EXPECT_EQ(dump[2], "    中国象棋 #22");
        // Score games (the list's flags by game type) show the score icon.
        EXPECT_EQ(dump[3], "      新手房(空闲) #13");
        // A room holding its maximum, 60 of 60, is marked full (满座), while 3 of 60 reads as idle
        // (空闲).
        EXPECT_EQ(dump[4], "      高手房(满座) #13");
        // Expands the first game under the first directory so its rooms are drawn in the snapshot.
        const HTREEITEM cards = tree->GetChildItem(tree->GetRootItem());
        tree->Expand(tree->GetChildItem(cards), TVE_EXPAND);

        const char* dir = std::getenv("HALL_SNAPSHOT_DIR");
        const std::string file = dir && *dir ? std::string(dir) + "/main-pane.png" : m_dir->Path("main-pane.png");
        ASSERT_TRUE(platform::SnapshotWindowPng(host->GetSafeHwnd(), file));
        testsupport::Image shot;
        ASSERT_TRUE(testsupport::ReadPng(file, &shot));
        EXPECT_EQ(shot.at(53, 52), 0x5A8AC8u);  // the avatar in its box
        // The client is released and the pane destroyed while the thread system is still up;
        // threads.Release comes last, after the block.
        client.Wait_Release();
        pane.reset();
    }
    threads.Release();
}

}  // namespace
