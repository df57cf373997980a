// The game-table window base against the fake game server: the seat names
// it keeps, the seats it answers for, avatars from nginx on loopback or the
// stock pictures, and the message box the frame can end.
#include "GameFixture.h"

#include "CWndGame.h"
#include "HallConfig.h"
#include "WndGameFrame.h"

#include "LoopbackNginx.h"
#include "support/ImageCompare.h"

#include "Download/DownloadFile.h"
#include "HallC_Src/DownloaderEnvironment.h"
#include "graphics/ZSprite.h"
#include "platform/Clock.h"
#include "platform/classlib/Dialog.h"

#include <filesystem>

namespace gametest {
namespace {

// The process's downloader runs once for the whole suite.
::testing::Environment* const g_downloader =
    ::testing::AddGlobalTestEnvironment(new halltest::DownloaderEnvironment);

constexpr int kBox = 40;

// Draws the avatars of seats 1-4 in a row of 40-pixel boxes at (10 + 60 k, 10).
class AvatarTable : public CWndGame {
public:
    using CWndGame::CWndGame;
    void Draw(RECT*) override {
        for (int seat = 1; seat <= 4; ++seat)
            DrawUser(static_cast<BYTE>(seat), GetSurface(), 10 + 60 * (seat - 1), 10, 0, 0, kBox, kBox);
    }
};

using AvatarCreator = TableCreator<AvatarTable>;

testsupport::Image Solid(uint32_t colour) { return testsupport::Image::Solid(kBox, kBox, colour); }

bool WritePicture(const std::string& path, uint32_t colour) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return testsupport::WritePng(path, Solid(colour));
}

class GameWindowTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        docroot = m_dir->Path("web");
        std::filesystem::create_directories(docroot + "/jump");
        std::string error;
        ASSERT_TRUE(nginx.Start(docroot, &error)) << error;
        // The avatar server is the web-jump host on nginx's port.
        std::string ini = testsupport::ReadFile("Reslist.ini");
        const std::string from = "http://127.0.0.1/jump";
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, from.size(), "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/jump");
        ASSERT_TRUE(testsupport::WriteFile("Reslist.ini", ini));
        ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
        // Stock pictures 0 (mine), 2 (eight's) and 3 (seven's).
        ASSERT_TRUE(WritePicture("avatar/0.png", kMine));
        ASSERT_TRUE(WritePicture("avatar/2.png", kEights));
        ASSERT_TRUE(WritePicture("avatar/3.png", kSevensStock));
    }
    void TearDown() override {
        GameTest::TearDown();
        nginx.Stop();
        GetHallConfig()->Load("Reslist.ini");
    }
    // The colour drawn in the middle of seat `seat`'s box, to the 5-6-5 bits
    // the engine keeps.
    uint32_t SeatPixel(CWndGame* game, int seat) {
        const std::string file = m_dir->Path("seat-check.png");
        testsupport::Image shot;
        EXPECT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), file));
        EXPECT_TRUE(testsupport::ReadPng(file, &shot));
        return shot.width > 0 ? shot.at(10 + 60 * (seat - 1) + kBox / 2, 10 + kBox / 2) & 0xF8FCF8 : 0;
    }

    static constexpr uint32_t kMine = 0x2080F8;
    static constexpr uint32_t kEights = 0xD02020;
    static constexpr uint32_t kSevensStock = 0x20C040;
    static constexpr uint32_t kSevensUpload = 0x2040D0;
    std::string docroot;
    inet_test::LoopbackNginx nginx;
};

TEST_F(GameWindowTest, SeatNamesFollowTheTableAndAvatarsComeFromUploadOrStock) {
    struct Case {
        const char* name;
        bool uploaded;  // seven's picture is on the avatar server
        uint32_t seven;
    };
    const Case cases[] = {{"uploaded picture", true, kSevensUpload}, {"404: the stock picture", false, kSevensStock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(docroot + "/jump/GameClient.aspx");
        std::filesystem::remove_all("avatar/user");
        if (c.uploaded) {
            ASSERT_TRUE(WritePicture(docroot + "/jump/GameClient.aspx", kSevensUpload));
        }
        vpeer::LobbyServer server(vpeer::GameScript(Options()));
        {
            AvatarCreator creator(Param());
            ASSERT_TRUE(Connect(creator, server));
            // No table yet: no seat answers.
            CWndGame* game = creator.CreateWndGame();
            EXPECT_EQ(nullptr, game->GetUserData(1));
            ASSERT_TRUE(SitDown(creator));
            ASSERT_EQ(game, creator.GetWndGameFrame()->GetGameWnd());
            platform::PumpMessages();

            // Seated: the names of the occupied seats.
            EXPECT_STREQ("Me", game->GetUserName(1));
            EXPECT_STREQ("seven", game->GetUserName(2));
            EXPECT_STREQ("eight", game->GetUserName(3));
            EXPECT_STREQ("", game->GetUserName(4));
            ASSERT_NE(nullptr, game->GetUserData(2));
            EXPECT_EQ(7u, game->GetUserData(2)->dwUserID);
            for (int seat : {0, 5, 9, -1}) {
                EXPECT_EQ(nullptr, game->GetUserData(seat)) << seat;
            }
            EXPECT_STREQ("", game->GetUserName(0));
            EXPECT_STREQ("", game->GetUserName(9));
            EXPECT_EQ(1, game->StationToLocal(1));
            EXPECT_EQ(3, game->StationToLocal(3));
            EXPECT_EQ(0, game->StationToLocal(0));

            // Drawing asks for the pictures once; they arrive by message.
            ASSERT_TRUE(PumpUntil([&] {
                game->RenderGameWnd();
                return game->HasAvatar(1) && game->HasAvatar(2) && game->HasAvatar(3);
            }));
            EXPECT_FALSE(game->HasAvatar(4));
            game->RenderGameWnd();
            EXPECT_EQ(kMine, SeatPixel(game, 1));
            EXPECT_EQ(c.seven, SeatPixel(game, 2));
            EXPECT_EQ(kEights, SeatPixel(game, 3));
            EXPECT_EQ(c.uploaded, testsupport::FileExists("avatar/user/7.png"));
            if (c.uploaded) Snapshot(game->GetSafeHwnd(), "game-window-avatars.png");
            // The stock pictures are left alone by the download.
            testsupport::Image stock;
            ASSERT_TRUE(testsupport::ReadPng("avatar/3.png", &stock));
            EXPECT_EQ(kSevensStock, stock.at(0, 0));
            Release(creator);
        }
    }
}

TEST_F(GameWindowTest, EndActiveDialogEndsOnlyAShownBox) {
    AvatarCreator creator(Param());
    CWndGame* game = creator.CreateWndGame();
    ASSERT_TRUE(game->CreateEx(0, AfxRegisterWndClass(0), u"GameWnd", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 150),
                               nullptr, 0));
    // No box: nothing happens.
    game->EndActiveDialog();
    EXPECT_FALSE(game->HasActiveDialog());
    bool sawBox = false;
    platform::SetModalHook([&](HWND) {
        sawBox = game->HasActiveDialog();
        game->EndActiveDialog();
    });
    const int answer = game->BBMessage("question", "caption", 0, COD::BBMSG_BTN_OKCANCEL, COD::BBMSG_DEFAULT_OK);
    platform::SetModalHook(nullptr);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(0, answer);
    EXPECT_FALSE(game->HasActiveDialog());
    creator.Release();
}

}  // namespace
}  // namespace gametest
