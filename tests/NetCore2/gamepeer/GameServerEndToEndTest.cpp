// A game module's client against the fake game server on loopback, over the
// real connection: login, the room, a seat, game messages relayed to the
// module's room session, chat of every kind, props and the bank; refusals,
// a malformed message and a cut connection.
#include "Fakes.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameServerScript.h"
#include "LobbyServer.h"
#include "TestDir.h"
#include "UserTableLock.h"

#include "Base/ZThreadSystem.h"
#include "platform/Message.h"
#include "support/TestWindow.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace NetCore2;
using namespace vpeer;
using ZNet2::TCPClient_Socks5;

namespace {

constexpr uint8_t kGameMain = 9;
constexpr WPARAM EV_GAME_MSG = 0x40049000;
constexpr uint32_t kMe = 1000;
// The serial block my main server gave me with my data.
constexpr Serial kSerial = {0x31, 0x07, 0xC4, 0x5E, 0x90, 0x0B, 0x66, 0xF2, 0x1D, 0xA8, 0x43, 0x7C, 0xE5, 0x02, 0xB9, 0x88};

// The module's room session: its own game messages on main id 9.
class CardSession : public GSC_GameModule {
public:
    using GSC_GameModule::GSC_GameModule;
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override {
        MsgView view(msg, len);
        if (view.IsValid() && view.MainID() == kGameMain) {
            char text[64];
            view.Reader().Text(4, len - 4, text, sizeof text);
            {
                std::lock_guard<std::mutex> hold(lock);
                received.push_back(text);
            }
            PostEvent(EV_GAME_MSG, view.AssistantID());
            return 0;
        }
        return GSC_GameModule::HandleMessage(msg, len, peer, kernel);
    }
    int32 SendGameText(uint8 assistant, const char* text) {
        MsgBuilder m(kGameMain, assistant);
        if (!m.TextZ(text)) return ZFAIL;
        const uint8* bytes = m.Finish();
        return bytes && SendMsg(nullptr, bytes, m.Size()) ? ZOK : ZFAIL;
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }

private:
    std::mutex lock;
    std::vector<std::string> received;
};

class CardClient : public GameServerClient {
public:
    CardClient(HWND w, DWORD msg, BaseUserData& me) : GameServerClient(w, msg, me) { SetServerInfo(4, 0, 8, true); }
    GSC_GameModule* CreateGameModule(HWND w, DWORD msg, ZNet2::NetKernel* conn, GSC_UserDataManage* users,
                                     GameServerInfo* info) override {
        return new CardSession(w, msg, conn, users, info);
    }
    CardSession* Session() { return static_cast<CardSession*>(GetGameModule()); }
};

class CardCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    GameServerClient* CreateClient(HWND w, DWORD msg, BaseUserData& me) override { return new CardClient(w, msg, me); }
};

LRESULT QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class GameServerEndToEnd : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(0, m_threads.Init());
        m_window = testsupport::MakeTestWindow("VarnickGameTest", QuietProc, "", 0, 0, 0, 1, 1);
        ASSERT_NE(nullptr, m_window);
    }
    void TearDown() override {
        m_creator.reset();  // waits for the receive thread, frees the client
        DestroyWindow(m_window);
        m_threads.Release();
        InTempDir::TearDown();
    }

    // The room window's part: the module's creator makes the client, which
    // connects to the server and logs in.
    CardClient* Connect(LobbyServer& server) {
        GameCreator::_Param param;
        uint32_t id = kMe;
        std::memcpy(param.userData.data, &id, 4);
        std::memcpy(param.userData.data + 16, "Me", 2);
        param.dwServerIP = INADDR_LOOPBACK;
        param.wServerPort = server.Port();
        m_creator.reset(new CardCreator(param));
        auto* client = static_cast<CardClient*>(
            m_creator->CreateClient(m_window, WM_USER + 206, param.userData));
        m_creator->SetGameServerClient(client);
        client->SetEventSink(&m_sink);
        sockaddr_in addr = server.Addr();
        EXPECT_EQ(0, client->Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        return client;
    }
    bool Wait(WPARAM w) { return m_sink.WaitFor(w).w == w; }
    static bool Has(LobbyServer& s, uint8_t mainId, uint8_t id) {
        for (const Bytes& m : s.Received())
            if ((m[2] >> 2) == mainId && m[3] == id) return true;
        return false;
    }

    ZThreadSystem m_threads;
    HWND m_window = nullptr;
    RecordingSink m_sink;
    std::unique_ptr<GameCreator> m_creator;
};

GameOptions Options() {
    GameOptions o;
    o.myId = kMe;
    o.serials = SerialBook::Holding(kMe, kSerial);
    UserRec seven;
    seven.id = 7;
    seven.nick = "seven";
    o.users = {seven};
    return o;
}

TEST_F(GameServerEndToEnd, LoginRoomSeatGameChatPropsAndBank) {
    LobbyServer server(GameScript(Options()));
    CardClient* client = Connect(server);
    ASSERT_EQ(client->LoginEx29("player", kSerial.data(), 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_LOGIN_OK));
    ASSERT_TRUE(Wait(EV_GS_SERVERINFO));
    ASSERT_TRUE(Wait(EV_GS_USERLIST_DONE));
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    EXPECT_EQ(client->GetRoomNums(), 10);
    EXPECT_STREQ(client->GetMoneyName(), "Gold");
    {
        UserTableLock users(client);
        GS_UserData* seven = client->FindUser(7);
        ASSERT_NE(seven, nullptr);
        EXPECT_STREQ(seven->szNickName, "seven");
        EXPECT_EQ(client->GetMyData().nMoney, 5000);
        EXPECT_EQ(client->GetMyData().nBankMoney, 100);
    }

    // The keep-alive probe got its answer once the login was accepted.
    for (int i = 0; i < 6000 && !Has(server, 4, 82); ++i) Sleep(10);
    EXPECT_TRUE(Has(server, 4, 82));

    // A refused seat, then a granted one; my companion sits beside me.
    ASSERT_EQ(client->ComeInRoom(3, 4), ZOK);
    EXPECT_EQ(m_sink.WaitFor(EV_GS_SEAT_FAIL).l, 2);
    ASSERT_EQ(client->ComeInRoom(3, 1), ZOK);
    ASSERT_TRUE(Wait(EV_GS_I_ENTERED_ROOM));
    ASSERT_TRUE(Wait(EV_GS_USER_ENTERED_MYROOM));
    EXPECT_EQ(client->GetMyRoomID(), 3);
    GSC_RoomData* room = client->GetRoomData(3);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetUserCount(), 2);
    EXPECT_EQ(client->StationToLocal(2), 2);

    // Ready: the game begins and the server's game deals; the module's own
    // game messages go both ways.
    ASSERT_EQ(client->IAmReady(), ZOK);
    ASSERT_TRUE(Wait(EV_GS_GAMEBEGIN));
    ASSERT_TRUE(Wait(EV_GAME_MSG));
    EXPECT_TRUE(client->IsPlaying());
    ASSERT_EQ(client->Session()->SendGameText(5, "play 7H"), ZOK);
    for (int i = 0; i < 6000 && client->Session()->Received().size() < 2; ++i) Sleep(10);
    EXPECT_EQ(client->Session()->Received(), (std::vector<std::string>{"deal", "play 7H"}));

    // Chat of every kind comes back through its queue.
    ASSERT_EQ(client->SendChatData("hello hall", 1, 2, 3), ZOK);
    ASSERT_EQ(client->SendRoomChatData("hello table", 4, 5, 6), ZOK);
    ASSERT_EQ(client->SendPrivateChatData("psst", 7, 7, 8, 9), ZOK);
    ASSERT_EQ(client->GetPropClientLP()->SendLittleSpeakerData("LOUD", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_HALLCHAT));
    ASSERT_TRUE(Wait(EV_GS_ROOMCHAT));
    ASSERT_TRUE(Wait(EV_GS_PRIVATECHAT));
    ASSERT_TRUE(Wait(PropCore::EV_PROP_LITTLESPEAKER));
    _GS_Hall_UserChat hall, table;
    _GS_Private_Chat priv;
    PropCore::_Prop_Use_LittleSpeaker loud;
    ASSERT_EQ(client->GetChatData(hall), 0);
    ASSERT_EQ(client->GetRoomChatData(table), 0);
    ASSERT_EQ(client->GetPrivateChatData(priv), 0);
    ASSERT_EQ(client->GetPropClientLP()->ReadLittleSpeaker(loud), 0);
    EXPECT_STREQ(hall.szText, "hello hall");
    EXPECT_EQ(hall.byBlue, 3);
    EXPECT_STREQ(table.szText, "hello table");
    EXPECT_STREQ(priv.szText, "psst");
    EXPECT_EQ(priv.dwReceiverID, 7u);
    EXPECT_EQ(priv.byRed, 7);
    EXPECT_STREQ(loud.szText, "LOUD");
    EXPECT_EQ(loud.dwSenderID, kMe);

    // Props and the bank.
    client->GetPropManagerLP()->InitGamePropInfo(3, 1, 10, 8, 0, 0);
    ASSERT_EQ(client->GetPropClientLP()->BuyProp(3, 2), ZOK);
    EXPECT_EQ(m_sink.WaitFor(PropCore::EV_PROP_BUY_RESULT).l, (3 << 16) | 1);
    ASSERT_EQ(client->GetPropClientLP()->SendMsg_SaveMoney(40), ZOK);
    EXPECT_EQ(m_sink.WaitFor(PropCore::EV_PROP_SAVEMONEY).l, 5);
    ASSERT_EQ(client->GetPropClientLP()->SendMsg_DrawMoney(15, "1234"), ZOK);
    EXPECT_EQ(m_sink.WaitFor(PropCore::EV_PROP_DRAWMONEY).l, 1);
    {
        UserTableLock users(client);
        EXPECT_EQ(client->GetMyData().props.GetPropNum(3), 2);
        EXPECT_EQ(client->GetMyData().nBankMoney, 125);
    }

    // Leaving the table.
    ASSERT_EQ(client->LeftRoom(), ZOK);
    EXPECT_EQ(m_sink.WaitFor(EV_GS_I_LEFT_ROOM).l, 3);
    EXPECT_EQ(client->GetMyRoomID(), 0);
    EXPECT_EQ(room->GetUserCount(), 1);
}

TEST_F(GameServerEndToEnd, LoginRefusedAndTheTwoZeroForms) {
    GameOptions o = Options();
    o.acceptLogin = false;
    o.refusal = 6;
    LobbyServer refusing(GameScript(o));
    CardClient* client = Connect(refusing);
    ASSERT_EQ(client->Login(), ZOK);
    EXPECT_EQ(m_sink.WaitFor(EV_GS_LOGIN_FAIL).l, 6);
    EXPECT_EQ(client->SendChatData("anyone?", 0, 0, 0), ZFAIL);
    m_creator.reset();
    m_sink.Clear();

    o = Options();
    o.form21 = false;
    LobbyServer old(GameScript(o));
    client = Connect(old);
    ASSERT_EQ(client->LoginEx("player", 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    UserTableLock users(client);
    EXPECT_NE(client->FindUser(7), nullptr);
    EXPECT_EQ(client->GetMyData().nBankMoney, 100);
}

// The server takes a room login only with the block my main server gave me
// at my latest login: not with none, not with an earlier login's, not with
// one cut short.
TEST_F(GameServerEndToEnd, ARoomLoginNeedsTheSerialOfMyLatestMainServerLogin) {
    auto book = std::make_shared<SerialBook>();
    const Serial earlier = book->Issue(kMe);
    const Serial latest = book->Issue(kMe);
    ASSERT_NE(earlier, latest);
    Serial shifted{};
    std::copy(latest.begin() + 1, latest.end(), shifted.begin());
    struct Case {
        const char* name;
        Serial block;
        bool taken;
    } cases[] = {
        {"the latest login's", latest, true},
        {"all zero", Serial{}, false},
        {"an earlier login's", earlier, false},
        {"shifted by a byte", shifted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_creator.reset();
        m_sink.Clear();
        GameOptions o = Options();
        o.serials = book;
        LobbyServer server(GameScript(o));
        CardClient* client = Connect(server);
        ASSERT_EQ(client->LoginEx29("player", c.block.data(), 0), ZOK);
        if (c.taken) {
            ASSERT_TRUE(Wait(EV_GS_LOGIN_OK));
            ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
        } else {
            EXPECT_EQ(m_sink.WaitFor(EV_GS_LOGIN_FAIL).l, kRefusedSerial);
            EXPECT_FALSE(client->IsSendEnabled());
        }
        m_creator.reset();  // the connection is closed before the server goes
    }
}

TEST_F(GameServerEndToEnd, AMalformedMessageCutsWithAnErrorReport) {
    LobbyServer server(GameScript(Options()));
    CardClient* client = Connect(server);
    ASSERT_EQ(client->Login(), ZOK);
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    ASSERT_EQ(client->SendChatData("!malformed", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_CUT));
    for (int i = 0; i < 6000 && !Has(server, 4, 61); ++i) Sleep(10);
    ASSERT_TRUE(Has(server, 4, 61));
    for (const Bytes& m : server.Received())
        if ((m[2] >> 2) == 4 && m[3] == 61) {
            EXPECT_EQ(m.size(), 260u);
            EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 4),
                         "GameServerClient::HandleMessage() Invalid data size(GS_HALL_GAMEEND)!");
        }
    EXPECT_FALSE(client->IsSendEnabled());
}

TEST_F(GameServerEndToEnd, ACutConnectionClearsMySeat) {
    LobbyServer server(GameScript(Options()));
    CardClient* client = Connect(server);
    ASSERT_EQ(client->Login(), ZOK);
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    ASSERT_EQ(client->ComeInRoom(2, 1), ZOK);
    ASSERT_TRUE(Wait(EV_GS_I_ENTERED_ROOM));
    ASSERT_EQ(client->SendChatData("!cut", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_CUT));
    EXPECT_EQ(client->GetMyRoomID(), 0);
    EXPECT_EQ(client->GetMyStation(), 0);
    EXPECT_EQ(client->GetRoomData(2)->GetUserCount(), 1);  // my companion stays
}

// The end of a game at a table this client does not have (the server has
// ten) is logged and ignored: the connection, my seat and my own game go on,
// and the server's next message is applied.
TEST_F(GameServerEndToEnd, AGameEndForATableTheClientDoesNotHaveKeepsTheConnectionAndMyGame) {
    GameOptions o = Options();
    o.companion = false;
    LobbyServer server(GameScript(o));
    CardClient* client = Connect(server);
    ASSERT_EQ(client->Login(), ZOK);
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    ASSERT_EQ(client->ComeInRoom(2, 1), ZOK);
    ASSERT_TRUE(Wait(EV_GS_I_ENTERED_ROOM));
    ASSERT_EQ(client->IAmReady(), ZOK);  // the server begins the game at my table and deals
    ASSERT_TRUE(Wait(EV_GAME_MSG));
    ASSERT_TRUE(client->IsPlaying());

    m_sink.Clear();
    ASSERT_EQ(client->SendChatData("!end 11", 0, 0, 0), ZOK);
    ASSERT_EQ(client->SendChatData("!begin 4", 0, 0, 0), ZOK);
    EXPECT_EQ(m_sink.WaitFor(EV_GS_GAMEBEGIN).l, 4);
    const std::vector<WPARAM> codes = m_sink.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), WPARAM(EV_GS_CUT)), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), WPARAM(EV_GS_GAMEEND)), 0);
    EXPECT_TRUE(client->IsSendEnabled());
    EXPECT_EQ(client->GetMyRoomID(), 2);
    EXPECT_TRUE(client->IsPlaying());
    EXPECT_TRUE(client->GetRoomData(4)->IsPlaying());
    EXPECT_FALSE(Has(server, 4, 61));  // no error report either
    EXPECT_TRUE(LogHas("GameServerClient::OnGameEnd() GetRoomData fail!"));
}

// What the room needs of the server: seated users per table, playing and
// locked tables at login, my rights, table changes as other players make
// them, and the card game's deal, echo and result.
TEST_F(GameServerEndToEnd, TablesChangeAndTheCardGameDealsEchoesAndEnds) {
    GameOptions o = Options();
    o.users = SeatedUsers(2, 3, 20);
    UserRec idle;
    idle.id = 30;
    idle.nick = "idle";
    o.users.push_back(idle);
    o.playingTables = {2};
    o.lockedTables = {5};
    o.myRights = 0x02;
    o.hand = "7H QS 3D";
    o.resultAfterPlay = true;
    o.result = "win 10";
    o.companion = false;
    LobbyServer server(GameScript(o));
    CardClient* client = Connect(server);
    ASSERT_EQ(client->LoginEx29("player", kSerial.data(), 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_MYGAMEDATA));
    ASSERT_TRUE(Wait(EV_GS_GAMEBEGIN));
    for (int i = 0; i < 6000 && !client->GetRoomData(5)->IsLocked(); ++i) Sleep(10);
    {
        UserTableLock users(client);
        EXPECT_EQ(client->GetMyData().Rights(), 0x02u);
    }
    GSC_RoomData* two = client->GetRoomData(2);
    EXPECT_EQ(two->GetUserCount(), 3);
    ASSERT_NE(two->GetUser(3), nullptr);
    EXPECT_STREQ(two->GetUser(3)->szNickName, "p22");
    EXPECT_TRUE(two->IsPlaying());
    EXPECT_TRUE(client->GetRoomData(5)->IsLocked());
    EXPECT_FALSE(client->GetRoomData(3)->IsLocked());

    // Other players move: one sits down at table 4, one stands up, table 2 ends.
    ASSERT_EQ(client->SendChatData("!sit 30 4 2", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_USER_ENTERED_ROOM));
    ASSERT_EQ(client->SendChatData("!stand 21", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_USER_LEFT_ROOM));
    ASSERT_EQ(client->SendChatData("!end 2", 0, 0, 0), ZOK);
    ASSERT_TRUE(Wait(EV_GS_GAMEEND));
    EXPECT_EQ(client->GetRoomData(4)->GetUser(2)->dwUserID, 30u);
    EXPECT_EQ(two->GetUserCount(), 2);
    EXPECT_FALSE(two->IsPlaying());
    // A seated player invites me; a notice comes.
    ASSERT_EQ(client->SendChatData("!invite 20", 0, 0, 0), ZOK);
    EXPECT_EQ(m_sink.WaitFor(EV_GS_INVITE).l, reinterpret_cast<LPARAM>(client->FindUser(20)));
    ASSERT_EQ(client->SendChatData("!hint table 2 is free", 0, 0, 0), ZOK);
    EXPECT_STREQ(reinterpret_cast<const char*>(m_sink.WaitFor(EV_GS_HINT).l), "table 2 is free");

    // The game: a seat, ready, the deal with the hand, a card played, its
    // echo, the result and the end of the game.
    ASSERT_EQ(client->ComeInRoom(3, 1), ZOK);
    ASSERT_TRUE(Wait(EV_GS_I_ENTERED_ROOM));
    ASSERT_EQ(client->IAmReady(), ZOK);
    ASSERT_TRUE(Wait(EV_GAME_MSG));
    EXPECT_TRUE(client->IsPlaying());
    ASSERT_EQ(client->Session()->SendGameText(5, "play QS"), ZOK);
    for (int i = 0; i < 6000 && client->Session()->Received().size() < 3; ++i) Sleep(10);
    EXPECT_EQ(client->Session()->Received(), (std::vector<std::string>{"deal 7H QS 3D", "play QS", "result win 10"}));
    for (int i = 0; i < 6000 && client->IsPlaying(); ++i) Sleep(10);
    EXPECT_FALSE(client->IsPlaying());
}

}  // namespace
