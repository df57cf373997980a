// The game-module contract: objects made once, a second in-game frame
// replacing the first, the order of Release seen through overrides that
// log, Release with parts missing and twice (ASan sees any use of a freed
// right frame), and the test game's three exports.
#include "GameFixture.h"

#include "CWndGame.h"
#include "GameModule.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameRightFrame.h"

#include "Base/FileUtil.h"
#include "platform/Module.h"

#include <cstring>

namespace gametest {
namespace {

std::vector<std::string> g_log;

class LogGameWnd : public CWndGame {
public:
    using CWndGame::CWndGame;
    ~LogGameWnd() override { g_log.push_back("delete game window"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) g_log.push_back("destroy game window");
        return CWndGame::WindowProc(message, wParam, lParam);
    }
};

class LogRightFrame : public WndGameRightFrame {
public:
    using WndGameRightFrame::WndGameRightFrame;
    ~LogRightFrame() override { g_log.push_back("delete right frame"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) g_log.push_back("destroy right frame");
        return WndGameRightFrame::WindowProc(message, wParam, lParam);
    }
};

class LogFrame : public WndGameFrame {
public:
    using WndGameFrame::WndGameFrame;
    ~LogFrame() override { g_log.push_back("delete frame"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) g_log.push_back("destroy frame");
        return WndGameFrame::WindowProc(message, wParam, lParam);
    }
};

// A room window without its session (the client here is the test's).
class LogRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;
    ~LogRoom() override { g_log.push_back("delete room"); }

protected:
    int OnCreate() override { return 0; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) g_log.push_back("destroy room");
        return WndGameHall::WindowProc(message, wParam, lParam);
    }
};

class LogClient : public TestClient {
public:
    using TestClient::TestClient;
    ~LogClient() override { g_log.push_back("delete client"); }
};

// A module's creator whose every release operation logs, and whose objects
// log their own destruction.
class LoggingCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    WndGameFrame* CreateWndGameFrame() override {
        if (!HasFile(m_param.szConfigPath)) return nullptr;
        if (m_pWndGameFrame) ReleaseWndGameFrame();
        m_pWndGameFrame = new LogFrame("hall\\gameframe\\gameframe.ini", this);
        return m_pWndGameFrame;
    }
    void ReleaseWndGameFrame() override {
        g_log.push_back("ReleaseWndGameFrame");
        GameCreator::ReleaseWndGameFrame();
    }
    NetCore2::GameServerClient* CreateClient(HWND window, DWORD message, NetCore2::BaseUserData& me) override {
        return new LogClient(window, message, me);
    }
    void ReleaseGameServerClient() override {
        // The connection must be closed and its receive thread gone (it
        // stops sending when it ends) before the client is deleted.
        g_log.push_back(std::string("ReleaseGameServerClient sending=") +
                        (m_pClient && m_pClient->IsSendEnabled() ? "1" : "0"));
        GameCreator::ReleaseGameServerClient();
    }
    CWndGame* CreateWndGame() override {
        if (!m_pWndGame) m_pWndGame = new LogGameWnd(this);
        return m_pWndGame;
    }
    void ReleaseWndGame() override {
        g_log.push_back("ReleaseWndGame");
        GameCreator::ReleaseWndGame();
    }
    WndGameRightFrame* CreateWndGRFrame() override {
        if (!m_pWndGRFrame) m_pWndGRFrame = new LogRightFrame(this);
        return m_pWndGRFrame;
    }
    void ReleaseWndGaemRFrame() override {
        g_log.push_back("ReleaseWndGaemRFrame");
        GameCreator::ReleaseWndGaemRFrame();
    }
    WndGameHall* CreateWndHall() override {
        if (!m_pWndHall) m_pWndHall = new LogRoom(this);
        return m_pWndHall;
    }
};

using GameCreatorTest = GameTest;

TEST_F(GameCreatorTest, ObjectsAreMadeOnceAndASecondFrameReplacesTheFirst) {
    g_log.clear();
    LoggingCreator creator(Param());
    CWndGame* game = creator.CreateWndGame();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(game, creator.CreateWndGame());
    WndGameRightFrame* right = creator.CreateWndGRFrame();
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(right, creator.CreateWndGRFrame());
    WndGameHall* room = creator.CreateWndHall();
    ASSERT_NE(nullptr, room);
    EXPECT_EQ(room, creator.CreateWndHall());

    WndGameFrame* first = creator.CreateWndGameFrame();
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(g_log.empty());
    WndGameFrame* second = creator.CreateWndGameFrame();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, creator.GetWndGameFrame());
    // The first frame went (LeakSanitizer would report it otherwise).
    EXPECT_EQ((std::vector<std::string>{"ReleaseWndGameFrame", "delete frame"}), g_log);

    // Without its configuration the game has no frame.
    GameCreator::_Param elsewhere = Param();
    std::strcpy(elsewhere.szConfigPath, "nogame\\config.txt");
    GameCreator other(elsewhere);
    EXPECT_EQ(nullptr, other.CreateWndGameFrame());
    creator.Release();
}

TEST_F(GameCreatorTest, ReleaseWithPartsMissingTouchesOnlyWhatIsThere) {
    struct Case {
        const char* name;
        bool game, right, room;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"nothing made", false, false, false, {}},
        {"game window only", true, false, false, {"ReleaseWndGame", "delete game window"}},
        // A right frame no in-game frame took is freed through the module's
        // release operation (the frames free the ones they take).
        {"right frame only", false, true, false, {"ReleaseWndGaemRFrame", "delete right frame"}},
        {"room only", false, false, true, {"delete room"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        {
            LoggingCreator creator(Param());
            if (c.game) creator.CreateWndGame();
            if (c.right) creator.CreateWndGRFrame();
            if (c.room) creator.CreateWndHall();
            creator.Release();
            EXPECT_EQ(c.log, g_log);
            EXPECT_EQ(nullptr, creator.GetWndGRFrame());
            EXPECT_EQ(nullptr, creator.GetWndGame());
            EXPECT_EQ(nullptr, creator.GetWndHall());
            EXPECT_EQ(nullptr, creator.GetGameServerClient());
            creator.Release();
            EXPECT_EQ(c.log, g_log);
        }
        EXPECT_EQ(c.log, g_log);
    }
}

TEST_F(GameCreatorTest, ReleaseRunsInOrderAndASecondReleaseDoesNothing) {
    vpeer::LobbyServer server(vpeer::GameScript(Options()));
    g_log.clear();
    {
        LoggingCreator creator(Param());
        ASSERT_TRUE(Connect(creator, server));
        WndGameHall* room = creator.CreateWndHall();
        ASSERT_TRUE(room->Create(nullptr, u"Cards", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), m_relay.get(), 1));
        ASSERT_TRUE(SitDown(creator));
        ASSERT_NE(nullptr, creator.GetWndGRFrame());
        ASSERT_TRUE(creator.GetGameServerClient()->IsSendEnabled());
        platform::PumpMessages();
        g_log.clear();

        Release(creator);
        const std::vector<std::string> order = {
            "destroy game window",
            // The frame destroys its children, the right frame among them.
            "destroy frame", "destroy right frame",
            // The connection is closed and waited for before the client goes.
            "ReleaseGameServerClient sending=0", "delete client",
            "ReleaseWndGame", "delete game window",
            // The frame deletes its right frame and tells the creator.
            "ReleaseWndGameFrame", "delete frame", "delete right frame",
            "destroy room", "delete room",
        };
        EXPECT_EQ(order, g_log);
        EXPECT_EQ(nullptr, creator.GetWndGRFrame());
        EXPECT_EQ(nullptr, creator.GetWndGameFrame());
        EXPECT_EQ(nullptr, creator.GetWndGame());
        EXPECT_EQ(nullptr, creator.GetWndHall());
        EXPECT_EQ(nullptr, creator.GetGameServerClient());

        // A module's release export, then its delete: nothing more happens.
        creator.Release();
    }
    EXPECT_EQ(12u, g_log.size());
}

TEST_F(GameCreatorTest, TheTestGameModuleExportsItsCreator) {
    HMODULE module = LoadLibraryA("cards\\cards.dll");
    ASSERT_NE(nullptr, module);
    auto create = reinterpret_cast<PFN_GameModule_CreateCreator>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    auto version = reinterpret_cast<PFN_GameModule_GetVersion>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    auto release = reinterpret_cast<PFN_GameModule_ReleaseCreator>(GetProcAddress(module, MAKEINTRESOURCEA(3)));
    ASSERT_TRUE(create && version && release);
    // The installed "config.txt" names the same version.
    EXPECT_EQ(1u, version());
    GameCreator::_Param param = Param();
    GameCreator* creator = create(&param);
    ASSERT_NE(nullptr, creator);
    NetCore2::GameServerClient* client = creator->CreateClient(nullptr, WM_USER + 206, param.userData);
    ASSERT_NE(nullptr, client);
    creator->SetGameServerClient(client);
    EXPECT_EQ(4, client->GetRoomMaxUserNums());
    ASSERT_NE(nullptr, creator->CreateWndGame());
    release(creator);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace gametest
