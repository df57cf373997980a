// The in-game frame with the test game against the fake game server: the
// seated user gets the frame, readies, is dealt a hand, clicks a card and
// sees the server's echo in the middle with the result line; the title; a
// system text passed on to the game window whether shown or not.
#include "GameFixture.h"

#include "CardGame.h"
#include "ClientEventTable.h"
#include "GameServerDefs.h"
#include "HallConfig.h"
#include "HallText.h"
#include "HallMessages.h"
#include "ListGameUser.h"
#include "PostedTexts.h"
#include "UserTableLock.h"
#include "WndGameFrame.h"
#include "WndGameRightFrame.h"
#include "WebChatWnd.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"

#include "support/ImageCompare.h"

#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/classlib/Dialog.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace gametest {
namespace {

bool WriteStock(const std::string& path, uint32_t colour) {
    testsupport::Image image;
    image.width = image.height = 48;
    image.pixels.assign(48 * 48, colour);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return testsupport::WritePng(path, image);
}

// Whether the server got a message of this main and assistant id whose
// body starts with `text` and its end (any body for an empty text).
bool Sent(vpeer::LobbyServer& server, uint8_t mainId, uint8_t assistant, const std::string& text) {
    for (const vpeer::Bytes& m : server.Received()) {
        if (m.size() < 4 || (m[2] >> 2) != mainId || m[3] != assistant) continue;
        if (text.empty()) return true;
        const std::string body(m.begin() + 4, m.end());
        if (body.compare(0, text.size() + 1, std::string(text) + '\0') == 0) return true;
    }
    return false;
}

class GameFrameTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_TRUE(WriteStock("avatar/0.png", 0x2080F8));
        ASSERT_TRUE(WriteStock("avatar/2.png", 0xD02020));
        ASSERT_TRUE(WriteStock("avatar/3.png", 0x20C040));
    }
    static vpeer::GameOptions CardOptions() {
        vpeer::GameOptions o = Options();
        o.hand = "7H QC 10S AD 3C";
        o.resultAfterPlay = true;
        o.result = "win 10";
        return o;
    }
};

TEST_F(GameFrameTest, TheTestGameIsDealtAndACardPlayed) {
    vpeer::LobbyServer server(vpeer::GameScript(CardOptions()));
    cardgame::CardCreator creator(Param());
    ASSERT_TRUE(Connect(creator, server));
    ASSERT_TRUE(SitDown(creator));
    WndGameFrame* frame = creator.GetWndGameFrame();
    auto* table = static_cast<cardgame::CardTableWnd*>(creator.GetWndGame());
    ASSERT_EQ(table, frame->GetGameWnd());
    EXPECT_EQ(platform::Utf8ToGbk("Cards >>> Room 1 [房间]>>> 第 3 桌"), frame->GetTitleText());

    ASSERT_EQ(ZOK, creator.GetGameServerClient()->IAmReady());
    ASSERT_TRUE(PumpUntil([&] {
        table->RenderGameWnd();
        return table->Hand().size() == 5 && table->HasAvatar(1) && table->HasAvatar(2) && table->HasAvatar(3);
    }));
    EXPECT_EQ((std::vector<std::string>{"7H", "QC", "10S", "AD", "3C"}), table->Hand());
    table->RenderGameWnd();
    // The status control says what the table shows, for a script to wait on.
    EXPECT_EQ("dealt 7H QC 10S AD 3C", table->Status());
    Snapshot(frame->GetSafeHwnd(), "game-frame-dealt.png");

    // Closing during the game asks first; "cancel" keeps the frame.
    ASSERT_TRUE(creator.GetGameServerClient()->IsPlaying());
    int asked = 0;
    platform::SetModalHook([&](HWND modal) {
        ++asked;
        if (auto* box = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(modal))) box->EndDialog(2);
    });
    frame->SendMessage(WM_CLOSE);
    platform::SetModalHook(nullptr);
    EXPECT_EQ(1, asked);
    EXPECT_TRUE(frame->GetSafeHwnd());

    // A click on the first card plays it; the server echoes it and ends the game.
    const RECT card = table->CardRect(0);
    POINT at{(card.left + card.right) / 2, (card.top + card.bottom) / 2};
    ::ClientToScreen(table->GetSafeHwnd(), &at);
    platform::InjectClick(at);
    ASSERT_TRUE(PumpUntil([&] {
        table->RenderGameWnd();
        return table->Played() == "7H" && table->Result().find("win 10") != std::string::npos;
    }));
    EXPECT_TRUE(Sent(server, cardgame::kGameMainId, cardgame::kPlay, "play 7H"));
    EXPECT_EQ((std::vector<std::string>{"QC", "10S", "AD", "3C"}), table->Hand());
    table->RenderGameWnd();
    EXPECT_EQ("played 7H, result win 10", table->Status());
    char16_t status[64] = {};
    ::GetWindowTextW(::GetDlgItem(table->GetSafeHwnd(), static_cast<int>(cardgame::kStatusId)), status, 64);
    EXPECT_EQ(std::u16string(u"played 7H, result win 10"), status) << "found by its id";
    Snapshot(frame->GetSafeHwnd(), "game-frame-played.png");

    // The game is over: closing leaves the table at once.
    ASSERT_TRUE(PumpUntil([&] { return !creator.GetGameServerClient()->IsPlaying(); }));
    frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(frame->GetSafeHwnd());
    EXPECT_TRUE(PumpUntil([&] { return Sent(server, 4, 97, ""); }));
    Release(creator);
}

// The table's start button: shown to a seated user without a hand, a
// click on it says ready (the server deals), and it is gone once dealt.
TEST_F(GameFrameTest, TheStartButtonSaysReadyAndGoesWithTheDeal) {
    vpeer::LobbyServer server(vpeer::GameScript(CardOptions()));
    cardgame::CardCreator creator(Param());
    ASSERT_TRUE(Connect(creator, server));
    ASSERT_TRUE(SitDown(creator));
    auto* table = static_cast<cardgame::CardTableWnd*>(creator.GetWndGame());
    table->RenderGameWnd();
    ASSERT_TRUE(table->StartShown());
    EXPECT_EQ(0u, table->Status().rfind("seated: 3 players, ", 0)) << table->Status();
    // A click beside the button says nothing.
    const RECT start = table->StartRect();
    POINT beside{start.left - 20, (start.top + start.bottom) / 2};
    ::ClientToScreen(table->GetSafeHwnd(), &beside);
    platform::InjectClick(beside);
    platform::PumpMessages();
    EXPECT_FALSE(Sent(server, 4, 96, ""));
    Snapshot(creator.GetWndGameFrame()->GetSafeHwnd(), "game-frame-start.png");

    POINT at{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
    ::ClientToScreen(table->GetSafeHwnd(), &at);
    platform::InjectClick(at);
    ASSERT_TRUE(PumpUntil([&] {
        table->RenderGameWnd();
        return table->Hand().size() == 5;
    }));
    EXPECT_TRUE(Sent(server, 4, 96, ""));
    EXPECT_FALSE(table->StartShown());
    EXPECT_EQ("dealt 7H QC 10S AD 3C", table->Status());
    Release(creator);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

std::vector<std::pair<DWORD, DWORD_PTR>> g_tableEvents;

// A game window that records the events the frame passes on.
class RecordingTable : public CWndGame {
public:
    using CWndGame::CWndGame;
    DWORD OnClientMsg(DWORD event, DWORD_PTR value) override {
        g_tableEvents.emplace_back(event, value);
        return 0;
    }
};

using ReadyCreator = TableCreator<RecordingTable>;

// The frame's timer runs on the manual clock, which never moves here: the
// tests tick the frame themselves.
class FrameRulesTest : public GameTest {
protected:
    platform::ScopedManualClock m_clock;

    // Me at table 3 seat 1 with `others` users at seats 2 on.
    static vpeer::GameOptions Table(int others) {
        vpeer::GameOptions o;
        o.myId = kMe;
        o.serials = vpeer::SerialBook::Holding(kMe, kSerial);
        o.companion = false;
        for (int i = 0; i < others; ++i) {
            vpeer::UserRec u;
            u.id = 20 + static_cast<uint32_t>(i);
            u.nick = "p" + std::to_string(u.id);
            u.room = 3;
            u.seat = static_cast<uint8_t>(2 + i);
            o.users.push_back(u);
        }
        return o;
    }
    // Marks `count` of the others at my table ready, as their ready events would.
    static void MakeReady(NetCore2::GameServerClient* client, int count) {
        UserTableLock lock(client);
        NetCore2::GSC_RoomData* room = client->GetRoomData(3);
        for (int i = 0; i < count; ++i) room->SetReady(client->FindUser(20 + static_cast<uint32_t>(i)));
    }
    // Me seated at table 3 of `server`, the frame open and the events of my
    // seat taken; null when that fails.
    WndGameFrame* Seated(ReadyCreator& creator, vpeer::LobbyServer& server) {
        if (!Connect(creator, server) || !SitDown(creator, false)) return nullptr;
        platform::PumpMessages();
        return creator.GetWndGameFrame();
    }
    static void Tick(WndGameFrame* frame, int ticks) {
        for (int i = 0; i < ticks && frame->GetSafeHwnd(); ++i) frame->SendMessage(WM_TIMER, WndGameFrame::kTimerTick, 0);
    }
};

TEST_F(FrameRulesTest, TheLastPlayerNotReadyLeavesAfterTwentySeconds) {
    struct Case {
        const char* name;
        int others, ready, needed;
        int countdown;
    };
    const Case cases[] = {
        {"alone, one needed", 0, 0, 1, WndGameFrame::kReadyTicks},
        {"four seated, three ready, four needed", 3, 3, 4, WndGameFrame::kReadyTicks},
        {"three seated, two ready, four needed", 2, 2, 4, -1},
        {"four seated, two ready", 3, 2, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vpeer::LobbyServer server(vpeer::GameScript(Table(c.others)));
        ReadyCreator creator(Param());
        creator.playersToStart = c.needed;
        ASSERT_TRUE(Connect(creator, server));
        ASSERT_TRUE(SitDown(creator, false));
        platform::PumpMessages();
        WndGameFrame* frame = creator.GetWndGameFrame();
        MakeReady(creator.GetGameServerClient(), c.ready);
        frame->CheckReady();
        EXPECT_EQ(c.countdown, frame->GetReadyCountdown());
        // A player sits: the idle countdown runs (five minutes).
        EXPECT_EQ(WndGameFrame::kIdleTicks, frame->GetIdleCountdown());
        if (c.countdown > 0) {
            Tick(frame, c.countdown - 1);
            EXPECT_TRUE(frame->GetSafeHwnd());
            EXPECT_EQ(1, frame->GetReadyCountdown());
            Tick(frame, 1);
            EXPECT_FALSE(frame->GetSafeHwnd());
        }
        Release(creator);
    }
}

// The room opens the frame when I am seated and then forwards that event by
// a post, which a window queue filled by a flood refuses: the frame opened
// must list the players at my table from the start, me among them, and
// nobody from elsewhere.
TEST_F(FrameRulesTest, AFrameOpenedListsThePlayersAtMyTableBeforeAnyEventReachesIt) {
    vpeer::GameOptions options = Table(2);
    vpeer::UserRec elsewhere;
    elsewhere.id = 40;
    elsewhere.nick = "p40";
    elsewhere.room = 5;
    elsewhere.seat = 1;
    options.users.push_back(elsewhere);
    vpeer::LobbyServer server(vpeer::GameScript(options));
    ReadyCreator creator(Param());
    ASSERT_TRUE(Connect(creator, server));
    m_relay->openFrame = false;
    ASSERT_EQ(ZOK, creator.GetGameServerClient()->ComeInRoom(3, 1));
    ASSERT_TRUE(PumpUntil([&] { return m_relay->Saw(0x40040005); }));  // seated

    // What the room does on that event, nothing forwarded.
    WndGameFrame* frame = creator.CreateWndGameFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Create("Cards", CRect(0, 0, 1024, 768), nullptr, 0, GetHallConfig()->dwThemeColor));
    ListGameUser* list = frame->GetRightFrame()->GetUserList();
    std::vector<uint32_t> listed;
    {
        UserTableLock lock(creator.GetGameServerClient());
        for (int row = 0; row < list->GetItemCount(); ++row) listed.push_back(list->GetRowUser(row)->dwUserID);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{20, 21, kMe}));

    // The room keeps the frame from one seat to the next and makes its
    // window again: the right frame's list and chat are made again with it,
    // and those of the first window are freed (LeakSanitizer reports them
    // otherwise).
    frame->DestroyWindow();
    ASSERT_TRUE(frame->Create("Cards", CRect(0, 0, 1024, 768), nullptr, 0, GetHallConfig()->dwThemeColor));
    EXPECT_TRUE(frame->GetRightFrame()->GetUserList()->GetSafeHwnd());
    EXPECT_TRUE(frame->GetRightFrame()->GetChatWnd()->GetSafeHwnd());
    Release(creator);
}

TEST_F(FrameRulesTest, EventsReachTheGameWindowUnlessTheirDataIsMissing) {
    vpeer::LobbyServer server(vpeer::GameScript(Table(1)));
    ReadyCreator creator(Param());
    WndGameFrame* frame = Seated(creator, server);
    ASSERT_NE(frame, nullptr);
    g_tableEvents.clear();

    const std::string longText(256, 'x');
    const std::string stray = "not posted";
    struct Case {
        DWORD event;
        LPARAM value;
        bool passedOn;
        const char* posted = nullptr;  // the room's text, posted as it posts it (value unused)
    };
    const Case cases[] = {
        {0x40040040, 0, true, "hello"},
        // Too long or empty: not shown, still passed on.
        {0x40040040, 0, true, longText.c_str()},
        {0x40040040, 0, true, ""},
        // A record is needed and missing: dropped.
        {0x40040040, 0, false},
        // A text the room did not post to the frame: dropped, not read.
        {0x40040040, reinterpret_cast<LPARAM>(stray.c_str()), false},
        {0x4004000B, 0, false},
        {0x4004000E, 0, false},
        {0x4004003C, 0, false},
        // Events the frame does not handle go on unchanged.
        {0x40049001, 5, true},
        {0x4004002B, 3, true},
    };
    for (const Case& c : cases) {
        g_tableEvents.clear();
        LPARAM value = c.value;
        if (c.posted) {
            ASSERT_TRUE(PostedTexts::Post(frame->GetSafeHwnd(), WM_GAME_CLIENTMSG, c.event, c.posted));
            MSG queued;
            ASSERT_TRUE(::PeekMessageW(&queued, frame->GetSafeHwnd(), WM_GAME_CLIENTMSG, WM_GAME_CLIENTMSG, PM_NOREMOVE));
            value = queued.lParam;
        } else {
            frame->SendMessage(WM_GAME_CLIENTMSG, c.event, c.value);
        }
        platform::PumpMessages();
        const std::vector<std::pair<DWORD, DWORD_PTR>> expected =
            c.passedOn ? std::vector<std::pair<DWORD, DWORD_PTR>>{{c.event, static_cast<DWORD_PTR>(value)}}
                       : std::vector<std::pair<DWORD, DWORD_PTR>>{};
        EXPECT_EQ(expected, g_tableEvents) << std::hex << c.event;
        // A text passed on is freed once the game window has had it.
        EXPECT_EQ(0u, PostedTexts::Pending(frame->GetSafeHwnd()));
        EXPECT_EQ(0u, PostedTexts::Pending(frame->GetGameWnd()->GetSafeHwnd()));
    }
    // The game began at my table: the idle countdown stops; it ended: it runs again.
    EXPECT_EQ(-1, frame->GetIdleCountdown());
    frame->SendMessage(WM_GAME_CLIENTMSG, 0x4004002A, 3);
    EXPECT_EQ(WndGameFrame::kIdleTicks, frame->GetIdleCountdown());
    Release(creator);
}

// Every event of the table for which the frame has no handler reaches the
// game window unchanged, and so does an event of no row.
TEST_F(FrameRulesTest, EventsTheFrameLeavesAloneReachTheGameWindowUnchanged) {
    vpeer::LobbyServer server(vpeer::GameScript(Table(1)));
    ReadyCreator creator(Param());
    WndGameFrame* frame = Seated(creator, server);
    ASSERT_NE(frame, nullptr);
    std::vector<WPARAM> events;
    for (const ClientEventRow& row : ClientEventTable::kRows)
        if (row.frame == FrameHandler::kNone) events.push_back(row.event);
    events.push_back(0x40049001);  // no row
    for (WPARAM event : events) {
        SCOPED_TRACE(testing::Message() << std::hex << event);
        g_tableEvents.clear();
        frame->SendMessage(WM_GAME_CLIENTMSG, event, 0);
        platform::PumpMessages();
        EXPECT_EQ(g_tableEvents, (std::vector<std::pair<DWORD, DWORD_PTR>>{{static_cast<DWORD>(event), 0}}));
    }
    Release(creator);
}

// Behind a full queue the frame's forward to the game window is refused, as
// any ordinary post is; an event of my own session reaches the game all the
// same (ClientEventPost.h).
TEST_F(FrameRulesTest, MyOwnEventsReachTheGameWindowBehindAFullQueue) {
    vpeer::LobbyServer server(vpeer::GameScript(Table(1)));
    ReadyCreator creator(Param());
    WndGameFrame* frame = Seated(creator, server);
    ASSERT_NE(frame, nullptr);
    frame->SendMessage(WM_GAME_CLIENTMSG, NetCore2::EV_GS_GAMEPOINT, 0);  // through: the allowance is whole
    platform::PumpMessages();
    g_tableEvents.clear();

    size_t posted = 0;
    while (posted <= platform::kPostedMessageLimit && frame->PostMessage(WM_NULL, 0, 0)) ++posted;
    ASSERT_LE(posted, platform::kPostedMessageLimit) << "the queue never filled";
    frame->SendMessage(WM_GAME_CLIENTMSG, NetCore2::EV_GS_GAMEPOINT, 1);
    frame->SendMessage(WM_GAME_CLIENTMSG, NetCore2::EV_GS_MYROOMID, 3);
    while (platform::PumpMessages() > 0) {
    }
    EXPECT_EQ(g_tableEvents, (std::vector<std::pair<DWORD, DWORD_PTR>>{{NetCore2::EV_GS_MYROOMID, 3}}));
    Release(creator);
}

TEST_F(FrameRulesTest, UsersOfEveryLevelAreAnnouncedWhenTheyComeAndGo) {
    // The top byte of a user's rights field is the level; no level keeps a
    // user from being announced.
    vpeer::LobbyServer server(vpeer::GameScript(Table(1)));
    ReadyCreator creator(Param());
    ASSERT_TRUE(Connect(creator, server));
    ASSERT_TRUE(SitDown(creator, false));
    platform::PumpMessages();
    WndGameFrame* frame = creator.GetWndGameFrame();
    platform::RecordingBrowser* page =
        platform::RecordingBrowserOf(creator.GetWndGRFrame()->GetChatWnd()->GetWebChat().GetSafeHwnd());
    ASSERT_NE(page, nullptr);
    page->SetHasDocument(true);
    page->SetFunction(u"addChat");
    NetCore2::GameServerClient* client = creator.GetGameServerClient();
    NetCore2::GS_UserData* mate = client->FindUser(20);
    ASSERT_NE(mate, nullptr);
    for (int level : {0, 1, 2, 3, 255}) {
        SCOPED_TRACE(level);
        {
            UserTableLock lock(client);
            mate->SetLevel(static_cast<uint8>(level));
        }
        page->ClearRecord();
        frame->SendMessage(WM_GAME_CLIENTMSG, 0x4004000B, reinterpret_cast<LPARAM>(mate));
        frame->SendMessage(WM_GAME_CLIENTMSG, 0x4004000E, reinterpret_cast<LPARAM>(mate));
        platform::PumpMessages();
        std::string shown;
        for (const auto& call : page->Calls())
            if (call.name == u"addChat" && call.args.size() == 1)
                shown += platform::GbkToUtf8(platform::Utf16ToGbk(call.args[0]));
        EXPECT_NE(shown.find("用户 p20 进来了。"), std::string::npos) << shown;
        EXPECT_NE(shown.find("用户 p20 离开了。"), std::string::npos) << shown;
    }
    Release(creator);
}

}  // namespace
}  // namespace gametest
